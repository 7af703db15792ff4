// A MIDI channel's settings window on a real X server with the program's
// skin: its values and its insert and send columns as the window shows them
// (against a reviewed picture), and a click on the arpeggiator in an insert
// slot opening the arpeggiator's own window.

#include "app/mixer/ptrackeffectwindow.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/layout/urowcolumn.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/arpeggiator/pmidiarpeggiator.h"
#include "midi/effects/builtin/midicompressor.h"
#include "midi/views/pmidislotview.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace MidiChannelSettingsX11Test
{

// Opens a MIDI channel's settings window through createView and drives it with clicks and keys
// sent through the X server, so input arrives the way a user's would. SetUp puts a display, an
// event loop, the schemes and the skin into process-wide places, and TearDown clears them or puts
// the earlier value back. Window events are handled only while runUntil turns the loop, so a wait
// for a painted window, an opened editor or a new name has to go through it. The channel is kept
// in the fixture, so that TearDown releases it even after a failed assertion.
class MidiChannelSettingsOnX11 : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        std::string problem;
        // A failed assertion here leaves SetUp and skips the test body, but TearDown still runs,
        // so it has to cope with members that were never set.
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        UScheme::createDefaultSchemes();
        // The description in use before the skin is loaded gets a reference of its own, so that it
        // survives until TearDown puts it back.
        before = UIWizard::instance()->peekDescription();
        if (before) before->retain();
        const std::filesystem::path resources =
            std::filesystem::path(QUIVRA_PROGRAM).parent_path() / "Resources";
        auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
        // Only noted here; each test asserts it first and so fails with a message that names the
        // skin.
        loaded = UIWizard::instance()->loadSkin(folder);
        folder->release();
    }
    void TearDown() override
    {
        // The windows close while the channel they show, the loop and the display still exist.
        UDesktop::closeAll();
        if (channel) channel->releaseRef();
        UController::instance().setFocusView(nullptr);
        // The handler was given a bare pointer to the loop, so it is cleared before the loop is
        // destroyed; the loop in turn goes before the display it was built on.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
        display.reset();
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
    }
    bool runUntil(const std::function<bool()>& done, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // The condition is tested before the deadline, so one that already holds returns true
        // without handling an event, and one met in the last round still counts.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Being viewable is not enough: painting may still be pending, and a picture taken then could
    // be half drawn. The update region must be empty too.
    bool drawn(UWindow* window)
    {
        const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
        return QuivraTesting::isViewable(server, native) &&
               display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
    }
    // Returns an empty string on a match, otherwise the problem of the last attempt. A picture
    // that differs is taken again, as the window may still change, so a lasting difference costs
    // the full 60 seconds.
    std::string looksAsReviewed(UWindow* window, const std::string& reference)
    {
        if (!window) return "no window";
        const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
        std::string problem = "the window was never drawn";
        runUntil(
            [&]
            {
                if (!drawn(window)) return false;
                Platform::Image shot;
                if (!QuivraTesting::grabWindow(server, native, shot))
                {
                    problem = "no picture of the window";
                    return false;
                }
                problem = QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, reference);
                return problem.empty();
            },
            60);
        return problem;
    }
    // The slot view of an insert in the window's insert column.
    static PMidiSlotView* insertSlot(UView* view, int32 index)
    {
        for (int32 i = 0; view && i < view->countSubViews(); ++i)
        {
            UView* child = view->getSubView(i);
            if (child->isA("PMidiSlotView"))
            {
                auto* slot = static_cast<PMidiSlotView*>(child);
                if (slot->getKind() == 0 && slot->getIndex() == index) return slot;
            }
            if (PMidiSlotView* found = insertSlot(child, index)) return found;
        }
        return nullptr;
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UIDescription* before = nullptr;
    bool loaded = false;
    PMidiChannel* channel = nullptr;
};

