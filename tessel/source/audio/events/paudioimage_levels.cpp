// The zoom levels of a waveform image: per pixel column of one zoom finer
// than the image's entries, the peaks the samples give, kept so that a view
// drawn again at that zoom (scrolled, redrawn) reads no file. The GUI thread
// keeps the columns it read for a drawing and asks the image worker for the
// rest; both sides hold levelLock only to copy columns in or out.

#include "audio/events/paudioimage.h"

#include "audio/images/audioimage.h"
#include "audio/streams/audiostream.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{

std::atomic<int64> gLevelBytes{0};

// Columns read by one call of the worker: a few seconds of audio at once.
constexpr int32 kLevelRun = 2048;

// Pixel k starts at frame (int64)(k x samplesPerPixel), as the drawing
// computes it; a column lies in the stream when that frame does.
int64 levelColumns(int64 frames, double samplesPerPixel)
{
    if (frames <= 0 || !(samplesPerPixel > 0.0)) return 0;
    auto columns = static_cast<int64>(static_cast<double>(frames) / samplesPerPixel);
    while (columns > 0 && static_cast<int64>(static_cast<double>(columns - 1) * samplesPerPixel) >= frames)
        --columns;
    while (static_cast<int64>(static_cast<double>(columns) * samplesPerPixel) < frames)
        ++columns;
    return columns;
}

} // namespace

struct PAudioImage::ZoomLevel
{
    ZoomLevel(double samplesPerPixel, int64 frames, int32 channels, int64 columns, uint32 generation)
        : samplesPerPixel(samplesPerPixel), frames(frames), channels(channels), columns(columns),
          generation(generation), peaks(static_cast<size_t>(columns * channels * 2), 0.0f),
          known(static_cast<size_t>(columns), 0)
    {
    }
    ~ZoomLevel() { gLevelBytes.fetch_sub(bytesFor(columns, channels), std::memory_order_acq_rel); }
    ZoomLevel(const ZoomLevel&) = delete;
    ZoomLevel& operator=(const ZoomLevel&) = delete;

    static int64 bytesFor(int64 columns, int32 channels)
    {
        return columns * channels * 2 * static_cast<int64>(sizeof(float)) + columns;
    }
    bool complete() const { return knownCount == columns; }
    bool holds(int64 first, int32 count) const
    {
        if (first < 0 || first + count > columns) return false;
        if (complete()) return true;
        return std::all_of(known.begin() + first, known.begin() + first + count, [](uint8 k) { return k != 0; });
    }
    // Columns of `from` (peaks of pixel `first` on) that the level lacks.
    void keep(int64 first, int64 count, const float* from)
    {
        const int64 begin = std::max<int64>(first, 0);
        const int64 end = std::min(first + count, columns);
        const int64 stride = channels * 2;
        for (int64 k = begin; k < end; ++k)
        {
            if (known[static_cast<size_t>(k)]) continue;
            std::memcpy(peaks.data() + k * stride, from + (k - first) * stride,
                        static_cast<size_t>(stride) * sizeof(float));
            known[static_cast<size_t>(k)] = 1;
            ++knownCount;
        }
    }

    const double samplesPerPixel;
    const int64 frames;
    const int32 channels;
    const int64 columns;
    const uint32 generation;
    std::vector<float> peaks; // columns x channels x (positive, negative)
    std::vector<uint8> known;
    int64 knownCount = 0;
};

int64 PAudioImage::levelBytes()
{
    return gLevelBytes.load(std::memory_order_acquire);
}

int32 PAudioImage::countLevels() const
{
    FGuard guard(levelLock);
    return static_cast<int32>(levels.size());
}

bool PAudioImage::isLevelComplete(double samplesPerPixel) const
{
    FGuard guard(levelLock);
    for (const ZoomLevel* level : levels)
        if (level->samplesPerPixel == samplesPerPixel) return level->complete();
    return false;
}

void PAudioImage::dropLevels()
{
    for (ZoomLevel* level : levels)
        delete level;
    levels.clear();
}

