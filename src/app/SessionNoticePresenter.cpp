/*
 * Presents one session notice at a time. show first dismisses the current notice and then reads
 * the settings. It builds a notch pill when the notch style is chosen and a notched screen exists,
 * else a card, and presents it. It keeps only a weak pointer to it and, for timed notices, starts
 * a single-shot timer that calls dismiss. dismiss closes a card at once, but leaves a pill current
 * until its collapse animation ends.
 */
#include "app/SessionNoticePresenter.h"

#include "platform/Log.h"
#include "platform/ScreenProvider.h"
#include "storage/SettingsService.h"
#include "views/reminders/NotchReminderScreenLayout.h"
#include "views/reminders/PausedSessionTexts.h"
#include "views/reminders/SessionStatusPanels.h"

#include <QTimer>

#include <cmath>

namespace alignetta {

ALIGNETTA_LOGGING_CATEGORY(lcNotices, "MenuBarController")

namespace {
const char* reasonName(MonitoringSuspensionReason reason) {
    switch (reason) {
    case MonitoringSuspensionReason::notInFrame: return "notInFrame";
    case MonitoringSuspensionReason::lowVisibility: return "lowVisibility";
    case MonitoringSuspensionReason::shouldersNotVisible: return "shouldersNotVisible";
    }
    return "";
}
}  // namespace

SessionNoticePresenter::SessionNoticePresenter(AppState& appState, std::shared_ptr<const ScreenProvider> screens)
    : appState_(appState), screens_(std::move(screens)), dismissTimer_(new QTimer(this)) {
    dismissTimer_->setSingleShot(true);
    connect(dismissTimer_, &QTimer::timeout, this, &SessionNoticePresenter::dismiss);
}

SessionNoticePresenter::~SessionNoticePresenter() {
    // The pointer is weak, so the panel's window is deleted only if the panel still exists.
    if (panel_) delete panel_->window();
}

void SessionNoticePresenter::showSuspended(const SessionState& state) {
    const MonitoringSuspensionReason reason = appState_.sessionService().lastSuspensionReason();
    qCInfo(lcNotices).noquote() << "monitoringSuspended: sessionId="
                                << logging::privateValue(state.session ? state.session->id.toString(QUuid::WithoutBraces)
                                                                       : QString())
                                << ", reason=" << logging::privateValue(QString::fromLatin1(reasonName(reason)));
    show(QStringLiteral("Session paused"), pausedSession::reasonText(state.kind, reason), std::nullopt);
}

void SessionNoticePresenter::show(const QString& title, const QString& detail,
                                  std::optional<double> dismissAfterSeconds) {
    // Dismissing first stops the earlier timer, so it cannot close the new notice. A pill that is
    // still collapsing is overwritten below, and its completion then leaves the new notice alone.
    dismiss();
    const UserSettings settings = appState_.settingsService().settings();
    const auto screens = screens_ ? screens_ : ScreenProvider::current();
    // The callback holds a weak pointer, so a panel that outlives the presenter calls nothing.
    auto onDismiss = [self = QPointer<SessionNoticePresenter>(this)] {
        if (self) self->dismiss();
    };
    std::optional<ScreenInfo> notchScreen;
    // notchScreen gives no screen when none is notched, and the card is used then.
    if (settings.reminderPresentationStyle == ReminderPresentationStyle::notch)
        notchScreen = NotchReminderScreenLayout::notchScreen(*screens);
    SessionStatusPanel* panel = nullptr;
    if (notchScreen) {
        panel = new NotchSessionStatusOverlayWindow(*notchScreen, title, detail, onDismiss);
    } else {
        panel = new MonitoringSuspendedOverlayWindow(settings.reminderColorPalette, settings.reminderCustomHex,
                                                     settings.reminderCustomHexSecondary, title, detail, onDismiss,
                                                     *screens);
    }
    panel->present();
    panel_ = panel;
    // Without a duration the notice stays until it is dismissed, and currentDismissesItself
    // reports false.
    timedNotice_ = dismissAfterSeconds.has_value();
    // Seconds become whole milliseconds. Example: 2.5 gives 2500, and 0.0004 rounds to 0.
    if (dismissAfterSeconds) dismissTimer_->start(int(std::lround(*dismissAfterSeconds * 1000)));
}

void SessionNoticePresenter::dismiss() {
    dismissTimer_->stop();
    if (!panel_) return;
    if (panel_->isNotch()) {
        // The pill stays the current notice until it has collapsed; the
        // completion then forgets it only if no other notice came meanwhile.
        const QPointer<SessionStatusPanel> pill = panel_;
        // The completion closes the pill if it still exists. It forgets it only if it is still the
        // current notice, or if the current pointer has already gone null, so a notice shown
        // during the collapse survives.
        pill->dismiss([self = QPointer<SessionNoticePresenter>(this), pill] {
            if (pill) pill->close();
            if (self && (self->panel_ == pill || !self->panel_)) self->panel_ = nullptr;
        });
        return;
    }
    panel_->close();
    panel_ = nullptr;
}

}  // namespace alignetta
