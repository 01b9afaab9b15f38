#pragma once

#include "views/live/LiveAnalysisPageModel.h"
#include "views/live/LiveViewLayout.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QScrollArea;

namespace alignetta {

class AppState;
class CalibrationFlowView;
class DetectionStatusLineView;
class LiveCameraCardBase;
class LiveCameraPreviewCard;
class LivePrivacyFooter;
class ScoreCardStripView;
class StartSessionPreviewCard;

// "Debug / Snapshot Lab": a borderless text button in the accent colour.
class LiveTextButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit LiveTextButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The Live View page's calibration sheet: the calibration flow, embedded,
// in a window-modal dialog over the detail window, at least 480 x 420. It
// has no way out of its own: Escape and the window's close button go
// through the flow's Cancel (the capture stops, the pending start is
// dropped), whose callback closes the sheet like "Done" does.
class LiveCalibrationSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize minimumSheetSize{480, 420};

    LiveCalibrationSheet(LivePageEnvironment& environment, std::function<void()> close, QWidget* parent);
    CalibrationFlowView* flow() const { return flow_; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CalibrationFlowView* flow_;
};

// The Live View page of the detail window: the title, then a column of at
// most 960 points with the camera card (the live picture once analysed
// frames arrive, a placeholder before), the start caption after a refused
// start, the feature detection line, the score cards, "Debug / Snapshot Lab"
// for administrators, and the privacy note; see LiveViewLayout for the
// measures. The page tells the session service while it is on screen and
// hosts the calibration sheet. Main thread only.
class LiveAnalysisTabView final : public QWidget {
    Q_OBJECT
public:
    // Owns `environment`.
    explicit LiveAnalysisTabView(std::unique_ptr<LivePageEnvironment> environment, QWidget* parent = nullptr);
    ~LiveAnalysisTabView() override;

    LiveAnalysisPageModel& model() { return *model_; }
    LiveViewLayout layout() const { return layout_; }

    LiveCameraPreviewCard* liveCard() const { return liveCard_; }
    StartSessionPreviewCard* placeholderCard() const { return placeholderCard_; }
    QLabel* startCaption() const { return startCaption_; }
    DetectionStatusLineView* statusLine() const { return statusLine_; }
    ScoreCardStripView* scoreCards() const { return scoreCards_; }
    LiveTextButton* debugLabButton() const { return debugButton_; }
    LivePrivacyFooter* privacyFooter() const { return footer_; }
    QWidget* column() const { return column_; }
    LiveCalibrationSheet* calibrationSheet() const { return sheet_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void layoutColumn();
    void setSheetShown(bool shown);
    void presentSheet();
    LiveCameraCardBase* shownCard() const;

    std::unique_ptr<LivePageEnvironment> environment_;
    std::unique_ptr<LiveAnalysisPageModel> model_;
    LiveViewLayout layout_;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    LiveCameraPreviewCard* liveCard_ = nullptr;
    StartSessionPreviewCard* placeholderCard_ = nullptr;
    QLabel* startCaption_ = nullptr;
    DetectionStatusLineView* statusLine_ = nullptr;
    ScoreCardStripView* scoreCards_ = nullptr;
    LiveTextButton* debugButton_ = nullptr;
    LivePrivacyFooter* footer_ = nullptr;
    QPointer<LiveCalibrationSheet> sheet_;
};

// The page over the application state, for the detail window.
QWidget* makeLiveAnalysisPage(AppState& appState);

}  // namespace alignetta
