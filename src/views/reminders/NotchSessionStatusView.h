#pragma once

#include "views/kit/Symbols.h"
#include "views/reminders/TapOrDrag.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace alignetta {

// How far the session-status pill is open: 0 collapsed into the notch, 1
// fully shown. The pill's panel animates it; the view repaints on changes.
class SessionStatusNotchState final : public QObject {
    Q_OBJECT
public:
    double presentationProgress() const { return presentationProgress_; }
    void setPresentationProgress(double progress);

signals:
    void changed();

private:
    double presentationProgress_ = 0;
};

// Where the parts of the session-status pill go, in the pill's own
// coordinates (the notch band at the top, the 317 × 67 body below it).
struct NotchSessionStatusLayout {
    static constexpr double overlayWidth = 317;
    static constexpr double bodyHeight = 67;
    static constexpr double iconSize = 34;

    explicit NotchSessionStatusLayout(double cutoutWidth);

    double bandHeight;   // 0.22 × cutout, within 24 ... 34
    QRectF pill;         // overlayWidth × (bodyHeight + bandHeight) at (0, 0)
    QRectF body;         // the row below the band
    QRectF textColumn;   // title and detail, moved 1.5 up
    QRectF icon;         // the 34 × 34 circle, moved 1 up
};

// The pause symbol, or a check mark when the title tells of a resumed
// session ("resumed" anywhere in it, letter case ignored).
kit::Symbol sessionStatusSymbol(const QString& title);

// The black pill of a session notice under a camera notch: the title, the
// detail text (two lines at most) and a round icon, on a shape with square
// top corners that reads as part of the notch. It opens with the state's
// progress from the cutout's width to its full width, fading in from 0.15.
// A click anywhere on it runs the dismiss action. The widget is larger than
// the pill so that the shadow fits; pillRect() is where the pill sits.
class NotchSessionStatusView final : public QWidget {
public:
    static constexpr double sideMargin = 40;
    static constexpr double bottomMargin = 40;

    NotchSessionStatusView(std::shared_ptr<SessionStatusNotchState> state, QString title, QString detailText,
                           double cutoutWidth, std::function<void()> onDismiss, QWidget* parent = nullptr);

    QRectF pillRect() const;
    // The pill as drawn now, scaled horizontally about its centre.
    QRectF visiblePillRect() const;
    const NotchSessionStatusLayout& layout() const { return layout_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<SessionStatusNotchState> state_;
    QString title_;
    QString detailText_;
    double cutoutWidth_;
    std::function<void()> onDismiss_;
    NotchSessionStatusLayout layout_;
    TapOrDrag gesture_{false};
};

}  // namespace alignetta
