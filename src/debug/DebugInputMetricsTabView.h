#pragma once

#include "debug/DebugInputMetrics.h"
#include "platform/Cancellable.h"

#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QSlider;
class QWheelEvent;

namespace alignetta {

class DetectionStatusLineView;
class SettingsService;

// The metric cards of the input tab in an adaptive grid: as many columns of
// at least 120 points as fit, 12 apart, rows 8 apart.
class DebugMetricCardsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumColumnWidth = 120;
    static constexpr int kColumnSpacing = 12;
    static constexpr int kRowSpacing = 8;
    static constexpr int kCardHeight = 45;

    explicit DebugMetricCardsView(QWidget* parent = nullptr);
    void setCards(std::vector<debuginput::MetricCard> cards);
    const std::vector<debuginput::MetricCard>& cards() const { return cards_; }

    static int columnCount(int width);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<debuginput::MetricCard> cards_;
};

// The joint table card: "Feature", "X", "Y", "Confidence" and one row per
// tracked feature.
class DebugJointTableView : public QWidget {
    Q_OBJECT
public:
    explicit DebugJointTableView(QWidget* parent = nullptr);
    void setRows(std::vector<debuginput::JointRow> rows);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<debuginput::JointRow> rows_;
};

// One sensitivity slider: the caption and the value text above a slider
// from -80 % to 200 % in steps of 5. The wheel moves it only while it has
// the keyboard focus the user gave it; otherwise the wheel scrolls the page
// it sits in.
class DebugSensitivitySlider : public QWidget {
    Q_OBJECT
public:
    DebugSensitivitySlider(const QString& label, double value, std::function<void(double)> onChange,
                           QWidget* parent = nullptr);

    const DebugSensitivitySliderModel& model() const { return model_; }
    QSlider* slider() const { return slider_; }
    // The stored value, passed again after every settings change.
    void follow(double storedValue);

    static int sliderPosition(double percent);
    static double percentAt(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hands a wheel turn over the unfocused slider to the enclosing scroll area.
    void passToPage(const QWheelEvent& wheel);

    DebugSensitivitySliderModel model_;
    QSlider* slider_;
    // The slider has the focus because the user gave it (not a window
    // activation), so the wheel is meant for it.
    bool chosenByUser_ = false;
};

// The "Input Metrics" tab: the feature-detection status line, the metric
// cards, the joint table and the sensitivity card with its four sliders and
// "Labelling Mode". It is given the latest live snapshot and backend by its
// owner, and follows the settings service itself. Main thread only.
class DebugInputMetricsTabView : public QScrollArea {
    Q_OBJECT
public:
    DebugInputMetricsTabView(SettingsService& settingsService, std::function<void()> onOpenLabellingMode,
                             QWidget* parent = nullptr);

    void setSnapshot(const std::optional<LiveAnalysisSnapshot>& snapshot, DetectionBackend detectionModelQuality);

    DebugMetricCardsView* metricCards() const { return cards_; }
    const std::vector<DebugSensitivitySlider*>& sliders() const { return sliders_; }
    QAbstractButton* labellingModeButton() const { return labellingMode_; }
    DetectionStatusLineView* statusLine() const { return statusLine_; }

private:
    SettingsService& settingsService_;
    DetectionStatusLineView* statusLine_;
    DebugMetricCardsView* cards_;
    DebugJointTableView* joints_;
    std::vector<DebugSensitivitySlider*> sliders_;
    QAbstractButton* labellingMode_;
    Cancellable settingsSubscription_;
};

}  // namespace alignetta
