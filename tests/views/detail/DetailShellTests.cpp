// The detail window's shell over a real application state: the rail's
// geometry and texts, the page that follows AppState's destination, Quit,
// and pictures of the window. Set ALIGNETTA_RENDER_DIR to keep them.
#include "../history/GeneratedHistoryTest.h"

#include "appstate/AppState.h"
#include "storage/SettingsService.h"
#include "views/kit/PopUpPicker.h"
#include "views/settings/ReminderSettingsSection.h"
#include "views/settings/SettingsView.h"
#include "support/FakeSessionService.h"
#include "views/calibration/CalibrationFakes.h"
#include "support/TestMain.h"
#include "views/detail/DetailRailView.h"
#include "views/detail/UnifiedDetailShellView.h"
#include "views/page/DetailWindowHeading.h"
#include "views/history/HistoryAppStateBinding.h"
#include "views/history/HistoryView.h"
#include "views/kit/PlateButton.h"
#include "views/kit/Theme.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace alignetta;
using test::GeneratedHistory;

namespace {

// The generated history, counting the period pages' summary queries.
class CountingHistory final : public HistoryServiceProtocol {
public:
    // Every call goes unchanged to the real service over the generated store, so the pages show
    // the generated year. Only periodStats is counted.
    explicit CountingHistory(std::shared_ptr<HistoryService> real) : real_(std::move(real)) {}
    DaySummary daySummary(const QDateTime& date) const override { return real_->daySummary(date); }
    std::vector<IntradayBucket> intradayBuckets(const QDateTime& date) const override {
        return real_->intradayBuckets(date);
    }
    std::vector<DaySummary> lastSevenDaySummaries() const override { return real_->lastSevenDaySummaries(); }
    std::vector<DaySummary> lastThirtyDaySummaries() const override { return real_->lastThirtyDaySummaries(); }
    std::vector<MonthSummary> lastTwelveMonthSummaries() const override { return real_->lastTwelveMonthSummaries(); }
    std::vector<DaySummary> daySummaries(const QDateTime& from, const QDateTime& to) const override {
        return real_->daySummaries(from, to);
    }
    std::vector<MonthSummary> yearMonthSummaries(const QDateTime& date) const override {
        return real_->yearMonthSummaries(date);
    }
    PeriodHistoryStats periodStats(const QDateTime& first, const QDateTime& second) const override {
        // periodStats is const in the protocol, hence the mutable counter. A test reads it before
        // and after one action to see exactly one new query.
        ++statsQueries;
        return real_->periodStats(first, second);
    }
    mutable int statsQueries = 0;

private:
    std::shared_ptr<HistoryService> real_;
};

// The generated store is built once per suite and shared by its tests. The counting history, the
// settings service, the scripted calibration and AppState are rebuilt in each SetUp.
class DetailShellTest : public test::GeneratedHistoryTest {
protected:
    void SetUp() override {
        history = std::make_shared<CountingHistory>(generated->history);
        settings = std::make_shared<SettingsService>(generated->store);
        // The live page answers a recalibration request with the calibration service.
        calibration = std::make_shared<alignetta::testing::ScriptedCalibration>(calibrationLog);
        // AppState gets an idle fake session, the settings service, the scripted calibration, the
        // counting history and the generated store. The other pointers are nullptr and the two
        // trailing optionals are nullopt.
        appState = std::make_unique<AppState>(std::make_shared<test::FakeSessionService>(SessionState::idle()), settings, calibration, history,
                                              nullptr, nullptr, nullptr, generated->store, nullptr, nullptr, nullptr,
                                              std::nullopt, std::nullopt);
    }

    // The window's root at its smallest size, with Quit counted.
    std::unique_ptr<PosturePopoverView> window() {
        // The pages read time from the generated clock, which is fixed at the generated now, so
        // History's today is the day the store was filled up to. The Quit callback only counts, so
        // a test can check the request without ending the process.
        auto root = std::make_unique<PosturePopoverView>(*appState, standardDetailPages(*appState, generated->clock),
                                                         [this] { ++quitRequests; });
        // The window is shown at its minimum size and then events are processed, so layouts and
        // the first page settle before a test reads geometry or grabs pixels.
        root->resize(PosturePopoverView::kMinimumWidth, PosturePopoverView::kMinimumHeight);
        root->show();
        QApplication::processEvents();
        return root;
    }

