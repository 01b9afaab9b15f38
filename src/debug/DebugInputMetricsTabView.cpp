/*
 * Builds the widgets of the input-metrics debug tab and wires them to the pure helpers in
 * debuginput. The tab view stacks a status line, a grid of metric cards, a joint table and a
 * sensitivity card inside a page scroll area. setSnapshot pushes each snapshot to the first three.
 * Each slider commits user moves through commitSensitivity, while a settings subscription feeds
 * every published value back through follow, which moves a slider without re-emitting. Wheel turns
 * over a slider the user has not chosen are redirected to the enclosing scroll area, so scrolling
 * the page cannot change a setting.
 */
#include "debug/DebugInputMetricsTabView.h"

#include "debug/DebugPainting.h"
#include "storage/SettingsService.h"
#include "views/calibration/DetectionStatusLineView.h"
#include "views/kit/PlateButton.h"
#include "views/kit/Theme.h"

#include <QCoreApplication>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace alignetta {

namespace {

// A widget on the debug card surface that lays its children out inside.
class CardFrame final : public QWidget {
public:
    explicit CardFrame(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Only the card background is painted here; the layout places the children on top of it.
        debugpaint::card(painter, rect());
    }
};

// A line of text painted in one font and colour ("Per-Metric Sensitivity").
class TextLine final : public QWidget {
public:
    TextLine(QString text, QFont font, QColor color, QWidget* parent = nullptr)
        : QWidget(parent), text_(std::move(text)), font_(std::move(font)), color_(std::move(color)) {
        // Fixed to the same 14-point line height the sliders paint their captions in.
        setFixedHeight(14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        debugpaint::text(painter, rect(), text_, font_, color_);
    }

private:
    QString text_;
    QFont font_;
    QColor color_;
};

// Inner padding of every card, also used as the sensitivity card's layout margins.
constexpr int kCardPadding = 10;
// Header and row heights of the joint table. Each is followed by a 1-point divider, which sizeHint
// counts.
constexpr int kJointHeaderHeight = 22;
constexpr int kJointRowHeight = 26;

}  // namespace

// ---- DebugMetricCardsView ----------------------------------------------------

DebugMetricCardsView::DebugMetricCardsView(QWidget* parent) : QWidget(parent) {
    // Height-for-width lets layouts ask heightForWidth, so the grid grows taller as it gets
    // narrower.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DebugMetricCardsView::setCards(std::vector<debuginput::MetricCard> cards) {
    // Equal cards skip the repaint. Only a change in count can change the height, so only then is
    // the layout told.
    if (cards == cards_) return;
    const bool countChanged = cards.size() != cards_.size();
    cards_ = std::move(cards);
    if (countChanged) updateGeometry();
    update();
}

int DebugMetricCardsView::columnCount(int width) {
    // Each column needs its minimum width plus one spacing, with one spacing credited back for the
    // last column. Example: width 520 gives (520+12)/132 = 4 columns; width 100 still gives 1.
    return std::max(1, (width + kColumnSpacing) / (kMinimumColumnWidth + kColumnSpacing));
}

int DebugMetricCardsView::heightForWidth(int width) const {
    const int columns = columnCount(width);
    // Ceiling division. Example: 5 cards in 4 columns make 2 rows, so the height is 2*45 + 8 = 98.
    // No cards give a height of 0.
    const int rows = (int(cards_.size()) + columns - 1) / columns;
    return rows == 0 ? 0 : rows * kCardHeight + (rows - 1) * kRowSpacing;
}

// Hints 520 points wide, the same width the joint table hints.
QSize DebugMetricCardsView::sizeHint() const { return {520, heightForWidth(520)}; }

void DebugMetricCardsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int columns = columnCount(width());
    // Columns share the width left after the gaps, so they stretch beyond the minimum width.
    const qreal columnWidth = (width() - (columns - 1) * kColumnSpacing) / qreal(columns);
    for (int i = 0; i < int(cards_.size()); ++i) {
        const auto& card = cards_[i];
        // Cards fill row by row: index i goes to column i % columns and row i / columns.
        const QRectF frame((i % columns) * (columnWidth + kColumnSpacing), (i / columns) * (kCardHeight + kRowSpacing),
                           columnWidth, kCardHeight);
        debugpaint::card(painter, frame);
        const QRectF inner = frame.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
        // The title sits in an 11-point band at the top, and the value 13 points below it in its
        // tone's colour.
        debugpaint::text(painter, QRectF(inner.left(), inner.top(), inner.width(), 11), card.title,
                         debugpaint::caption2(), debugpaint::secondary());
        debugpaint::text(painter, QRectF(inner.left(), inner.top() + 13, inner.width(), 12), card.value,
                         debugpaint::caption(QFont::DemiBold), debugpaint::toneColor(card.tone));
    }
}

