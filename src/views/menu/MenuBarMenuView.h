#pragma once

#include "views/menu/MenuPopoverEnvironment.h"
#include "views/menu/MenuPopoverModel.h"

#include <QWidget>

namespace alignetta::kit {
class PlateButton;
}

class QLabel;
class QVBoxLayout;

namespace alignetta::menu {

class StatusRow;

// The standard page: status, the live strain and neck-load rows (or the
// first-calibration hint), Start/Stop and Recalibrate, today's totals and
// the navigation buttons. Redraws from the environment on every change.
class StandardSessionView : public QWidget {
    Q_OBJECT
public:
    explicit StandardSessionView(MenuPopoverEnvironment& environment, QWidget* parent = nullptr);

    // The sentence under the controls after a refused start; empty when none.
    QString startMessage() const;
    kit::PlateButton* startStopButton() const { return startStop_; }
    kit::PlateButton* recalibrateButton() const { return recalibrate_; }

private:
    void refresh();
    void toggleSession();

    MenuPopoverEnvironment& environment_;
    StatusRow* status_;
    QWidget* liveRows_;
    QLabel* strainValue_;
    QLabel* neckLoadValue_;
    QLabel* hint_;
    kit::PlateButton* startStop_;
    kit::PlateButton* recalibrate_;
    QLabel* message_;
    QLabel* todayText_;
};

// The page shown while the camera may not be used: what is missing, how to
// get access, a re-check and Quit.
class CameraPermissionDeniedView : public QWidget {
    Q_OBJECT
public:
    explicit CameraPermissionDeniedView(MenuPopoverEnvironment& environment, QWidget* parent = nullptr);

    bool showStillDenied() const { return showStillDenied_; }
    // Asks for a new check and looks at the state half a second later.
    void recheckPermission();

private:
    MenuPopoverEnvironment& environment_;
    QLabel* stillDenied_;
    bool showStillDenied_ = false;
};

// The popover's root, 280 x 360: the camera permission page while access is
// denied, the standard page otherwise, chosen again on every change. Built
// anew at every opening, so every page starts from its initial state.
class MenuBarMenuView : public QWidget {
    Q_OBJECT
public:
    explicit MenuBarMenuView(MenuPopoverEnvironment& environment, QWidget* parent = nullptr);

    QWidget* currentPage() const { return page_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choosePage();

    MenuPopoverEnvironment& environment_;
    QVBoxLayout* layout_;
    QWidget* page_ = nullptr;
    PopoverPage shown_ = PopoverPage::standard;
};

}  // namespace alignetta::menu
