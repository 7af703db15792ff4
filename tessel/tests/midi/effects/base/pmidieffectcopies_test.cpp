// Copies of effects: a copy stores what its source stores, holds values,
// lanes, phrase and engines of its own (editing it leaves the source alone,
// and either may go first), and takes nothing of what a playing source's
// passes are changing.

#include "../effecttesting.h"

#include "midi/effects/base/ptesteffect.h"
#include "midi/effects/gate/pmidicontextgate.h"
#include "midi/effects/phrase/phrasor.h"
#include "midi/effects/sequences/minisequence.h"

#include <gtest/gtest.h>

using namespace EffectTesting;

namespace
{

template <class Effect> Effect* effectCopyOf(Effect& effect)
{
    CmObject* made = effect.clone();
    EXPECT_NE(made, nullptr);
    EXPECT_STREQ(made ? made->className() : "", effect.className());
    return static_cast<Effect*>(made);
}

int32 copiesGated(const PGateNoteState& table)
{
    int32 count = 0;
    for (const auto& slots : table.slotNotes)
        for (int8 slot : slots)
            count += slot != 0;
    return count;
}

void copiesLiveChord(PMidiContextGate& gate, std::initializer_list<uint8> keys)
{
    for (uint8 key : keys)
    {
        PMidiEvent* event = live(0x90, key, 100);
        gate.processEvent(event);
        event->releaseRef();
        gate.processSlice(0.0, 1.0e9, true);
    }
}

std::vector<std::string> copiesHeard(Capture& capture)
{
    std::vector<std::string> texts = textsOf(capture);
    clear(capture);
    return texts;
}

} // namespace

TEST(PMidiEffectCopies, ATestEffectCopyHasLanesOfItsOwn)
{
    // Playing: the copy builds its lanes anew (the source's cursors move).
    auto* playing = new EffectRig<PTestEffect>;
    playing->slice(0.0, 500.0);
    PTestEffect* copy = effectCopyOf(*playing->effect);
    EXPECT_EQ(copy->countInputPorts(), 0) << "no slot, no ports yet";
    for (int32 i = 0; i < PTestEffect::kLanes; ++i)
    {
        ASSERT_NE(copy->getLane(i), nullptr);
        EXPECT_NE(copy->getLane(i), playing->effect->getLane(i));
        EXPECT_EQ(copy->getLane(i)->countNotes(), playing->effect->getLane(i)->countNotes());
        EXPECT_EQ(copy->getLane(i)->playCursor, 0);
    }
    // The source goes first; the copy plays in a slot of its own.
    delete playing;
    EffectRig<PTestEffect> rig(1, true, copy);
    rig.slice(0.0, 240.0);
    EXPECT_EQ(textsOf(*rig.capture).size(), 3u + 5u * 2u);

    // Unplayed: the copy's lanes are copies of the source's, as they stand.
    auto* loose = new PTestEffect;
    loose->buildLanes();
    loose->getLane(2)->loopOffset = 960.0;
    PTestEffect* looseCopy = effectCopyOf(*loose);
    ASSERT_NE(looseCopy->getLane(2), nullptr);
    EXPECT_NE(looseCopy->getLane(2), loose->getLane(2));
    EXPECT_EQ(looseCopy->getLane(2)->loopOffset, 960.0);
    loose->releaseRef();
    EXPECT_EQ(looseCopy->getLane(2)->countNotes(), 8) << "still readable after the source went";
    looseCopy->releaseRef();

    // Without lanes the copy has none either.
    auto* bare = new PTestEffect;
    PTestEffect* bareCopy = effectCopyOf(*bare);
    EXPECT_EQ(bareCopy->getLane(0), nullptr);
    bare->releaseRef();
    bareCopy->releaseRef();
}

