// The channel EQ device: its defaults, published parameters, what reaches
// the engine operator, the inverse and reset switches, the attribute and
// binary forms, and presets.

#include "audio/channels/qebctrleq.h"

#include "audio/operators/qebopeq.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fmemorystream.h"
#include "gui/dialogs/ualert.h"
#include "gui/presets/fpresetpool.h"
#include "gui/prompt/ucommondialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Button the next question gets, counted from 0: 0 lets the reset go ahead and 1 keeps the
// settings. The fixture clears only the counter, so a test that raises the question sets this
// first.
int32 gCeqAskAnswer = 1;
int32 gCeqAsked = 0;
// Answers in place of the dialog, so nothing waits for a user, and counts the calls so that a test
// can check how often it was asked.
int32 ceqAnswerAsk(const UAlert::Request&)
{
    ++gCeqAsked;
    // The tests count buttons from 0; the alert answers 1 for the first.
    return gCeqAskAnswer + 1;
}

// The cube root mode and the alert presenter are shared by the whole process. The fixture starts
// each test in the plain mode and puts both back afterwards, since a reset in one test would
// otherwise change how frequencies are stored in the next.
class CeqTest : public ::testing::Test
{
protected:
    CeqTest()
    {
        QEBFreqValue::setCubeRootMode(false);
        previous = UAlert::setPresenter(&ceqAnswerAsk);
        gCeqAsked = 0;
    }
    ~CeqTest() override
    {
        UAlert::setPresenter(previous);
        QEBFreqValue::setCubeRootMode(false);
    }
    // Delivers the deferred notifications at once. The tests call it between a change and the
    // check of what follows from it, such as an operator gain or a switch that falls back to 0.
    static void idle() { FDependencies::instance()->flushDeferred(); }

    UAlert::Presenter previous = nullptr;
};

// The text is made wide before its 16-bit characters are read. An empty text returns early, so no
// string is built from its pointer.
std::u16string ceqText(const UValue& value)
{
    Veltraxon::String out;
    value.toString(out);
    out.toWideString();
    return out.isEmpty() ? std::u16string() : std::u16string(out.text16());
}

} // namespace

TEST_F(CeqTest, ResetGivesTheDefaultsTable)
{
    // In either order of the two devices the first reset switches the mode.
    for (int round = 0; round < 2; ++round)
    {
        // The reset in the first round leaves the mode on, so it is switched off again here. The
        // check after construction then shows that making a device does not switch it; only the
        // reset does.
        QEBFreqValue::setCubeRootMode(false);
        auto* eq = new QebCtrlEQ;
        EXPECT_FALSE(QEBFreqValue::isCubeRootMode());
        eq->reset();
        EXPECT_TRUE(QEBFreqValue::isCubeRootMode());
        const struct
        {
            int32 on;
            int32 code;
            const char16* type;
            float hz;
            double q;
        } bands[] = {
            {1, 3, u"Low Shelf I", 250.0f, 0.33},
            {1, 1, u"Parametric I", 800.0f, 1.0},
            {0, 1, u"Parametric I", 2000.0f, 1.0},
            {1, 2, u"High Shelf I", 3000.0f, 0.33},
        };
        for (int32 b = 0; b < 4; ++b)
        {
            EXPECT_EQ(eq->getBandOn(b).getValue(), bands[b].on) << b;
            EXPECT_EQ(eq->getBandType(b).getFilterCode(), bands[b].code) << b;
            EXPECT_EQ(ceqText(eq->getBandType(b)), bands[b].type) << b;
            EXPECT_NEAR(eq->getBandFreq(b).getHz(), bands[b].hz, 0.05f) << b;
            EXPECT_NEAR(eq->getBandQ(b).getQFactor(), bands[b].q, 0.001) << b;
            // The operator designs with the Q shown.
            const MEqFilter* filter = eq->getOperator()->getBand(b);
            ASSERT_NE(filter, nullptr);
            // The Q the filter works with is its width times its Q scale, but not less than its
            // minimum Q, hence the larger of the two. Band 3 is checked as well: it is off, yet
            // its filter exists.
            EXPECT_NEAR(std::max(filter->getMinQ(), filter->getWidth() * filter->getQScale()), bands[b].q, 0.001)
                << b;
            EXPECT_EQ(ceqText(eq->getBandGain(b)), u"0.0") << b;
            // A newly made frequency value is display-only, as the test of the values shows; after
            // a reset those of the device are not.
            EXPECT_FALSE(eq->getBandFreq(b).isDisplayOnly());
        }
        EXPECT_EQ(eq->getBypassValue().getValue(), 0);
        EXPECT_EQ(eq->getActive().getValue(), 1);
        EXPECT_FLOAT_EQ(eq->getOperator()->getOutputGain(), 1.0f);
        // The answers agree with the table after a reset: 1, 2 and 4 are the bands it switches on,
        // 3 is the one it leaves off, and there is no fifth band.
        for (const char* name : {"hasEQ", "hasEQ1", "hasEQ2", "hasEQ4", "hasEQx"})
            EXPECT_TRUE(eq->hasProperty(name)) << name;
        for (const char* name : {"hasEQ3", "hasEQ5"})
            EXPECT_FALSE(eq->hasProperty(name)) << name;
        eq->releaseRef();
    }
}

