// The media list on a real X server: the list window as the user sees it,
// two clicks on a cell 250 ms apart (part of a double click, no edit) and
// 350 ms apart (an edit in place), also when both wait in the queue until the
// list handles them, and a press on a name held and moved,
// which starts a drag of the selection. xdotool plays the user.

#include "attributes/attributetesting.h"

#include "media/browser/medialistcontroller.h"
#include "media/browser/medialistdef.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/mediadefaults.h"
#include "media/lists/medialist.h"

#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace medialist_x11
{

using WzMedia::MediaListController;

QuivraTesting::XvfbServer& mediaListServer()
{
    std::string problem;
    QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Hears the list's announcements (on the GUI thread).
class ListListener : public CmObject
{
public:
    void update(CmObject* sender, int32 code) override
    {
        if (code == MediaListController::kStartDrag)
        {
            draggingDuring = static_cast<MediaListController*>(sender)->isDragging();
            ++drags;
        }
    }
    std::atomic<int> drags{0};
    bool draggingDuring = false;
};

class X11MediaListTest : public AttributeTesting::StandardRegistry
{
protected:
    static constexpr int kLeft = 160;
    static constexpr int kTop = 120;

    void SetUp() override
    {
        StandardRegistry::SetUp();
        WzMedia::MediaDefaults::destroy();
        WzMedia::MediaDefaults& defaults = WzMedia::MediaDefaults::instance();
        defaults.registerStandardEntries();
        // Name, tempo and rating of loops.
        WzMedia::MediaSpecificDefaults* loops = defaults.findSpecific("Loop", false);
        for (const std::string& id : loops->ids(0))
            if (id != "MusicalTempo" && id != "MediaRating") loops->removeFromMediaList(id.c_str(), 0);
        loops->addToMediaList("FileName", 0);
        WzMedia::createMediaResultLimit();
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        display = Platform::Display::openX11(server().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        UScheme::createDefaultSchemes();

        controller = new MediaListController;
        controller->setFixedMediaType("Loop");
        controller->addDependent(&listener);
        list = new WzMedia::MediaList;
        auto* batch = new CmLinkedList;
        batch->ownership = 1;
        const struct
        {
            const char16* name;
            double tempo;
            int64 rating;
        } media[] = {{u"Bass Groove.wav", 96, 3}, {u"Drum Loop.wav", 120, 5}, {u"Pad Swell.wav", 80, 1}};
        for (const auto& each : media)
        {
            auto* attributes = new WzMedia::PAttributes;
            std::u16string name(each.name);
            std::string path = "/loops/" + std::string(name.begin(), name.end());
            attributes->setAttribute("FilePath",
                                     Variant(static_cast<Veltraxon::FUnknown*>(
                                         new FNPath(FNPath::fromNative(path, FPath::kFile)))),
                                     0);
            attributes->setAttribute("FileName", Variant(each.name), 0);
            attributes->setAttribute("MediaType", Variant("Loop"), 0);
            attributes->setAttribute("MusicalTempo", Variant(each.tempo), 0);
            attributes->setAttribute("MediaRating", Variant(each.rating), 0);
            batch->append(new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes)));
            attributes->release();
        }
        list->enqueueBatch(batch, false);
        batch->releaseRef();
        controller->setMediaList(list);

        window = new UWindow(URect(kLeft, kTop, kLeft + 420, kTop + 140), u"media list");
        FViewNode node(0, "MediaList", "", URect(0, 0, 420, 140));
        node.setAttribute("horizontalScrollBar", "0");
        view = static_cast<UMatrixView*>(controller->createView("MediaList", &node));
        ASSERT_NE(view, nullptr);
        // The user's widths, so that every column fits the window.
        for (auto [id, width] : {std::pair{"FileName", 180}, {"MusicalTempo", 90}, {"MediaRating", 120}})
            if (UColumn* column = view->getColumnList()->findColumnByName(handler(id)->getDisplayName()))
                view->getColumnList()->setColumnWidth(column->getNumber(), width);
        window->addView(view);
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        native = display->getNativeWindow(window->getPlatformWindow());
        // The rows come in with the idle work.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return view->getRowCount() == 3 && QuivraTesting::isViewable(server(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
    }
    void TearDown() override
    {
        if (helper.joinable()) helper.join();
        WzMedia::StdAttributeHandler::clearCurrentEdit();
        UController& gui = UController::instance();
        gui.setFocusView(nullptr);
        gui.setMouseButtons(0);
        UDesktop::closeAll();
        if (controller)
        {
            controller->removeDependent(&listener);
            controller->releaseRef();
        }
        if (list) list->releaseRef();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        WzMedia::releaseMediaResultLimit();
        WzMedia::MediaDefaults::destroy();
        StandardRegistry::TearDown();
    }
    static const std::string& server() { return mediaListServer().getDisplayName(); }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server(), "xdotool " + arguments);
    }
    // The program's idle passes run between the events; a busy machine is
    // slow, not wrong: the deadline only stops a hang.
    bool runUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            UController::instance().onIdle();
        }
        return true;
    }
    // The centre of a cell on the screen.
    Veltraxon::Point cellCentre(const char* id, int32 row)
    {
        UColumn* column = view->getColumnList()->findColumnByName(handler(id)->getDisplayName());
        URect cell = view->getCellRect(column ? column->getNumber() : 0, row);
        Veltraxon::Point centre((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        view->getMatrixClient()->localToGlobal(centre);
        return centre;
    }
    std::string at(const Veltraxon::Point& where)
    {
        return std::to_string(where.x) + " " + std::to_string(where.y);
    }
    Platform::Image shot()
    {
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        Platform::Image image;
        EXPECT_TRUE(QuivraTesting::grabWindow(server(), native, image));
        return image;
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    MediaListController* controller = nullptr;
    WzMedia::MediaList* list = nullptr;
    UWindow* window = nullptr;
    UMatrixView* view = nullptr;
    unsigned long native = 0;
    ListListener listener;
    std::thread helper;
};

TEST_F(X11MediaListTest, TheListShowsNameTempoAndRatingOfEachLoop)
{
    ASSERT_EQ(xdotool("mousemove " + at(cellCentre("MusicalTempo", 1)) + " click 1"), 0);
    ASSERT_TRUE(runUntil([&] { return view->isRowSelected(1); }));
    EXPECT_EQ(QuivraTesting::compareWithReference(shot(), QUIVRA_ORLIN_TEST_DATA, "media-list"), "");
}

TEST_F(X11MediaListTest, TwoClicksOnACellEditItOnlyWhenTheyAreNoDoubleClick)
{
    // Busy: the list handles nothing while the clicks are sent, as in a
    // program busy when the user clicks; the clicks' own times still count.
    const struct
    {
        int delay;
        bool edits, busy;
    } cases[] = {{250, false, false}, {350, true, false}, {250, false, true}, {350, true, true}};
    for (const auto& [delay, edits, busy] : cases)
    {
        SCOPED_TRACE(std::to_string(delay) + (busy ? " ms, sent while busy" : " ms"));
        WzMedia::StdAttributeHandler::clearCurrentEdit();
        view->setEditControl(nullptr);
        // A click elsewhere first, so that the pair starts a new timing.
        ASSERT_EQ(xdotool("mousemove " + at(cellCentre("FileName", 0)) + " click 1"), 0);
        ASSERT_TRUE(runUntil([&] { return view->isRowSelected(0); }));
        const Veltraxon::Point tempo = cellCentre("MusicalTempo", 2);
        const std::string clicks =
            "mousemove " + at(tempo) + " click --repeat 2 --delay " + std::to_string(delay) + " 1";
        std::atomic<bool> sent{false};
        if (busy)
            sent = xdotool(clicks) == 0;
        else
            helper = std::thread(
                [&, clicks]
                {
                    xdotool(clicks);
                    sent = true;
                });
        ASSERT_TRUE(runUntil([&] { return sent.load() && view->isRowSelected(2); }));
        if (helper.joinable()) helper.join();
        // Whatever the clicks started has been handled by now.
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        EXPECT_EQ(WzMedia::StdAttributeHandler::getCurrentEdit() != nullptr, edits);
        EXPECT_EQ(view->getEditControl() != nullptr, edits);
    }
}

TEST_F(X11MediaListTest, APressOnANameHeldAndMovedStartsADrag)
{
    const Veltraxon::Point name = cellCentre("FileName", 1);
    // The button stays down until the drag has begun.
    ASSERT_EQ(xdotool("mousemove " + at(name) + " mousedown 1 mousemove_relative 40 0"), 0);
    ASSERT_TRUE(runUntil([&] { return listener.drags.load() > 0; }));
    EXPECT_TRUE(listener.draggingDuring);
    EXPECT_FALSE(controller->isDragging());
    EXPECT_TRUE(view->isRowSelected(1));
    ASSERT_EQ(xdotool("mouseup 1"), 0);
    runUntil([&] { return UController::instance().getMouseButtons() == 0; });
    EXPECT_EQ(listener.drags.load(), 1);
}

TEST_F(X11MediaListTest, APressAfterAClickStartsItsDragWhenBothWaitedWhileTheListWasBusy)
{
    // The list busy (refilling, say) while the user clicks a name and
    // presses it again 600 ms later to drag it: the press, though already
    // queued when the click is handled, is no second click of a double
    // click, which would take it off the queue.
    const Veltraxon::Point name = cellCentre("FileName", 1);
    ASSERT_EQ(xdotool("mousemove " + at(name) + " click 1 sleep 0.6 mousedown 1 mousemove_relative 40 0"), 0);
    EXPECT_TRUE(runUntil([&] { return listener.drags.load() > 0; })) << "the press was lost";
    EXPECT_TRUE(view->isRowSelected(1));
    ASSERT_EQ(xdotool("mouseup 1"), 0);
    runUntil([&] { return UController::instance().getMouseButtons() == 0; });
    EXPECT_EQ(listener.drags.load(), 1);
}

} // namespace medialist_x11
