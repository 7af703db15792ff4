// The fade commands of the "Audio" menu: fades to the cursor and to the
// range (or the editor when the fade is there already), a curve from the fade
// editor, removing fades and crossfades, and opening the editors (several
// new ones arranged together).

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/editing/mfadeeditortarget.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/mfade.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/notify/falerthost.h"
#include "gui/dialogs/ualert.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowfactory.h"
#include "gui/windows/uwindowmanager.h"
#include "model/curves/minterpolator.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"
#include "tessel/tests/model/support/testeditunit.h"

#include <gtest/gtest.h>

#include <string>

using namespace AudioCommandTesting;

namespace
{

// Drives fade commands through the interpreter against a fake edit unit and checks the resulting
// fade lengths, crossfade links, editor requests and undo. The fixture swaps in its own alert
// presenter, edit operations and window factories, so alerts become texts in a list and editor
// requests become recorded pairs. A test sets selection, cursor or range on the unit, then calls
// run, whose answer is 1 for a command that applies and -1 for one that does not. Replaced
// presenter and operations are put back in TearDown.
std::vector<std::u16string>& fadeCommandsAlerts()
{
    // The presenter is a plain function without access to the fixture, so the texts live in a
    // static list. It outlasts a single test, which is why SetUp empties it.
    static std::vector<std::u16string> texts;
    return texts;
}

// Answers every alert with 1 at once, so no command waits for a user. A request without text is
// logged as an empty string, which keeps the number of entries equal to the number of alerts.
int32 fadeCommandsAnswer(const FAlertRequest& request)
{
    fadeCommandsAlerts().push_back(request.text ? request.text : u"");
    return 1;
}

// Records the editors asked for, by kind; opens no window.
class FadeEditorRequests : public UWindowFactory
{
public:
    explicit FadeEditorRequests(const char8* id) : id(id) {}
    const char8* getID() override { return id; }
    bool ownsWindow(UWindow*) override { return false; }
    bool ownsWindowForContext(UWindow*, CmObject*) override { return false; }
    UWindow* createWindow(CmObject* context) override
    {
        // A fade editor is asked for with a target that holds event and side, a crossfade editor
        // with the event itself. The second form has no kind of its own and is recorded as 2; a
        // null context also lands there, as a null event.
        if (context && context->isA("MFadeEditorTarget"))
        {
            auto* target = static_cast<MFadeEditorTarget*>(context);
            requests.emplace_back(target->getEvent(), target->getKind());
        }
        else
            requests.emplace_back(static_cast<MAudioEvent*>(context), 2);
        // Without a window there is nothing to show or arrange. The test that counts arrangements
        // uses the subclass below, which does answer windows.
        return nullptr;
    }
    const char8* id;
    std::vector<std::pair<MAudioEvent*, int32>> requests;
};

class FadeCommandsTest : public AudioCommandFixture
{
protected:
    void SetUp() override
    {
        AudioCommandFixture::SetUp();
        unit.root = root;
        unit.firstContext = context;
        previousPresenter = UAlert::setPresenter(&fadeCommandsAnswer);
        fadeCommandsAlerts().clear();
        fadeEditors = new FadeEditorRequests("PFadeEditor");
        crossfadeEditors = new FadeEditorRequests("PCrossfadeEditor");
        previousOperations = MAudioEditMethods::setOperations(&MAudioEditInterpreter::getInstance());
        history = MCommand::historyOf(root);
        // Starts from an empty history, so an undo action found later comes from the command under
        // test.
        history->clear();
    }
    void TearDown() override
    {
        history->clear();
        MAudioEditMethods::setOperations(previousOperations);
        // The loop reads the members now, not the pointers made in SetUp, because a test may have
        // put another factory into fadeEditors. Each one leaves the window manager before its
        // reference is dropped.
        for (FadeEditorRequests* factory : {fadeEditors, crossfadeEditors})
        {
            UWindowManager::instance()->removeFactory(factory);
            factory->releaseRef();
        }
        UAlert::setPresenter(previousPresenter);
        AudioCommandFixture::TearDown();
    }
    // An action passed as given replaces the one built from name, which then has no effect on what
    // is run. That is how a test sends a command with attributes. With checkOnly the interpreter
    // is asked whether the command applies.
    int32 run(const char* name, bool checkOnly = false, GAction* given = nullptr)
    {
        GAction action("Audio", name);
        return MAudioEditMethods::getInstance().interpretCommand(&unit, given ? given : &action, checkOnly);
    }

