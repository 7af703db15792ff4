/*
 * Delivers the peak values of pixel ranges and keeps the image data behind them up to date. A
 * request for peaks first checks the data; if it must be computed, a message leads to a job on the
 * shared worker thread, and a deferred change tells dependents to ask again. Finer zooms read the
 * samples through a kept zoom level, coarser ones combine the stored entries, and recording reads
 * the entries the record writer is filling. The pending bit ties these steps together: it is set
 * before a job is requested and must be cleared on every way out, or the image would stay busy.
 * Detaching sets a second bit that makes remaining jobs return at once.
 */
#include "audio/events/paudioimage.h"

#include "audio/images/audioimage.h"
#include "audio/images/audioimagewriter.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiostream.h"
#include "audio/warp/twarpscale.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/threads/fthreadstop.h"
#include "gui/preferences/gpreferencevalue.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>
#include <vector>

CM_IMPLEMENT_CLASS(PAudioImage, CmObject, 0);

namespace
{

// Read and written on the GUI thread only (drawing and the preference).
bool gInterpolate = false;
// Read without the lock on the fast path of get; creating and clearing the thread happen under
// gWorkerLock.
std::atomic<PImageWorkerThread*> gWorker{nullptr};
FLock gWorkerLock;

// Sample buffers for fine zoom levels, reused across requests.
class SampleBufferPool
{
public:
    // The buffer comes back with its old size and contents, so the caller must only read what it
    // has filled itself. An empty pool gives an empty vector.
    std::vector<float> take()
    {
        FGuard guard(lock);
        if (buffers.empty()) return {};
        std::vector<float> buffer = std::move(buffers.back());
        buffers.pop_back();
        return buffer;
    }

    void give(std::vector<float>&& buffer)
    {
        FGuard guard(lock);
        // At most four buffers are kept; a further one stays with the caller and is freed there.
        if (buffers.size() < 4) buffers.push_back(std::move(buffer));
    }

private:
    FLock lock;
    std::vector<std::vector<float>> buffers;
};

SampleBufferPool& samplePool()
{
    // Allocated once and not destroyed, so that the pool still exists for code running during
    // static destruction.
    static auto* pool = new SampleBufferPool;
    return *pool;
}

// The nearest entry of a frame position: adds 0.5 and takes the floor, so
// that positions before the data stay before it.
int64 roundEntry(double frame)
{
    // Frame 300 gives floor(1.67) = 1 and frame 400 gives floor(2.06) = 2. Frame -200 gives
    // floor(-0.28) = -1, where a plain cast would give 0, the first real entry.
    return static_cast<int64>(std::floor(frame / PAudioImage::kFramesPerEntry + 0.5));
}

// Other work may share the thread; only image jobs are image jobs.
PAudioImageWorker* imageJob(FWorkClass* job)
{
    // Null, for an idle thread or a foreign job, passes through as null.
    return dynamic_cast<PAudioImageWorker*>(job);
}

} // namespace

// ---------------------------------------------------------------------------
// The image

PAudioImage::PAudioImage() = default;

// `load` has an effect only together with a location.
PAudioImage::PAudioImage(AudioStream* stream, FNPath* location, bool load)
    : imageData(new AudioImage(stream, location, load && location))
{
}

// An empty or reversed range, or a source without data, gives fresh image data for the stream
// instead of a part of the source.
PAudioImage::PAudioImage(AudioStream* stream, PAudioImage& source, int64 from, int64 to)
{
    if (source.imageData && to > from)
        imageData = new AudioImage(stream, *source.imageData, static_cast<int32>(from), to - from);
    else
        imageData = new AudioImage(stream, nullptr, false);
}

// Only the image data is duplicated. Flags, record writer and zoom levels start empty, because the
// copy has no job of its own.
PAudioImage::PAudioImage(const PAudioImage& other) : CmObject(other)
{
    if (other.imageData) imageData = new AudioImage(*other.imageData);
}

PAudioImage::~PAudioImage()
{
    // Queued messages are withdrawn first, as they are addressed to this object. No job can still
    // be using the image here, since each one holds a reference.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    {
        FGuard guard(levelLock);
        dropLevels();
    }
    // Deleted before the image data is released, because the writer was created on that data.
    delete recordWriter;
    if (imageData) imageData->releaseRef();
}

