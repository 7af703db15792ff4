/*
 * Turns a render into files: the render loop of the base class drives the operations overridden
 * here, and each forwards to the taps held in `outputs`. A tap hands its blocks to process(),
 * which finds the matching output, writes the frames and keeps its length and trailing silence.
 * Those counts and the failure flag are atomics, which hasFailed() and isComplete() read back to
 * decide whether the render goes on. Files still held at destruction are deleted, so
 * closeFiles(true) has to come first for a result to survive.
 */
#include "audio/export/qebfreezeexporter.h"

#include "audio/export/qebopfreezeexporter.h"
#include "audio/files/audiofile.h"
#include "audio/streams/audioaccessor.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fpath.h"
#include "base/object/fseam.h"
#include "base/threads/fthread.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_ABSTRACT_CLASS(QebFreezeExporter, QebExporter, 1);

namespace
{

// Silence is written in pieces of this many frames.
constexpr int32 kFreezeSilenceChunk = 4096;

QebFreezeExporter::FreeSpaceQuery& freezeFreeSpaceSlot()
{
    static QebFreezeExporter::FreeSpaceQuery query;
    return query;
}

// Judges the magnitude, so negative peaks count too, and a sample exactly at the threshold is
// already sound.
bool isFreezeSound(float sample)
{
    return std::fabs(static_cast<double>(sample)) >= QebFreezeExporter::kSoundThreshold;
}

} // namespace

QUIVRA_OPTIONAL_SEAM(qebFreezeExporterSetFreeSpaceQuerySeam, "QebFreezeExporter::setFreeSpaceQuery",
                     "tessel_audio");

// Hands back the query it replaces, so a caller can put that one back afterwards. An empty query
// makes freeSpaceAt() ask the file system again.
QebFreezeExporter::FreeSpaceQuery QebFreezeExporter::setFreeSpaceQuery(FreeSpaceQuery query)
{
    qebFreezeExporterSetFreeSpaceQuerySeam.setInstalled(query != nullptr);
    FreeSpaceQuery before = std::move(freezeFreeSpaceSlot());
    freezeFreeSpaceSlot() = std::move(query);
    return before;
}

bool QebFreezeExporter::freeSpaceAt(FPath* at, uint64& free)
{
    if (freezeFreeSpaceSlot()) return freezeFreeSpaceSlot()(at, free);
    FNFileSystem* system = FNFileSystem::instance();
    return system && system->getFreeSpace(at, free, nullptr);
}

QebFreezeExporter::QebFreezeExporter(FPath* parent) : folder(parent)
{
    if (folder) folder->addRef();
}

QebFreezeExporter::~QebFreezeExporter()
{
    closeFiles(false);
    if (folder) folder->releaseRef();
}

// Compares as CmObject pointers because process() knows its source only as one. Null means the
// object is none of this exporter's taps.
QebFreezeExporter::Output* QebFreezeExporter::outputOf(const CmObject* op)
{
    for (auto& output : outputs)
        if (static_cast<const CmObject*>(output->op) == op) return output.get();
    return nullptr;
}

// Advances `length` piece by piece, so after a failed write it still covers the pieces that went
// through. 10000 frames go out as 4096, 4096 and 1808.
bool QebFreezeExporter::writeSilence(Output& output, int64 frames)
{
    if (!output.accessor) return false;
    while (frames > 0)
    {
        const auto piece = static_cast<int32>(std::min<int64>(frames, kFreezeSilenceChunk));
        // No data: the accessor writes silence, converting nothing (a
        // conversion would need the data).
        if (output.accessor->writeFrames(piece, nullptr, false) != piece) return false;
        frames -= piece;
        output.length.fetch_add(piece);
    }
    return true;
}

// Lets go of the accessor before closing the access, and clears both pointers, so a repeated call
// does nothing and returns true. False comes only from a close that failed.
bool QebFreezeExporter::closeAccess(Output& output)
{
    if (output.accessor) output.accessor->releaseRef();
    output.accessor = nullptr;
    if (!output.access) return true;
    const bool closed = output.access->close();
    output.access->destroy();
    output.access = nullptr;
    return closed;
}

// Ends the access before the file is deleted or released. Clearing `file` makes the choice final:
// a later closeFiles(false), as in the destructor, no longer touches files that were kept.
void QebFreezeExporter::closeFiles(bool keep)
{
    for (auto& output : outputs)
    {
        closeAccess(*output);
        if (!output->file) continue;
        if (!keep) output->file->deleteFiles();
        output->file->releaseRef();
        output->file = nullptr;
    }
}

void QebFreezeExporter::flushOutput()
{
    for (auto& output : outputs)
        if (output->op) output->op->drain();
}

bool QebFreezeExporter::waitForWriter()
{
    for (auto& output : outputs)
        if (output->op && !output->op->waitForRoom()) return false;
    return true;
}

