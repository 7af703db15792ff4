// The select dialogs and the create-media dialog, with the user played by
// scripted events (the modal dialogs' runner, the pop-up's runner) and the
// apply delay on an injected clock.
#include "browsertesting.h"

#include "media/browser/applyclientstate.h"
#include "media/browser/createmediadialog.h"
#include "media/browser/inspectorcontroller.h"
#include "media/browser/mediabrowsercontroller.h"
#include "media/browser/medialistcontroller.h"
#include "media/browser/selectcontroller.h"
#include "media/browser/selectdialogs.h"

#include "audio/media/mediabrowserconfiguration.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "base/actions/gaction.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/variant.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/graphics/urect.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/utimer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using WzMedia::MediaBrowserConfiguration;

namespace
{

// The time in milliseconds that the tests see. It is shared by all of them and not set back, so
// tests add to it and reason in differences, not in absolute values.
int64 gNow = 1000;
int64 testClock()
{
    // Read at each call, so a change of gNow takes effect at once; due timers still need an idle
    // pass to fire.
    return gNow;
}

// Gives an empty string for null and for a path that is not an FNPath, so a dialog's null answer
// can be compared directly. The path's reference stays with the caller.
std::string nativeOf(FPath* path)
{
    std::string native;
    if (auto* file = dynamic_cast<FNPath*>(path)) file->toNative(native);
    return native;
}

// The caller owns the one reference of the new path and has to release it.
FNPath* pathOf(const std::string& native)
{
    return new FNPath(FNPath::fromNative(native, FPath::kFile));
}

// The caller's client: what it was told, in order.
class RecordingClient : public WzMedia::ISelectMediaClient
{
public:
    // Keeps the text and no reference to the path, so reference counts checked in the tests are
    // not disturbed.
    void apply(FPath* path) override { applied.push_back(nativeOf(path)); }
    // Answers 1 when a file had been applied and 0 otherwise. The record is kept, so a test can
    // still read what was applied after a reset.
    uint8 reset() override
    {
        ++resets;
        return applied.empty() ? 0 : 1;
    }
    std::vector<std::string> applied;
    int32 resets = 0;
};

// OK as the user presses it. The dialog's own values 0 and 1 share their
// tags with its buttons, so the button is the default one, not a tag.
void pressOk(UModalDialog& dialog)
{
    // The assertion leaves this helper, not the calling test; a dialog without a default button is
    // then simply not confirmed, and the test is marked as failed.
    UControl* ok = dialog.getDefaultButton();
    ASSERT_NE(ok, nullptr);
    // A press is the button's value edited to its maximum, which reports the change as a user's
    // click would.
    ok->getValue()->editValue(ok->getValue()->getMax());
}

void idlePass()
{
    // Message timers that have come due fire in here. Moving gNow alone delivers nothing.
    UController::instance().idle();
}

// The message timers of the process waiting before a test makes its own:
// other parts may have some (a scan of a folder an earlier test removed
// retries later), and under the test's clock they wait on.
int32 pendingElsewhere()
{
    return UMessageTimer::countPending();
}

// The clock stands still unless a test moves it.
class ClockScope
{
public:
    // Installing the test clock returns the one it replaces, which the destructor puts back.
    // Copying is ruled out because a copy would restore the clock while the first scope still
    // needs it.
    ClockScope() : before(UController::setClock(testClock)) {}
    ~ClockScope() { UController::setClock(before); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;

private:
    UController::Clock before;
};

} // namespace

// ---------------------------------------------------------------------------
// The apply state

TEST(ApplyClientState, QuickAppliesReachTheClientOnceWithTheLastPathAfterTheDelay)
{
    // Must come before the state is made, so that its delay is measured on the test's clock from
    // the start.
    ClockScope clock;
    RecordingClient client;
    auto* state = new WzMedia::ApplyClientState(&client);
    WzMedia::ISelectMediaClient& face = *state;
    // With t as the start, the applies come at t, t+100 and t+200, and the clock stands at t+300
    // after the loop. Each apply replaces the pending path and starts the delay again.
    for (const char* file : {"/presets/A.trackpreset", "/presets/B.trackpreset", "/presets/C.trackpreset"})
    {
        FNPath* path = pathOf(file);
        face.apply(path);
        // The path can go right away because the state keeps a copy for the delayed apply.
        path->releaseRef();
        gNow += 100;
        idlePass();
    }
    EXPECT_TRUE(client.applied.empty()) << "nothing before the delay";
    EXPECT_TRUE(state->hasPending());
    EXPECT_EQ(state->getLastApplied(), nullptr);
    // The last apply came at t+200, so it is due at t+200+kApplyDelay. From t+300 this moves to
    // t+199+kApplyDelay, one millisecond before; the next step of 1 reaches the due time.
    gNow += WzMedia::ApplyClientState::kApplyDelay - 100 - 1;
    idlePass();
    EXPECT_TRUE(client.applied.empty()) << "one millisecond early";
    gNow += 1;
    idlePass();
    EXPECT_EQ(client.applied, std::vector<std::string>{"/presets/C.trackpreset"});
    EXPECT_EQ(nativeOf(state->getLastApplied()), "/presets/C.trackpreset");
    EXPECT_FALSE(state->hasPending());
    gNow += 5000;
    idlePass();
    // With the apply delivered, neither more time nor a flush may tell the client again.
    state->flush();
    EXPECT_EQ(client.applied.size(), 1u) << "never twice";
    state->releaseRef();
}

TEST(ApplyClientState, FlushDeliversNowResetDropsThePendingAndDestructionCancelsIt)
{
    ClockScope clock;
    // Taken before the state exists, so the later comparisons count just the timer that the state
    // itself adds.
    const int32 pendingBefore = pendingElsewhere();
    RecordingClient client;
    auto* state = new WzMedia::ApplyClientState(&client);
    state->flush();
    EXPECT_TRUE(client.applied.empty()) << "nothing pending, nothing told";

    FNPath* first = pathOf("/presets/First.trackpreset");
    state->apply(first);
    // The count is still 1, so the state did not keep this object and the caller may change or
    // release it.
    EXPECT_EQ(first->getRefCount(), 1) << "the state applies a copy";
    state->flush();
    EXPECT_EQ(client.applied, std::vector<std::string>{"/presets/First.trackpreset"});
    // The flush also took away the timer; one left waiting would fire later for an apply that is
    // already done.
    EXPECT_EQ(UMessageTimer::countPending(), pendingBefore);

    // A reset drops the pending apply and forgets the applied path; its
    // answer is the client's.
    state->apply(first);
    // The client answers 1 because it had already heard First. The second, pending apply has not
    // reached it.
    EXPECT_EQ(state->reset(), 1);
    EXPECT_EQ(client.resets, 1);
    EXPECT_EQ(state->getLastApplied(), nullptr);
    gNow += 1000;
    idlePass();
    EXPECT_EQ(client.applied.size(), 1u) << "the dropped apply never arrives";

    // A state that goes with an apply pending tells nobody.
    state->apply(first);
    // The timer must go with the state: if it fired afterwards it would reach a destroyed object.
    state->releaseRef();
    gNow += 1000;
    idlePass();
    EXPECT_EQ(client.applied.size(), 1u);
    EXPECT_EQ(UMessageTimer::countPending(), pendingBefore);
    first->releaseRef();

    // Without a client nothing is told, and a reset undoes nothing.
    WzMedia::ApplyClientState alone(nullptr);
    FNPath* other = pathOf("/presets/Other.trackpreset");
    alone.apply(other);
    alone.flush();
    // The path still counts as applied although nobody was there to hear it, so getLastApplied
    // does not depend on a client.
    EXPECT_EQ(nativeOf(alone.getLastApplied()), "/presets/Other.trackpreset");
    EXPECT_EQ(alone.reset(), 0);
    other->releaseRef();
}

TEST(ApplyClientState, OnlyAnApplySelectionWithAPathIsHandled)
{
    RecordingClient client;
    WzMedia::ApplyClientState state(&client);
    // A message with another name is refused, and so is the right name without a path; in both
    // cases the client hears nothing.
    FMessage other("Reset State");
    EXPECT_FALSE(state.notify(other));
    FMessage empty("applySelection");
    EXPECT_FALSE(state.notify(empty));
    EXPECT_TRUE(client.applied.empty());
    FMessage applied("applySelection");
    FNPath* path = pathOf("/presets/Third.trackpreset");
    applied.setObject("path", path, 2);
    // This way in does not wait. No clock is moved here, yet the client has the path before the
    // reset below, which would have dropped a pending one.
    EXPECT_TRUE(state.notify(applied));
    EXPECT_EQ(state.getLastApplied(), path) << "the message's path itself, counted";
    // The test, the message and the state hold one reference each. Unlike apply, which copies, the
    // message path is shared.
    EXPECT_EQ(path->getRefCount(), 3);
    state.reset();
    // The reset let go of the state's reference; the test and the message still hold theirs.
    EXPECT_EQ(path->getRefCount(), 2);
    path->releaseRef();
    EXPECT_EQ(client.applied, std::vector<std::string>{"/presets/Third.trackpreset"});
}

// ---------------------------------------------------------------------------
// The select dialogs

namespace
{

// Sets up what the select dialogs need to run without a user: their templates, a fixed work area
// and the test clock. Each test installs a runner that acts inside the open dialog and decides how
// it ends.
class SelectDialogsTest : public BrowserTesting::BrowserDialogTest
{
protected:
    void SetUp() override
    {
        BrowserDialogTest::SetUp();
        useProgramTemplates({"SelectDialog", "SelectDialogFixedPosition", "TreeOnlyDialog", "CreateMediaDialog"});
        // A fixed work area makes the placement of windows the same on each machine.
        UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
    }
    void TearDown() override
    {
        // The runners capture locals of the test by reference, and those are gone by now, so they
        // are removed before the windows are closed and the base class is torn down.
        UModalDialog::setRunner(nullptr);
        WzMedia::SelectDialogs::setPopupRunner(nullptr);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        UDesktop::resetScreensForTesting();
        BrowserDialogTest::TearDown();
    }

