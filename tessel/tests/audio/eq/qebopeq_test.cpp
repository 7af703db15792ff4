/*
 * Drives a four-band equalizer block by block between a test source and sink, and compares its
 * samples exactly with a reference filter that runs beside it. Parameters go in through numeric
 * tags or setBand, and new filter values are not heard until updateBands designs them; the
 * reference then takes over that design, so the usual order is set, update, take, run. The EQ and
 * the reference both carry filter history from block to block, so they must see the same blocks,
 * and whatever clears one has to be mirrored in the other. Further tests cover reset values, tag
 * decoding, change counting, connections, speaker arrangements, bypass and output gain.
 */
#include "eeqchain.h"

#include "audio/channels/qebctrleq.h"
#include "base/object/fclass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

namespace
{

using EeqBlock = std::array<std::vector<float>, kEeqChannels>;

// Runs one block through the chain and checks it against the reference fed
// with the same input.
void eeqExpectMatches(EeqChain& chain, EeqReference& reference, const char* what)
{
    // The chain has to run first: the reference is fed from the source block that belongs to this
    // very run.
    const EeqBlock output = chain.run();
    // Each call moves the reference on by one block per channel, so call this exactly once per
    // block. The comparison is exact, without a tolerance, and a NaN on either side fails it
    // because NaN never equals itself.
    for (int32 c = 0; c < kEeqChannels; ++c)
        EXPECT_EQ(output[static_cast<size_t>(c)],
                  reference.run(c, chain.source.block[static_cast<size_t>(c)]))
            << what << ", channel " << c;
}

// No reference takes part here, so one the caller keeps does not advance over this block. A test
// that goes on comparing afterwards must clear it or start a new one.
void eeqExpectPassedUnchanged(EeqChain& chain, const char* what)
{
    const EeqBlock output = chain.run();
    for (int32 c = 0; c < kEeqChannels; ++c)
        EXPECT_EQ(output[static_cast<size_t>(c)], chain.source.block[static_cast<size_t>(c)])
            << what << ", channel " << c;
}

// Everything a band's parameters consist of, to tell whether anything moved.
struct EeqBandSnapshot
{
    int32 type;
    bool enabled;
    float gain, frequency, width;
    // The member-wise comparison is exact. A NaN stored in a band would therefore differ even from
    // an identical snapshot, which is how a wrongly accepted NaN shows up.
    bool operator==(const EeqBandSnapshot&) const = default;
};

EeqBandSnapshot eeqSnapshot(const QebOpEQ& eq, int32 band)
{
    const MEqFilter& f = *eq.getBand(band);
    return {f.getType(), f.isEnabled(), f.getGain(), f.getFrequency(), f.getWidth()};
}

// Every band off but one.
void eeqOnlyBand(QebOpEQ& eq, int32 band, int32 type, float gain, float frequency, float q)
{
    // The target band is switched off here too and then set again, so nothing from its earlier
    // settings remains.
    for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
        eq.setBand(b, 1, false, 0.0f, 1000.0f, 0.0f);
    eq.setBand(band, type, true, gain, frequency, q);
    // The argument -1 designs all bands at once; without this call the new settings would not
    // reach the filtering.
    eq.updateBands(-1);
}

} // namespace

TEST(QebOpEQ, IsMadeByItsClassNameWithoutAName)
{
    CmObject* made = FClassRegistry::instance()->createInstance("QebOpEQ");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("QebOperator"));
    // The cast is unchecked and relies on the registry having built the class that was asked for
    // by name.
    auto* eq = static_cast<QebOpEQ*>(made);
    EXPECT_TRUE(eq->getName().isEmpty());
    EXPECT_EQ(eq->getInputCount(), 1);
    EXPECT_EQ(eq->getOutputCount(), 1);
    // The test owns the object the registry returned and has to give it back itself.
    made->release();
}

