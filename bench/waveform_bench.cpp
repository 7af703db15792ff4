// Waveform drawing of 600 s of 48 kHz stereo (16-bit WAV) across 1920 px of
// a headless window at ten zoom levels, from the one-screen overview down to
// 101 frames per pixel, beside reading the same image entries alone (each
// pixel's entries, their largest pair) without drawing: the floor. Every
// zoom here reads the image, never the samples. The file is made with sox
// first; without sox the program says so and ends with 1.

#include "audio/events/paudioimage.h"
#include "audio/events/waveformdrawstyle.h"
#include "audio/files/audiofile.h"
#include "audio/images/audioimage.h"
#include "base/files/fnpath.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"

#include "soxtracks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr int32 kWidth = 1920;
constexpr int32 kHeight = 200;
// The benchmarks pick a zoom by index, so DenseRange(0, 9) must match these ten entries. The first
// shows everything: 15,000 * 1,920 = 28,800,000 frames, which is 600 s at 48 kHz.
const double kZooms[] = {15000.0, 8000.0, 4000.0, 2000.0, 1000.0, 500.0, 256.0, 200.0, 150.0, 101.0};

// Must hold the path before the first call of scene(), because the scene reads it once, in its
// constructor.
std::string gFile;

struct WaveformScene
{
    WaveformScene()
    {
        // Set before the window is made and cleared after it is released. The display is a member,
        // so it is ready before this body runs and destroyed after the destructor's body.
        UPlatformDisplay::set(&display);
        auto* path = new FNPath(FNPath::fromNative(gFile, FPath::kFile));
        file = new AudioFile(path, false);
        path->releaseRef();
        image = new PAudioImage(file, nullptr, false);
        // A failure is only recorded here; each benchmark checks it and skips itself.
        built = image->getData()->build(false, 0, 0, nullptr) && image->prepare();
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"waveform");
        view = new UView(URect(0, 0, kWidth, kHeight));
        window->addView(view);
        window->show();
    }
    ~WaveformScene()
    {
        window->hide();
        window->releaseRef();
        image->releaseRef();
        file->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kWidth, kHeight}}}};
    AudioFile* file = nullptr;
    PAudioImage* image = nullptr;
    bool built = false;
    UWindow* window = nullptr;
    UView* view = nullptr;
};

WaveformScene& scene()
{
    // Made on the first call and shared by all benchmarks, so building the image stays out of the
    // timed loops.
    static WaveformScene made;
    return made;
}

void BM_DrawPeaks(benchmark::State& state)
{
    WaveformScene& s = scene();
    // No return is needed: a state skipped before its loop does not enter the loop.
    if (!s.built) state.SkipWithError("the image was not computed");
    const double samplesPerPixel = kZooms[state.range(0)];
    WaveformDrawStyle style(1.0, WaveformDrawStyle::kZeroLines);
    style.setColor(UColor(UColor::kBlue));
    for (auto _ : state)
    {
        // The port, the white background and the flush are inside the loop, so the time is that of
        // a whole repaint and not of the peaks alone.
        UDrawPort port(s.view);
        port.setBrush(UBrush(UColor::kWhite));
        port.fillRect(URect(0, 0, kWidth, kHeight));
        if (!s.image->drawPeaks(port, URect(0, 0, kWidth - 1, kHeight), 0, samplesPerPixel, style, nullptr,
                                true))
            state.SkipWithError("nothing was drawn");
        s.window->getBackBuffer()->flush();
    }
    state.counters["framesPerPixel"] = samplesPerPixel;
}
BENCHMARK(BM_DrawPeaks)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);

// The floor: every pixel's entries read straight from the image data.
void BM_ReadEntriesAlone(benchmark::State& state)
{
    WaveformScene& s = scene();
    if (!s.built) state.SkipWithError("the image was not computed");
    const double samplesPerPixel = kZooms[state.range(0)];
    AudioImage* data = s.image->getData();
    const int32 channels = s.file->getChannels();
    // The count covers all channels together, so dividing gives entries per channel, the bound for
    // k below.
    const auto entries = static_cast<int64>(data->getEntryCount()) / channels;
    std::vector<float> peaks(static_cast<std::size_t>(kWidth) * channels * 2);
    for (auto _ : state)
    {
        for (int32 x = 0; x < kWidth; ++x)
        {
            // An entry spans 256 frames, and pixel edges are rounded to the nearest entry. At
            // 15,000 frames per pixel, pixel 0 reads entries 0 to 58 and pixel 1 starts at 59,
            // without a gap. At 101, pixel 0 would get an empty range, so the max gives it entry
            // 0, which pixel 1 reads as well.
            const auto from = static_cast<int64>(std::floor(x * samplesPerPixel / 256.0 + 0.5));
            const auto to =
                std::max(from + 1, static_cast<int64>(std::floor((x + 1) * samplesPerPixel / 256.0 + 0.5)));
            for (int32 c = 0; c < channels; ++c)
            {
                float p = 0.0f, q = 0.0f;
                // Past the last entry the loop does not run and the pair stays 0.
                for (int64 k = from; k < to && k < entries; ++k)
                {
                    // Entries are interleaved by channel: in stereo, k = 59 of the second channel
                    // is entry 119.
                    const float* pair = data->getEntry(static_cast<uint32>(k * channels + c));
                    p = std::max(p, pair[0]);
                    q = std::max(q, pair[1]);
                }
                peaks[static_cast<std::size_t>(x * channels + c) * 2] = p;
                peaks[static_cast<std::size_t>(x * channels + c) * 2 + 1] = q;
            }
        }
        // Makes the stored peaks count as used, so the compiler cannot drop the loop that computes
        // them.
        benchmark::DoNotOptimize(peaks.data());
        benchmark::ClobberMemory();
    }
    state.counters["framesPerPixel"] = samplesPerPixel;
}
BENCHMARK(BM_ReadEntriesAlone)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    return BenchSupport::runWithSoxNoise(argc, argv, "waveform_bench", 16, folder, gFile);
}
