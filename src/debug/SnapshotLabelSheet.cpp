/*
 * Builds the labeling dialog on top of a SnapshotLabelSheetModel. Each control writes its value
 * into the model. The label buttons and both tag pickers then call refresh, which restyles the
 * label buttons, enables Save from canSave and shows or hides the save error. Save hands off to
 * the model. On success the model's close callback accepts the dialog and the window context's
 * postAggregatesUpdated announces the change; on failure the dialog stays open and refresh shows
 * the message. Fixed texts are SheetText widgets, whose height follows the wrapped text at the
 * sheet's inner width.
 */
#include "debug/SnapshotLabelSheet.h"

#include "debug/DebugPainting.h"
#include "views/kit/PlateButton.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace alignetta {

namespace {

constexpr int kSheetWidth = 420;
constexpr int kPadding = 24;

// A painted line of text; with `wraps`, as many lines as the width needs.
class SheetText final : public QWidget {
public:
    // The widget expands across but has a fixed height, which only setText changes.
    SheetText(QFont font, QColor color, Qt::Alignment alignment, QWidget* parent = nullptr)
        : QWidget(parent), font_(std::move(font)), color_(std::move(color)), alignment_(alignment) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setText(const QString& text) {
        text_ = text;
        // The height is measured at 420−2·24 = 372, the sheet's inner width, not at the widget's
        // current width. Two pixels are added as slack.
        setFixedHeight(heightFor(kSheetWidth - 2 * kPadding));
        update();
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font_);
        painter.setPen(color_);
        painter.drawText(rect(), int(alignment_) | Qt::TextWordWrap, text_);
    }

private:
    int heightFor(int width) const {
        return QFontMetrics(font_).boundingRect(QRect(0, 0, width, 1000), int(alignment_) | Qt::TextWordWrap, text_)
                   .height() +
               2;
    }

    QString text_;
    QFont font_;
    QColor color_;
    Qt::Alignment alignment_;
};

// Unselected buttons are system gray whatever tint is passed. Selection switches to the tint and
// raises the third value from 0.45 to 0.92.
kit::PlateStyle labelStyle(bool selected, const QColor& tint) {
    return kit::PlateStyle::filled(selected ? tint : kit::colors::systemGray, 0.7, selected ? 0.92 : 0.45);
}

}  // namespace

