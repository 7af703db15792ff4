/*
 * Turns recorded frames into waveform entries without letting the recording side touch the image's
 * blocks. `add` folds frames into running maxima per channel and stages finished entries in a
 * ring; `flush` makes room in the image, copies the staged bytes over and moves `copiedTo` up to
 * the ring's fill mark. `start` must come first, as it sizes the ring, and `finish` builds from
 * the stream what was never flushed.
 */
#include "audio/images/audioimagewriter.h"

#include "base/memory/buffer.h"

#include <algorithm>
#include <cstring>

AudioImageWriter* AudioImageWriter::create(AudioImage* image)
{
    return image && image->getStream() ? new AudioImageWriter(image) : nullptr;
}

// The maxima are sized once here, while `add` indexes them by the image's current channel count,
// so that count must not change during a recording.
AudioImageWriter::AudioImageWriter(AudioImage* image)
    : image(image), positiveMax(static_cast<std::size_t>(image->channelCount()), 0.0f),
      negativeMax(static_cast<std::size_t>(image->channelCount()), 0.0f)
{
}

void AudioImageWriter::grow(int64 frames)
{
    const uint32 step = static_cast<uint32>(image->channelCount()) * 32768u;
    // Rounds up to whole steps, over two thirds of a step beyond the need. In stereo a step is
    // 65536 bytes: a need of 30000 gives (43690 + 30000) / 65536 + 1 = 2 steps.
    uint32 target = step * ((step * 2 / 3 + image->bytesNeeded(frames)) / step + 1);
    CmLinkedList& blocks = image->blocks;
    if (blocks.isEmpty())
    {
        blocks.append(new CmBuffer(target, 0));
        return;
    }
    for (int32 i = 0; i < blocks.count();)
    {
        const uint32 capacity = image->blockCapacity(i);
        if (capacity == 0)
        {
            blocks.removeAt(i);
            continue;
        }
        if (target < capacity) return;
        target -= capacity;
        ++i;
    }
    if (target > 0) blocks.append(new CmBuffer(std::max(step, target), 0));
}

void AudioImageWriter::start()
{
    grow(0);
    const uint32 capacity = static_cast<uint32>(image->channelCount()) * 16384u;
    if (staging.getSize() < capacity) staging.setSize(capacity);
    staging.setFillSize(0);
    copiedTo = lapEnd = 0;
    framesSinceWrap = 0;
}

bool AudioImageWriter::add(const float* frames, int32 count)
{
    if (failed) return false;
    if (count < 0 || (count > 0 && !frames)) return false;
    const int32 channels = image->channelCount();
    framesAdded += count;
    framesSinceWrap += count;
    uint64 need = uint64(image->bytesNeeded(framesSinceWrap)) + uint64(channels) * 16;
    uint32 pos = staging.getFillSize();
    bool wrapped = false;
    // A batch is never split across the ring's end: one that might not fit goes to the start as a
    // whole. The margin leaves room for an entry begun in an earlier call.
    if (need >= staging.getSize())
    {
        framesSinceWrap = count;
        need = uint64(image->bytesNeeded(count)) + uint64(channels) * 8;
        pos = 0;
        wrapped = true;
    }
    // Reaching `copiedTo` exactly counts as a collision too, because `flush` takes equal marks to
    // mean that nothing is staged.
    if (!staging.getData() || staging.getSize() == 0 || (pos < copiedTo && need >= copiedTo))
    {
        failed = true;
        return false;
    }
    auto* ring = static_cast<uint8*>(staging.getData());
    const uint32 size = staging.getSize();
    uint32 written = 0;
    const int32 perEntry = image->getFramesPerEntry();
    for (int32 f = 0; f < count; ++f)
    {
        if (framesInEntry == 0)
        {
            std::fill(positiveMax.begin(), positiveMax.end(), 0.0f);
            std::fill(negativeMax.begin(), negativeMax.end(), 0.0f);
        }
        const float* frame = frames + int64(f) * channels;
        for (int32 c = 0; c < channels; ++c)
        {
            const float v = frame[c];
            if (v > 0.0f)
                positiveMax[c] = std::max(positiveMax[c], v);
            else
                negativeMax[c] = std::max(negativeMax[c], -v);
        }
        // An unfinished entry carries over to the next call: with blocks of 100 frames the third
        // completes an entry at 256 and leaves 44 frames in the next.
        if (++framesInEntry < perEntry) continue;
        framesInEntry = 0;
        for (int32 c = 0; c < channels; ++c)
        {
            if (pos + written + 8 > size)
            {
                failed = true;
                return false;
            }
            const float entry[2] = {positiveMax[c], negativeMax[c]};
            std::memcpy(ring + pos + written, entry, 8);
            written += 8;
        }
    }
    uint32 fill = 0;
    if (wrapped)
    {
        // Must be read before the fill size is overwritten below; it marks where the previous
        // lap's entries stop.
        lapEnd = staging.getFillSize();
        fill = written;
    }
    else
        fill = staging.getFillSize() + written;
    if (!staging.setFillSize(fill))
    {
        failed = true;
        return false;
    }
    return true;
}

void AudioImageWriter::handOver(uint32 from, uint32 to)
{
    const auto* ring = static_cast<const uint8*>(staging.getData());
    AudioImageEntryCursor cursor(*image);
    uint32 index = image->getEntryCount();
    for (uint32 at = from; at + 8 <= to; at += 8)
    {
        float entry[2];
        std::memcpy(entry, ring + at, 8);
        cursor.set(index++, entry[0], entry[1]);
    }
    // Raised only after the entries are written, so a reader of the count never sees one that is
    // still missing.
    image->setEntryCount(index);
}

void AudioImageWriter::flush()
{
    if (failed) return;
    grow(framesAdded);
    const uint32 fill = staging.getFillSize();
    if (fill == copiedTo) return;
    if (fill > copiedTo)
        handOver(copiedTo, fill);
    else
    {
        // The ring has wrapped, so the older tail goes first to keep time order. With `copiedTo`
        // 30000, `lapEnd` 32000 and `fill` 800, 250 entries are followed by 100.
        if (copiedTo < lapEnd) handOver(copiedTo, lapEnd);
        if (fill != 0) handOver(0, fill);
    }
    copiedTo = fill;
}

bool AudioImageWriter::finish()
{
    if (framesAdded == 0 || failed) return false;
    AudioStream* stream = image->getStream();
    const int32 channels = image->channelCount();
    // Entries count per channel: 2000 stereo entries at 256 frames cover 256000 frames, and the
    // build starts there.
    const int64 covered = int64(image->getEntryCount()) * image->getFramesPerEntry() / channels;
    const int64 total = stream->getFrameCount();
    if (covered >= total) return true;
    if (image->build(false, covered, total - covered, nullptr)) return true;
    image->setEntryCount(static_cast<uint32>(channels * framesAdded / image->getFramesPerEntry()));
    image->clearFlags(AudioImage::kReadError);
    return false;
}
