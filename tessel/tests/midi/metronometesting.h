#pragma once
// A metronome in a studio of its own, on a global transport driven by hand,
// with a transport device that owns its switches and an audio click of its
// own. The metronome's output port is connected to a capturing input, so the
// clicks it sends are logged with the clock time at which they left.

#include "audio/click/qebaudioclick.h"
#include "base/settings/fdefaultpool.h"
#include "midi/imidieventreceiver.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"
#include "midi/tmetronome.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"
#include "transport/time/isignaturetrack.h"

#include <gtest/gtest.h>

#include <vector>

namespace MetronomeTesting
{

// One note as it left the metronome's port.
struct SentNote
{
    uint8 status = 0;
    uint8 note = 0;
    uint8 velocity = 0;
    uint32 flags = 0;
    double time = 0.0;
    double end = 0.0;
    // The manual clock when it was sent.
    double sentAt = 0.0;
};

class NoteCapture : public IMidiEventReceiver
{
public:
    explicit NoteCapture(const double& clock) : clock(clock) {}

    int32 onMidiEvent(std::intptr_t, PMidiEvent* event) override
    {
        notes.push_back({event->getStatusByte(), event->getData1(), event->getData2(), event->getFlags(),
                         event->getTime(), event->getEnd(), clock});
        return 1;
    }

    const double& clock;
    std::vector<SentNote> notes;
};

class MetronomeTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    static constexpr int32 kHigh = 76;
    static constexpr int32 kLow = 77;

    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        TransportDevice::setInstance(device);
        clearMetronomeDefaults();
        replacedClick = QebAudioClick::setInstance(new QebAudioClick);
        click = QebAudioClick::getInstance();
        // Notes told apart by number.
        setting("HighNote", kHigh);
        setting("LowNote", kLow);
        metronome = new TMetronome;
        metronome->retain();
        ASSERT_TRUE(studio->addDevice(metronome, TMetronome::kStudioFlags));
        capture = new PMidiInput(nullptr, "Capture", 0, &notes, 0);
        value("metronomeOn").setValue(1);
    }

    void TearDown() override
    {
        metronome->deactivatePorts();
        output()->disconnectAll();
        capture->releaseRef();
        studio->removeAllDevices();
        metronome->releaseRef();
        delete QebAudioClick::setInstance(replacedClick);
        TransportDevice::setInstance(nullptr);
        clearMetronomeDefaults();
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    static void clearMetronomeDefaults()
    {
        FDefaultPool::instance()->removeDefaults(TMetronome::kDeviceName, 0);
    }
    static void setting(const char8* key, int32 number)
    {
        FDefaultPool::instance()->setInt(TMetronome::kDeviceName, key, number);
    }
    static int32 stored(const char8* key, int32 fallback = -12345)
    {
        int32 number = fallback;
        FDefaultPool::instance()->getInt(TMetronome::kDeviceName, key, number);
        return number;
    }

    PMidiOutput* output() { return static_cast<PMidiOutput*>(metronome->getOutputPort(0)); }

    // Deactivation drops every connection of the port: capture again.
    void recapture()
    {
        if (!output()->isConnectedTo(capture)) output()->connect(capture);
    }

    void activate()
    {
        metronome->activatePorts();
        recapture();
        idle();
    }

    // As the settings dialog does after it stored the settings.
    void reset()
    {
        metronome->resetPorts();
        recapture();
    }

    // The signature at tick 0 of the transport's signature track.
    void setSignature(int16 numerator, int16 denominator)
    {
        Veltraxon::ISignatureTrack* track = transport->getSignatureTrack();
        ASSERT_NE(track, nullptr);
        track->setSignature(0, numerator, denominator);
        track->release();
    }

    // Ticks of 0.02 s with idle passes until the clock advanced `seconds`.
    void run(double seconds)
    {
        const double until = timer.now + seconds - 1e-9;
        while (timer.now < until)
            step(0.02);
    }

    // Starts playing from `position`.
    void playFrom(double position)
    {
        locateTo(position);
        idle();
        play();
        idle();
    }

    // Transport times (running seconds) of the notes sent so far.
    std::vector<double> noteTimes()
    {
        std::vector<double> times;
        for (const SentNote& note : notes.notes)
            times.push_back(transport->clockToRunningTime(note.time));
        return times;
    }

    std::vector<bool> highs()
    {
        std::vector<bool> result;
        for (const SentNote& note : notes.notes)
            result.push_back(note.note == kHigh);
        return result;
    }

    TMetronome* metronome = nullptr;
    QebAudioClick* click = nullptr;
    QebAudioClick* replacedClick = nullptr;
    PMidiInput* capture = nullptr;
    NoteCapture notes{timer.now};
};

} // namespace MetronomeTesting
