// The arranger track's controller: its values, the chain steps and repeats,
// the chain and item menus, play order switched on and off and restored,
// the chain rename prompt, the musical stop and the key commands.

#include "playordertesting.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "editors/playorder/pplayrangetrackcontroller.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/controller/ucontroller.h"
#include "gui/menus/umenu.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/values/umenuvalue.h"
#include "gui/values/uvaluecontainer.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/project/pcolorcontroller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PlayOrderTesting;

namespace
{

using C = PPlayRangeTrackController;

// A null text16() becomes an empty string here; building a std::u16string straight from a null
// pointer would be undefined.
std::u16string textOf(const Veltraxon::String& text)
{
    return text.text16() ? std::u16string(text.text16()) : std::u16string();
}

// Ranges A, B and C and the chain A twice, B, C: steps 0 and 1 play A, 2 B,
// 3 C.
class ArrangerControllerTest : public ArrangerFixture
{
protected:
    // The base SetUp must run first, since the ranges and the chain go onto the track it makes.
    // The repeats count as steps of their own: {a, 2} takes steps 0 and 1, which every step number
    // in the tests below rests on.
    void SetUp() override
    {
        ArrangerFixture::SetUp();
        a = addRange(u"A", 0.0, 4.0);
        b = addRange(u"B", 10.0, 2.0);
        c = addRange(u"C", 20.0, 4.0);
        setChain({{a, 2}, {b, 1}, {c, 1}});
        // The reference taken here is held for the whole test and given back in TearDown. The
        // class is checked by name before the static_cast, which checks nothing itself.
        CmObject* made = track->getController();
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->isA("PPlayRangeTrackController"));
        controller = static_cast<C*>(made);
    }

    // The modifiers and both runners are global and would leak into the next test, so they are
    // reset even where a test never set them. The controller goes before the base TearDown, while
    // the track it works on is still there.
    void TearDown() override
    {
        UController::instance().setModifiers(0);
        UMenu::setPopupRunner(nullptr);
        UCommonDialog::setTextRunner(nullptr);
        // Null when an assertion in SetUp failed before the cast; TearDown runs all the same.
        if (controller) controller->releaseRef();
        ArrangerFixture::TearDown();
    }

    UValue* value(const char8* name) { return controller->getValue(name); }
    // The cast is unchecked, so pass only names whose kind in the first test's table is a menu
    // value.
    UMenuValue* menuValue(const char8* name) { return static_cast<UMenuValue*>(value(name)); }

    // A press of a button value as a control makes it.
    void press(const char8* name)
    {
        UValue* button = value(name);
        button->editValue(1);
        // Only the press is sent through editValue; the button is then put back with setValue,
        // ready for the next press.
        button->setValue(0);
    }

    // Sends a key command the way the controller receives it: an "Interpret" message carrying the
    // action with its category and name. The controller must report the message as handled, even
    // for a name it doesn't know. The action is released only after notify returns, as the message
    // refers to it until then.
    void interpret(const char8* name)
    {
        auto* action = new GAction(C::kCommandCategory, name);
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        EXPECT_TRUE(controller->notify(message)) << name;
        action->releaseRef();
    }

    // -1 stands for play order switched off, which keeps it apart from step 0, the chain's first.
    int32 currentStep() const
    {
        TPlayOrderTrackEngine* engine = track->getEngine();
        return engine ? engine->getCurrentStep() : -1;
    }

    // A null menu gives an empty list, so a missing menu shows up as a failed comparison and not
    // as a crash. Separators are listed too, with the title "~-~".
    static std::vector<std::u16string> titlesOf(UMenu* menu)
    {
        std::vector<std::u16string> titles;
        for (int32 i = 0; menu && i < menu->getItemCount(); ++i)
            titles.push_back(textOf(menu->getItem(i)->getTitle()));
        return titles;
    }

    MPlayRangeEvent* a = nullptr;
    MPlayRangeEvent* b = nullptr;
    MPlayRangeEvent* c = nullptr;
    // Stays null until SetUp has checked the class of the track's controller; the tests use it
    // without checking again.
    C* controller = nullptr;
};

} // namespace

