/*
 * Builds the debug lab page: a tab bar over a stack holding the input-metrics tab and a derived
 * page with a scrolling table, a divider and a bar with the Snapshot button and the profile
 * caption. The owned DebugMetricsModel holds all display state. Each of its changed signals runs
 * refresh, which pushes the tab, live snapshot, rows, button state and caption into the widgets.
 * User actions flow the other way, from the tab bar, Snapshot button and labelling callback into
 * the model. The model's two other signals open or close the label sheet and the alert, and the
 * model resubscribes every time the page is shown.
 */
#include "debug/DebugMetricsView.h"

#include "debug/DebugInputMetricsTabView.h"
#include "debug/DebugPainting.h"
#include "debug/DerivedMetricsTableView.h"
#include "debug/SnapshotLabelSheet.h"
#include "views/kit/PlateButton.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/Theme.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace alignetta {

namespace {

// The profile label at the trailing end of the snapshot bar.
class CaptionLabel final : public QWidget {
public:
    // The minimum height matches the 14 px height that sizeHint reports.
    explicit CaptionLabel(QWidget* parent = nullptr) : QWidget(parent) { setMinimumHeight(14); }
    // refresh sets the text on every change, so equal text returns early and skips a relayout.
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        // sizeHint depends on the text width, so the bar's layout has to measure it again.
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        // The width is the caption font's advance of the text plus 2 px, so the right-aligned text
        // is not clipped at the left edge.
        return {QFontMetrics(debugpaint::caption()).horizontalAdvance(text_) + 2, 14};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        debugpaint::text(painter, rect(), text_, debugpaint::caption(), debugpaint::secondary(),
                         Qt::AlignRight | Qt::AlignVCenter);
    }

private:
    QString text_;
};

class Divider final : public QWidget {
public:
    // A one-pixel-high strip; paintEvent draws the separator across its whole width at y 0.
    explicit Divider(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        debugpaint::divider(painter, 0, 0, width());
    }
};

}  // namespace

DebugMetricsView::DebugMetricsView(const DebugWindowContext& windowContext, QWidget* parent)
    : QWidget(parent), model_(windowContext) {
    debugpaint::applyPageStyle(this);
    setMinimumSize(560, 400);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(8);
    tabBar_ = new kit::SegmentedControl({QStringLiteral("Input Metrics"), QStringLiteral("Derived Metrics")}, this);
    layout->addWidget(tabBar_, 0, Qt::AlignHCenter);
    // Index 0 maps to the input tab and any other index to the derived tab; refresh later sets the
    // bar back to the model's choice.
    connect(tabBar_, &kit::SegmentedControl::currentIndexChanged, this, [this](int index) {
        model_.setSelectedTab(index == 0 ? DebugMetricsModel::DebugTab::inputMetrics
                                         : DebugMetricsModel::DebugTab::derivedMetrics);
    });

    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_, 1);

    // Created without a parent; adding it to the stack reparents it. Its labelling callback goes
    // through the model to the window context.
    inputTab_ = new DebugInputMetricsTabView(windowContext.settingsService, [this] { model_.openLabellingMode(); });
    pages_->addWidget(inputTab_);

    auto* derived = new QWidget;
    auto* derivedStack = new QVBoxLayout(derived);
    derivedStack->setContentsMargins(0, 0, 0, 0);
    derivedStack->setSpacing(0);
    auto* scroll = new QScrollArea(derived);
    // preparePageScrollArea hands the table to the scroll area, which becomes its parent.
    derivedTable_ = new DerivedMetricsTableView;
    debugpaint::preparePageScrollArea(scroll, derivedTable_);
    // The scroll area is widget-resizable, so the table follows the viewport width and never needs
    // horizontal scrolling.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    derivedStack->addWidget(scroll, 1);
    derivedStack->addWidget(new Divider(derived));
    auto* bar = new QWidget(derived);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 12, 12, 12);
    snapshotButton_ = new kit::PlateButton(QStringLiteral("Snapshot"), std::nullopt,
                                           kit::PlateStyle::filled(kit::colors::accent), bar);
    connect(snapshotButton_, &QAbstractButton::clicked, this, [this] { model_.captureSnapshot(); });
    barLayout->addWidget(snapshotButton_);
    barLayout->addStretch(1);
    profileLabel_ = new CaptionLabel(bar);
    barLayout->addWidget(profileLabel_);
    derivedStack->addWidget(bar);
    pages_->addWidget(derived);

    connect(&model_, &DebugMetricsModel::changed, this, &DebugMetricsView::refresh);
    connect(&model_, &DebugMetricsModel::snapshotContextChanged, this, &DebugMetricsView::presentSheet);
    connect(&model_, &DebugMetricsModel::snapshotUnavailableMessageChanged, this, &DebugMetricsView::presentAlert);
    // The first refresh runs before any data arrives, so the button starts disabled and the table
    // starts empty.
    refresh();
}