// ---- DebugJointTableView -----------------------------------------------------

DebugJointTableView::DebugJointTableView(QWidget* parent) : QWidget(parent) {
    // The fixed vertical policy keeps the table at its hinted height. Starting with placeholder
    // rows sizes it before any snapshot arrives.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setRows(debuginput::jointRows(std::nullopt));
}

void DebugJointTableView::setRows(std::vector<debuginput::JointRow> rows) {
    if (rows == rows_) return;
    rows_ = std::move(rows);
    update();
}

QSize DebugJointTableView::sizeHint() const {
    // Padding top and bottom, then the header and its divider, then each row with its divider.
    // Example: five rows give 20 + 22 + 1 + 5*27 = 178.
    return {520, 2 * kCardPadding + kJointHeaderHeight + 1 + int(rows_.size()) * (kJointRowHeight + 1)};
}

// The minimum width keeps Feature at 120, Confidence at 96, and X and Y at 60 each, plus padding:
// 356 in all.
QSize DebugJointTableView::minimumSizeHint() const { return {120 + 96 + 2 * 60 + 2 * kCardPadding, sizeHint().height()}; }

void DebugJointTableView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    debugpaint::card(painter, rect());
    const QRectF inner = QRectF(rect()).adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
    // Feature 120, X and Y share what is left before Confidence (96).
    const qreal flexible = std::max<qreal>(0, (inner.width() - 120 - 96) / 2);
    // Builds the four cell rects of one band at the given top. Because flexible is clamped at
    // zero, a narrow table collapses X and Y instead of giving them negative widths.
    auto columns = [&](qreal top, qreal height) {
        return std::array<QRectF, 4>{QRectF(inner.left(), top, 120, height),
                                     QRectF(inner.left() + 120, top, flexible, height),
                                     QRectF(inner.left() + 120 + flexible, top, flexible, height),
                                     QRectF(inner.left() + 120 + 2 * flexible, top, 96, height)};
    };
    const Qt::Alignment trailing = Qt::AlignRight | Qt::AlignVCenter;
    qreal y = inner.top();
    const auto header = columns(y, kJointHeaderHeight);
    const QFont headerFont = debugpaint::caption(QFont::DemiBold);
    debugpaint::text(painter, header[0], QStringLiteral("Feature"), headerFont, debugpaint::secondary());
    debugpaint::text(painter, header[1], QStringLiteral("X"), headerFont, debugpaint::secondary(), trailing);
    debugpaint::text(painter, header[2], QStringLiteral("Y"), headerFont, debugpaint::secondary(), trailing);
    debugpaint::text(painter, header[3], QStringLiteral("Confidence"), headerFont, debugpaint::secondary(), trailing);
    // Each divider takes one point, matching the +1 terms in sizeHint.
    y += kJointHeaderHeight;
    debugpaint::divider(painter, inner.left(), y, inner.width());
    y += 1;
    for (const auto& row : rows_) {
        const auto cells = columns(y, kJointRowHeight);
        debugpaint::text(painter, cells[0], row.name, debugpaint::caption(), kit::colors::label);
        debugpaint::text(painter, cells[1], row.x, debugpaint::caption(), kit::colors::label, trailing);
        debugpaint::text(painter, cells[2], row.y, debugpaint::caption(), kit::colors::label, trailing);
        debugpaint::text(painter, cells[3], row.confidence, debugpaint::caption(),
                         debugpaint::toneColor(row.confidenceTone), trailing);
        y += kJointRowHeight;
        debugpaint::divider(painter, inner.left(), y, inner.width(), 0.4);
        y += 1;
    }
}