bool PAudioImage::getInterpolate()
{
    return gInterpolate;
}

void PAudioImage::setInterpolate(bool on)
{
    gInterpolate = on;
}

namespace
{

// "Interpolate Audio Images" under "Event Display" / "Audio", kept in the
// defaults group "PAudioImage".
void addImagePreference()
{
    PAudioImage::addPreferences();
}

FInitializer gImagePreference(&addImagePreference, "PAudioImage");
// The process's end stops the "Audio Images" thread (cancelling the running
// job) before static destruction takes what its jobs read; without a
// transport nothing else would.
FThreadStop gImageWorkerStop(&PImageWorkerThread::shutDown, "PImageWorkerThread");

} // namespace

bool PAudioImage::addPreferences()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    // Without a manager there is nothing to register, which counts as success.
    if (!manager) return true;
    auto* preference = new GPrefBoolValue(u"Interpolate Audio Images", &gInterpolate);
    preference->setDefaultsLocation("PAudioImage", "Interpolate Audio Images");
    preference->load();
    const char16* path[] = {u"Event Display", u"Audio", nullptr};
    return manager->addPreference(preference, path);
}

AudioStream* PAudioImage::getStream() const
{
    return imageData ? imageData->getStream() : nullptr;
}

int32 PAudioImage::bytesPerPixel() const
{
    AudioStream* stream = getStream();
    // A pixel needs two floats, 8 bytes, per channel: stereo takes 16 bytes, so 500 pixels take
    // 8000.
    return stream ? stream->getChannels() * 8 : 0;
}

bool PAudioImage::isReady() const
{
    // Unlike prepare, this only looks and starts no work, so it can be polled freely.
    return imageData && !isBusy() && !imageData->needsRebuild() && !imageData->hasFlag(AudioImage::kBuilding);
}

bool PAudioImage::prepare()
{
    // While a job is pending the answer is just false, so repeated drawing leads to one request.
    if (!imageData || isBusy() || imageData->hasFlag(AudioImage::kBuilding)) return false;
    if (!imageData->needsRebuild()) return true;
    // A read error stays until retryAfterError clears it; otherwise every redraw would start
    // another failing job.
    if (imageData->hasFlag(AudioImage::kReadError)) return false;
    AudioStream* stream = imageData->getStream();
    if (!stream || stream->isWriting() || !stream->isValid()) return false;
    // An existing image file is tried directly on the calling thread, which spares the job when it
    // fits.
    if (imageData->getPath() && imageData->load()) return true;
    // Set before the request is posted, so that a second call made before the message arrives sees
    // the image as busy.
    setImageFlags(kJobPending);
    requestWork(kMakeComplete);
    return false;
}

void PAudioImage::requestWork(int32 kind)
{
    FMessenger* messenger = FMessenger::instance();
    if (!messenger)
    {
        // Without a messenger the job is queued on the calling thread, and a refusal is undone as
        // in notify.
        if (!queueJob(kind)) jobRefused(kind);
        return;
    }
    auto* message = new FMessage("ThreadWork");
    message->setInt("Work", kind);
    messenger->postMessage(static_cast<Veltraxon::FUnknown*>(this), message, false);
}

bool PAudioImage::notify(FMessage& message)
{
    if (!message.isMessage("ThreadWork")) return false;
    int64 kind = kMakeComplete;
    message.getInt("Work", kind);
    // If the job is refused, the pending bit set by prepare has to go, or isBusy would stay true
    // and no new request would follow.
    if (!queueJob(static_cast<int32>(kind))) jobRefused(static_cast<int32>(kind));
    return true;
}

void PAudioImage::jobRefused(int32 kind)
{
    // The zoom level job is marked by levelJobQueued under levelLock, the other kinds by the
    // pending bit, so each refusal resets its own mark.
    if (kind != kCompleteLevels)
    {
        clearImageFlags(kJobPending);
        return;
    }
    FGuard guard(levelLock);
    levelJobQueued = false;
}