    // Null when the window has no controller or one of another class. Tests dereference the result
    // directly, so they use it only on the select dialogs' windows.
    static WzMedia::SelectController* controllerOf(UWindow& window)
    {
        return dynamic_cast<WzMedia::SelectController*>(window.getController());
    }
    // The browser shows the file, as a selection in its list does.
    static void show(WzMedia::SelectControllerBase& controller, const std::string& native)
    {
        // Relies on the controller having a sub-controller of this name and type; the cast is not
        // checked.
        auto* browser = static_cast<WzMedia::MediaBrowserController*>(controller.findSubController("mediaBrowser"));
        auto* attributes = new WzMedia::PAttributes;
        if (!native.empty())
            attributes->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(pathOf(native))), 0);
        auto* medium = new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes));
        attributes->release();
        // Changes what the inspector shows and tells no client. That is the difference from
        // settle: a file shown this way counts as selected but not as applied.
        browser->getInspector()->setMedia(medium);
        // The local references to the medium and, above, to its attributes are given back; from
        // here the inspector keeps the medium.
        medium->release();
    }
    // The browser settles on the file in a pop-up: it goes to the
    // configuration's client.
    static void settle(MediaBrowserConfiguration& configuration, const std::string& native)
    {
        ASSERT_NE(configuration.getClient(), nullptr);
        FNPath* path = pathOf(native);
        // The client is looked up at the time of the call. While a pop-up is open that is the
        // delaying state, so this starts a delay and does not reach the caller's client directly.
        configuration.getClient()->apply(path);
        path->releaseRef();
    }

    // As a member it is in place before SetUp and until after TearDown, so windows closed in
    // TearDown still run on the test's clock.
    ClockScope clock;
};

} // namespace