TEST_F(ArrangerControllerTest, ValuesCarryTheirTagsAndKinds)
{
    struct ValueCase
    {
        const char8* name;
        int32 tag;
        const char8* kind;
    };
    // The order matters: the loop over nameOfTag below compares the first kRemoteValueCount rows
    // by index, so the two values outside the remote table have to stay last.
    const ValueCase cases[] = {
        {"name", 1000, "UStringValue"},
        {"timeType", 1003, "UValue"},
        {"playorderactivate", 1001, "UValue"},
        {"editSetting", 1002, "UValue"},
        {"playorderprevitem", 200006, "UValue"},
        {"playordernextitem", 200007, "UValue"},
        {"playorderfirstrepeat", 200008, "UValue"},
        {"playorderlastrepeat", 200009, "UValue"},
        {"rename", 200003, "UValue"},
        {"create", 200000, "UValue"},
        {"duplic", 200001, "UValue"},
        {"remove", 200002, "UValue"},
        {"flatten", 200004, "UValue"},
        {"flatten-options", 200005, "UValue"},
        {"playorderitemsexppopup", 1008, "UValue"},
        {"playordercounter", 1009, "UIntValue"},
        {"playorderordersonlymenu", 1004, "CConnectedMenuValue"},
        {"playorderordersfuncsmenu", 1005, "CConnectedMenuValue"},
        {"playorderitemsmenu", 1006, "CConnectedMenuValue"},
        {"playorderitemsexpmenu", 1007, "CConnectedMenuValue"},
        {"playordergridmenu", 200010, "UMenuValue"},
        {"playordermuscialstop", 200011, "UIntValue"},
    };
    UValueContainer* values = controller->getValues();
    // With the count equal and each name found below, the table is complete: a value added to the
    // controller without a row here fails the test.
    ASSERT_EQ(values->countValues(), static_cast<int32>(std::size(cases)));
    for (const ValueCase& entry : cases)
    {
        UValue* found = value(entry.name);
        ASSERT_NE(found, nullptr) << entry.name;
        EXPECT_EQ(found->getTag(), entry.tag) << entry.name;
        EXPECT_TRUE(found->isA(entry.kind)) << entry.name;
        // The cast makes both sides CmObject pointers before they are compared.
        EXPECT_EQ(found->getController(), static_cast<CmObject*>(controller)) << entry.name;
    }
    // The table asks only for a UValue here; this rules out the integer kind as well.
    EXPECT_FALSE(value("playorderactivate")->isA("UIntValue")) << "a plain switch";
    // The maximum before anything plays. Once an item plays, the idle pass replaces it with the
    // item's repeats less one.
    EXPECT_EQ(value("playordercounter")->getMax(), 100);
    EXPECT_EQ(value("playordermuscialstop")->getMax(), 1);

    // The remote table names all but the last two; a tag outside it has no name.
    for (int32 i = 0; i < C::kRemoteValueCount; ++i)
        EXPECT_STREQ(C::nameOfTag(cases[i].tag), cases[i].name);
    EXPECT_EQ(C::nameOfTag(C::kGridMenuTag), nullptr);
    EXPECT_EQ(C::nameOfTag(C::kMusicalStopTag), nullptr);

    // Primed from the track when looked up.
    EXPECT_EQ(textOf(Veltraxon::String(track->getName())), u"Arranger Track");
    // The name is read back through the value's own text, to show that it was filled from the
    // track and not merely that the track has a name.
    Veltraxon::String name;
    value("name")->toString(name);
    EXPECT_EQ(textOf(name), u"Arranger Track");
    EXPECT_EQ(value("timeType")->getValue(), 0) << "the fixture's track is linear";
    EXPECT_FALSE(value("playordercounter")->isEnabled()) << "no engine";
    // Names beyond the controller's reach the transport device.
    EXPECT_NE(value("cycle"), nullptr);
}

