#include "app/SessionNoticePresenter.h"

#include "platform/Log.h"
#include "platform/ScreenProvider.h"
#include "storage/SettingsService.h"
#include "views/kit/OverlayWindow.h"
#include "views/kit/Shapes.h"
#include "views/menu/PausedSessionTexts.h"
#include "views/menu/SessionPausedToastView.h"
#include "views/reminders/NotchReminderScreenLayout.h"
#include "views/reminders/ReminderPainting.h"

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

SessionNoticePresenter::SessionNoticePresenter(AppState& appState) : appState_(appState), dismissTimer_(new QTimer) {
    dismissTimer_->setSingleShot(true);
    QObject::connect(dismissTimer_, &QTimer::timeout, [this] { dismiss(); });
}

SessionNoticePresenter::~SessionNoticePresenter() {
    delete dismissTimer_;
    delete panel_.data();
}

void SessionNoticePresenter::showSuspended(const SessionState& state) {
    const MonitoringSuspensionReason reason = appState_.sessionService().lastSuspensionReason();
    qCInfo(lcNotices).noquote() << "monitoringSuspended: sessionId="
                                << logging::privateValue(state.session ? state.session->id.toString(QUuid::WithoutBraces)
                                                                       : QString())
                                << ", reason=" << logging::privateValue(QString::fromLatin1(reasonName(reason)));
    show(QStringLiteral("Session paused"), menu::pausedSession::reasonText(state.kind, reason), std::nullopt);
}

void SessionNoticePresenter::show(const QString& title, const QString& detail,
                                  std::optional<double> dismissAfterSeconds) {
    dismiss();
    const UserSettings settings = appState_.settingsService().settings();
    auto* card = new menu::SessionPausedToastView(settings.reminderColorPalette, settings.reminderCustomHex,
                                                  settings.reminderCustomHexSecondary, title, detail,
                                                  [this] { dismiss(); });
    card->adjustSize();
    auto* window = new kit::OverlayWindow(card, false);
    window->setAttribute(Qt::WA_DeleteOnClose);
    const QRectF frame = PopupPanelLayout::popupFrame(*ScreenProvider::current());
    const QPointF topLeft = frame.topLeft() - card->cardRect().topLeft();
    window->setGeometry(QRect(QPoint(int(std::lround(topLeft.x())), int(std::lround(topLeft.y()))), card->size()));
    window->setShape(kit::roundedRectPath(card->cardRect(), ReminderPainting::cardCornerRadius));
    window->orderFront();
    panel_ = window;
    if (dismissAfterSeconds) dismissTimer_->start(int(std::lround(*dismissAfterSeconds * 1000)));
}

void SessionNoticePresenter::dismiss() {
    dismissTimer_->stop();
    if (panel_) panel_->close();
    panel_ = nullptr;
}

}  // namespace alignetta
