// The bytes our events put on the wire, checked against an outside MIDI
// library (Debian's python3-mido) rather than against tables of our own.
#include "midi/pmidievent.h"
#include "midi/psysexevent.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this; the spawn below passes it on, so the child runs
// with this process's environment.
extern char** environ;

namespace
{

// What mido answers for each case, or an empty map (with a failure) when the
// reference cannot run.
std::map<std::string, std::string> midoReference()
{
    std::map<std::string, std::string> reference;
    const char* python = "/usr/bin/python3";
    if (access(python, X_OK) != 0)
    {
        ADD_FAILURE() << python << " is missing: install python3 and python3-mido (./dev deps)";
        return reference;
    }
    QuivraTesting::TempFolder folder("midoreference");
    const std::string script =
        (QuivraTesting::sourcePath(__FILE__).parent_path() / "data" / "midoreference.py").string();
    const std::string outPath = folder.at("out"), errPath = folder.at("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output and errors go to files, not pipes: the child can then never block on a full pipe
    // while waitpid waits for its end.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv = {const_cast<char*>(python), const_cast<char*>(script.c_str()), nullptr};
    pid_t child = 0;
    // Starts as a failure: if the spawn itself fails, waitpid is skipped and the value still leads
    // into the error branch. Only a normal exit with code 0 makes it zero.
    int status = -1;
    if (posix_spawn(&child, python, &actions, nullptr, argv.data(), environ) == 0) waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream out(outPath), err(errPath);
    if (status != 0)
    {
        std::stringstream text;
        text << err.rdbuf();
        ADD_FAILURE() << "mido failed (install python3-mido, ./dev deps): " << text.str();
        return reference;
    }
    std::string line;
    while (std::getline(out, line))
    {
        // Splits at the first space only, so a line "clock F8" would store "F8" under "clock" and
        // longer answers keep the spaces between their bytes. A line without a space is dropped.
        const auto space = line.find(' ');
        if (space != std::string::npos) reference[line.substr(0, space)] = line.substr(space + 1);
    }
    return reference;
}

// Asks for the length with a null buffer first, then fills a buffer of just that size. The bytes
// 0x93 0x3C 0x64 become "93 3C 64", the form the reference is compared in.
std::string eventBytesHex(const PMidiEvent& event)
{
    std::vector<uint8> bytes(std::size_t(event.getBytes(nullptr, 0)));
    event.getBytes(bytes.data(), int32(bytes.size()));
    std::string text;
    // Room for the longest piece: a space, two digits and the terminating zero.
    char piece[4];
    for (uint8 byte : bytes)
    {
        std::snprintf(piece, sizeof piece, text.empty() ? "%02X" : " %02X", unsigned(byte));
        text += piece;
    }
    return text;
}

// A whole sysex message, closed by 0xF7, with a stray 0x55 behind it, so the full size given to
// the constructors runs past the message's end.
const std::vector<uint8> kInquiry = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x55};

} // namespace

TEST(PMidiEventBytes, StatusRulesAndSysexMatchAnOutsideLibrary)
{
    const std::map<std::string, std::string> reference = midoReference();
    ASSERT_FALSE(reference.empty());

    using Make = std::function<PMidiEvent*()>;
    // A list of pairs and not a map, because names repeat: events built in different ways have to
    // match the same reference line.
    const std::vector<std::pair<std::string, Make>> cases = {
        {"noteon", [] { return new PMidiEvent(0x93, 0x3C, 0x64); }},
        {"controlchange",
         []
         {
             auto* e = new PMidiEvent(0x93, 0x3C, 0x64);
             e->setStatus(0xB0);
             e->setData1(7);
             return e;
         }},
        {"programchange",
         []
         {
             auto* e = new PMidiEvent(0xC0);
             e->setChannel(5);
             // More than the seven bits a MIDI data byte holds; the low seven of 0x145 are 0x45.
             e->setData1(0x145);
             return e;
         }},
        {"noteoff",
         []
         {
             auto* e = new PMidiEvent(0x80, 0x3C, 0x40);
             // Beyond the sixteen channels; the low four bits of 0x1F are 15.
             e->setChannel(0x1F);
             return e;
         }},
        {"pitchwheel", [] { return new PMidiEvent(0xE0, 0x00, 0x40); }},
        {"aftertouch", [] { return new PMidiEvent(0xD9, 0x30); }},
        {"clock",
         []
         {
             auto* e = new PMidiEvent(0x93, 0x3C, 0x64);
             e->setStatus(0xF8);
             return e;
         }},
        {"songpos", [] { return new PMidiEvent(0xF2, 0x10, 0x02); }},
        {"quarterframe",
         []
         {
             auto* e = new PMidiEvent(0xF1, 0x72);
             // System messages carry no channel. Writing 5 into the low four bits would turn 0xF1
             // into 0xF5, another message.
             e->setChannel(5);
             return e;
         }},
        {"inquiry", [] { return new PMidiEvent(kInquiry.data(), 0, int32(kInquiry.size())); }},
        {"inquiry", [] { return new PMidiEvent(kInquiry.data(), -1, int32(kInquiry.size())); }},
        {"inquiry", [] { return new PSysexEvent(kInquiry.data(), 0, int32(kInquiry.size())); }},
        {"inquiry", [] { return new PSysexEvent(kInquiry.data(), -1, int32(kInquiry.size())); }},
        {"dump",
         []
         {
             // The message starts at the second byte and ends before the last, so read has to find
             // it between foreign bytes.
             const uint8 wire[] = {0x05, 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7, 0x90};
             int32 consumed = 0;
             return PMidiEvent::read(wire, int32(sizeof wire), consumed);
         }},
        {"dump",
         []
         {
             auto* chunk = new PSysexChunk;
             for (uint8 byte : {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7})
                 chunk->appendByte(byte);
             auto* e = new PSysexEvent(chunk);
             // The test gives up its own hold here, before the bytes are read, so the event has to
             // keep the content available by itself.
             chunk->release();
             return e;
         }},
    };
    for (const auto& [name, make] : cases)
    {
        SCOPED_TRACE(name);
        const auto found = reference.find(name);
        ASSERT_NE(found, reference.end());
        PMidiEvent* event = make();
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(eventBytesHex(*event), found->second);
        event->release();
    }
}
