// The edit modifier page: created behind the pool's page switch, it edits a
// copy of the global pool, asks before moving a combination another action
// has, and keeps the assignments in the settings document "Edit Modifiers".

#include "gui/layout/useparatorview.h"
#include "gui/preferences/geditmodifierpreference.h"

#include "base/strings/vstring.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/urect.h"
#include "gui/preferences/gpreference.h"
#include "gui/text/utextdisplay.h"
#include "gui/tree/gtree.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/ustringlist.h"
#include "platform/display/display.h"

#include "testsupport/settingstesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

constexpr int32 kModTestShift = UController::kShift;
constexpr int32 kModTestOption = UController::kOption;
constexpr int32 kModTestCommand = UController::kCommand;
constexpr const char8* kModTestGroup = "Modifier Page Test";

// toMultiByte() converts the string in place, so it runs on a local copy and the caller's text
// stays as it was. A null text8() becomes "", because a std::string must not be built from a null
// pointer.
std::string modTestNarrow(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Actions in name order: "Copy" (Command), "Move" (none), "Snap" (Shift).
GEditModifiers* modTestGroup(const char8* name = kModTestGroup)
{
    // The group goes to a pool through addGroup() or registerGroup(), and no test releases it
    // afterwards. The assign cases count on the rows these names give: Copy 0, Move 1, Snap 2.
    auto* group = new GEditModifiers(name);
    group->addAction("Copy", kModTestCommand);
    group->addAction("Move", 0);
    group->addAction("Snap", kModTestShift);
    return group;
}

// The global pool holds the test's group once, with its registered keys.
GEditModifiers* modTestGlobalGroup()
{
    GEditModifierPool& pool = GEditModifierPool::global();
    if (!pool.findGroup(kModTestGroup)) pool.addGroup(modTestGroup());
    GEditModifiers* group = pool.findGroup(kModTestGroup);
    // The global pool lives on from test to test. Calling addAction() for a name the group already
    // has sets its keys again, which wipes out what an earlier test left, such as Move on Option.
    group->addAction("Copy", kModTestCommand);
    group->addAction("Move", 0);
    group->addAction("Snap", kModTestShift);
    return group;
}

class EditModifierPageTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        UPlatformDisplay::set(&display);
        previousAlertPresenter = UAlert::setPresenter(&answer);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp(). The display is a member of the fixture, so the
        // global pointer has to be cleared before the fixture is destroyed, or it would dangle.
        UAlert::setPresenter(previousAlertPresenter);
        UPlatformDisplay::set(nullptr);
        SettingsFolderTest::TearDown();
    }

    // A page over a pool of the test's own, the test group shown.
    GEditModifierView* makeView(GEditModifierPool& pool)
    {
        // "Another" takes index 0 and the test group index 1, hence setSelection(1) below. The
        // view works on the caller's pool, which must outlive it; the caller releases the view.
        pool.addGroup(new GEditModifiers("Another"));
        pool.addGroup(modTestGroup());
        auto* view = new GEditModifierView(URect(0, 0, 500, 400), &pool);
        view->getCategoryList()->setSelection(1);
        return view;
    }
    static std::string cell(GEditModifierView* view, int32 column, int32 row)
    {
        Veltraxon::String text;
        // "(nothing)" stands for a cell the table does not draw. It must stay different from
        // "(none)", the text the table itself gives for an action without keys.
        if (!view->getActionDef()->getCellText(column, row, text)) return "(nothing)";
        return modTestNarrow(text);
    }

    Platform::HeadlessDisplay display;
    UAlert::Presenter previousAlertPresenter = nullptr;
};

TEST_F(EditModifierPageTest, TheFirstRegisteredGroupMakesThePageOnlyBehindTheSwitch)
{
    struct Case
    {
        const char* name;
        bool switchOn;
        bool manager;
        bool page;
    } const cases[] = {
        {"switch off", false, true, false},
        {"no manager", true, false, false},
        {"switch on", true, true, true},
    };
    EXPECT_FALSE(GEditModifierPool::isPageEnabled()) << "off in the program";
    GPreferenceManager* before = GPreferenceManager::instance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A manager is created even for "no manager", where it is just not installed, so the test
        // can look into its tree and see that nothing was added.
        auto* manager = new GPreferenceManager;
        GPreferenceManager::setInstance(c.manager ? manager : nullptr);
        // Instance and switch must both be set before registerGroup(), since the page is created
        // during registration.
        GEditModifierPool::setPageEnabled(c.switchOn);
        GEditModifierPool pool;
        EXPECT_TRUE(pool.registerGroup(modTestGroup()));
        EXPECT_TRUE(pool.registerGroup(modTestGroup("Second")));
        const char16* path[] = {u"Editing", u"Tool Modifiers", nullptr};
        GPreference* page = manager->findPreference(path);
        EXPECT_EQ(page != nullptr, c.page);
        const int32 objects = GTreeIterator::kChildren | GTreeIterator::kDeep | GTreeIterator::kObjectsOnly;
        // The page sits below "Editing", and kObjectsOnly keeps such plain folders out of the
        // count, so two registered groups still give 1.
        EXPECT_EQ(manager->getTree()->countEntries(objects), c.page ? 1 : 0) << "one page for all groups";
        if (page)
        {
            EXPECT_TRUE(page->isA("GEditModifierPreference"));
            EXPECT_FALSE(page->isSection()) << "a page of its own";
            FString key;
            EXPECT_TRUE(page->getDefaultsPath(key));
            EXPECT_EQ(modTestNarrow(key), "Edit Modifiers");
        }
        // Switch and instance are put back before the manager is released, so the global pointer
        // does not outlast it and the next case or test starts with the switch off.
        GEditModifierPool::setPageEnabled(false);
        GPreferenceManager::setInstance(before);
        manager->releaseRef();
    }
}

