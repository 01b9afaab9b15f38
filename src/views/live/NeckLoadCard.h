#pragma once

#include "views/kit/LiveCardBackground.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>

namespace alignetta {

namespace menu {
class NeckLoadInfoButton;
}

// The load band of an estimated neck load, chosen from the unrounded value.
struct NeckLoadBand {
    QString badge;  // "NO DATA", "LOW LOAD", "MODERATE LOAD", "HIGH LOAD"
    QColor color;
};
NeckLoadBand neckLoadBand(std::optional<double> lbs);
// "--" without a value, else the whole pounds, halves rounded away from zero.
QString neckLoadValueText(std::optional<double> lbs);
// The value's font size in a card `width` wide: 40, shrunk to fit down to 26.
qreal neckLoadValuePixelSize(const QString& text, qreal width);

// Where the card's stack goes in a card of `size`: header, value, unit line
// and badge from the top. The value is shrunk (down to 26) for the height as
// for the width, so the badge stays inside the card in both layouts.
struct NeckLoadCardLayout {
    QRectF header;
    QRectF value;
    qreal valuePixelSize = 40;
    QRectF unit;
    QRectF badge;
};
NeckLoadCardLayout neckLoadCardLayout(QSizeF size, const QString& value, const QString& badge);

// The narrow card beside the strain card: "Neck Load" with its info button,
// the load in pounds, "lbs est." and the band's outlined badge.
class NeckLoadCardView : public kit::LiveCardWidget {
    Q_OBJECT
public:
    explicit NeckLoadCardView(QWidget* parent = nullptr);

    void setLbs(std::optional<double> lbs);
    std::optional<double> lbs() const { return lbs_; }
    // Whether the explanation popup is open; new values leave it as it is.
    bool showingInfo() const;
    menu::NeckLoadInfoButton* infoButton() const { return infoButton_; }
    NeckLoadCardLayout cardLayout() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<double> lbs_;
    menu::NeckLoadInfoButton* infoButton_;
};

}  // namespace alignetta