TEST_F(CeqTest, TwentySevenPublishedParameters)
{
    QebCtrlEQ eq;
    // Seven parameters belong to the whole device and five to each of the four bands: 7 + 4 × 5 =
    // 27.
    EXPECT_EQ(eq.countParameters(), 27);
    EXPECT_EQ(eq.getInfo(PDeviceNode::kInfoCount, 0, nullptr), 29);
    const int32 first[] = {4013, 4014, 4096, 14135, 4099, 4097, 4098};
    for (int32 i = 0; i < 7; ++i)
        EXPECT_EQ(eq.getParameterTag(i), first[i]) << i;
    // Per band: on, type, gain, frequency and Q.
    EXPECT_EQ(eq.getParameterTag(7), 4119);
    // The list runs band by band, but the tags run kind by kind, four in a row. With band and kind
    // counted from 0, the index is 7 + 5 × band + kind and the tag 4119 + 4 × kind + band. The Q
    // of the last band is kind 4 of band 3, so index 26 and tag 4138.
    EXPECT_EQ(eq.getParameterTag(8), 4123);
    EXPECT_EQ(eq.getParameterTag(11), 4135);
    EXPECT_EQ(eq.getParameterTag(12), 4120);
    EXPECT_EQ(eq.getParameterTag(26), 4138);
    // One past the last index gives -1, not a tag.
    EXPECT_EQ(eq.getParameterTag(27), -1);
    // A published tag need not have a value behind it: 4098 stands at index 6 of the list, yet
    // this new device returns null for it.
    EXPECT_EQ(eq.getParameterByTag(4098), nullptr);
    // Paths count the bands from 1 and the getters from 0, so band2 is getBandGain(1).
    EXPECT_EQ(eq.findValueByPath("band2:gain"), &eq.getBandGain(1));
    EXPECT_EQ(eq.findValueByPath("band4:q"), &eq.getBandQ(3));
    EXPECT_TRUE(eq.getBandGain(0).hasEditBracketing());
    EXPECT_FALSE(eq.getBandType(0).hasEditBracketing());
    EXPECT_TRUE(eq.getBandOn(0).hasOption(2));
}

TEST_F(CeqTest, ChangesReachTheOperatorInItsUnits)
{
    QebCtrlEQ eq;
    eq.reset();
    QebOpEQ* op = eq.getOperator();
    // The volume is shown in dB while the operator takes 2 × n.
    eq.getVolume().setNormalized(0.25f);
    idle();
    EXPECT_NEAR(op->getOutputGain(), 0.5f, 1e-3f);
    eq.getVolume().setNormalized(0.5f);
    idle();
    // The middle of the volume range is unity gain, the same output gain a reset leaves.
    EXPECT_NEAR(op->getOutputGain(), 1.0f, 1e-3f);
    // Typed text is taken in dB, and the operator receives the band's gain in dB too, not as a
    // factor.
    eq.getBandGain(1).fromString(u"6");
    idle();
    EXPECT_NEAR(op->getBandGain(1), 6.0f, 0.01f);
    eq.getBandOn(2).setValue(1);
    idle();
    EXPECT_TRUE(op->isBandEnabled(2));
    EXPECT_EQ(eq.getActive().getValue(), 1);
    eq.getBypassValue().setValue(1);
    idle();
    EXPECT_TRUE(op->isBypassed());
    // The active value follows bypass the other way round: with bypass at 1 it reads 0 and the
    // device counts as inactive.
    EXPECT_EQ(eq.getActive().getValue(), 0);
    EXPECT_TRUE(eq.isInactive());
}