TEST_F(MidiChannelSettingsOnX11, TheWindowShowsTheSlotsAndAClickOpensTheInsertsEditor)
{
    ASSERT_TRUE(loaded) << "the program skin";
    channel = new PMidiChannel;
    channel->setName(u"Keys");
    auto* arpeggiator = new PMidiArpeggiator;
    // Insert 0 stays empty, so the lookup below has to go by index and cannot just take the first
    // slot.
    channel->setInsert(1, arpeggiator);
    channel->setSend(0, new MidiCompressor);
    CmObject* made = channel->createView(PDeviceNode::kSettingsView, 0);
    ASSERT_NE(made, nullptr) << "the start-up installs the MIDI channels' view factory";
    // The test gives back the reference it got from createView and finds the window again by its
    // channel.
    made->releaseRef();
    PTrackEffectWindow* settings = PTrackEffectWindow::findShowing(channel);
    ASSERT_NE(settings, nullptr);
    UWindow* window = settings->getWindow();
    ASSERT_NE(window, nullptr);
    window->setPosition(Veltraxon::Point(40, 40));
    // This also turns the loop until the window is drawn, which the click below relies on. A
    // differing picture is reported but does not stop the test.
    EXPECT_EQ(looksAsReviewed(window, "midichannel-settings"), "");

    PMidiSlotView* slot = insertSlot(settings, 1);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->getEffect(), arpeggiator);
    Veltraxon::Point where(20, slot->getHeight() / 2);
    // Converts the point in place from the slot's coordinates to the screen's: a slot 18 high with
    // its corner at (100, 200) is clicked at (120, 209).
    slot->localToGlobal(where);
    ASSERT_TRUE(QuivraTesting::fakeClick(server, where.x, where.y));
    const PMidiEffectBase::ViewSeam* seam = PMidiEffectBase::getViewSeam();
    ASSERT_TRUE(seam && seam->findWindow);
    // The click is only sent so far; the slot reacts to it while the loop runs here.
    EXPECT_TRUE(runUntil([&] { return seam->findWindow(*arpeggiator) != nullptr; }, 60))
        << "the click opened no editor";
}

// The name field shows the channel's name; what is typed there in its place,
// ended with Return, renames the channel.
TEST_F(MidiChannelSettingsOnX11, ANameTypedIntoTheNameFieldRenamesTheChannel)
{
    ASSERT_TRUE(loaded) << "the program skin";
    channel = new PMidiChannel;
    channel->setName(u"Keys");
    CmObject* made = channel->createView(PDeviceNode::kSettingsView, 0);
    ASSERT_NE(made, nullptr);
    made->releaseRef();
    PTrackEffectWindow* settings = PTrackEffectWindow::findShowing(channel);
    ASSERT_NE(settings, nullptr);
    UWindow* window = settings->getWindow();
    ASSERT_NE(window, nullptr);
    // The field must be on screen before it is clicked; no picture is compared in this test.
    ASSERT_TRUE(runUntil([&] { return drawn(window); }, 60));
    // The field's middle, as the skin places it (8, 8, 274 wide, 16 high).
    Veltraxon::Point where(145, 16);
    // The middle is 8 + 274 / 2 = 145 across and 8 + 16 / 2 = 16 down in the settings view, turned
    // into screen coordinates here. If the skin moves the field, the point must follow.
    settings->localToGlobal(where);
    ASSERT_TRUE(QuivraTesting::fakeClick(server, where.x, where.y));
    // The condition never holds, so the loop runs for a full second and the click is handled
    // before the keys are sent. The false result is expected.
    runUntil([] { return false; }, 1);
    // End puts the caret behind the text, and the four BackSpaces remove the four letters of
    // "Keys"; another starting name needs another count.
    for (const char* key : {"End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "l", "e", "a", "d", "Return"})
        ASSERT_TRUE(QuivraTesting::fakeKey(server, key)) << key;
    EXPECT_TRUE(runUntil([&] { return channel->getTitleString() == u"lead"; }, 60))
        << "the channel is still named " << channel->getTitleString().text8();
}

} // namespace MidiChannelSettingsX11Test