bool PAudioImage::queueJob(int32 kind)
{
    if (getImageFlags() & kDetached) return false;
    PImageWorkerThread* worker = PImageWorkerThread::get(true);
    if (!worker) return false;
    // Saving and completing levels leave the entries usable, so they do not mark the image as
    // busy.
    const bool pending = kind != kSaveOnly && kind != kCompleteLevels;
    auto* job = new PAudioImageWorker(this, pending);
    // Must precede addJob: the worker could finish the job and clear the bit before addJob
    // returns, and setting it afterwards would leave it set for good.
    if (pending) setImageFlags(kJobPending);
    if (worker->addJob(job, static_cast<uint32>(kind))) return true;
    // The thread did not take the job. Destroying it clears the pending bit, if it held one, and
    // drops its reference on the image.
    job->destroy();
    return false;
}

void PAudioImage::doWork(int32 kind, const std::atomic<bool>& cancel)
{
    // A job may have waited in the queue while its image was detached or the job cancelled, so
    // both are checked before any work.
    if ((getImageFlags() & kDetached) || cancel.load(std::memory_order_acquire) || !imageData) return;
    if (kind == kCompleteLevels)
    {
        completeLevels(cancel);
        return;
    }
    if (kind != kSaveOnly) setImageFlags(kJobPending);
    // Remembered in order to notice a change of the error state, which is announced even when no
    // data was made.
    const bool hadError = imageData->hasFlag(AudioImage::kReadError);
    bool done = false;
    switch (kind)
    {
    case kMakeComplete:
        done = imageData->ensure(false, &cancel);
        break;
    case kCompute:
        done = imageData->build(false, 0, 0, &cancel);
        break;
    case kUpdateAndSave:
        done = imageData->build(false, 0, 0, &cancel);
        // A cancelled job does not save.
        if (done && !cancel.load(std::memory_order_acquire)) imageData->save(true);
        break;
    default:
        // Saving changes no data, so it returns before dependents are notified.
        imageData->save(true);
        return;
    }
    // Cleared before the change is announced, so that a dependent asking again finds the image no
    // longer busy.
    clearImageFlags(kJobPending);
    if (cancel.load(std::memory_order_acquire)) return;
    // The first failure turns the error flag from false to true and is announced, so that the
    // error can be shown; a repeated failure with the same flag stays silent.
    if (!done && hadError == imageData->hasFlag(AudioImage::kReadError)) return;
    deferChanged(1);
}

void PAudioImage::detach()
{
    // Set first, so that no new job gets in while the old ones are withdrawn. Further queued jobs
    // of the image still run, but doWork returns at once on this flag.
    setImageFlags(kDetached);
    if (PImageWorkerThread* worker = PImageWorkerThread::get(false)) worker->removeJobsOf(this);
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
}

bool PAudioImage::retryAfterError()
{
    if (!imageData || !imageData->hasFlag(AudioImage::kReadError)) return false;
    // Cleared before the request because prepare refuses to work while the error stands. The
    // pending bit is set first, as in prepare.
    imageData->clearFlags(AudioImage::kReadError);
    setImageFlags(kJobPending);
    requestWork(kMakeComplete);
    return true;
}

AudioImageWriter* PAudioImage::getRecordWriter()
{
    // Made on first use. From then until finishRecordWriter, getPeaks answers from the entries
    // even though the stream is being written.
    if (!recordWriter && imageData) recordWriter = AudioImageWriter::create(imageData);
    return recordWriter;
}

bool PAudioImage::finishRecordWriter()
{
    if (!recordWriter) return false;
    const bool finished = recordWriter->finish();
    // Deleted whether or not finishing succeeded, which returns getPeaks to its normal path; only
    // a successful finish is saved.
    delete recordWriter;
    recordWriter = nullptr;
    if (finished) requestWork(kSaveOnly);
    return finished;
}

double PAudioImage::framePosition(double pixel, double samplesPerPixel, const TWarpScale* timeMap) const
{
    const double position = pixel * samplesPerPixel;
    // Pixel 10 at 100 samples per pixel is frame 1000; a time map then moves that position.
    return timeMap ? timeMap->map(position) : position;
}

bool PAudioImage::getPeaksScaled(float* out, int64 firstUnit, int32 count, int64 numerator, int64 denominator)
{
    if (numerator <= 0 || denominator <= 0) return false;
    const double samplesPerPixel = static_cast<double>(numerator) / static_cast<double>(denominator);
    // `firstUnit` is a frame position turned into a pixel: with 3/2 the zoom is 1.5, and unit 1000
    // becomes pixel 666, with the fraction dropped.
    const auto first = static_cast<int64>(static_cast<double>(firstUnit) / samplesPerPixel);
    return getPeaks(first, count, samplesPerPixel, true, out);
}