// A failed tap counts as drained while waiting, since it would otherwise hold the loop for the
// full timeout. The idle pass runs between polls because this waits on the render's own thread.
void QebFreezeExporter::drainOutput()
{
    const int64 begin = nowMs();
    auto drained = [this]
    {
        for (auto& output : outputs)
            if (output->op && !output->op->isDrained() && !output->op->isFailed()) return false;
        return true;
    };
    while (!drained() && nowMs() - begin < kDrainTimeoutMs)
    {
        for (auto& output : outputs)
            if (output->op) output->op->requestDrain();
        runIdle();
        Veltraxon::FThread::sleep(kDrainPollMs);
    }
    for (auto& output : outputs)
        if (output->op)
        {
            // Blocks still queued never reach the file: it would end short.
            if (!output->op->isDrained()) output->failed.store(true);
            output->op->finish();
        }
}

void QebFreezeExporter::closeOutput()
{
    for (auto& output : outputs)
        if (output->op) output->op->finish();
}

bool QebFreezeExporter::hasFailed()
{
    for (auto& output : outputs)
        if (output->failed.load() || (output->op && output->op->isFailed())) return true;
    return false;
}

bool QebFreezeExporter::isStartMissed()
{
    for (auto& output : outputs)
        if (output->op && output->op->isStartMissed()) return true;
    return false;
}

void QebFreezeExporter::restartCapture()
{
    for (auto& output : outputs)
        if (output->op) output->op->restartCapture();
}

// One tap at its tail limit ends the render for all of them; otherwise every output needs
// `silenceFrames` of unbroken silence after the range. With 44100 required and blocks of 512, that
// takes 87 silent blocks (44544 frames).
bool QebFreezeExporter::isComplete()
{
    for (auto& output : outputs)
    {
        if (output->op && output->op->isComplete()) return true;
        if (output->silentFrames.load() < silenceFrames) return false;
    }
    return true;
}

bool QebFreezeExporter::process(int64 /*startPosition*/, int64 /*endPosition*/, float** channelBuffers,
                                int32 frameCount, CmObject* exportBus)
{
    Output* output = outputOf(exportBus);
    // False here refuses the block without marking an output as failed, unlike a short write
    // further down.
    if (!output || !output->accessor || frameCount < 0) return false;
    if (frameCount == 0) return true;
    // A tap past its longest tail adds nothing more: the file ends where the
    // limit was crossed, whatever the writer still had queued.
    if (output->op && output->op->isComplete()) return true;
    const int32 channels = output->channels;
    bool sound = false;
    const float* data = nullptr;
    if (channels == 1)
    {
        // Mono needs no interleaving, so the tap's buffer is written directly. `data` stays null
        // for a silent block, which makes the accessor write plain silence, dropping anything
        // below the threshold.
        const float* source = channelBuffers ? channelBuffers[0] : nullptr;
        for (int32 f = 0; source && f < frameCount && !sound; ++f)
            sound = isFreezeSound(source[f]);
        if (sound) data = source;
    }
    else if (channels > 1)
    {
        const auto needed = static_cast<size_t>(frameCount) * static_cast<size_t>(channels);
        // Grows to the largest block seen and is then reused. Frame f of channel c lands at f *
        // channels + c, so in stereo the second channel of frame 3 is at 7. A missing channel
        // buffer becomes zeros.
        if (output->interleaved.size() < needed) output->interleaved.resize(needed);
        float* target = output->interleaved.data();
        for (int32 f = 0; f < frameCount; ++f)
            for (int32 c = 0; c < channels; ++c)
            {
                const float* source = channelBuffers ? channelBuffers[c] : nullptr;
                const float value = source ? source[f] : 0.0f;
                target[static_cast<size_t>(f) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                    value;
                // Until the first sound the copy is the test; a silent block
                // is never handed on, so stopping early loses nothing.
                if (!sound && isFreezeSound(value)) sound = true;
            }
        if (sound) data = target;
    }
    // The longest tail ends the file exactly at its limit.
    int32 frames = frameCount;
    // A negative `maxTailFrames` means no limit. With a range of 1000 and a tail of 500 the limit
    // is 1500: at length 1400 a block of 256 is cut to 100 frames, and the tap is then set
    // complete.
    const int64 limit = maxTailFrames >= 0 ? rangeFrames + maxTailFrames : -1;
    if (limit >= 0)
        frames = static_cast<int32>(std::clamp<int64>(limit - output->length.load(), 0, frameCount));
    if (frames > 0 && output->accessor->writeFrames(frames, data, data != nullptr) != frames)
    {
        output->failed.store(true);
        return false;
    }
    const int64 length = output->length.fetch_add(frames) + frames;
    if (limit >= 0 && length >= limit && output->op) output->op->setComplete(true);
    // Silence inside the range must not end the render, so counting starts with the first block
    // that takes the file past it. Any sound after that starts the count again from zero.
    if (length <= rangeFrames) return true;
    if (sound)
        output->silentFrames.store(0);
    else
        output->silentFrames.fetch_add(frameCount);
    return true;
}
