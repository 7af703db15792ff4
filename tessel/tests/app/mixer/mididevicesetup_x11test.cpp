// A MIDI device's port setup view and an input port selector in a window on
// a real X server: the rows, the system's ports of a scripted loopback and a
// stored port that is gone, against a reviewed picture.

#include "../../midi/miditesting.h"

#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "midi/pdevicesettings.h"
#include "midi/pmididevice.h"
#include "midi/pmidiport.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace MidiDeviceSetupX11Test
{

// Shows a device's setup view and an input port selector together in one window and compares it
// with a reference picture. The test stores the device's port choices first, then makes the views,
// and shows the window last. The fixture connects the display, the event loop and the schemes, and
// painting happens only while runUntil turns that loop.
class SetupTestDevice : public PMidiDevice
{
public:
    SetupTestDevice() : PMidiDevice("X11 Setup Device")
    {
        // The receiver is a member, so it is already constructed when the constructor's body
        // passes its address to the input.
        addInputPort(new PMidiInput(this, "In", 0, &receiver, 0), false);
        addOutputPort(new PMidiOutput(this, "Out"), false);
    }
    // The string must stay the same as the name given to the base class above, or the device's
    // defaults would be left in the pool for later tests.
    ~SetupTestDevice() override { FDefaultPool::instance()->removeDefaults("X11 Setup Device"); }
    MidiTesting::RecordingReceiver receiver;
};

// Device and window are members, so that TearDown frees them even when an assertion ends the test
// early; both stay null if SetUp fails.
class MidiDeviceSetupOnX11 : public MidiTesting::LoopbackTest
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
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
    }
    void TearDown() override
    {
        // The window goes first, while the device its views were made for and the display it is
        // shown on still exist.
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (device) device->release();
        // The handler must let go of the loop before it is destroyed, and the loop was built on
        // the display, so the display is destroyed last.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    // Returns true as soon as the condition holds, even without handling an event, and false once
    // the time is up.
    bool runUntil(const std::function<bool()>& done, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Gives an empty string on a match, otherwise the last problem seen. Attempts repeat for up to
    // 60 seconds, so the result of runUntil itself is not needed.
    std::string looksAsReviewed(UWindow* shown, const std::string& reference)
    {
        const unsigned long native = display->getNativeWindow(shown->getPlatformWindow());
        std::string problem = "the window was never drawn";
        runUntil(
            [&]
            {
                // A picture is taken only when the window is viewable and has no painting pending,
                // since a half-painted one would differ from the reference.
                if (!QuivraTesting::isViewable(server, native) ||
                    !display->getUpdateRegion(shown->getPlatformWindow())->isEmpty())
                    return false;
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

    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    SetupTestDevice* device = nullptr;
    UWindow* window = nullptr;
};

TEST_F(MidiDeviceSetupOnX11, TheSetupViewAndTheSelectorShowThePortsAndTheMissingOne)
{
    device = new SetupTestDevice;
    // The input and the output get different devices and ports, so a mix-up of the two rows would
    // show in the picture. They are stored before the views exist, so the first painting can
    // already show them.
    PDeviceSettings::setText(*device, PMidiDevice::kInputDevice, "Keys");
    PDeviceSettings::setText(*device, PMidiDevice::kInputPort, "Port 1");
    PDeviceSettings::setText(*device, PMidiDevice::kOutputDevice, "Organ");
    PDeviceSettings::setText(*device, PMidiDevice::kOutputPort, "In");
    CmObject* made = device->createView(PMidiDevice::kSetupView, 0);
    // The cast below checks nothing at run time, so null and a wrong class are ruled out here.
    ASSERT_TRUE(made && made->isA("PMidiSetupView"));
    auto* setup = static_cast<PMidiSetupView*>(made);
    auto* selector = new PMidiInputPortSelector(device, u"MTC Input", u"MIDI In port for MIDI Timecode", 32, 160);
    // The extra 40 pixels of height hold the selector: with a setup view 100 high the window is
    // 140 high and the selector spans 104 to 136, 4 pixels clear of the view above and the edge
    // below.
    window = new UWindow(Veltraxon::Rect(40, 40, 40 + setup->getWidth(), 40 + setup->getHeight() + 40),
                         u"MIDI Setup");
    window->addView(setup);
    // The frame is 160 wide and 32 high, matching the sizes passed to the selector's constructor.
    selector->setFrameRect(URect(4, setup->getHeight() + 4, 164, setup->getHeight() + 36), false);
    window->addView(selector);
    // Shown only after both views are in, so that no picture can be taken with one of them absent.
    window->show();
    EXPECT_EQ(looksAsReviewed(window, "midi-device-setup"), "");
}

} // namespace MidiDeviceSetupX11Test
