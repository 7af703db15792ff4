// The event viewer under the real mouse and keys on an X server, in an event
// editor window: a time edit controller with one edit unit controller over
// the viewer. xdotool and the fake pointer drive the gestures through the
// viewer's own handling: a border drag sizes a note, a drag on the ruler's
// part tab sizes the part, a drag moves the selection and with the copy key
// copies it, a drag right of the selection repeats it, a click with the
// split keys splits a note, and "Repeat" without a count asks in a modal
// "Repeat Events" dialog answered by clicks. Each gesture is one step
// of the editor's own undo history, taken back and brought again by its
// Undo and Redo keys.

#include "editors/timeview/prepeateventmanipulator.h"
#include "editors/timeview/psizeeventmanipulator.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tools/gtool.h"
#include "tessel/tests/editors/controllers/editorwindowx11testing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace ViewerTesting;

namespace
{

class X11ViewerTest : public EditorWindowX11Testing::X11EditorWindowTest
{
protected:
    void SetUp() override
    {
        X11EditorWindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(openWindow(), nullptr);
        ASSERT_NE(viewer(), nullptr) << "the unit's viewer is in the window";
    }
    std::string displayName() { return EditorWindowX11Testing::editorWindowServer().getDisplayName(); }
};

} // namespace

TEST_F(X11ViewerTest, ARealBorderDragSizesTheNoteInOneUndoStep)
{
    int32 y = 0;
    viewer()->yOfValue(5, y);
    y += 5;
    const int32 border = pixelOf(20.0);
    int presses = 0;
    bool tracked = false;
    viewer()->makeManipulator = [&](const Veltraxon::Point& where) -> GManipulator*
    {
        if (std::abs(where.x - border) > 3) return nullptr;
        ++presses;
        tracked = true;
        const URect bar(pixelOf(10.0), y - 5, border, y + 5);
        return new PSizeEventManipulator(viewer(), where, GSizeManipulator::kRight, bar, URect(), note, false,
                                         nullptr);
    };
    ASSERT_EQ(xdotoolBeside("mousemove " + at(border, y) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(border + 30, y) + " sleep 0.2 mousemove " + at(border + 50, y) +
                            " sleep 0.5 mouseup 1"),
              0);
    ASSERT_TRUE(pumpUntil([&] { return tracked && root->history->countUndo() == 1; }))
        << "presses " << presses << ", steps " << root->history->countUndo();
    EXPECT_EQ(presses, 1);
    // Five seconds longer, snapped to the second grid.
    EXPECT_NEAR(note->getLength(), 15.0, 1e-6);
    EXPECT_DOUBLE_EQ(note->getStart(), 10.0);
    EXPECT_TRUE(undoneAndRedoneByKeys(
        "Size Events", [&] { return std::abs(note->getLength() - 10.0) < 1e-9 && note->getStart() == 10.0; },
        [&] { return std::abs(note->getLength() - 15.0) < 1e-6 && note->getStart() == 10.0; }));
}

TEST_F(X11ViewerTest, ADragOnTheRulersPartTabSizesThePartInOneStep)
{
    part->length = 30.0;
    partContext->refresh();
    viewer()->setViewerFlag(MTimeView::kPartBordersShown, true);
    PTimeScaleView* ruler = editor->getRuler();
    ASSERT_NE(ruler, nullptr) << "the editor window's ruler";
    ruler->setHook(viewer());
    URect leftTab, rightTab;
    ASSERT_TRUE(viewer()->computeScaleTabs(ruler, leftTab, rightTab));
    auto onRuler = [&](int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        ruler->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    };
    const int32 x = (rightTab.left + rightTab.right) / 2;
    const int32 y = (rightTab.top + rightTab.bottom) / 2;
    ASSERT_EQ(xdotoolBeside("mousemove " + onRuler(x, y) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            onRuler(x + 20, y) + " sleep 0.2 mousemove " + onRuler(x + 50, y) +
                            " sleep 0.5 mouseup 1"),
              0);
    const bool sized = pumpUntil([&] { return root->history->countUndo() == 1; });
    if (!sized) ruler->setHook(nullptr);
    ASSERT_TRUE(sized) << "part length " << part->length;
    EXPECT_NEAR(part->length, 35.0, 1e-6);
    EXPECT_DOUBLE_EQ(part->start, 0.0);
    // The edited part's own change is the editor's step.
    EXPECT_TRUE(undoneAndRedoneByKeys(
        "Size Part", [&] { return part->length == 30.0 && part->start == 0.0; },
        [&] { return std::abs(part->length - 35.0) < 1e-6 && part->start == 0.0; }));
    ruler->setHook(nullptr);
}

