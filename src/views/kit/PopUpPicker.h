#pragma once

#include <QStringList>
#include <QWidget>

class QMenu;

namespace alignetta::kit {

// A pop-up picker: a rounded button showing the chosen entry's title with an
// up-and-down chevron at the trailing end. A click (or Space, Return, the
// arrow keys) opens a menu of all entries with a check at the chosen one.
//
// setCurrentIndex shows a value and emits nothing; -1 shows no entry (a
// stored value that no entry matches). Choosing an entry emits `activated`
// every time, also for the entry already chosen; owners that save only on a
// change compare first.
class PopUpPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 24;
    static constexpr qreal kCornerRadius = 6;
    static constexpr qreal kTextInset = 9;
    static constexpr qreal kIndicatorWidth = 18;

    explicit PopUpPicker(const QStringList& titles, QWidget* parent = nullptr);

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    QString currentTitle() const;
    const QStringList& titles() const { return titles_; }

    // What a user's choice of `index` does: emits `activated`. Out-of-range
    // indexes do nothing.
    void choose(int index);
    // The open menu; none while closed.
    QMenu* menu() const { return menu_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {60, int(kHeight)}; }

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openMenu();

    QStringList titles_;
    int current_ = -1;
    QMenu* menu_ = nullptr;
};

}  // namespace alignetta::kit
