/*
 * Tests how a launch is turned into a LaunchMessage and back, and how SingleInstance passes that
 * message over a Unix socket from a later launch to the running one. A listener made by the
 * fixture records every messageReceived. The later launch runs its blocking handOff on its own
 * thread while this thread pumps the listener's events. Other tests cover the socket's
 * permissions, a socket file left with no listener, peers whose user id does not match, malformed
 * and oversized input, and the rules that choose a private folder for the socket.
 */
#include "app/SingleInstance.h"
#include "support/TemporaryFolderScope.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace alignetta {
namespace {

using test::processEventsUntil;

// Starts from an empty environment, so variables of the machine running the tests never reach the
// cases.
QProcessEnvironment environmentWith(std::initializer_list<std::pair<const char*, const char*>> values) {
    QProcessEnvironment environment;
    for (const auto& [name, value] : values) environment.insert(name, value);
    return environment;
}

TEST(LaunchMessage, ReadsURLsAndTheActivationTokenOfALaunch) {
    struct Case {
        const char* name;
        QStringList arguments;
        QProcessEnvironment environment;
        LaunchMessage expected;
    };
    // The first argument is the program name and is never taken as a URL. When both tokens are
    // set, the Wayland one is used.
    const std::vector<Case> cases = {
        {"plain start", {"alignetta"}, {}, {}},
        {"callback URL", {"alignetta", "alignetta://auth/callback?code=1"}, {}, {{"alignetta://auth/callback?code=1"}, {}}},
        {"options are not URLs", {"alignetta", "--calibration-smoke", "", "alignetta://x"}, {}, {{"alignetta://x"}, {}}},
        {"Wayland token first",
         {"alignetta"},
         environmentWith({{"XDG_ACTIVATION_TOKEN", "wl"}, {"DESKTOP_STARTUP_ID", "x11"}}),
         {{}, "wl"}},
        {"X11 startup id", {"alignetta"}, environmentWith({{"DESKTOP_STARTUP_ID", "x11_TIME42"}}), {{}, "x11_TIME42"}},
    };
    for (const Case& c : cases) {
        const LaunchMessage message = LaunchMessage::fromLaunch(c.arguments, c.environment);
        EXPECT_EQ(message, c.expected) << c.name;
        // Encoding a message and decoding the result must give the same message back.
        EXPECT_EQ(LaunchMessage::decode(message.encode()), c.expected) << c.name;
    }
}

TEST(LaunchMessage, DecodeRefusesAnythingButTheMessage) {
    // Rejected inputs: empty text, text that is not JSON, a JSON array, urls that is not an array,
    // urls holding a non-string, a missing activationToken, and an activationToken that is not a
    // string.
    for (const char* line : {"", "not json", "[]", R"({"urls":"x","activationToken":""})",
                             R"({"urls":[1],"activationToken":""})", R"({"urls":[]})",
                             R"({"urls":[],"activationToken":5})"}) {
        EXPECT_FALSE(LaunchMessage::decode(line).has_value()) << line;
    }
}

// A socket file in a private folder, and the listening instance.
struct SingleInstanceTest : ::testing::Test {
    test::TemporaryFolderScope tmp;
    QString socketPath = tmp.filePath("alignetta-instance");
    std::vector<LaunchMessage> received;

    std::unique_ptr<SingleInstance> makeListener(uid_t expectedUid = ::getuid()) {
        auto listener = std::make_unique<SingleInstance>(SingleInstance::Options{socketPath, expectedUid, 2000});
        QObject::connect(listener.get(), &SingleInstance::messageReceived,
                         [this](const LaunchMessage& message) { received.push_back(message); });
        return listener;
    }

    // A later launch runs in a thread of its own (its calls block), while
    // this thread runs the listener's event loop.
    SingleInstance::Handoff handOffFromAnotherLaunch(const LaunchMessage& message, uid_t expectedUid = ::getuid()) {
        // The lambda captures by reference, which holds only because result.get() finishes before
        // this function returns.
        auto result = std::async(std::launch::async, [&] {
            SingleInstance launch(SingleInstance::Options{socketPath, expectedUid, 2000});
            return launch.handOff(message);
        });
        // Polls the future without blocking, so the listener keeps serving while the other thread
        // waits for its answer.
        processEventsUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
        return result.get();
    }
};

TEST_F(SingleInstanceTest, ALaterLaunchDeliversItsMessageToTheRunningOne) {
    // With no listener yet, a handoff finds no instance to deliver to.
    SingleInstance nobody(SingleInstance::Options{socketPath, ::getuid(), 500});
    EXPECT_EQ(nobody.handOff({}), SingleInstance::Handoff::noInstance);

    auto listener = makeListener();
    ASSERT_TRUE(listener->listen());
    // Only the user may even open the socket.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath).constData(), &status), 0);
    // Masking with 077 keeps the group and other permission bits, which must all be clear.
    EXPECT_EQ(status.st_mode & 077, 0u);

    const LaunchMessage message{{"alignetta://auth/callback?code=123456"}, "token_TIME1"};
    EXPECT_EQ(handOffFromAnotherLaunch(message), SingleInstance::Handoff::delivered);
    // Delivery reaches the listener only through its event loop, so the test waits for the signal.
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.front(), message);
    // A plain reopen too.
    EXPECT_EQ(handOffFromAnotherLaunch({}), SingleInstance::Handoff::delivered);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 2; }));
    // A launch with no URLs is still delivered, as an empty message.
    EXPECT_TRUE(received.back().urls.isEmpty());
}

