#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace alignetta {

// Decides whether a quit request ends the application now or first asks the
// user. Every quit but the popover's own button (which sets the skip flag of
// QuitConfirmation) asks once: requests made while the question is queued
// only wait for its answer. The question runs on a later turn of the event
// loop, never inside the request itself.
class TerminationController : public QObject {
    Q_OBJECT
public:
    static inline const QString questionTitle = QStringLiteral("Quit Alignetta?");
    static inline const QString questionText =
        QStringLiteral("Alignetta will stop monitoring posture until you open it again.");
    static inline const QString quitButton = QStringLiteral("Quit");
    static inline const QString cancelButton = QStringLiteral("Cancel");

    struct Hooks {
        // Closes the popover and notices and keeps them closed (may be empty).
        std::function<void()> prepareForTermination;
        // The quit was cancelled: popover, notices and reopen work again.
        std::function<void()> cancelTermination;
        // Asks the question modally; true when the user chose Quit.
        std::function<bool()> askToQuit;
        // Runs the will-terminate steps and ends the event loop.
        std::function<void()> terminate;
    };

    enum class Reply { terminateNow, terminateLater };

    explicit TerminationController(Hooks hooks, QObject* parent = nullptr);

    // The should-terminate decision. terminateNow has already called the
    // terminate hook; terminateLater means the question answers later.
    Reply requestTermination();

    // Asks at once, for a caller that needs the answer now (the session
    // manager): prepares, asks, and on Cancel restores. A question still
    // queued by a request is answered by this one.
    bool askNow();
    // The desktop session is ending: asks (askNow) only when the session
    // manager allows interaction, else quits without a question. Quitting
    // runs the terminate hook on the next turn, once the session manager
    // has its answer; false means the user keeps the application running.
    bool sessionEnding(bool allowsInteraction);

    bool isReplyPending() const { return replyPending_; }

    // The standard question: a warning box with Quit (default) and Cancel.
    static bool askWithMessageBox();

private:
    void presentQuitConfirmation();

    Hooks hooks_;
    bool replyPending_ = false;
};

}  // namespace alignetta
