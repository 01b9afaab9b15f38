#pragma once

#include "views/settings/SettingsOptions.h"
#include "views/settings/SettingsPageModel.h"
#include "views/settings/SettingsResetAlert.h"
#include "views/settings/SettingsSectionHelpers.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVariantAnimation;

namespace alignetta {
class AppState;
}

namespace alignetta::settings {

class SettingsResetAlert;
class SettingsTabBar;

// What a section or the sign-in overlay gets when the page builds it: the
// page (its draft, `save`, `restoreDefaults`, the reset-alert flag and the
// overlay's draft e-mail address) and the application state, which is null
// when a test builds the page over a fake environment.
struct SettingsSectionContext {
    SettingsPageModel& page;
    AppState* appState;
};

using SettingsSectionFactory = std::function<SettingsSectionView*(SettingsSectionContext)>;
using SettingsOverlayFactory = std::function<QWidget*(SettingsSectionContext)>;

// The parts of the page built elsewhere. A missing section shows an empty
// form; a missing overlay shows nothing.
struct SettingsPageParts {
    SettingsSectionFactory account;
    SettingsSectionFactory feedback;
    // The sign-in overlay, built each time the page is told to show it and
    // deleted when told to hide it. It closes itself by clearing
    // AppState.showingAuthSheet, which the page's owner passes on.
    SettingsOverlayFactory signInOverlay;
};

// The Settings page of the detail window: the heading "Settings", the five
// tabs and, in a scrolling grouped form below them, the section of the
// selected tab, built anew on every tab change. The page holds the draft
// (SettingsPageModel): it takes up the stored settings when it first
// appears, before any section exists, so nothing is ever saved from the
// placeholder draft. On top it lays the reset-all-data alert while the
// page's flag asks for it, and the sign-in overlay while told to.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 520;
    static constexpr int kIdealWidth = 560;
    static constexpr int kMinimumHeight = 520;

    SettingsView(SettingsPageEnvironment& environment, SettingsPageParts parts, AppState* appState = nullptr,
                 QWidget* parent = nullptr);

    SettingsPageModel& model() { return model_; }
    SettingsTabBar* tabBar() const { return tabBar_; }
    QScrollArea* form() const { return scroll_; }
    // The section shown; none before the page first appears.
    SettingsSectionView* sectionView() const { return section_; }
    SettingsResetAlert* resetAlert() const { return alert_; }
    QWidget* signInOverlay() const { return overlay_; }

    // What showing the page does the first time: load the draft, then build
    // the selected section. Tests call it without a screen.
    void appear();
    // A click on a tab.
    void selectSection(SettingsSection section);
    // The overlay layer follows AppState.showingAuthSheet.
    void setSignInOverlayShown(bool shown);

    QSize sizeHint() const override { return {kIdealWidth, 640}; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showSection();
    SettingsSectionView* makeSection(SettingsSection section);
    void updateResetAlert();
    void layOutLayers();

    SettingsPageModel model_;
    SettingsPageParts parts_;
    AppState* appState_;
    SettingsTabBar* tabBar_;
    QScrollArea* scroll_;
    QPointer<SettingsSectionView> section_;
    QPointer<SettingsResetAlert> alert_;
    QPointer<QWidget> overlay_;
    bool appeared_ = false;
};

}  // namespace alignetta::settings