TEST_F(ArrangerControllerTest, JumpGridOffersSixPlacesStartsAtEndAndReachesTheEngine)
{
    UMenuValue* grid = menuValue("playordergridmenu");
    EXPECT_EQ(titlesOf(grid->getMenu()),
              (std::vector<std::u16string>{u"none", u"4 Bars", u"2 Bars", u"1 Bar", u"1 Beat", u"End"}));
    // Six entries counted from 0, so the last index, 5, is "End", and that is where the value
    // starts.
    EXPECT_EQ(grid->getMax(), 5);
    EXPECT_EQ(grid->getValue(), 5);

    value("playorderactivate")->editValue(1);
    // Fetched again after each switching on: switching off leaves the track without an engine, so
    // a pointer kept from before must not be used.
    TPlayOrderTrackEngine* engine = track->getEngine();
    ASSERT_NE(engine, nullptr);
    // The value edited is the grid constant itself, and the engine must hold the same number
    // afterwards.
    grid->editValue(TPlayOrderEngine::kGrid1Bar);
    EXPECT_EQ(engine->jumpGrid, TPlayOrderEngine::kGrid1Bar);
    // A later engine starts with the grid chosen.
    value("playorderactivate")->editValue(0);
    value("playorderactivate")->editValue(1);
    ASSERT_NE(track->getEngine(), nullptr);
    EXPECT_EQ(track->getEngine()->jumpGrid, TPlayOrderEngine::kGrid1Bar);
    // "none" is a grid like the others: chosen while off, the next engine jumps at once.
    value("playorderactivate")->editValue(0);
    // Chosen while there is no engine to receive it, so the controller has to keep it for the next
    // one. It also replaces the 1 Bar grid kept from before, which shows that "none" isn't taken
    // for "nothing chosen".
    grid->editValue(TPlayOrderEngine::kGridNone);
    value("playorderactivate")->editValue(1);
    ASSERT_NE(track->getEngine(), nullptr);
    EXPECT_EQ(track->getEngine()->jumpGrid, TPlayOrderEngine::kGridNone);
}

TEST_F(ArrangerControllerTest, ChainStepsMoveByItemsAndTheOptionKeyGoesToTheEnds)
{
    // The first step while play order is off only switches it on.
    ASSERT_EQ(track->getEngine(), nullptr);
    // This press makes the engine and leaves it at step 0. Were it to move as well, the chain
    // would already stand at step 2.
    press("playordernextitem");
    ASSERT_NE(track->getEngine(), nullptr);
    EXPECT_EQ(value("playorderactivate")->getValue(), 1);
    EXPECT_EQ(currentStep(), 0);

    struct StepCase
    {
        const char8* button;
        int32 modifiers;
        int32 expected;
    };
    // Each row starts from the step the row before left, so the rows can't be reordered. The last
    // two tell the option key from a plain step: from 0 a plain step forward gives 2 and not 3,
    // and from 3 a plain step back gives 2 and not 0.
    const StepCase cases[] = {
        {"playordernextitem", 0, 2},                    // A (two steps) to B
        {"playorderprevitem", 0, 0},                    // back to A's first repeat
        {"playorderlastrepeat", 0, 1},                  // A's second repeat
        {"playorderfirstrepeat", 0, 0},                 // A's first again
        {"playordernextitem", UController::kOption, 3}, // the chain's last step
        {"playorderprevitem", UController::kOption, 0}, // step 0
    };
    for (const StepCase& step : cases)
    {
        // Set before the press, since the modifier state counts at the moment the button is
        // edited. The option key of the last row stays set until TearDown clears it.
        UController::instance().setModifiers(step.modifiers);
        press(step.button);
        EXPECT_EQ(currentStep(), step.expected) << step.button << " " << step.modifiers;
    }
}

TEST_F(ArrangerControllerTest, KeyCommandsOfTheCategoryReachTheController)
{
    // As with the buttons, the first command only makes the engine, at step 0; the second moves
    // from A's first repeat past its second to B, step 2.
    interpret("Next Chain Step");
    EXPECT_EQ(value("playorderactivate")->getValue(), 1) << "the first only switches on";
    interpret("Next Chain Step");
    EXPECT_EQ(currentStep(), 2);
    UController::instance().setModifiers(UController::kOption);
    interpret("Next Chain Step");
    EXPECT_EQ(currentStep(), 3);
    // The option key is still held: a plain step back from 3 would give B at step 2, with the key
    // it gives step 0.
    interpret("Previous Chain Step");
    EXPECT_EQ(currentStep(), 0);
    UController::instance().setModifiers(0);
    interpret("Last Repeat");
    EXPECT_EQ(currentStep(), 1);
    interpret("First Repeat");
    EXPECT_EQ(currentStep(), 0);
    // The command toggles: play order is on at this point, so it goes off and the engine with it.
    interpret("Activate");
    EXPECT_EQ(track->getEngine(), nullptr);
    EXPECT_EQ(value("playorderactivate")->getValue(), 0);
    interpret("Unknown Arranger Thing"); // consumed without effect
    EXPECT_EQ(track->getEngine(), nullptr);
}

