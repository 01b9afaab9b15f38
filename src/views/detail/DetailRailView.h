#pragma once

#include "appstate/AppState.h"
#include "views/detail/DetailRailLayout.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

namespace alignetta {

class DetailRailButton;

// The collapsible navigation rail on the detail window's left edge: the
// logo button (expands and collapses the rail, animated over 0.18 s), Live
// View and History at the top, Settings and Quit at the bottom. The rail
// starts collapsed, 72 wide with icons only; every row keeps its title as
// tooltip and accessible name in both states.
//
// The selection is not the rail's own: the owner shows the page it names
// with setSelection, and a click on a row asks for it through
// selectionRequested (also for the row already selected). Quit emits
// quitRequested.
class DetailRailView : public QWidget {
    Q_OBJECT
public:
    explicit DetailRailView(QWidget* parent = nullptr);

    DetailWindowDestination selection() const { return selection_; }
    void setSelection(DetailWindowDestination destination);

    bool isExpanded() const { return expanded_; }
    // Flips the expansion, animated as the header button does.
    void toggleExpanded();
    // Jumps to the end of a running animation (for tests and pictures).
    void finishAnimation();

    DetailRailButton* headerButton() const { return header_; }
    // The button of a row of detailRailRows(), by index.
    DetailRailButton* rowButton(std::size_t index) const { return rows_.at(index); }
    DetailRailButton* buttonFor(DetailWindowDestination destination) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void selectionRequested(DetailWindowDestination destination);
    void quitRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLayout();

    DetailWindowDestination selection_ = DetailWindowDestination::live;
    bool expanded_ = false;
    qreal expansion_ = 0;
    QVariantAnimation animation_;
    DetailRailButton* header_;
    std::vector<DetailRailButton*> rows_;
};

// One button of the rail, painted from the rail's layout: the header (logo
// and product name) or a row (selection plate, indicator, symbol, title).
class DetailRailButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { header, destination, quit };

    DetailRailButton(Kind kind, const DetailRailRow* row, QWidget* parent);

    Kind kind() const { return kind_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // The parts in rail coordinates; the button sits at `frame`.
    void setParts(const QRectF& frame, const QRectF& icon, const QRectF& title, const QRectF& indicator,
                  qreal titleOpacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    const DetailRailRow* row_;
    bool selected_ = false;
    QRectF icon_;
    QRectF title_;
    QRectF indicator_;
    qreal titleOpacity_ = 0;
};

}  // namespace alignetta
