/*
 * Builds the Settings page: a heading, the tab bar and a scroll area whose content is rebuilt
 * around a fresh section widget each time the model's selected section changes. Tab clicks go only
 * to the model, and the model's change signal both moves the tab bar and rebuilds the section, so
 * bar and form show the same choice. Nothing is built until the first show, or a call to appear(),
 * has loaded the stored state. Above the form lie two full-page layers: the reset alert, which
 * follows the model's flag, and the sign-in overlay, which fades in and out on request.
 */
#include "views/settings/SettingsView.h"

#include "views/page/DetailPageStyle.h"
#include "views/page/DetailWindowHeading.h"
#include "views/settings/AdvancedSettingsSection.h"
#include "views/settings/GeneralSettingsSection.h"
#include "views/settings/ReminderSettingsSection.h"
#include "views/settings/SettingsResetAlert.h"
#include "views/settings/SettingsTabBar.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace alignetta::settings {

namespace {

// Length of a full fade from 0 to 1; a shorter change of opacity takes a proportional share of it.
constexpr int kOverlayFadeMs = 200;
// Marks a widget's running fade, so the next fade on the same widget can find it and stop it.
const char* const kFadeName = "overlayFade";

// Fades `widget` from the opacity it shows now to `to`, at a pace that takes
// the whole fade 200 ms, then runs `done`. A fade started while another runs
// stops that one and carries on from where it got to, so closing during the
// fade-in never shows the leaving overlay at full opacity again.
void fadeTo(QWidget* widget, qreal to, std::function<void()> done = {}) {
    // Only a direct child carrying this name counts as a running fade. The name is cleared before
    // stopping, so a later lookup cannot pick up the stopped animation again.
    if (auto* running = widget->findChild<QVariantAnimation*>(QLatin1String(kFadeName), Qt::FindDirectChildrenOnly)) {
        running->setObjectName(QString());
        running->stop();  // deletes it; a stopped animation never reports finished
    }
    // A widget with no opacity effect counts as fully shown, so its first fade-out starts from 1.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(1.0);  // no effect: fully shown
        widget->setGraphicsEffect(effect);
    }
    const qreal from = effect->opacity();
    // The same ending serves both the instant path below and the animation's finished signal.
    // Removing the effect at 1 leaves the widget as if it had never faded.
    auto finish = [widget, to, done = std::move(done)] {
        // Fully shown: paint directly again (effects cost a layer per frame).
        if (to >= 1.0) widget->setGraphicsEffect(nullptr);
        if (done) done();
    };
    // The 200 ms is scaled by the distance to cover. A fade from 0.4 to 0 takes 80 ms; a fade from
    // 1 to 1 takes 0 ms.
    const int duration = int(std::lround(kOverlayFadeMs * std::abs(to - from)));
    // With nothing to animate, the end value is set and `finish` runs synchronously, before fadeTo
    // returns.
    if (duration <= 0) {
        effect->setOpacity(to);
        finish();
        return;
    }
    // Parented to the widget, so it is destroyed along with the widget and is visible to the
    // findChild lookup above.
    auto* animation = new QVariantAnimation(widget);
    animation->setObjectName(QLatin1String(kFadeName));
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(duration);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant& value) { effect->setOpacity(value.toReal()); });
    // The widget is the connection's context, so `finish` is not called once the widget is gone.
    QObject::connect(animation, &QVariantAnimation::finished, widget, std::move(finish));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Replaces any effect the widget had with one at 0, then fades it up to 1. fadeTo drops the effect
// again on arrival.
void fadeIn(QWidget* widget) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);
    fadeTo(widget, 1.0);
}

}  // namespace

SettingsView::SettingsView(SettingsPageEnvironment& environment, SettingsPageParts parts, AppState* appState,
                           QWidget* parent)
    : QWidget(parent),
      model_(environment),
      parts_(std::move(parts)),
      appState_(appState),
      tabBar_(new SettingsTabBar(this)),
      scroll_(new QScrollArea(this)) {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* heading = new DetailWindowHeading(QStringLiteral("Settings"), this);
    detailpage::makePageScrollArea(*scroll_);
    detailpage::layOutHeadedPage(*this, heading, tabBar_, 6, scroll_, Qt::AlignLeft);

    connect(tabBar_, &SettingsTabBar::tabClicked, this, &SettingsView::selectSection);
    // The bar is updated before the rebuild, so both show the same section.
    connect(&model_, &SettingsPageModel::selectedSectionChanged, this, [this] {
        tabBar_->setSelectedSection(model_.selectedSection());
        showSection();
    });
    // Only a section already on screen needs telling. A section built later receives the current
    // draft from makeSection.
    connect(&model_, &SettingsPageModel::draftReplaced, this, [this] {
        if (section_) section_->draftReplaced();
    });
    connect(&model_, &SettingsPageModel::showClearHistoryAlertChanged, this, &SettingsView::updateResetAlert);
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    appear();
}

