// The sample editor's viewer over a ten second stereo clip, 1200 x 300 in a
// headless window's back buffer: the whole clip (about 370 samples a pixel)
// and a close zoom (10 samples a pixel), beside plain cairo filling the
// background and stroking, per channel row, one column per pixel from the
// largest entry pair of that pixel's samples, read from the same image (the
// floor). What counts is the ratio. The clip is made in code.

#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/files/audiofile.h"
#include "audio/images/audioimage.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "editors/timescale/ptimescale.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "transport/time/ttime.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Both benchmarks draw one shared clip at the two zooms that zoomOf gives, once through the sample
// viewer and once through plain cairo. scene() builds everything on its first call: writeClip
// makes the WAV file, the clip computes its image from it, and a viewer in a headless window is
// tied to a time scale. BM_SampleViewerDraw sets the zoom on that scale and draws the viewer,
// while BM_PlainCairoSampleView reads the entries of the same image directly. The scene lives
// until the program exits and then removes its temporary folder.
constexpr int32 kWidth = 1200;
constexpr int32 kHeight = 300;
constexpr double kRate = 44100.0;
// 441,000 frames for each channel, so 882,000 samples in the file.
constexpr int64 kFrames = static_cast<int64>(kRate) * 10;
constexpr int32 kChannels = 2;

// A 16-bit stereo WAV of a swelling tone (left) and its octave (right).
bool writeClip(const std::string& path)
{
    std::vector<int16_t> samples(static_cast<size_t>(kFrames) * kChannels);
    for (int64 k = 0; k < kFrames; ++k)
    {
        // Rises from 0.2 to just under 0.9, so peaks stay below 28,800 and fit 16 bits.
        const double level = 0.2 + 0.7 * static_cast<double>(k) / kFrames;
        const double t = static_cast<double>(k) / kRate;
        samples[static_cast<size_t>(2 * k)] =
            static_cast<int16_t>(32000.0 * level * std::sin(2 * M_PI * 220 * t));
        samples[static_cast<size_t>(2 * k + 1)] =
            static_cast<int16_t>(32000.0 * level * std::sin(2 * M_PI * 440 * t));
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    // Writes in the machine's own byte order, which matches the little-endian WAV format only on a
    // little-endian machine.
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, out); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, out); };
    std::fwrite("RIFF", 1, 4, out);
    // The size leaves out the first eight bytes: 4 for the form type, 24 for the format chunk and
    // 8 for the data chunk's header make 36, here 1,764,036 with the samples.
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, out);
    u32(16);
    u16(1);
    u16(kChannels);
    u32(static_cast<uint32_t>(kRate));
    u32(static_cast<uint32_t>(kRate) * kChannels * 2);
    u16(kChannels * 2);
    u16(16);
    std::fwrite("data", 1, 4, out);
    u32(dataBytes);
    const bool written = std::fwrite(samples.data(), 2, samples.size(), out) == samples.size();
    // The close stands first so that it also runs after a short write; an error while flushing
    // counts as failure too.
    return std::fclose(out) == 0 && written;
}

// Owns all that the two benchmarks share. The constructor returns early when the folder or the
// clip cannot be made, leaving the later pointers null and built false, which is why the
// destructor tests each pointer.
struct SampleViewerScene
{
    SampleViewerScene()
    {
        // The file system and the start-up records (the file handlers).
        if (!FNFileSystem::instance()) fileSystem = new FNFileSystem;
        FInitializer::runAll();
        FHostClasses::runRegistrars();
        UPlatformDisplay::set(&display);
        char folder[] = "/tmp/quivra-sampleviewer-XXXXXX";
        // Replaces the X characters in the array itself, so folder then holds the real name. On
        // failure directory stays empty.
        if (!mkdtemp(folder)) return;
        directory = folder;
        const std::string wav = directory + "/swell.wav";
        if (!writeClip(wav)) return;
        auto* path = new FNPath(FNPath::fromNative(wav, FPath::kFile));
        file = new AudioFile(path, false);
        path->releaseRef();
        clip = new PAudioClip(file);
        image = clip->getImage(true);
        // Evaluated left to right: without an image nothing is built, and prepare runs only after
        // a successful build.
        built = image && image->getData()->build(false, 0, 0, nullptr) && image->prepare();
        root = new MRoot;
        context = new MEditContext(root);
        controller = new PSampleEditController(clip, context);
        viewer = controller->makeViewer(Veltraxon::Rect(0, 0, kWidth, kHeight));
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"sample editor");
        window->addView(viewer);
        window->show();
        window->setUpdateLocked(false);
        scale = new PTimeScale;
        // Pixel 0 shows the clip's first sample, as in the plain cairo loop.
        scale->setOrigin(TTime(TTimeDomain::secondsDomain, 0.0));
        viewer->setTimeScale(scale);
    }
    // Takes things down from the outside in: the viewer leaves the window before either is
    // released, the image is stopped before its clip goes, and the folder is deleted only after
    // the file is released.
    ~SampleViewerScene()
    {
        if (scale) scale->releaseRef();
        if (window)
        {
            window->removeView(viewer);
            window->hide();
            window->releaseRef();
        }
        if (viewer) viewer->releaseRef();
        if (controller) controller->releaseRef();
        if (context) context->releaseRef();
        if (root) root->releaseRef();
        if (clip)
        {
            clip->stopImage();
            clip->releaseRef();
        }
        if (file) file->releaseRef();
        PImageWorkerThread::shutDown();
        UPlatformDisplay::set(nullptr);
        // The folder name is empty when mkdtemp failed, and then there is nothing to delete.
        if (!directory.empty()) std::filesystem::remove_all(directory);
        if (fileSystem) fileSystem->releaseRef();
    }
    // The scale counts seconds per pixel: 10 samples a pixel become 10 / 44100, about 0.00023.
    void zoomTo(double samplesPerPixel) { scale->setZoom(samplesPerPixel / kRate); }

    FNFileSystem* fileSystem = nullptr;
    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kWidth, kHeight}}}};
    std::string directory;
    AudioFile* file = nullptr;
    PAudioClip* clip = nullptr;
    // Obtained from the clip and not released here; the destructor only stops it through the clip.
    PAudioImage* image = nullptr;
    bool built = false;
    MRoot* root = nullptr;
    MEditContext* context = nullptr;
    PSampleEditController* controller = nullptr;
    PSampleViewer* viewer = nullptr;
    UWindow* window = nullptr;
    PTimeScale* scale = nullptr;
};

