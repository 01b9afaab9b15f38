#pragma once

#include "views/settings/SettingsOptions.h"

#include <QRectF>
#include <QWidget>

#include <vector>

namespace alignetta::settings {

// The Settings page's row of five tabs: equal shares of a bar at most 520
// wide, 3 inside a rounded track (black 0.10, rim white 0.10). The selected
// tab's title is in the accent colour on an accent plate (fill 0.10, rim
// 0.80); the others are secondary on nothing. A click, or the left and
// right arrow keys while the bar has focus, emits `tabClicked`; the page
// decides, and the bar shows what the page sets.
class SettingsTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMaximumWidth = 520;
    static constexpr qreal kTrackPadding = 3;
    static constexpr qreal kTrackRadius = 10;
    static constexpr qreal kTabRadius = 8;
    static constexpr qreal kTitleSize = 13;
    static constexpr qreal kTitleVerticalPadding = 7;

    explicit SettingsTabBar(QWidget* parent = nullptr);

    SettingsSection selectedSection() const { return selected_; }
    void setSelectedSection(SettingsSection section);

    // The track and the tabs' frames in a bar of this width.
    QRectF trackRect() const;
    std::vector<QRectF> tabRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tabClicked(SettingsSection section);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SettingsSection selected_ = SettingsSection::general;
};

}  // namespace alignetta::settings