TEST_F(ArrangerControllerTest, ChainFunctionsMenuFollowsTheChains)
{
    UMenuValue* funcs = menuValue("playorderordersfuncsmenu");
    // The entries are read only after prepareMenu, which brings them up to date with the chains;
    // the test calls it again after each change.
    funcs->prepareMenu();
    EXPECT_EQ(
        titlesOf(funcs->getMenu()),
        (std::vector<std::u16string>{u"Arranger Chain 1", u"~-~", u"Rename Chain", u"~-~",
                                     u"Create New Chain", u"Duplicate Chain", u"~-~", u"Flatten Chain"}));
    // The value and the menu must agree: with a single chain "remove" is disabled and the list
    // above has no "Remove Chain".
    EXPECT_FALSE(value("remove")->isEnabled()) << "one chain";
    EXPECT_TRUE(value("flatten")->isEnabled());

    // A second chain: the collection's notice refreshes the menus; the new
    // chain is active and empty, so "Flatten Chain" goes.
    press("create");
    ASSERT_EQ(track->getChains().count(), 2);
    EXPECT_TRUE(value("remove")->isEnabled());
    EXPECT_FALSE(value("flatten")->isEnabled());
    funcs->prepareMenu();
    EXPECT_EQ(
        titlesOf(funcs->getMenu()),
        (std::vector<std::u16string>{u"Arranger Chain 1", u"Arranger Chain 2", u"~-~", u"Rename Chain",
                                     u"~-~", u"Create New Chain", u"Duplicate Chain", u"Remove Chain"}));
    // The value is an index into the menu. The chains come first, so the index of a chain's entry
    // is also its index in the collection; its tag is kMenuIdBase plus that index.
    EXPECT_EQ(funcs->getValue(), 1) << "the active chain";
    EXPECT_EQ(funcs->getMenu()->getItem(1)->getTag(), C::kMenuIdBase + 1);

    // Choosing the first chain in the chains-only menu makes it active.
    UMenuValue* orders = menuValue("playorderordersonlymenu");
    // No press is needed: editing the value to an index does what choosing that entry does. The
    // first chain has items, so flattening is enabled again.
    orders->editValue(0);
    EXPECT_EQ(track->getActiveChain(), track->getChains().at(0));
    EXPECT_TRUE(value("flatten")->isEnabled());
    // "Remove Chain" chosen from the menu removes the active chain.
    funcs->prepareMenu();
    // Counted with two chains: 0 and 1 the chains, 2 a separator, 3 rename, 4 a separator, 5
    // create, 6 duplicate, 7 remove. With another number of chains the index shifts, so the tag is
    // checked before the entry is chosen.
    const int32 removeAt = 7;
    ASSERT_EQ(funcs->getMenu()->getItem(removeAt)->getTag(), C::kRemoveTag);
    funcs->editValue(removeAt);
    EXPECT_EQ(track->getChains().count(), 1);
    EXPECT_FALSE(value("remove")->isEnabled());
}

