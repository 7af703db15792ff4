// The note-making effects' processing runs on the player, input and wake-up
// threads: the realtime tree checks that slices through a chain of the
// Transformer, the chord effect, the arpeggiator and MidiEcho, with the phrase
// player module, the micro tuner and AutoPan in sends, live input and the
// live engines' wake-ups neither allocate nor lock.
#include "effecttesting.h"

#include "midi/effects/arpeggiator/pmidiarpeggiator.h"
#include "midi/effects/autopan/pautopanner.h"
#include "midi/effects/chord/chordprocessor.h"
#include "midi/effects/echo/pechogenerator.h"
#include "midi/effects/phrase/phrasor.h"
#include "midi/effects/transformer/ptransformeffect.h"
#include "midi/effects/tuner/hmtprocessor.h"

#include <gtest/gtest.h>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

using namespace EffectTesting;

namespace
{

// Part notes into the chain, its slices, live notes and the wake-ups' passes.
void playGenerators(PMidiChannel& channel, PMidiEvent& part, PMidiEvent& key, PMidiEffect* const* woken,
                    int32 count, int32 slices) QUIVRA_NONBLOCKING
{
    PMidiSliceRecord slice;
    for (int32 i = 0; i < slices; ++i)
    {
        slice.start = i * 60.0;
        slice.end = slice.start + 60.0;
        slice.bound = slice.end;
        part.setTime(slice.start + 10.0);
        part.setData1(uint8(48 + i % 24));
        channel.onMidiEvent(0, &part);
        channel.playSlice(slice);
        key.setData2(i & 1 ? 0 : 100);
        channel.onMidiEvent(0, &key);
        for (int32 e = 0; e < count; ++e)
        {
            woken[e]->processSlice(i * 15.0, i * 15.0 + 15.0, true);
            woken[e]->flushScheduled(0.0, 1.0e9);
        }
    }
}

} // namespace

TEST(MidiEffectGeneratorsRealtime, TheirSlicesAndWakeupsNeitherAllocateNorLock)
{
    registerEffects();
    Track track;
    auto* channel = new PMidiChannel(&track);
    auto* counter = new CountingDevice;
    channel->getOutputPort()->connect(counter->input);
    channel->update();
    auto* arp = new PMidiArpeggiator;
    auto* chord = new ChordProcessor;
    auto* phrasor = new Phrasor;
    auto* echo = new PEchoGenerator;
    channel->setInsert(1, new PTransformEffect);
    channel->setInsert(2, chord);
    channel->setInsert(3, arp);
    channel->setInsert(4, echo);
    channel->setSend(0, phrasor);
    channel->setSend(1, new HmtProcessor);
    channel->setSend(2, new PAutoPanner);
    for (int32 send = 0; send < 3; ++send)
        channel->setSendOn(send, true);
    chord->getParameterByTag(ChordProcessor::kSwitchMode)->setValue(ChordProcessor::kNoSwitch);
    for (int32 n : {60, 64, 67})
        chord->chordAt(ChordProcessor::entryOf(60, 0)).set(n);
    channel->activate();
    PMidiEvent* part = MidiChannelTest::note(0x90, 60, 100, 0.0);
    part->setLength(240.0);
    PMidiEvent* key = live(0x90, 64, 100);
    key->setTime(0.0);
    PMidiEffect* const woken[] = {arp, phrasor, echo};
    playGenerators(*channel, *part, *key, woken, 3, 200);
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    EXPECT_GT(counter->noteOns.load(), 0);
    part->releaseRef();
    key->releaseRef();
    channel->deactivate();
    channel->getOutputPort()->disconnectAll();
    channel->releaseRef();
    counter->releaseRef();
}
