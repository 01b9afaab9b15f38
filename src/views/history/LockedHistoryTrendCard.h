#pragma once

#include <QString>
#include <QWidget>

namespace alignetta {

namespace kit {
class PlateButton;
}

// A sign-in invitation in the shape of a history chart: a 230-point plate
// with a chart symbol, the body text and a "Sign In" button, above a
// 124-point placeholder block. No page places it yet; it is kept for a
// history that needs an account. The button emits signInRequested; the owner
// brings the Settings page forward with the sign-in overlay.
class LockedHistoryTrendCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPlateHeight = 230;
    static constexpr int kPlaceholderHeight = 124;
    static constexpr int kSpacing = 14;

    explicit LockedHistoryTrendCard(const QString& copy, QWidget* parent = nullptr);

    QString copy() const { return copy_; }
    kit::PlateButton* signInButton() const { return signIn_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void signInRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The message's parts inside the plate: symbol, text and button frames.
    struct MessageLayout {
        QRectF symbol;
        QRectF text;
        QRect button;
    };
    MessageLayout messageLayout() const;

    QString copy_;
    kit::PlateButton* signIn_;
};

}  // namespace alignetta
