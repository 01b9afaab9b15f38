#pragma once

#include <QLabel>
#include <QString>

namespace alignetta {

// The title line at the top of each page of the detail window ("Live View",
// "Posture Strain History", "Settings"): 20 points, semibold, in the primary
// colour, with 2 points above and 6 below. It sets no width; the page adds
// its own side insets. The text is shown as given, never re-cased.
class DetailWindowHeading : public QLabel {
    Q_OBJECT
public:
    static constexpr int kFontSize = 20;
    static constexpr int kTopInset = 2;
    static constexpr int kBottomInset = 6;

    explicit DetailWindowHeading(const QString& text, QWidget* parent = nullptr);
};

}  // namespace alignetta