// Every step of a band's gain reaches the operator as the dB the value
// shows and a saved band holds, to the bit.
TEST_F(CeqTest, EveryGainStepReachesTheOperatorAsItsShownDb)
{
    QebCtrlEQ eq;
    eq.reset();
    int differing = 0;
    int32 firstDiffering = -1;
    // Tries each third raw value, 0, 3, 6 and so on up to kMax.
    for (int32 step = 0; step <= QEBGainValue::kMax; step += 3)
    {
        eq.getBandGain(1).setValue(step);
        idle();
        // The comparison is exact, without a tolerance. The right side of the && runs only on a
        // mismatch, so differing counts each one, while the old count is 0 only at the first,
        // whose step is kept.
        if (eq.getOperator()->getBandGain(1) != static_cast<float>(eq.getBandGain(1).getDb()) &&
            differing++ == 0)
            firstDiffering = step;
    }
    // One check after the loop reports the number of mismatches and the first step, instead of a
    // failure for each step.
    EXPECT_EQ(differing, 0) << "first at step " << firstDiffering;
}

TEST_F(CeqTest, InverseMirrorsTheGainsButNotOfPassBands)
{
    QebCtrlEQ eq;
    eq.reset();
    eq.getBandGain(0).fromString(u"6");
    eq.getBandGain(1).fromString(u"-3");
    // Type value 2 on the last band is the low pass, filter code 5. The assertion below makes sure
    // of it, because the unchanged 4 dB would prove nothing on a shelf.
    eq.getBandType(3).setValue(2);
    eq.getBandGain(3).fromString(u"4");
    idle();
    ASSERT_EQ(eq.getBandType(3).getFilterCode(), 5);
    eq.getInverse().setValue(1);
    idle();
    EXPECT_EQ(ceqText(eq.getBandGain(0)), u"-6.0");
    EXPECT_EQ(ceqText(eq.getBandGain(1)), u"3.0");
    EXPECT_EQ(ceqText(eq.getBandGain(3)), u"4.0");
    // The switch works like a push button: once the gains are mirrored it is back at 0, so setting
    // it to 1 is a change again next time.
    EXPECT_EQ(eq.getInverse().getValue(), 0);
}

TEST_F(CeqTest, ResetAfterTheQuestionOnlyOnReset)
{
    // Answer 1 makes the alert return 2 and the 6 dB stay; answer 0 makes it return 1 and the gain
    // go back to 0.0. The order leaves the shared answer at 0 afterwards.
    for (int32 answer : {1, 0})
    {
        QebCtrlEQ eq;
        eq.reset();
        eq.getBandGain(1).fromString(u"6");
        idle();
        gCeqAskAnswer = answer;
        eq.getResetWarn().setValue(1);
        idle();
        // The switch falls back to 0 whichever button was chosen, so a refused reset can be asked
        // for again.
        EXPECT_EQ(eq.getResetWarn().getValue(), 0);
        EXPECT_EQ(ceqText(eq.getBandGain(1)), answer == 0 ? u"0.0" : u"6.0") << answer;
    }
    // One question for each of the two rounds: the plain reset() calls that set up the devices ask
    // nothing.
    EXPECT_EQ(gCeqAsked, 2);
}

