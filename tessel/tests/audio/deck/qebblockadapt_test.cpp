/*
 * Checks how QebBlockAdapt::adapt spreads an interleaved block over separate destination buffers
 * and how speakerCodes reads the codes of an arrangement. DeckopsAdaptRig builds a source in which
 * each sample tells its channel and frame, and buffers filled with a mark, so a wrong route, a
 * missed write and a write outside the asked frames all show. A table gives, for each layout, what
 * every destination should hold, and the test recomputes that value frame by frame. The refusal
 * test works without the rig, since it passes arguments the rig could not be built with.
 */
#include "audio/deck/qebblockadapt.h"
#include "audio/streams/aspeakerarrangement.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Negative, whereas source samples and the gain are positive, so no correct output can equal the
// mark.
constexpr float kDeckopsUntouched = -99.0f;
// Not 1, so a gain applied or left out where it should not be changes the value; halving is also
// exact in a float.
constexpr float kDeckopsGain = 0.5f;

// An interleaved source whose sample (frame f, channel c) is 100 c + f + 1,
// and destination buffers prefilled with a mark so that writes outside the
// asked frames show.
struct DeckopsAdaptRig
{
    // Each buffer has room for the start offset, the asked frames and two more, so writes just
    // past the end land in marked memory. The pointers are collected after all buffers exist and
    // refer into them: a copied rig would still write into the original's buffers.
    DeckopsAdaptRig(int32 sourceChannels, int32 destinationChannels, int32 frames, int32 start)
        : sourceChannels(sourceChannels), frames(frames), start(start),
          source(static_cast<size_t>(sourceChannels * frames)),
          buffers(static_cast<size_t>(destinationChannels),
                  std::vector<float>(static_cast<size_t>(start + frames + 2), kDeckopsUntouched))
    {
        for (int32 f = 0; f < frames; ++f)
            for (int32 c = 0; c < sourceChannels; ++c)
                source[f * sourceChannels + c] = sample(c, f);
        for (auto& buffer : buffers)
            pointers.push_back(buffer.data());
    }

    // Channel 2, frame 3 gives 204. Values stay distinct for up to 100 frames, and the added 1
    // keeps the first sample from looking like silence.
    static float sample(int32 channel, int32 frame) { return 100.0f * channel + frame + 1.0f; }

    void run(const int32* sourceSpeakers = nullptr, const int32* destinationSpeakers = nullptr)
    {
        QebBlockAdapt::adapt(source.data(), sourceChannels, pointers.data(),
                             static_cast<int32>(pointers.size()), start, frames, kDeckopsGain, sourceSpeakers,
                             destinationSpeakers);
    }

    // Every frame before the start and after the end kept its mark.
    void expectOutsideUntouched() const
    {
        // Goes over all destinations, including silent ones, as filling with zeros could overrun
        // just as copying could.
        for (size_t d = 0; d < buffers.size(); ++d)
        {
            for (int32 f = 0; f < start; ++f)
                EXPECT_EQ(buffers[d][f], kDeckopsUntouched) << d << "/" << f;
            for (size_t f = static_cast<size_t>(start + frames); f < buffers[d].size(); ++f)
                EXPECT_EQ(buffers[d][f], kDeckopsUntouched) << d << "/" << f;
        }
    }

    // Frames count from the start offset, as in the source, so at(d, 0) is the first frame adapt
    // was asked to write.
    float at(int32 destination, int32 frame) const { return buffers[destination][start + frame]; }

    int32 sourceChannels;
    int32 frames;
    int32 start;
    std::vector<float> source;
    std::vector<std::vector<float>> buffers;
    // Points into buffers, so none of those vectors may be resized once the constructor is done.
    std::vector<float*> pointers;
};

// What a destination channel is expected to hold, per frame.
enum class DeckopsExpect
{
    kSilence,
    kSource,       // the source channel as it is
    kSourceGained, // the source channel x the pan-law gain
    kStereoSum,    // (left + right) x the pan-law gain
};

// One layout with its outcome. The list of expectations needs one entry per destination channel;
// for silence and for the stereo sum the channel number in the pair is not looked at.
struct DeckopsAdaptCase
{
    const char* name;
    int32 sourceChannels;
    int32 destinationChannels;
    std::vector<int32> sourceSpeakers;                     // empty: no codes given
    std::vector<int32> destinationSpeakers;                // empty: no codes given
    std::vector<std::pair<DeckopsExpect, int32>> expected; // per destination: kind, source channel
};