TEST_F(ArrangerControllerTest, ItemMenusListItemsAndTheExpandedOneTheirRepeats)
{
    UMenuValue* items = menuValue("playorderitemsmenu");
    items->prepareMenu();
    EXPECT_EQ(titlesOf(items->getMenu()), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    // The tag carries the item's first step, not its index: A takes steps 0 and 1, so B, the
    // second entry, has step 2.
    EXPECT_EQ(items->getMenu()->getItem(1)->getTag(), C::kMenuIdBase + 2) << "B's first step";

    // A now takes steps 0 to 2, B step 3 and C step 4, which is why C's tag below is kMenuIdBase +
    // 4.
    track->getActiveChain()->itemAt(0)->setRepeats(3);
    UMenuValue* expanded = menuValue("playorderitemsexpmenu");
    expanded->prepareMenu();
    UMenu* menu = expanded->getMenu();
    ASSERT_EQ(menu->getItemCount(), 3);
    UMenu* sub = menu->getItem(0)->getSubMenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(textOf(sub->getTitle()), u"A");
    EXPECT_EQ(titlesOf(sub), (std::vector<std::u16string>{u"1", u"2", u"3"}));
    EXPECT_EQ(menu->getItem(1)->getSubMenu(), nullptr) << "one repeat: a plain entry";
    EXPECT_EQ(menu->getItem(2)->getTag(), C::kMenuIdBase + 4);

    // The pop-up: "2" of A jumps to A's second step with play order on.
    UMenu::setPopupRunner(
        [](UMenu& shown, const UPoint&) -> int32
        {
            // Stands in for the user and returns the tag of the entry picked, here the second
            // repeat in A's submenu. Without a submenu it returns -1, and the step checked below
            // isn't reached.
            UMenu* repeats = shown.getItem(0)->getSubMenu();
            return repeats ? repeats->getItem(1)->getTag() : -1;
        });
    // Play order is still off, so this one press has to switch it on and go to the chosen step
    // too, unlike the step buttons, whose first press only switches on.
    press("playorderitemsexppopup");
    ASSERT_NE(track->getEngine(), nullptr);
    EXPECT_EQ(currentStep(), 1);
    // The items menu counts items, not steps: step 1 is still A, entry 0.
    EXPECT_EQ(value("playorderitemsmenu")->getValue(), 0);
}

TEST_F(ArrangerControllerTest, PlayOrderIsStoredOnTheRootAndRestoredWithoutAChange)
{
    value("playorderactivate")->editValue(1);
    EXPECT_EQ(root->getIntOrZero(MPlayRangeTrackEvent::kPlayOrderOnId), 1);
    EXPECT_TRUE(root->isModified());
    value("playorderactivate")->editValue(0);
    EXPECT_EQ(track->getEngine(), nullptr);
    EXPECT_EQ(root->getIntOrZero(MPlayRangeTrackEvent::kPlayOrderOnId), 0);

    // A project read with the attribute on: a new controller switches play
    // order on, and the project stays unchanged.
    root->setInt(MPlayRangeTrackEvent::kPlayOrderOnId, 1);
    root->clearModified();
    // A second controller on the same track, beside the fixture's. It finds the attribute on and
    // no engine, and has to make one in its constructor.
    auto* reopened = new C(track);
    EXPECT_NE(track->getEngine(), nullptr);
    EXPECT_EQ(reopened->getValue("playorderactivate")->getValue(), 1);
    EXPECT_FALSE(root->isModified());
    reopened->releaseRef();
    EXPECT_EQ(track->getEngine(), nullptr) << "the controller that goes switches it off";
}

TEST_F(ArrangerControllerTest, SwitchingOnOutsideTheProjectIsSetBack)
{
    // Made with the root but never inserted into it, so the track isn't part of the project.
    auto* loose = new MPlayRangeTrackEvent(root, u"Loose");
    auto* looseController = new C(loose);
    UValue* activate = looseController->getValue("playorderactivate");
    activate->editValue(1);
    // The edit is refused after the value has already changed, so the controller must put it back
    // to 0; otherwise the switch would show play order on without an engine. The root's attribute
    // isn't written either.
    EXPECT_EQ(activate->getValue(), 0);
    EXPECT_EQ(loose->getEngine(), nullptr);
    EXPECT_EQ(root->getIntOrZero(MPlayRangeTrackEvent::kPlayOrderOnId), 0);
    // The controller goes first, as it was made on the track.
    looseController->releaseRef();
    loose->releaseRef();
}

TEST_F(ArrangerControllerTest, AnotherTransformerSwitchesPlayOrderOff)
{
    value("playorderactivate")->editValue(1);
    ASSERT_NE(track->getEngine(), nullptr);
    auto* other = new MPlayRangeTrackEvent(root, u"Other");
    // Made directly for another track, without a controller. Making it active pushes out the
    // engine of the fixture's track, as one transformer is active at a time, and the controller
    // must then follow.
    auto* engine = new TPlayOrderTrackEngine(other);
    TEternalToProjectTransformer::instance().setActive(engine);
    EXPECT_EQ(value("playorderactivate")->getValue(), 0);
    EXPECT_EQ(track->getEngine(), nullptr);
    // Cleared before the engine is released, so that the global transformer isn't left holding an
    // engine that is gone.
    TEternalToProjectTransformer::instance().setActive(nullptr);
    engine->releaseRef();
    other->releaseRef();
}

TEST_F(ArrangerControllerTest, RenameAsksWithTheChainsNameAndIgnoresEmptyOrUnchangedTexts)
{
    struct RenameCase
    {
        std::u16string typed;
        bool confirmed;
        std::u16string expected;
    };
    // The rows share one chain, so the order matters: the first three must leave "Arranger Chain
    // 1" in place, and only the last changes it.
    const RenameCase cases[] = {
        {u"Arranger Chain 1", true, u"Arranger Chain 1"},
        {u"", true, u"Arranger Chain 1"},
        {u"Verse", false, u"Arranger Chain 1"},
        {u"Verse", true, u"Verse"},
    };
    MPlayOrderList* chain = track->getActiveChain();
    for (const RenameCase& entry : cases)
    {
        std::u16string title;
        std::u16string initial;
        int32 asked = 0;
        // The runner captures this round's locals by reference, so it is replaced in each round
        // and removed in TearDown before anything else could call it.
        UCommonDialog::setTextRunner(
            [&](const char16* shownTitle, const char16*, const char16* shownInitial, Veltraxon::String& out)
            {
                ++asked;
                title = shownTitle;
                initial = shownInitial;
                // The text is handed over even when the answer is no. The row with "Verse" and
                // false therefore shows that the returned answer decides, not the text.
                out.assign(entry.typed.c_str());
                return entry.confirmed;
            });
        GActionProcessor* history = root->getActionHistory();
        ASSERT_NE(history, nullptr);
        const int32 undoSteps = history->countUndo();
        // A copy, since the rename may replace the chain's own text.
        const std::u16string before(chain->getName());
        press("rename");
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(initial, before);
        EXPECT_EQ(title, u"Enter New Name: " + before);
        EXPECT_EQ(std::u16string(chain->getName()), entry.expected);
        // A changed name adds exactly one undo step; a cancelled, empty or equal one must add
        // none.
        EXPECT_EQ(history->countUndo(), undoSteps + (entry.expected != before ? 1 : 0));
    }
}

TEST_F(ArrangerControllerTest, MusicalStopLandsJustBeforeTheSwitchPointOnTheTransportsLine)
{
    value("playorderactivate")->editValue(1);
    TPlayOrderTrackEngine* engine = track->getEngine();
    ASSERT_NE(engine, nullptr);
    // The stop is placed at the point where a jump would switch, so the grid decides it: with
    // "End" it would not be the next bar.
    value("playordergridmenu")->editValue(TPlayOrderEngine::kGrid1Bar);
    // Starts from a known place: A's first repeat at project 0. A lasts 4 s, so its second repeat
    // runs from 4 to 8 s on the transport's line.
    engine->jumpToStep(0, true);
    tick();
    play();
    runIdle();
    // In A's second repeat: running 5.3 s plays project 1.3 s; the next bar
    // (2 s a bar) begins at project 2.0, running 6.0.
    runUntil(5.3);
    // Read back and not taken as exactly 5.3, as the transport may stop a little past the time
    // asked for.
    const double cursor = transport->getCursorTime();
    const double project =
        TEternalToProjectTransformer::instance().toProjectTime(cursor, TTimeDomain::secondsDomain);
    // One full pass of A lies between the two lines, hence 4.0; the test goes no further if the
    // cursor isn't in the second repeat.
    ASSERT_NEAR(project, cursor - 4.0, 1e-9);
    value("playordermuscialstop")->editValue(1);
    // The switch point, project 2.0, less one millisecond, moved back to the transport's line by
    // the same 4.0: 5.999.
    EXPECT_NEAR(transport->getAutoStopTime(), 2.0 - 0.001 + 4.0, 1e-9);
}

TEST_F(ArrangerControllerTest, IdleShowsThePlayingItemAndItsRepeatInTheCounter)
{
    value("playorderactivate")->editValue(1);
    TPlayOrderTrackEngine* engine = track->getEngine();
    ASSERT_NE(engine, nullptr);
    // Step 1 is A's second repeat. The tick comes before the idle pass, so that the controller
    // finds the engine already at the new step.
    engine->jumpToStep(1, true);
    tick();
    runIdle(); // the application's idle pass reaches the controller
    UValue* counter = value("playordercounter");
    EXPECT_TRUE(counter->isEnabled());
    // Both numbers count from 0: two repeats give a maximum of 1, and the second repeat shows as
    // 1. C further down, with one repeat, gives 0 and 0.
    EXPECT_EQ(counter->getMax(), 1) << "A plays twice";
    EXPECT_EQ(counter->getValue(), 1);
    EXPECT_EQ(value("playorderitemsmenu")->getValue(), 0);
    engine->jumpToStep(3, true);
    tick();
    runIdle();
    // Step 3 is C, the third item, so the menu shows 2.
    EXPECT_EQ(value("playorderitemsmenu")->getValue(), 2);
    EXPECT_EQ(counter->getMax(), 0);
    EXPECT_EQ(counter->getValue(), 0);
}

TEST_F(ArrangerControllerTest, NewRangesTakeTheNextColourOfTheProjectsColourSet)
{
    UColorSet* colors = PColorController::instance().getEventColors(root);
    ASSERT_NE(colors, nullptr);
    // The expected colours below are taken modulo this count, so it must not be 0.
    ASSERT_GT(colors->countColors(), 0);
    // The edit methods get the size of the colour set through this function, which has to be set
    // before the first createEvent.
    MPlayRangeTrackEditMethods::setColorCountLookup(&C::countEventColors);
    MContext rootContext(root);
    MContext trackContext(rootContext, track);
    MEditMethods& methods = MPlayRangeTrackEditMethods::getInstance();
    MEvent* first = methods.createEvent(&trackContext, false);
    ASSERT_NE(first, nullptr);
    // Starts at a number no remainder can give, so a colour that was never written can't pass.
    int64 color = -1;
    ASSERT_TRUE(first->getInt(MEvent::kColorIndexId, color));
    // The 3 is the number of ranges already on the track, A, B and C; it becomes 4 once the new
    // one is inserted. The remainder keeps the index within the set: with 10 colours, 12 gives 2
    // and then 13 gives 3.
    EXPECT_EQ(color, (3 + 9) % colors->countColors());
    MAccessor* accessor = track->getChildNode()->createAccessor(MAccessor::kWrite);
    // Without this insertion the second range would get the same colour, since createEvent doesn't
    // put its event on the track. The inserted range is left to the track; the second one stays
    // outside and is released here.
    accessor->insert(first);
    accessor->release();
    MEvent* second = methods.createEvent(&trackContext, false);
    ASSERT_TRUE(second->getInt(MEvent::kColorIndexId, color));
    EXPECT_EQ(color, (4 + 9) % colors->countColors()) << "the next colour";
    second->releaseRef();
}

TEST_F(ArrangerControllerTest, TimeTypeSwitchesTheTracksDomainAndFollowsIt)
{
    UValue* timeType = value("timeType");
    ASSERT_EQ(timeType->getValue(), 0);
    // The change goes through the action history, which is what lets the undo below take it back.
    timeType->editValue(1);
    EXPECT_TRUE(track->getDomain().isMusical());
    EXPECT_EQ(timeType->getValue(), 1);
    // Undone: the track's node tells the controller in its update pass, and
    // the switch follows.
    root->getActionHistory()->undo();
    runIdle();
    EXPECT_FALSE(track->getDomain().isMusical());
    EXPECT_EQ(timeType->getValue(), 0);
}