TEST_F(CeqTest, RestoringForcesTheBandLayout)
{
    QebCtrlEQ source;
    source.reset();
    // These three settings all differ from what a restore forces, so the checks on the target fail
    // if the stored values get through. The gain and frequency of band 2 are the ones that must
    // come through.
    source.getBandOn(2).setValue(1);
    source.getBandOn(0).setValue(0);
    source.getBandType(0).setValue(2);
    source.getBandGain(1).fromString(u"-6");
    source.getBandFreq(1).setHz(1000.0f);
    idle();
    FAttributes stored;
    ASSERT_TRUE(source.storeAttributes(stored));
    // Puts the read position of the stored lists back at the start, so that the restore reads the
    // band records from the first one.
    stored.rewindLists();

    QebCtrlEQ target;
    target.reset();
    ASSERT_TRUE(target.restoreAttributes(stored));
    // Band 3 off and band 1 at index 1 whatever was stored; a band the user
    // switched off comes back on.
    EXPECT_EQ(target.getBandOn(2).getValue(), 0);
    EXPECT_EQ(target.getBandOn(0).getValue(), 1);
    EXPECT_EQ(target.getBandType(0).getValue(), 1);
    EXPECT_EQ(ceqText(target.getBandGain(1)), u"-6.0");
    EXPECT_NEAR(target.getBandFreq(1).getHz(), 1000.0f, 0.1f);
    // There is no idle() after the restore, so the restore itself has to bring the operator up to
    // date.
    EXPECT_NEAR(target.getOperator()->getBandGain(1), -6.0f, 0.01f);
}

// A channel restored from a saved state plays its bands to the bit as the
// saved channel did, whether their values were never touched (the default Q)
// or edited as a user edits them (a gain typed, a frequency and a Q dragged),
// so that a reopened project renders the same samples.
TEST_F(CeqTest, ARestoredChannelPlaysTheBandsTheSavedOnePlayed)
{
    for (bool edited : {false, true})
    {
        SCOPED_TRACE(edited ? "edited" : "as reset");
        QebCtrlEQ source;
        source.reset();
        if (edited)
        {
            source.getBandGain(1).fromString(u"6.2");
            // An uneven value on purpose: a round one could survive a lossy conversion to the
            // stored form and back, while this one shows a difference in the last bit.
            source.getBandFreq(1).setHzAndNotify(757.99988f);
            source.getBandQ(1).setNormalized(0.3f);
            source.getBandGain(3).fromString(u"-4.5");
            source.getBandFreq(3).setHzAndNotify(3301.7f);
            idle();
        }
        FAttributes stored;
        ASSERT_TRUE(source.storeAttributes(stored));
        stored.rewindLists();
        QebCtrlEQ target;
        target.reset();
        ASSERT_TRUE(target.restoreAttributes(stored));
        idle();
        // Index 2 is left out because a restore switches band 3 off whatever was stored.
        for (int32 b : {0, 1, 3})
        {
            SCOPED_TRACE("band " + std::to_string(b + 1));
            const MEqFilter* played = source.getOperator()->getBand(b);
            const MEqFilter* restored = target.getOperator()->getBand(b);
            ASSERT_TRUE(played && restored);
            // EXPECT_EQ and not EXPECT_NEAR: a tolerance would let through the small differences
            // this test looks for.
            EXPECT_EQ(restored->getGain(), played->getGain());
            EXPECT_EQ(restored->getFrequency(), played->getFrequency());
            EXPECT_EQ(restored->getWidth(), played->getWidth());
            // Goes through pointers to const member functions, so that the five getters are
            // compared in one loop on both filters.
            for (double (MEqFilter::*coefficient)() const :
                 {&MEqFilter::b0, &MEqFilter::b1, &MEqFilter::b2, &MEqFilter::a1, &MEqFilter::a2})
                EXPECT_EQ((restored->*coefficient)(), (played->*coefficient)());
        }
    }
}

TEST_F(CeqTest, PresetsOfBothFormsAndNothingElse)
{
    QebCtrlEQ eq;
    eq.reset();
    // The older preset form holds its bands in plain units, the gain in dB and the frequency in
    // Hz, where the band values hold raw steps.
    QEBEqPreset old;
    old.enable[1] = 1;
    old.gain[1] = 3.0f;
    old.freq[1] = 1200.0f;
    old.q[1] = 1.0f / 36.0f;
    EXPECT_TRUE(eq.applyPresetData(&old));
    EXPECT_EQ(ceqText(eq.getBandGain(1)), u"3.0");
    EXPECT_NEAR(eq.getBandFreq(1).getHz(), 1200.0f, 0.1f);

    FAttributes* data = eq.createPresetData();
    // Clears the gain first, so the 3.0 found afterwards can only have come from the preset data.
    eq.getBandGain(1).fromString(u"0");
    EXPECT_TRUE(eq.applyPresetData(data));
    EXPECT_EQ(ceqText(eq.getBandGain(1)), u"3.0");
    // The caller owns what createPresetData returns and releases it.
    data->releaseRef();

    // An object of neither preset form is refused with false, and so is null.
    auto* other = new CmObject;
    EXPECT_FALSE(eq.applyPresetData(other));
    EXPECT_FALSE(eq.applyPresetData(nullptr));
    other->releaseRef();
}

