/*
 * Gives tests of offline audio works a project folder in which clips are built from float samples,
 * changed by a process and read back for comparison. Samples are computed or passed in, written to
 * a raw file and opened as a clip. Reading goes through the clip's cluster, so it returns the
 * audio with its edits applied. The shared work state is reset before and after each test, so a
 * cancel request cannot leak from one test into the next.
 */
#pragma once
// Float clips on raw files in a project folder, for the offline works: their
// frames read back interleaved, and the edit files their runs left.

#include "audio/process/paudioprocess.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "events/cliptesting.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ProcessTesting
{

class ProcessTest : public ClipTesting::ClipProjectTest
{
protected:
    void SetUp() override
    {
        ClipTesting::ClipProjectTest::SetUp();
        PAudioWorkState::reset();
    }
    void TearDown() override
    {
        PAudioWorkState::reset();
        ClipTesting::ClipProjectTest::TearDown();
    }

    // A 32-bit float clip: sample k of channel c is a ramp that differs per
    // channel, or 0.25 throughout.
    PAudioClip* floatClip(const std::string& name, int64 frames, uint16 channels, bool constant = false)
    {
        std::vector<float> samples(static_cast<size_t>(frames) * channels);
        // The ramp runs from 0.0001 to 0.1 and starts again every 1000 frames, so no sample is
        // zero. Channels after the first carry it at minus half: frame 0 in stereo is 0.0001 and
        // -0.00005, which makes swapped channels visible.
        for (int64 k = 0; k < frames; ++k)
            for (uint16 c = 0; c < channels; ++c)
                samples[static_cast<size_t>(k) * channels + c] =
                    constant ? 0.25f : static_cast<float>((k % 1000) + 1) * 1e-4f * (c == 0 ? 1.0f : -0.5f);
        return floatClipOf(name, samples, channels);
    }

    PAudioClip* floatClipOf(const std::string& name, const std::vector<float>& samples, uint16 channels)
    {
        // The vector is interleaved, so its size has to be a multiple of the channel count.
        const auto frames = static_cast<int64>(samples.size() / channels);
        writeFile(name, AudioTesting::rawFile(channels, 32, 2, 44100.0f, frames,
                                              std::string(reinterpret_cast<const char*>(samples.data()),
                                                          samples.size() * sizeof(float))));
        return clipOf(open(name));
    }

    static std::vector<float> framesOf(AudioStream* stream)
    {
        AudioAccessor reader(stream, AudioCoding::kRead, 1);
        // The accessor is asked for 32-bit float, so the result can be compared directly with the
        // float vectors the tests build.
        reader.setSampleFormat(AudioCoding::kFloat);
        reader.setSampleSize(32);
        const int64 frames = stream->getFrameCount();
        const int32 channels = reader.getChannels();
        std::vector<float> out(static_cast<size_t>(frames * channels));
        reader.setPosition(0);
        for (int64 done = 0; done < frames;)
        {
            // Reads at most 8192 frames at a time: 20000 frames come as 8192, 8192 and 3616.
            const auto want = static_cast<int32>(std::min<int64>(8192, frames - done));
            const int32 got = reader.readFrames(want, out.data() + done * channels);
            EXPECT_EQ(got, want);
            // A read that fails or yields nothing would loop forever; the rest of the result then
            // stays zero.
            if (got <= 0) break;
            done += got;
        }
        return out;
    }
    static std::vector<float> framesOf(PAudioClip* clip) { return framesOf(clip->getClusterObject()); }

    // Files in the project's edits folder.
    int32 editFileCount() const
    {
        const std::filesystem::path edits = at("project") + "/Edits";
        // A folder that was not made counts as empty, since iterating over a missing directory
        // would throw.
        if (!std::filesystem::exists(edits)) return 0;
        int32 count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(edits))
            ++count;
        return count;
    }
};

} // namespace ProcessTesting