    // Pictures are written only when ALIGNETTA_RENDER_DIR is set and not empty, as name.png in
    // that folder. The result of save is ignored, so a missing or unwritable folder never fails a
    // test.
    static void keep(QWidget& widget, const QString& name) {
        const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
        if (!dir.isEmpty()) widget.grab().toImage().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    std::shared_ptr<CountingHistory> history;
    std::shared_ptr<SettingsService> settings;
    QStringList calibrationLog;
    std::shared_ptr<alignetta::testing::ScriptedCalibration> calibration;
    std::unique_ptr<AppState> appState;
    // Raised by the window's Quit callback.
    int quitRequests = 0;
};

}  // namespace

// At progress 0 the rail is 72 wide, and each 44-point row is centred at x = (72 - 44) / 2 = 14.
// Rows stack with a 12-point gap (77 + 44 + 12 = 133). Quit is pinned 22 above the bottom edge
// (680 - 22 - 44 = 614), and Settings sits one gap above Quit, so the space between them depends
// on the height.
TEST(DetailRailLayout, CollapsedAndExpandedFrames) {
    const DetailRailLayout collapsed = DetailRailLayout::compute(0, 680);
    EXPECT_EQ(collapsed.width, 72);
    EXPECT_EQ(collapsed.header, QRectF(14, 8, 44, 47));
    EXPECT_TRUE(collapsed.productName.isEmpty());
    ASSERT_EQ(collapsed.rows.size(), 4u);
    EXPECT_EQ(collapsed.rows[0].frame, QRectF(14, 77, 44, 44));  // Live View under the header
    EXPECT_EQ(collapsed.rows[1].frame, QRectF(14, 133, 44, 44));
    EXPECT_EQ(collapsed.rows[3].frame, QRectF(14, 680 - 22 - 44, 44, 44));  // Quit at the bottom
    EXPECT_EQ(collapsed.rows[2].frame.bottom() + 12, collapsed.rows[3].frame.top());  // Settings above it
    for (const auto& row : collapsed.rows) {
        EXPECT_TRUE(row.title.isEmpty());
        EXPECT_EQ(row.icon.width(), 20);
        EXPECT_EQ(row.icon.center().x(), row.frame.center().x());
    }

    // At progress 1 the rail is 220 wide. Row frames keep their 14 inset and widen to 192, the
    // icon column starts at 30 and titles run from 74 to 196. The 3-wide indicator is centred on
    // the 44-high row: 77 + (44 - 22) / 2 = 88.
    const DetailRailLayout expanded = DetailRailLayout::compute(1, 680);
    EXPECT_EQ(expanded.width, 220);
    EXPECT_EQ(expanded.header, QRectF(0, 8, 192, 47));
    EXPECT_EQ(expanded.logo, QRectF(16, 8, 47, 47));
    EXPECT_EQ(expanded.rows[0].frame, QRectF(14, 77, 192, 44));
    EXPECT_EQ(expanded.rows[0].icon, QRectF(30, 77, 32, 44));
    EXPECT_EQ(expanded.rows[0].title.left(), 74);
    EXPECT_EQ(expanded.rows[0].title.right(), 196);
    EXPECT_EQ(expanded.rows[0].indicator, QRectF(16, 88, 3, 22));

    // Progress 0.5 gives 146, midway between 72 and 220.
    const DetailRailLayout halfway = DetailRailLayout::compute(0.5, 680);
    EXPECT_EQ(halfway.width, 146);
}

// Quit is the last row and has no destination, so it acts rather than opening a page; its icon
// size is 16. The header help text changes with the expanded state.
TEST(DetailRailLayout, RowsAndHelpTexts) {
    QStringList titles;
    for (const DetailRailRow& row : detailRailRows()) titles.append(row.title);
    EXPECT_EQ(titles, (QStringList{"Live View", "History", "Settings", "Quit"}));
    EXPECT_FALSE(detailRailRows()[3].destination);
    EXPECT_EQ(detailRailRows()[3].iconSize, 16);
    EXPECT_EQ(detailRailHeaderHelp(false), "Expand navigation");
    EXPECT_EQ(detailRailHeaderHelp(true), "Collapse navigation");
}

// A collapsed row shows no title, so the title serves as its tooltip and accessible name.
// finishAnimation takes the header's expansion straight to its end without running the event loop.
TEST(DetailRailView, CollapsedRowsKeepTheirTitlesAsHelp) {
    DetailRailView rail;
    rail.resize(72, 680);
    EXPECT_FALSE(rail.isExpanded());
    EXPECT_EQ(rail.width(), 72);
    EXPECT_EQ(rail.headerButton()->toolTip(), "Expand navigation");
    for (std::size_t i = 0; i < detailRailRows().size(); ++i) {
        EXPECT_EQ(rail.rowButton(i)->toolTip(), detailRailRows()[i].title);
        EXPECT_EQ(rail.rowButton(i)->accessibleName(), detailRailRows()[i].title);
    }
    rail.headerButton()->click();
    rail.finishAnimation();
    EXPECT_TRUE(rail.isExpanded());
    EXPECT_EQ(rail.width(), 220);
    EXPECT_EQ(rail.headerButton()->toolTip(), "Collapse navigation");
}

// Clicking a rail row writes AppState's destination, and the shell follows AppState rather than
// the click. Page and highlight change together, and a second click on the selected row keeps the
// same page object. Requests made directly on AppState move the shell as well.
TEST_F(DetailShellTest, PageFollowsTheDestinationNewYork) {
    auto root = window();
    UnifiedDetailShellView* shell = root->shell();
    EXPECT_EQ(shell->shownDestination(), DetailWindowDestination::live);
    EXPECT_TRUE(shell->rail()->buttonFor(DetailWindowDestination::live)->isSelected());
    keep(*root, QStringLiteral("detail-live-collapsed"));

    shell->rail()->buttonFor(DetailWindowDestination::history)->click();
    EXPECT_EQ(appState->detailWindowDestination(), DetailWindowDestination::history);
    auto* historyPage = qobject_cast<HistoryView*>(shell->page());
    ASSERT_NE(historyPage, nullptr);
    EXPECT_TRUE(shell->rail()->buttonFor(DetailWindowDestination::history)->isSelected());
    EXPECT_FALSE(shell->rail()->buttonFor(DetailWindowDestination::live)->isSelected());

    // The selected row again: the same page stays.
    shell->rail()->buttonFor(DetailWindowDestination::history)->click();
    EXPECT_EQ(shell->page(), historyPage);

    // A request from elsewhere moves highlight and page together.
    appState->requestDetailWindow(DetailWindowDestination::settings);
    EXPECT_EQ(shell->shownDestination(), DetailWindowDestination::settings);
    EXPECT_TRUE(shell->rail()->buttonFor(DetailWindowDestination::settings)->isSelected());
    // A recalibration request switches the shell back to Live View, even from Settings.
    appState->requestLiveRecalibration();
    EXPECT_EQ(shell->shownDestination(), DetailWindowDestination::live);
}

// Coming back to History builds a page that opens on the Day tab at today, dropping the Year tab
// chosen on the earlier page. resetDisplayedHistory reloads the shown page with exactly one
// period-stats query.
TEST_F(DetailShellTest, HistoryStartsAfreshOnDayAndReloadsOnANewTokenNewYork) {
    auto root = window();
    UnifiedDetailShellView* shell = root->shell();
    appState->setDetailWindowDestination(DetailWindowDestination::history);
    QApplication::processEvents();
    auto* first = qobject_cast<HistoryView*>(shell->page());
    ASSERT_NE(first, nullptr);
    first->clickTab(HistoryTab::year);
    EXPECT_EQ(first->periodPage()->model().kind(), HistoryPeriodKind::year);

    // The trip through Live View is what replaces the page; clicking the selected row alone keeps
    // it, as the previous test shows.
    appState->setDetailWindowDestination(DetailWindowDestination::live);
    appState->setDetailWindowDestination(DetailWindowDestination::history);
    QApplication::processEvents();
    auto* second = qobject_cast<HistoryView*>(shell->page());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->selection().selectedTab, HistoryTab::day);
    EXPECT_EQ(second->periodPage()->model().periodStart(), GeneratedHistory::today());

