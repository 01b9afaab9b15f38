#pragma once

// Stands in for the monitoring session service's interface until it lands in
// src/monitoring: the state, the two streams and the backend setting that the
// application state mirrors and calls. Names and meanings are the real
// service's, so that swapping the include is all the application state needs.

#include "model/Enumerations.h"
#include "model/PostureSample.h"
#include "model/Session.h"
#include "platform/Subjects.h"

#include <optional>

namespace alignetta {

struct SessionState {
    enum class Kind { active, paused, monitoringSuspended, uncalibrated, idle, cameraPermissionDenied };

    static SessionState active(Session session) { return {Kind::active, std::move(session)}; }
    static SessionState paused(Session session) { return {Kind::paused, std::move(session)}; }
    static SessionState monitoringSuspended(Session session) { return {Kind::monitoringSuspended, std::move(session)}; }
    static SessionState uncalibrated() { return {Kind::uncalibrated, std::nullopt}; }
    static SessionState idle() { return {Kind::idle, std::nullopt}; }
    static SessionState cameraPermissionDenied() { return {Kind::cameraPermissionDenied, std::nullopt}; }

    Kind kind = Kind::uncalibrated;
    std::optional<Session> session;  // active, paused and monitoringSuspended

    friend bool operator==(const SessionState& a, const SessionState& b) {
        return a.kind == b.kind && (a.session ? b.session && a.session->id == b.session->id : !b.session);
    }
};

class SessionServiceProtocol {
public:
    virtual ~SessionServiceProtocol() = default;
    virtual std::optional<Session> currentSession() const = 0;
    virtual DetectionBackend currentBackend() const = 0;
    virtual SessionState sessionState() const = 0;
    // The current state at once, then every state set.
    virtual Publisher<SessionState> sessionStatePublisher() const = 0;
    // Every sample from subscription on.
    virtual Publisher<PostureSample> latestSamplePublisher() const = 0;
    virtual void applyDetectionBackendSetting(DetectionBackend backend) = 0;
    virtual bool isBackendAvailable(DetectionBackend backend) = 0;
};

}  // namespace alignetta