TEST_F(X11ViewerTest, ARealDragOfTheSelectionMovesItInTimeAndValueInOneStep)
{
    auto* tool = new GSelectTool;
    viewer()->setTool(tool);
    tool->releaseRef();
    viewer()->getSelection()->add(note);
    int32 y = 0;
    viewer()->yOfValue(5, y);
    y += 5;
    int32 higher = 0;
    viewer()->yOfValue(7, higher);
    higher += 5;
    const std::string name = displayName();
    const Veltraxon::Point from = screen(pixelOf(12.0), y);
    const Veltraxon::Point to = screen(pixelOf(17.0), higher);
    std::atomic<bool> released{false};
    std::thread pointer(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QuivraTesting::fakeMotion(name, from.x, from.y);
            QuivraTesting::fakeButton(name, 1, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            for (int step = 1; step <= 10; ++step)
            {
                QuivraTesting::fakeMotion(name, from.x + (to.x - from.x) * step / 10,
                                          from.y + (to.y - from.y) * step / 10);
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QuivraTesting::fakeButton(name, 1, false);
            released = true;
        });
    const bool moved = pumpUntil([&] { return released.load() && root->history->countUndo() == 1; }, 15);
    pointer.join();
    ASSERT_TRUE(moved) << "start " << note->getStart() << ", value " << note->getVertical();
    EXPECT_NEAR(note->getStart(), 15.0, 1e-6);
    EXPECT_EQ(note->getVertical(), 7);
    // A later edit of a part the editor does not show stays out of its
    // history: its Undo takes the move back and leaves that edit.
    ASSERT_TRUE(editElsewhere());
    ASSERT_EQ(root->history->countUndo(), 2);
    EXPECT_TRUE(undoneAndRedoneByKeys(
        "Move Events", [&] { return note->getStart() == 10.0 && note->getVertical() == 5; },
        [&] { return std::abs(note->getStart() - 15.0) < 1e-6 && note->getVertical() == 7; }));
    EXPECT_EQ(elsewhereContent->count(), 1) << "the other part's edit stays";
    EXPECT_EQ(titleOf(root->history->getUndoAction()), "Move Events");
}

// The same drag with the copy key (Ctrl) held leaves the note where it was
// and adds a copy at the drop, as one undo step.
TEST_F(X11ViewerTest, ARealDragWithTheCopyKeyHeldCopiesTheSelectionInOneStep)
{
    // The program's copy key, as its start-up registers it.
    GTool::registerDragModifiers(UController::kCommand, 0, 0);
    auto* tool = new GSelectTool;
    viewer()->setTool(tool);
    tool->releaseRef();
    viewer()->getSelection()->add(note);
    int32 y = 0;
    viewer()->yOfValue(5, y);
    y += 5;
    const std::string name = displayName();
    const Veltraxon::Point from = screen(pixelOf(12.0), y);
    const Veltraxon::Point to = screen(pixelOf(17.0), y);
    std::atomic<bool> released{false};
    std::thread pointer(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QuivraTesting::fakeMotion(name, from.x, from.y);
            QuivraTesting::runWithDisplay(name, "xdotool keydown ctrl");
            QuivraTesting::fakeButton(name, 1, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            for (int step = 1; step <= 10; ++step)
            {
                QuivraTesting::fakeMotion(name, from.x + (to.x - from.x) * step / 10, from.y);
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QuivraTesting::fakeButton(name, 1, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QuivraTesting::runWithDisplay(name, "xdotool keyup ctrl");
            released = true;
        });
    const bool copied = pumpUntil([&] { return released.load() && root->history->countUndo() == 1; }, 15);
    pointer.join();
    // Whatever happened, the next test starts without Ctrl held.
    QuivraTesting::runWithDisplay(name, "xdotool keyup ctrl");
    ASSERT_TRUE(copied) << "events " << events().size();
    EXPECT_DOUBLE_EQ(note->getStart(), 10.0) << "the original stays";
    const std::vector<MEvent*> after = events();
    ASSERT_EQ(after.size(), 2u);
    MEvent* copy = after[0] == note ? after[1] : after[0];
    EXPECT_NEAR(copy->getStart(), 15.0, 1e-6);
    EXPECT_EQ(copy->getVertical(), 5);
    // One step takes the copy back and brings the same copy again.
    EXPECT_TRUE(undoneAndRedoneByKeys(
        "Duplicate", [&] { return events().size() == 1u && events()[0] == note && note->getStart() == 10.0; },
        [&]
        {
            const std::vector<MEvent*> now = events();
            return now.size() == 2u && std::find(now.begin(), now.end(), copy) != now.end() &&
                   note->getStart() == 10.0;
        }));
}

// A drag right from the end of the selected note, a little over two of its
// widths, repeats it twice end to end: one "Repeat" step.
TEST_F(X11ViewerTest, ARealDragRightOfTheSelectionRepeatsItInOneStep)
{
    viewer()->getSelection()->add(note);
    const int32 y = yOf(5);
    const int32 border = pixelOf(20.0);
    int presses = 0;
    viewer()->makeManipulator = [&](const Veltraxon::Point& where) -> GManipulator*
    {
        if (std::abs(where.x - border) > 3) return nullptr;
        ++presses;
        return new PRepeatEventManipulator(viewer(), where, note);
    };
    ASSERT_EQ(xdotoolBeside("mousemove " + at(border, y) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(border + 60, y) + " sleep 0.2 mousemove " + at(border + 130, y) +
                            " sleep 0.5 mouseup 1"),
              0);
    ASSERT_TRUE(pumpUntil([&] { return root->history->countUndo() == 1; }))
        << "presses " << presses << ", events " << events().size();
    EXPECT_EQ(presses, 1);
    auto repeated = [&]
    {
        const std::vector<MEvent*> now = events();
        if (now.size() != 3u || now[0] != note || note->getStart() != 10.0) return false;
        for (size_t i = 1; i < now.size(); ++i)
            if (std::abs(now[i]->getStart() - (10.0 + 10.0 * double(i))) > 1e-6 ||
                std::abs(now[i]->getLength() - 10.0) > 1e-6 || now[i]->getVertical() != 5)
                return false;
        return true;
    };
    EXPECT_TRUE(repeated()) << "events " << events().size();
    EXPECT_TRUE(undoneAndRedoneByKeys(
        "Repeat", [&] { return events().size() == 1u && events()[0] == note; }, repeated));
}

// A quick click on a note (press and release read together) selects it and
// starts no drag: a drag begun then would wait for a release that had
// already come.
TEST_F(X11ViewerTest, AQuickClickOnANoteSelectsItWithoutStartingADrag)
{
    auto* tool = new GSelectTool;
    viewer()->setTool(tool);
    tool->releaseRef();
    int32 y = 0;
    viewer()->yOfValue(5, y);
    y += 5;
    // Both button records are on the server before the window reads either.
    ASSERT_EQ(xdotool("mousemove " + at(pixelOf(15.0), y) + " click 1"), 0);
    ASSERT_TRUE(pumpUntil([&] { return viewer()->getSelection()->contains(note); }));
    // The press is over: nothing is left tracking the pointer.
    EXPECT_EQ(UController::instance().getMouseButtons(), 0);
    EXPECT_EQ(root->history->countUndo(), 0);
    EXPECT_EQ(undoTitle(), "");
    EXPECT_DOUBLE_EQ(note->getStart(), 10.0);
}

// With the select tool's "Split Event" keys (Alt here) held, a real click
// on the note cuts it in two at the click, as one "Split" step.
TEST_F(X11ViewerTest, ARealClickWithTheSplitKeysHeldSplitsTheNoteInOneStep)
{
    GTool::setSelectToolModifier("Split Event", UController::kOption);
    auto* tool = new GSelectTool;
    viewer()->setTool(tool);
    tool->releaseRef();
    // The press goes to the event image, as in the program's viewers.
    viewer()->makeManipulator = [&](const Veltraxon::Point& where)
    { return viewer()->MTimeView::createManipulator(tool, where); };
    int32 y = 0;
    viewer()->yOfValue(5, y);
    y += 5;
    const std::string name = displayName();
    ASSERT_EQ(xdotoolBeside("mousemove " + at(pixelOf(15.0), y) +
                            " sleep 0.3 keydown alt sleep 0.2 click 1 sleep 0.2 keyup alt"),
              0);
    const bool split = pumpUntil([&] { return root->history->countUndo() == 1; });
    QuivraTesting::runWithDisplay(name, "xdotool keyup alt");
    GTool::setSelectToolModifier("Split Event", 0);
    ASSERT_TRUE(split) << "events " << events().size();
    const std::vector<MEvent*> pieces = events();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_DOUBLE_EQ(pieces[0]->getStart(), 10.0);
    EXPECT_NEAR(pieces[0]->getLength(), 5.0, 1e-6);
    EXPECT_NEAR(pieces[1]->getStart(), 15.0, 1e-6);
    EXPECT_NEAR(pieces[1]->getStart() + pieces[1]->getLength(), 20.0, 1e-6);
    auto cutAt15 = [&]
    {
        const std::vector<MEvent*> now = events();
        return now.size() == 2u && std::abs(now[0]->getLength() - 5.0) < 1e-6 &&
               std::abs(now[1]->getStart() - 15.0) < 1e-6 &&
               std::abs(now[1]->getStart() + now[1]->getLength() - 20.0) < 1e-6;
    };
    EXPECT_TRUE(undoneAndRedoneByKeys(
        "Split",
        [&]
        {
            const std::vector<MEvent*> now = events();
            return now.size() == 1u && now[0] == note && note->getStart() == 10.0 &&
                   std::abs(note->getLength() - 10.0) < 1e-9;
        },
        cutAt15));
}

namespace
{

// Edit methods that note the copy mode of every copy they make.
class CopyModeMethods : public ViewEditMethods
{
public:
    bool duplicateObjects(MRoot* root, const CmContainer& source, CmContainer& destination,
                          int32 mode) override
    {
        modes.push_back(mode);
        return ViewEditMethods::duplicateObjects(root, source, destination, mode);
    }
    std::vector<int32> modes;
};

// On the idle passes of a modal run: the drawn modal window on the server
// and where its buttons and its check box are, for the helper thread that
// plays the user.
class ModalWatch : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        auto* dialog =
            dynamic_cast<UModalDialog*>(static_cast<UWindow*>(UController::instance().getModalWindow()));
        if (!dialog || !dialog->isVisible() ||
            !UPlatformDisplay::get().getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
            return true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (int32 tag : {UModalDialog::kOkTag, UModalDialog::kCancelTag})
                if (UControl* button = dialog->findControlByTag(tag)) centres[tag] = centreOf(button, false);
            if (UCheckBox* check = findCheckBox(dialog)) centres[kCheckBox] = centreOf(check, true);
        }
        native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
        return true;
    }
    // The place to click in the dialog's window; the box of a check box
    // sits at its left.
    static Veltraxon::Point centreOf(UControl* control, bool atLeft)
    {
        Veltraxon::Point where(0, 0);
        control->frameToWindow(where);
        return Veltraxon::Point(where.x + (atLeft ? 8 : control->getWidth() / 2),
                                where.y + control->getHeight() / 2);
    }
    static UCheckBox* findCheckBox(UView* view)
    {
        for (int32 i = 0, n = view->countSubViews(); i < n; ++i)
        {
            UView* child = view->getSubView(i);
            if (auto* check = dynamic_cast<UCheckBox*>(child)) return check;
            if (UCheckBox* inside = findCheckBox(child)) return inside;
        }
        return nullptr;
    }
    std::string click(int32 which)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const Veltraxon::Point at = centres[which];
        return "xdotool mousemove --window " + std::to_string(native.load()) + " " + std::to_string(at.x) +
               " " + std::to_string(at.y) + " click 1";
    }
    unsigned long waitForWindow()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (native.load() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return native.load();
    }
    static constexpr int32 kCheckBox = 1000;
    std::atomic<unsigned long> native{0};

private:
    std::mutex mutex;
    std::map<int32, Veltraxon::Point> centres;
};

} // namespace

