/*
 * Lets a later launch pass its arguments to the running instance over a local socket. The socket
 * lives in a runtime folder that this user alone owns. The first instance listens there. A later
 * one connects, checks that the peer runs as the expected user, writes one JSON line and waits for
 * "ok\n". The listener makes the same user check, reads one newline-ended line of at most 64 KiB,
 * answers, disconnects and emits messageReceived. Both ends take socketPath, expectedUid and
 * timeoutMs from Options.
 */
#include "app/SingleInstance.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace alignetta {

ALIGNETTA_LOGGING_CATEGORY(lcInstance, "SingleInstance")

namespace {
// The most bytes a line may occupy; a peer buffering more without a newline is dropped.
constexpr qint64 maximumMessageBytes = 64 * 1024;
// handOff reports delivery only when the whole answer equals this exactly.
const QByteArray acknowledgement = "ok\n";
const QString socketName = QStringLiteral("alignetta-instance");
}  // namespace

// ---- the message --------------------------------------------------------------------------

LaunchMessage LaunchMessage::fromLaunch(const QStringList& arguments, const QProcessEnvironment& environment) {
    LaunchMessage message;
    // Index 0 is the program itself. Empty arguments and those beginning with '-' are dropped.
    // Example: "app --verbose foo" yields urls ["foo"].
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].isEmpty() && !arguments[i].startsWith(QLatin1Char('-'))) message.urls.append(arguments[i]);
    }
    QString token = environment.value(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    // The Wayland activation token is preferred, and the X11 startup id is used only when it is
    // absent.
    if (token.isEmpty()) token = environment.value(QStringLiteral("DESKTOP_STARTUP_ID"));
    message.activationToken = token.toUtf8();
    return message;
}

QByteArray LaunchMessage::encode() const {
    QJsonObject object;
    object.insert(QStringLiteral("urls"), QJsonArray::fromStringList(urls));
    object.insert(QStringLiteral("activationToken"), QString::fromUtf8(activationToken));
    // Compact JSON escapes newlines inside strings, so the appended '\n' is the message's only
    // newline and ends it.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<LaunchMessage> LaunchMessage::decode(const QByteArray& line) {
    QJsonParseError error{};
    // trimmed removes the trailing newline and any surrounding whitespace before parsing.
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue urls = object.value(QStringLiteral("urls"));
    const QJsonValue token = object.value(QStringLiteral("activationToken"));
    // Both keys must be present with the right JSON types; other keys are ignored.
    if (!urls.isArray() || !token.isString()) return std::nullopt;
    LaunchMessage message;
    for (const QJsonValue& url : urls.toArray()) {
        // A single non-string entry rejects the whole message.
        if (!url.isString()) return std::nullopt;
        message.urls.append(url.toString());
    }
    message.activationToken = token.toString().toUtf8();
    return message;
}

// ---- where the socket lives ---------------------------------------------------------------

std::optional<uid_t> peerUid(qintptr socketDescriptor) {
    if (socketDescriptor < 0) return std::nullopt;
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    // SO_PEERCRED gives the credentials of the process at the other end of a Unix-domain socket;
    // on failure no uid is returned.
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
    return credentials.uid;
}

bool SingleInstance::isPrivateDirectory(const QString& path) {
    struct stat status {};
    // lstat does not follow symbolic links, so a link, even one to a private folder, fails the
    // directory test.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &status) != 0) return false;
    // The path must be a directory owned by the effective user, with no group or other permission
    // bits. Mode 0700 passes, 0750 fails.
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

std::optional<QString> SingleInstance::defaultSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateDirectory(runtime)) return QDir(runtime).filePath(socketName);
    if (!runtime.isEmpty())
        qCWarning(lcInstance) << "XDG_RUNTIME_DIR is not a private folder of this user; using one of our own";
    // The temporary folder is shared with other users: our own folder in
    // it, made with mode 0700, and used only if it is still exactly that.
    const QString fallback = QDir(QDir::tempPath()).filePath(QStringLiteral("alignetta-runtime-%1").arg(::geteuid()));
    // An existing path is accepted here only to be checked next. One made by another user, or with
    // a wider mode, or one that is not a folder, is then rejected.
    if (::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!isPrivateDirectory(fallback)) {
        qCWarning(lcInstance) << "No private runtime folder; running without the single-instance socket";
        return std::nullopt;
    }
    return QDir(fallback).filePath(socketName);
}

