// The engine events our document events become, checked against an outside
// MIDI library (Debian's python3-mido): what it reads from their bytes must be
// the kind, channel and values of the event they came from.
#include "midi/model/mmidievent.h"
#include "midi/psysexevent.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable. midoReads hands it to posix_spawn so
// that Python runs with the environment of the test itself.
extern char** environ;

namespace
{

// Calls getBytes twice: with no buffer to learn the length, then with a buffer of exactly that
// length. The pairs are joined by single spaces with none in front, as in "93 3C 00".
std::string hexOf(const PMidiEvent& event)
{
    std::vector<uint8> bytes(std::size_t(event.getBytes(nullptr, 0)));
    event.getBytes(bytes.data(), int32(bytes.size()));
    std::string text;
    // Four chars hold the longest piece: a space, two digits and the closing null. A uint8 never
    // needs more than two hex digits.
    char piece[4];
    for (uint8 byte : bytes)
    {
        std::snprintf(piece, sizeof piece, text.empty() ? "%02X" : " %02X", unsigned(byte));
        text += piece;
    }
    return text;
}

// mido's reading of each line "name hex" of `input`, by name; empty (with a
// failure) when the reference cannot run.
std::map<std::string, std::string> midoReads(const std::string& input, const std::string& folderPath)
{
    std::map<std::string, std::string> answers;
    const char* python = "/usr/bin/python3";
    // ADD_FAILURE marks the test failed but does not leave it, so the empty map has to tell the
    // caller to stop.
    if (access(python, X_OK) != 0)
    {
        ADD_FAILURE() << python << " is missing: install python3 and python3-mido (./dev deps)";
        return answers;
    }
    const std::string script =
        (QuivraTesting::sourcePath(__FILE__).parent_path() / "data" / "midoparse.py").string();
    const std::string inPath = folderPath + "/in", outPath = folderPath + "/out",
                      errPath = folderPath + "/err";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the child opens it.
    std::ofstream(inPath) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error go to files and not to pipes, so the child cannot block on a full
    // pipe while this process sits in waitpid.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv = {const_cast<char*>(python), const_cast<char*>(script.c_str()),
                               const_cast<char*>(inPath.c_str()), nullptr};
    pid_t child = 0;
    // Starts as a failure: if the spawn itself fails, waitpid never runs and -1 still reaches the
    // check below. A nonzero exit or a death by signal also leaves a nonzero status.
    int status = -1;
    if (posix_spawn(&child, python, &actions, nullptr, argv.data(), environ) == 0) waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream out(outPath), err(errPath);
    if (status != 0)
    {
        std::stringstream text;
        text << err.rdbuf();
        ADD_FAILURE() << "mido failed (install python3-mido, ./dev deps): " << text.str();
        return answers;
    }
    std::string line;
    while (std::getline(out, line))
    {
        // Only the first space splits, since the reading has spaces of its own: "note-3 note_on
        // channel=3 note=63 velocity=97" is stored under "note-3". Case names must therefore hold
        // no space.
        const auto space = line.find(' ');
        if (space != std::string::npos) answers[line.substr(0, space)] = line.substr(space + 1);
    }
    return answers;
}

// The event is a plain pointer whose reference the test gives back after comparing the answer.
struct Case
{
    std::string name;
    MMidiEvent* event;
    // What mido must read: its type and fields.
    std::string expected;
};

} // namespace