TEST(PMidiEffectCopies, AGateCopyKeepsTheSettingsAndResetEventButNotAPlayingSourcesTables)
{
    using G = PMidiContextGate;
    auto* source = new EffectRig<G>;
    G& gate = *source->effect;
    gate.getParameterByTag(G::kLearnMode)->setValue(1);
    copiesLiveChord(gate, {0x3C});
    gate.getParameterByTag(G::kLearnMode)->setValue(0);
    gate.getParameterByTag(G::kMinimumPolyPhony)->setValue(3);
    gate.getParameterByTag(G::kChordMode)->setValue(1);
    gate.getParameterByTag(G::kKeyRangeLeftPoly)->setValue(40);
    static_cast<UFloatValue*>(gate.getParameterByTag(G::kGateTime))->setFloat(2.5f);
    gate.getTransposeMono().setValue(7);
    gate.syncOnGui();
    copiesLiveChord(gate, {60, 64, 67});
    ASSERT_EQ(copiesGated(gate.getLiveTable()), 3) << "the triad opened the source";

    G* copy = effectCopyOf(gate);
    EXPECT_EQ(storedText(*copy), storedText(gate));
    Veltraxon::String shown;
    copy->getParameterByTag(G::kResetNoteString)->toString(shown);
    EXPECT_TRUE(shown == u"90 3C 64") << "the learned event, data2 and all";
    EXPECT_EQ(copiesGated(copy->getLiveTable()), 0) << "the playing source's tables stay its own";
    for (int32 tag = G::kReset; tag <= G::kResetNoteString; ++tag)
        EXPECT_NE(copy->getParameterByTag(tag), gate.getParameterByTag(tag)) << std::hex << tag;

    // Edits of the copy leave the source alone.
    copy->getParameterByTag(G::kMinimumPolyPhony)->setValue(5);
    copy->getParameterByTag(G::kChordMode)->setValue(0);
    EXPECT_EQ(gate.getParameterByTag(G::kMinimumPolyPhony)->getValue(), 3);
    EXPECT_EQ(gate.getParameterByTag(G::kChordMode)->getValue(), 1);
    copy->getParameterByTag(G::kMinimumPolyPhony)->setValue(3);

    // The source goes; the copy plays what it took: a triad opens it, and
    // the learned event flushes it.
    delete source;
    EffectRig<G> rig(1, true, copy);
    copiesLiveChord(*copy, {60, 64});
    EXPECT_TRUE(copiesHeard(*rig.capture).empty());
    copiesLiveChord(*copy, {67});
    EXPECT_EQ(copiesHeard(*rig.capture), (std::vector<std::string>{"90 3C 64", "90 40 64", "90 43 64"}));
    for (uint8 key : {60, 64, 67})
    {
        PMidiEvent* off = live(0x80, key, 0);
        copy->processEvent(off);
        off->releaseRef();
    }
    copiesLiveChord(*copy, {0x3C});
    EXPECT_EQ(copiesHeard(*rig.capture), (std::vector<std::string>{"80 3C 78", "80 40 78", "80 43 78"}));
    // A copy of the copy, now in a slot, again stores the same.
    G* second = effectCopyOf(*copy);
    EXPECT_EQ(storedText(*second), storedText(*copy));
    second->releaseRef();

    // A gate no channel plays gives its tables to the copy.
    auto* loose = new G;
    copiesLiveChord(*loose, {60, 64, 67, 71});
    ASSERT_EQ(copiesGated(loose->getLiveTable()), 4);
    G* looseCopy = effectCopyOf(*loose);
    EXPECT_EQ(copiesGated(looseCopy->getLiveTable()), 4);
    EXPECT_EQ(looseCopy->getLiveTable().heldCount[0], loose->getLiveTable().heldCount[0]);
    loose->releaseRef();
    looseCopy->releaseRef();
}

TEST(PMidiEffectCopies, APhrasePlayerCopyHasValuesPhraseAndEnginesOfItsOwn)
{
    auto* source = new EffectRig<Phrasor>;
    Phrasor& qv = *source->effect;
    qv.getParameterByTag(PIps::kTranspose)->setValue(-7);
    qv.getParameterByTag(PIps::kHold)->setValue(1);
    qv.getParameterByTag(PIps::kQuantize)->setValue(240);
    qv.getModulator(0).frequency.setValue(33);
    static_cast<UStringValue*>(qv.getParameterByTag(PIps::kPhraseName))->setString(u"Riff");
    // Playing: the engines hold notes and positions.
    for (uint8 pitch : {60, 64, 67})
    {
        PMidiEvent* held = MidiChannelTest::note(0x90, pitch, 90, 0.0);
        held->setLength(1.0e6);
        source->play(held);
    }
    source->slice(0.0, 960.0);
    ASSERT_FALSE(textsOf(*source->capture).empty());

    Phrasor* copy = effectCopyOf(qv);
    EXPECT_EQ(storedText(*copy), storedText(qv));
    EXPECT_NE(&copy->getSlice(), &qv.getSlice());
    EXPECT_NE(&copy->getLive(), &qv.getLive());
    EXPECT_NE(copy->getPhrase(), qv.getPhrase());
    EXPECT_EQ(copy->getPhrase()->countNotes(), qv.getPhrase()->countNotes());
    EXPECT_NE(copy->getInputPort(0), qv.getInputPort(0));
    EXPECT_NE(copy->getOutputPort(0), qv.getOutputPort(0));
    for (int32 tag = PIps::kFirstTag; tag < PIps::kFirstTag + PIps::kTagCount; ++tag)
        EXPECT_NE(copy->getParameterByTag(tag), qv.getParameterByTag(tag)) << std::hex << tag;
    EXPECT_NE(copy->getModulator(0).target, qv.getModulator(0).target);
    EXPECT_NE(copy->getTransposeMode(), qv.getTransposeMode());

    copy->getParameterByTag(PIps::kTranspose)->setValue(5);
    copy->getModulator(0).frequency.setValue(44);
    EXPECT_EQ(qv.getParameterByTag(PIps::kTranspose)->getValue(), -7);
    EXPECT_EQ(qv.getModulator(0).frequency.getValue(), 33);
    EXPECT_EQ(qv.getSettings().transpose.load(), -7) << "what the source's engines read";

    // Either may go first: the copy plays on after its source, and a source
    // plays on after a copy of it went.
    delete source;
    {
        EffectRig<Phrasor> rig(1, true, copy);
        PMidiEvent* held = MidiChannelTest::note(0x90, 60, 90, 0.0);
        held->setLength(1.0e6);
        rig.play(held);
        rig.slice(0.0, 960.0);
        EXPECT_FALSE(textsOf(*rig.capture).empty());
    }
    EffectRig<PIps> plain;
    PIps* plainCopy = effectCopyOf(*plain.effect);
    EXPECT_STREQ(plainCopy->className(), "PIps");
    plainCopy->releaseRef();
    PMidiEvent* held = MidiChannelTest::note(0x90, 62, 90, 0.0);
    held->setLength(1.0e6);
    plain.play(held);
    plain.slice(0.0, 960.0);
    EXPECT_FALSE(textsOf(*plain.capture).empty());
}

TEST(PMidiEffectCopies, EffectsWithoutACopyStillAnswerNone)
{
    registerEffects();
    auto* none = new PMidiEffectBase;
    EXPECT_EQ(none->clone(), nullptr);
    none->releaseRef();
}
