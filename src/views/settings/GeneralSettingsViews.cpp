/*
 * Paints the three custom widgets of the general settings tab: a live reminder preview, the
 * palette swatch buttons and the app-icon preview. Each widget keeps its own copy of what it draws
 * (settings, palette and the two custom hex texts), and each setter calls update(), so a preview
 * changes only when its owner pushes new values into it. ReminderPreviewCard builds a throwaway
 * reminder view on every paint and renders it scaled into itself. The swatches draw their fill
 * through swatchGradient, while the icon preview asks ReminderPaletteColors directly, so the
 * custom palette at its default colours looks different in the two.
 */
#include "views/settings/GeneralSettingsViews.h"

#include "views/kit/Shapes.h"
#include "views/kit/Symbols.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"
#include "views/reminders/ReminderCards.h"
#include "views/reminders/ReminderColors.h"

#include <QPainter>

#include <cmath>
#include <memory>

namespace alignetta::settings {

namespace {

// swatchGradient compares these with the stored texts by exact, case-sensitive equality, so the
// same colour written another way counts as a changed custom colour.
const QString kDefaultCustomHex = QStringLiteral("#FF9D70");
const QString kDefaultCustomHexSecondary = QStringLiteral("#DB6F8E");
// Fixed width handed to the sample notch view; the preview does not measure any real screen.
constexpr double kNotchCutoutWidth = 300;
// The smaller caption style under the swatches.
constexpr qreal kCaptionTwoSize = 10;

// The swatch's fill: the palette's gradient, or for the custom swatch the two
// stored colours (a faint white tile while both are the defaults).
kit::LinearGradient swatchGradient(ReminderColorPalette palette, const QString& customHex,
                                   const QString& customHexSecondary) {
    // Every non-custom palette takes the shared palette gradient, which still receives both hex
    // texts.
    if (palette != ReminderColorPalette::custom) {
        return ReminderPaletteColors::linearGradient(palette, customHex, customHexSecondary);
    }
    // Only when both texts equal their defaults is the faint tile used; if either one differs,
    // both stored colours are drawn.
    if (customHex == kDefaultCustomHex && customHexSecondary == kDefaultCustomHexSecondary) {
        return kit::LinearGradient::topLeadingToBottomTrailing({kit::white(0.18), kit::white(0.08)});
    }
    return kit::LinearGradient::topLeadingToBottomTrailing({colorFromHex(customHex), colorFromHex(customHexSecondary)});
}

}  // namespace

// ---- ReminderPreviewCard -------------------------------------------------

ReminderPreviewCard::ReminderPreviewCard(const UserSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    // Translucent, so only the scaled card shows and the band around it stays see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The preview holds a copy, not a reference, so it falls behind the draft unless this is called
// after each change.
void ReminderPreviewCard::setSettings(const UserSettings& settings) {
    settings_ = settings;
    update();
}

void ReminderPreviewCard::paintEvent(QPaintEvent*) {
    // A new state and view are built on every paint and freed when it ends; progress 1 shows the
    // card fully presented, with no animation.
    auto state = std::make_shared<ReminderToastState>(kSampleStrain, kSampleNeckLoad);
    state->setPresentationProgress(1);
    std::unique_ptr<QWidget> card;
    // The notch view takes no palette, so palette and custom colours only affect the toast style.
    if (settings_.reminderPresentationStyle == ReminderPresentationStyle::notch) {
        card = std::make_unique<NotchReminderView>(state, kNotchCutoutWidth, std::function<void()>{});
    } else {
        card = std::make_unique<ReminderToastView>(state, settings_.reminderColorPalette, settings_.reminderCustomHex,
                                                   settings_.reminderCustomHexSecondary, std::function<void()>{});
    }
    // The card is never shown as a window; it exists only to be rendered into this widget.
    card->setAttribute(Qt::WA_DontShowOnScreen);
    // The card gets its hinted size so it has a real geometry before render.
    card->resize(card->sizeHint());

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The scaled card may be wider or taller than the band; the clip keeps it inside.
    painter.setClipRect(rect());
    // Origin to the centre, then scale, then back by half the card: a 400 × 100 card in a 320 × 94
    // widget lands with its top-left at (160 − 152, 47 − 38) = (8, 9).
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(kScale, kScale);
    painter.translate(-card->width() / 2.0, -card->height() / 2.0);
    card->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}

// ---- PaletteSwatchButton -------------------------------------------------

PaletteSwatchButton::PaletteSwatchButton(ReminderColorPalette palette, QWidget* parent)
    : QAbstractButton(parent), palette_(palette) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(palette.displayName());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaletteSwatchButton::setSelected(bool selected) {
    // An unchanged state skips the repaint.
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void PaletteSwatchButton::setCustomHexes(const QString& customHex, const QString& customHexSecondary) {
    customHex_ = customHex;
    customHexSecondary_ = customHexSecondary;
    update();
}

QSize PaletteSwatchButton::sizeHint() const {
    // Width 60, height the tile plus spacing plus one caption line, rounded up; minimumSizeHint
    // returns the same, so layouts never squeeze the caption off.
    return {60, int(std::ceil(kTileHeight + kSpacing + kit::tightLineHeight(kCaptionTwoSize)))};
}

QSize PaletteSwatchButton::minimumSizeHint() const { return sizeHint(); }

void PaletteSwatchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 so the rim strokes, up to 2 wide, are not cut off at the widget's edge.
    const QRectF tile = QRectF(0, 0, width(), kTileHeight).adjusted(1, 1, -1, -1);
    const QPainterPath shape = kit::roundedRectPath(tile, kCornerRadius);
    // A brush with no style means no fill; the rim is still drawn.
    if (const QBrush brush = swatchGradient(palette_, customHex_, customHexSecondary_).brush(tile);
        brush.style() != Qt::NoBrush) {
        kit::fillPath(painter, shape, brush);
    }
    if (selected_) {
        kit::strokePath(painter, shape, kit::white(0.95), 2);
    } else {
        kit::strokePath(painter, shape, kit::white(0.18), 1);
    }
    // The focus ring is drawn only on unselected swatches; a selected one shows its white rim
    // instead.
    if (hasFocus() && !selected_) kit::strokePath(painter, shape, kit::withOpacity(kit::colors::accent, 0.9), 1.5);
    if (palette_ == ReminderColorPalette::custom) {
        // A bold plus, 16 points, white at 0.92.
        const QPointF c = tile.center();
        painter.setPen(QPen(kit::white(0.92), 2.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(c.x() - 6, c.y()), QPointF(c.x() + 6, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - 6), QPointF(c.x(), c.y() + 6));
    }
    if (selected_) {
        const qreal size = 14;
        // A 14-point square 4 points in from the tile's top-right corner.
        const QRectF check(tile.right() - 4 - size, tile.top() + 4, size, size);
        // A faint shadow keeps the white check readable on the light tiles.
        QPainterPath disc;
        disc.addEllipse(check);
        kit::paintShadow(painter, disc, kit::black(0.45), 3);
        kit::paintSymbol(painter, kit::Symbol::checkmarkCircleFill, check, Qt::white);
    }
    // The caption takes all the height left below the tile and spacing.
    const QRectF name(0, kTileHeight + kSpacing, width(), height() - kTileHeight - kSpacing);
    kit::drawFittedLine(painter, name, palette_.displayName(), kit::font(kCaptionTwoSize, QFont::Normal), kit::colors::label, 0.8,
                        Qt::AlignHCenter | Qt::AlignTop);
}

// ---- AppColorIconPreview -------------------------------------------------

AppColorIconPreview::AppColorIconPreview(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kFrame, kFrame);
}

void AppColorIconPreview::setPalette(ReminderColorPalette palette, const QString& customHex,
                                     const QString& customHexSecondary) {
    palette_ = palette;
    customHex_ = customHex;
    customHexSecondary_ = customHexSecondary;
    update();
}

void AppColorIconPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Tile centred in the frame: (70 − 58) / 2 = 6 on each side.
    const QRectF tile((kFrame - kTile) / 2.0, (kFrame - kTile) / 2.0, kTile, kTile);
    const QPainterPath shape = kit::roundedRectPath(tile, 13);
    kit::paintShadow(painter, shape, kit::black(0.20), 8, QPointF(0, 4));
    kit::fillPath(painter, shape,
                  ReminderPaletteColors::linearGradient(palette_, customHex_, customHexSecondary_).brush(tile));
    kit::strokePath(painter, shape, kit::white(0.26), 1);
    // The logo's figure in white over the tile, with its own small shadow.
    const QRectF logo((kFrame - kLogo) / 2.0, (kFrame - kLogo) / 2.0, kLogo, kLogo);
    // Drawn first and offset by (1, 1) in translucent black, so it shows as a shadow under the
    // white figure.
    kit::paintSymbol(painter, kit::Symbol::settingsLogo, logo.translated(1, 1), kit::black(0.24));
    kit::paintSymbol(painter, kit::Symbol::settingsLogo, logo, Qt::white);
}

}  // namespace alignetta::settings
