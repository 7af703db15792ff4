/*
 * Holds audio in memory in two ways. One stream keeps its frames in a single block behind a lead
 * of zero bytes and answers reads outside them with silence. The other never writes to its source:
 * changed frames go into an overlay, one unbroken run from first to last, which reads lay over the
 * source's frames. Its openers share one counted access, and while that is open the source's
 * position is the stream's own. Reading needs it open; writing does not.
 */
#include "audio/streams/audiomemorystream.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"

#include <algorithm>
#include <cstring>
#include <limits>

CM_IMPLEMENT_CLASS(AudioMemoryStream, AudioStream, 0);

namespace
{

constexpr int64 kMaxBlock = std::numeric_limits<uint32>::max();

// Unsigned 8-bit samples rest at 128, the middle of 0 to 255; other formats, and a null stream,
// get 0.
uint8 silenceOf(AudioStream* stream)
{
    return stream && stream->getSampleFormat() == AudioCoding::kUnsigned && stream->getSampleSize() == 8 ? 128 : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Memory stream

AudioMemoryStream::AudioMemoryStream()
{
    block.setSize(kLead);
    std::memset(block.getData(), 0, kLead);
}

AudioMemoryStream::AudioMemoryStream(const AudioMemoryStream& other)
    : AudioStream(other), block(other.block), frameCount(other.frameCount), position(other.position),
      sampleRate(other.sampleRate), sampleSize(other.sampleSize), sampleFormat(other.sampleFormat),
      channels(other.channels)
{
}

// This setter and the next three convert nothing: the bytes stay and are merely divided
// differently. 4000 bytes are 1000 frames at 16 bits and 2 channels, but 500 at 32 bits, while
// frameCount keeps its value.
bool AudioMemoryStream::setChannels(int16 value)
{
    channels = value;
    return true;
}

bool AudioMemoryStream::setSampleRate(float value)
{
    sampleRate = value;
    return true;
}

bool AudioMemoryStream::setSampleSize(int16 value)
{
    sampleSize = value;
    return true;
}

bool AudioMemoryStream::setSampleFormat(int32 value)
{
    sampleFormat = value;
    return true;
}

// Counts whole frames behind the lead, whatever frameCount says, and drops a remainder: at 16 bits
// and 2 channels, 4098 bytes give 1024 frames.
int64 AudioMemoryStream::framesHeld() const
{
    const int64 frameSize = (sampleSize / 8) * channels;
    if (frameSize <= 0 || block.getSize() < kLead) return 0;
    return (block.getSize() - kLead) / frameSize;
}

// Grows the block but never shrinks it, and leaves frameCount to the caller. Without a usable
// frame size it succeeds only for a count of zero or less.
bool AudioMemoryStream::reserveFrames(int64 frames)
{
    const int64 frameSize = getFrameSize();
    if (frames < 0 || frameSize <= 0) return frameSize > 0 || frames <= 0;
    if (frames > (kMaxBlock - kLead) / frameSize) return false;
    const uint32 needed = static_cast<uint32>(kLead + frames * frameSize);
    const uint32 old = block.getSize();
    if (needed <= old) return true;
    if (!block.setSize(needed)) return false;
    // Frames never written read as silence.
    std::memset(static_cast<uint8*>(block.getData()) + old, silenceByte(), needed - old);
    // If the old block was shorter than the lead, the fill above also ran over lead bytes,
    // possibly with 128; the lead has to be zero.
    if (old < kLead) std::memset(block.getData(), 0, kLead);
    return true;
}

// Lowering the count keeps the bytes, so raising it again within the block brings the old frames
// back.
bool AudioMemoryStream::setFrameCount(int64 frames)
{
    if (!reserveFrames(frames)) return false;
    frameCount = frames;
    return true;
}

// Fills the buffer in up to three parts: silence before frame 0, held frames, silence behind them.
// At position -2, 4 frames of 4 bytes start at from = -8, giving 8 silent bytes and then the 8
// bytes of frames 0 and 1. The position moves on by the full count even where nothing was held.
int32 AudioMemoryStream::read(int32 frames, void* out)
{
    const int64 at = position;
    position += frames;
    if (frames <= 0) return frames;
    const int64 frameSize = getFrameSize();
    auto* to = static_cast<uint8*>(out);
    int64 remaining = frames * frameSize;
    int64 from = at * frameSize;
    // Never past what the block holds, whatever an archive claimed.
    const int64 end = std::min(frameCount, framesHeld()) * frameSize;
    const uint8 silence = silenceByte();
    if (from < 0)
    {
        const int64 n = std::min(-from, remaining);
        std::memset(to, silence, static_cast<std::size_t>(n));
        to += n;
        remaining -= n;
        from += n;
    }
    if (remaining > 0 && from < end)
    {
        const int64 n = std::min(end - from, remaining);
        std::memcpy(to, static_cast<const uint8*>(block.getData()) + kLead + from, static_cast<std::size_t>(n));
        to += n;
        remaining -= n;
    }
    if (remaining > 0) std::memset(to, silence, static_cast<std::size_t>(remaining));
    return frames;
}

// Overwrites from the position on and raises frameCount if the run ends beyond it. A negative
// position writes nothing and returns 0; if the block cannot grow, the result is -1 and count and
// position stay.
int32 AudioMemoryStream::write(int32 frames, const void* in)
{
    if (position < 0) return 0;
    if (frames <= 0) return 0;
    const int64 end = position + frames;
    if (!reserveFrames(end)) return -1;
    frameCount = std::max(frameCount, end);
    const int64 frameSize = getFrameSize();
    uint8* at = static_cast<uint8*>(block.getData()) + kLead + position * frameSize;
    if (in)
        std::memcpy(at, in, static_cast<std::size_t>(frames * frameSize));
    else
        std::memset(at, silenceByte(), static_cast<std::size_t>(frames * frameSize));
    std::memset(block.getData(), 0, kLead);
    position = end;
    return frames;
}

// Only the blocks are compared; frame count, format, rate and position play no part.
bool AudioMemoryStream::isEqual(const CmObject* other) const
{
    if (!other || !other->isA("AudioMemoryStream")) return false;
    return block.equals(static_cast<const AudioMemoryStream*>(other)->block);
}

// readBinary expects this exact order; it reads the fill size and the closing zero too, but drops
// them.
bool AudioMemoryStream::writeBinary(FArchive& archive)
{
    FStream* out = archive.getStream();
    if (!out) return false;
    out->writeInt32u(block.getSize());
    out->writeInt32u(block.getFillSize());
    if (block.getSize() > 0) out->writeRaw(block.getData(), block.getSize());
    out->writeInt64(frameCount);
    out->writeFloat(sampleRate);
    out->writeInt16(sampleSize);
    out->writeInt16(channels);
    out->writeInt32(sampleFormat);
    out->writeInt32(0);
    return archive.getError() == 0;
}

bool AudioMemoryStream::readBinary(FArchive& archive)
{
    FStream* in = archive.getStream();
    if (!in) return false;
    uint32 size = 0, fill = 0;
    if (!in->readInt32u(size) || !in->readInt32u(fill)) return false;
    // Grows with the bytes that really arrive, so a forged size cannot ask
    // for more memory than the archive holds.
    Veltraxon::Buffer read;
    uint32 got = 0;
    while (got < size)
    {
        const uint32 step = static_cast<uint32>(std::min<uint64>(size - got, 1u << 20));
        if (!read.setSize(got + step)) return false;
        if (in->readRaw(static_cast<uint8*>(read.getData()) + got, step) != step) return false;
        got += step;
    }
    int64 frames = 0;
    float rate = 0.0f;
    int16 size16 = 0, channels16 = 0;
    int32 format = 0, unused = 0;
    if (!in->readInt64(frames) || !in->readFloat(rate) || !in->readInt16(size16) || !in->readInt16(channels16) ||
        !in->readInt32(format) || !in->readInt32(unused))
        return false;
    // The members change only from here on, once every field has arrived, so an archive that ends
    // early leaves the stream as it was.
    block.take(read);
    frameCount = std::max<int64>(frames, 0);
    sampleRate = rate;
    sampleSize = size16;
    channels = channels16;
    sampleFormat = format;
    position = 0;
    return archive.getError() == 0;
}

bool AudioMemoryStream::storeAttributes(FAttributes& list)
{
    list.setBinary("Data", block.getData(), block.getSize(), true);
    list.setInt64("FrameCount", frameCount);
    list.setInt("Sample Size", sampleSize);
    list.setInt("Channels", channels);
    list.setInt("Format", sampleFormat);
    list.setFloat("Rate", sampleRate);
    return true;
}

bool AudioMemoryStream::restoreAttributes(FAttributes& list)
{
    const uint32 size = list.getBinarySize("Data");
    const void* data = list.getBinaryPtr("Data");
    if (size == 0 || !data) return false;
    Veltraxon::Buffer copy(data, size);
    if (copy.getSize() != size) return false;
    block.take(copy);
    float rate = sampleRate;
    list.getFloat("Rate", rate);
    sampleRate = rate;
    int64 frames = frameCount;
    list.getInt64("FrameCount", frames);
    frameCount = std::max<int64>(frames, 0);
    list.getInt16("Sample Size", sampleSize);
    list.getInt16("Channels", channels);
    list.getInt("Format", sampleFormat);
    position = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Manipulation stream

AudioManipStream::AudioManipStream(AudioStream* source) : source(source)
{
    if (source) source->retain();
}

// The copy takes its own reference to the source and the same overlay run, but not the open
// access.
AudioManipStream::AudioManipStream(const AudioManipStream& other)
    : AudioStream(other), source(other.source), overlay(other.overlay), first(other.first), last(other.last)
{
    if (source) source->retain();
}

AudioManipStream::~AudioManipStream()
{
    // An access still open is closed whatever the count, and before the reference to its source is
    // given up.
    if (sourceAccess)
    {
        sourceAccess->close();
        sourceAccess->destroy();
    }
    if (source) source->releaseRef();
}

AudioAccessStream* AudioManipStream::openAccessStream(int32 mode)
{
    // Only the first opener's mode reaches the source; later openers get the same access and so
    // share its position. A failed open is not counted and needs no close.
    if (openCount == 0)
    {
        if (!source) return nullptr;
        sourceAccess = source->openAccessStream(mode);
        if (!sourceAccess) return nullptr;
    }
    ++openCount;
    return &access;
}

// The last close drops the source's access, and the position falls back to localPosition, which
// seeks made while open did not touch.
bool AudioManipStream::close()
{
    if (openCount > 0 && --openCount == 0 && sourceAccess)
    {
        sourceAccess->close();
        sourceAccess->destroy();
        sourceAccess = nullptr;
    }
    return true;
}

int64 AudioManipStream::setPosition(int64 value)
{
    if (!sourceAccess) return localPosition = value;
    return sourceAccess->setPosition(value);
}

int64 AudioManipStream::getPosition()
{
    return sourceAccess ? sourceAccess->getPosition() : localPosition;
}

int32 AudioManipStream::readSource(int64 at, int32 frames, uint8* out)
{
    if (frames <= 0) return 0;
    if (!sourceAccess) return -1;
    if (sourceAccess->getPosition() != at) sourceAccess->setPosition(at);
    return sourceAccess->read(frames, out);
}

int32 AudioManipStream::read(int32 frames, void* out)
{
    if (!sourceAccess) return -1;
    if (frames <= 0) return 0;
    const int64 p = sourceAccess->getPosition();
    const int64 l = p + frames - 1;
    const int64 frameSize = getFrameSize();
    auto* to = static_cast<uint8*>(out);
    const auto* held = static_cast<const uint8*>(overlay.getData());
    // p and l are the first and last frame wanted, both inclusive like first and last. With an
    // overlay of 100 to 149, reading 100 frames at 80 takes 20 from the source, 50 from the
    // overlay and 30 from the source at 150.
    if (first < 0 || l < first || p > last)
        return sourceAccess->read(frames, out);

    int32 done = 0;
    bool short_ = false;
    if (p < first)
    {
        const int32 n = static_cast<int32>(first - p);
        if (readSource(p, n, to) != n) short_ = true;
        done += n;
    }
    const int64 from = std::max(p, first);
    const int64 to_ = std::min(l, last);
    const int64 n = to_ - from + 1;
    std::memcpy(to + done * frameSize, held + (from - first) * frameSize, static_cast<std::size_t>(n * frameSize));
    done += static_cast<int32>(n);
    // If the run ends inside the overlay, the source has not moved past the copied frames and must
    // be set behind them, or the next read would start too early.
    if (l > last)
    {
        const int32 rest = frames - done;
        if (readSource(last + 1, rest, to + done * frameSize) != rest) short_ = true;
    }
    else
        sourceAccess->setPosition(p + frames);
    // After a short source read the other parts are still copied, but the whole read counts as
    // failed.
    return short_ ? -1 : frames;
}

// Builds a new overlay spanning the old run and the written one. With 100 to 149 held, writing 50
// frames at 200 gives 100 to 249, and frames 150 to 199 now read as silence instead of the source.
// New frames are copied last, so they win where the runs overlap.
int32 AudioManipStream::write(int32 frames, const void* in)
{
    if (frames <= 0) return 0;
    const int64 frameSize = getFrameSize();
    if (frameSize <= 0) return -1;
    const int64 p = getPosition();
    const int64 l = p + frames - 1;
    const int64 newFirst = first < 0 ? p : std::min(first, p);
    const int64 newLast = first < 0 ? l : std::max(last, l);
    const int64 bytes = (newLast - newFirst + 1) * frameSize;
    if (p < 0 || bytes > kMaxBlock) return -1;
    Veltraxon::Buffer widened(static_cast<uint32>(bytes), silenceOf(this));
    if (widened.getSize() != static_cast<uint32>(bytes)) return -1;
    auto* data = static_cast<uint8*>(widened.getData());
    // Frames inside the widened range that were never written stay silent.
    if (first >= 0)
        std::memcpy(data + (first - newFirst) * frameSize, overlay.getData(),
                    static_cast<std::size_t>((last - first + 1) * frameSize));
    if (in)
        std::memcpy(data + (p - newFirst) * frameSize, in, static_cast<std::size_t>(frames * frameSize));
    else
        std::memset(data + (p - newFirst) * frameSize, silenceOf(this), static_cast<std::size_t>(frames * frameSize));
    // Replaced only when complete, so the failures above leave the old overlay and its range
    // intact.
    overlay.take(widened);
    first = newFirst;
    last = newLast;
    setPosition(p + frames);
    return frames;
}
