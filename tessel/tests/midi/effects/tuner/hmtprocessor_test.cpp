/*
 * Checks an effect that retunes pitch classes by cents, either by marking note-ons with a tuning
 * or by sending a system-exclusive message. Parameters are set by tag, events or test notes go
 * through the rig, and the results are read from the rig's capture or from a second device that
 * keeps sysex bytes. The message is compared with bytes built here, with the output of a Python
 * script, and with the pitch change fluidsynth renders. The storage test covers the effect's
 * stored forms, its preset block and an older stream layout. The two tests that run scripts fail,
 * rather than skip, when their tools are not installed.
 */
#include "midi/effects/tuner/hmtprocessor.h"

#include "../effecttesting.h"

#include "base/streams/fmemorystream.h"
#include "testsupport/testsupport.h"
#include "transport/time/isignaturetrack.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

// POSIX leaves this variable for the program to declare; it is handed to posix_spawn so that the
// script inherits the environment of the test.
extern char** environ;

using namespace EffectTesting;

namespace
{

using HmtProcessorRig = EffectRig<HmtProcessor>;
using H = HmtProcessor;

// The system-exclusive messages that reach it, as bytes.
class SysexCapture : public PDevice, public IMidiEventReceiver
{
public:
    SysexCapture() : PDevice("Sysex")
    {
        // The device is the receiver of its own input port, so whatever reaches the port arrives
        // in onMidiEvent.
        input = new PMidiInput(this, "In", 0, this, 0);
        addInputPort(input, false);
    }
    // Detaches the receiver before the members go, so that the port no longer points at a device
    // being destroyed.
    ~SysexCapture() override { input->setReceiver(nullptr); }
    int32 onMidiEvent(std::intptr_t, PMidiEvent* event) override
    {
        // Events without sysex data are passed over, so notes on the same output never show up
        // among the messages. The bytes are copied, which lets them outlive the event.
        if (const uint8* data = event->getSysexData())
        {
            std::lock_guard<std::mutex> guard(lock);
            messages.emplace_back(data, data + event->getSysexLength());
        }
        return 1;
    }
    // Waits for posted output before looking, since a message may still be on its way when the
    // parameter call returns. The exchange empties the list, so each call returns what arrived
    // since the one before, and an empty result really means that nothing was sent.
    std::vector<std::vector<uint8>> take()
    {
        EXPECT_TRUE(PMidiOutput::waitForPosted());
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(messages, {});
    }
    PMidiInput* input;
    std::mutex lock;
    std::vector<std::vector<uint8>> messages;
};

struct TunerRig : HmtProcessorRig
{
    TunerRig()
    {
        sysex = new SysexCapture;
        effect->getOutputPort(0)->connect(sysex->input);
    }
    // Runs before the base rig's destructor, so this reference is given up while the effect is
    // still there.
    ~TunerRig() { sysex->releaseRef(); }
    SysexCapture* sysex;
};

void setHmtProcessor(HmtProcessorRig& rig, int32 tag, int32 value)
{
    rig.effect->getParameterByTag(tag)->setValue(value);
}

std::vector<uint8> expectedMessage(uint8 mode, std::array<int32, 12> offsets)
{
    // Eight header bytes, twelve offsets and the closing F7 make 21 bytes. An offset of 0 is sent
    // as 64 (0x40), -14 as 50 (0x32), and 64 would give 128, which is clamped to 127 to stay a
    // valid data byte.
    std::vector<uint8> bytes = {0xF0, mode, 0x7F, 0x08, 0x08, 0x03, 0x7F, 0x7F};
    for (int32 offset : offsets)
        bytes.push_back(uint8(std::clamp(offset + 64, 0, 127)));
    bytes.push_back(0xF7);
    return bytes;
}

std::string hexOf(const std::array<uint8, 21>& message)
{
    std::string hex;
    for (uint8 byte : message)
    {
        // Two hex digits and the terminating zero. The %02x keeps a leading zero, so 21 bytes
        // always give 42 characters.
        char text[3];
        std::snprintf(text, sizeof text, "%02x", unsigned(byte));
        hex += text;
    }
    return hex;
}

// Runs a script of the tests' data folder with python3; its exit status,
// with what it printed.
int runDataScript(const char* name, const std::vector<std::string>& arguments, std::string& out,
                  std::string& err)
{
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's output.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tuner-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // Going up twice from this source file leads to the effects folder, whose data folder holds
    // the script.
    const std::string script =
        (QuivraTesting::sourcePath(__FILE__).parent_path().parent_path() / "data" / name).string();
    const std::string outPath = (folder / "script.out").string(), errPath = (folder / "script.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 of the child go to files, not pipes, so the parent can simply wait: a
    // script that prints a lot cannot block on a full pipe that nobody reads.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const char* python = "/usr/bin/python3";
    // The vector holds bare pointers into script and arguments, so both must stay unchanged until
    // the spawn. By convention the first entry is the program itself, and posix_spawn needs the
    // closing null pointer.
    std::vector<char*> argv = {const_cast<char*>(python), const_cast<char*>(script.c_str())};
    for (const std::string& each : arguments)
        argv.push_back(const_cast<char*>(each.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // Stays -1 if the spawn fails, so a missing interpreter cannot pass for success. Otherwise it
    // is the raw status from waitpid, where exit code 1 appears as 256 on Linux; comparing with 0
    // is the sound use of it.
    int status = -1;
    if (posix_spawn(&child, python, &actions, nullptr, argv.data(), environ) == 0) waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::stringstream outText, errText;
    outText << std::ifstream(outPath).rdbuf();
    errText << std::ifstream(errPath).rdbuf();
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    out = outText.str();
    err = errText.str();
    return status;
}

} // namespace

TEST(HmtProcessor, UserMapTunesNoteOnsByPitchClass)
{
    struct Case
    {
        uint8 status;
        uint8 pitch;
        uint8 velocity;
        bool immediate;
        bool tuned;
        int32 cents;
    };
    // The offset is set for class 4 (E). Pitch 64 is 5 * 12 + 4 and 76 is 6 * 12 + 4, so both are
    // tuned, while 65 falls in class 5 with offset 0. A note-on with velocity 0 acts as a note-off
    // and stays unmarked, and a controller whose first data byte is 64 is not taken for a note.
    const Case cases[] = {
        {0x90, 64, 100, false, true, -14}, {0x90, 76, 100, false, true, -14}, {0x80, 64, 0, false, false, 0},
        {0x90, 64, 0, false, false, 0},    {0x90, 65, 100, false, false, 0},  {0x90, 64, 90, true, true, -14},
        {0xB0, 64, 100, false, false, 0},
    };
    for (const Case& c : cases)
    {
        HmtProcessorRig rig;
        setHmtProcessor(rig, H::kOffset1 + 4, -14);
        PMidiEvent* event =
            c.immediate ? live(c.status, c.pitch, c.velocity) : note(c.status, c.pitch, c.velocity, 0.0);
        rig.effect->sendEvent(event);
        event->releaseRef();
        // The capture's events are read directly here, so its lock is held until the end of the
        // loop body.
        std::lock_guard<std::mutex> guard(rig.capture->lock);
        ASSERT_EQ(rig.capture->events.size(), 1u);
        EXPECT_EQ(rig.capture->events[0]->hasTuning(), c.tuned) << int(c.status) << " " << int(c.pitch);
        EXPECT_EQ(rig.capture->events[0]->getTuning(), c.cents) << int(c.status) << " " << int(c.pitch);
    }
    HmtProcessorRig zero;
    PMidiEvent* plain = note(0x90, 64, 100, 0.0);
    zero.effect->sendEvent(plain);
    plain->releaseRef();
    std::lock_guard<std::mutex> guard(zero.capture->lock);
    EXPECT_FALSE(zero.capture->events[0]->hasTuning()) << "all offsets 0: unmarked";
}

TEST(HmtProcessor, HmtModesPassTimedNotesAsTheyAre)
{
    HmtProcessorRig rig;
    setHmtProcessor(rig, H::kOffset1 + 4, -14);
    setHmtProcessor(rig, H::kTuningMode, 2);
    // The note at 10 lies inside the slice from 0 to 480. The E offset of -14 would mark it in the
    // default tuning mode, so the missing mark comes from mode 2.
    PMidiEvent* played = note(0x90, 64, 100, 10.0);
    played->setLength(100.0);
    rig.play(played);
    rig.slice(0.0, 480.0);
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    ASSERT_EQ(rig.capture->events.size(), 1u) << "once, never back into the input queue";
    EXPECT_FALSE(rig.capture->events[0]->hasTuning());
}

TEST(HmtProcessor, TuningMessages)
{
    TunerRig rig;
    setHmtProcessor(rig, H::kConvertMode, 1);
    EXPECT_TRUE(rig.sysex->take().empty()) << "the convert mode alone sends nothing";
    // The offset already is 0, so this sends nothing. The two messages counted below come from the
    // change to 5 and the change back to 0, which is why the second one has every offset at 0.
    setHmtProcessor(rig, H::kOffset1, 0);
    setHmtProcessor(rig, H::kOffset1 + 1, 5);
    setHmtProcessor(rig, H::kOffset1 + 1, 0);
    std::vector<std::vector<uint8>> sent = rig.sysex->take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], expectedMessage(0x7F, {})) << "F0 7F 7F 08 08 03 7F 7F, twelve 0x40, F7";
    EXPECT_EQ(sent[1].size(), 21u);
    // Changing between the two convert modes is silent as well: the single message taken next
    // belongs to the offset. The mode shows in the second byte, 7F for mode 1 and 7E for mode 2.
    setHmtProcessor(rig, H::kConvertMode, 2);
    setHmtProcessor(rig, H::kOffset1, 64);
    sent = rig.sysex->take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1], 0x7E);
    // Index 8 is the first byte after the header, the offset of class 0; 64 + 64 is 128 and is
    // clamped to 127.
    EXPECT_EQ(sent[0][8], 0x7F) << "+64 cents is sent as 127";
    rig.effect->locate(Veltraxon::BarBeatPosition{});
    EXPECT_EQ(rig.sysex->take().size(), 1u) << "a locate sends it too";
    setHmtProcessor(rig, H::kConvertMode, 0);
    setHmtProcessor(rig, H::kOffset1, 3);
    EXPECT_TRUE(rig.sysex->take().empty()) << "mode 0 tunes the notes instead";
}

