// The analysis allocates nothing once it is made: its process calls run in a
// real-time context, where RealtimeSanitizer (the realtime tree) aborts on any
// allocation, lock or blocking call. Elsewhere the same calls just run.
#include "audio/dsp/pitch/ckkf.h"
#include "audio/dsp/pitch/cpitchmarks.h"
#include "audio/dsp/pitch/cpitchtrack.h"
#include "audio/dsp/pitch/cpsolaanalysis.h"
#include "audio/dsp/pitch/cresample.h"
#include "platform/threads/nonblocking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#if defined(__clang__)
// The calls are checked at run time; the analysis is not annotated itself.
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

namespace
{

// The test body makes and destroys these objects; realtimeRun just borrows them. Setup and
// teardown may allocate, so they stay outside the nonblocking function.
struct RealtimeWork
{
    CPitchTrack* fast = nullptr;
    CPitchTrack* fine = nullptr;
    CPSOLAAnalysisIf* offline = nullptr;
    CPSOLAAnalysisIf* realtime = nullptr;
    CResampleBase* resampler = nullptr;
    CKKF* kkf = nullptr;
    const std::vector<float>* input = nullptr;
    std::vector<float>* output = nullptr;
};

void realtimeRun(RealtimeWork& w) QUIVRA_NONBLOCKING
{
    PitchTrackResult r{};
    const float* x = w.input->data();
    // Whole blocks only: 88200 samples give 21 blocks of 4096, and the last 2184 samples are not
    // analysed.
    for (int at = 0; at + 4096 <= static_cast<int>(w.input->size()); at += 4096)
    {
        w.fast->process(x + at, 4096, &r);
        w.fine->process(x + at, 4096, &r);
        // The mono block serves as both channels, so the array holds two equal pointers and no
        // second buffer is needed.
        const float* channels[] = {x + at, x + at};
        w.offline->process(channels, 4096);
        w.realtime->process(channels, 4096);
        w.resampler->process(x + at, w.output->data(), 44100.0f, 11025.0f, 1, 4096);
        // The two windows overlap by half and reach sample 1536 of the block, so they never read
        // past it.
        w.kkf->correlate(x + at, 1024, x + at + 512, 1024);
    }
    // The closing step runs inside the checked function too, so an allocation made while finishing
    // also aborts.
    w.offline->finish();
    w.realtime->finish();
}

} // namespace

TEST(PitchRealtime, ProcessingAllocatesNothing)
{
    // Two seconds of 196 Hz with a weaker octave above it. Both buffers are allocated here, ahead
    // of the checked calls.
    std::vector<float> input(44100 * 2), output(8192);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 196.0 * i / 44100.0) +
                                      0.1 * std::sin(2 * std::numbers::pi * 392.0 * i / 44100.0));
    CPitchMarksIf* offlineMarks = nullptr;
    CPitchMarksIf* realtimeMarks = nullptr;
    CPitchMarksIf::CreateInstance(offlineMarks);
    CPitchMarksIf::CreateInstance(realtimeMarks);
    offlineMarks->init(8192); // room for every mark, so that no append grows the list
    realtimeMarks->init(8192);
    RealtimeWork w;
    w.input = &input;
    w.output = &output;
    ASSERT_EQ(0, CPitchTrack::CreateInstance(w.fast, 44100, 1, 0));
    ASSERT_EQ(0, CPitchTrack::CreateInstance(w.fine, 44100, 1, 1));
    ASSERT_EQ(0, CPSOLAAnalysisIf::CreateInstance(w.offline, offlineMarks, 44100.0f, 1024, 2, 1, 1));
    ASSERT_EQ(0, CPSOLAAnalysisIf::CreateInstance(w.realtime, realtimeMarks, 44100.0f, 1024, 2, 1, 0));
    ASSERT_EQ(0, CResampleBase::CreateInstance(w.resampler, 0, 3, 4096, 1, 0));
    ASSERT_EQ(0, CKKF_AltiVec::CreateInstance(w.kkf, 2048, Platform::kVectorUnit));
    realtimeRun(w);
    // The 86016 samples processed hold about 382 periods of 196 Hz. More than 300 marks proves
    // that the analysers worked through the signal and did not return early, which would pass the
    // allocation check for nothing.
    EXPECT_GT(offlineMarks->getNumMarks(), 300);
    EXPECT_GT(realtimeMarks->getNumMarks(), 300);
    // The analysers go before the mark lists they were created with.
    CPitchTrack::DestroyInstance(w.fast);
    CPitchTrack::DestroyInstance(w.fine);
    CPSOLAAnalysisIf::DestroyInstance(w.offline);
    CPSOLAAnalysisIf::DestroyInstance(w.realtime);
    CResampleBase::DestroyInstance(w.resampler);
    CKKF::DestroyInstance(w.kkf);
    CPitchMarksIf::DestroyInstance(offlineMarks);
    CPitchMarksIf::DestroyInstance(realtimeMarks);
}