// Code 0 is not listed here: one case uses it as the mono speaker, which is expected to find the
// left channel.
const int32 kL = 1, kR = 2, kC = 3, kLfe = 4, kLs = 5, kRs = 6;

} // namespace

TEST(QebBlockAdapt, SpreadsEveryLayoutOverItsDestinations)
{
    using E = DeckopsExpect;
    // Equal counts copy straight through. With fewer destinations the speaker codes choose the
    // source, or the position does if no codes are given, except that stereo into mono is summed:
    // frame 0 gives (1 + 101) * 0.5 = 51. With more destinations the extra ones fall silent, and a
    // mono source goes to the first two with the gain.
    const std::vector<DeckopsAdaptCase> cases = {
        {"mono as is", 1, 1, {}, {}, {{E::kSource, 0}}},
        {"stereo as is", 2, 2, {}, {}, {{E::kSource, 0}, {E::kSource, 1}}},
        {"three as is", 3, 3, {}, {}, {{E::kSource, 0}, {E::kSource, 1}, {E::kSource, 2}}},
        {"six as is",
         6,
         6,
         {},
         {},
         {{E::kSource, 0},
          {E::kSource, 1},
          {E::kSource, 2},
          {E::kSource, 3},
          {E::kSource, 4},
          {E::kSource, 5}}},
        {"eight as is",
         8,
         8,
         {},
         {},
         {{E::kSource, 0},
          {E::kSource, 1},
          {E::kSource, 2},
          {E::kSource, 3},
          {E::kSource, 4},
          {E::kSource, 5},
          {E::kSource, 6},
          {E::kSource, 7}}},
        {"stereo into mono", 2, 1, {}, {}, {{E::kStereoSum, 0}}},
        {"five-one into centre and left by speaker",
         6,
         2,
         {kL, kR, kC, kLfe, kLs, kRs},
         {kC, kL},
         {{E::kSource, 2}, {E::kSource, 0}}},
        {"mono speaker finds left", 6, 1, {kL, kR, kC, kLfe, kLs, kRs}, {0}, {{E::kSource, 0}}},
        {"speaker the source lacks is silent",
         3,
         2,
         {kL, kR, kC},
         {kRs, kR},
         {{E::kSilence, 0}, {E::kSource, 1}}},
        {"fewer without codes match by position",
         4,
         3,
         {},
         {},
         {{E::kSource, 0}, {E::kSource, 1}, {E::kSource, 2}}},
        {"mono into four",
         1,
         4,
         {},
         {},
         {{E::kSourceGained, 0}, {E::kSourceGained, 0}, {E::kSilence, 0}, {E::kSilence, 0}}},
        {"mono into stereo", 1, 2, {}, {}, {{E::kSourceGained, 0}, {E::kSourceGained, 0}}},
        {"stereo into four",
         2,
         4,
         {},
         {},
         {{E::kSource, 0}, {E::kSource, 1}, {E::kSilence, 0}, {E::kSilence, 0}}},
        {"three into five",
         3,
         5,
         {},
         {},
         {{E::kSource, 0}, {E::kSource, 1}, {E::kSource, 2}, {E::kSilence, 0}, {E::kSilence, 0}}},
    };
    for (const DeckopsAdaptCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Odd frame count and start: no path may assume whole groups of four.
        DeckopsAdaptRig rig(c.sourceChannels, c.destinationChannels, 7, 3);
        // An empty list is passed as null, which is how adapt is told that there are no codes.
        rig.run(c.sourceSpeakers.empty() ? nullptr : c.sourceSpeakers.data(),
                c.destinationSpeakers.empty() ? nullptr : c.destinationSpeakers.data());
        rig.expectOutsideUntouched();
        // Stops before the loop below could read past a table row that is too short.
        ASSERT_EQ(c.expected.size(), static_cast<size_t>(c.destinationChannels));
        for (int32 d = 0; d < c.destinationChannels; ++d)
            for (int32 f = 0; f < rig.frames; ++f)
            {
                const auto [kind, channel] = c.expected[d];
                // Stays zero for silence. The buffers start with the mark, so a silent destination
                // has to be written with zeros and not just skipped.
                float want = 0.0f;
                switch (kind)
                {
                case E::kSilence:
                    break;
                case E::kSource:
                    want = DeckopsAdaptRig::sample(channel, f);
                    break;
                case E::kSourceGained:
                    want = DeckopsAdaptRig::sample(channel, f) * kDeckopsGain;
                    break;
                case E::kStereoSum:
                    want = (DeckopsAdaptRig::sample(0, f) + DeckopsAdaptRig::sample(1, f)) * kDeckopsGain;
                    break;
                }
                EXPECT_FLOAT_EQ(rig.at(d, f), want) << "destination " << d << " frame " << f;
            }
    }
}