TEST(HmtProcessor, TestNotesAboveTheRangeAreSkipped)
{
    HmtProcessorRig rig;
    setHmtProcessor(rig, H::kOffset1 + 4, -14);
    bool keys[127] = {};
    // Key k sounds as pitch k + 64: keys 0, 12 and 63 give 64, 76 and 127 (40, 4C, 7F). Keys 64
    // and 126 would give 128 and 190, beyond the MIDI range, and are left out.
    keys[0] = keys[12] = keys[63] = keys[64] = keys[126] = true;
    rig.effect->playTestNotes(keys, 127);
    std::vector<std::string> texts = textsOf(*rig.capture);
    EXPECT_EQ(texts, (std::vector<std::string>{"90 40 7F", "90 4C 7F", "90 7F 7F"}))
        << "k + 64 up to 127 only";
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    // The sounding pitch is 64, an E with an offset of -14, yet the event has tuning 0. The class
    // is taken from the key index, not from the pitch that is played.
    EXPECT_EQ(rig.capture->events[0]->getTuning(), 0) << "key 0: class C";
}

TEST(HmtProcessor, StoredFormsAndOlderStreams)
{
    HmtProcessorRig rig;
    setHmtProcessor(rig, H::kOffset1 + 4, -14);
    setHmtProcessor(rig, H::kOffset1 + 11, 33);
    setHmtProcessor(rig, H::kConvertMode, 2);
    setHmtProcessor(rig, H::kPurity, 42);
    expectBothFormsKeep(*rig.effect);
    // The caller owns the returned stream and has to release it, as is done below once the second
    // rig has loaded it.
    FMemoryStream* block = rig.effect->storePreset();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getSize(), 68);
    HmtProcessorRig fresh;
    EXPECT_TRUE(fresh.effect->loadPreset(block));
    EXPECT_EQ(storedText(*fresh.effect), storedText(*rig.effect));
    block->releaseRef();
    EXPECT_FALSE(fresh.effect->loadPreset(nullptr));
    // An older stream: the base block, an older base block, then the fields.
    FMemoryStream older;
    {
        FNewArchive writer(&older, true);
        // The qualified call bypasses the effect's own override and writes just the base part.
        // Doing it twice builds the two leading blocks of the older layout.
        rig.effect->PMidiEffect::writeBinary(writer);
        rig.effect->PMidiEffect::writeBinary(writer);
        FMemoryStream* fields = rig.effect->storePreset();
        // Leaves out the first 4 bytes of the preset block and appends the other 64 as the bare
        // fields.
        older.writeRaw(static_cast<const uint8*>(fields->getData()) + 4, fields->getSize() - 4);
        fields->releaseRef();
    }
    // Reading has to start at the first base block, and the writes left the position at the end.
    older.rewind();
    HmtProcessorRig reader;
    FNewArchive archive(&older, false);
    EXPECT_TRUE(reader.effect->readBinary(archive));
    // Checks the last of the twelve offsets and the purity. A reader that took the wrong number of
    // leading bytes would find other values here.
    EXPECT_EQ(reader.effect->getTuning().offsets[11].getValue(), 33);
    EXPECT_EQ(reader.effect->getParameterByTag(H::kPurity)->getValue(), 42);
}

