#pragma once
// Shared pieces of the MIDI tests: a loopback backend installed for the test
// with a few scripted endpoints, and a receiver that records what it gets.

#include "midi/imidieventreceiver.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"
#include "platform/midi/loopbackmidi.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MidiTesting
{

inline const Platform::Midi::Endpoint kKeyboard{"Keys", "Port 1"};
inline const Platform::Midi::Endpoint kSynth{"Synth", "In"};
inline const Platform::Midi::Endpoint kSynth2{"Synth", "In 2"};

// No merged input while it lives: the program's start-up (or an earlier test)
// installs one for good, and it would keep every source open. Made before the
// test's backend and put back last, once the backend before the test is
// current again.
struct MergedInputHeldOff
{
    MergedInputHeldOff() : before(PMidiSystem::instance().getMergedInput())
    {
        PMidiSystem::instance().setMergedInput(nullptr);
    }
    ~MergedInputHeldOff() { PMidiSystem::instance().setMergedInput(before); }
    MergedInputHeldOff(const MergedInputHeldOff&) = delete;
    MergedInputHeldOff& operator=(const MergedInputHeldOff&) = delete;
    PMergedMidiInput* before;
};

// The loopback, current for the test's duration, with the keyboard as source
// and the synth's two inputs as destinations.
class LoopbackTest : public ::testing::Test
{
protected:
    LoopbackTest() : scope(loopback)
    {
        loopback.addSource(kKeyboard);
        loopback.addDestination(kSynth);
        loopback.addDestination(kSynth2);
    }
    // The system ports go before the backend whose handles they hold.
    ~LoopbackTest() override { PMidiSystem::instance().reset(); }

    MergedInputHeldOff mergedHeldOff;
    Platform::Midi::LoopbackMidi loopback{0};
    Platform::Midi::ScopedBackend scope;
};

// What a receiver got: bytes, time, context and thread of each event.
class RecordingReceiver : public IMidiEventReceiver
{
public:
    struct Got
    {
        std::vector<uint8> bytes;
        double time;
        std::intptr_t context;
        std::thread::id thread;
        uint32 flags;
    };

    int32 onMidiEvent(std::intptr_t context, PMidiEvent* event) override
    {
        std::vector<uint8> bytes(std::size_t(event->getBytes(nullptr, 0)));
        event->getBytes(bytes.data(), int32(bytes.size()));
        std::lock_guard<std::mutex> guard(lock);
        got.push_back({bytes, event->getTime(), context, std::this_thread::get_id(), event->getFlags()});
        return answer;
    }

    std::vector<Got> take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return got;
    }

    int32 answer = 1;

private:
    std::mutex lock;
    std::vector<Got> got;
};

inline std::string text8(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

inline std::vector<std::vector<uint8>>
bytesOf(const std::vector<Platform::Midi::LoopbackMidi::Message>& messages)
{
    std::vector<std::vector<uint8>> out;
    for (const auto& message : messages)
        out.push_back(message.bytes);
    return out;
}

} // namespace MidiTesting