TEST(QebOpEQ, ResetGivesTheChannelDefaultsFlatWithTheLimits)
{
    EeqChain chain(false);
    QebOpEQ& eq = chain.eq;
    // Bypass and one band are moved away from their defaults first, so the checks below can only
    // pass if the reset really writes them back.
    eq.setEqParameter(1.0f, QebOpEQ::kTagBypass);
    eq.setBand(2, 6, true, 9.0f, 100.0f, 0.7f);
    eq.resetBands();

    struct Expected
    {
        int32 type;
        bool enabled;
        float frequency;
        float width;
    };
    // The rows are in band order. The third band is the only one that starts switched off, which
    // later tests use when they turn it on through tag 4121.
    const Expected expected[] = {
        {3, true, 250.0f, 0.0f},
        {1, true, 800.0f, 0.018783291801810265f},
        {1, false, 2000.0f, 0.018783291801810265f},
        {2, true, 3000.0f, 0.0f},
    };
    EXPECT_FALSE(eq.isBypassed());
    for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
    {
        const MEqFilter& band = *eq.getBand(b);
        const Expected& e = expected[b];
        EXPECT_EQ(band.getType(), e.type) << b;
        EXPECT_EQ(band.isEnabled(), e.enabled) << b;
        EXPECT_EQ(band.getFrequency(), e.frequency) << b;
        EXPECT_EQ(band.getWidth(), e.width) << b;
        EXPECT_EQ(band.getGain(), 0.0f) << b;
        EXPECT_EQ(band.getMinQ(), 0.33) << b;
        EXPECT_EQ(band.getQScale(), 36.0) << b;
        EXPECT_EQ(band.getMinGain(), -24.0) << b;
        EXPECT_EQ(band.getMaxGain(), 24.0) << b;
        EXPECT_EQ(band.getSampleRate(), chain.root.getSampleRate()) << b;
        // The bands are clean although updateBands was not called: resetting also designs them.
        EXPECT_FALSE(band.isDirty()) << b;
        // Enabled and active are different things. Three of these bands are enabled, yet at 0 dB
        // their types have nothing to do, so none is active.
        EXPECT_FALSE(band.isActive()) << b;
        EXPECT_EQ(eq.isBandEnabled(b), e.enabled) << b;
        EXPECT_EQ(eq.getBandGain(b), 0.0f) << b;
        // The stand-in's table is what the reset reads.
        EXPECT_EQ(QebCtrlEQ::kDefaultBands[b].type, e.type) << b;
    }
    // Flat shelves and peaks are skipped: the samples pass untouched.
    eeqExpectPassedUnchanged(chain, "after reset");
}

TEST(QebOpEQ, ParameterTagsReachTheirBandAndValue)
{
    struct Case
    {
        int32 tag;
        float value;
        int32 band;
        // Takes the snapshot by value and returns the altered copy, so the lambdas leave the
        // stored one untouched. They capture nothing, which lets them convert to this plain
        // function pointer.
        EeqBandSnapshot (*expect)(EeqBandSnapshot);
    };
    // Each parameter owns four consecutive tags, one per band: 4119 enabled, 4123 type, 4127 gain,
    // 4131 frequency, 4135 width. Tag 4126 is thus 4123 + 3, the type of band 3, and its value
    // 7.99 is cut to 7, not rounded to 8. For the switches, zero and negative values both mean
    // off. The values differ from the defaults of their band, so a tag that did nothing would be
    // noticed.
    const Case cases[] = {
        {4123, 2.9f, 0, [](EeqBandSnapshot s) { return s.type = 2, s; }},
        {4126, 7.99f, 3, [](EeqBandSnapshot s) { return s.type = 7, s; }},
        {4124, 0.5f, 1, [](EeqBandSnapshot s) { return s.type = 0, s; }},
        {4121, 1.0f, 2, [](EeqBandSnapshot s) { return s.enabled = true, s; }},
        {4119, 0.0f, 0, [](EeqBandSnapshot s) { return s.enabled = false, s; }},
        {4120, -1.0f, 1, [](EeqBandSnapshot s) { return s.enabled = false, s; }},
        {4127, -7.5f, 0, [](EeqBandSnapshot s) { return s.gain = -7.5f, s; }},
        {4130, 12.0f, 3, [](EeqBandSnapshot s) { return s.gain = 12.0f, s; }},
        {4131, 90.0f, 0, [](EeqBandSnapshot s) { return s.frequency = 90.0f, s; }},
        {4134, 9000.0f, 3, [](EeqBandSnapshot s) { return s.frequency = 9000.0f, s; }},
        {4135, 0.4f, 0, [](EeqBandSnapshot s) { return s.width = 0.4f, s; }},
        {4138, 1.0f, 3, [](EeqBandSnapshot s) { return s.width = 1.0f, s; }},
    };
    for (const Case& c : cases)
    {
        // A new EQ for each case keeps one case from hiding or causing a difference in the next.
        QebOpEQ eq;
        eq.resetBands();
        EeqBandSnapshot before[QebOpEQ::kBandCount];
        for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
            before[b] = eeqSnapshot(eq, b);
        eq.setEqParameter(c.value, c.tag);
        for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
        {
            // Only the addressed band may differ, and only in the one field; the other three must
            // equal their earlier snapshot, which catches a tag that lands on a neighbour.
            const EeqBandSnapshot wanted = b == c.band ? c.expect(before[b]) : before[b];
            EXPECT_EQ(eeqSnapshot(eq, b), wanted) << "tag " << c.tag << ", band " << b;
        }
        EXPECT_EQ(eq.isBandEnabled(c.band), eq.getBand(c.band)->isEnabled()) << c.tag;
        EXPECT_EQ(eq.getBandGain(c.band), eq.getBand(c.band)->getGain()) << c.tag;
        EXPECT_FALSE(eq.isBypassed()) << c.tag;
    }
}

