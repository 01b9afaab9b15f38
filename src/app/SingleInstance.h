#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace alignetta {

// What a launch asks of the running application: the URLs it was opened
// with (none for a plain start, which asks for a reopen) and the desktop's
// activation token, so that the window the running instance brings up may
// take the focus.
struct LaunchMessage {
    QStringList urls;
    QByteArray activationToken;

    // Every argument that is not an option is taken for a URL (the desktop
    // entry passes "%u"); the token is XDG_ACTIVATION_TOKEN, else
    // DESKTOP_STARTUP_ID.
    static LaunchMessage fromLaunch(const QStringList& arguments, const QProcessEnvironment& environment);

    // One line of compact JSON; decode() refuses anything else.
    QByteArray encode() const;
    static std::optional<LaunchMessage> decode(const QByteArray& line);

    friend bool operator==(const LaunchMessage&, const LaunchMessage&) = default;
};

// One running Alignetta per user. The first launch listens on a local socket
// in the user's private runtime folder; a later launch hands its message to
// it and exits. The message may carry a sign-in code, so both ends check
// the other: the listening side accepts only peers of the expected user id
// (SO_PEERCRED), and a launch hands nothing to a socket whose listener
// belongs to another user. The folder is $XDG_RUNTIME_DIR when that is a
// folder of ours that only we can enter (mode 0700), else a folder of that
// kind made under the temporary folder. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString socketPath;               // empty: defaultSocketPath()
        uid_t expectedUid = ::getuid();   // the user a peer must be
        int timeoutMs = 3000;             // connect, write and answer
    };

    enum class Handoff {
        delivered,   // a running instance took the message
        noInstance,  // nothing listens (or only a stale socket file)
        refused,     // the listener belongs to another user: nothing sent
        failed,      // connected, but the message was not taken in time
    };

    SingleInstance();
    explicit SingleInstance(Options options, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "<private runtime folder>/alignetta-instance"; none when no private
    // folder can be found or made.
    static std::optional<QString> defaultSocketPath();
    // A folder that exists, is no link, belongs to the user and is closed to
    // everyone else.
    static bool isPrivateDirectory(const QString& path);

    const QString& socketPath() const { return options_.socketPath; }

    // Tries to hand the message to a running instance, waiting at most the
    // timeout.
    Handoff handOff(const LaunchMessage& message);
    // Starts listening, replacing a socket file nobody answers on. False
    // (with a warning in the log) when that fails.
    bool listen();
    bool isListening() const;

signals:
    // A message from a later launch of the same user, complete and valid.
    void messageReceived(const LaunchMessage& message);

private:
    void acceptConnection();
    void readFrom(QLocalSocket* socket);

    Options options_;
    QLocalServer* server_ = nullptr;
};

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> peerUid(qintptr socketDescriptor);

}  // namespace alignetta
