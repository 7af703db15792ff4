// The MIDI input thread plays into a track whose value boxes the GUI thread
// makes, serves in idle passes and destroys meanwhile: the input thread never
// waits for the GUI, and no box is called once it is gone.

#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "midi/pmidievent.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/trackservices/pmidiinputvaluebox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(PMidiInputValueBoxThreads, InputWhileBoxesComeServeAndGo)
{
    auto* track = new MMidiTrack(nullptr, PConnectionInfo());
    UIntValue pitch(0, 127);
    std::atomic<bool> stop{false};
    std::atomic<int32> played{0};
    std::thread input(
        [&]
        {
            for (int32 i = 0; !stop.load(); ++i)
            {
                auto* event = new PMidiEvent(0x90, uint8(36 + i % 48), 100);
                track->onMidiEvent(0, event);
                event->releaseRef();
                played.fetch_add(1);
            }
        });
    int32 taken = 0;
    for (int32 round = 0; round < 200; ++round)
    {
        auto* box = new PMidiInputValueBox(URect(0, 0, 40, 16), 0x8002, &pitch, track,
                                           PMidiInputValueBox::kPitchInput);
        const int32 before = played.load();
        while (played.load() < before + 3)
            std::this_thread::yield();
        UController::instance().idle();
        if (pitch.getValue() >= 36 && pitch.getValue() < 84) ++taken;
        box->releaseRef();
        pitch.setValue(0);
        // The GUI drains what the track queued for it meanwhile.
        for (PMidiEvent* each : track->takeInputEvents())
            each->releaseRef();
    }
    stop = true;
    input.join();
    EXPECT_EQ(taken, 200);
    for (PMidiEvent* each : track->takeInputEvents())
        each->releaseRef();
    track->releaseRef();
}