// The cast holds because the constructor always creates profileLabel_ as a CaptionLabel.
QString DebugMetricsView::profileLabelText() const { return static_cast<CaptionLabel*>(profileLabel_)->text(); }

void DebugMetricsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each show replaces the model's subscriptions; the refresh then paints the state already
    // held.
    model_.startObservers();
    refresh();
}

void DebugMetricsView::refresh() {
    const bool input = model_.selectedTab() == DebugMetricsModel::DebugTab::inputMetrics;
    // Setting the bar may echo back through currentIndexChanged; setSelectedTab ignores the echo
    // because the tab is unchanged.
    tabBar_->setCurrentIndex(input ? 0 : 1);
    pages_->setCurrentIndex(input ? 0 : 1);
    inputTab_->setSnapshot(model_.latestSnapshot(), model_.detectionModelQuality());
    derivedTable_->setRows(model_.derivedRows(), model_.sessionActive());
    // The button needs only live metrics; a missing scope or frame is reported by the alert after
    // the press.
    snapshotButton_->setEnabled(model_.canCaptureSnapshot());
    static_cast<CaptionLabel*>(profileLabel_)->setText(model_.profileLabel());
}

void DebugMetricsView::presentSheet() {
    // A new context replaces the sheet of the previous one.
    if (sheet_) {
        // Disconnecting first matters because closing the old sheet emits finished. Without it,
        // that signal would call dismissSnapshotSheet and wipe out the new context.
        sheet_->disconnect(this);
        sheet_->close();
        // deleteLater because this may run inside the sheet's own finished signal. That happens
        // when finished leads to dismissSnapshotSheet, then snapshotContextChanged, then back
        // here.
        sheet_->deleteLater();
    }
    const auto& context = model_.snapshotContext();
    // After a dismissal the context is empty, so the old sheet is only removed and no new one is
    // created.
    if (!context) return;
    sheet_ = new SnapshotLabelSheet(*context, model_.windowContext(), this);
    connect(sheet_, &QDialog::finished, this, [this] { model_.dismissSnapshotSheet(); });
    sheet_->open();
}

void DebugMetricsView::presentAlert() {
    const auto& message = model_.snapshotUnavailableMessage();
    // A cleared message means the alert was dismissed; an alert still on screen is closed.
    if (!message) {
        if (alert_) alert_->close();
        return;
    }
    // A new message replaces the old alert rather than stacking a second one.
    if (alert_) alert_->deleteLater();
    alert_ = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Snapshot unavailable"), *message, QMessageBox::NoButton,
                             this);
    // Plain text keeps the message from being read as rich text.
    alert_->setTextFormat(Qt::PlainText);
    // Giving the only button the reject role makes the button and Escape finish the dialog the
    // same way.
    alert_->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert_->setWindowModality(Qt::WindowModal);
    // The alert deletes itself once closed, and the QPointer then reads null.
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    // Dismissed by any means: the message goes.
    connect(alert_, &QDialog::finished, this, [this] { model_.dismissSnapshotUnavailableAlert(); });
    alert_->open();
}

}  // namespace alignetta
