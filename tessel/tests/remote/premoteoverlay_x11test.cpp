// The remote setup overlay on a real X server, over a window of four knobs:
// its frame, the gadgets' 2-pixel outlines and their tints (the current one
// red with its viewer open, the hovered one dark under the pointer moved by
// xdotool, the assigned one in the theme colour) against a reviewed picture;
// the arrows through real key presses move the current gadget, and the
// wheel rolled by xdotool moves it back.
#include "gadgetviewerskin.h"
#include "remotetesting.h"

#include "base/messages/fmessenger.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "remote/premotecontroldescription.h"
#include "remote/premoteitem.h"
#include "remote/premoteitemgadgetcontroller.h"
#include "remote/premoteoverlayview.h"
#include "remote/premoteviewscontroller.h"
#include "remote/puniremotecontrolmap.h"
#include "testsupport/referenceimage.h"
#include "testsupport/skintemplate.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;

namespace RemoteOverlayX11
{

// Container from which the knobs in the skin take their values by name. The fixture keeps the
// pointers returned by add, because gadgetOf and currentIndex recognise a gadget by comparing its
// control's value pointer with them.
class Knobs : public UValueContainer
{
public:
    UValue* add(const char8* name) { return addIntValue(0, 127, this, 0, name); }
};

class X11RemoteOverlay : public ::testing::Test
{
protected:
    // The order matters: the display is set before the event loop and window use it, the template
    // exists before createView asks for it by name, and the four items are in the model before the
    // overlay is built on them. A failed ASSERT returns from here with the later members still
    // null, which is why TearDown tests several of them.
    void SetUp() override
    {
        ASSERT_EQ(viewerSkin.count(), 3u);
        std::string problem;
        server = XvfbServer::shared(&problem);
        ASSERT_NE(server, nullptr) << problem;
        display = Platform::Display::openX11(server->getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        PRemoteViewsController::initialize();
        views = PRemoteViewsController::getInstance();
        // The controller is reached through a shared instance, so items left by an earlier test
        // would break the count of exactly four below.
        views->getModel()->removeAll();

        std::string body = "<view name='RemoteDefinition' data='Top' size='0,0,360,240'>";
        for (const char* name : {"a", "b", "c", "d"})
        {
            // Pushed in the order of the names, so a to d have the indexes 0 to 3 that gadgetOf
            // takes and currentIndex returns.
            values.push_back(knobs.add(name));
            body += std::string("<property name='remote' value='") + name + "'/>";
        }
        // The knobs form a grid of two by two: indexes 0 and 1 in the upper row, 2 and 3 in the
        // lower. The arrow steps of the key test depend on this layout.
        body += "<knob name='a' tip='Alpha' size='20,20,32,32'/><knob name='b' tip='Beta' size='120,20,32,32'/>"
                "<knob name='c' tip='Gamma' size='20,120,32,32'/><knob name='d' tip='Delta' size='120,120,32,32'/>"
                "</view>";
        skin = std::make_unique<QuivraTesting::SkinTemplate>("RemoteOverlayX11", "size='0,0,360,240'", body);
        window = new UDocWindow(URect(100, 100, 460, 340), 0x1EA, u"Overlay");
        UDesktop::addWindow(window);
        UView* content = UIWizard::instance()->createView("RemoteOverlayX11", &knobs);
        ASSERT_NE(content, nullptr);
        window->addView(content);
        window->show();
        window->activate();
        FMessenger::instance()->deliverMessages();
        ASSERT_EQ(views->getModel()->countItems(), 4);
        overlay = new PRemoteOverlayView(window, views);
        window->addView(overlay);
        ASSERT_EQ(overlay->getGadgets().size(), 4u);
        // Parks the pointer in the corner, away from the first knob at 20,20, so a position left
        // by an earlier test doesn't hover a gadget.
        pointerTo(Veltraxon::Point(0, 0));
    }
    // Takes things down from the top: the overlay, then the windows, then the loop and the display
    // they ran on.
    void TearDown() override
    {
        if (views && views->getOverlay()) views->closeOverlay();
        UDesktop::closeAll();
        if (entry) entry->releaseRef();
        if (views) views->getModel()->removeAll();
        loop.reset();
        // The global pointer is cleared before the display it refers to is destroyed, so nothing
        // can reach a dead display through it.
        UPlatformDisplay::set(nullptr);
        display.reset();
        idlePass();
    }
    static void idlePass() { RemoteTesting::idlePass(); }

    // Pumps window events and queued messages until the condition holds. The condition is tested
    // first, so one that is already true returns without handling an event, and the time limit is
    // checked between rounds. Messages are delivered in each round because an event handler may
    // post one that the condition waits for.
    bool runUntil(const std::function<bool()>& done, int seconds = 60)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > until) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            FMessenger::instance()->deliverMessages();
        }
        return true;
    }
    // Visible alone is not enough for a picture: the window's update region must be empty too,
    // meaning no part still waits to be painted.
    bool drawn()
    {
        return runUntil(
            [&] { return window->isVisible() && display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
    }
    std::string id() { return std::to_string(display->getNativeWindow(window->getPlatformWindow())); }
    bool xdotool(const std::string& command)
    {
        return QuivraTesting::runWithDisplay(server->getDisplayName(), "xdotool " + command) == 0;
    }
    // A point of the window (its coordinates) on the screen.
    bool pointerTo(Veltraxon::Point p)
    {
        // Converts the point in place, which is why it is taken by value.
        window->getFirstSubView()->localToGlobal(p);
        // With --sync xdotool returns after the pointer has moved, but the window learns of it
        // when runUntil next dispatches events.
        return xdotool("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y));
    }
    std::string looksAsReviewed(const std::string& reference)
    {
        if (!drawn()) return reference + ": never drawn";
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(server->getDisplayName(), std::stoul(id()), shot)) return reference + ": no picture";
        return QuivraTesting::compareWithReference(shot, QUIVRA_REMOTE_TEST_DATA, reference);
    }
    // Searches by value instead of position, so a test doesn't depend on the order in which the
    // overlay lists its gadgets. Returns nullptr if no gadget has that value.
    PRemoteItemGadget* gadgetOf(int index)
    {
        for (PRemoteItemGadget* gadget : overlay->getGadgets())
            if (gadget->getControl()->getValue() == values[size_t(index)]) return gadget;
        return nullptr;
    }
    // Gives -1 both when no gadget is current and when the current one's value is not among the
    // four.
    int currentIndex()
    {
        PRemoteItemGadget* current = overlay->getCurrentGadget();
        for (size_t i = 0; i < values.size(); ++i)
            if (current && current->getControl()->getValue() == values[i]) return int(i);
        return -1;
    }

    RemoteTesting::ViewerSkin viewerSkin;
    XvfbServer* server = nullptr;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    PRemoteViewsController* views = nullptr;
    Knobs knobs;
    std::vector<UValue*> values;
    std::unique_ptr<QuivraTesting::SkinTemplate> skin;
    UDocWindow* window = nullptr;
    PRemoteOverlayView* overlay = nullptr;
    PUniRemoteControlEntry* entry = nullptr;
};

TEST_F(X11RemoteOverlay, GadgetsShowTheirStatesAndTheViewerOpensBesideTheCurrentOne)
{
    // Gamma is assigned, Alpha current with its viewer, Delta under the pointer.
    entry = new PUniRemoteControlEntry;
    entry->getData().name.assign("Remote Item 1");
    auto* object = new PRemoteControlDescription(entry);
    gadgetOf(2)->getItem()->setAssignment(object);
    object->releaseRef();
    overlay->setCurrentGadget(gadgetOf(0), true);
    ASSERT_NE(overlay->getGadgetController()->getViewer(), nullptr);
    // Made sticky before the pointer leaves for Delta, since the picture has to show Alpha's
    // viewer open while another gadget is hovered.
    overlay->getGadgetController()->makeSticky();
    const URect& delta = gadgetOf(3)->getRect();
    // Four pixels in from the lower left corner lies beyond the 2-pixel outline, inside the
    // gadget.
    ASSERT_TRUE(pointerTo(Veltraxon::Point(delta.left + 4, delta.bottom - 4)));
    ASSERT_TRUE(runUntil([&] { return overlay->getHoverGadget() == gadgetOf(3); })) << "the pointer hovers Delta";
    EXPECT_EQ(looksAsReviewed("remote-overlay-states"), "");
}

TEST_F(X11RemoteOverlay, RealKeysAndTheWheelMoveTheCurrentGadgetAndEscLeavesInTwoSteps)
{
    ASSERT_TRUE(drawn());
    const struct
    {
        // Key name handed to fakeKey, with the index expected to be current afterwards. The steps
        // build on each other: 1 is upper right, Down leads to 3 below it, Left to 2 and Up back
        // to 0.
        const char* key;
        int current;
    } steps[] = {
        {"Right", 0}, // none current: the first
        {"Right", 1},
        {"Down", 3},
        {"Left", 2},
        {"Up", 0},
    };
    for (const auto& step : steps)
    {
        ASSERT_TRUE(QuivraTesting::fakeKey(server->getDisplayName(), step.key));
        EXPECT_TRUE(runUntil([&] { return currentIndex() == step.current; }, 20))
            << step.key << " to " << step.current << ", now " << currentIndex();
    }
    // Wheel up (a positive distance) on the first: the last.
    ASSERT_TRUE(pointerTo(Veltraxon::Point(200, 200)));
    // X reports the wheel as buttons, 4 for up and 5 for down. Up steps back from 0 and wraps to
    // 3, down steps forward from 3 and wraps to 0. The pointer at 200,200 is clear of the last
    // knob, which ends at 152,152.
    ASSERT_TRUE(xdotool("click 4"));
    EXPECT_TRUE(runUntil([&] { return currentIndex() == 3; }, 20)) << "now " << currentIndex();
    ASSERT_TRUE(xdotool("click 5"));
    EXPECT_TRUE(runUntil([&] { return currentIndex() == 0; }, 20)) << "now " << currentIndex();

    PRemoteItemGadgetController* viewer = overlay->getGadgetController();
    auto key = [&](const char* name) { return QuivraTesting::fakeKey(server->getDisplayName(), name); };
    // Return opens the viewer now, the next makes it stay.
    viewer->closeViewer();
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(runUntil([&] { return viewer->getViewer() != nullptr; }, 20));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(runUntil([&] { return viewer->isSticky(); }, 20));
    // Backspace on an unassigned item: taken, nothing changes.
    ASSERT_TRUE(key("BackSpace"));
    // Backspace has no visible effect to wait for, so Escape follows directly; the index checked
    // after it shows that the current gadget stayed.
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(runUntil([&] { return viewer->getViewer() == nullptr; }, 20)) << "the first Esc closes the viewer";
    EXPECT_EQ(views->getOverlay(), overlay);
    EXPECT_EQ(currentIndex(), 0);
    // After this Escape the overlay member must not be used again. TearDown asks the controller
    // for the overlay instead, and skips closing when there is none.
    ASSERT_TRUE(key("Escape"));
    EXPECT_TRUE(runUntil([&] { return views->getOverlay() == nullptr; }, 20)) << "the second leaves the mode";
}

} // namespace RemoteOverlayX11
