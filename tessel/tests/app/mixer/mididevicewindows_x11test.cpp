// The windows of the MIDI device definitions on a real X server with the
// program's skin, each against its reviewed picture: the manager's list of
// definitions, a definition's "Setup" window (its port pop-up, then its
// message values) and the bit-layout editors of a general and of a simple
// value, opened from the Setup window's value rows.

#include "../../midi/devices/definitiontesting.h"
#include "tessel/tests/app/settings/configpagetesting.h"

#include "base/object/finitializer.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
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

namespace MidiDeviceWindowsX11Test
{

using namespace Midi::Device;
using namespace Midi::Message;

// Opens the windows in the test's own process on a shared virtual X server, runs the event loop
// until each is viewable and painted, and compares a grab of it with the stored picture. SetUp
// installs the display, the event loop and the skin description as process-wide state, and
// TearDown withdraws them in reverse before their owners go. The test puts two definitions into
// the manager and walks a table of cases, each of which opens its window by direct calls, without
// pointer input, and closes everything before the next.
class MidiDeviceWindowsOnX11 : public DefinitionTesting::DefinitionTest
{
protected:
    void SetUp() override
    {
        DefinitionTest::SetUp();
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
        // The extra reference keeps the earlier skin description alive while the test's own is
        // installed; TearDown puts it back and then drops the reference.
        before = UIWizard::instance()->peekDescription();
        if (before) before->retain();
        wizard.parseText(ConfigPageTesting::programSkinText().c_str());
        ASSERT_NE(wizard.peekDescription(), nullptr);
        UIWizard::instance()->setDescription(wizard.peekDescription());
    }
    void TearDown() override
    {
        // The windows go first, while the display, the loop and the skin they were opened with are
        // still in place.
        UDesktop::closeAll();
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        // The loop holds a plain pointer to the display, so it is destroyed before the display is.
        loop.reset();
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
        display.reset();
        DefinitionTest::TearDown();
    }
    bool runUntil(const std::function<bool()>& done, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // The condition is tested before the clock, so one that already holds returns without
        // running the loop, and one met in the last pass still counts.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    std::string looksAsReviewed(UWindow* shown, const std::string& reference)
    {
        const unsigned long native = display->getNativeWindow(shown->getPlatformWindow());
        // This text is what the caller sees if the window never gets as far as a grab.
        std::string problem = "the window was never drawn";
        runUntil(
            [&]
            {
                // A window can be viewable and still have areas waiting to be painted, so no
                // picture is taken until its update region is empty.
                if (!QuivraTesting::isViewable(server, native) ||
                    !display->getUpdateRegion(shown->getPlatformWindow())->isEmpty())
                    return false;
                Platform::Image shot;
                if (!QuivraTesting::grabWindow(server, native, shot))
                {
                    problem = "no picture of the window";
                    return false;
                }
                // A mismatch is not final: the window is grabbed again until it matches or the
                // minute is over, so a wrong picture costs the full 60 seconds and the last
                // difference is reported.
                problem = QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, reference);
                return problem.empty();
            },
            60);
        return problem;
    }

    // A definition whose message of its own holds a channel, a three-bit
    // general value "Tone" (bits at 15, 14 and 22) and a 14-bit simple
    // value "Level" in bytes 2 and 3; its root is a port root.
    Device* definition(const char16* name)
    {
        Device* device = DefinitionTesting::device(name);
        auto* channel = new SimpleValue(4, 7, 0, kChannelTag, 0);
        auto* tone = new GeneralValue;
        // Only the first three entries are used, as the layout is given a count of 3; the
        // initialiser leaves the others zero.
        const int32 positions[GeneralValue::kMaxBits] = {15, 14, 22};
        tone->setLayout(kDataValueType, kNoTag, 3, positions);
        tone->setUserName(FString("Tone"));
        auto* level = new SimpleValue(14, 7, kDataValueType, kNoTag, 2, 3);
        level->setUserName(FString("Level"));
        const TemplateByte pairs[] = {{0xF0, 0xFF}, {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}, {0xF7, 0xFF}};
        auto* simple = new SimpleCreator(pairs, 5);
        // The order here fixes the rows of the Setup window's value list: the test opens "Tone" as
        // row 1 and "Level" as row 2.
        for (Value* value : std::initializer_list<Value*>{channel, tone, level})
        {
            simple->addValue(value, -1);
            value->release();
        }
        // The editor titles that the test looks up, such as "Voice: Tone", begin with this name.
        auto* named = new NamedCreator(simple, FString("Voice"), -1);
        simple->release();
        auto* parameter = new Parameter(device->getRootNode(), u"Voice");
        parameter->setCreator(named, 2000);
        device->getRootNode()->addParameter(parameter, false);
        parameter->release();
        named->release();
        return device;
    }
    // The editor a row of the Setup window's value list opens.
    static UWindow* openValueEditor(UWindow* setup, int32 row, const char16* title)
    {
        // The view's class is checked by name before the cast, and a missing or different second
        // subview gives null, which the test reports as a window that did not open.
        if (!setup || setup->countSubViews() < 2 || !setup->getSubView(1)->isA("UMatrixView")) return nullptr;
        auto* values = static_cast<UMatrixView*>(setup->getSubView(1));
        // The click goes straight to the list's definition and yields only success or failure, so
        // the editor has to be found by its title.
        if (!values->getDefinition()->cellClicked(values->getCellRect(0, row), 0, row, false)) return nullptr;
        return UDesktop::findWindowByTitle(title);
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UIWizard wizard;
    UIDescription* before = nullptr;
};

TEST_F(MidiDeviceWindowsOnX11, EachWindowLooksAsReviewed)
{
    Device* rack = definition(u"Rack");
    ASSERT_TRUE(manager->addDevice(rack));
    ASSERT_TRUE(manager->addDevice(definition(u"Synth")));

    struct Case
    {
        const char* reference;
        // Kept as a function so that a window opens only when its case is reached, after the
        // previous case's windows are closed.
        std::function<UWindow*()> open;
    };
    const Case cases[] = {
        {"midi-device-windows-manager", [&] { return manager->openWindow(); }},
        {"midi-device-windows-setup", [&] { return rack->openSetupWindow(true); }},
        {"midi-device-windows-general-value",
         [&] { return openValueEditor(rack->openSetupWindow(true), 1, u"Voice: Tone"); }},
        {"midi-device-windows-simple-value",
         [&] { return openValueEditor(rack->openSetupWindow(true), 2, u"Voice: Level"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reference);
        UWindow* window = c.open();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(looksAsReviewed(window, c.reference), "");
        // The value editor cases leave the Setup window open as well, so all windows are closed,
        // not just the compared one.
        UDesktop::closeAll();
    }
}

} // namespace MidiDeviceWindowsX11Test
