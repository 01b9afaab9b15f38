/*
 * Runs the quit decision through the hooks it was given. requestTermination either ends at once
 * when the skip flag is set, or queues a single question through a zero-delay timer. replyPending_
 * lets later requests share that question. askNow asks synchronously and clears replyPending_, so
 * a question still queued finds nothing to do. A missing askToQuit hook counts as Quit.
 */
#include "app/TerminationController.h"

#include "app/QuitConfirmation.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace alignetta {

TerminationController::TerminationController(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {}

TerminationController::Reply TerminationController::requestTermination() {
    if (QuitConfirmation::takeSkipFlag()) {
        if (hooks_.terminate) hooks_.terminate();
        return Reply::terminateNow;
    }
    if (hooks_.prepareForTermination) hooks_.prepareForTermination();
    // The prepare hook runs on every request, but only the first request queues a question.
    if (replyPending_) return Reply::terminateLater;
    replyPending_ = true;
    // The QPointer makes the queued call do nothing if the controller is destroyed before the
    // timer fires.
    QTimer::singleShot(0, this, [self = QPointer<TerminationController>(this)] {
        if (self) self->presentQuitConfirmation();
    });
    return Reply::terminateLater;
}

void TerminationController::presentQuitConfirmation() {
    if (!replyPending_) return;  // answered meanwhile by askNow()
    replyPending_ = false;
    const bool quit = hooks_.askToQuit ? hooks_.askToQuit() : true;
    if (quit) {
        if (hooks_.terminate) hooks_.terminate();
    } else if (hooks_.cancelTermination) {
        hooks_.cancelTermination();
    }
}

bool TerminationController::sessionEnding(bool allowsInteraction) {
    const bool quit = !allowsInteraction || askNow();
    if (quit) {
        // Deferred so that the caller returns true to the session manager before the terminate
        // hook ends the event loop.
        QTimer::singleShot(0, this, [self = QPointer<TerminationController>(this)] {
            if (self && self->hooks_.terminate) self->hooks_.terminate();
        });
    }
    return quit;
}

bool TerminationController::askNow() {
    if (hooks_.prepareForTermination) hooks_.prepareForTermination();
    replyPending_ = false;
    const bool quit = hooks_.askToQuit ? hooks_.askToQuit() : true;
    if (!quit && hooks_.cancelTermination) hooks_.cancelTermination();
    return quit;
}

bool TerminationController::askWithMessageBox() {
    QMessageBox box(QMessageBox::Warning, questionTitle, questionTitle);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(questionText);
    QPushButton* quit = box.addButton(quitButton, QMessageBox::AcceptRole);
    box.addButton(cancelButton, QMessageBox::RejectRole);
    box.setDefaultButton(quit);
    // Closing the box or choosing Cancel leaves clickedButton other than quit, which counts as
    // staying.
    box.exec();
    return box.clickedButton() == quit;
}

}  // namespace alignetta
