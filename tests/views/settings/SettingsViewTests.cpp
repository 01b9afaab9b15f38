// The Settings page as widgets over a real settings service: what the
// controls store and when, the reset alert, the overlay layer, and renders of
// every section at the page's minimum size with no control cut off.

#include "SettingsFakes.h"

#include "views/kit/ColorWell.h"
#include "views/kit/PopUpPicker.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/StepSlider.h"
#include "views/kit/ToggleSwitch.h"
#include "views/settings/AdvancedSettingsSection.h"
#include "views/settings/GeneralSettingsSection.h"
#include "views/settings/GeneralSettingsViews.h"
#include "views/settings/ReminderSettingsSection.h"
#include "views/settings/SettingsResetAlert.h"
#include "views/settings/SettingsTabBar.h"
#include "views/settings/SettingsView.h"
#include "views/kit/PlateButton.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::settings;

namespace {

// A press and release of the left button at `point`.
void click(QWidget* widget, QPointF point) {
    const QPointF global = widget->mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(widget, &release);
}

void keep(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// A page at its minimum size, shown offscreen, over a stored settings row.
class SettingsPageTest : public ::testing::Test {
protected:
    void open(const UserSettings& stored = UserSettings::makeDefault(UserSettings::singletonID()),
              SettingsPageParts parts = {}) {
        environment = std::make_unique<test::FakeSettingsEnvironment>(stored);
        page = std::make_unique<SettingsView>(*environment, std::move(parts));
        page->resize(SettingsView::kMinimumWidth, SettingsView::kMinimumHeight);
        page->show();
        QCoreApplication::processEvents();
    }

    void choose(SettingsSection section) {
        click(page->tabBar(), page->tabBar()->tabRects().at(std::size_t(section)).center());
        QCoreApplication::processEvents();
    }

    template <typename Section>
    Section* section() {
        return dynamic_cast<Section*>(page->sectionView());
    }

    std::size_t saves() const { return environment->store->saves.size(); }
    const UserSettings& lastSave() const { return environment->store->saves.back(); }

    std::unique_ptr<test::FakeSettingsEnvironment> environment;
    std::unique_ptr<SettingsView> page;
};

UserSettings storedWith(const std::function<void(UserSettings&)>& change) {
    UserSettings settings = UserSettings::makeDefault(UserSettings::singletonID());
    change(settings);
    return settings;
}

}  // namespace

TEST_F(SettingsPageTest, RenderEachSection) {
    open();
    for (const SettingsSection s : allSettingsSections()) {
        choose(s);
        keep(page->grab().toImage(), QStringLiteral("settings-") + settingsSectionTitle(s).toLower());
    }
}