TEST_F(EditModifierPageTest, ThePageIsAtLeast350WideAndEditsACopy)
{
    GEditModifiers* global = modTestGlobalGroup();
    auto* page = new GEditModifierPreference;
    for (const int32 width : {200, 350, 500})
    {
        SCOPED_TRACE(width);
        // A width of 200 is raised to 350, while 350 and 500 stay. One page serves all three
        // rounds, so createView() has to work again after closeView() and make a new edit copy.
        UView* view = page->createView(URect(10, 10, 10 + width, 310));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getFrameRect().getWidth(), std::max(width, 350));
        ASSERT_NE(page->getEditCopy(), nullptr);
        EXPECT_NE(page->getEditCopy(), &GEditModifierPool::global());
        EXPECT_EQ(page->getView(), view);
        GEditModifiers* edited = page->getEditCopy()->findGroup(kModTestGroup);
        ASSERT_NE(edited, nullptr);
        EXPECT_NE(edited, global);
        edited->addAction("Move", kModTestOption);
        EXPECT_EQ(global->getModifiers("Move"), 0) << "only the copy changes";
        // The separator between list and table keeps a sixth and a quarter.
        USeparatorView* separator = nullptr;
        for (UView* child : view->subViews())
            if (auto* found = dynamic_cast<USeparatorView*>(child)) separator = found;
        ASSERT_NE(separator, nullptr);
        auto* shownPage = dynamic_cast<GEditModifierView*>(view);
        ASSERT_NE(shownPage, nullptr);
        const int32 shown = view->getFrameRect().getWidth();
        EXPECT_EQ(separator->getBeforeView(0), shownPage->getCategoryList());
        EXPECT_EQ(separator->getAfterView(0), shownPage->getActionTable());
        // Integer division: a width of 350 gives minimums of 58 and 87, a width of 500 gives 83
        // and 125.
        EXPECT_EQ(separator->getMinBefore(), shown / 6);
        EXPECT_EQ(separator->getMinAfter(), shown / 4);
        page->closeView();
        EXPECT_EQ(page->getEditCopy(), nullptr);
        EXPECT_EQ(page->getView(), nullptr);
        // closeView() makes the page forget the view, but the reference from createView() belongs
        // to the caller and is given up here.
        view->releaseRef();
    }
    page->releaseRef();
}

