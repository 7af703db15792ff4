// The track mixer window of a mixer built in code as a real window on an X
// server, with the program's skin: its picture for every view type with
// wide strips and with narrow ones, compared with reviewed pictures, and
// Right Arrow and Up Arrow typed through xdotool.

#include "app/mixer/ptrackmixerchannelstrip.h"
#include "app/mixer/ptrackmixercontrolstrip.h"
#include "app/mixer/ptrackmixerwindow.h"
#include "audio/mixer/pmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerattributesset.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/upen.h"
#include "gui/layout/urowcolumn.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ubaseview.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "model/devices/channels/pmixerchannel.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TrackMixerWindowX11Test
{

// A section filled with one colour, a pixel in from its edges so that
// neighbouring sections stay apart.
class PaintedSection : public UView
{
public:
    PaintedSection(const URect& frame, int colour) : UView(frame), colour(colour) {}
    bool draw(const Veltraxon::Rect& update) override
    {
        UDrawPort port(this);
        port.setBrush(UBrush(UColor(colour)));
        port.fillRect(URect(1, 1, getWidth() - 1, getHeight() - 1));
        return UView::draw(update);
    }

private:
    int colour;
};

// A channel whose sections are plain coloured views of known sizes (width
// 64 wide, 32 narrow): the fader section gold, the I/O section blue, the
// extended sections green and taller with their index.
class PaintedChannel : public PMixerChannel
{
public:
    PaintedChannel(const char8* name, int32 order) : PMixerChannel(name, nullptr, nullptr, order)
    {
        setName(Veltraxon::String(name).text16());
        volume.setValue(100);
    }
    // An audio track's channel, as the track mixer's filter tells kinds.
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "QEBChannel") == 0) || PMixerChannel::isA(name);
    }
    int32 getChannelKind() const override { return kDisk; }
    UValue* getParameterByTag(int32 tag) override
    {
        if (tag == PTrackMixerWindow::kVolumeTag) return &volume;
        return PMixerChannel::getParameterByTag(tag);
    }
    CmObject* createView(int32 id, int32 /*flags*/) override
    {
        if (id < 0x1000) return nullptr;
        const bool narrow = id == 0x1000 || id == 0x1002 || id >= 0x1180;
        const bool fader = id <= 0x1001;
        const bool io = !fader && id <= 0x1003;
        const int32 height = fader ? 100 : io ? 20 : 50 + (id & 0x7F);
        return new PaintedSection(URect(0, 0, narrow ? 32 : 64, height),
                                  fader ? UColor::kGold : io ? UColor::kBlue : UColor::kGreen);
    }
    UIntValue volume{0, 1000};
};

// A question would wait for a click nobody gives: each is counted and
// cancelled.
int32 gTrackMixerX11Alerts = 0;
int32 trackMixerX11Alert(const FAlertRequest& /*request*/)
{
    ++gTrackMixerX11Alerts;
    return 2;
}

class TrackMixerWindowOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gTrackMixerX11Alerts = 0;
        previousPresenter = UAlert::setPresenter(&trackMixerX11Alert);
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        UScheme::createDefaultSchemes();
        before = UIWizard::instance()->peekDescription();
        if (before) before->retain();
        // The program's skin: the control strip and the strips' menu strips.
        const std::filesystem::path resources = std::filesystem::path(QUIVRA_PROGRAM).parent_path() / "Resources";
        auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
        loaded = UIWizard::instance()->loadSkin(folder);
        folder->release();
        // No placement stored by an earlier window of the process.
        FDefaultPool::instance()->removeDefaults(PTrackMixerWindow::kMainIdentifier, 0);
        savedMode = PTrackMixerDevice::commandMode();
        PTrackMixerDevice::commandMode() = PTrackMixerDevice::kAllChannels;
        audio = new PMixerDevice("Audio");
        device = new PTrackMixerDevice;
        device->setTitle(u"Mixer");
        device->addSource(audio);
        attributes = new PTrackMixerAttributesSet(device);
        for (const char8* name : {"Bass", "Drums", "Keys"})
        {
            auto* channel = new PaintedChannel(name, static_cast<int32>(channels.size()) + 1);
            audio->addChannel(channel);
            channels.push_back(channel);
        }
        device->rebuildChannelList();
    }
    void TearDown() override
    {
        if (window)
        {
            window->dispose();
            window = nullptr;
        }
        if (mixer) mixer->releaseRef();
        settle();
        for (PaintedChannel* channel : channels)
        {
            audio->removeChannel(channel);
            channel->releaseRef();
        }
        if (attributes) attributes->releaseRef();
        if (device) device->releaseRef();
        if (audio) audio->releaseRef();
        PTrackMixerDevice::commandMode() = savedMode;
        FDefaultPool::instance()->removeDefaults(PTrackMixerWindow::kMainIdentifier, 0);
        settle();
        UController::instance().setFocusView(nullptr);
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
        display.reset();
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
        UAlert::setPresenter(previousPresenter);
        EXPECT_EQ(gTrackMixerX11Alerts, 0) << "a command found no target strip";
    }
    static void settle()
    {
        for (int32 round = 0; round < 4; ++round)
        {
            FDependencies::instance()->flushDeferred();
            FMessenger::instance()->deliverMessages();
        }
    }
    bool runUntil(const std::function<bool()>& done, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            settle();
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // At its own frame's place: centring follows a work area an earlier test
    // of the process may have set, and a window reaching past the screen's
    // edge gives no picture.
    void openWindow()
    {
        mixer = new PTrackMixerWindow(device, attributes, 0);
        window = mixer->windowize(UBaseView::kDocumentWindow, false, true);
        settle();
    }
    unsigned long native() const { return display->getNativeWindow(window->getPlatformWindow()); }
    // The window once drawn, against its reviewed picture; a minute, for a
    // busy machine.
    std::string looksAsReviewed(const std::string& reference)
    {
        std::string problem = reference + ": the window was never drawn";
        runUntil(
            [&]
            {
                if (!QuivraTesting::isViewable(server, native()) ||
                    !display->getUpdateRegion(window->getPlatformWindow())->isEmpty())
                    return false;
                Platform::Image shot;
                if (!QuivraTesting::grabWindow(server, native(), shot))
                {
                    problem = reference + ": no picture of the window";
                    return false;
                }
                problem = QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, reference);
                return problem.empty();
            },
            60);
        return problem;
    }
    bool type(const std::string& key)
    {
        return QuivraTesting::runWithDisplay(server, "xdotool windowfocus --sync " + std::to_string(native()) +
                                                         " key " + key) == 0;
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UIDescription* before = nullptr;
    bool loaded = false;
    PMixerDevice* audio = nullptr;
    PTrackMixerDevice* device = nullptr;
    PTrackMixerAttributesSet* attributes = nullptr;
    std::vector<PaintedChannel*> channels;
    PTrackMixerWindow* mixer = nullptr;
    UWindow* window = nullptr;
    int32 savedMode = 0;
    UAlert::Presenter previousPresenter = nullptr;
};

