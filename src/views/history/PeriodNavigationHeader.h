#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace alignetta {

namespace kit {
class SymbolButton;
}

// The line above a period chart: the period's kind ("Week") over its dates
// ("Dec 7 – Dec 13") on the left, the previous and next chevrons on the
// right. The next chevron is dimmed and ignores clicks while no later period
// exists; the previous one is always enabled.
class PeriodNavigationHeader : public QWidget {
    Q_OBJECT
public:
    explicit PeriodNavigationHeader(QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    void setCanGoForward(bool canGoForward);

    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    kit::SymbolButton* previousButton() const { return previous_; }
    kit::SymbolButton* nextButton() const { return next_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void previousClicked();
    void nextClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString title_;
    QString subtitle_;
    kit::SymbolButton* previous_;
    kit::SymbolButton* next_;
};

}  // namespace alignetta