// The preset choice over the pool's list: a preset applied through it keeps
// its index, a restored project shows none chosen, and the store switch
// adds the current settings and selects them.
TEST_F(CeqTest, PresetChoiceKeepsItsIndexOnlyForPresets)
{
    FPresetPool& pool = FPresetPool::instance();
    // The pool is one object for the whole process. The count of 1 and the index 0 expected below
    // hold only if the list starts out empty, so it is removed here and again at the end.
    pool.removeList("QebEqPreset");
    QebCtrlEQ eq;
    eq.reset();
    // The preset value is made on demand: it is null until the path is first looked up, and a
    // second lookup returns the same object.
    EXPECT_EQ(eq.getPresetValue(), nullptr);
    UValue* choice = eq.findValueByPath("preset");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(eq.findValueByPath("preset"), choice);
    EXPECT_EQ(choice->getValue(), UPresetListValue::kNoPreset);
    FPresetList* list = pool.findExistingList("QebEqPreset");
    ASSERT_EQ(eq.getPresetValue()->getList(), list);

    // Stands in for the text prompt and names the preset Bright. The earlier runner goes back only
    // after idle(), because the store switch may ask as late as that.
    auto previous = UCommonDialog::setTextRunner(
        [](const char16*, const char16*, const char16*, Veltraxon::String& out)
        {
            out.assign(u"Bright");
            return true;
        });
    eq.getBandGain(1).fromString(u"4");
    eq.getParameterByTag(QebCtrlEQ::kStorePresetTag)->setValue(1);
    idle();
    UCommonDialog::setTextRunner(previous);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(std::u16string(list->getName(0)), u"Bright");
    EXPECT_EQ(choice->getValue(), 0);
    EXPECT_EQ(eq.getParameterByTag(QebCtrlEQ::kStorePresetTag)->getValue(), 0);

    // Moves the gain away from the stored 4 dB, so the check below shows that the preset was
    // applied and not merely that nothing changed.
    eq.getBandGain(1).fromString(u"0");
    ASSERT_TRUE(eq.applyPresetData(list->getObject(0)));
    EXPECT_EQ(ceqText(eq.getBandGain(1)), u"4.0");
    EXPECT_EQ(choice->getValue(), 0);

    FAttributes project;
    eq.storeAttributes(project);
    EXPECT_TRUE(eq.restoreAttributes(project));
    // The restored settings are the very ones the preset holds, but the choice is cleared all the
    // same: it is not worked out by comparing settings.
    EXPECT_EQ(choice->getValue(), UPresetListValue::kNoPreset);

    // A copy starts without a choice of its own.
    QebCtrlEQ copy(eq);
    // The source has its preset value by now, so null here shows that copying does not take it
    // along.
    EXPECT_EQ(copy.getPresetValue(), nullptr);
    pool.removeList("QebEqPreset");
}

TEST_F(CeqTest, NewerBinaryVersionsAreRefusedUnread)
{
    auto* stream = new FMemoryStream;
    // The first field is the version, and 1001 is one the reader does not accept.
    stream->writeInt32(1001);
    stream->writeInt32(4);
    stream->writeInt32(0);
    stream->seek(0, 0);
    FNewArchive archive(stream, false);
    QebCtrlEQ eq;
    EXPECT_FALSE(eq.readBinary(archive));
    // Four bytes are one int32: the version was read and none of the fields after it.
    EXPECT_EQ(stream->tell(), 4);
    stream->releaseRef();
}

