// The note-making effects (arpeggiator, chord effect, phrase player module,
// MidiEcho, AutoPan, micro tuner, Transformer) in the inserts and sends of
// one channel, driven from the threads that meet in them: the player plays
// slices of a part, the MIDI input thread plays live notes, the wake-up
// thread advances the live engines and flushes their clock-time output, the
// GUI thread changes parameters, resets the chords, swaps the phrase and runs
// the idle pass. The thread tree checks that they share nothing unguarded,
// and the event reserve runs dry here, so a reference kept too many shows.
#include "../effects/effecttesting.h"

#include "gui/controller/ucontroller.h"
#include "midi/effects/arpeggiator/pmidiarpeggiator.h"
#include "midi/effects/autopan/pautopanner.h"
#include "midi/effects/chord/chordprocessor.h"
#include "midi/effects/echo/pechogenerator.h"
#include "midi/effects/phrase/phrasor.h"
#include "midi/effects/transformer/ptransformeffect.h"
#include "midi/effects/tuner/hmtprocessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace EffectTesting;

// Four worker threads run 200 rounds each against one channel, and the main thread then joins
// them, drains the output and checks that notes arrived. How the calls interleave differs from run
// to run, so no exact note count can be expected.
TEST(MidiEffectGeneratorThreads, PlayerInputWakeupsAndGui)
{
    registerEffects();
    Track track;
    auto* channel = new PMidiChannel(&track);
    auto* output = new CountingDevice;
    channel->getOutputPort()->connect(output->input);
    channel->update();
    auto* arp = new PMidiArpeggiator;
    auto* chord = new ChordProcessor;
    auto* phrasor = new Phrasor;
    auto* echo = new PEchoGenerator;
    auto* pan = new PAutoPanner;
    auto* tuner = new HmtProcessor;
    auto* transformer = new PTransformEffect;
    // The inserts start at 1 because slot 0 holds the track effect after update(). The raw
    // pointers stay in use by the threads below, so the channel has to outlive all of them.
    channel->setInsert(1, transformer);
    channel->setInsert(2, chord);
    channel->setInsert(3, arp);
    channel->setInsert(4, echo);
    channel->setSend(0, phrasor);
    channel->setSend(1, tuner);
    channel->setSend(2, pan);
    for (int32 send = 0; send < 3; ++send)
        channel->setSendOn(send, true);
    chord->getParameterByTag(ChordProcessor::kSwitchMode)->setValue(ChordProcessor::kNoSwitch);
    // Stores 60, 64 and 67 in the entry for key 60, the same entry the GUI thread edits while
    // notes play.
    for (int32 n : {0, 4, 7})
        chord->chordAt(ChordProcessor::entryOf(60, 0)).set(60 + n);
    // 144 is 0x90, the note-on status that the player and input threads send, so the rule applies
    // to their notes.
    ASSERT_TRUE(transformer->getPreset().readConditions(u"( Type is 144 )"));
    ASSERT_TRUE(transformer->getPreset().readActions(u"Value2 subtract 1"));
    transformer->publishPreset();
    channel->activate();

    constexpr int32 kRounds = 200;
    // Holds every thread back until all four exist; otherwise the first could finish its rounds
    // before the last one starts.
    std::atomic<bool> go{false};
    std::atomic<int32> running{4};
    auto start = [&go]
    {
        while (!go.load())
            std::this_thread::yield();
    };
    std::thread player(
        [&]
        {
            start();
            PMidiSliceRecord slice;
            for (int32 i = 0; i < kRounds; ++i)
            {
                // Slices adjoin without a gap: round 0 covers 0 to 60, round 1 covers 60 to 120.
                // Each note outlasts its slice: the one from round 0 runs from 10 to 250 and ends
                // in the fifth slice, so notes overlap.
                slice.start = i * 60.0;
                slice.end = slice.start + 60.0;
                slice.bound = slice.end;
                PMidiEvent* part = note(0x90, uint8(48 + i % 24), 100, slice.start + 10.0);
                part->setLength(240.0);
                channel->onMidiEvent(0, part);
                part->releaseRef();
                channel->playSlice(slice);
            }
            running.fetch_sub(1);
        });
    std::thread input(
        [&]
        {
            start();
            for (int32 i = 0; i < kRounds; ++i)
            {
                const auto pitch = uint8(60 + i % 12);
                // Both events exist before the first is delivered, and each note-on is followed by
                // its note-off at the same pitch.
                for (PMidiEvent* event : {live(0x90, pitch, 90), live(0x80, pitch, 0)})
                {
                    event->setTime(0.0);
                    channel->onMidiEvent(0, event);
                    event->releaseRef();
                }
            }
            running.fetch_sub(1);
        });
    std::thread wakeups(
        [&]
        {
            start();
            for (int32 i = 0; i < kRounds; ++i)
            {
                // The list type is spelled out because three different pointer types in plain
                // braces would not deduce.
                for (PMidiEffect* effect : std::initializer_list<PMidiEffect*>{arp, phrasor, echo})
                {
                    // These slices are 15 long against the player's 60, so the two threads pass
                    // different positions to the same effects.
                    effect->processSlice(i * 15.0, i * 15.0 + 15.0, true);
                    effect->flushScheduled(0.0, 1.0e9);
                }
            }
            running.fetch_sub(1);
        });
    std::thread gui(
        [&]
        {
            start();
            for (int32 i = 0; i < kRounds; ++i)
            {
                arp->getParameterByTag(PMidiArpeggiator::kMode)->setValue(i % 5);
                arp->getParameterByTag(PMidiArpeggiator::kTab1 + i % 4)->setValue(1 + i % 3);
                phrasor->getParameterByTag(Phrasor::kStd1 + i % 5)->setValue(1);
                phrasor->getParameterByTag(PIps::kPolyphony)->setValue(i % 4);
                echo->getParameterByTag(PEchoGenerator::kRepeatRate)->setValue(i % 4);
                pan->getParameterByTag(PAutoPanner::kMinValue)->setValue(i % 50);
                tuner->getParameterByTag(HmtProcessor::kOffset1 + i % 12)->setValue(i % 20 - 10);
                chord->chordAt(ChordProcessor::entryOf(60, 0)).set(60 + i % 12);
                // Runs at rounds 0, 40, 80, 120 and 160, with true at 0, 80 and 160 and false
                // between, so the button is let go before each new press.
                if (i % 40 == 0)
                    chord->getParameterByTag(ChordProcessor::kResetButton)->setValue(i % 80 == 0);
                if (i % 60 == 0)
                {
                    auto* fresh = PIps::makeDefaultPhrase();
                    phrasor->setPhrase(fresh);
                    phrasor->phraseChanged();
                }
                UController::instance().idle();
            }
            running.fetch_sub(1);
        });
    go.store(true);
    for (std::thread* each : {&player, &input, &wakeups, &gui})
        each->join();
    EXPECT_EQ(running.load(), 0);
    UController::instance().idle();
    // Posted output has to arrive before the counter is read, or the check could run too early.
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    EXPECT_GT(output->noteOns.load(), 0) << "notes came through the chain";

    // The channel is disconnected and released before the output it played into, and before the
    // local track it was built on goes out of scope.
    channel->deactivate();
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    output->releaseRef();
}
