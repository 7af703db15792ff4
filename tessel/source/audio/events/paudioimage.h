#pragma once
// PAudioImage: the waveform image of a clip as the program uses it. It wraps
// the image data (AudioImage: one pair of peaks per channel and 256 frames),
// decides when the data must be computed, has it computed on the one image
// worker thread, tells its dependents (deferred change 1) when new data is
// there, and answers the peaks of a pixel range at any zoom: from the data,
// or from the samples when the zoom is finer than the data.
//
// Work requests from any thread are posted to the messenger ("ThreadWork"
// with "Work" = kind), so that jobs are queued by the GUI thread only. Each
// job holds a reference on its image; detaching an image withdraws its job.
// The flag word is shared between the GUI thread and the worker: bit 0x1 a
// job is queued or running (it keeps a second job from being requested),
// bit 0x2 the owner let the image go (jobs skip it).

#include "base/object/cmobject.h"
#include "base/threads/flock.h"
#include "base/threads/fworkerthread.h"

#include <atomic>
#include <vector>

class AudioImage;
class AudioImageWriter;
class AudioStream;
class FNPath;
class TWarpScale;
class UDrawDevice;
class WaveformDrawStyle;
class WaveformGainCurve;
namespace Veltraxon
{
struct Rect;
}

class PAudioImage : public CmObject
{
    CM_DECLARE_CLASS(PAudioImage, CmObject)

public:
    // The audio images' program-wide option, which the application's first
    // start-up step switches on; off until then.
    static inline bool programOption = false;
    static void setProgramOption(bool state) { programOption = state; }
    static bool hasProgramOption() { return programOption; }

    enum ImageFlags : uint16
    {
        kJobPending = 0x1,
        kDetached = 0x2,
    };
    enum WorkKind : int32
    {
        kMakeComplete = 0, // load from the file, else compute and save
        kCompute = 1,      // compute, without saving
        kUpdateAndSave = 2,
        kSaveOnly = 3,
        kCompleteLevels = 4, // read the missing columns of the zoom levels
    };
    static constexpr int32 kFramesPerEntry = 256;
    static constexpr int32 kMaxSampleBuffer = 32768;

    PAudioImage();
    // Image data of the stream with its file at `location` (may be null);
    // `load` reads the file when it exists and fits.
    PAudioImage(AudioStream* stream, FNPath* location, bool load);
    // Data of the stream built from the frames from..to of another image.
    PAudioImage(AudioStream* stream, PAudioImage& source, int64 from, int64 to);
    PAudioImage(const PAudioImage& other);
    PAudioImage& operator=(const PAudioImage&) = delete;
    // Drops the messages still queued for the image.
    ~PAudioImage() override;

    // "ThreadWork": queues a job of the kind under "Work".
    bool notify(FMessage& message) override;

    bool isBusy() const { return (getImageFlags() & kJobPending) != 0; }
    bool isReady() const;
    // True when the data is available now; otherwise asks for it once.
    bool prepare();
    // `count` pixels from pixel `first` into `out` (channels pairs each).
    bool getPeaks(int64 first, int32 count, double samplesPerPixel, bool accurate, float* out,
                  bool preferImage = false, const TWarpScale* timeMap = nullptr);
    bool getPeaksScaled(float* out, int64 firstUnit, int32 count, int64 unitsPerPixelNumerator,
                        int64 unitsPerPixelDenominator);
    int32 bytesPerPixel() const;
    int32 bytesForPixels(int32 pixels) const { return bytesPerPixel() * pixels; }
    AudioStream* getStream() const;
    AudioImage* getData() const { return imageData; }

    // The owner lets the image go: jobs skip it and its queued job goes.
    void detach();
    // After a read error: clears it and asks for a kind 0 job.
    bool retryAfterError();
    AudioImageWriter* getRecordWriter();
    bool finishRecordWriter();