TEST(QebBlockAdapt, RefusesWhatItCannotWriteSafely)
{
    // Each row spoils one argument of a call that would otherwise work, so a failure points at a
    // single check.
    struct Refusal
    {
        const char* name;
        int32 sourceChannels;
        int32 destinationChannels;
        int32 start;
        int32 frames;
        bool nullSource;
        bool nullDestination;
    };
    const Refusal refusals[] = {
        {"no source", 2, 2, 0, 4, true, false},           {"a missing buffer", 2, 2, 0, 4, false, true},
        {"no source channels", 0, 2, 0, 4, false, false}, {"no destinations", 2, 0, 0, 4, false, false},
        {"negative start", 2, 2, -1, 4, false, false},    {"no frames", 2, 2, 0, 0, false, false},
        {"negative frames", 2, 2, 0, -3, false, false},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.name);
        std::vector<float> source(16, 1.0f);
        std::vector<float> first(8, kDeckopsUntouched), second(8, kDeckopsUntouched);
        // The missing buffer is the second one, while the first is valid. As the first must keep
        // its mark too, adapt has to look at all pointers before it writes to any.
        float* destinations[] = {first.data(), r.nullDestination ? nullptr : second.data()};
        // Source samples and gain are both 1, so any write would replace the mark with another
        // value.
        QebBlockAdapt::adapt(r.nullSource ? nullptr : source.data(), r.sourceChannels, destinations,
                             r.destinationChannels, r.start, r.frames, 1.0f);
        for (float value : first)
            EXPECT_EQ(value, kDeckopsUntouched);
        for (float value : second)
            EXPECT_EQ(value, kDeckopsUntouched);
    }
}

TEST(QebBlockAdapt, TakesSpeakerCodesFromAnArrangement)
{
    ASpeakerArrangement surround(ASpeakerArrangement::k51);
    int32 codes[QebBlockAdapt::kMaxSpeakers] = {};
    const int32 count = QebBlockAdapt::speakerCodes(surround, codes, QebBlockAdapt::kMaxSpeakers);
    // The full array is large enough for every speaker, so the answer is the arrangement's own
    // count.
    ASSERT_EQ(count, surround.getSpeakerCount());
    for (int32 i = 0; i < count; ++i)
        EXPECT_EQ(codes[i], surround.getSpeaker(i)->getType());

    // A short array takes only what fits.
    int32 two[2] = {};
    // The answer is the number of codes written, not the number of speakers, so a caller may use
    // it as a loop bound.
    EXPECT_EQ(QebBlockAdapt::speakerCodes(surround, two, 2), 2);
    EXPECT_EQ(two[0], codes[0]);

    // Codes of a stereo arrangement route a stereo source into it by speaker,
    // whichever order the destination lists them in.
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    int32 stereoCodes[2] = {};
    ASSERT_EQ(QebBlockAdapt::speakerCodes(stereo, stereoCodes, 2), 2);
    // Reversed, so its first entry is the right speaker; the call below passes only that one as
    // the destination's code.
    const int32 swapped[] = {stereoCodes[1], stereoCodes[0]};
    const float source[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    float out[1] = {0.0f};
    float* destinations[] = {out};
    // Three sources into one destination that wants the right speaker.
    const int32 threeCodes[] = {stereoCodes[0], stereoCodes[1], 3};
    // One frame from three channels holds 1, 2 and 3. The wanted code stands second in threeCodes,
    // so channel 1 with the value 2 is taken. Matching by position would give 1.
    QebBlockAdapt::adapt(source, 3, destinations, 1, 0, 1, 1.0f, threeCodes, &swapped[0]);
    EXPECT_EQ(out[0], 2.0f);
}
