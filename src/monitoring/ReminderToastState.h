#pragma once

#include "platform/Scheduler.h"

#include <QDateTime>
#include <QObject>

#include <memory>
#include <optional>

namespace alignetta {

// Size of the reminder card's body, in device-independent pixels; the notch
// panel is as wide as the card and as tall as the notch band plus this height.
inline constexpr double reminderCardWidth = 317;
inline constexpr double reminderCardHeight = 67;

// Where a shown reminder stands: up (`alert`), recovery being timed
// (`holdingRecovery`), or recovered (`success`, since `successStartedAt`).
struct ReminderToastPhase {
    enum class Kind { alert, holdingRecovery, success };

    Kind kind = Kind::alert;
    // Set only in `success`: the moment the success phase began.
    std::optional<QDateTime> successStartedAt;

    static ReminderToastPhase alert() { return {}; }
    static ReminderToastPhase holdingRecovery() { return {Kind::holdingRecovery, std::nullopt}; }
    static ReminderToastPhase success(const QDateTime& startedAt) { return {Kind::success, startedAt}; }

    bool operator==(const ReminderToastPhase&) const = default;
};

// The visible state of one shown reminder: what the card displays, its phase,
// the recovery time gathered so far and how far the notch pill has opened.
//
// Main thread only. The alert service creates one per reminder and writes it;
// the reminder views draw it and repaint on changed(), which is emitted after
// every write of a property (also when the value stays the same). The
// recovery duration is derived from the clock at each read, so views showing
// a running hold redraw it from their own animation timer.
class ReminderToastState final : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultRecoveryThreshold = 25;
    static constexpr double defaultHoldDuration = 4.0;
    static constexpr double defaultSuccessDuration = 2.0;

    ReminderToastState(int strain, double neckLoad, int recoveryThreshold = defaultRecoveryThreshold,
                       double holdDuration = defaultHoldDuration, double successDuration = defaultSuccessDuration,
                       std::shared_ptr<const Clock> clock = SystemClock::shared());

    int strain() const { return strain_; }
    void setStrain(int strain);
    double neckLoad() const { return neckLoad_; }
    void setNeckLoad(double neckLoad);
    const ReminderToastPhase& phase() const { return phase_; }
    void setPhase(const ReminderToastPhase& phase);
    // Recovery seconds banked from earlier stretches of this reminder.
    double accumulatedRecoveryDuration() const { return accumulatedRecoveryDuration_; }
    void setAccumulatedRecoveryDuration(double seconds);
    // Start of the recovery stretch running now; none while none runs.
    const std::optional<QDateTime>& recoveryResumedAt() const { return recoveryResumedAt_; }
    void setRecoveryResumedAt(std::optional<QDateTime> at);
    // 0 collapsed into the notch, 1 fully open.
    double presentationProgress() const { return presentationProgress_; }
    void setPresentationProgress(double progress);

    // Fixed at construction.
    int recoveryThreshold() const { return recoveryThreshold_; }
    double holdDuration() const { return holdDuration_; }
    double successDuration() const { return successDuration_; }

    // Banked time plus, while holding with a stretch running, the time since
    // it resumed. Not capped at the hold duration.
    double currentRecoveryDuration() const;
    // Whether the card shows recovery progress: while holding and in success,
    // and in alert once some recovery had been banked.
    bool showsRecoveryProgress() const;

signals:
    void changed();

private:
    template <typename T, typename V>
    void assign(T& field, V&& value) {
        field = std::forward<V>(value);
        emit changed();
    }

    std::shared_ptr<const Clock> clock_;
    int strain_;
    double neckLoad_;
    ReminderToastPhase phase_;
    double accumulatedRecoveryDuration_ = 0;
    std::optional<QDateTime> recoveryResumedAt_;
    double presentationProgress_ = 0;
    int recoveryThreshold_;
    double holdDuration_;
    double successDuration_;
};

// The notch recalibration prompt's opening progress and the start of its
// countdown. Main thread only; changed() follows every write.
class MiniRecalibrationToastState final : public QObject {
    Q_OBJECT

public:
    explicit MiniRecalibrationToastState(std::shared_ptr<const Clock> clock = SystemClock::shared());

    double presentationProgress() const { return presentationProgress_; }
    void setPresentationProgress(double progress);
    const QDateTime& startedAt() const { return startedAt_; }
    void setStartedAt(const QDateTime& at);

signals:
    void changed();

private:
    double presentationProgress_ = 0;
    QDateTime startedAt_;
};

}  // namespace alignetta
