// Samples from an audio input read as linear time code. The first byte picks
// the sample rate and the block size, the rest are 16-bit samples. Whatever
// comes, every frame read holds labels in range, lies in the samples read,
// and the frames that follow each other give positions in order.
#include "platform/audiodriver/ltcdecoder.h"
#include "platform/audiodriver/ltctimecodeinput.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

void check(bool holds)
{
    if (!holds) std::abort();
}

constexpr double kRates[] = {8000.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 11025.0};
constexpr std::int32_t kBlocks[] = {1, 17, 64, 256, 512, 1024, 4096, 8192};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (size_t(1) << 22)) return 0;
    const double rate = kRates[data[0] & 7];
    const std::int32_t block = kBlocks[(data[0] >> 3) & 7];
    std::vector<float> samples((size - 1) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto value = static_cast<std::int16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
        samples[i] = static_cast<float>(value) / 32768.0f;
    }
    Platform::Audio::LtcDecoder decoder(rate);
    Platform::Audio::LtcFollower follower;
    Platform::Audio::LtcFrame frames[8];
    std::int64_t lastSample = -2;
    for (size_t at = 0; at < samples.size(); at += static_cast<size_t>(block))
    {
        const auto count =
            static_cast<std::int32_t>(std::min<size_t>(static_cast<size_t>(block), samples.size() - at));
        const auto first = static_cast<std::int64_t>(at);
        const std::int32_t found = decoder.process(samples.data() + at, count, first, frames, 8);
        check(found >= 0);
        for (std::int32_t i = 0; i < std::min(found, 8); ++i)
        {
            const Platform::Audio::LtcFrame& frame = frames[i];
            check(frame.frames >= 0 && frame.frames < 30 && frame.seconds >= 0 && frame.seconds < 60);
            check(frame.minutes >= 0 && frame.minutes < 60 && frame.hours >= 0 && frame.hours < 24);
            check(frame.framesPerSecond == 24 || frame.framesPerSecond == 25 || frame.framesPerSecond == 30);
            check(frame.sample >= first - 1 && frame.sample <= first + count);
            check(frame.sample >= lastSample);
            check(frame.samplesPerFrame > 0.0);
            lastSample = frame.sample;
            Platform::Audio::LtcFollower::Position position;
            if (follower.follow(frame, 0, rate, position))
            {
                check(position.position >= 0 &&
                      position.position <= static_cast<std::int64_t>(86401.0 * rate));
                check(position.advance >= 0);
            }
        }
    }
    return 0;
}
