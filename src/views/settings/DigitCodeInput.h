#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

class QLineEdit;

namespace alignetta::settings {

// The six-box code entry: six 40 x 46 boxes, 8 apart, that show the digits
// typed so far, over a hidden one-line field that takes the keyboard. A click
// anywhere on the row, gaps included, focuses the field; every edit keeps the
// first six digits of the field's text (digitcode::filterCode) and reports
// them with `codeEdited`. The box after the last digit is outlined in the
// accent colour (the last box once six are in), whatever the focus.
class DigitCodeInput : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kBoxWidth = 40;
    static constexpr qreal kBoxHeight = 46;
    static constexpr qreal kSpacing = 8;
    static constexpr qreal kRowWidth = 280;

    explicit DigitCodeInput(QWidget* parent = nullptr);

    // Shows a code set from outside (the overlay empties it on a new step).
    void setCode(const QString& code);
    const QString& code() const { return code_; }
    QLineEdit* field() const { return field_; }
    // Box i's frame in this widget.
    QRectF boxRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void codeEdited(const QString& code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fieldEdited(const QString& text);

    QString code_;
    QLineEdit* field_;
};

}  // namespace alignetta::settings
