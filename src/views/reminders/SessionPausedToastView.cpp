#include "views/reminders/SessionPausedToastView.h"

#include "views/kit/TextLabel.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"
#include "views/reminders/DismissButton.h"
#include "views/reminders/GlowCardContainer.h"
#include "views/reminders/PausedSessionTexts.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace alignetta {

QWidget* sessionNoticeTextColumn(const QString& title, qreal titleSize, const QString& detail, qreal detailSize) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The title's line box is the cards' tight one, not the family's generous
    // ascent and descent.
    QLabel* heading =
        kit::makeTextLabel(title, kit::font(titleSize, QFont::Bold, kit::FontDesign::rounded), kit::white(0.98));
    heading->setFixedHeight(int(std::ceil(kit::tightLineHeight(titleSize))));
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(heading);
    QLabel* text = kit::makeTextLabel(detail, kit::font(detailSize, QFont::Medium), kit::white(0.72));
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch(1);
    return column;
}

SessionPausedToastView::SessionPausedToastView(ReminderColorPalette palette, const QString& customHex,
                                               const QString& customHexSecondary, const QString& title,
                                               const QString& detailText, std::function<void()> onDismiss,
                                               QWidget* parent)
    : QWidget(parent) {
    GlowCardContainer::Options options;
    options.palette = palette;
    options.customHex = customHex;
    options.customHexSecondary = customHexSecondary;
    options.title = pausedSession::cardTitle;
    options.showsHeader = true;
    QWidget* dismiss = onDismiss ? new DismissButton(palette, customHex, std::move(onDismiss)) : nullptr;
    // A detail text of two or more lines would run past the 118-high card:
    // the card grows downwards to hold it (its top stays where it is).
    QWidget* column = sessionNoticeTextColumn(title, 22.5, detailText, 10.5);
    const int width = int(GlowCardContainer::bodyContentWidth(options.cardWidth));
    const int height = column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height();
    options.cardHeight = std::max(options.cardHeight, std::ceil(GlowCardContainer::cardHeightFitting(height, true)));
    card_ = new GlowCardContainer(options, dismiss, nullptr, column);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_);
}

QRectF SessionPausedToastView::cardRect() const { return card_->cardRect().translated(card_->pos()); }

// Presses on the labels and the card's background arrive here (the dismiss
// button keeps its own).
void SessionPausedToastView::mousePressEvent(QMouseEvent* event) { gesture_.press(this, *event); }

void SessionPausedToastView::mouseMoveEvent(QMouseEvent* event) { gesture_.move(this, *event); }

void SessionPausedToastView::mouseReleaseEvent(QMouseEvent* event) { gesture_.release(*event); }

}  // namespace alignetta
