#pragma once

#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <QWidget>



namespace alignetta::kit {

// A colour well: its label in the body style at the leading edge and, at
// the trailing edge, a rounded swatch of the colour. A click opens the
// desktop's colour dialog without an opacity control; a colour is taken
// only when the dialog is accepted (Cancel changes nothing) and reported by
// `colorPicked`. setColor shows a colour and emits nothing.
class ColorWell : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kWellWidth = 44;
    static constexpr qreal kWellHeight = 24;
    static constexpr qreal kCornerRadius = 5;

    explicit ColorWell(const QString& label, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QString label() const { return label_; }
    // What accepting `color` in the dialog does.
    void pick(const QColor& color);
    // The open dialog; none while closed.
    QColorDialog* dialog() const { return dialog_; }
    QRectF wellRect() const;

    QSize sizeHint() const override;

signals:
    void colorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openDialog();

    QString label_;
    QColor color_ = Qt::black;
    QPointer<QColorDialog> dialog_;
};

}  // namespace alignetta::kit