TEST(MMidiEventBytes, EveryKindOnEveryChannelReadsBackInAnOutsideLibrary)
{
    std::vector<Case> cases;
    // The factors differ so that mixed-up fields show, and are small enough for seven data bits:
    // channel 15 gives 75 and 85 for the note, and 105 for the aftertouch.
    for (int32 channel = 0; channel < 16; ++channel)
    {
        const std::string ch = "channel=" + std::to_string(channel);
        const std::string suffix = "-" + std::to_string(channel);
        auto add = [&](const char* kind, MMidiEvent* event, const std::string& fields)
        {
            event->setChannel(channel);
            cases.push_back({kind + suffix, event, fields});
        };
        add("note", new MMidiNote(uint8(60 + channel), uint8(100 - channel)),
            "note_on " + ch + " note=" + std::to_string(60 + channel) +
                " velocity=" + std::to_string(100 - channel));
        add("poly", new MMidiPolyPressure(uint8(channel), uint8(2 * channel)),
            "polytouch " + ch + " note=" + std::to_string(channel) + " value=" + std::to_string(2 * channel));
        add("controller", new MMidiController(7, uint8(3 * channel)),
            "control_change " + ch + " control=7 value=" + std::to_string(3 * channel));
        add("program", new MMidiProgramChange(uint8(5 * channel)),
            "program_change " + ch + " program=" + std::to_string(5 * channel));
        add("aftertouch", new MMidiAfterTouch(uint8(7 * channel)),
            "aftertouch " + ch + " value=" + std::to_string(7 * channel));
        auto* bend = new MMidiPitchBend;
        // Channel 15 gives 16380, just inside the 14-bit limit of 16383.
        bend->setValue(channel * 1092);
        add("bend", bend, "pitchwheel " + ch + " pitch=" + std::to_string(bend->getSignedValue()));
    }
    // The two ends and the centre: 0 must read as -8192, 8192 as 0 and 16383 as 8191. No channel
    // is set here, so this also checks that a new bend is on channel 0.
    for (int32 value : {0, 8192, 16383})
    {
        auto* bend = new MMidiPitchBend;
        bend->setValue(value);
        cases.push_back({"bendvalue-" + std::to_string(value), bend,
                         "pitchwheel channel=0 pitch=" + std::to_string(value - 8192)});
    }
    const uint8 dump[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    // The expected data leaves out the framing F0 and F7; 7E 7F 09 01 reads as 126,127,9,1.
    cases.push_back({"sysex", new MMidiSysex(dump, 0, int32(sizeof dump)), "sysex data=126,127,9,1"});

    std::string input;
    for (const Case& c : cases)
    {
        PMidiEvent* engine = c.event->createEngineEvent();
        ASSERT_NE(engine, nullptr) << c.name;
        input += c.name + " " + hexOf(*engine) + "\n";
        engine->releaseRef();
    }
    QuivraTesting::TempFolder folder("midoevents");
    const std::map<std::string, std::string> answers = midoReads(input, folder.at(""));
    ASSERT_FALSE(answers.empty());
    for (const Case& c : cases)
    {
        const auto found = answers.find(c.name);
        ASSERT_NE(found, answers.end()) << c.name;
        EXPECT_EQ(found->second, c.expected) << c.name;
        c.event->releaseRef();
    }

    // A note-off as mido writes it becomes a note of velocity 0 (note-off
    // velocity 64), which goes out as a note-on of velocity 0.
    const auto noteOff = answers.find("noteoff");
    // No case above has this name, so the line comes from the script's side, and its value is hex
    // bytes to be parsed here.
    ASSERT_NE(noteOff, answers.end());
    std::vector<uint8> bytes;
    std::istringstream hex(noteOff->second);
    for (std::string byte; hex >> byte;)
        bytes.push_back(uint8(std::stoi(byte, nullptr, 16)));
    int32 consumed = 0;
    PMidiEvent* engine = PMidiEvent::read(bytes.data(), int32(bytes.size()), consumed);
    ASSERT_NE(engine, nullptr);
    // The status is compared without its channel, which is checked on the note below.
    EXPECT_EQ(engine->getStatus(), 0x80);
    MMidiEvent* note = MMidiEvent::createFromEngineEvent(*engine);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isTypeOf("MMidiNote"));
    EXPECT_EQ(note->getChannel(), 3);
    EXPECT_EQ(note->getData1(), 60);
    EXPECT_EQ(note->getData2(), 0);
    EXPECT_EQ(note->getData3(), 64);
    PMidiEvent* back = note->createEngineEvent();
    // 93 is note-on (90) with channel 3 in the low four bits, 3C is 60 and 00 the velocity. The
    // release velocity 64 has no place in these three bytes.
    EXPECT_EQ(hexOf(*back), "93 3C 00");
    back->releaseRef();
    note->releaseRef();
    engine->releaseRef();
}
