// The quick-control remote on a small studio: its fixed table and bank, the
// settings file it reads at activation and writes at deactivation (more or
// fewer controls, banks in the file, a changed MIDI channel), the enable
// switch and its action, the bytes it sends (checked against mido), and the
// eight controls following the selected track.
#include "remotetesting.h"

#include "base/actions/gaction.h"
#include "base/files/fnfilesystem.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "gui/commands/gcommandmanager.h"
#include "midi/pmergedmidiinput.h"
#include "platform/files/standardfolders.h"
#include "remote/pquickcontrolremote.h"
#include "remote/puniremotecontrol.h"
#include "remote/puniremotecontrolmap.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace RemoteTesting;

namespace
{

// Works on a copy because toMultiByte converts in place and the argument is const. A null text8
// becomes the empty string, so the result can be compared and streamed.
std::string qcText(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Flattens the control table to one string, so a single comparison covers count, order and fields.
// Each record reads name/status/channel/address/maxValue/flags, as in "QuickControl
// 1/176/0/7/127/1", with one blank between records. A remote without a map gives an empty string.
std::string qcTable(PUniRemote& remote)
{
    std::ostringstream out;
    PUniRemoteControlMap* map = remote.getControlMap();
    for (int32 i = 0; map && i < map->count(); ++i)
    {
        // The int() casts below make status and channel print as numbers even if their type is a
        // character type.
        const UniControlData& d = map->getEntry(i)->getData();
        out << (i ? " " : "") << qcText(d.name) << "/" << int(d.status) << "/" << int(d.channel) << "/" << d.address
            << "/" << d.maxValue << "/" << d.flags;
    }
    return out.str();
}

// The expected table in the format of qcTable: status 176 is a control change, the controller is 7
// for all eight, and the channel equals the index. For i = 2 this gives "QuickControl
// 3/176/2/7/127/1".
std::string qcDefaults()
{
    std::string out;
    for (int i = 0; i < 8; ++i)
        out += (i ? " " : "") + std::string("QuickControl ") + std::to_string(i + 1) + "/176/" + std::to_string(i) +
               "/7/127/1";
    return out;
}

// A file that cannot be opened reads as empty text, so a missing file shows up in the caller's
// checks and not here.
std::string qcFileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int qcCount(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search resumes one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The bytes mido makes of control changes (channel, controller, value).
std::vector<Bytes> midoControlChanges(const std::vector<std::array<int, 3>>& changes)
{
    std::string script = "import mido\n";
    // Each message prints as one line of decimals separated by blanks; {2, 7, 64} gives "178 7
    // 64".
    for (const auto& c : changes)
        script += "print(*mido.Message('control_change', channel=" + std::to_string(c[0]) +
                  ", control=" + std::to_string(c[1]) + ", value=" + std::to_string(c[2]) + ").bytes())\n";
    // The folder must outlive the pipe, since python opens the script from it.
    QuivraTesting::TempFolder folder("quickmido");
    const auto file = folder.get() / "bytes.py";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before python starts.
    std::ofstream(file) << script;
    std::vector<Bytes> out;
    // Error output goes into the same pipe, so a python traceback ends up in the failure message
    // below.
    FILE* pipe = ::popen(("/usr/bin/python3 '" + file.string() + "' 2>&1").c_str(), "r");
    if (!pipe)
    {
        ADD_FAILURE() << "no python3";
        return out;
    }
    char line[256];
    std::string all;
    while (std::fgets(line, sizeof line, pipe))
    {
        all += line;
        std::istringstream numbers(line);
        Bytes bytes;
        int b = 0;
        // Extraction stops at the first text that is not a number, so a line of error text adds a
        // record that is empty or cut short.
        while (numbers >> b)
            bytes.push_back(uint8(b));
        out.push_back(bytes);
    }
    // pclose waits for python and returns its exit status, which is not 0 when the script raised
    // an exception.
    EXPECT_EQ(::pclose(pipe), 0) << "mido failed (install python3-mido, ./dev deps): " << all;
    return out;
}

// A channel the mixer lists that offers no quick controls.
class BareChannel : public PDeviceNode
{
public:
    BareChannel() : PDeviceNode("Bare", u"Bare", nullptr) {}
};

} // namespace

// Adds a private settings folder and at most one quick-control remote to the studio fixture.
// Activation reads the settings file and deactivation writes it, so removeQuick followed by
// addQuick acts as a restart with a new object.
class QuickControlRemoteTest : public RemoteStudioTest
{
protected:
    void SetUp() override
    {
        RemoteStudioTest::SetUp();
        // The settings folder has to be redirected before a remote is activated, because
        // activation reads the file there.
        ASSERT_TRUE(folders.set(Platform::kSettingsFolder, settings.get().string()));
        // Makes a file system only if there is none yet. `files` stays null otherwise, so TearDown
        // releases just what was made here.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        // The remote's group is its fixed name.
        groups.push_back(PQuickControlRemote::kRemoteName);
        // The tests share this one group name, so a value stored by an earlier test, such as
        // "Enabled" 0, would otherwise carry over.
        FDefaultPool::instance()->removeDefaults(PQuickControlRemote::kRemoteName);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test early with the remote still in the studio. It is taken out
        // first, while the studio and the redirected folder its deactivation writes to are still
        // in place.
        if (quick) removeQuick();
        RemoteStudioTest::TearDown();
        if (files) files->releaseRef();
        folders.restore();
    }

    std::filesystem::path settingsFile() { return settings.get() / PQuickControlRemote::kSettingsFileName; }

    void writeSettings(const std::string& text) { std::ofstream(settingsFile(), std::ios::binary) << text; }

    PQuickControlRemote* addQuick()
    {
        quick = new PQuickControlRemote;
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(studio->addDevice(quick, 0));
        EXPECT_TRUE(quick->activatePorts());
        return quick;
    }

    void removeQuick()
    {
        quick->deactivatePorts();
        studio->removeDevice(quick);
        // Null tells TearDown that nothing is left to remove.
        quick = nullptr;
    }

    // Returns -1 when nothing is stored, which keeps a missing entry apart from a stored 0 (off).
    int32 storedEnabled()
    {
        int32 value = -1;
        return PStudio::getPreferenceInt(PQuickControlRemote::kRemoteName, "Enabled", value) ? value : -1;
    }

    // Puts the toggle action to the remote under the given question: "CanInterpret" only asks
    // whether it is accepted, "Interpret" carries it out. The answer is 1 when the remote takes
    // it.
    int32 toggle(const char* question)
    {
        FMessage message(question);
        message.setObject(GAction::kActionKey, new GAction("Inspector", "Toggle Quick Controls MIDI Enable"), 1);
        return GCommandManager::ask(quick, message);
    }

    SteppedClock clock;
    QuivraTesting::TempFolder settings{"quicksettings"};
    QuivraTesting::ScopedStandardFolders folders;
    FNFileSystem* files = nullptr;
    PQuickControlRemote* quick = nullptr;
};

TEST_F(QuickControlRemoteTest, ANewRemoteHasEightControlsListensToTheMergedInputAndStoresItsTable)
{
    auto* fresh = new PQuickControlRemote;
    EXPECT_EQ(qcTable(*fresh), qcDefaults());
    EXPECT_EQ(fresh->countBanks(), 1);
    EXPECT_TRUE(fresh->getBank(0)->isA("PUniQuickControlRemoteBank"));
    EXPECT_TRUE(fresh->isEnabled());
    EXPECT_EQ(fresh->findValueByPath("enable"), &fresh->getEnableValue());
    EXPECT_EQ(fresh->getEnableValue().getTag(), PQuickControlRemote::kEnableTag);
    EXPECT_FALSE(fresh->hasStatusWindow());
    EXPECT_EQ(qcText(fresh->getCommandCategory()), "Quick Controls");
    fresh->releaseRef();
    // Device set-ups make it by name.
    CmObject* byName = FClassRegistry::instance()->createInstance("PQuickControlRemote");
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(byName->isA("PUniRemote"));
    EXPECT_EQ(qcTable(*static_cast<PQuickControlRemote*>(byName)), qcDefaults());
    byName->releaseRef();

    auto* merged = new PMergedMidiInput;
    ASSERT_TRUE(studio->addDevice(merged, 0));
    // Must be set before addQuick, as activation is what connects a new remote to the merged
    // input.
    PMidiSystem::instance().setMergedInput(merged);
    addQuick();
    EXPECT_TRUE(quick->getMidiInput()->isConnectedTo(merged->getOutput()));
    EXPECT_NE(quick->getPreference("InputDevice", "CmString"), nullptr);
    EXPECT_NE(quick->getPreference("InputPort", "CmString"), nullptr);
    EXPECT_NE(quick->getControlMap()->getLearnRecord(), nullptr);
    EXPECT_TRUE(GCommandManager::instance().isInterpreter(quick));
    removeQuick();
    // The MIDI system lets go of the merged input before the device leaves the studio.
    PMidiSystem::instance().setMergedInput(nullptr);
    studio->removeDevice(merged);

    const std::string text = qcFileText(settingsFile());
    EXPECT_EQ(qcCount(text, "<ctrl>"), 8) << text;
    // Searched without the closing bracket, so a bank tag with attributes would be found too.
    EXPECT_EQ(qcCount(text, "<bank"), 0) << text;
    EXPECT_NE(text.find("<ctrltable name=\"Quick Controls\">"), std::string::npos) << text;
    EXPECT_EQ(storedEnabled(), 1);
}

TEST_F(QuickControlRemoteTest, TheSettingsFileKeepsEightControlsAndTheOneBank)
{
    // Address 20 and flags 3 differ from the defaults 7 and 1, so the resulting table shows which
    // records came from the file.
    auto controls = [](int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += "<ctrl><name>Q" + std::to_string(i) + "</name><stat>176</stat><chan>" + std::to_string(i % 16) +
                   "</chan><addr>20</addr><max>127</max><flags>3</flags></ctrl>\n";
        return out;
    };
    auto document = [&](int n, const std::string& banks)
    {
        return "<?xml version=\"1.0\"?>\n<remotedescription version=\"1.1\">\n<ctrltable name=\"Anything\">\n" +
               controls(n) + "</ctrltable>\n" + banks + "</remotedescription>\n";
    };
    // The names Q0, Q1 and so on do not survive loading: the expected record has the fixed name
    // with the file's other fields.
    auto stored = [](int i, int channel) { return "QuickControl " + std::to_string(i + 1) + "/176/" +
                                                  std::to_string(channel) + "/20/127/3"; };
    std::string ten, three;
    for (int i = 0; i < 8; ++i)
        ten += (i ? " " : "") + stored(i, i);
    for (int i = 0; i < 3; ++i)
        three += stored(i, i) + " ";
    // Padding keeps each control's own default and does not start over: index 3 becomes
    // "QuickControl 4/176/3/7/127/1".
    for (int i = 3; i < 8; ++i)
        three += "QuickControl " + std::to_string(i + 1) + "/176/" + std::to_string(i) + "/7/127/1" +
                 (i < 7 ? " " : "");
    struct Case
    {
        const char* what;
        std::string file;
        std::string table;
    };
    const std::vector<Case> cases = {
        {"ten controls keep eight", document(10, ""), ten},
        {"three are padded with the defaults", document(3, ""), three},
        {"banks in the file leave the one bank",
         document(8, "<bank name=\"Other\"><entry ctrl=\"QuickControl 1\"><value><device>Qeb Mixer</device>"
                     "<chan>0</chan><tag>1025</tag><flags>0</flags></value></entry></bank>\n"),
         ten},
        {"a broken file leaves the defaults", "<remotedescription version=\"1.1\"><ctrltable", qcDefaults()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Written anew for each case, since the previous removeQuick has stored its own table in
        // the same file.
        writeSettings(c.file);
        addQuick();
        EXPECT_EQ(qcTable(*quick), c.table);
        ASSERT_EQ(quick->countBanks(), 1);
        PUniRemoteBank* bank = quick->getBank(0);
        EXPECT_TRUE(bank->isA("PUniQuickControlRemoteBank"));
        EXPECT_EQ(bank->getControlMap(), quick->getControlMap());
        quick->reset();
        EXPECT_EQ(quick->getActiveBank(), bank);
        removeQuick();
    }
}

TEST_F(QuickControlRemoteTest, AChangedMidiChannelIsStoredAtDeactivationAndRestoredAtActivation)
{
    addQuick();
    quick->getControlMap()->getEntry(2)->getData().channel = 9;
    removeQuick();
    EXPECT_NE(qcFileText(settingsFile()).find("<name>QuickControl 3</name><stat>176</stat><chan>9</chan>"),
              std::string::npos);
    // This is a new object, so channel 9 can only come from the file. Entry 1 still has its
    // default channel 1.
    addQuick();
    EXPECT_EQ(quick->getControlMap()->getEntry(2)->getData().channel, 9);
    EXPECT_EQ(quick->getControlMap()->getEntry(1)->getData().channel, 1);
}

TEST_F(QuickControlRemoteTest, NoRemoteScriptIsReadOrWritten)
{
    writeSettings("");
    const auto other = settings.get() / "other.xml";
    // A well-formed table with one control X: if it were read, the table could not equal the
    // defaults.
    std::ofstream(other) << "<?xml version=\"1.0\"?><remotedescription version=\"1.1\"><ctrltable name=\"Other\">"
                            "<ctrl><name>X</name><stat>176</stat><chan>0</chan><addr>1</addr><max>127</max>"
                            "<flags>1</flags></ctrl></ctrltable></remotedescription>";
    PStudio::setPreferenceObject(PQuickControlRemote::kRemoteName, "RemoteScript",
                                 new FNPath(FNPath::fromNative(other.string(), FPath::kFile)));
    addQuick();
    EXPECT_EQ(qcTable(*quick), qcDefaults());
    // Clears the entry, so that the check below would find only what storeDeviceSettings itself
    // had written.
    PStudio::setPreferenceObject(PQuickControlRemote::kRemoteName, "RemoteScript", nullptr);
    quick->storeDeviceSettings();
    EXPECT_EQ(PStudio::getPreferenceObject(PQuickControlRemote::kRemoteName, "RemoteScript", "FNPath"), nullptr);
}

TEST_F(QuickControlRemoteTest, TheEnableSwitchDropsHardwareMovesButValuesStillGoOut)
{
    addQuick();
    ASSERT_TRUE(quick->connectInput(surfaceSource()));
    ASSERT_TRUE(quick->connectOutput(surfaceDestination()));
    // The flag is or-ed in so the entries keep their other flags while they also send value
    // changes.
    for (int32 i = 0; i < 8; ++i)
        quick->getControlMap()->getEntry(i)->getData().flags |= PUniRemoteControlEntry::kTransmit;
    mixer->selected.setValue(1);
    idlePass();
    quick->reset();
    idlePass();
    PQuickControls& controls = mixer->channel(1)->getQuickControls();
    ASSERT_EQ(quick->getBinding(2)->getValue(), controls.getControl(2));
    // Drops the bytes sent so far, so the comparison below sees only later ones.
    surfaceGot();

    // 0xB2 is a control change on channel 2, which by the default table belongs to the control at
    // index 2.
    surfaceSends({0xB2, 7, 90});
    idlePass();
    EXPECT_EQ(controls.getControl(2)->getValue(), 90);

    EXPECT_EQ(toggle("CanInterpret"), 1);
    EXPECT_TRUE(quick->isEnabled());
    EXPECT_EQ(toggle("Interpret"), 1);
    EXPECT_FALSE(quick->isEnabled());
    surfaceSends({0xB2, 7, 20});
    idlePass();
    EXPECT_EQ(controls.getControl(2)->getValue(), 90);

    // The program's changes still reach the surface.
    controls.getControl(2)->setValue(64);
    controls.getControl(2)->changed(1);
    controls.getControl(5)->setValue(3);
    controls.getControl(5)->changed(1);
    idlePass();
    idlePass();
    // Channels 2 and 5 are the indexes of the two changed controls, so the bytes are 178 7 64 and
    // 181 7 3.
    EXPECT_EQ(surfaceGot(), midoControlChanges({{2, 7, 64}, {5, 7, 3}}));

    removeQuick();
    EXPECT_EQ(storedEnabled(), 0);
    // The new remote starts switched off from the stored 0, and one more toggle turns it on again.
    addQuick();
    EXPECT_FALSE(quick->isEnabled());
    EXPECT_EQ(toggle("Interpret"), 1);
    EXPECT_TRUE(quick->isEnabled());
}

TEST_F(QuickControlRemoteTest, SelectingAnotherTrackRebindsTheEightControls)
{
    // Appended behind the studio's own three channels, so its index is 3.
    mixer->addChannel(new BareChannel);
    addQuick();
    quick->reset();
    // Checks all eight bindings against the quick controls of one channel; -1 stands for no
    // channel and expects each binding to be empty.
    auto boundTo = [&](int32 channel)
    {
        for (int32 i = 0; i < 8; ++i)
        {
            SCOPED_TRACE(i);
            if (channel < 0)
                EXPECT_EQ(quick->getBinding(i)->getValue(), nullptr);
            else
                EXPECT_EQ(quick->getBinding(i)->getValue(), mixer->channel(channel)->getQuickControls().getControl(i));
        }
    };
    boundTo(0);
    mixer->selected.setValue(2);
    idlePass();
    boundTo(2);
    // The fourth channel has no quick controls.
    mixer->selected.setValue(3);
    idlePass();
    // The bindings must be emptied and not stay on channel 2, or the hardware would go on moving a
    // track that is no longer selected.
    boundTo(-1);
    mixer->selected.setValue(1);
    idlePass();
    boundTo(1);
}
