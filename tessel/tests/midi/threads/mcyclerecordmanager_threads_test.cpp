// The transport's thread wraps the cycle under its listener lock while the
// test thread records input, as the GUI thread does on "Idle", and finally
// stops the transport inside a broadcast: no lock order inversion, no race,
// and every played note lands in a lap or the record part.

#include "base/threads/flock.h"
#include "gui/controller/ucontroller.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidievent.h"
#include "midi/tracks/mcyclerecordmanager.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "transport/transport/ttransport.h"
#include "transportdevices/transportdevice.h"

#include "../metronometesting.h"
#include "../model/midiparttesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class CycleThreadsTransport : public MCycleRecordManager::Transport
{
public:
    TTransport* getBroadcaster() override { return broadcaster; }
    bool isCycleActive() override { return true; }
    bool isRecording() override { return true; }
    double getLeftLocator() override { return 2.0; }
    double getRightLocator() override { return 4.0; }

    TTransport* broadcaster = new TTransport;
};

class CycleRecordThreadsTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        ActivatedDeviceTest::SetUp();
        TransportDevice::setInstance(device);
        root->tempo = &tempo;
        MCycleRecordManager::setTransport(&transport);
    }
    void TearDown() override
    {
        MCycleRecordManager::setTransport(nullptr);
        transport.broadcaster->releaseRef();
        root->tempo = nullptr;
        TransportDevice::setInstance(nullptr);
        ActivatedDeviceTest::TearDown();
    }

    MidiPartTesting::FixedTempo tempo{120.0};
    MidiPartTesting::Held<MidiPartTesting::PartTestRoot> root{new MidiPartTesting::PartTestRoot};
    CycleThreadsTransport transport;
};

int32 cycleThreadsNoteCount(MDataNode* parts)
{
    int32 notes = 0;
    for (int32 index = 0; index < parts->count(); ++index)
        if (MDataNode* events = parts->eventAt(index)->getChildNode())
            for (int32 each = 0; each < events->count(); ++each)
                if (dynamic_cast<MMidiNote*>(events->eventAt(each))) ++notes;
    return notes;
}
} // namespace

TEST_F(CycleRecordThreadsTest, WrapsOnTheTransportThreadMeetRecordingWithoutRaceOrDeadlock)
{
    for (const int32 mode : {3, 2, 1, 0})
    {
        SCOPED_TRACE(mode);
        value("cycleRecordMode").setValue(mode);
        MidiPartTesting::Held<MMidiTrackEvent> event(MMidiTrackEvent::create(root.get()));
        MMidiTrack* track = event->getMidiTrack();
        track->applyRecordEnable(true);
        track->punchIn(2.0);
        ASSERT_NE(track->getCycleRecordManager(), nullptr);
        std::atomic<bool> done{false};
        std::atomic<int> wraps{0};
        std::thread ticker(
            [&]
            {
                while (!done.load())
                {
                    transport.broadcaster->cycleJump();
                    wraps.fetch_add(1);
                    std::this_thread::yield();
                }
            });
        constexpr int kNotes = 200;
        for (int index = 0; index < kNotes; ++index)
        {
            const double at = 2.0 + 0.005 * (index % 300);
            for (const auto& [status, velocity, time] : {std::tuple{0x90, 100, at}, std::tuple{0x80, 0, at + 0.002}})
            {
                auto* midi = new PMidiEvent(uint8(status), uint8(40 + index % 40), uint8(velocity));
                midi->setTime(time);
                // As the idle pass records what came in: the controller's idle
                // lock, then the track's state lock (a new lap's restart may
                // ask the idle pass for a catch-up under the idle lock).
                FGuard idle(UController::instance().getIdleLock());
                FGuard guard(track->getStateLock());
                track->recordInputEvent(midi);
                midi->releaseRef();
            }
            if (index % 50 == 0) track->serveCycleRecordManagers();
        }
        while (wraps.load() < 3)
            std::this_thread::yield();
        done.store(true);
        ticker.join();
        // Stopped inside the broadcast: released on the next "Idle".
        transport.broadcaster->stop();
        track->serveCycleRecordManagers();
        EXPECT_EQ(transport.broadcaster->countListeners(), 0);
        track->stopRecord(3.9);
        // Mix keeps every note; Overwrite and the lap modes keep at least the
        // last lap's.
        const int32 notes = cycleThreadsNoteCount(event->getChildNode());
        if (mode == 0)
            EXPECT_EQ(notes, kNotes);
        else
            EXPECT_GT(notes, 0);
        track->applyRecordEnable(false);
    }
}