// ---- DebugSensitivitySlider --------------------------------------------------

DebugSensitivitySlider::DebugSensitivitySlider(const QString& label, double value,
                                               std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent), model_(label, value, std::move(onChange)), slider_(new QSlider(Qt::Horizontal, this)) {
    // The QSlider works in integer steps from 0. Position 0 is -80 % and the top,
    // sliderPosition(200) = 56, is 200 %.
    slider_->setRange(0, sliderPosition(debuginput::kSliderMaximum));
    slider_->setSingleStep(1);
    // Single step and page step are both one position, so keys move the value 5 % at a time.
    slider_->setPageStep(1);
    // Set before valueChanged is connected, so placing the initial value commits nothing.
    slider_->setValue(sliderPosition(value));
    // The wheel scrolls the page; only a slider the user gave the focus (a
    // click, Tab) takes it, so scrolling past never changes a sensitivity.
    slider_->setFocusPolicy(Qt::StrongFocus);
    // The filter watches focus, press and wheel events on the inner slider.
    slider_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    // The top margin leaves room for the 14-point caption line that paintEvent draws, plus a
    // 2-point gap.
    layout->setContentsMargins(0, 14 + 2, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(slider_);
    // Every position change converts back to per cent and commits it through the model.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        model_.setDraftValue(percentAt(position));
        update();
    });
}

int DebugSensitivitySlider::sliderPosition(double percent) {
    // Out-of-range values are clamped, then rounded to the nearest step. Example: 12 gives
    // (12+80)/5 = 18.4, so position 18, which is 10 %.
    const double clamped = std::clamp(percent, debuginput::kSliderMinimum, debuginput::kSliderMaximum);
    return int(std::lround((clamped - debuginput::kSliderMinimum) / debuginput::kSliderStep));
}

double DebugSensitivitySlider::percentAt(int position) {
    return debuginput::kSliderMinimum + position * debuginput::kSliderStep;
}

