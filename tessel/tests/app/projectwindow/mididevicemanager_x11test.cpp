// "Devices" > "MIDI Device Manager..." in the running program: the menu's
// last item opens the manager's window, its list of definitions under the
// "Device" header (empty: a new user has no definitions file). With a
// definitions file in the settings folder, a click on a definition's row
// opens its "Setup" window, whose port pop-up connects the definition's
// output to the loopback's MIDI port, and a click on a message value's row
// there opens the value's bit-layout editor. The menu and the windows are
// compared with their reviewed pictures.

#include "frame/tests/gui/x11/programondisplay.h"

#include "app/ptesselapplication.h"
#include "base/files/fnfilesystem.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/mididevicenode.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"
#include "model/devices/studio/pstudio.h"
#include "platform/files/settingsfolder.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace MidiDeviceManagerX11Test
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x, y;
};
// The Devices menu's title in the project window's bar, its last item
// "MIDI Device Manager..." (below "Add Remote...").
constexpr Spot kDevicesTitle{411, 8};
constexpr Spot kManagerItem{391, 170};
// In the manager's window, the first definition's row below the header; in a
// Setup window, the second row of the message values below the ports.
constexpr Spot kFirstDefinitionRow{60, 28};
constexpr Spot kSecondValueRow{60, 76};
// The Setup window's port pop-up, and in its list the port below "Not
// Connected".
constexpr Spot kPortField{50, 26};
constexpr Spot kFirstPortRow{30, 29};

// A definition with a port root and a message of its own (a channel and a
// two-bit general value), as the manager stores definitions.
Midi::Device::Device* managerProgramDefinition(const char16* name)
{
    using namespace Midi::Message;
    auto* device = new Midi::Device::Device;
    auto* root = new Midi::Device::Node;
    root->setTitle(name);
    root->setPortRoot();
    root->setDevice(device);
    device->addChild(root);
    device->setTitle(name);
    auto* channel = new SimpleValue(4, 7, 0, kChannelTag, 0);
    auto* tone = new GeneralValue;
    const int32 positions[GeneralValue::kMaxBits] = {15, 14};
    tone->setLayout(kDataValueType, kNoTag, 2, positions);
    tone->setUserName(FString("Tone"));
    const TemplateByte pairs[] = {{0xF0, 0xFF}, {0x00, 0x00}, {0x00, 0x00}, {0xF7, 0xFF}};
    auto* simple = new SimpleCreator(pairs, 4);
    simple->addValue(channel, -1);
    simple->addValue(tone, -1);
    channel->release();
    tone->release();
    auto* named = new NamedCreator(simple, FString("Tone Select"), -1);
    simple->release();
    auto* parameter = new Midi::Device::Parameter(root, u"Tone");
    parameter->setCreator(named, 2000);
    root->addParameter(parameter, false);
    parameter->release();
    named->release();
    return device;
}

class MidiDeviceManagerOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    MidiDeviceManagerOnX11() : ProgramOnDisplay("mididevicemanager") {}

    std::string popupNow(const std::string& title)
    {
        std::string ids;
        if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + title + "$'", &ids) != 0)
            return {};
        std::istringstream lines(ids);
        std::string id;
        while (std::getline(lines, id))
        {
            std::string kind;
            if (runWithDisplay(display(), "xprop -id " + id + " _NET_WM_WINDOW_TYPE", &kind) == 0 &&
                kind.find("POPUP_MENU") != std::string::npos)
                return id;
        }
        return {};
    }
    std::string findPopup(const std::string& title)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (std::string id = popupNow(title); !id.empty()) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    std::string looksAsReviewed(const std::string& window, const std::string& reference)
    {
        Platform::Image shot;
        if (!settledShot(window, shot)) return reference + ": the window never settled";
        return QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, reference);
    }
    bool pointerOff() { return runWithDisplay(display(), "xdotool mousemove 1279 1023") == 0; }

    // The definitions file "Rack" and "Synth" in the program's settings
    // folder, written by the manager in a child that names its settings
    // folder as the program does (the framework's default name is another).
    ::testing::AssertionResult writeDefinitions()
    {
        const pid_t child = fork();
        if (child < 0) return ::testing::AssertionFailure() << "no child process";
        if (child == 0)
        {
            setenv("XDG_CONFIG_HOME", temp.at("config").c_str(), 1);
            setenv("HOME", temp.at("home").c_str(), 1);
            Veltraxon::String folderName;
            makeApplicationName(folderName, PTesselApplication::kProgramVersion, nullptr);
            Platform::setSettingsFolderName(utf8Of(folderName));
            FInitializer::runAll();
            if (!FNFileSystem::instance()) new FNFileSystem;
            if (!PStudio::instance()) new PStudio;
            auto* manager = Midi::Device::Manager::getGlobal();
            if (!manager) manager = new Midi::Device::Manager;
            bool added = true;
            for (const char16* name : {u"Rack", u"Synth"})
                added = manager->addDevice(managerProgramDefinition(name)) && added;
            _exit(added && manager->saveDefinitions() ? 0 : 1);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure() << "the definitions were not written";
        if (!std::filesystem::exists(temp.at("config/Quivra 2") + "/Midi Devices.bin"))
            return ::testing::AssertionFailure() << "no definitions file in the settings folder";
        return ::testing::AssertionSuccess();
    }
    // Waits until no pop-up of the program shows.
    bool popupClosed()
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (namelessWindow().empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The manager's window by the Devices menu's item.
    std::string openManager(const std::string& window)
    {
        if (!clickAt(window, kDevicesTitle) || findPopup("Devices").empty()) return {};
        if (!clickAt(window, kManagerItem)) return {};
        return findWindow("MIDI Device Manager");
    }
};

TEST_F(MidiDeviceManagerOnX11, TheDevicesMenuOpensTheManagersWindow)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settledShot(window, started));

    ASSERT_TRUE(clickAt(window, kDevicesTitle));
    const std::string menu = findPopup("Devices");
    ASSERT_FALSE(menu.empty()) << "the Devices menu opened";
    ASSERT_TRUE(pointerOff());
    EXPECT_EQ(looksAsReviewed(menu, "devices-menu-midi-device-manager"), "");
    ASSERT_TRUE(clickAt(window, kManagerItem));
    const std::string manager = findWindow("MIDI Device Manager");
    ASSERT_FALSE(manager.empty()) << "no manager window\n" << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(pointerOff());
    EXPECT_EQ(looksAsReviewed(manager, "midi-device-manager"), "");

}

TEST_F(MidiDeviceManagerOnX11, ADefinitionsRowOpensItsSetupWindowWhoseValueRowOpensTheEditor)
{
    ASSERT_TRUE(writeDefinitions());
    // The system's MIDI ports are the loopback's, "Loopback" "In" and "Out".
    addedVariables.push_back("QUIVRA_MIDI_LOOPBACK=" + temp.at("midi"));
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settledShot(window, started));

    const std::string manager = openManager(window);
    ASSERT_FALSE(manager.empty()) << "no manager window\n" << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(pointerOff());
    EXPECT_EQ(looksAsReviewed(manager, "midi-device-manager-definitions"), "");

    ASSERT_TRUE(clickAt(manager, kFirstDefinitionRow));
    const std::string setup = findWindow("Rack Setup");
    ASSERT_FALSE(setup.empty()) << "no Setup window\n" << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(pointerOff());
    EXPECT_EQ(looksAsReviewed(setup, "midi-device-rack-setup"), "");

    ASSERT_TRUE(clickAt(setup, kPortField));
    const std::string ports = findNamelessWindow();
    ASSERT_FALSE(ports.empty()) << "the port pop-up did not open";
    ASSERT_TRUE(clickAt(ports, kFirstPortRow));
    ASSERT_TRUE(popupClosed()) << "the chosen port closed the pop-up";
    ASSERT_TRUE(pointerOff());
    EXPECT_EQ(looksAsReviewed(setup, "midi-device-rack-setup-connected"), "")
        << "the pop-up shows the loopback's port";

    ASSERT_TRUE(clickAt(setup, kSecondValueRow));
    const std::string editor = findWindow("Tone: Tone");
    ASSERT_FALSE(editor.empty()) << "no editor of the value\n" << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(pointerOff());
    EXPECT_EQ(looksAsReviewed(editor, "midi-device-value-editor"), "");
}

} // namespace MidiDeviceManagerX11Test