TEST_F(SelectDialogsTest, TheDialogsSetTheirFlagsAndMethodsAndBuildTheirTemplates)
{
    // The bits in "set" must all be on while the dialog runs, and those in "cleared" all off.
    // "method" is the filter method the dialog has to choose.
    const struct
    {
        const char* what;
        bool location;
        uint32 set;
        uint32 cleared;
        int32 method;
        const char* templateName;
    } cases[] = {
        {"selectMedia", false, 0x80, 0x20 | 0x800, 4, "SelectDialog"},
        {"selectLocation", true, 0x200A0, 0x800, 1, "TreeOnlyDialog"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        MediaBrowserConfiguration configuration("SelectFlagsTest");
        // Starts with the bits on that the dialog has to clear, so a dialog that leaves them alone
        // fails. For selectLocation, 0x800 goes in, and 0x200A0 on with 0x800 off is expected.
        configuration.flags = c.location ? 0x800u : 0x20u | 0x800u;
        // Neither 4 nor 1, so the expected method can only come from the dialog itself.
        configuration.filterMethod = 9;
        std::string built;
        uint32 flagsSeen = 0;
        int32 methodSeen = -1;
        // The configuration is read inside the runner because the dialog must have changed it
        // before it is shown, not just by the time it returns.
        UModalDialog::setRunner(
            [&](UModalDialog& dialog)
            {
                built = static_cast<UStandardDialog&>(dialog).getTemplateName();
                flagsSeen = configuration.flags;
                methodSeen = configuration.filterMethod;
                EXPECT_NE(controllerOf(dialog), nullptr);
                return int32(UModalDialog::kCancelTag);
            });
        FPath* answer = c.location ? WzMedia::SelectDialogs::selectLocation(&configuration, 0, nullptr)
                                   : WzMedia::SelectDialogs::selectMedia(&configuration, 0, nullptr);
        EXPECT_EQ(answer, nullptr) << "cancelled";
        EXPECT_EQ(built, c.templateName);
        EXPECT_EQ(flagsSeen & c.set, c.set);
        EXPECT_EQ(flagsSeen & c.cleared, 0u);
        EXPECT_EQ(methodSeen, c.method);
        // The runner cancelled, and even so the flags are not put back: a caller that reuses the
        // configuration gets the changed ones.
        EXPECT_EQ(configuration.flags & c.set, c.set) << "the flags stay changed";
    }
}

TEST_F(SelectDialogsTest, WithoutAClientTheModalDialogAnswersTheSelectedPath)
{
    MediaBrowserConfiguration configuration("SelectNoClient");
    // Both rounds use the same configuration, so the cancelled one also shows that the earlier
    // answer does not linger.
    for (const bool confirm : {true, false})
    {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        UModalDialog::setRunner(
            [&](UModalDialog& dialog)
            {
                show(*controllerOf(dialog), "/presets/Chosen.trackpreset");
                auto& standard = static_cast<UStandardDialog&>(dialog);
                if (confirm) pressOk(standard);
                // The runner stands in for the modal loop, so the tag it returns is how the dialog
                // ended. On OK the button is pressed as well, so that the dialog itself knows it
                // was confirmed.
                return confirm ? int32(UModalDialog::kOkTag) : int32(UModalDialog::kCancelTag);
            });
        FPath* answer = WzMedia::SelectDialogs::selectMedia(&configuration, WzMedia::kSelectModal, nullptr);
        // A cancelled dialog answers null, which nativeOf turns into the empty string.
        EXPECT_EQ(nativeOf(answer), confirm ? "/presets/Chosen.trackpreset" : "");
        if (answer) answer->releaseRef();
    }
}

TEST_F(SelectDialogsTest, ADoubleClickChosenInTheListConfirmsTheModalDialog)
{
    MediaBrowserConfiguration configuration("SelectDoubleClick");
    RecordingClient client;
    configuration.setClient(&client);
    bool closed = false;
    UModalDialog::setRunner(
        [&](UModalDialog& dialog)
        {
            WzMedia::SelectController* controller = controllerOf(dialog);
            show(*controller, "/presets/Twice.trackpreset");
            auto* list = static_cast<WzMedia::MediaListController*>(
                controller->getBrowser()->findSubController("mediaList"));
            // What the list announces for a double click on one medium in
            // select mode.
            list->announce(WzMedia::MediaListController::kMediumOpened);
            // The tag follows the dialog's own state, so if the announcement were not handled the
            // runner would cancel and the answer would be null.
            closed = static_cast<UStandardDialog&>(dialog).isCancelled() == false;
            return closed ? int32(UModalDialog::kOkTag) : int32(UModalDialog::kCancelTag);
        });
    FPath* answer = WzMedia::SelectDialogs::selectMedia(&configuration, WzMedia::kSelectModal, nullptr);
    EXPECT_TRUE(closed) << "the double click confirmed the dialog";
    EXPECT_EQ(nativeOf(answer), "/presets/Twice.trackpreset");
    // The file was only shown, never settled, so the single entry comes from confirming the
    // dialog.
    EXPECT_EQ(client.applied, std::vector<std::string>{"/presets/Twice.trackpreset"})
        << "the confirmed file reaches the client once";
    EXPECT_EQ(configuration.getClient(), &client) << "the caller's client is back";
    if (answer) answer->releaseRef();
}

// Closes the pop-up once while the last apply is still waiting and once after it was delivered.
// Both must leave the client with the same single path.
TEST_F(SelectDialogsTest, APopupAppliesOnlyTheLastOfQuickSelectionsAndNeverTwice)
{
    MediaBrowserConfiguration configuration("SelectPopup");
    RecordingClient client;
    configuration.setClient(&client);
    const struct
    {
        const char* what;
        bool waitBeforeClosing;
    } cases[] = {{"closed at once", false}, {"closed after the delay", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The client is shared by both rounds; without this the second would also see the first
        // one's path.
        client.applied.clear();
        std::vector<std::string> heardWhileOpen;
        uint32 flagsSeen = 0;
        WzMedia::SelectDialogs::setPopupRunner(
            [&](UWindow& popup)
            {
                flagsSeen = configuration.flags;
                EXPECT_NE(configuration.getClient(), &client) << "the state stands in for the client";
                // The files settle at 0, 50 and 100 ms, and the clock stands at 150 ms afterwards.
                // The idle passes in between would deliver a file whose delay did not start again.
                for (const char* file : {"/p/One.trackpreset", "/p/Two.trackpreset", "/p/Three.trackpreset"})
                {
                    settle(configuration, file);
                    gNow += 50;
                    idlePass();
                }
                show(*controllerOf(popup), "/p/Three.trackpreset");
                if (c.waitBeforeClosing)
                {
                    // From 150 ms, a whole delay goes past the time at which the third file,
                    // settled at 100 ms, is due.
                    gNow += WzMedia::ApplyClientState::kApplyDelay;
                    idlePass();
                }
                // A copy taken before closing separates what the delay delivered from what closing
                // the pop-up delivered.
                heardWhileOpen = client.applied;
                popup.dispose();
            });
        FPath* answer = WzMedia::SelectDialogs::selectMedia(&configuration, WzMedia::kSelectPopup, nullptr);
        // The opposite of the modal selectMedia, which clears this flag.
        EXPECT_EQ(flagsSeen & 0x800u, 0x800u) << "a pop-up applies each new selection";
        EXPECT_EQ(heardWhileOpen, c.waitBeforeClosing ? std::vector<std::string>{"/p/Three.trackpreset"}
                                                      : std::vector<std::string>{});
        // Closed at once, the pending file is delivered on closing; closed after the delay, it was
        // already delivered and closing must not repeat it.
        EXPECT_EQ(client.applied, std::vector<std::string>{"/p/Three.trackpreset"}) << "the last, once";
        EXPECT_EQ(nativeOf(answer), "/p/Three.trackpreset");
        EXPECT_EQ(configuration.getClient(), &client);
        if (answer) answer->releaseRef();
    }
}

TEST_F(SelectDialogsTest, APopupWhoseClientNeverHeardAPathAnswersNull)
{
    MediaBrowserConfiguration configuration("SelectPopupNothing");
    RecordingClient client;
    configuration.setClient(&client);
    WzMedia::SelectDialogs::setPopupRunner(
        [&](UWindow& popup)
        {
            show(*controllerOf(popup), "/p/Shown.trackpreset");
            popup.dispose();
        });
    FPath* answer = WzMedia::SelectDialogs::selectMedia(&configuration, WzMedia::kSelectPopup, nullptr);
    // With a client, the answer depends on what was applied. A file merely on show when the pop-up
    // closes is not taken as the user's choice.
    EXPECT_EQ(answer, nullptr) << "shown but never applied";
    EXPECT_TRUE(client.applied.empty());
    EXPECT_EQ(configuration.getClient(), &client);

    // Without a client the pop-up answers what the browser shows.
    configuration.setClient(nullptr);
    // The pop-up runner set above is still installed, so the same file is shown again.
    answer = WzMedia::SelectDialogs::selectMedia(&configuration, WzMedia::kSelectPopup, nullptr);
    EXPECT_EQ(nativeOf(answer), "/p/Shown.trackpreset");
    if (answer) answer->releaseRef();
}

// Both keys arrive after the file was tried. Escape has to take the trial back through the
// client's reset, Return has to leave it in force.
TEST_F(SelectDialogsTest, APopupsEscapeUndoesTheTriedFileAndAnswersNullAndItsReturnKeepsIt)
{
    MediaBrowserConfiguration configuration("SelectPopupKeys");
    RecordingClient client;
    configuration.setClient(&client);
    const struct
    {
        const char* what;
        UKeyCode key;
        const char* answer;
        int32 resets;
    } cases[] = {{"Escape", UKeyCode(0x1B, UKeyCode::kEscape, 0), "", 1},
                 {"Return", UKeyCode(u'\r', UKeyCode::kReturn, 0), "/p/Organ.trackpreset", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        client.applied.clear();
        client.resets = 0;
        bool listSelects = false;
        // Stays at -1 if the runner never gets as far as the key, which matches neither expected
        // count.
        int32 resetsByKey = -1;
        WzMedia::SelectDialogs::setPopupRunner(
            [&](UWindow& popup)
            {
                // The list of a select dialog chooses; it never renames in place.
                auto* browser =
                    static_cast<WzMedia::MediaBrowserController*>(controllerOf(popup)->findSubController("mediaBrowser"));
                auto* list = dynamic_cast<WzMedia::MediaListController*>(browser->findSubController("mediaList"));
                listSelects = list && list->isSelectMode();
                settle(configuration, "/p/Organ.trackpreset");
                // Lets the delay run out so that the client has really tried the file. With the
                // apply still pending, the client would have nothing to undo.
                gNow += WzMedia::ApplyClientState::kApplyDelay;
                idlePass();
                show(*controllerOf(popup), "/p/Organ.trackpreset");
                // The key alone has to close the pop-up: unlike the other runners, this one does
                // not dispose it.
                popup.deliverKey(c.key, true);
                // Read directly after the key, so the reset is credited to the key and not to the
                // clean-up after the pop-up.
                resetsByKey = client.resets;
            });
        FPath* answer = WzMedia::SelectDialogs::selectMedia(&configuration, WzMedia::kSelectPopup, nullptr);
        EXPECT_TRUE(listSelects);
        // Return confirms a file that the client already has, so no second apply may follow.
        EXPECT_EQ(client.applied, std::vector<std::string>{"/p/Organ.trackpreset"}) << "tried once, not again";
        EXPECT_EQ(resetsByKey, c.resets) << "Escape tells the client to undo the file it tried";
        EXPECT_EQ(answer ? nativeOf(answer) : std::string(), c.answer);
        EXPECT_EQ(configuration.getClient(), &client);
        if (answer) answer->releaseRef();
    }
}

// While a dialog runs, another client may stand in for the caller's. Each row takes a different
// way out and checks that the caller's client is in place again and no timer is left over.
TEST_F(SelectDialogsTest, TheCallersClientIsBackOnEveryPath)
{
    const URect placement(100, 100, 100, 100);
    // Mode 2 is neither modal nor pop-up: no dialog appears, yet the client must be untouched. The
    // other rows show one dialog each.
    const struct
    {
        const char* what;
        int32 mode;
        const URect* placement;
        bool location;
        bool confirm;
    } cases[] = {
        {"modal, confirmed", WzMedia::kSelectModal, nullptr, false, true},
        {"modal, cancelled", WzMedia::kSelectModal, nullptr, false, false},
        {"pop-up", WzMedia::kSelectPopup, &placement, false, true},
        {"another mode at a place", 2, &placement, false, true},
        {"location pop-up", WzMedia::kSelectPopup, &placement, true, true},
        {"location modal", WzMedia::kSelectModal, nullptr, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Taken for each row, so that a timer left by one row is not hidden in a total at the end.
        const int32 pendingBefore = pendingElsewhere();
        MediaBrowserConfiguration configuration("SelectRestore");
        RecordingClient client;
        configuration.setClient(&client);
        int32 shown = 0;
        UModalDialog::setRunner(
            [&](UModalDialog& dialog)
            {
                ++shown;
                // Leaves an apply fresh when the dialog ends, so closing has to deal with one that
                // may still be waiting.
                settle(configuration, "/p/Modal.trackpreset");
                if (c.confirm) pressOk(dialog);
                return c.confirm ? int32(UModalDialog::kOkTag) : int32(UModalDialog::kCancelTag);
            });
        WzMedia::SelectDialogs::setPopupRunner(
            [&](UWindow& popup)
            {
                ++shown;
                settle(configuration, "/p/Popup.trackpreset");
                popup.dispose();
            });
        FPath* answer = c.location ? WzMedia::SelectDialogs::selectLocation(&configuration, c.mode, c.placement)
                                   : WzMedia::SelectDialogs::selectMedia(&configuration, c.mode, c.placement);
        EXPECT_EQ(configuration.getClient(), &client);
        EXPECT_EQ(shown, c.mode == 2 ? 0 : 1);
        if (answer) answer->releaseRef();
        // Whatever is left pending went with the state.
        gNow += 1000;
        idlePass();
        // A timer that outlived the dialog's state would still be counted here.
        EXPECT_EQ(UMessageTimer::countPending(), pendingBefore);
    }
}

TEST_F(SelectDialogsTest, MoreAndLessStepThroughTheExtendedPartAndTheTree)
{
    MediaBrowserConfiguration configuration("SelectMoreLess");
    // Both flags start off whatever the configuration's defaults are, so the steps begin with the
    // extended part and the tree closed.
    configuration.flags &= ~(0x200u | 0x4u);
    WzMedia::SelectController controller(&configuration);
    UValue* select = controller.findValue("select");
    UValue* tree = controller.findValue("tree");
    // Sends a key command as a message. With "ask" it only inquires whether the command is
    // understood, otherwise it carries it out; the result says whether the controller took it.
    const auto key = [&](const char* category, const char* name, bool ask)
    {
        FMessage message(ask ? "CanInterpret" : "Interpret");
        message.setObject("Action", new GAction(category, name), 1);
        return controller.notify(message);
    };
    EXPECT_TRUE(key("Navigate", "More", true));
    EXPECT_EQ(select->getValue(), 0) << "asking does nothing";
    // From (select, tree) = (0, 0), More gives (1, 0) and then (1, 1), and Less goes back through
    // (1, 0) to (0, 0). The tree opens last and closes first, and flag 0x200 follows "select", not
    // "tree".
    const struct
    {
        const char* name;
        int32 select;
        int32 tree;
        bool flag;
    } steps[] = {
        {"More", 1, 0, true}, {"More", 1, 1, true}, {"Less", 1, 0, true}, {"Less", 0, 0, false},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        EXPECT_TRUE(key("Navigate", step.name, false));
        EXPECT_EQ(select->getValue(), step.select);
        EXPECT_EQ(tree->getValue(), step.tree);
        EXPECT_EQ(configuration.hasFlag(0x200), step.flag);
    }
    // "select" off takes the tree with it; the open-browser keys toggle it.
    select->setValue(1);
    tree->setValue(1);
    // Starting from (1, 1), the toggle closes "select" and must take the tree along: a tree open
    // without the extended part is a state the steps above never produce.
    EXPECT_TRUE(key("Preset", "Open Browser", false));
    EXPECT_EQ(select->getValue(), 0);
    EXPECT_EQ(tree->getValue(), 0);
    // The second key command works on the same toggle and opens "select" again.
    EXPECT_TRUE(key("Project", "Track Presets: Open Browser", false));
    EXPECT_EQ(select->getValue(), 1);
    EXPECT_FALSE(key("Navigate", "Sideways", true)) << "not ours";
}

TEST_F(SelectDialogsTest, APopupPlacedNearTheScreenEdgeStaysOnTheScreen)
{
    MediaBrowserConfiguration configuration("SelectAtTheEdge");
    URect screen;
    ASSERT_TRUE(UDesktop::getScreenRect(0, screen, true));
    // An empty rectangle 20 units in from the right and bottom edges: a pop-up larger than that,
    // opened at this corner, would stick out of the screen.
    const URect placement(screen.right - 20, screen.bottom - 20, screen.right - 20, screen.bottom - 20);
    URect framed;
    WzMedia::SelectDialogs::setPopupRunner(
        [&](UWindow& popup)
        {
            // Read while the pop-up is open, before it is disposed.
            framed = popup.getFrameRect();
            popup.dispose();
        });
    FPath* answer = WzMedia::SelectDialogs::selectMedia(&configuration, WzMedia::kSelectPopup, &placement);
    EXPECT_EQ(answer, nullptr);
    // An untouched, empty rectangle could pass the bounds checks below, so this shows that a real
    // window was measured.
    EXPECT_GT(framed.getWidth(), 0);
    EXPECT_GE(framed.left, screen.left);
    EXPECT_GE(framed.top, screen.top);
    EXPECT_LE(framed.right, screen.right);
    EXPECT_LE(framed.bottom, screen.bottom);
    EXPECT_LT(framed.left, placement.left) << "moved in from the edge";
}

// ---------------------------------------------------------------------------
// The create-media dialog

namespace
{

// Adds an attribute set for the dialog to edit and a real folder on disk, since whether a file
// exists decides if the dialog asks. The dialog reads its input from the set and leaves the chosen
// name there.
class CreateMediaDialogTest : public SelectDialogsTest
{
protected:
    void SetUp() override
    {
        SelectDialogsTest::SetUp();
        attributes = new WzMedia::PAttributes;
        // The dialog works on this very set, so what it writes can be read back through
        // "attributes".
        configuration.editedAttributes = attributes;
        std::filesystem::create_directories(folder.at("loops"));
    }
    void TearDown() override
    {
        // Released through the fixture's own pointer, so a test may set the configuration's
        // pointer to null without losing the set.
        attributes->release();
        SelectDialogsTest::TearDown();
    }
    void setFilePath(const std::string& native)
    {
        attributes->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(pathOf(native))), 0);
    }
    // The two marker texts keep a missing name and one of the wrong kind apart from any expected
    // file name, including an empty one.
    std::string fileName()
    {
        Variant value;
        if (attributes->getAttribute("FileName", value) != Veltraxon::kResultOk) return "<none>";
        if (value.getKind() != Variant::kString16 || !value.string16) return "<not a text>";
        return AttributeTesting::utf8(Veltraxon::String(value.string16));
    }
    static void touch(const std::string& native) { std::ofstream(native) << "x"; }
    // Each run answers the next of the answers (true OK).
    void answerRuns(std::vector<bool> answers)
    {
        runs = 0;
        UModalDialog::setRunner(
            [this, answers](UModalDialog& dialog)
            {
                // Beyond the end of the list the answer is Cancel, so a dialog that keeps coming
                // back ends the test with a wrong count in "runs" and does not loop for ever.
                const bool ok = runs < static_cast<int32>(answers.size()) && answers[static_cast<size_t>(runs)];
                ++runs;
                if (ok) pressOk(dialog);
                return ok ? int32(UModalDialog::kOkTag) : int32(UModalDialog::kCancelTag);
            });
    }

    MediaBrowserConfiguration configuration{"CreateTest"};
    WzMedia::PAttributes* attributes = nullptr;
    int32 runs = 0;
};

} // namespace

TEST_F(CreateMediaDialogTest, AnExistingFileAsksAndEachAnswerDoesWhatItSays)
{
    const std::string existing = folder.at("loops/Groove.mid");
    touch(existing);
    // "answer" is the alert button pressed, "runs" the OK or Cancel of each dialog, "same" whether
    // the existing path is kept, and "shown" how often the dialog must appear.
    const struct
    {
        const char* what;
        int32 answer;
        std::vector<bool> runs;
        bool same;
        int32 shown;
    } cases[] = {
        {"Overwrite", 1, {true}, true, 1},
        {"Make Unique Name", 3, {true}, false, 1},
        {"Cancel shows the dialog again", 2, {true, false}, false, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row starts again from the existing file, whatever name the row before left in the
        // set.
        setFilePath(existing);
        questions.clear();
        alertAnswer = c.answer;
        answerRuns(c.runs);
        FPath* answer = WzMedia::runCreateMediaDialog(&configuration);
        EXPECT_EQ(runs, c.shown);
        ASSERT_FALSE(questions.empty());
        EXPECT_EQ(questions.front(), "File Exists !\nGroove.mid");
        if (c.answer == 2)
        {
            // The first OK leads to the question, its Cancel brings the dialog back, and the
            // second run cancels that: two runs and a null answer. The checks of a chosen path do
            // not apply.
            EXPECT_EQ(answer, nullptr);
            continue;
        }
        ASSERT_NE(answer, nullptr);
        const std::string chosen = nativeOf(answer);
        if (c.same)
            EXPECT_EQ(chosen, existing);
        else
        {
            EXPECT_NE(chosen, existing);
            // The new name must stay in the same folder and be free. The dialog only chooses it;
            // no file is created here.
            EXPECT_EQ(std::filesystem::path(chosen).parent_path(), std::filesystem::path(existing).parent_path());
            EXPECT_FALSE(std::filesystem::exists(chosen));
        }
        // The set's file name follows the final path, so after Make Unique Name it holds the new
        // name and not the one first entered.
        EXPECT_EQ(fileName(), std::filesystem::path(chosen).filename().string());
        EXPECT_EQ(configuration.flags & 0x40040u, 0x40040u) << "save mode and drives";
        EXPECT_EQ(configuration.flags & 0x6000u, 0u);
        answer->releaseRef();
    }
}

TEST_F(CreateMediaDialogTest, TheAlertOffersOverwriteCancelAndMakeUniqueNameInThatOrder)
{
    const std::string existing = folder.at("loops/Order.mid");
    touch(existing);
    setFilePath(existing);
    std::vector<std::string> buttons;
    // The presenter has no captures, so it reaches the list through a static pointer, set anew
    // below for this run's local list.
    static std::vector<std::string>* seen = nullptr;
    seen = &buttons;
    const FAlertHost::Presenter kept = UAlert::setPresenter(
        [](const FAlertRequest& request)
        {
            // A missing button is recorded as an empty text, so the list has three entries in
            // button order and a gap would show.
            for (const char16* text : {request.button1, request.button2, request.button3})
                seen->push_back(AttributeTesting::utf8(Veltraxon::String(text ? text : u"")));
            // Button 1 is Overwrite, which ends the dialog after the single OK scripted below.
            return int32(1);
        });
    answerRuns({true});
    FPath* answer = WzMedia::runCreateMediaDialog(&configuration);
    // Put back before the checks: the static pointer refers to a local list that ends with this
    // test.
    UAlert::setPresenter(kept);
    EXPECT_EQ(buttons, (std::vector<std::string>{"Overwrite", "Cancel", "Make Unique Name"}));
    if (answer) answer->releaseRef();
}

TEST_F(CreateMediaDialogTest, AFileTypeForcesItsExtension)
{
    FFileType type(u"Test Loop", u"TLOP", u"tloop", u"tloop");
    configuration.fileType = &type;
    // The path carries another extension than the type's. The check below looks at the last
    // extension only, not at what becomes of ".txt".
    setFilePath(folder.at("loops/Typed.txt"));
    answerRuns({true});
    FPath* answer = WzMedia::runCreateMediaDialog(&configuration);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(std::filesystem::path(nativeOf(answer)).extension().string(), ".tloop");
    EXPECT_TRUE(questions.empty()) << "no file there, nothing asked";
    answer->releaseRef();
}

TEST_F(CreateMediaDialogTest, CancelAnswersNullAndLeavesTheFileName)
{
    attributes->setAttribute("FileName", Variant(u"Before"), 0);
    // Changes the set as a user's typing would and then cancels, so the dialog has something to
    // take back.
    UModalDialog::setRunner(
        [this](UModalDialog&)
        {
            // The inspector writes the typed name into the set.
            attributes->setAttribute("FileName", Variant(u"Typed"), 0);
            attributes->removeAttribute("FilePath");
            return int32(UModalDialog::kCancelTag);
        });
    EXPECT_EQ(WzMedia::runCreateMediaDialog(&configuration), nullptr);
    EXPECT_EQ(fileName(), "Before");

    // Incomplete input (no folder chosen, no path) shows the dialog again
    // without a question, until the user cancels.
    questions.clear();
    // The path was removed by the runner above. Both OKs therefore have nothing complete to
    // confirm, and only the third run, a Cancel, ends it: three runs.
    answerRuns({true, true, false});
    EXPECT_EQ(WzMedia::runCreateMediaDialog(&configuration), nullptr);
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(questions.empty());

    // Nothing to create: nothing shown.
    configuration.editedAttributes = nullptr;
    answerRuns({true});
    EXPECT_EQ(WzMedia::runCreateMediaDialog(&configuration), nullptr);
    // Setting up the answers put the counter back to 0, so any dialog shown for a missing
    // attribute set would be counted.
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(WzMedia::runCreateMediaDialog(nullptr), nullptr);
}

TEST_F(CreateMediaDialogTest, TheTypedNameGoesIntoTheFolderAndAnEmptyOneShowsTheDialogAgain)
{
    // No folder chosen in the tree: the folder the configuration starts in.
    configuration.folder = folder.at("loops");
    FFileType type(u"Test Loop", u"TLOP", u"tloop", u"tloop");
    configuration.fileType = &type;
    // One text for each time the dialog appears: the empty one must be refused, the second one
    // accepted.
    std::vector<std::string> typed = {"", "Night Groove"};
    runs = 0;
    UModalDialog::setRunner(
        [&](UModalDialog& dialog)
        {
            auto* browser = dynamic_cast<WzMedia::MediaBrowserController*>(dialog.getController());
            EXPECT_NE(browser, nullptr) << "the dialog's controller is the browser";
            // Cancels when the controller is not the expected one or the texts have run out, so a
            // dialog that refuses both names cannot loop.
            if (!browser || runs >= static_cast<int32>(typed.size())) return int32(UModalDialog::kCancelTag);
            auto* name = dynamic_cast<UStringValue*>(browser->getInspector()->findValue("fileName"));
            EXPECT_NE(name, nullptr);
            // Goes through the inspector's value, as typing would, so the name has to find its way
            // from there into the chosen path.
            if (name) name->setString(Veltraxon::String(typed[static_cast<size_t>(runs)].c_str()).text16());
            ++runs;
            pressOk(dialog);
            return int32(UModalDialog::kOkTag);
        });
    FPath* answer = WzMedia::runCreateMediaDialog(&configuration);
    EXPECT_EQ(runs, 2) << "the empty name showed the dialog again";
    EXPECT_TRUE(questions.empty()) << "without a question";
    ASSERT_NE(answer, nullptr);
    // Built from the configured folder, the typed name and the type's extension: "Night Groove"
    // becomes "Night Groove.tloop".
    EXPECT_EQ(nativeOf(answer), folder.at("loops/Night Groove.tloop"));
    EXPECT_EQ(fileName(), "Night Groove.tloop");
    answer->releaseRef();
}

// Plays the keys through the dialog window, so they reach the field by way of the focus. A focus
// set elsewhere would lose the typed letters or the closing key.
TEST_F(CreateMediaDialogTest, TheFileNameFieldHasTheKeysReturnInItConfirmsAndEscapeInItCancels)
{
    configuration.folder = folder.at("loops");
    const struct
    {
        const char* what;
        UKeyCode key;
        bool confirmed;
    } cases[] = {{"Return", UKeyCode(u'\r', UKeyCode::kReturn, 0), true},
                 {"Escape", UKeyCode(0x1B, UKeyCode::kEscape, 0), false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The confirmed round leaves "Riff" in the set; without removing it, the Escape round
        // could not show that its own typing was dropped.
        attributes->removeAttribute("FileName");
        bool sawField = false;
        bool endedConfirmed = false;
        bool closing = false;
        int32 shown = 0;
        UModalDialog::setRunner(
            [&](UModalDialog& dialog)
            {
                // Once only: a dialog shown again ends as cancelled.
                if (shown++ > 0) return int32(UModalDialog::kCancelTag);
                auto* browser = dynamic_cast<WzMedia::MediaBrowserController*>(dialog.getController());
                UView* field = browser ? browser->getInspector()->getFileNameField() : nullptr;
                // The field must be named as the initial focus and also really have it, since keys
                // are delivered to where the focus is.
                sawField = field && dialog.getInitialFocus() == field &&
                           UController::instance().getFocusView() == static_cast<CmObject*>(field);
                // What the user types lands in the field.
                for (const char16 letter : std::u16string(u"Riff"))
                    dialog.deliverKey(UKeyCode(letter, 0, 0), true);
                // A message may be waiting for the dialog before the key. Comparing before and
                // after makes sure that it was the key that queued one.
                const bool closingBefore = FMessenger::instance()->hasMessages(&dialog);
                dialog.deliverKey(c.key, true);
                closing = !closingBefore && FMessenger::instance()->hasMessages(&dialog);
                auto* standard = dynamic_cast<UStandardDialog*>(&dialog);
                // Read from the dialog and not from the key sent, so the returned tag is the
                // dialog's own verdict.
                endedConfirmed = standard && !standard->isCancelled();
                return int32(endedConfirmed ? UModalDialog::kOkTag : UModalDialog::kCancelTag);
            });
        FPath* answer = WzMedia::runCreateMediaDialog(&configuration);
        EXPECT_TRUE(sawField) << "the file name field is the dialog's initial focus";
        EXPECT_EQ(endedConfirmed, c.confirmed);
        // Not being confirmed is no proof for Escape, as a key that did nothing would look the
        // same. The message queued for the dialog shows that it is closing.
        if (!c.confirmed) EXPECT_TRUE(closing) << "Escape in the field closes the dialog, not only the typing";
        EXPECT_EQ(shown, 1);
        if (c.confirmed)
        {
            // No file type is set here, so the typed name is used without an added extension.
            EXPECT_EQ(nativeOf(answer), folder.at("loops/Riff"));
            EXPECT_EQ(fileName(), "Riff");
        }
        else
        {
            EXPECT_EQ(answer, nullptr);
            // The name was absent before the dialog, so cancelling must leave it absent, not
            // empty.
            EXPECT_EQ(fileName(), "<none>") << "the typed name is not kept";
        }
        if (answer) answer->releaseRef();
    }
}