    // Counting from the current value leaves out the queries made while the pages were built.
    const int before = history->statsQueries;
    appState->resetDisplayedHistory();
    EXPECT_EQ(history->statsQueries, before + 1);
}

// The last rail row is Quit. Clicking it calls the window's callback once and leaves the window
// visible, so quitting is up to the application.
TEST_F(DetailShellTest, QuitAsksThroughTheApplication) {
    auto root = window();
    const auto& rows = detailRailRows();
    root->shell()->rail()->rowButton(rows.size() - 1)->click();
    EXPECT_EQ(quitRequests, 1);
    EXPECT_TRUE(root->isVisible());
}

// The expanded 220-point rail and a 1-point divider put the page's container at x 221, and the
// page takes the remaining 760 - 221 = 539 points.
TEST_F(DetailShellTest, ExpandedRailAtTheSmallestWindowNewYork) {
    auto root = window();
    appState->setDetailWindowDestination(DetailWindowDestination::history);
    root->shell()->rail()->toggleExpanded();
    root->shell()->rail()->finishAnimation();
    QApplication::processEvents();
    EXPECT_EQ(root->shell()->rail()->width(), 220);
    EXPECT_EQ(root->shell()->page()->parentWidget()->x(), 221);  // after the 1-point divider
    EXPECT_EQ(root->shell()->page()->width(), 760 - 221);
    const QImage image = root->grab().toImage();
    keep(*root, QStringLiteral("detail-history-expanded"));
    // The History row's selection plate in the accent at 0.16 over the rail.
    const QRect historyRow = root->shell()->rail()->buttonFor(DetailWindowDestination::history)->geometry();
    // The sample point lies 60 to the right of the History button's centre, inside its expanded
    // width. The test only needs its blue to exceed its red by more than 10.
    const QColor plate = image.pixelColor(historyRow.center() + QPoint(60, 0));
    EXPECT_GT(plate.blue(), plate.red() + 10);
}