void SettingsView::appear() {
    // The body runs once. Later shows keep the loaded draft and the section as they are.
    if (appeared_) return;
    appeared_ = true;
    // Loading comes before the first section exists, so no section can save the placeholder draft.
    model_.loadState();
    showSection();
}

void SettingsView::selectSection(SettingsSection section) { model_.selectSection(section); }

void SettingsView::showSection() {
    // Before the first appearance, a selection change only moves the tab bar. The section is built
    // when appear() runs.
    if (!appeared_) return;
    auto* content = new QWidget;
    detailpage::makeTransparent(*content);
    auto* contentLayout = new QVBoxLayout(content);
    // The grouped form's own inset, less the 10 that pull it up to the tabs.
    const int inset = detailpage::kStandardInset;
    // The sides get the standard inset plus 4, the top 10 and the bottom 20, so the last group
    // keeps a gap above the page's lower edge.
    contentLayout->setContentsMargins(inset + 4, 10, inset + 4, 20);
    // An account or feedback factory may return null. The content then holds only the stretch.
    section_ = makeSection(model_.selectedSection());
    if (section_) {
        section_->setAttribute(Qt::WA_TranslucentBackground);
        contentLayout->addWidget(section_);
    }
    contentLayout->addStretch(1);
    // setWidget destroys the previous content widget and the old section with it. section_ already
    // points to the new section.
    scroll_->setWidget(content);  // deletes the previous section
    // Each newly built section opens scrolled to its top.
    scroll_->verticalScrollBar()->setValue(0);
    // Called once the section sits in the scroll area's content.
    if (section_) section_->appear();
}

SettingsSectionView* SettingsView::makeSection(SettingsSection section) {
    SettingsSectionContext context{model_, appState_};
    switch (section) {
    case SettingsSection::general:
        return new GeneralSettingsSection(model_.draft(), [this] { model_.save(); });
    case SettingsSection::reminders:
        return new ReminderSettingsSection(model_.draft(), [this] { model_.save(); }, durationOptions());
    case SettingsSection::advanced:
        return new AdvancedSettingsSection(
            model_.draft(), model_.analyticsOptedOut(), [this] { model_.save(); }, cadenceOptions(),
            [this](bool optedOut) { model_.environment().setAnalyticsOptedOut(optedOut); });
    case SettingsSection::account:
        return parts_.account ? parts_.account(context) : new SettingsSectionView;
    case SettingsSection::feedback:
        return parts_.feedback ? parts_.feedback(context) : new SettingsSectionView;
    }
    // Reached only for a value outside the five listed sections.
    return new SettingsSectionView;
}

void SettingsView::updateResetAlert() {
    if (model_.showClearHistoryAlert()) {
        // A repeated signal while the alert is already up builds nothing new.
        if (alert_) return;
        alert_ = new SettingsResetAlert(this);
        connect(alert_, &SettingsResetAlert::confirmed, this, [this] { model_.confirmResetAllData(); });
        connect(alert_, &SettingsResetAlert::cancelled, this, [this] { model_.cancelResetAllData(); });
        // Sized to the page before it is shown, then raised and focused so keys reach it.
        layOutLayers();
        alert_->show();
        alert_->raise();
        alert_->setFocus();
    } else if (alert_) {
        alert_->hide();
        // Uses deleteLater rather than delete, because this can run inside a signal the alert
        // itself emitted through the model.
        alert_->deleteLater();
        alert_ = nullptr;
    }
}

void SettingsView::setSignInOverlayShown(bool shown) {
    if (shown) {
        // Returns if an overlay is already up or no factory was given. The factory may also return
        // null, which the next check handles.
        if (overlay_ || !parts_.signInOverlay) return;
        overlay_ = parts_.signInOverlay(SettingsSectionContext{model_, appState_});
        if (!overlay_) return;
        overlay_->setParent(this);
        layOutLayers();
        overlay_->show();
        overlay_->raise();
        // The reset alert stays above the overlay.
        if (alert_) alert_->raise();
        fadeIn(overlay_);
    } else if (overlay_) {
        // overlay_ is cleared first. A show request during the fade then builds a fresh overlay,
        // and layOutLayers stops resizing the leaving one.
        QWidget* leaving = overlay_;
        overlay_ = nullptr;
        // Clicks pass through to the page while the overlay fades.
        leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Keys go back to the page while the overlay fades.
        if (QWidget* focus = QApplication::focusWidget(); focus && (focus == leaving || leaving->isAncestorOf(focus)))
            focus->clearFocus();
        // The overlay is hidden and deleted only when the fade completes. A fade that another fade
        // stops never runs this.
        fadeTo(leaving, 0.0, [leaving] {
            leaving->hide();
            leaving->deleteLater();
        });
    }
}

void SettingsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutLayers();
}

void SettingsView::layOutLayers() {
    // Both layers cover the whole page and follow it on every resize.
    if (overlay_) overlay_->setGeometry(rect());
    if (alert_) alert_->setGeometry(rect());
}

void SettingsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), detailpage::backgroundColor());
}

}  // namespace alignetta::settings