    // Posts a work request to the messenger (delivered on the GUI thread);
    // without a messenger the job is queued at once.
    void requestWork(int32 kind);
    // Runs on the worker thread; the job's cancel flag is polled at least
    // once per 256-frame block.
    void doWork(int32 kind, const std::atomic<bool>& cancel);

    uint16 getImageFlags() const { return imageFlags.load(std::memory_order_acquire); }
    void setImageFlags(uint16 bits) { imageFlags.fetch_or(bits, std::memory_order_acq_rel); }
    void clearImageFlags(uint16 bits)
    {
        imageFlags.fetch_and(static_cast<uint16>(~bits), std::memory_order_acq_rel);
    }

    // "Interpolate Audio Images": how images are drawn; a stored flag.
    static bool getInterpolate();
    static void setInterpolate(bool on);
    // Files the switch with the preference manager, when there is one.
    static bool addPreferences();

    // Drawing (paudioimage_drawing.cpp). Each draws into `rect` of the port,
    // one row per channel, with pixel `first` of the image's time axis at the
    // rectangle's left; true when it drew the waveform or a status text.
    enum StatusText : int32
    {
        kUnderConstruction = 0,
        kConstructionError = 1,
    };
    // Accurate peaks; `fastImage` lets coarse zooms and small rows use the
    // image's entries rather than the samples.
    bool drawPeaks(UDrawDevice& port, const Veltraxon::Rect& rect, int64 first, double samplesPerPixel,
                   const WaveformDrawStyle& style, const TWarpScale* timeMap, bool fastImage);
    // The summary drawing: the nearest entry of every pixel.
    bool drawPeaksFast(UDrawDevice& port, const Veltraxon::Rect& rect, int64 first, double samplesPerPixel,
                       const WaveformDrawStyle& style, const TWarpScale* timeMap);
    // `peaks` holds, per pixel, a (positive, negative magnitude) pair per
    // channel: entry x - rect.left + offset for pixel x, from x = left to
    // rect.right inclusive (and offset - 1 before it in the outline look).
    bool drawPeakBuffer(UDrawDevice& port, const Veltraxon::Rect& rect, const float* peaks, int32 offset,
                        const WaveformDrawStyle& style);
    static bool drawPeakBuffer(UDrawDevice& port, const Veltraxon::Rect& rect, const float* peaks,
                               int32 channels, int32 offset, const WaveformDrawStyle& style);
    // With a style made from the port's current pen.
    bool drawPeakBufferWithPen(UDrawDevice& port, const Veltraxon::Rect& rect, const float* peaks,
                               int32 offset, double verticalZoom, int32 styleFlags);
    // Below one frame per pixel: the samples as steps, or as a smooth curve.
    bool drawSamples(UDrawDevice& port, const Veltraxon::Rect& rect, int64 first, double samplesPerPixel,
                     const WaveformDrawStyle& style, const TWarpScale* timeMap);
    bool drawStatusText(UDrawDevice& port, const Veltraxon::Rect& rect, int64 first, int32 kind);
    // The crossfade of this image (A) into `imageB`, each from its own first
    // pixel and under its own fade curve (null: gain 1).
    bool drawCrossfade(PAudioImage* imageB, UDrawDevice& port, const Veltraxon::Rect& rect,
                       const WaveformDrawStyle& style, double samplesPerPixel, int64 firstA, int64 firstB,
                       const WaveformGainCurve* gainA, const WaveformGainCurve* gainB);
    bool drawCrossfadeSamples(PAudioImage* imageB, UDrawDevice& port, const Veltraxon::Rect& rect,
                              const WaveformDrawStyle& style, double samplesPerPixel, int64 firstA,
                              int64 firstB, const WaveformGainCurve* gainA, const WaveformGainCurve* gainB);