TEST_F(EditModifierPageTest, AssigningMovesACombinationOnlyWhenTheUserAgrees)
{
    // In "used, overwrite" Move is selected and Shift is held, which Snap has: assign() asks once,
    // and answer 1 gives Shift to Move and leaves Snap at "(none)". Answer 2 leaves all three as
    // they were. There is no question with no keys held, although Move has none either, nor when
    // the holder is the selected action itself.
    struct Case
    {
        const char* name;
        int32 row;       // -1: no action selected
        uint32 held;
        int32 answer;    // 1 "Overwrite", 2 "Cancel"
        int32 questions;
        const char* copy;
        const char* move;
        const char* snap;
    } const cases[] = {
        // The display names of this platform: Command is "Ctrl", Option "Alt".
        {"no keys clears at once", 2, 0, 1, 0, "Ctrl", "(none)", "(none)"},
        {"a free combination", 1, kModTestOption, 1, 0, "Ctrl", "Alt", "Shift"},
        {"used, overwrite", 1, kModTestShift, 1, 1, "Ctrl", "Shift", "(none)"},
        {"used, cancel", 1, kModTestShift, 2, 1, "Ctrl", "(none)", "Shift"},
        {"the action's own combination", 2, kModTestShift, 1, 0, "Ctrl", "(none)", "Shift"},
        {"no action selected", -1, kModTestShift, 1, 0, "Ctrl", "(none)", "Shift"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh pool, so a combination moved in one does not show up in the next.
        GEditModifierPool pool;
        GEditModifierView* view = makeView(pool);
        ASSERT_EQ(view->getActionTable()->getRowCount(), 3);
        EXPECT_EQ(cell(view, 0, 0), "Copy");
        if (c.row >= 0)
            view->getActionTable()->setSelectedRow(c.row);
        else
            view->getActionTable()->deselectAll();
        view->setHeldModifiers(c.held);
        // The alert is answered while assign() runs, so the answer and the counter have to be set
        // before the call.
        answerIndex = c.answer;
        questions = 0;
        view->assign();
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(cell(view, 1, 0), c.copy);
        EXPECT_EQ(cell(view, 1, 1), c.move);
        EXPECT_EQ(cell(view, 1, 2), c.snap);
        view->releaseRef();
    }
}

TEST_F(EditModifierPageTest, TheListChoosesTheGroupAndTheDisplayShowsTheHeldKeys)
{
    GEditModifierPool pool;
    GEditModifierView* view = makeView(pool);
    EXPECT_EQ(view->getCategoryList()->getCount(), 2);
    EXPECT_EQ(view->getActionTable()->getRowCount(), 3);
    view->getCategoryList()->setSelection(0);
    EXPECT_EQ(view->getActionTable()->getRowCount(), 0) << "\"Another\" has no actions";
    EXPECT_EQ(cell(view, 0, 0), "(nothing)");
    view->getCategoryList()->setSelection(1);
    EXPECT_EQ(view->getActionTable()->getRowCount(), 3);
    EXPECT_EQ(cell(view, 2, 0), "(nothing)") << "only two columns draw";

    EXPECT_EQ(view->getHeldModifiers(), 0u);
    auto shown = [view]
    {
        Veltraxon::String text;
        view->getModifierDisplay()->getText(text);
        return modTestNarrow(text);
    };
    view->setHeldModifiers(kModTestShift | kModTestCommand);
    // Only "Shift" is looked for, which leaves the order and the separator of the two key names
    // open.
    EXPECT_NE(shown().find("Shift"), std::string::npos);
    view->setHeldModifiers(0);
    EXPECT_EQ(shown(), "");
    view->releaseRef();
}

TEST_F(EditModifierPageTest, RevertReturnsToTheRegisteredKeysAndApplyMakesTheCopyLive)
{
    // This must come before load(), because the keys the global pool holds at that moment are the
    // ones revert() returns to.
    GEditModifiers* global = modTestGlobalGroup();
    auto* page = new GEditModifierPreference;
    page->load(); // no document: keeps the registered keys for revert
    UView* view = page->createView(URect(0, 0, 400, 300));
    // The pointer is used again after apply() and revert(), so both have to change this group in
    // place and not replace the groups of the copy.
    GEditModifiers* edited = page->getEditCopy()->findGroup(kModTestGroup);
    ASSERT_NE(edited, nullptr);
    edited->addAction("Move", kModTestOption);
    edited->addAction("Copy", 0);
    page->apply();
    EXPECT_EQ(global->getModifiers("Move"), kModTestOption);
    EXPECT_EQ(global->getModifiers("Copy"), 0);
    page->revert();
    EXPECT_EQ(edited->getModifiers("Move"), 0);
    EXPECT_EQ(edited->getModifiers("Copy"), kModTestCommand);
    EXPECT_EQ(global->getModifiers("Move"), kModTestOption) << "revert changes the copy only";
    page->apply();
    EXPECT_EQ(global->getModifiers("Copy"), kModTestCommand);
    page->closeView();
    view->releaseRef();
    page->releaseRef();
}

TEST_F(EditModifierPageTest, SaveAndLoadRoundTripTheSettingsDocument)
{
    GEditModifiers* global = modTestGlobalGroup();
    auto* page = new GEditModifierPreference;
    // A missing document changes nothing.
    global->addAction("Move", kModTestOption);
    page->load();
    EXPECT_EQ(global->getModifiers("Move"), kModTestOption);

    // No view is open, so save() takes the keys from the global pool: Move on Option, Snap on
    // Shift. Both are changed afterwards, so the values checked after load() must come from the
    // document.
    page->save();
    ASSERT_TRUE(std::filesystem::exists(settings / "Edit Modifiers"));
    global->addAction("Move", 0);
    global->addAction("Snap", kModTestCommand | kModTestShift);
    page->load();
    EXPECT_EQ(global->getModifiers("Move"), kModTestOption);
    EXPECT_EQ(global->getModifiers("Snap"), kModTestShift);

    // With the page open, the document reaches the copy only.
    UView* view = page->createView(URect(0, 0, 400, 300));
    // The global Move is cleared after the copy was made; if load() wrote to the global pool now,
    // it would be Option again.
    global->addAction("Move", 0);
    page->load();
    EXPECT_EQ(page->getEditCopy()->findGroup(kModTestGroup)->getModifiers("Move"), kModTestOption);
    EXPECT_EQ(global->getModifiers("Move"), 0);
    page->closeView();
    view->releaseRef();
    page->releaseRef();
    // Puts the registered keys back into the global pool, which outlives the test.
    modTestGlobalGroup();
}

} // namespace