TEST_F(SingleInstanceTest, AStaleSocketFileIsReplaced) {
    // A socket file whose listener is gone.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(socketPath));

    SingleInstance launch(SingleInstance::Options{socketPath, ::getuid(), 500});
    // A handoff to the stale file reports no instance, and the listener that follows must still be
    // able to listen at that path.
    EXPECT_EQ(launch.handOff({}), SingleInstance::Handoff::noInstance);
    auto listener = makeListener();
    EXPECT_TRUE(listener->listen());
    EXPECT_EQ(handOffFromAnotherLaunch({}), SingleInstance::Handoff::delivered);
}

// The peer checks read the other end's user id from the kernel; the tests
// name another expected id to stand for a peer of another user.
TEST_F(SingleInstanceTest, APeerOfAnotherUserIsRefusedAtEitherEnd) {
    // Captures warnings from the SingleInstance category, so the tests can check which end refused
    // the peer.
    test::LogCapture log("SingleInstance");
    {
        // The listener expects another user: our launch is refused unread.
        auto listener = makeListener(::getuid() + 1);
        ASSERT_TRUE(listener->listen());
        EXPECT_EQ(handOffFromAnotherLaunch({{"alignetta://auth/callback?code=1"}, {}}), SingleInstance::Handoff::failed);
        // One round of events lets any wrongly accepted message arrive before the test checks that
        // none came.
        QCoreApplication::processEvents();
        EXPECT_TRUE(received.empty());
        EXPECT_TRUE(log.contains(QtWarningMsg, "Refused a launch message from another user"));
    }
    {
        // The socket's listener is not the user the launch expects: the
        // launch sends nothing, so the URL never reaches it.
        auto listener = makeListener();
        ASSERT_TRUE(listener->listen());
        // Here the launch expects another user, sees that the socket's owner differs, and reports
        // refused rather than failed.
        EXPECT_EQ(handOffFromAnotherLaunch({{"alignetta://auth/callback?code=2"}, {}}, ::getuid() + 1),
                  SingleInstance::Handoff::refused);
        // Waits a while so that a stray delivery would have had time to show up.
        processEventsUntil([] { return false; }, 200);
        EXPECT_TRUE(received.empty());
        EXPECT_TRUE(log.contains(QtWarningMsg, "The instance socket belongs to another user; handing it nothing"));
    }
}

TEST_F(SingleInstanceTest, MalformedAndOversizedMessagesAreDropped) {
    auto listener = makeListener();
    ASSERT_TRUE(listener->listen());
    // One payload is a newline-ended line of the wrong shape. The other is 70 KiB of 'x' with no
    // newline. The listener must close each connection without emitting a message.
    for (const QByteArray& payload : {QByteArray("{\"urls\":5}\n"), QByteArray(70 * 1024, 'x')}) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(payload);
        socket.flush();
        EXPECT_TRUE(processEventsUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000));
    }
    EXPECT_TRUE(received.empty());
}

TEST(SingleInstanceFolder, OnlyAFolderOfOursClosedToOthers) {
    test::TemporaryFolderScope tmp;
    const QString open = tmp.filePath("open");
    const QString closed = tmp.filePath("closed");
    QDir().mkpath(open);
    QDir().mkpath(closed);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    ::chmod(QFile::encodeName(closed).constData(), 0700);
    // A symlink to the private folder must be refused even though its target passes the check.
    QFile::link(closed, tmp.filePath("link"));
    EXPECT_TRUE(SingleInstance::isPrivateDirectory(closed));
    EXPECT_FALSE(SingleInstance::isPrivateDirectory(open));
    EXPECT_FALSE(SingleInstance::isPrivateDirectory(tmp.filePath("link")));
    EXPECT_FALSE(SingleInstance::isPrivateDirectory(tmp.filePath("missing")));
    EXPECT_FALSE(SingleInstance::isPrivateDirectory(""));

    // XDG_RUNTIME_DIR is saved here so it can be put back at the end.
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(closed));
    EXPECT_EQ(SingleInstance::defaultSocketPath(), QDir(closed).filePath("alignetta-instance"));
    // A runtime folder others can enter is not used: a private folder of our
    // own under the temporary folder instead.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
    // The fallback path must lie under tmp.path() and sit in a folder that passes the privacy
    // check.
    const auto fallback = SingleInstance::defaultSocketPath();
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(fallback->startsWith(tmp.path()));
    EXPECT_TRUE(SingleInstance::isPrivateDirectory(QFileInfo(*fallback).path()));
    // ... unless someone else made that folder open first.
    ::chmod(QFile::encodeName(QFileInfo(*fallback).path()).constData(), 0777);
    EXPECT_FALSE(SingleInstance::defaultSocketPath());
    qputenv("XDG_RUNTIME_DIR", previous);
}

}  // namespace
}  // namespace alignetta