    // Zoom levels finer than the entries (paudioimage_levels.cpp): the peaks
    // of every pixel column of one zoom as the samples give them, read once
    // and kept, so that drawing the same zoom again opens no file. A level
    // is begun by the columns a drawing read and completed by a job on the
    // image worker; each image keeps its most recent levels, all images
    // together at most kLevelBudget bytes, and a change of the image's
    // source or length drops them.
    static constexpr int32 kMaxLevels = 4;
    static constexpr int64 kLevelBudget = 64 * 1024 * 1024;
    // The bytes all images' levels hold now.
    static int64 levelBytes();
    int32 countLevels() const;
    // Whether the level of the zoom has every column read.
    bool isLevelComplete(double samplesPerPixel) const;

private:
    struct ZoomLevel;

    bool queueJob(int32 kind);
    // A job that could not be queued: its pending mark goes.
    void jobRefused(int32 kind);
    bool peaksFromSamples(int64 first, int32 count, double samplesPerPixel, float* out,
                          const TWarpScale* timeMap);
    double framePosition(double pixel, double samplesPerPixel, const TWarpScale* timeMap) const;
    // The columns from the level of the zoom when it holds them all.
    bool peaksFromLevel(int64 first, int32 count, double samplesPerPixel, float* out);
    // Keeps columns read from the samples and asks for the rest of the level.
    void keepInLevel(int64 first, int32 count, double samplesPerPixel, const float* peaks);
    // The worker's part: the columns the levels lack, a run at a time.
    void completeLevels(const std::atomic<bool>& cancel);
    // Drops the levels when the image's source or length changed; the
    // caller holds levelLock.
    void dropStaleLevels();
    void dropLevels();

    AudioImage* imageData = nullptr;
    AudioImageWriter* recordWriter = nullptr;
    std::atomic<uint16> imageFlags{0};
    mutable FLock levelLock;
    // Most recently used first.
    std::vector<ZoomLevel*> levels;
    bool levelJobQueued = false;
};

// One job of the image worker: the image (one reference) and a cancel flag.
class PAudioImageWorker : public FWorkClass
{
public:
    // `pending`: the job holds the image's pending bit (the zoom levels' job
    // does not, so that the image is not drawn as under construction).
    explicit PAudioImageWorker(PAudioImage* image, bool pending = true);
    PAudioImageWorker(const PAudioImageWorker&) = delete;
    PAudioImageWorker& operator=(const PAudioImageWorker&) = delete;

    void work(uint32 kind) override;
    void destroy() override { delete this; }
    void cancel() override { cancelled.store(true, std::memory_order_release); }

    PAudioImage* getImage() const { return image; }
    bool isCancelled() const { return cancelled.load(std::memory_order_acquire); }

protected:
    // Clears the image's pending bit, then releases it.
    ~PAudioImageWorker() override;

private:
    PAudioImage* image;
    bool pending = true;
    std::atomic<bool> cancelled{false};
};

// The one background thread of all images, made by the first job. It pauses
// while the global transport records and ends with the transport (code 2),
// which clears the global pointer.
class PImageWorkerThread : public FWorkerThread, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PImageWorkerThread, CmObject)

    // Becomes a dependent of the global transport, when there is one.
    PImageWorkerThread();
    PImageWorkerThread(const PImageWorkerThread&) = delete;
    PImageWorkerThread& operator=(const PImageWorkerThread&) = delete;

    // Threads are not copied.
    CmObject* clone() const override { return nullptr; }
    void update(CmObject* sender, int32 code) override;

    // Withdraws the image's work: a running job is cancelled and waited for
    // (polled every 100 ms, no lock held while sleeping); otherwise its first
    // queued job is taken out and destroyed.
    void removeJobsOf(PAudioImage* image);
    // Under the queue lock: whether a job for the image runs.
    bool isRunningFor(PAudioImage* image);

    // The global thread, or null; `create` makes it.
    static PImageWorkerThread* get(bool create);
    // Terminates the global thread (tests and shut-down).
    static void shutDown();

protected:
    ~PImageWorkerThread() override;

private:
    FLock lock;
    CmObject* transport = nullptr;
};