void PAudioImage::dropStaleLevels()
{
    if (levels.empty()) return;
    AudioStream* stream = getStream();
    const int64 frames = stream ? stream->getFrameCount() : -1;
    const uint32 generation = imageData ? imageData->getGeneration() : 0;
    for (size_t i = 0; i < levels.size();)
    {
        ZoomLevel* level = levels[i];
        if (level->frames == frames && level->generation == generation)
        {
            ++i;
            continue;
        }
        delete level;
        levels.erase(levels.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool PAudioImage::peaksFromLevel(int64 first, int32 count, double samplesPerPixel, float* out)
{
    FGuard guard(levelLock);
    dropStaleLevels();
    for (size_t i = 0; i < levels.size(); ++i)
    {
        ZoomLevel* level = levels[i];
        if (level->samplesPerPixel != samplesPerPixel) continue;
        if (!level->holds(first, count)) return false;
        const int64 stride = level->channels * 2;
        std::memcpy(out, level->peaks.data() + first * stride, static_cast<size_t>(count * stride) * sizeof(float));
        std::rotate(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(i),
                    levels.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return true;
    }
    return false;
}

void PAudioImage::keepInLevel(int64 first, int32 count, double samplesPerPixel, const float* peaks)
{
    AudioStream* stream = getStream();
    if (!stream || !imageData) return;
    const int32 channels = stream->getChannels();
    const int64 frames = stream->getFrameCount();
    bool ask = false;
    {
        FGuard guard(levelLock);
        dropStaleLevels();
        auto found = std::find_if(levels.begin(), levels.end(), [&](const ZoomLevel* level)
                                  { return level->samplesPerPixel == samplesPerPixel; });
        ZoomLevel* level = found != levels.end() ? *found : nullptr;
        if (!level)
        {
            const int64 columns = levelColumns(frames, samplesPerPixel);
            const int64 bytes = ZoomLevel::bytesFor(columns, channels);
            if (columns <= 0) return;
            // Within the bound of all images, or not kept (drawn from the
            // samples as before).
            if (gLevelBytes.fetch_add(bytes, std::memory_order_acq_rel) + bytes > kLevelBudget)
            {
                gLevelBytes.fetch_sub(bytes, std::memory_order_acq_rel);
                return;
            }
            if (levels.size() >= static_cast<size_t>(kMaxLevels))
            {
                delete levels.back();
                levels.pop_back();
            }
            level = new ZoomLevel(samplesPerPixel, frames, channels, columns, imageData->getGeneration());
            levels.insert(levels.begin(), level);
        }
        level->keep(first, count, peaks);
        ask = !level->complete() && !levelJobQueued;
        if (ask) levelJobQueued = true;
    }
    if (ask) requestWork(kCompleteLevels);
}

void PAudioImage::completeLevels(const std::atomic<bool>& cancel)
{
    std::vector<float> run;
    for (;;)
    {
        // The first missing run of the most recent incomplete level.
        double samplesPerPixel = 0.0;
        int64 first = 0;
        int32 count = 0;
        int32 channels = 0;
        int64 frames = 0;
        uint32 generation = 0;
        {
            FGuard guard(levelLock);
            dropStaleLevels();
            for (const ZoomLevel* level : levels)
            {
                if (level->complete()) continue;
                const auto gap = std::find(level->known.begin(), level->known.end(), uint8(0));
                first = gap - level->known.begin();
                const auto end = std::find(gap, level->known.end(), uint8(1));
                count = static_cast<int32>(std::min<int64>(end - gap, kLevelRun));
                samplesPerPixel = level->samplesPerPixel;
                channels = level->channels;
                frames = level->frames;
                generation = level->generation;
                break;
            }
            if (count == 0 || cancel.load(std::memory_order_acquire) || (getImageFlags() & kDetached))
            {
                levelJobQueued = false;
                return;
            }
        }
        run.resize(static_cast<size_t>(count) * channels * 2);
        if (!peaksFromSamples(first, count, samplesPerPixel, run.data(), nullptr))
        {
            // A read error: the drawing reads for itself, as before.
            FGuard guard(levelLock);
            levelJobQueued = false;
            return;
        }
        // Only into the level the run was read for: a source that changed
        // meanwhile made a new one.
        FGuard guard(levelLock);
        for (ZoomLevel* level : levels)
            if (level->samplesPerPixel == samplesPerPixel && level->channels == channels &&
                level->frames == frames && level->generation == generation)
                level->keep(first, count, run.data());
    }
}