// fluidsynth renders note 64 after the effect's message with E at -14 cents:
// its pitch drops by 2^(-14/1200).
TEST(HmtProcessor, FluidsynthFollowsTheTuningMessage)
{
    // Looks for the tools and the sound font first, so a missing package is reported by name and
    // not as a failed script.
    for (const char* tool : {"/usr/bin/fluidsynth", "/usr/bin/python3"})
        ASSERT_EQ(access(tool, X_OK), 0) << tool << " is missing: ./dev deps installs fluidsynth";
    ASSERT_TRUE(std::filesystem::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2"))
        << "install fluid-soundfont-gm";
    HmtProcessorRig rig;
    setHmtProcessor(rig, H::kConvertMode, 1);
    setHmtProcessor(rig, H::kOffset1 + 4, -14);
    std::array<uint8, 21> message{};
    // Fills the array without sending anything, so no sysex device is needed in this test.
    ASSERT_TRUE(rig.effect->makeTuningMessage(message));
    const std::string hex = hexOf(message);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tuner-renders-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string out, err;
    const int status = runDataScript("tunercheck.py", {folder.string(), hex}, out, err);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(status, 0) << "the check failed (python3-mido, python3-soundfile, fluidsynth): " << err;
    const double ratio = std::stod(out);
    // The expected ratio is about 0.99195. One cent changes it by about 0.00057, so the tolerance
    // of 0.0003 is roughly half a cent: a rendering at -13 or -15 cents would fail.
    EXPECT_NEAR(ratio, std::pow(2.0, -14.0 / 1200.0), 0.0003) << "measured " << ratio;
}

// mido builds the message from the same cents: both forms, the ends of the
// byte range and the points past them agree byte for byte.
TEST(HmtProcessor, MidoEncodesTheSameTuningMessage)
{
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "python3 is missing: ./dev deps installs python3-mido";
    // The extremes are -64, sent as 0, and 63, sent as 127. The value 64 is one step past the end
    // and has to be clamped to 127 on both sides for the bytes to agree.
    const std::array<int32, 12> offsets = {-64, 0, 63, 64, -1, 1, 10, -10, 33, -33, 5, -5};
    struct Form
    {
        int32 convertMode;
        const char* form;
    };
    for (Form form : {Form{1, "7f"}, Form{2, "7e"}})
    {
        HmtProcessorRig rig;
        setHmtProcessor(rig, H::kConvertMode, form.convertMode);
        // The script gets the form byte first and then the twelve offsets in pitch class order,
        // the same order in which the parameters are set.
        std::vector<std::string> arguments = {form.form};
        for (int32 i = 0; i < 12; ++i)
        {
            setHmtProcessor(rig, H::kOffset1 + i, offsets[size_t(i)]);
            arguments.push_back(std::to_string(offsets[size_t(i)]));
        }
        std::array<uint8, 21> message{};
        ASSERT_TRUE(rig.effect->makeTuningMessage(message));
        const std::string ours = hexOf(message);
        std::string out, err;
        ASSERT_EQ(runDataScript("tunerbytes.py", arguments, out, err), 0) << "python3-mido: " << err;
        // The script ends its output with a newline, so one is added before comparing.
        EXPECT_EQ(ours + "\n", out) << "form " << form.form;
    }
    // The convert mode is left at its default here, and in that mode the effect refuses to build a
    // message.
    HmtProcessorRig instrument;
    std::array<uint8, 21> none{};
    EXPECT_FALSE(instrument.effect->makeTuningMessage(none)) << "\"Qeb Instrument\" sends no message";
}