// ---- both ends ----------------------------------------------------------------------------

SingleInstance::SingleInstance() : SingleInstance(Options{}) {}

SingleInstance::SingleInstance(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    // An empty path remains when no private folder is found, and handOff and listen then do
    // nothing.
    if (options_.socketPath.isEmpty()) options_.socketPath = defaultSocketPath().value_or(QString());
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

SingleInstance::Handoff SingleInstance::handOff(const LaunchMessage& message) {
    if (options_.socketPath.isEmpty()) return Handoff::noInstance;
    QLocalSocket socket;
    socket.connectToServer(options_.socketPath);
    // No connection within the timeout counts as no running instance.
    if (!socket.waitForConnected(options_.timeoutMs)) return Handoff::noInstance;
    const std::optional<uid_t> owner = peerUid(socket.socketDescriptor());
    // The owner is checked before anything is written, so a socket held by another user receives
    // nothing.
    if (owner != options_.expectedUid) {
        qCWarning(lcInstance) << "The instance socket belongs to another user; handing it nothing";
        socket.abort();
        return Handoff::refused;
    }
    socket.write(message.encode());
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // The total wait is bounded by one timeout, and each wait gets only the time left. Example:
    // with 1000 ms and 300 already spent, it waits at most 700.
    while (!answer.endsWith('\n') && timer.elapsed() < options_.timeoutMs) {
        if (!socket.waitForReadyRead(int(options_.timeoutMs - timer.elapsed()))) break;
        answer += socket.readAll();
    }
    socket.disconnectFromServer();
    // A partial answer, a timeout or any other text counts as failed.
    return answer == acknowledgement ? Handoff::delivered : Handoff::failed;
}

bool SingleInstance::listen() {
    if (options_.socketPath.isEmpty()) return false;
    if (!server_) {
        server_ = new QLocalServer(this);
        // Limits the socket file's permissions to the current user.
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    }
    if (server_->listen(options_.socketPath)) return true;
    // A socket file left by an instance that ended without removing it (or
    // one nobody of ours answers on): replace it.
    QLocalServer::removeServer(options_.socketPath);
    if (server_->listen(options_.socketPath)) return true;
    qCWarning(lcInstance).noquote() << "Cannot listen for later launches:" << server_->errorString();
    return false;
}

bool SingleInstance::isListening() const { return server_ && server_->isListening(); }

void SingleInstance::acceptConnection() {
    // Several connections may be pending at one signal, so all of them are taken.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        const std::optional<uid_t> peer = peerUid(socket->socketDescriptor());
        // A connection from another user is aborted before any of its data is read.
        if (peer != options_.expectedUid) {
            qCWarning(lcInstance) << "Refused a launch message from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that sends nothing useful is dropped after the timeout.
        QTimer::singleShot(options_.timeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Data that arrived before the readyRead connection was made raises no later signal, so it
        // is read here.
        if (socket->bytesAvailable() > 0) readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    // A partial line waits for more data unless the buffer has already passed the cap.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maximumMessageBytes) {
            qCWarning(lcInstance) << "Dropped an oversized launch message";
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    // The cap also bounds this read.
    const QByteArray line = socket->readLine(maximumMessageBytes);
    const std::optional<LaunchMessage> message = LaunchMessage::decode(line);
    if (!message) {
        qCWarning(lcInstance) << "Dropped a malformed launch message";
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->write(acknowledgement);
    socket->flush();
    // One message per connection. The disconnected connection made above then deletes the socket.
    socket->disconnectFromServer();
    // The signal is emitted after the answer is sent, so the sender sees the message as delivered
    // before it is handled.
    emit messageReceived(*message);
}

}  // namespace alignetta