TEST(QebOpEQ, OtherTagsAndValuesThatAreNoNumbersChangeNothing)
{
    QebOpEQ eq;
    eq.resetBands();
    // The reset itself counts as a change. Its flag is taken here, otherwise the first takeChanged
    // check in the loop would report it.
    eq.takeChanged();
    EeqBandSnapshot before[QebOpEQ::kBandCount];
    for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
        before[b] = eeqSnapshot(eq, b);
    const uint32 count = eq.getChangeCount();

    struct Case
    {
        int32 tag;
        float value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 4118 and 4139 lie directly below and above the band tags 4119 to 4138. The value 3e9 is
    // finite but larger than an int32 can hold, about 2.147e9, so it must be refused before it is
    // converted to a type.
    const Case cases[] = {
        {4098, 1.0f}, {4100, 1.0f}, {4118, 1.0f}, {4139, 5.0f}, {0, 1.0f},   {-4119, 1.0f},
        {5000, 1.0f}, {4127, nan},  {4131, inf},  {4123, 3e9f}, {4123, nan}, {4099, nan},
    };
    for (const Case& c : cases)
    {
        eq.setEqParameter(c.value, c.tag);
        for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
            EXPECT_EQ(eeqSnapshot(eq, b), before[b]) << "tag " << c.tag << ", band " << b;
        EXPECT_FALSE(eq.isBypassed()) << c.tag;
        // An ignored value must not count as a change either, so the counter stays where it was
        // before the loop.
        EXPECT_EQ(eq.getChangeCount(), count) << c.tag;
        EXPECT_FALSE(eq.takeChanged()) << c.tag;
    }
}

TEST(QebOpEQ, FlatBoostTypesAreSkippedWhilePassFiltersRunAtAnyGain)
{
    for (int32 type = 0; type <= 7; ++type)
    {
        EeqChain chain(false);
        eeqOnlyBand(chain.eq, 0, type, 0.0f, 1000.0f, 0.5f);
        // Types 0 to 3 are shaped by their gain and do nothing at 0 dB, while 4 to 7 cut
        // regardless of the gain.
        if (type <= 3)
        {
            // A band that ran would at least add the biquad's tiny offset.
            eeqExpectPassedUnchanged(chain, "flat");
        }
        else
        {
            EeqReference reference;
            reference.take(chain.eq);
            // Checked first because two chains that both skip the band would also agree, and the
            // comparison would prove nothing.
            ASSERT_TRUE(reference.bands[0].active) << type;
            // Several blocks are needed to show that the history is carried over the block
            // boundary; a single one starts from silence anyway.
            for (int32 block = 0; block < 3; ++block)
                eeqExpectMatches(chain, reference, "pass filter");
        }
    }
}

TEST(QebOpEQ, EveryChannelRunsThroughTheActiveBandsInOrderAcrossBlocks)
{
    for (bool separate : {false, true})
    {
        EeqChain chain(separate);
        QebOpEQ& eq = chain.eq;
        // Tags are the parameter's first tag plus the band: 4127 is the gain of band 0, 4128 that
        // of band 1, 4136 the width of band 1 and 4134 the frequency of band 3.
        eq.setEqParameter(6.0f, 4127);  // low shelf up
        eq.setEqParameter(-9.0f, 4128); // peak down
        eq.setEqParameter(0.3f, 4136);
        eq.setEqParameter(1.0f, 4121); // the second peak on, but flat: skipped
        eq.setEqParameter(7.0f, 4126); // a low-pass last
        eq.setEqParameter(12000.0f, 4134);
        eq.updateBands(-1);
        EeqReference reference;
        reference.take(eq);
        // Guards the setup: bands 0, 1 and 3 must really filter, with the skipped band 2 between
        // them, or the order of the bands would not be put to the test.
        ASSERT_TRUE(reference.bands[0].active && reference.bands[1].active && reference.bands[3].active);
        ASSERT_FALSE(reference.bands[2].active);
        for (int32 block = 0; block < 5; ++block)
            eeqExpectMatches(chain, reference, separate ? "separate buffers" : "in place");
        // The input is left alone when the EQ writes a buffer of its own.
        if (separate)
        {
            EXPECT_NE(chain.eq.outputBufferAt(0, 0), chain.eq.inputBufferAt(0, 0));
        }
    }
}

TEST(QebOpEQ, BypassPassesTheSignalAndRestartsTheFiltersFromSilence)
{
    for (bool separate : {false, true})
    {
        EeqChain chain(separate);
        QebOpEQ& eq = chain.eq;
        eq.setEqParameter(9.0f, 4128);
        eq.updateBands(-1);
        EeqReference reference;
        reference.take(eq);
        for (int32 block = 0; block < 3; ++block)
            eeqExpectMatches(chain, reference, "before bypass");

        // Bypass needs no updateBands call; the very next block already passes through.
        eq.setEqParameter(1.0f, QebOpEQ::kTagBypass);
        EXPECT_TRUE(eq.isBypassed());
        eeqExpectPassedUnchanged(chain, "bypassed");
        eq.setEqParameter(0.0f, QebOpEQ::kTagBypass);
        // The reference never saw the bypassed block and still holds the history from before it.
        // Clearing it states the expectation that the EQ resumes from zero, not from where it
        // stopped.
        reference.clearAll();
        eeqExpectMatches(chain, reference, "after bypass");
    }
}

TEST(QebOpEQ, ANanOrInfinityInTheInputLeavesNoTraceOnceCleanInputFollows)
{
    // Both values are tried because an infinity in a recursive filter soon turns into NaN, and
    // either would otherwise circulate in the history for good.
    for (float poison : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        EeqChain chain(false);
        QebOpEQ& eq = chain.eq;
        eq.setEqParameter(6.0f, 4127);  // low shelf up
        eq.setEqParameter(-9.0f, 4128); // peak down
        eq.updateBands(-1);
        EeqReference reference;
        reference.take(eq);
        eeqExpectMatches(chain, reference, "before");

        // One poisoned sample in mid-block on the left channel.
        for (auto& channel : chain.source.block)
            channel.assign(static_cast<size_t>(chain.blockSize()), 0.1f);
        // The poison sits in mid-block, so good samples are filtered both before and after it. The
        // block is written by hand, hence the source and the EQ are run directly here instead of
        // through chain.run().
        chain.source.block[0][static_cast<size_t>(chain.blockSize() / 2)] = poison;
        chain.source.process();
        eq.process();

        // The next clean block sounds as from silence on the poisoned channel,
        // and the right channel never noticed.
        const EeqBlock after = chain.run();
        for (float sample : after[0])
            ASSERT_TRUE(std::isfinite(sample));
        // A reference with the current design and no history stands for the poisoned channel after
        // its restart.
        EeqReference fresh;
        fresh.take(eq);
        EXPECT_EQ(after[0], fresh.run(0, chain.source.block[0]));
        // The result is dropped on purpose. The call only moves the right channel's history over
        // the block of 0.1 samples that the EQ has already filtered.
        reference.run(1, std::vector<float>(static_cast<size_t>(chain.blockSize()), 0.1f));
        EXPECT_EQ(after[1], reference.run(1, chain.source.block[1]));
    }
}

TEST(QebOpEQ, ASwitchedBandOrATypeChangeClearsThatBandAlone)
{
    struct Case
    {
        const char* what;
        void (*change)(QebOpEQ&);
    };
    // No block runs between off and on, yet the history must still go. The last case writes the
    // values band 1 already has, so setBand clears even when nothing differs.
    const Case cases[] = {
        {"off and on", [](QebOpEQ& eq) { eq.setEqParameter(0.0f, 4120), eq.setEqParameter(1.0f, 4120); }},
        {"type", [](QebOpEQ& eq) { eq.setEqParameter(3.0f, 4124); }},
        {"whole band", [](QebOpEQ& eq) { eq.setBand(1, 1, true, -9.0f, 800.0f, 0.3f); }},
    };
    for (const Case& c : cases)
    {
        EeqChain chain(false);
        QebOpEQ& eq = chain.eq;
        eq.setEqParameter(6.0f, 4127);
        eq.setEqParameter(-9.0f, 4128);
        eq.setEqParameter(0.3f, 4136);
        eq.updateBands(-1);
        EeqReference reference;
        reference.take(eq);
        for (int32 block = 0; block < 3; ++block)
            eeqExpectMatches(chain, reference, c.what);

        c.change(eq);
        // The design has to be renewed before the reference takes band 1 over, or it would copy
        // the old coefficients.
        eq.updateBands(1);
        reference.take(eq, 1);
        // Only band 1 is cleared. Band 0 keeps its history in the reference, so an EQ that cleared
        // all its bands would fail the comparison below.
        reference.clear(1);
        for (int32 block = 0; block < 2; ++block)
            eeqExpectMatches(chain, reference, c.what);
    }
}

TEST(QebOpEQ, NewValuesSoundFromTheNextUpdateWhileASwitchedOffBandStopsAtOnce)
{
    EeqChain chain(true);
    QebOpEQ& eq = chain.eq;
    eq.setEqParameter(6.0f, 4127);
    eq.setEqParameter(-9.0f, 4128);
    eq.updateBands(-1);
    EeqReference reference;
    reference.take(eq);
    eeqExpectMatches(chain, reference, "first");

    // Designed only when asked: the old coefficients keep sounding.
    eq.setEqParameter(3.0f, 4127);
    // The reference has not taken anything new and still filters with 6 dB, so a match proves that
    // the 3 dB are not heard yet.
    eeqExpectMatches(chain, reference, "before the update");
    eq.updateBands(0);
    // Takes the design without clearing: a new gain goes on with the existing history, unlike a
    // new type.
    reference.take(eq, 0);
    eeqExpectMatches(chain, reference, "after the update");

    // Updating another band leaves a changed band as it was designed.
    eq.setEqParameter(500.0f, 4132);
    // Tag 4132 is the frequency of band 1, but only band 0 is designed here, so band 1 must go on
    // sounding at its old 800 Hz.
    eq.updateBands(0);
    eeqExpectMatches(chain, reference, "other band updated");

    // Off needs no coefficients: the band is skipped from the next block on.
    eq.setEqParameter(0.0f, 4119);
    // Set by hand because no update follows from which the reference could take the switched-off
    // state.
    reference.bands[0].active = false;
    eeqExpectMatches(chain, reference, "band off");
}

TEST(QebOpEQ, InputThatIsNotLiveGivesSilenceAndUnusedOutputsAreLeftAlone)
{
    for (bool bypassed : {false, true})
    {
        EeqChain chain(true);
        QebOpEQ& eq = chain.eq;
        eq.setEqParameter(6.0f, 4127);
        eq.setEqParameter(bypassed ? 1.0f : 0.0f, QebOpEQ::kTagBypass);
        eq.updateBands(-1);

        chain.source.live = false;
        chain.connect();
        // Fills the sink's buffers with 7, which the EQ would not produce here. Zeros afterwards
        // prove that silence was actually written and not just left over.
        for (auto& buffer : chain.sink.own)
            std::fill(buffer.begin(), buffer.end(), 7.0f);
        const EeqBlock silent = chain.run();
        for (int32 c = 0; c < kEeqChannels; ++c)
            EXPECT_EQ(silent[static_cast<size_t>(c)],
                      std::vector<float>(static_cast<size_t>(chain.blockSize()), 0.0f))
                << bypassed << " " << c;

        chain.source.live = true;
        // The input is live again, so sevens that survive can only mean that the EQ skipped the
        // unused output.
        chain.sink.used = false;
        chain.connect();
        for (auto& buffer : chain.sink.own)
            std::fill(buffer.begin(), buffer.end(), 7.0f);
        const EeqBlock untouched = chain.run();
        for (int32 c = 0; c < kEeqChannels; ++c)
            EXPECT_EQ(untouched[static_cast<size_t>(c)],
                      std::vector<float>(static_cast<size_t>(chain.blockSize()), 7.0f))
                << bypassed << " " << c;
    }
}

TEST(QebOpEQ, BuffersAnswerThroughTheOtherSide)
{
    EeqChain chain(false);
    const ASpeakerProperty left(1);
    // Whether the input is used is answered by the sink, and whether the output is active by the
    // source. Both flags are flipped below without connecting again, so the answers must be asked
    // for each time and not remembered.
    EXPECT_TRUE(chain.eq.isInputUsed(0, left));
    EXPECT_TRUE(chain.eq.isOutputActive(0, left));
    chain.sink.used = false;
    chain.source.live = false;
    EXPECT_FALSE(chain.eq.isInputUsed(0, left));
    EXPECT_FALSE(chain.eq.isOutputActive(0, left));
    chain.eq.disconnectAllOutputs(0);
    chain.eq.disconnectAllInputs(0);
    // Both flags are back to true, but with the connections gone nobody is left to ask, and the
    // answer is no.
    chain.sink.used = true;
    chain.source.live = true;
    EXPECT_FALSE(chain.eq.isInputUsed(0, left));
    EXPECT_FALSE(chain.eq.isOutputActive(0, left));
}

TEST(QebOpEQ, SetArrangementTakesTheUnionAndKeepsEverythingWhenItIsTheSame)
{
    QebOpEQ eq;
    QebOpTestEffect peer;
    ASpeakerArrangement mono(ASpeakerArrangement::kMono);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    ASpeakerArrangement surround(ASpeakerArrangement::k51);
    peer.setOutputArrangement(0, stereo);

    // The mono speaker is already part of stereo, so the union is plain stereo with two channels,
    // on both sides.
    EXPECT_TRUE(eq.setArrangement(mono, stereo));
    EXPECT_TRUE(eq.getInputArrangement(0)->isSameAs(stereo));
    EXPECT_TRUE(eq.getOutputArrangement(0)->isSameAs(stereo));
    EXPECT_EQ(eq.getStateChannelCount(), 2);

    eq.connectInput(0, ASpeakerProperty(1), &peer, 0, ASpeakerProperty(1));
    // Swapping the two arguments gives the same union. Nothing is rebuilt, and the connection just
    // made survives.
    EXPECT_TRUE(eq.setArrangement(stereo, mono));
    EXPECT_TRUE(eq.hasInputPeer(0, ASpeakerProperty(1)));

    // The union with 5.1 has six speakers. This is a real change, so the states grow to six
    // channels and the old connection is dropped.
    EXPECT_TRUE(eq.setArrangement(surround, stereo));
    EXPECT_EQ(eq.getInputArrangement(0)->getSpeakerCount(), 6);
    EXPECT_TRUE(eq.getOutputArrangement(0)->isSameAs(*eq.getInputArrangement(0)));
    EXPECT_EQ(eq.getStateChannelCount(), 6);
    EXPECT_FALSE(eq.hasInputPeer(0, ASpeakerProperty(1)));
}

TEST(QebOpEQ, ChangesAreCountedAndTakenOnce)
{
    QebOpEQ eq;
    eq.resetBands();
    EXPECT_TRUE(eq.takeChanged());
    EXPECT_FALSE(eq.takeChanged());

    eq.setEqParameter(4.0f, 4129);
    EXPECT_TRUE(eq.takeChanged());
    EXPECT_FALSE(eq.takeChanged());
    // The same value again is no change.
    eq.setEqParameter(4.0f, 4129);
    // Bypass is off already, so writing 0 is no change either.
    eq.setEqParameter(0.0f, QebOpEQ::kTagBypass);
    EXPECT_FALSE(eq.takeChanged());

    // The counter and the flag differ: two marks raise the count by two, but a single takeChanged
    // answers for both.
    const uint32 before = eq.getChangeCount();
    eq.markChanged();
    eq.markChanged();
    EXPECT_EQ(eq.getChangeCount(), before + 2);
    EXPECT_TRUE(eq.takeChanged());
    EXPECT_FALSE(eq.takeChanged());
}

TEST(QebOpEQ, StartClearsTheStatesOnlyWhileEnabled)
{
    for (bool enabled : {true, false})
    {
        EeqChain chain(false);
        QebOpEQ& eq = chain.eq;
        eq.setEqParameter(9.0f, 4128);
        eq.updateBands(-1);
        EeqReference reference;
        reference.take(eq);
        for (int32 block = 0; block < 3; ++block)
            eeqExpectMatches(chain, reference, "before start");
        eq.setEnabled(enabled);
        eq.start();
        // A disabled EQ keeps its history through start, so the reference must then go on
        // uncleared to match.
        if (enabled) reference.clearAll();
        eeqExpectMatches(chain, reference, enabled ? "started" : "start while disabled");
    }
}

TEST(QebOpEQ, PrepareRetunesTheBandsToTheNodeRate)
{
    EeqChain chain(false);
    QebOpEQ& eq = chain.eq;
    eq.setEqParameter(9.0f, 4128);
    eq.updateBands(-1);
    // Kept as a plain number because the band is retuned in place and its old coefficient would be
    // gone.
    const double b0At44100 = eq.getBand(1)->b0();

    eq.setSampleRate(96000.0);
    // Prepare passes the new rate on and designs the bands itself; no updateBands call follows.
    eq.prepare();
    MEqFilter expected(2, 2);
    expected.setSampleRate(96000.0);
    expected.setEnabled(true);
    // The order here is type, frequency, gain, width, while setBand takes the gain before the
    // frequency. The values are the defaults of band 1 with the 9 dB set above.
    expected.setParameters(1, 800.0f, 9.0f, 0.018783291801810265f);
    // Covers band 2 as well, which is switched off: it must be ready at the new rate in case it is
    // switched on later.
    for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
    {
        EXPECT_EQ(eq.getBand(b)->getSampleRate(), 96000.0) << b;
        EXPECT_FALSE(eq.getBand(b)->isDirty()) << b;
    }
    EXPECT_NE(eq.getBand(1)->b0(), b0At44100);
    EXPECT_EQ(eq.getBand(1)->b0(), expected.b0());
    EXPECT_EQ(eq.getBand(1)->a2(), expected.a2());

    // And the block runs with the new design.
    EeqReference reference;
    reference.take(eq);
    eeqExpectMatches(chain, reference, "retuned");
}

TEST(QebOpEQ, WithoutAnActiveBandTheOutputGainScalesAndUnityLeavesTheSamplesAsTheyAre)
{
    struct Case
    {
        const char* what;
        bool separate;
        float gain;
        bool bypassed;
    };
    const Case cases[] = {
        {"unity in place", false, 1.0f, false},
        {"unity into its own buffers", true, 1.0f, false},
        {"half in place", false, 0.5f, false},
        {"half into its own buffers", true, 0.5f, false},
        {"bypassed: no gain, in place", false, 0.5f, true},
        {"bypassed: no gain, own buffers", true, 0.5f, true},
    };
    // Values that careless arithmetic would alter: NaN, negative zero, infinity, a tiny number and
    // an ordinary one.
    const float awkward[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f,
                             std::numeric_limits<float>::infinity(), 1.0e-30f, -3.0f};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        EeqChain chain(test.separate);
        chain.eq.setEqParameter(test.gain, QebOpEQ::kTagOutputGain);
        chain.eq.setEqParameter(test.bypassed ? 1.0f : 0.0f, QebOpEQ::kTagBypass);
        // Bypass wins over the output gain, so the 0.5 of the bypassed cases must not be applied.
        const float applied = test.bypassed ? 1.0f : test.gain;
        for (int32 block = 0; block < 3; ++block)
        {
            EeqBlock input;
            for (int32 c = 0; c < kEeqChannels; ++c)
            {
                auto& samples = chain.source.block[static_cast<size_t>(c)];
                samples.resize(static_cast<size_t>(chain.blockSize()));
                // The block and channel numbers shift the start of the pattern, so each value
                // meets different positions. In block 0, channel 0, sample 4 is -3 * 5 = -15 and
                // must come out as -7.5 at half gain.
                for (size_t i = 0; i < samples.size(); ++i)
                    samples[i] = awkward[(i + static_cast<size_t>(block + c)) % std::size(awkward)] *
                                 static_cast<float>(i + 1);
                // Copied before anything runs, so the expectation does not depend on what
                // processing does to the buffers.
                input[static_cast<size_t>(c)] = samples;
            }
            chain.source.process();
            ASSERT_TRUE(chain.eq.process());
            const EeqBlock output = chain.output();
            for (int32 c = 0; c < kEeqChannels; ++c)
                for (int32 i = 0; i < chain.blockSize(); ++i)
                {
                    // At unity the sample is not even multiplied, since the bits must be the same
                    // as those that went in.
                    const float expected =
                        applied == 1.0f ? input[static_cast<size_t>(c)][static_cast<size_t>(i)]
                                        : applied * input[static_cast<size_t>(c)][static_cast<size_t>(i)];
                    const float got = output[static_cast<size_t>(c)][static_cast<size_t>(i)];
                    // Compares bits and not values: NaN would never equal itself, and -0.0 would
                    // equal 0.0 although its sign was lost.
                    ASSERT_EQ(std::memcmp(&got, &expected, sizeof(float)), 0)
                        << "block " << block << " channel " << c << " sample " << i << ": " << got;
                }
        }
        // A band switched on afterwards filters from the next update on.
        chain.eq.setEqParameter(0.0f, QebOpEQ::kTagBypass);
        // Gain and bypass go back to neutral so that only the band shapes the output. The new
        // reference starts from silence, so the NaN blocks must have left nothing in the filters.
        chain.eq.setEqParameter(1.0f, QebOpEQ::kTagOutputGain);
        eeqOnlyBand(chain.eq, 1, 1, -9.0f, 800.0f, 0.3f);
        EeqReference reference;
        reference.take(chain.eq);
        ASSERT_TRUE(reference.bands[1].active);
        eeqExpectMatches(chain, reference, "band on");
        eeqExpectMatches(chain, reference, "band on, the next block");
    }
}

