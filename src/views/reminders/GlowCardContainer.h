#pragma once

#include "model/Enumerations.h"
#include "platform/Scheduler.h"
#include "views/kit/LinearGradient.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace alignetta::kit {
class RepaintTimeline;
}

namespace alignetta {

// The generic dark card with a glow in the palette's middle colour and a
// palette-gradient rim: an optional header (logo, title, trailing item), a
// body row (content, trailing item) and an optional progress line along the
// bottom edge. The recalibration prompt and the popover's paused-session
// cards are built on it.
//
// The widget is larger than the card by `shadowMargin` on every side, so the
// shadows are not cut off; `cardRect()` is the card inside it. The three
// content widgets are children laid out by the container; any may be null.
class GlowCardContainer : public QWidget {
public:
    struct Options {
        ReminderColorPalette palette = ReminderColorPalette::pebble;
        QString customHex;
        QString customHexSecondary;
        QString title;
        bool showsHeader = true;
        double cardWidth = 288;
        double cardHeight = 118;
        // The bottom line is drawn only when both are set.
        std::optional<QDateTime> progressStartAt;
        std::optional<double> progressDuration;
        // Without one, the palette's gradient from top-leading to
        // bottom-trailing.
        std::optional<kit::LinearGradient> progressGradient;
    };

    static constexpr double shadowMargin = 44;

    // Width the body content gets on a card without a body trailing item.
    static double bodyContentWidth(double cardWidth);
    // The card height that holds a body content this tall below the header,
    // letting it run into the bottom padding but no closer than 8 to the
    // card's edge: for cards whose text may wrap.
    static double cardHeightFitting(double contentHeight, bool showsHeader);

    GlowCardContainer(Options options, QWidget* headerTrailing, QWidget* bodyTrailing, QWidget* bodyContent,
                      std::shared_ptr<const Clock> clock = SystemClock::shared(), QWidget* parent = nullptr);

    QRectF cardRect() const;
    // Where the header's title may draw; empty without a header.
    QRectF titleRect() const;
    const Options& options() const { return options_; }
    // Restarts the bottom line (the card appearing anew).
    void setProgressStartAt(const QDateTime& at);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();

    Options options_;
    QPointer<QWidget> headerTrailing_;
    QPointer<QWidget> bodyTrailing_;
    QPointer<QWidget> bodyContent_;
    std::shared_ptr<const Clock> clock_;
    kit::RepaintTimeline* timeline_ = nullptr;
};

}  // namespace alignetta