// Fills `out` with one (positive, negative magnitude) pair per channel and pixel. False means that
// nothing usable is there yet: either the arguments do not fit or the data is still being made, in
// which case the caller asks again after the change message.
bool PAudioImage::getPeaks(int64 first, int32 count, double samplesPerPixel, bool accurate, float* out,
                           bool preferImage, const TWarpScale* timeMap)
{
    // Written as a negated comparison so that a NaN zoom is refused too.
    if (!out || count <= 0 || !(samplesPerPixel > 0.0) || !imageData) return false;
    // Below one frame per pixel a column has no range of samples to summarise, so accurate peaks
    // are refused unless the caller accepts the image's entries.
    if (accurate && !preferImage && samplesPerPixel < 1.0) return false;
    AudioStream* stream = imageData->getStream();
    if (!stream) return false;
    const int32 channels = stream->getChannels();
    if (channels <= 0) return false;
    // A stream still being written can be shown only through the record writer.
    if (stream->isWriting() && !recordWriter) return false;
    if (!recordWriter && !prepare()) return false;

    // While recording, the writer is flushed and every zoom is served from the entries, since
    // peaksFromSamples refuses as long as the writer exists.
    if (recordWriter)
        recordWriter->flush();
    else if (accurate && !preferImage && samplesPerPixel < kFramesPerEntry)
    {
        // Zoom levels are looked up by zoom alone, so columns shifted by a time map are read
        // directly and not kept.
        if (timeMap) return peaksFromSamples(first, count, samplesPerPixel, out, timeMap);
        // Tries the kept level first. On a miss the samples are read once and the columns stored,
        // so the next drawing at this zoom can skip the file.
        if (peaksFromLevel(first, count, samplesPerPixel, out)) return true;
        if (!peaksFromSamples(first, count, samplesPerPixel, out, nullptr)) return false;
        keepInLevel(first, count, samplesPerPixel, out);
        return true;
    }
    else if (imageData->needsRebuild() && !imageData->ensure(false, nullptr))
        return false;

    // Entries are interleaved by channel: 2000 stereo entries cover 1000 positions, and position
    // 10 of channel 1 is entry 21.
    const auto entries = static_cast<int64>(imageData->getEntryCount()) / channels;
    auto entryAt = [&](int64 entry, int32 channel, float& positive, float& negative)
    {
        positive = negative = 0.0f;
        // Positions before or after the data read as silence; the false result lets the
        // interpolation below tell them from real zeros.
        if (entry < 0 || entry >= entries) return false;
        const float* pair = imageData->getEntry(static_cast<uint32>(entry * channels + channel));
        if (!pair) return false;
        positive = pair[0];
        negative = pair[1];
        return true;
    };

    for (int32 i = 0; i < count; ++i)
    {
        const double pixel = static_cast<double>(first + i);
        float* target = out + static_cast<int64>(i) * channels * 2;
        const int64 s = roundEntry(framePosition(pixel, samplesPerPixel, timeMap));
        // The end of one pixel is the start of the next, so coarse zooms miss no entry: at 512
        // samples per pixel, pixel 3 covers entries 6 and 7. At least one entry is taken even when
        // both ends round to the same one.
        const int64 e = std::max(s + 1, roundEntry(framePosition(pixel + 1.0, samplesPerPixel, timeMap)));
        for (int32 c = 0; c < channels; ++c)
        {
            float positive = 0.0f, negative = 0.0f;
            if (!accurate)
            {
                // The quick answer takes just the middle entry of the range: for entries 6 and 7
                // that is 7.
                entryAt(s + (e - s) / 2, c, positive, negative);
            }
            else if (samplesPerPixel >= kFramesPerEntry && !recordWriter)
            {
                for (int64 k = s; k < e; ++k)
                {
                    float p = 0.0f, n = 0.0f;
                    entryAt(k, c, p, n);
                    // Both halves are magnitudes, so the larger value wins for the negative side
                    // too.
                    positive = std::max(positive, p);
                    negative = std::max(negative, n);
                }
            }
            else
            {
                // Less than one entry per pixel: between the two nearest.
                const double p = framePosition(pixel, samplesPerPixel, timeMap) / kFramesPerEntry;
                // Frame 384 gives p = 1.5, hence k = 1 and f = 0.5, the mean of entries 1 and 2.
                // Flooring keeps f between 0 and 1 for positions before the start as well.
                // Recording comes this way at every accurate zoom.
                const auto k = static_cast<int64>(std::floor(p));
                const double f = p - static_cast<double>(k);
                float p0 = 0.0f, n0 = 0.0f, p1 = 0.0f, n1 = 0.0f;
                entryAt(k, c, p0, n0);
                if (entryAt(k + 1, c, p1, n1))
                {
                    positive = static_cast<float>(p0 * (1.0 - f) + p1 * f);
                    negative = static_cast<float>(n0 * (1.0 - f) + n1 * f);
                }
            }
            target[c * 2] = positive;
            target[c * 2 + 1] = negative;
        }
    }
    return true;
}

