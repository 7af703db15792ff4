// The arranger editor on the shared X server, opened as the track's row
// opens it, through the controller's "editSetting", on the project built in
// code (ranges A of 4 s, B and C of 2 s; the chain A x2, B, C). The editor's
// template holds the program's counter and both lists where the program's
// skin puts them. Its lists and counter are compared with their reviewed
// pictures, and range rows dragged with the pointer onto the chain list
// become items of the chain.

#include "playordertesting.h"

#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "editors/playorder/playrangeeventsview.h"
#include "editors/playorder/playrangelistview.h"
#include "editors/playorder/pplayrangetrackcontroller.h"
#include "editors/playorder/pplayrangetrackwindow.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace PlayOrderTesting;
using QuivraTesting::XvfbServer;

namespace
{

XvfbServer& arrangerEditorServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// The first view of `root`'s tree that is a `className`.
UView* arrangerEditorFind(UView* root, const char* className)
{
    if (!root) return nullptr;
    if (root->isA(className)) return root;
    for (int32 i = 0; i < root->countSubViews(); ++i)
        if (UView* found = arrangerEditorFind(root->getSubView(i), className)) return found;
    return nullptr;
}

class X11ArrangerEditorTest : public ArrangerFixture
{
protected:
    void SetUp() override
    {
        ArrangerFixture::SetUp();
        a = addRange(u"A", 0.0, 4.0);
        b = addRange(u"B", 10.0, 2.0);
        c = addRange(u"C", 20.0, 2.0);
        setChain({{a, 2}, {b, 1}, {c, 1}});
        settle();
        XvfbServer& server = arrangerEditorServer();
        ASSERT_TRUE(server.isRunning());
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        ASSERT_EQ(xdotool("keyup shift ctrl alt"), 0);
        xDisplay = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(xDisplay, nullptr);
        UPlatformDisplay::set(xDisplay.get());
        loop = std::make_unique<Platform::EventLoop>(xDisplay.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        // The editor's part of the program's template: the counter and both
        // labeled lists at the skin's places.
        auto* chainList = new FViewNode(FViewNode::kView, "playordereditor", "", URect{8, 34, 388, 352});
        chainList->setAttribute("labels", "true");
        auto* rangeList = new FViewNode(FViewNode::kView, "playorderevents", "", URect{396, 34, 632, 352});
        rangeList->setAttribute("labels", "true");
        UGuiDescription::registerTemplate(
            PPlayRangeTrackWindow::kTemplate,
            {new FViewNode(FViewNode::kView, "playordercounter", "playordercountercontrol", URect{384, 6, 504, 26}),
             chainList, rangeList});
        CmObject* made = track->getController();
        ASSERT_TRUE(made && made->isA("PPlayRangeTrackController"));
        controller = static_cast<PPlayRangeTrackController*>(made);
    }

    void TearDown() override
    {
        UController::instance().setMouseButtons(0);
        UController::instance().setModifiers(0);
        if (PPlayRangeTrackWindow* open = PPlayRangeTrackWindow::getOpen())
            if (UWindow* window = open->getWindow()) window->close();
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(nullptr, nullptr);
        settle();
        if (controller) controller->releaseRef();
        UGuiDescription::removeTemplate(PPlayRangeTrackWindow::kTemplate);
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        ArrangerFixture::TearDown();
    }

    static void settle() { FDependencies::instance()->flushDeferred(nullptr); }

    // "editSetting" on, then the editor's window shown and drawn.
    bool openEditor()
    {
        UValue* edit = controller->getValue("editSetting");
        if (!edit) return false;
        edit->editValue(1);
        settle();
        editor = PPlayRangeTrackWindow::getOpen();
        if (!editor || !editor->getWindow()) return false;
        window = editor->getWindow();
        window->show();
        native = xDisplay->getNativeWindow(window->getPlatformWindow());
        chainList = static_cast<PlayRangeListView*>(arrangerEditorFind(editor, "PlayRangeListView"));
        rangeList = static_cast<PlayRangeEventsView*>(arrangerEditorFind(editor, "PlayRangeEventsView"));
        counter = arrangerEditorFind(editor, "CCounterControl");
        return chainList && rangeList && counter && runUntil([&] { return drawn(); });
    }

    bool drawn()
    {
        return QuivraTesting::isViewable(arrangerEditorServer().getDisplayName(), native) &&
               xDisplay->getUpdateRegion(window->getPlatformWindow())->isEmpty();
    }

    bool runUntil(const std::function<bool()>& done, int seconds = 20)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
            UController::instance().idle();
            settle();
        }
        return true;
    }

    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(arrangerEditorServer().getDisplayName(), "xdotool " + arguments);
    }

    Veltraxon::Point onScreen(UView* view, int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        view->localToGlobal(p);
        return p;
    }

    // The view's part of the window's picture.
    Platform::Image pictureOf(const Platform::Image& shot, UView* view)
    {
        const Veltraxon::Point origin = onScreen(editor, 0, 0);
        const Veltraxon::Point at = onScreen(view, 0, 0);
        const int left = at.x - origin.x, top = at.y - origin.y;
        Platform::Image part;
        part.allocate(view->getWidth(), view->getHeight());
        for (int y = 0; y < view->getHeight(); ++y)
            for (int x = 0; x < view->getWidth(); ++x)
                part.setPixel(x, y, shot.getPixel(left + x, top + y));
        return part;
    }

    // The middle of a cell's left part on the screen (cells are in the
    // client's coordinates, under the header).
    Veltraxon::Point cellOnScreen(UMatrixView* list, int32 column, int32 row)
    {
        const URect cell = list->getCellRect(column, row);
        return onScreen(list->getMatrixClient(), cell.left + 8, (cell.top + cell.bottom) / 2);
    }

    // Press, ten steps of motion, release, with `held` (an xdotool key name)
    // down throughout when given, from another thread while the loop runs
    // here (the list's drag runs in the loop's events); true once `done`
    // holds after the release.
    bool dragOnScreen(const Veltraxon::Point& from, const Veltraxon::Point& to, const std::function<bool()>& done,
                      const std::string& held = "")
    {
        const std::string name = arrangerEditorServer().getDisplayName();
        std::atomic<bool> released{false};
        std::atomic<bool> landed{false};
        std::thread pointer(
            [&]
            {
                if (!held.empty()) QuivraTesting::runWithDisplay(name, "xdotool keydown " + held);
                QuivraTesting::fakeMotion(name, from.x, from.y);
                QuivraTesting::fakeButton(name, 1, true);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                for (int step = 1; step <= 10; ++step)
                {
                    QuivraTesting::fakeMotion(name, from.x + (to.x - from.x) * step / 10,
                                              from.y + (to.y - from.y) * step / 10);
                    std::this_thread::sleep_for(std::chrono::milliseconds(40));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                QuivraTesting::fakeButton(name, 1, false);
                released = true;
                // The key stays held until the drop has landed: a loaded
                // program may take the drop after a quick key-up.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!held.empty() && !landed.load() && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (!held.empty()) QuivraTesting::runWithDisplay(name, "xdotool keyup " + held);
            });
        const bool reached = runUntil([&] { return released.load() && done(); });
        landed = true;
        pointer.join();
        return reached;
    }

    MPlayOrderList* chain() const { return track->getActiveChain(); }

    // "A2 B1 C1" for the active chain.
    std::string chainText() const
    {
        std::string text;
        for (int32 i = 0; chain() && i < chain()->count(); ++i)
        {
            if (!text.empty()) text += ' ';
            text += static_cast<char>(chain()->itemAt(i)->getEvent()->getName()[0]);
            text += std::to_string(chain()->itemAt(i)->getRepeats());
        }
        return text;
    }

    MPlayRangeEvent* a = nullptr;
    MPlayRangeEvent* b = nullptr;
    MPlayRangeEvent* c = nullptr;
    std::unique_ptr<Platform::Display> xDisplay;
    std::unique_ptr<Platform::EventLoop> loop;
    PPlayRangeTrackController* controller = nullptr;
    PPlayRangeTrackWindow* editor = nullptr;
    UWindow* window = nullptr;
    unsigned long native = 0;
    PlayRangeListView* chainList = nullptr;
    PlayRangeEventsView* rangeList = nullptr;
    UView* counter = nullptr;
};

} // namespace