TEST_F(TrackMixerWindowOnX11, EveryViewTypeWithWideAndWithNarrowStripsLooksAsReviewed)
{
    ASSERT_TRUE(loaded) << "the program skin";
    openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(mixer->getControlStrip(), nullptr) << "the skin's control strip";
    ASSERT_EQ(mixer->getStripRow()->countSubViews(), 3) << "a strip for each audio channel";
    // Every control of the skin's control strip finds its value, the preset
    // menu included.
    CmArray controls(0, 32);
    controls.ownership = 0;
    mixer->getControlStrip()->findViewsOfClass("UControl", controls, true);
    bool presetMenu = false;
    for (int32 i = 0; i < controls.count(); ++i)
    {
        auto* control = static_cast<UControl*>(controls.at(i));
        EXPECT_NE(control->getValue(), nullptr) << "a " << control->className() << " without a value";
        presetMenu = presetMenu || control->getValue() == static_cast<UValue*>(attributes->getPresetValue());
    }
    EXPECT_TRUE(presetMenu) << "the mixer presets' menu";
    const char* const names[] = {"normal", "expanded", "expanded-io", "show-io"};
    for (const char* width : {"wide", "narrow"})
    {
        if (std::string(width) == "narrow")
        {
            mixer->getControlStrip()->findValue("windowExtViewNarrowType")->setValueAndUpdate(1);
            settle();
            PTrackMixerChannelStrip* first = mixer->findStripOfChannel(channels[0]);
            ASSERT_NE(first, nullptr);
            ASSERT_EQ(first->getWidthValue()->getValue(), 0);
        }
        for (int32 type = UExtendedValue::kNormal; type <= UExtendedValue::kShowIO; ++type)
        {
            mixer->getViewType()->setValueAndUpdate(type);
            settle();
            const std::string reference = std::string("track-mixer-window-") + names[type] + "-" + width;
            EXPECT_EQ(looksAsReviewed(reference), "");
        }
    }
}

// Typed keys reach the window: with nothing selected Right Arrow selects the
// leftmost strip's channel, and Up Arrow raises its volume by a 128th of its
// range.
TEST_F(TrackMixerWindowOnX11, RightArrowSelectsTheFirstChannelAndUpArrowRaisesItsVolume)
{
    ASSERT_TRUE(loaded) << "the program skin";
    openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(runUntil([&] { return QuivraTesting::isViewable(server, native()); }, 60));
    UController::instance().setFocusView(mixer);
    ASSERT_TRUE(type("Right"));
    ASSERT_TRUE(runUntil([&] { return channels[0]->isSelected(); }, 60)) << "Right Arrow selected nothing";
    EXPECT_FALSE(channels[1]->isSelected());
    ASSERT_TRUE(type("Up"));
    ASSERT_TRUE(runUntil([&] { return channels[0]->volume.getValue() != 100; }, 60)) << "Up Arrow changed nothing";
    EXPECT_EQ(channels[0]->volume.getValue(), 107);
    EXPECT_EQ(channels[1]->volume.getValue(), 100);
}

} // namespace TrackMixerWindowX11Test
