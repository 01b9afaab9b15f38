/*
 * Draws the Settings tabs as one segmented control and turns clicks and arrow keys into
 * tabClicked. The bar holds only the selected section, which is set from outside through
 * setSelectedSection. Clicks and arrows do not change it directly; the highlight moves only when
 * the owner calls setSelectedSection. tabRects splits the padded track evenly among
 * allSettingsSections in their order, and both painting and hit testing use it, so they always
 * agree.
 */
#include "views/settings/SettingsTabBar.h"

#include "views/kit/Shapes.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"

#include "views/kit/FocusRing.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace alignetta::settings {

namespace {

QFont titleFont() { return kit::font(SettingsTabBar::kTitleSize, QFont::DemiBold); }

// The height is the title's line height plus the title padding and track padding on both sides,
// rounded up so the fixed-height bar does not clip the text.
qreal barHeight() {
    return std::ceil(kit::tightLineHeight(SettingsTabBar::kTitleSize) + 2 * SettingsTabBar::kTitleVerticalPadding +
                     2 * SettingsTabBar::kTrackPadding);
}

}  // namespace

SettingsTabBar::SettingsTabBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The bar grows horizontally but keeps a fixed height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMaximumWidth(int(kMaximumWidth));
    setFocusPolicy(Qt::StrongFocus);
}

void SettingsTabBar::setSelectedSection(SettingsSection section) {
    // An unchanged selection triggers no repaint.
    if (section == selected_) return;
    selected_ = section;
    update();
}

QRectF SettingsTabBar::trackRect() const {
    // The track is never wider than kMaximumWidth and starts at the left, so any extra width stays
    // blank and unclickable.
    return QRectF(0, 0, std::min<qreal>(width(), kMaximumWidth), height());
}

std::vector<QRectF> SettingsTabBar::tabRects() const {
    const QRectF inner = trackRect().adjusted(kTrackPadding, kTrackPadding, -kTrackPadding, -kTrackPadding);
    const auto& sections = allSettingsSections();
    // For example, an inner width of 500 with five sections gives tabs 100 wide.
    const qreal share = inner.width() / qreal(sections.size());
    std::vector<QRectF> rects;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        rects.emplace_back(inner.left() + share * qreal(i), inner.top(), share, inner.height());
    }
    return rects;
}

QSize SettingsTabBar::sizeHint() const { return {int(kMaximumWidth), int(barHeight())}; }

QSize SettingsTabBar::minimumSizeHint() const { return {300, int(barHeight())}; }

void SettingsTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect().adjusted(0.5, 0.5, -0.5, -0.5);
    kit::fillRoundedRect(painter, track, kTrackRadius, kit::black(0.10));
    kit::strokeRoundedRect(painter, track, kTrackRadius, kit::white(0.10), 1);

    const auto& sections = allSettingsSections();
    const std::vector<QRectF> rects = tabRects();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const bool selected = sections[i] == selected_;
        if (selected) {
            const QRectF plate = rects[i].adjusted(0.5, 0.5, -0.5, -0.5);
            kit::fillRoundedRect(painter, plate, kTabRadius, kit::withOpacity(kit::colors::accent, 0.10));
            kit::strokeRoundedRect(painter, plate, kTabRadius, kit::withOpacity(kit::colors::accent, 0.80), 1);
            // The focus ring is drawn only around the selected tab, as a 2px accent stroke over
            // the 1px rim.
            if (kit::showsFocusRing(*this)) kit::strokeRoundedRect(painter, plate, kTabRadius, kit::colors::accent, 2);
        }
        // The title is inset 4px on each side and fitted into the tab.
        kit::drawFittedLine(painter, rects[i].adjusted(4, 0, -4, 0), settingsSectionTitle(sections[i]), titleFont(),
                            selected ? kit::colors::accent : kit::colors::secondaryLabel, 0.8, Qt::AlignCenter);
    }
}

void SettingsTabBar::mouseReleaseEvent(QMouseEvent* event) {
    // Releases of other buttons are ignored and not passed on.
    if (event->button() != Qt::LeftButton) return;
    const std::vector<QRectF> rects = tabRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // Adjacent rects share an edge, so a point on a boundary goes to the earlier tab. Clicks
        // in the track padding match no tab.
        if (rects[i].contains(event->position())) {
            emit tabClicked(allSettingsSections()[i]);
            return;
        }
    }
}

void SettingsTabBar::keyPressEvent(QKeyEvent* event) {
    const auto& sections = allSettingsSections();
    // Finds the position of the selected section in the tab order.
    const int index = int(std::find(sections.begin(), sections.end(), selected_) - sections.begin());
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    const int next = index + step;
    // Left on the first tab, Right on the last tab, and any other key all go to QWidget, so the
    // selection never wraps around.
    if (step == 0 || next < 0 || next >= int(sections.size())) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Only emits the signal; the highlight waits for setSelectedSection.
    emit tabClicked(sections[std::size_t(next)]);
}

}  // namespace alignetta::settings
