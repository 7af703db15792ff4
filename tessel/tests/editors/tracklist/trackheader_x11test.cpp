// The notepad icon of a track header on a real X server: notes written after
// the icon was made show in its tip once the pointer rests on it.
#include "editors/tracklist/ptrackheaderviews.h"

#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/text/utexteditorbuffer.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/utooltipcollection.h"
#include "model/events/meventcontroller.h"
#include "model/tracks/mtrackevent.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;

namespace
{

XvfbServer& headerServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

class TrackHeaderX11Test : public testing::Test
{
protected:
    // The window's origin on the screen. Faked pointer positions are screen coordinates, so the
    // icon's local square from 10 to 30 lies at 230 to 250 across and 170 to 190 down.
    static constexpr int kLeft = 220;
    static constexpr int kTop = 160;

    void SetUp() override
    {
        display = Platform::Display::openX11(headerServer().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        // The display is installed before the window is made, because the window is created on the
        // display current at that time.
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(URect(kLeft, kTop, kLeft + 200, kTop + 60), u"header");
        track = new MTrackEvent;
        icon = new MEventNotepadTipView(URect(10, 10, 30, 30), track);
        window->addView(icon);
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        // Handles events until nothing of the window waits to be redrawn, so the first drawing is
        // over before a test moves the pointer.
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
    }
    void TearDown() override
    {
        // The tip and the focus go first, while the views they may refer to still exist. The loop
        // was built on the display's raw pointer and is dropped before the display.
        UToolTipCollection::instance().hide();
        UController::instance().setFocusView(nullptr);
        UDesktop::closeAll();
        loop.reset();
        UPlatformDisplay::set(nullptr);
        if (track) track->releaseRef();
    }
    // Tests the condition before the deadline, so a condition that already holds returns true
    // without handling an event. After ten seconds it gives up and returns false.
    bool runUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }

    // Runs a fixed number of rounds, for moments when there is no state to wait for.
    void pump()
    {
        for (int i = 0; i < 10; ++i)
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    MTrackEvent* track = nullptr;
    MEventNotepadTipView* icon = nullptr;
};

} // namespace

TEST_F(TrackHeaderX11Test, TheTipShowsTheNotesAsTheyAreWhenThePointerComes)
{
    EXPECT_EQ(std::u16string(icon->getToolTipText().text16()), u"Notepad is empty");
    auto* notes = new UTextEditorBuffer(true);
    notes->setText16(u"Chorus:\ndouble the vocal");
    ASSERT_TRUE(track->setObject(MEventController::kNotepadId, notes, 1));

    const std::string name = headerServer().getDisplayName();
    // The point (100, 50) is inside the window but outside the icon, so the next motion really
    // enters the icon.
    ASSERT_TRUE(QuivraTesting::fakeMotion(name, kLeft + 100, kTop + 50));
    pump(); // the pointer starts beside the icon
    UToolTipCollection& tips = UToolTipCollection::instance();
    ASSERT_TRUE(QuivraTesting::fakeMotion(name, kLeft + 20, kTop + 20));
    ASSERT_TRUE(runUntil(
        [&]
        {
            // Idle work runs between the event rounds, as the tip comes only after the pointer has
            // rested.
            UController::instance().idle();
            return tips.getTipWindow() != nullptr;
        }));
    EXPECT_EQ(tips.getShownView(), icon);
    // The tip is one line: the break after "Chorus:" comes out as a space.
    EXPECT_EQ(std::u16string(icon->getToolTipText().text16()), u"Chorus: double the vocal");

    // Leaving the icon clears its tip until the pointer comes again.
    tips.hide();
    // The point (190, 5) is still in the window, so this leaves the icon alone. The text then is
    // empty, not the "Notepad is empty" of an icon without notes.
    ASSERT_TRUE(QuivraTesting::fakeMotion(name, kLeft + 190, kTop + 5));
    ASSERT_TRUE(runUntil([&] { return icon->getToolTipText().isEmpty(); }));
}