// An EQ whose bands are all off or flat at unity does nothing to its block;
// what the GUI side publishes next is heard from the block after, in place
// or not, also when the set comes on its own, without a clear or an edit.
TEST(QebOpEQ, AnIdleEqTakesWhatIsPublishedNextAtTheNextBlock)
{
    struct Case
    {
        const char* what;
        bool enabled; // the bands while idle: off, or on and flat
        void (*change)(QebOpEQ&);
    };
    // Both cases end with the same band 1, a peak of -9 dB at 800 Hz. One gets there by being
    // switched on, the other, already on, by its gain alone.
    const Case cases[] = {
        {"a band switched on", false, [](QebOpEQ& eq) { eq.setBand(1, 1, true, -9.0f, 800.0f, 0.3f); }},
        {"a flat band given a gain", true, [](QebOpEQ& eq) { eq.setEqParameter(-9.0f, QebOpEQ::kTagGain + 1); }},
    };
    for (const Case& test : cases)
        for (const bool separate : {false, true})
        {
            SCOPED_TRACE(std::string(test.what) + (separate ? ", own buffers" : ", in place"));
            EeqChain chain(separate);
            QebOpEQ& eq = chain.eq;
            for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
                eq.setBand(b, 1, test.enabled, 0.0f, 800.0f, 0.3f);
            eq.updateBands(-1);
            // Several idle blocks give the EQ the chance to settle into doing nothing before
            // something new arrives.
            for (int32 block = 0; block < 3; ++block)
                eeqExpectPassedUnchanged(chain, "idle");

            // Designed only when asked: the block between still passes as it is.
            test.change(eq);
            eeqExpectPassedUnchanged(chain, "changed, not yet designed");
            // Designing band 1 is enough because both changes touch no other band.
            eq.updateBands(1);
            EeqReference reference;
            // The reference starts without history, which fits because skipped bands gathered none
            // during the idle blocks.
            reference.take(eq);
            for (int32 block = 0; block < 2; ++block)
                eeqExpectMatches(chain, reference, "changed");
        }
}
