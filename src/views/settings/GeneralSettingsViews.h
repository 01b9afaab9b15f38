#pragma once

#include "model/Enumerations.h"
#include "model/UserSettings.h"

#include <QAbstractButton>
#include <QWidget>

namespace alignetta::settings {

// A sample reminder (strain 37, neck load 29, fully open, in its alert
// phase) in the chosen style and palette, scaled to 0.76 about its centre
// and clipped to a band 94 high across the full width. It follows every
// call of setSettings at once.
class ReminderPreviewCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 94;
    static constexpr qreal kScale = 0.76;
    static constexpr int kSampleStrain = 37;
    static constexpr double kSampleNeckLoad = 29.0;

    explicit ReminderPreviewCard(const UserSettings& settings, QWidget* parent = nullptr);
    void setSettings(const UserSettings& settings);
    ReminderPresentationStyle shownStyle() const { return settings_.reminderPresentationStyle; }

    QSize sizeHint() const override { return {320, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UserSettings settings_;
};

// One palette swatch: a 34-high gradient tile (radius 12) with a rim (white
// 0.95 at 2 when selected, else white 0.18 at 1), a plus on the custom
// swatch, a check at the selected one's top-trailing corner, and the
// palette's name below in caption 2.
class PaletteSwatchButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal kTileHeight = 34;
    static constexpr qreal kCornerRadius = 12;
    static constexpr qreal kSpacing = 6;

    explicit PaletteSwatchButton(ReminderColorPalette palette, QWidget* parent = nullptr);

    ReminderColorPalette palette() const { return palette_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // The stored custom texts, which the swatch gradients are drawn from.
    void setCustomHexes(const QString& customHex, const QString& customHexSecondary);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReminderColorPalette palette_;
    bool selected_ = false;
    QString customHex_;
    QString customHexSecondary_;
};

// The application icon in a palette: a 58 × 58 gradient tile (radius 13)
// with a faint rim and a soft shadow, the logo's figure over it, in a 70 × 70
// frame.
class AppColorIconPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrame = 70;
    static constexpr int kTile = 58;
    static constexpr int kLogo = 64;

    explicit AppColorIconPreview(QWidget* parent = nullptr);
    void setPalette(ReminderColorPalette palette, const QString& customHex, const QString& customHexSecondary);

    QSize sizeHint() const override { return {kFrame, kFrame}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReminderColorPalette palette_;
    QString customHex_;
    QString customHexSecondary_;
};

}  // namespace alignetta::settings