TEST_F(CeqTest, OldPresetsAreConvertedOnceThePoolIsLoaded)
{
    FPresetPool& pool = FPresetPool::instance();
    // The two list names differ only in the case of their second and third letters. QEBEqPreset is
    // the old list and QebEqPreset the current one, and mixing them up here would make the checks
    // meaningless.
    pool.removeList("QEBEqPreset");
    pool.removeList("QebEqPreset");
    // Nothing to convert: no list is made.
    QebCtrlEQ::convertOldPresets();
    EXPECT_EQ(pool.findExistingList("QebEqPreset"), nullptr);

    FPresetList* old = pool.findList("QEBEqPreset", FPresetPool::kCreate);
    auto* preset = new QEBEqPreset;
    preset->enable[1] = 1;
    preset->gain[1] = -6.0f;
    preset->freq[1] = 1500.0f;
    preset->q[1] = 1.0f / 36.0f;
    preset->type[2] = 2;
    ASSERT_GE(old->addPreset(preset, u"Warm", true), 0);
    // The conversion moves the presets over: the old list is gone afterwards, and the current one
    // holds the preset under its old name with its settings.
    QebCtrlEQ::convertOldPresets();
    EXPECT_EQ(pool.findExistingList("QEBEqPreset"), nullptr);
    FPresetList* current = pool.findExistingList("QebEqPreset");
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current->count(), 1);
    EXPECT_EQ(std::u16string(current->getName(0)), u"Warm");

    QebCtrlEQ eq;
    eq.reset();
    ASSERT_TRUE(eq.applyPresetData(current->getObject(0)));
    EXPECT_EQ(ceqText(eq.getBandGain(1)), u"-6.0");
    EXPECT_NEAR(eq.getBandFreq(1).getHz(), 1500.0f, 0.5f);
    pool.removeList("QebEqPreset");
}

TEST_F(CeqTest, TheOldestChannelsEqPart)
{
    auto* stream = new FMemoryStream;
    stream->writeInt32(6);
    stream->writeInt32(0);
    // These are filter codes, not type values. Reading turns them into the index within each
    // band's own list, so code 3 in the first band and code 2 in the fourth both become 1.
    const int32 codes[] = {3, 1, 1, 2, 1, 1};
    for (int32 b = 0; b < 6; ++b)
    {
        stream->writeInt32(1);
        stream->writeInt32(codes[b]);
        // The comparison counts as 1 for the second band only, giving 16383 + 1362 = 17745. The
        // middle, 16383, is 0 dB and 24 dB span 16383 steps, so 1362 steps are about 1.995 dB,
        // shown as 2.0.
        stream->writeInt32(16383 + 1362 * (b == 1));
        stream->writeFloat(500.0f + 100.0f * static_cast<float>(b));
        stream->writeInt32(615);
        stream->writeFloat(0.0f);
        stream->writeFloat(0.0f);
    }
    // A marker behind the last band: reading it next proves that the reader stopped exactly at the
    // end of its own data.
    stream->writeInt32(0x5EED);
    stream->seek(0, 0);
    FNewArchive archive(stream, false);
    QebCtrlEQ eq;
    eq.reset();
    ASSERT_TRUE(eq.readLegacy(archive));
    // The bands past the fourth are passed over: what follows is read next.
    int32 next = 0;
    ASSERT_TRUE(stream->readInt32(next));
    EXPECT_EQ(next, 0x5EED);
    // Four bands are read; the stored float is the frequency value as it is.
    EXPECT_EQ(eq.getBandFreq(1).getFloat(), 600.0f);
    EXPECT_EQ(eq.getBandType(0).getValue(), 1);
    EXPECT_EQ(eq.getBandType(3).getValue(), 1);
    EXPECT_EQ(ceqText(eq.getBandGain(1)), u"2.0");
    EXPECT_EQ(eq.getBandOn(2).getValue(), 1);
    EXPECT_NEAR(eq.getOperator()->getBandGain(1), 2.0f, 0.01f);
    stream->releaseRef();

    // A count of more bands than the bytes hold fails the read.
    auto* shortStream = new FMemoryStream;
    shortStream->writeInt32(6);
    shortStream->writeInt32(0);
    // Six bands of seven words need 42 words and only 35 follow, enough for five. The four bands
    // in use are complete, but the read still fails, because the sixth cannot be passed over.
    for (int32 word = 0; word < 5 * 7; ++word)
        shortStream->writeInt32(word == 1 ? 1 : 0);
    shortStream->seek(0, 0);
    FNewArchive shortArchive(shortStream, false);
    QebCtrlEQ cut;
    EXPECT_FALSE(cut.readLegacy(shortArchive));
    shortStream->releaseRef();
}