bool DebugSensitivitySlider::eventFilter(QObject* watched, QEvent* event) {
    // Events for other objects pass through untouched.
    if (watched != slider_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // A window coming forward hands the focus to its first control (or
        // back to the last one): that is not the user choosing this slider.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) chosenByUser_ = true;
        break;
    case QEvent::FocusOut:
        // Focus lost to another window keeps the flag, so when the window comes back and its focus
        // is restored, the slider is still the user's choice.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) chosenByUser_ = false;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        // A click or key press on the slider counts as choosing it, even if it already had the
        // focus.
        chosenByUser_ = true;
        break;
    case QEvent::Wheel:
        // The wheel turns the slider only while it has the focus and the user chose it. Otherwise
        // the event is consumed here and sent to the page.
        if (!slider_->hasFocus() || !chosenByUser_) {
            passToPage(*static_cast<QWheelEvent*>(event));
            return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void DebugSensitivitySlider::passToPage(const QWheelEvent& wheel) {
    // Walks up to the nearest scroll-area ancestor and forwards the wheel only to that one.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(ancestor);
        if (!area) continue;
        QWidget* viewport = area->viewport();
        // The position is remapped into the viewport's coordinates, where the scroll area handles
        // wheel events.
        const QPointF position = slider_->mapTo(viewport, wheel.position());
        // A copy carrying the same deltas, phase and source, so trackpad scrolling behaves as if
        // it happened over the viewport.
        QWheelEvent forwarded(position, wheel.globalPosition(), wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(),
                              wheel.modifiers(), wheel.phase(), wheel.inverted(), wheel.source());
        QCoreApplication::sendEvent(viewport, &forwarded);
        return;
    }
}

void DebugSensitivitySlider::follow(double storedValue) {
    // Redraws only when the model's draft moved; an echo of the user's own commit leaves the
    // slider alone.
    if (!model_.follow(storedValue)) return;
    const QSignalBlocker blocker(slider_);  // a followed value is not the user's change
    slider_->setValue(sliderPosition(model_.draftValue()));
    update();
}

void DebugSensitivitySlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The caption on the left and the value on the right share the top 14-point band above the
    // slider.
    const QRectF line(0, 0, width(), 14);
    debugpaint::text(painter, line, model_.label(), debugpaint::caption(), kit::colors::label);
    debugpaint::text(painter, line, model_.valueText(), debugpaint::caption(), debugpaint::secondary(),
                     Qt::AlignRight | Qt::AlignVCenter);
}

// ---- DebugInputMetricsTabView ------------------------------------------------

DebugInputMetricsTabView::DebugInputMetricsTabView(SettingsService& settingsService,
                                                   std::function<void()> onOpenLabellingMode, QWidget* parent)
    : QScrollArea(parent), settingsService_(settingsService) {
    // No horizontal scroll bar, so the content narrows with the page, which the card grid's
    // height-for-width supports.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(12);

    statusLine_ = new DetectionStatusLineView(content);
    // In this tab the status line is always shown as live.
    statusLine_->setSessionLive(true);
    stack->addWidget(statusLine_);

    cards_ = new DebugMetricCardsView(content);
    stack->addWidget(cards_);

    joints_ = new DebugJointTableView(content);
    stack->addWidget(joints_);

    auto* sensitivity = new CardFrame(content);
    auto* sensitivityStack = new QVBoxLayout(sensitivity);
    sensitivityStack->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    sensitivityStack->setSpacing(8);
    sensitivityStack->addWidget(new TextLine(QStringLiteral("Per-Metric Sensitivity"), debugpaint::caption(QFont::DemiBold),
                                             debugpaint::secondary(), sensitivity));
    // Sliders start from the settings read once here; later changes arrive through the
    // subscription.
    const UserSettings settings = settingsService_.settings();
    for (const auto& setting : debuginput::sensitivitySettings()) {
        auto* slider = new DebugSensitivitySlider(
            setting.label, settings.*(setting.field),
            [this, field = setting.field](double percent) {
                debuginput::commitSensitivity(settingsService_, field, percent);
            },
            sensitivity);
        // sliders_ is filled in sensitivitySettings order, which the subscription relies on to
        // pair slider i with field i.
        sliders_.push_back(slider);
        sensitivityStack->addWidget(slider);
    }
    auto* button = new kit::PlateButton(QStringLiteral("Labelling Mode"), std::nullopt,
                                        kit::PlateStyle::filled(kit::colors::accent), sensitivity);
    // The callback may be empty, in which case the button does nothing.
    connect(button, &QAbstractButton::clicked, this, [action = std::move(onOpenLabellingMode)] {
        if (action) action();
    });
    labellingMode_ = button;
    sensitivityStack->addSpacing(4);
    sensitivityStack->addWidget(button, 0, Qt::AlignLeft);
    stack->addWidget(sensitivity);
    stack->addStretch(1);
    debugpaint::preparePageScrollArea(this, content);

    // Every published settings value reaches the sliders (restores included).
    settingsSubscription_ = settingsService_.settingsPublisher().subscribe([this](const UserSettings& value) {
        const auto& fields = debuginput::sensitivitySettings();
        for (std::size_t i = 0; i < sliders_.size(); ++i) sliders_[i]->follow(value.*(fields[i].field));
    });
    // An empty first snapshot fills the cards and the table with placeholders. Without a snapshot
    // there is no Best Model card, even though the backend passed is best.
    setSnapshot(std::nullopt, DetectionBackend::best);
}

void DebugInputMetricsTabView::setSnapshot(const std::optional<LiveAnalysisSnapshot>& snapshot,
                                           DetectionBackend detectionModelQuality) {
    // Without a snapshot the status line gets an empty landmark list.
    statusLine_->setLandmarks(snapshot ? snapshot->landmarks : std::vector<TrackedJoint>{});
    cards_->setCards(debuginput::metricCards(snapshot, detectionModelQuality));
    joints_->setRows(debuginput::jointRows(snapshot));
}

}  // namespace alignetta
