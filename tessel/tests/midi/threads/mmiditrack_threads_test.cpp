// A MIDI track driven from the threads that meet in it: the input thread
// delivers live notes (listeners, thru, the input queue), the player thread
// runs passes of the MIDI player over the project (under the model lock for
// reading) and plays the track's slices, and the GUI thread edits the part
// under the model lock for writing and drains the input on "Idle". The thread
// tree checks that they share nothing unguarded; here every delivered event
// must reach the GUI thread once, in order, and nothing may hang.

#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/threads/frwlock.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/player/mmidiplayer.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/contexts/mcontext.h"
#include "model/root/mproject.h"
#include "transport/transport/tgtransport.h"

#include "../channel/midichanneltestsupport.h"
#include "../miditesting.h"
#include "../model/midiparttesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

struct MidiTrackThreadsSink
{
    std::vector<int32> pitches;
};

TEST(MidiTrackThreads, InputPlayerAndEditsMeetWithoutLossOrRace)
{
    FHostClasses::runRegistrars();
    FLock idle;
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;
    transport->setTransportState(TGTransport::kOffline);
    MMidiPlayer::startUp();
    MMidiPlayer* player = MMidiPlayer::instance();
    ASSERT_TRUE(player);
    PMidiSetup* setup = PMidiSetup::instance();
    const bool thruWas = setup->hasStateFlag(PMidiSetup::kMidiThruActive);
    setup->setStateFlag(PMidiSetup::kMidiThruActive, true);

    MidiPartTesting::FixedTempo tempo(120.0);
    {
        MidiPartTesting::PartTree tree;
        tree.root->tempo = &tempo;
        auto* context = new MEditContext(tree.root);
        MProject::instance()->setCurrentContext(context);
        context->releaseRef();
        MMidiTrackEvent* event = MMidiTrackEvent::create(tree.root);
        event->retain();
        ASSERT_TRUE(MidiPartTesting::insert(tree.top, event));
        MMidiTrack* track = event->getMidiTrack();
        auto* synth = new MidiChannelTest::Capture;
        track->setOutput(synth->input);
        auto* part = new MMidiPartEvent(u"Part", TTimeDomain());
        part->setLength(1000.0);
        part->retain();
        ASSERT_TRUE(MidiPartTesting::insert(event->getChildNode(), part));
        track->setRoot(tree.root);
        track->activate();
        track->applyMonitor(true);
        MidiTesting::RecordingReceiver listener;
        track->addReceiver(&listener);

        MidiTrackThreadsSink sink;
        MMidiTrack::setInputSink(
            [](MMidiTrack&, PMidiEvent* each, void* context)
            { static_cast<MidiTrackThreadsSink*>(context)->pitches.push_back(each->getData1()); },
            &sink);

        constexpr int32 kEvents = 2000;
        std::atomic<bool> go{false};
        std::atomic<bool> inputDone{false};
        std::atomic<bool> stop{false};
        std::thread input(
            [&]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int32 i = 0; i < kEvents; ++i)
                {
                    auto* note = new PMidiEvent(uint8(i % 2 ? 0x80 : 0x90), uint8(i / 2 % 128), 90);
                    track->onMidiEvent(0, note);
                    note->releaseRef();
                }
                inputDone.store(true);
            });
        std::thread passes(
            [&]
            {
                while (!go.load())
                    std::this_thread::yield();
                double at = 0.0;
                while (!stop.load())
                {
                    player->collect(at, at + 0.6, player->getPosition(), MPlayRange::kNormal);
                    at = at > 50.0 ? 0.0 : at + 0.3;
                }
            });

        go.store(true);
        FRwLock& model = tree.root->getModelLock();
        int32 round = 0;
        while (!inputDone.load() || round < 50)
        {
            {
                // An edit of the part, as a command does it.
                model.lockWrite();
                auto* note = new MMidiNote(uint8(40 + round % 40), 100);
                note->setStart(0.1 * (round % 300));
                note->setLength(0.2);
                MidiPartTesting::insert(part->getChildNode(), note);
                // A mute inside a command: the refill it asks for takes the
                // player's lock under the model lock, while passes take the
                // model lock first.
                if (round % 10 == 0) track->setMute(round % 20 == 0);
                model.unlockWrite();
            }
            FMessage idleMessage("Idle");
            track->notify(idleMessage);
            ++round;
        }
        input.join();
        stop.store(true);
        passes.join();
        track->setMute(false);
        FMessage last("Idle");
        track->notify(last);
        player->notify(last);

        ASSERT_EQ(sink.pitches.size(), std::size_t(kEvents));
        for (int32 i = 0; i < kEvents; ++i)
            ASSERT_EQ(sink.pitches[std::size_t(i)], i / 2 % 128) << i;

        track->removeReceiver(&listener);
        MMidiTrack::setInputSink(nullptr, nullptr);
        track->deactivate();
        track->setOutput(nullptr);
        synth->release();
        part->releaseRef();
        event->releaseRef();
        MProject::instance()->setCurrentContext(nullptr);
        tree.root->tempo = nullptr;
    }
    setup->setStateFlag(PMidiSetup::kMidiThruActive, thruWas);
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
}

} // namespace