// Once bound to AppState, the locked card's Sign In button opens Settings with the auth sheet and
// also asks for the popover. The window already shown follows to Settings.
TEST_F(DetailShellTest, LockedCardSignsInOnTheSettingsPage) {
    auto root = window();
    LockedHistoryTrendCard card(QStringLiteral("Sign in to keep your history."));
    bindToAppState(card, *appState);
    card.signInButton()->click();
    EXPECT_EQ(appState->detailWindowDestination(), DetailWindowDestination::settings);
    EXPECT_TRUE(appState->showingAuthSheet());
    EXPECT_TRUE(appState->showingPopover());  // the request that brings the window forward
    EXPECT_EQ(root->shell()->shownDestination(), DetailWindowDestination::settings);
}

// Inside a section whose font upper-cases text, the heading sets its own capitalization back to
// mixed case. It keeps a 20-pixel font with margins of 2 above and 6 below.
TEST(DetailWindowHeading, KeepsItsOwnCaseInAnUpperCasingContainer) {
    QWidget section;
    QFont upper = section.font();
    upper.setCapitalization(QFont::AllUppercase);
    section.setFont(upper);
    DetailWindowHeading heading(QStringLiteral("Posture Strain History"), &section);
    EXPECT_EQ(heading.font().capitalization(), QFont::MixedCase);
    EXPECT_EQ(heading.text(), "Posture Strain History");
    EXPECT_EQ(heading.font().pixelSize(), 20);
    EXPECT_EQ(heading.contentsMargins(), QMargins(0, 2, 0, 6));
}

// The header button animates the rail to 220 and back to 72 on the event
// loop.
TEST(DetailRailView, ExpandsAndCollapsesAnimated) {
    // Unlike finishAnimation, this lets the animation run on the event loop until the width
    // reaches 220 and then 72. After collapsing, the header's accessible name offers to expand
    // again.
    DetailRailView rail;
    rail.resize(72, 680);
    rail.show();
    rail.headerButton()->click();
    ASSERT_TRUE(test::processEventsUntil([&] { return rail.width() == 220; }));
    rail.headerButton()->click();
    EXPECT_TRUE(test::processEventsUntil([&] { return rail.width() == 72; }));
    EXPECT_EQ(rail.headerButton()->accessibleName(), "Expand navigation");
}

// Even at the smallest window the page keeps at least its own minimum width. Choosing the first
// cooldown option writes 30 seconds through the same SettingsService the fixture holds, so
// settings() reads it at once.
TEST_F(DetailShellTest, SettingsPageStoresThroughTheApplicationsSettingsService) {
    auto root = window();
    appState->setDetailWindowDestination(DetailWindowDestination::settings);
    QApplication::processEvents();
    auto* page = qobject_cast<settings::SettingsView*>(root->shell()->page());
    ASSERT_NE(page, nullptr);
    EXPECT_GE(page->width(), settings::SettingsView::kMinimumWidth);
    keep(*root, QStringLiteral("detail-settings"));

    page->selectSection(settings::SettingsSection::reminders);
    auto* reminders = dynamic_cast<settings::ReminderSettingsSection*>(page->sectionView());
    ASSERT_NE(reminders, nullptr);
    reminders->cooldownPicker()->choose(0);  // 30 seconds
    EXPECT_EQ(settings->settings().reminderCooldownSeconds, 30);
}

// Opening the auth sheet lays an overlay over the whole Account page. The fade-in has finished
// once the overlay drops its graphics effect. Closing the sheet removes the overlay at once rather
// than after a fade.
TEST_F(DetailShellTest, SettingsPageShowsTheAccountTabAndTheSignInOverlay) {
    auto root = window();
    appState->setDetailWindowDestination(DetailWindowDestination::settings);
    QApplication::processEvents();
    auto* page = qobject_cast<settings::SettingsView*>(root->shell()->page());
    ASSERT_NE(page, nullptr);
    page->selectSection(settings::SettingsSection::account);
    QApplication::processEvents();
    keep(*root, QStringLiteral("detail-settings-account"));

    appState->setShowingAuthSheet(true);
    ASSERT_NE(page->signInOverlay(), nullptr);
    EXPECT_EQ(page->signInOverlay()->geometry(), page->rect());
    // Fully faded in.
    ASSERT_TRUE(test::processEventsUntil([&] { return page->signInOverlay()->graphicsEffect() == nullptr; }));
    keep(*root, QStringLiteral("detail-settings-overlay"));
    appState->setShowingAuthSheet(false);
    EXPECT_EQ(page->signInOverlay(), nullptr);
}