// The model's close callback is accept(), so a successful save ends the dialog as Accepted.
SnapshotLabelSheet::SnapshotLabelSheet(const SnapshotCaptureContext& context,
                                       const DebugWindowContext& windowContext, QWidget* parent)
    : QDialog(parent), model_(context, windowContext.labService, [this] { accept(); }, windowContext.postAggregatesUpdated) {
    debugpaint::applyPageStyle(this);
    setWindowTitle(QStringLiteral("Label this snapshot"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kSheetWidth);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(16);

    auto* heading = new SheetText(debugpaint::headline(), kit::colors::label, Qt::AlignHCenter, this);
    heading->setText(QStringLiteral("Label this snapshot"));
    stack->addWidget(heading);

    auto* labels = new QHBoxLayout;
    labels->setSpacing(16);
    // Both buttons start in the unselected style with an empty tint. The final refresh() gives
    // each button its real tint.
    slouching_ = new kit::PlateButton(QStringLiteral("Slouching"), std::nullopt, labelStyle(false, {}), this);
    notSlouching_ = new kit::PlateButton(QStringLiteral("Not Slouching"), std::nullopt, labelStyle(false, {}), this);
    for (auto* button : {slouching_, notSlouching_}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(32);
        labels->addWidget(button, 1);
    }
    // After chooseLabel, refresh turns the chosen button red or green and may enable Save.
    connect(slouching_, &QAbstractButton::clicked, this, [this] {
        model_.chooseLabel(PostureLabel::slouching);
        refresh();
    });
    connect(notSlouching_, &QAbstractButton::clicked, this, [this] {
        model_.chooseLabel(PostureLabel::notSlouching);
        refresh();
    });
    stack->addLayout(labels);

    auto* tags = new QVBoxLayout;
    tags->setSpacing(8);
    auto* angleCaption = new SheetText(debugpaint::subheadline(QFont::DemiBold), kit::colors::label, Qt::AlignLeft, this);
    angleCaption->setText(QStringLiteral("Camera angle"));
    tags->addWidget(angleCaption);
    angle_ = new QComboBox(this);
    angle_->setAccessibleName(QStringLiteral("Camera angle"));
    // Item 0 is a placeholder. Item i ≥ 1 maps to allCases()[i−1], so the items must be added in
    // allCases order.
    angle_->addItem(QStringLiteral("Choose angle"));
    for (CameraAzimuthTag tag : allCases<CameraAzimuthTag>()) angle_->addItem(title(tag), rawValue(tag));
    // An index of 0 or below (the placeholder, or −1 for an empty box) clears the tag, which
    // disables Save again.
    connect(angle_, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_.setCameraAzimuthTag(index <= 0 ? std::nullopt
                                              : std::optional(allCases<CameraAzimuthTag>()[std::size_t(index - 1)]));
        refresh();
    });
    tags->addWidget(angle_, 0, Qt::AlignLeft);
    auto* distanceCaption =
        new SheetText(debugpaint::subheadline(QFont::DemiBold), kit::colors::label, Qt::AlignLeft, this);
    distanceCaption->setText(QStringLiteral("Distance"));
    tags->addWidget(distanceCaption);
    // The distance picker uses the same scheme: segment 0 is the placeholder and segment i is
    // allCases()[i−1].
    QStringList distances{QStringLiteral("Choose distance")};
    for (DistanceBandTag tag : allCases<DistanceBandTag>()) distances << title(tag);
    distance_ = new kit::SegmentedControl(distances, this);
    distance_->setAccessibleName(QStringLiteral("Distance"));
    connect(distance_, &kit::SegmentedControl::currentIndexChanged, this, [this](int index) {
        model_.setDistanceBandTag(index <= 0 ? std::nullopt
                                             : std::optional(allCases<DistanceBandTag>()[std::size_t(index - 1)]));
        refresh();
    });
    tags->addWidget(distance_);
    stack->addLayout(tags);

    sessionTag_ = new QLineEdit(this);
    sessionTag_->setPlaceholderText(QStringLiteral("Optional session tag (e.g. diag_2026_04_28)"));
    // The text fields skip refresh because neither affects canSave. The model keeps the text
    // exactly as typed.
    connect(sessionTag_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.setSessionTag(text); });
    stack->addWidget(sessionTag_);
    note_ = new QLineEdit(this);
    note_->setPlaceholderText(QStringLiteral("Optional note (e.g. chin_down, lean_left)"));
    connect(note_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.setNote(text); });
    stack->addWidget(note_);

    // The error line stays hidden until refresh finds a save error.
    error_ = new SheetText(debugpaint::caption(), kit::colors::systemRed, Qt::AlignLeft, this);
    stack->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    cancel_ = new kit::PlateButton(QStringLiteral("Cancel"), std::nullopt, kit::PlateStyle::translucent(), this);
    save_ = new kit::PlateButton(QStringLiteral("Save"), std::nullopt, kit::PlateStyle::filled(kit::colors::accent), this);
    // Cancel closes the dialog without calling the lab service.
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    // A successful save has already accepted and hidden the dialog, so refresh runs only after a
    // failure, to show the error.
    connect(save_, &QAbstractButton::clicked, this, [this] {
        model_.save();
        if (isVisible()) refresh();
    });
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    stack->addLayout(buttons);

    // The first refresh leaves both buttons gray, disables Save and hides the error line.
    refresh();
}

// error_ is declared as a QWidget but is always created as a SheetText, which the cast relies on.
QString SnapshotLabelSheet::errorText() const { return static_cast<SheetText*>(error_)->text(); }

void SnapshotLabelSheet::refresh() {
    const auto& label = model_.selectedLabel();
    slouching_->setStyle(labelStyle(label == PostureLabel::slouching, kit::colors::systemRed));
    notSlouching_->setStyle(labelStyle(label == PostureLabel::notSlouching, kit::colors::systemGreen));
    save_->setEnabled(model_.canSave());
    auto* error = static_cast<SheetText*>(error_);
    // With no error the text becomes empty, so the line collapses to its 2-pixel slack and is also
    // hidden.
    error->setText(model_.saveError().value_or(QString()));
    error->setVisible(model_.saveError().has_value());
}

}  // namespace alignetta