// The editor opened from "editSetting" while play order plays the chain's
// first item shows the chain's three rows with the marker on the first, the
// three ranges, and the counter at the first of A's two repeats, as
// reviewed.
TEST_F(X11ArrangerEditorTest, TheEditorFromEditSettingShowsBothListsAndTheCounter)
{
    ASSERT_NE(chainEngine(), nullptr);
    ASSERT_TRUE(openEditor());
    EXPECT_EQ(chainList->getRowCount(), 3);
    EXPECT_EQ(rangeList->getRowCount(), 3);
    UValue* repeats = controller->getValue("playordercounter");
    ASSERT_NE(repeats, nullptr);
    // Off the window: a row under the pointer could light up.
    ASSERT_EQ(xdotool("mousemove 1279 1023"), 0);
    ASSERT_TRUE(runUntil(
        [&]
        {
            return chainList->getListDefinition()->getMarkedRow() == 0 && repeats->isEnabled() &&
                   repeats->getMax() - repeats->getMin() == 1 && drawn();
        }))
        << "marked row " << chainList->getListDefinition()->getMarkedRow() << ", counter "
        << repeats->isEnabled();
    Platform::Image shot;
    ASSERT_TRUE(QuivraTesting::grabWindow(arrangerEditorServer().getDisplayName(), native, shot));
    const struct
    {
        UView* view;
        const char* name;
    } pictures[] = {{chainList, "arranger-editor-chain"},
                    {rangeList, "arranger-editor-ranges"},
                    {counter, "arranger-editor-counter"}};
    for (const auto& picture : pictures)
        EXPECT_EQ(QuivraTesting::compareWithReference(pictureOf(shot, picture.view), QUIVRA_EDITORS_TEST_DATA,
                                                      picture.name),
                  "")
            << picture.name;
}