// The first call comes before a timed loop, so building the scene is never measured.
SampleViewerScene& scene()
{
    static SampleViewerScene made;
    return made;
}

// Index 0 fits the clip to the width, 441000 / 1200 = 367.5 samples a pixel; any other index gives
// 10, which shows the first 12,000 samples.
double zoomOf(int64 index)
{
    return index == 0 ? static_cast<double>(kFrames) / kWidth : 10.0;
}

void BM_SampleViewerDraw(benchmark::State& state)
{
    SampleViewerScene& s = scene();
    if (!s.built || !s.viewer) state.SkipWithError("the clip's image was not computed");
    // Set on every run, since the shared scene still has the zoom of the run before.
    s.zoomTo(zoomOf(state.range(0)));
    const Veltraxon::Rect all(0, 0, kWidth, kHeight);
    for (auto _ : state)
    {
        UDrawPort port(s.viewer);
        if (!s.viewer->drawContent(port, all)) state.SkipWithError("the viewer drew nothing");
        s.window->getBackBuffer()->flush();
    }
    state.counters["samplesPerPixel"] = zoomOf(state.range(0));
}
BENCHMARK(BM_SampleViewerDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: the background, then per channel row and pixel the largest
// entry pair of the pixel's samples (the samples themselves below one entry
// a pixel), as one stroke per row.
void BM_PlainCairoSampleView(benchmark::State& state)
{
    SampleViewerScene& s = scene();
    if (!s.built) state.SkipWithError("the clip's image was not computed");
    AudioImage* data = s.image->getData();
    // The count covers both channels, whose entries alternate: entry 5 of the right channel is at
    // index 5 * 2 + 1 = 11.
    const auto entries = static_cast<int64>(data->getEntryCount()) / kChannels;
    const double samplesPerPixel = zoomOf(state.range(0));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    const double rowHeight = static_cast<double>(kHeight) / kChannels;
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.1, 0.2, 0.4);
        for (int32 c = 0; c < kChannels; ++c)
        {
            const double middle = rowHeight * (c + 0.5);
            const double half = rowHeight / 2.0;
            for (int32 x = 0; x < kWidth; ++x)
            {
                const double sample = x * samplesPerPixel;
                const auto from = static_cast<int64>(sample / 256.0);
                // An entry stands for 256 samples, and from + 1 guarantees each pixel at least
                // one. At 367.5 samples a pixel, pixel 1 reads entry 1 and pixel 2 reads entries 2
                // and 3. At 10, pixel 30 starts at sample 300 and reads entry 1, as do its
                // neighbours.
                const auto to = std::max(from + 1, static_cast<int64>((sample + samplesPerPixel) / 256.0));
                // Both values are distances from the middle line, the second one downwards, so the
                // larger wins in each case.
                float high = 0.0f, low = 0.0f;
                for (int64 k = from; k < to && k < entries; ++k)
                {
                    const float* pair = data->getEntry(static_cast<uint32>(k * kChannels + c));
                    high = std::max(high, pair[0]);
                    low = std::max(low, pair[1]);
                }
                // The half pixel centres the one-pixel line on its column. In the upper row, with
                // its middle at 75, a high of 0.5 starts the line at 37.5.
                cairo_move_to(cr, x + 0.5, middle - high * half);
                cairo_line_to(cr, x + 0.5, middle + low * half);
            }
            // One stroke draws all 1,200 lines of the row and clears the path for the next.
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["samplesPerPixel"] = samplesPerPixel;
}
BENCHMARK(BM_PlainCairoSampleView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