// Reads the frames of each pixel from the stream and keeps the largest positive and negative
// magnitude per channel. A read error fails the whole call, and `out` may then be partly filled.
bool PAudioImage::peaksFromSamples(int64 first, int32 count, double samplesPerPixel, float* out,
                                   const TWarpScale* timeMap)
{
    if (recordWriter) return false;
    auto* reader = new AudioAccessor(imageData->getStream(), 5, 1);
    if (!reader->isValid() || reader->getChannels() <= 0)
    {
        reader->releaseRef();
        return false;
    }
    // The reader delivers 32-bit floats, so the loop below works for any source coding.
    reader->setSampleSize(32);
    reader->setSampleFormat(AudioCoding::kFloat);
    reader->setByteOrder(0);
    const int32 channels = reader->getChannels();

    std::vector<float> buffer = samplePool().take();
    // A first guess for the buffer, in frames: 100 pixels at 10 samples give 1050. A time map can
    // stretch single pixels, hence the factor of four.
    double wanted = count * samplesPerPixel + 50.0;
    if (timeMap) wanted *= 4.0;
    int64 capacity = std::min<int64>(static_cast<int64>(wanted), kMaxSampleBuffer);
    bool ok = true;
    for (int32 i = 0; i < count && ok; ++i)
    {
        const double pixel = static_cast<double>(first + i);
        // Neighbouring columns share their border, so no frame is counted twice: at 2.5 samples
        // per pixel the columns are 0..2, 2..5 and 5..7.
        const auto from = static_cast<int64>(framePosition(pixel, samplesPerPixel, timeMap));
        const auto to = static_cast<int64>(framePosition(pixel + 1.0, samplesPerPixel, timeMap));
        // The buffer must hold all frames of one pixel, so the capacity doubles past its starting
        // cap when a wide column needs it.
        while (to - from > capacity)
            capacity *= 2;
        if (static_cast<int64>(buffer.size()) < capacity * channels)
            buffer.resize(static_cast<std::size_t>(capacity * channels));
        float* target = out + static_cast<int64>(i) * channels * 2;
        std::fill(target, target + channels * 2, 0.0f);
        // Columns before the start, or mapped to no frames, stay zero without failing the call.
        if (from < 0 || to <= from) continue;
        if (reader->setPosition(from) != from)
        {
            ok = false;
            break;
        }
        const int32 n = reader->readFrames(static_cast<int32>(to - from), buffer.data());
        if (n < 0)
        {
            ok = false;
            break;
        }
        // Only the frames really read count, so a column running past the end shows what was
        // there.
        for (int32 f = 0; f < n; ++f)
            for (int32 c = 0; c < channels; ++c)
            {
                // Samples 0.3, -0.5 and 0.1 give the pair 0.3 and 0.5.
                const float v = buffer[static_cast<std::size_t>(f) * channels + c];
                if (v >= 0.0f)
                    target[c * 2] = std::max(target[c * 2], v);
                else
                    target[c * 2 + 1] = std::max(target[c * 2 + 1], -v);
            }
    }
    // Errors in the loop break out instead of returning, so the reader is released and the buffer
    // goes back to the pool in either case.
    reader->releaseRef();
    samplePool().give(std::move(buffer));
    return ok;
}