// Range rows dragged with the pointer below the chain list's last row are
// appended (the last item's own range adds a repeat to it); onto a row they
// go in before that row's item.
TEST_F(X11ArrangerEditorTest, RangeRowsDraggedOntoTheChainListBecomeItems)
{
    ASSERT_TRUE(openEditor());
    const int32 rows = chainList->getRowCount();
    const URect last = chainList->getCellRect(PlayRangeListMatrixDef::kNameColumn, rows - 1);
    const Veltraxon::Point below =
        onScreen(chainList->getMatrixClient(), last.left + 8, last.bottom + last.getHeight() * 2);
    ASSERT_TRUE(dragOnScreen(cellOnScreen(rangeList, 2, 2), below, [&] { return chainText() != "A2 B1 C1"; }))
        << chainText();
    EXPECT_EQ(chainText(), "A2 B1 C2");
    ASSERT_TRUE(dragOnScreen(cellOnScreen(rangeList, 2, 1),
                             cellOnScreen(chainList, PlayRangeListMatrixDef::kNameColumn, 0),
                             [&] { return chain()->count() == 4; }))
        << chainText();
    EXPECT_EQ(chainText(), "B1 A2 B1 C2");
}

// A chain row dragged below the last row moves its item there; with Alt,
// the program's copy key, held through the drag it copies it, one undo step
// each.
TEST_F(X11ArrangerEditorTest, ChainRowsDraggedMoveOrWithAltCopyTheirItems)
{
    struct Case
    {
        const char* held;
        const char* chain;
    };
    for (const Case& test : {Case{"", "B1 C1 A2"}, Case{"alt", "A2 B1 C1 A2"}})
    {
        SCOPED_TRACE(test.held);
        setChain({{a, 2}, {b, 1}, {c, 1}});
        settle();
        if (!window) ASSERT_TRUE(openEditor());
        ASSERT_TRUE(runUntil([&] { return chainList->getRowCount() == 3 && drawn(); }));
        const int32 steps = root->getActionHistory()->countUndo();
        const URect last = chainList->getCellRect(PlayRangeListMatrixDef::kNameColumn, 2);
        const Veltraxon::Point below =
            onScreen(chainList->getMatrixClient(), last.left + 8, last.bottom + last.getHeight() * 2);
        ASSERT_TRUE(dragOnScreen(cellOnScreen(chainList, PlayRangeListMatrixDef::kNameColumn, 0), below,
                                 [&] { return root->getActionHistory()->countUndo() == steps + 1; }, test.held))
            << chainText();
        EXPECT_EQ(chainText(), test.chain);
        ASSERT_TRUE(root->getActionHistory()->undo());
        settle();
        EXPECT_EQ(chainText(), "A2 B1 C1");
        ASSERT_EQ(xdotool("keyup alt"), 0);
    }
}

// A plain double click on an item's name only selects its row; with Alt
// held it opens the name editor over the cell, and the name typed into it
// renames the item's range as one undo step.
TEST_F(X11ArrangerEditorTest, AnAltDoubleClickOpensTheNameEditorThatRenamesTheRange)
{
    ASSERT_TRUE(openEditor());
    ASSERT_EQ(xdotool("windowfocus --sync " + std::to_string(native)), 0);
    const Veltraxon::Point name = cellOnScreen(chainList, PlayRangeListMatrixDef::kNameColumn, 2);
    const std::string at = std::to_string(name.x) + " " + std::to_string(name.y);
    ASSERT_EQ(xdotool("mousemove " + at + " click --repeat 2 --delay 40 1"), 0);
    ASSERT_TRUE(runUntil([&] { return chainList->isRowSelected(2); }));
    EXPECT_EQ(chainList->getEditControl(), nullptr);
    // Past the double click time, so that the next press starts a new pair.
    ASSERT_EQ(xdotool("mousemove " + std::to_string(name.x + 1) + " " + std::to_string(name.y)), 0);
    ASSERT_EQ(xdotool("keydown alt click --repeat 2 --delay 40 1 keyup alt"), 0);
    ASSERT_TRUE(runUntil([&] { return chainList->getEditControl() != nullptr; }));
    const int32 steps = root->getActionHistory()->countUndo();
    ASSERT_EQ(xdotool("key ctrl+a type Coda"), 0);
    ASSERT_EQ(xdotool("key Return"), 0);
    ASSERT_TRUE(runUntil([&] { return std::u16string(c->getName()) != u"C"; }));
    EXPECT_EQ(std::u16string(c->getName()), u"Coda");
    EXPECT_EQ(root->getActionHistory()->countUndo(), steps + 1);
    EXPECT_EQ(chainText(), "A2 B1 C1");
}