TEST_F(X11ViewerTest, TheRepeatEventsDialogIsAModalWindowAnsweredByClicks)
{
    // "Repeat" without a count, chosen as from the menu (the command goes to
    // the editor window), asks on the server: OK makes one copy (the count
    // offered), a click on "Shared Copies" first makes it a shared one,
    // Cancel makes none.
    CopyModeMethods recording;
    part->methods = &recording;
    viewer()->getSelection()->add(note);
    const std::string name = displayName();
    struct Case
    {
        const char* what;
        bool clickShared;
        int32 button;
        int32 answer;
        int32 copyMode; // of the selection's copy, -1: none
    };
    const Case cases[] = {
        {"OK", false, UModalDialog::kOkTag, 1, 0},
        {"shared, then OK", true, UModalDialog::kOkTag, 1, 1},
        {"Cancel", true, UModalDialog::kCancelTag, -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        recording.modes.clear();
        ModalWatch watch;
        UController::instance().addIdleClient(&watch);
        std::string state;
        std::thread user(
            [&]
            {
                const unsigned long dialog = watch.waitForWindow();
                if (dialog == 0) return;
                QuivraTesting::runWithDisplay(name, "xprop -id " + std::to_string(dialog) + " _NET_WM_STATE",
                                              &state);
                if (c.clickShared) QuivraTesting::runWithDisplay(name, watch.click(ModalWatch::kCheckBox));
                QuivraTesting::runWithDisplay(name, watch.click(c.button));
            });
        GAction action("Edit", "Repeat");
        const int32 answer = GCommandManager::instance().interpret(&action);
        user.join();
        UController::instance().removeIdleClient(&watch);
        ASSERT_NE(watch.native.load(), 0u) << "the dialog was never drawn on the server";
        EXPECT_NE(state.find("_NET_WM_STATE_MODAL"), std::string::npos) << state;
        EXPECT_EQ(answer, c.answer);
        if (c.copyMode < 0)
        {
            EXPECT_TRUE(recording.modes.empty());
            EXPECT_EQ(root->history->countUndo(), 0);
        }
        else
        {
            ASSERT_FALSE(recording.modes.empty());
            EXPECT_EQ(recording.modes.front(), c.copyMode);
            EXPECT_EQ(root->history->countUndo(), 1);
            // The copy right after the note, taken back and brought again.
            auto repeated = [&]
            {
                const std::vector<MEvent*> now = events();
                return now.size() == 2u && now[0] == note && std::abs(now[1]->getStart() - 20.0) < 1e-6 &&
                       std::abs(now[1]->getLength() - 10.0) < 1e-6;
            };
            EXPECT_TRUE(repeated());
            EXPECT_TRUE(undoneAndRedoneByKeys(
                "Repeat", [&] { return events().size() == 1u && events()[0] == note; }, repeated));
            ASSERT_TRUE(editorHistory()->undo());
            root->history->clear();
        }
        viewer()->getSelection()->removeAll();
        viewer()->getSelection()->add(note);
    }
    part->methods = &methods;
}