    ModelTesting::TestEditUnit unit;
    UAlert::Presenter previousPresenter = nullptr;
    MAudioEditOperations* previousOperations = nullptr;
    FadeEditorRequests* fadeEditors = nullptr;
    FadeEditorRequests* crossfadeEditors = nullptr;
    GActionProcessor* history = nullptr;
};

TEST_F(FadeCommandsTest, FadesToTheCursor)
{
    MAudioEvent* audio = event(1.0, 4.0);
    audio->setFadeInLength(0.5);
    unit.selected = {audio};
    // At the event's start: a fade-in of no length.
    unit.cursor = 1.0;
    EXPECT_EQ(run("Fade In to Cursor", true), 1);
    EXPECT_EQ(run("Fade In to Cursor"), 1);
    EXPECT_DOUBLE_EQ(audio->getFadeInLength(), 0.0);
    EXPECT_NE(history->getUndoAction(), nullptr);
    history->undo();
    EXPECT_DOUBLE_EQ(audio->getFadeInLength(), 0.5);

    // The event covers 1.0 to 5.0 s, so a cursor at 4.0 leaves 5.0 - 4.0 = 1.0 s for the fade-out.
    unit.cursor = 4.0;
    EXPECT_EQ(run("Fade Out to Cursor"), 1);
    EXPECT_DOUBLE_EQ(audio->getFadeOutLength(), 1.0);
    // Outside every event.
    unit.cursor = 9.0;
    EXPECT_EQ(run("Fade Out to Cursor", true), -1);
}

TEST_F(FadeCommandsTest, AdjustingFadesToTheRange)
{
    MAudioEvent* covered = event(2.0, 4.0);
    unit.selected = {covered};
    unit.hasRange = true;
    // Over the event's start: the fade-in ends at the range end.
    unit.rangeStart = 1.0;
    // The event starts at 2.0 and the range ends at 3.0, which makes a fade-in of 1.0 s.
    unit.rangeEnd = 3.0;
    EXPECT_EQ(run("Adjust Fades to Range"), 1);
    EXPECT_DOUBLE_EQ(covered->getFadeInLength(), 1.0);
    EXPECT_TRUE(fadeEditors->requests.empty());
    // The same again: the fade is there already, so its editor opens.
    EXPECT_EQ(run("Adjust Fades to Range"), 1);
    ASSERT_EQ(fadeEditors->requests.size(), 1u);
    EXPECT_EQ(fadeEditors->requests[0].first, covered);
    EXPECT_EQ(fadeEditors->requests[0].second, MAudioEditInterpreter::kFadeInKind);

    // Strictly inside and nearer the start: the fade-in ends at the range start.
    MAudioEvent* inside = event(10.0, 4.0);
    unit.selected = {inside};
    // The event covers 10.0 to 14.0 s. The range lies 0.5 s from its start and 3.0 s from its end,
    // so the fade-in is chosen, with 10.5 - 10.0 = 0.5 s.
    unit.rangeStart = 10.5;
    unit.rangeEnd = 11.0;
    EXPECT_EQ(run("Adjust Fades to Range"), 1);
    EXPECT_DOUBLE_EQ(inside->getFadeInLength(), 0.5);
    // Nearer the end: the fade-out starts at the range end.
    unit.rangeStart = 13.0;
    // Now the end is nearer, 0.5 s against 3.0 s, and the fade-out gets 14.0 - 13.5 = 0.5 s.
    unit.rangeEnd = 13.5;
    EXPECT_EQ(run("Adjust Fades to Range"), 1);
    EXPECT_DOUBLE_EQ(inside->getFadeOutLength(), 0.5);

    unit.hasRange = false;
    EXPECT_EQ(run("Adjust Fades to Range", true), -1);
}

TEST_F(FadeCommandsTest, RemovingFadesOfACrossfadedPairRemovesTheCrossfadeOnce)
{
    // Left covers 0 to 4 s and right 3 to 7 s. The two fades of 1.0 s fill the overlap and belong
    // to the crossfade; the 0.3 s fade-in is left's own.
    MAudioEvent* left = event(0.0, 4.0);
    MAudioEvent* right = event(3.0, 4.0);
    left->setFadeInLength(0.3);
    left->setFadeOutLength(1.0);
    right->setFadeInLength(1.0);
    left->setCrossfadePartner(right);
    unit.selected = {left, right};
    EXPECT_EQ(run("Remove Fades", true), 1);
    EXPECT_EQ(run("Remove Fades"), 1);
    EXPECT_EQ(left->getNextPartner(), nullptr);
    EXPECT_EQ(left->getFadeIn(), nullptr) << "the own fade-in goes";
    // The crossfade's fades are not removed as fades; the symmetric removal zeroes them.
    EXPECT_NE(left->getFadeOut(), nullptr);
    EXPECT_NE(right->getFadeIn(), nullptr);
    GAction* undo = history->getUndoAction();
    ASSERT_NE(undo, nullptr);
    auto* macro = static_cast<MMacroCommand*>(undo->getObject(MCommand::kCommandKey));
    ASSERT_NE(macro, nullptr);
    CmLinkedList removals;
    // Both partners are selected and both know the link, so a removal per event would put two of
    // these commands into the macro.
    macro->collectKind("MCrossFadeRemoveCommand", &removals);
    EXPECT_EQ(removals.count(), 1);
    // A single undo brings back the link and the own fade-in together, so both were removed in one
    // step.
    history->undo();
    EXPECT_EQ(left->getNextPartner(), right);
    EXPECT_DOUBLE_EQ(left->getFadeInLength(), 0.3);
}

TEST_F(FadeCommandsTest, OpeningFadeEditors)
{
    MAudioEvent* bare = event(0.0, 1.0);
    unit.selected = {bare};
    EXPECT_EQ(run("Open Fade Editors"), 1);
    ASSERT_EQ(fadeCommandsAlerts().size(), 1u);
    EXPECT_EQ(fadeCommandsAlerts()[0], u"Please select audio events with fade times > 0!");
    EXPECT_TRUE(fadeEditors->requests.empty());

    MAudioEvent* left = event(2.0, 4.0);
    MAudioEvent* right = event(5.0, 4.0);
    left->setFadeInLength(0.5);
    left->setFadeOutLength(1.0);
    right->setFadeInLength(1.0);
    left->setCrossfadePartner(right);
    unit.selected = {left, right};
    EXPECT_EQ(run("Open Fade Editors"), 1);
    // Left's own fade-in is the one fade outside the crossfade. Left's fade-out and right's
    // fade-in are edited in the crossfade editor and get no fade editor.
    ASSERT_EQ(fadeEditors->requests.size(), 1u);
    EXPECT_EQ(fadeEditors->requests[0], std::make_pair(left, int32(MAudioEditInterpreter::kFadeInKind)));
    ASSERT_EQ(crossfadeEditors->requests.size(), 1u) << "once per command";
    EXPECT_EQ(crossfadeEditors->requests[0].first, left);
}

// Answers windows without showing them: a new one per request, or always the
// same one, as a factory does that brings its open editor back.
class FadeEditorWindows : public FadeEditorRequests
{
public:
    explicit FadeEditorWindows(bool reuse) : FadeEditorRequests("PFadeEditor"), reuse(reuse) {}
    ~FadeEditorWindows() override
    {
        for (UWindow* window : windows)
            window->releaseRef();
    }
    UWindow* openWindow(FAttributes*, CmObject* context) override
    {
        // Called for its record of the request; its null result is dropped. With reuse set a
        // window is made for the first request and later ones get the same pointer back. The list
        // holds one reference per window until the destructor.
        createWindow(context);
        if (windows.empty() || !reuse) windows.push_back(new UWindow(URect{0, 0, 200, 100}, 0, u"Fade"));
        return windows.back();
    }
    bool reuse;
    std::vector<UWindow*> windows;
};

TEST_F(FadeCommandsTest, SeveralNewFadeEditorsAreArrangedTogether)
{
    MAudioEvent* first = event(0.0, 2.0);
    MAudioEvent* second = event(3.0, 2.0);
    first->setFadeInLength(0.5);
    second->setFadeOutLength(0.5);
    struct Case
    {
        const char* what;
        bool reuse;
        std::vector<MEvent*> selected;
        size_t requests;
        // Expected rise of the desktop's arrange counter, not a number of windows: two new editors
        // arranged together count as 1.
        int32 arranged;
    };
    const Case cases[] = {
        {"a fade-in and a fade-out editor, both new", false, {first, second}, 2, 1},
        {"one editor", false, {first}, 1, 0},
        {"the factory brings back one open editor for both", true, {first, second}, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The new factory uses the same ID, so the previous one has to go first. Storing the new
        // one in fadeEditors leaves the last of them to TearDown.
        UWindowManager::instance()->removeFactory(fadeEditors);
        fadeEditors->releaseRef();
        auto* windows = new FadeEditorWindows(c.reuse);
        fadeEditors = windows;
        unit.selected = c.selected;
        // The counter belongs to the desktop and keeps its value between cases, so the difference
        // is compared.
        const int32 before = UDesktop::getArrangeCount();
        EXPECT_EQ(run("Open Fade Editors"), 1);
        EXPECT_EQ(windows->requests.size(), c.requests);
        EXPECT_EQ(UDesktop::getArrangeCount() - before, c.arranged);
    }
    EXPECT_TRUE(fadeCommandsAlerts().empty());
}

TEST_F(FadeCommandsTest, ACurveFromTheEditorOfAnUnselectedEventChangesOnlyIt)
{
    MAudioEvent* selected = event(0.0, 2.0);
    MAudioEvent* edited = event(3.0, 2.0);
    selected->setFadeOutLength(0.5);
    edited->setFadeOutLength(0.5);
    unit.selected = {selected};
    // Kept to compare by pointer later: the selected event must still have this very curve object,
    // not an equal one.
    MInterpolator* selectedCurve = selected->getFadeOutCurve();

    GAction action("Audio", "Apply Fade Curve");
    action.setInt("Fade Out", 1);
    action.setObject("Event", edited, false);
    auto* curve = new MLinearInterpolator;
    // The curve runs over 0 to 1 whatever the fade's length. Starting at 0.8 gives a value to
    // recognise it by on the edited event.
    curve->setXRange(0.0, 1.0);
    curve->addPoint({0.0, 0.8});
    curve->addPoint({1.0, 0.0});
    action.setObject("Curve", curve, true);
    EXPECT_EQ(run("Apply Fade Curve", false, &action), 1);
    EXPECT_EQ(selected->getFadeOutCurve(), selectedCurve);
    ASSERT_NE(edited->getFadeOutCurve(), nullptr);
    EXPECT_NEAR(edited->getFadeOutCurve()->getValue(0.0), 0.8, 1e-9);
    EXPECT_DOUBLE_EQ(edited->getFadeOutLength(), 0.5) << "the curve keeps the fade's length";

    // Carries no side, event or curve, so there is nothing to apply, although the selected event
    // has a fade-out.
    GAction neither("Audio", "Apply Fade Curve");
    EXPECT_EQ(run("Apply Fade Curve", false, &neither), -1);
}

} // namespace
