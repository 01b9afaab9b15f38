#pragma once

#include <QWidget>

namespace alignetta::kit {
class PlateButton;
}

namespace alignetta::settings {

// The reset-all-data confirmation, drawn over the whole page: a dimmed
// backdrop and a card with the title, the message, the destructive "Reset
// App Data" and "Cancel". Escape cancels; the page below takes no clicks
// while it is shown.
class SettingsResetAlert : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 320;
    static constexpr int kCardPadding = 20;
    static constexpr int kCornerRadius = 12;

    explicit SettingsResetAlert(QWidget* parent = nullptr);

    kit::PlateButton* confirmButton() const { return confirm_; }
    kit::PlateButton* cancelButton() const { return cancel_; }
    QRect cardRect() const;

signals:
    void confirmed();
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* card_;
    kit::PlateButton* confirm_;
    kit::PlateButton* cancel_;
};

}  // namespace alignetta::settings