// ---------------------------------------------------------------------------
// The job

PAudioImageWorker::PAudioImageWorker(PAudioImage* image, bool pending) : image(image), pending(pending)
{
    // Keeps the image alive until the job is destroyed, even if all other owners release it
    // meanwhile.
    image->retain();
}

PAudioImageWorker::~PAudioImageWorker()
{
    // Also covers jobs that were withdrawn or refused without running. It has to come before the
    // release, which may delete the image.
    if (pending) image->clearImageFlags(PAudioImage::kJobPending);
    image->releaseRef();
}

void PAudioImageWorker::work(uint32 kind)
{
    image->doWork(static_cast<int32>(kind), cancelled);
}

// ---------------------------------------------------------------------------
// The worker thread

PImageWorkerThread::PImageWorkerThread() : FWorkerThread("Audio Images")
{
    // Without a transport the thread is not paused for recordings, and shutDown is what ends it.
    if (TGTransport* global = TGTransport::getGlobal())
    {
        transport = global;
        global->addDependent(this);
    }
}

PImageWorkerThread::~PImageWorkerThread()
{
    // The pointer is already null when the transport went first, so nothing is removed twice.
    if (transport) transport->removeDependent(this);
}

PImageWorkerThread* PImageWorkerThread::get(bool create)
{
    PImageWorkerThread* worker = gWorker.load();
    if (worker || !create) return worker;
    FGuard guard(gWorkerLock);
    // Checked again under the lock, since another thread may have made the worker after the first
    // look; two threads must not both create one.
    worker = gWorker.load();
    if (!worker)
    {
        worker = new PImageWorkerThread;
        gWorker.store(worker);
    }
    return worker;
}

void PImageWorkerThread::shutDown()
{
    PImageWorkerThread* worker = nullptr;
    {
        FGuard guard(gWorkerLock);
        // The pointer is taken out under the lock but the thread is ended outside it, so a thread
        // calling get meanwhile is not held up. A second call finds null and does nothing.
        worker = gWorker.exchange(nullptr);
    }
    if (worker) worker->terminate();
}

void PImageWorkerThread::update(CmObject* sender, int32 code)
{
    if (!sender || sender != transport) return;
    if (code == 2)
    {
        // The transport goes: it must not be told about us any more.
        transport->removeDependent(this);
        transport = nullptr;
        {
            FGuard guard(gWorkerLock);
            // Cleared only if it still points here, and before terminate, so that get does not
            // hand out a thread that is ending.
            if (gWorker.load() == this) gWorker.store(nullptr);
        }
        terminate();
        return;
    }
    FGuard guard(lock);
    // Other codes are not told apart: the recording state is read afresh each time, and the thread
    // pauses or resumes to match.
    if (static_cast<TGTransport*>(sender)->isRecording())
        pause();
    else
        resume();
}

bool PImageWorkerThread::isRunningFor(PAudioImage* image)
{
    // The running job is destroyed by the worker when it ends, so its pointer may be used only
    // while the queue lock is held.
    FGuard guard(getQueueLock());
    PAudioImageWorker* job = imageJob(getRunningJob());
    return job && job->getImage() == image;
}

// Returns once the image's running job has ended. It must therefore not be called from inside that
// job, which would wait for itself.
void PImageWorkerThread::removeJobsOf(PAudioImage* image)
{
    FWorkClass* taken = nullptr;
    bool running = false;
    {
        // One lock spans both the look at the running job and the search of the queue, so a job
        // cannot slip from queued to running in between.
        FGuard guard(getQueueLock());
        PAudioImageWorker* current = imageJob(getRunningJob());
        running = current && current->getImage() == image;
        if (running)
            current->cancel();
        else
            taken = takeFirstQueued(
                [](FWorkClass* job, void* context)
                {
                    PAudioImageWorker* worker = imageJob(job);
                    return worker && worker->getImage() == context;
                },
                image);
    }
    // Off the queue nothing else reaches the job; its end releases the image.
    if (taken) taken->destroy();
    // The worker destroys a finished job itself; no lock is held meanwhile.
    while (running && isRunningFor(image))
        Veltraxon::FThread::sleep(100);
}
