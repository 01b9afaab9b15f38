#pragma once

#include "views/kit/PlateButton.h"
#include "views/menu/MenuPopoverModel.h"

#include <QAbstractButton>
#include <QWidget>

namespace alignetta::menu {

// Painted pieces of the popover. Each takes its values from the models in
// MenuPopoverModel.h and only draws them.

// A session control on the kit's plate button (Start, Stop, Recalibrate,
// the permission page's re-check): takes the width it is offered.
kit::PlateButton* makeControlButton(const QString& objectName, QWidget* parent);
// Gives the button its title, symbol, plate and label opacity.
void setControlLook(kit::PlateButton* button, const ControlLabelModel& label, ControlPlate plate,
                    qreal labelOpacity = 1.0);

// A plain, full-width button: symbol before the title, body text, in the
// given colour (the accent colour for navigation).
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString& title, const QString& symbol, const QColor& color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor color_;
};

// A filled 8 x 8 dot and a caption in the secondary colour.
class StatusRow : public QWidget {
    Q_OBJECT
public:
    explicit StatusRow(QWidget* parent = nullptr);
    void setModel(const StatusRowModel& model);
    const StatusRowModel& model() const { return model_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatusRowModel model_;
};

// A thin rule across the page.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The round "i" that shows the neck-load explanation in a small popup above
// it. Pressing the button again, or clicking anywhere else, closes it; so does
// the button's row leaving the page (the popup is a window of its own and
// would otherwise stay).
class NeckLoadInfoButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit NeckLoadInfoButton(QWidget* parent = nullptr);
    bool showingInfo() const;
    QSize sizeHint() const override { return {16, 16}; }
    QWidget* infoPopup() const { return popup_; }

signals:
    void showingInfoChanged(bool showing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void toggleInfo();
    QWidget* popup_ = nullptr;
};

// Paints a named symbol of ours centred in `box`.
void paintMenuSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);

}  // namespace alignetta::menu
