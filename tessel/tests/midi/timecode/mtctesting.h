#pragma once
// Time code devices on a transport driven by hand: the transport device of
// the transport-device tests (made the global one), a loopback MIDI backend
// whose clock the test keeps at the transport's clock time, and a millisecond
// clock the test sets for hold-off and inhibit times.

#include "base/archive/fattributes.h"
#include "base/settings/fdefaultpool.h"
#include "midi/pmidievent.h"
#include "platform/midi/loopbackmidi.h"
#include "tessel/tests/midi/miditesting.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace MtcTesting
{

inline std::int64_t nanoseconds(double seconds)
{
    return static_cast<std::int64_t>(seconds * 1e9 + (seconds < 0.0 ? -0.5 : 0.5));
}

// Milliseconds the test sets.
inline std::atomic<int64>& testMilliseconds()
{
    static std::atomic<int64> now{1000000};
    return now;
}
inline int64 readTestMilliseconds()
{
    return testMilliseconds().load();
}

inline std::vector<int> bytesOf(const std::vector<std::uint8_t>& bytes)
{
    return std::vector<int>(bytes.begin(), bytes.end());
}

class MtcDeviceTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        TransportDevice::setInstance(device);
        loop = std::make_unique<Platform::Midi::LoopbackMidi>(nanoseconds(timer.now));
        scope = std::make_unique<Platform::Midi::ScopedBackend>(*loop);
        testMilliseconds().store(1000000);
    }

    void TearDown() override
    {
        scope.reset();
        loop.reset();
        TransportDevice::setInstance(nullptr);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    // Stores port identities under ("Transport", key) as the preferences keep them.
    static void storePorts(const char8* key, std::initializer_list<const char8*> ids)
    {
        auto* list = new FAttributes;
        for (const char8* id : ids)
            list->addStringAsWide("Ports", id);
        FDefaultPool::instance()->setObject("Transport", key, list);
    }

    // Ticks `advance` seconds later with the MIDI clock following.
    void clockStep(double advance)
    {
        step(advance);
        loop->setTime(nanoseconds(timer.now));
    }

    const char16* shownMessage()
    {
        auto* shown = static_cast<UStringValue*>(device->findValueByTag(TransportDevice::kMessage));
        return shown ? shown->getString().text16() : u"";
    }

    // Whether a source is open is the reader's doing alone.
    MidiTesting::MergedInputHeldOff mergedHeldOff;
    std::unique_ptr<Platform::Midi::LoopbackMidi> loop;
    std::unique_ptr<Platform::Midi::ScopedBackend> scope;
};

} // namespace MtcTesting
