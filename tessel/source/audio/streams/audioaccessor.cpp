/*
 * Reads and writes a stream's frames in a format the caller picks, converting only where that
 * format or the volume differs from the stream's own. Each block starts by comparing the stream's
 * format with the accessor's fields; equal formats go straight to the access stream, others
 * through one converter shared by both directions. The position is kept in frames of the stream
 * and translated to the accessor's rate at the interface. Reads that change the rate are converted
 * into a pending block and handed out from there, so pending frames must be used up or dropped by
 * setPosition before the stream is read again.
 */
#include "audio/streams/audioaccessor.h"

#include "audio/convert/alsamplerateconverter.h"
#include "audio/convert/audioconverter.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace Veltraxon;
using namespace AudioCoding;

QUIVRA_DEFINE_IID(Veltraxon::IAudioStreamAccessor, "9E2D4B7A13C54F08A6B7C8D9E0F1A2B3");

namespace
{

bool fitsBlock(int64 frames, int64 frameBytes, uint64& bytes)
{
    // Byte counts in 64 bits, refused rather than wrapped when a block of
    // 32-bit capacity cannot hold them.
    if (frames < 0 || frameBytes <= 0) return false;
    // Dividing the limit keeps the test itself from overflowing. With 8 bytes a frame, 536870911
    // frames pass and 536870912 are refused.
    if (static_cast<uint64>(frames) > std::numeric_limits<uint32>::max() / static_cast<uint64>(frameBytes))
        return false;
    bytes = static_cast<uint64>(frames) * static_cast<uint64>(frameBytes);
    return true;
}

// Converts each piece a stream hands into the next frames of the caller's
// buffer: interleaved (one channel alike) or one pointer per channel.
class ConvertingSink final : public AudioBytesSink
{
public:
    // Bounds the pointer array in take, which lies on the stack; readConvertedInPlace turns away
    // channel buffers with more channels before a sink is made.
    static constexpr int32 kMaxChannels = 16;

    ConvertingSink(AudioConverter& conversion, void* buffer, int32 channels, int32 frameFormat)
        : conversion(conversion), buffer(buffer), channels(channels),
          perChannel(frameFormat == kChannelBuffers)
    {
    }

    // May be called several times for one read, so made carries the offset from piece to piece.
    // Offsets are counted in floats: the destination has to be 32-bit float samples.
    bool take(const void* bytes, int32 frames) override
    {
        void* target = nullptr;
        float* pointers[kMaxChannels];
        if (perChannel)
        {
            for (int32 c = 0; c < channels; ++c)
                pointers[c] = static_cast<float**>(buffer)[c] + made;
            // The converter gets the array of advanced pointers here, but a plain sample address
            // in the other case. After 256 stereo frames the interleaved address is 512 floats
            // into the buffer, while each channel pointer has moved by 256.
            target = pointers;
        }
        else
            target = static_cast<float*>(buffer) + static_cast<std::size_t>(made) * channels;
        if (!conversion.convertReadOnly(bytes, target, frames))
        {
            // Remembered apart from the return value, so that readConvertedInPlace can report
            // kNoAccess whatever count the stream gives back.
            failed = true;
            return false;
        }
        made += frames;
        return true;
    }

    AudioConverter& conversion;
    void* buffer;
    int32 channels;
    bool perChannel;
    int32 made = 0;
    bool failed = false;
};

} // namespace

// Leaves the accessor without an access stream when the stream is null, invalid, write-protected
// for a writing mode or cannot be opened. The stream is retained only after opening succeeded,
// which pairs with the release in the destructor.
AudioAccessor::AudioAccessor(AudioStream* stream, int32 mode, uint8 converterMode)
    : ownsAccess(true), converterMode(converterMode), accessMode(mode)
{
    if (!stream || !stream->isValid()) return;
    if ((mode & kWrite) && stream->isWriteProtected()) return;
    access = stream->openAccessStream(mode);
    if (!access) return;
    stream->retain();
    initFormat();
}

// Works on an access stream that already exists. With ownsAccess false the destructor neither
// closes nor destroys it, but the stream behind it is retained and released in either case.
AudioAccessor::AudioAccessor(AudioAccessStream* access, uint8 converterMode, bool ownsAccess)
    : access(access), ownsAccess(ownsAccess), converterMode(converterMode)
{
    if (!access) return;
    if (AudioStream* stream = access->getStream()) stream->retain();
    initFormat();
}

AudioAccessor::AudioAccessor(const AudioAccessor& other)
    : CmObject(other), IAudioStreamAccessor(), position(other.position), ownsAccess(true),
      converterMode(other.converterMode), sampleRate(other.sampleRate), sampleSize(other.sampleSize),
      frameSize(other.frameSize), sampleFormat(other.sampleFormat), frameFormat(other.frameFormat),
      channels(other.channels), byteOrder(other.byteOrder), volume(other.volume), accessMode(other.accessMode)
{
    // An access stream of its own on the same stream.
    AudioStream* stream = other.getStream();
    // Without a stream the copy still has the format and position, but no access. The position is
    // taken over in stream frames, so it needs no translation.
    if (!stream) return;
    access = stream->openAccessStream(accessMode);
    if (access) stream->retain();
}

AudioAccessor::~AudioAccessor()
{
    // Fetched before the access stream goes away, and released only after it has been closed and
    // destroyed, so this reference keeps the stream alive during the closing.
    AudioStream* stream = getStream();
    if (access && ownsAccess)
    {
        access->close();
        access->destroy();
    }
    access = nullptr;
    if (stream) stream->releaseRef();
    if (converter) converter->releaseRef();
    AudioBufferPool::recycleGlobal(pending);
}

tresult AudioAccessor::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IAudioStreamAccessor::iid))
    {
        addRef();
        *obj = static_cast<IAudioStreamAccessor*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

AudioConverter* AudioAccessor::getConverter()
{
    // Made on first need, so an accessor whose format matches its stream never creates one. The
    // accessor holds the reference until its destructor.
    if (!converter) converter = new AudioConverter(converterMode);
    return converter;
}

// ---------------------------------------------------------------------------
// Format

bool AudioAccessor::initFormat()
{
    AudioStream* stream = getStream();
    if (!stream) return true;
    sampleRate = stream->getSampleRate();
    frameSize = static_cast<int16>(stream->getFrameSize());
    sampleSize = static_cast<int16>(stream->getSampleSize());
    sampleFormat = stream->getSampleFormat();
    frameFormat = stream->getFrameFormat();
    channels = static_cast<int16>(stream->getChannels());
    // Set to 0 and not to the stream's order: a stream with another byte order therefore needs
    // conversion from the start.
    byteOrder = 0;
    volume = 1.0f;
    return true;
}

// Brings frame size and sample size back into agreement after one of them or the channel count
// changed; the mode names the one that gives way. Stereo at 16 bits with a 4-byte frame, set to 24
// bits, gets a 6-byte frame. Setting the frame to 8 bytes instead gives 32-bit samples.
void AudioAccessor::adjustFormat(Adjust mode)
{
    // The channel count is a divisor below.
    if (channels == 0) return;
    const int32 bytes = sampleSize / 8;
    // 24-bit samples may sit in wider slots, so a stereo frame of 8 bytes is accepted with them,
    // where 16-bit samples would count as inconsistent.
    const bool consistent =
        frameSize >= bytes * channels && (sampleSize >= frameSize / channels * 8 || sampleSize == 24);
    if (consistent) return;
    if (mode == kAdjustFrameSize)
        frameSize = static_cast<int16>(bytes * channels);
    else
        sampleSize = static_cast<int16>(frameSize * 8 / channels);
}

// Leaves the position alone, since that counts stream frames; getPosition then answers in the new
// rate.
bool AudioAccessor::setSampleRate(float rate)
{
    sampleRate = rate;
    return true;
}

bool AudioAccessor::setFrameFormat(int32 format)
{
    frameFormat = format;
    return true;
}

bool AudioAccessor::setFrameSize(int16 bytes)
{
    frameSize = bytes;
    adjustFormat(kAdjustSampleSize);
    return true;
}

bool AudioAccessor::setSampleSize(int16 bits)
{
    sampleSize = bits;
    adjustFormat(kAdjustFrameSize);
    return true;
}

bool AudioAccessor::setSampleFormat(int32 format)
{
    sampleFormat = format;
    return true;
}

bool AudioAccessor::setChannels(int16 count)
{
    channels = count;
    adjustFormat(kAdjustFrameSize);
    return true;
}

bool AudioAccessor::setByteOrder(int16 order)
{
    byteOrder = order;
    return true;
}

bool AudioAccessor::setVolume(float value)
{
    volume = value;
    return true;
}

// Volume and converter mode are not part of the format and stay as they are.
void AudioAccessor::copyFormat(const AudioAccessor& other)
{
    sampleRate = other.sampleRate;
    frameSize = other.frameSize;
    sampleSize = other.sampleSize;
    sampleFormat = other.sampleFormat;
    frameFormat = other.frameFormat;
    channels = other.channels;
    byteOrder = other.byteOrder;
}

// An object that is no AudioAccessor changes nothing, and the answer is still true.
bool AudioAccessor::copyFormat(FUnknown* other)
{
    if (CmObject* object = CmObject::castFromUnknown(other, "AudioAccessor"))
        copyFormat(*static_cast<AudioAccessor*>(object));
    return true;
}

// Unlike initFormat this keeps the volume, and it takes the stream's byte order only on request;
// otherwise the order becomes 0.
bool AudioAccessor::setFormatFromStream(FUnknown* object, bool withByteOrder)
{
    CmObject* found = CmObject::castFromUnknown(object, "AudioStream");
    if (!found) return true;
    auto* stream = static_cast<AudioStream*>(found);
    sampleRate = stream->getSampleRate();
    frameSize = static_cast<int16>(stream->getFrameSize());
    sampleSize = static_cast<int16>(stream->getSampleSize());
    sampleFormat = stream->getSampleFormat();
    frameFormat = stream->getFrameFormat();
    channels = static_cast<int16>(stream->getChannels());
    byteOrder = withByteOrder ? static_cast<int16>(stream->getByteOrder()) : 0;
    return true;
}

// Uses the access stream without checking it, so callers make sure there is a stream first.
float AudioAccessor::streamRate(AudioStream* stream)
{
    AudioStreamFormat format;
    return access->getStreamFormat(format) ? format.sampleRate : stream->getSampleRate();
}

AudioStreamFormat AudioAccessor::streamFormat(AudioStream* stream)
{
    // The access stream answers the whole format in one call where it can:
    // asked before every block, where the getters look up seven attributes
    // by name.
    AudioStreamFormat format;
    if (!access->getStreamFormat(format)) format = formatFromGetters(*stream);
    return format;
}

bool AudioAccessor::needsConversion()
{
    AudioStream* stream = getStream();
    return stream && needsConversion(streamFormat(stream));
}

// A volume other than 1 counts as a difference too, because the gain is applied by the converter
// even when the formats are equal.
bool AudioAccessor::needsConversion(const AudioStreamFormat& format) const
{
    return rateDiffers(format.sampleRate) || format.sampleSize != sampleSize ||
           format.frameSize != frameSize || format.sampleFormat != sampleFormat ||
           format.frameFormat != frameFormat || format.channels != channels ||
           format.byteOrder != byteOrder || volume != 1.0f;
}

// Counted in frames of the accessor's rate: 96000 frames of a 96000 Hz stream are 48000 for an
// accessor at 48000 Hz.
int64 AudioAccessor::getFrameCount()
{
    AudioStream* stream = getStream();
    if (!stream) return 0;
    int64 count = 0;
    if (!access->getStreamFrameCount(count)) count = stream->getFrameCount();
    const float rate = streamRate(stream);
    if (!rateDiffers(rate)) return count;
    // The length the rate conversion makes of the whole stream, in 64 bits.
    return ALSampleRateConverter::scaleFrames(count, sampleRate, rate);
}

// ---------------------------------------------------------------------------
// Positions

int64 AudioAccessor::setPosition(int64 newPosition)
{
    // Frames converted for the old position are of no use at the new one.
    pendingFrames = 0;
    pendingOffset = 0;
    AudioStream* stream = getStream();
    const float rate = stream ? streamRate(stream) : sampleRate;
    if (!stream || !rateDiffers(rate))
    {
        position = newPosition;
        return position;
    }
    // Stream frames per accessor frame. Both directions truncate, so the returned position can lie
    // below the one asked for: with a 44100 Hz stream and an accessor at 48000 Hz, 101 becomes
    // stream frame 92, which reads back as 100.
    const float ratio = rate / sampleRate;
    position = static_cast<int64>(static_cast<double>(newPosition) * ratio);
    return static_cast<int64>(static_cast<double>(position) / ratio);
}

int64 AudioAccessor::getPosition()
{
    AudioStream* stream = getStream();
    const float rate = stream ? streamRate(stream) : sampleRate;
    if (!stream || !rateDiffers(rate)) return position;
    const float ratio = rate / sampleRate;
    // Pending frames were already read from the stream but not yet given to the caller, so they
    // are taken off. At ratio 2, position 2000 with 100 frames pending gives 900.
    return static_cast<int64>(static_cast<double>(position) / ratio) - pendingFrames;
}

// ---------------------------------------------------------------------------
// Reading and writing

int32 AudioAccessor::handOutPending(int32 frames, void* buffer)
{
    // Gives at most what is pending, even if more was asked for; the caller continues from the
    // returned count.
    const int32 count = frames < pendingFrames ? frames : pendingFrames;
    const int32 bytes = (sampleSize + 7) / 8;
    const auto* from = static_cast<const uint8*>(pending.getData()) +
                       static_cast<std::size_t>(pendingOffset) * channels * bytes;
    // The pending block is always interleaved, so these layouts need one copy. A single channel in
    // channel buffers does not qualify, as buffer is then an array of pointers.
    if (frameFormat == kInterleaved || (channels == 1 && frameFormat == kPlanar))
        std::memcpy(buffer, from, static_cast<std::size_t>(count) * channels * bytes);
    else
        for (int32 c = 0; c < channels; ++c)
        {
            // Planar blocks lie count frames apart, not the number asked for. If 512 frames were
            // asked for and 200 are pending, the second channel starts at frame 200.
            uint8* to = frameFormat == kPlanar
                            ? static_cast<uint8*>(buffer) + static_cast<std::size_t>(c) * count * bytes
                            : static_cast<uint8**>(buffer)[c];
            for (int32 i = 0; i < count; ++i)
                std::memcpy(to + static_cast<std::size_t>(i) * bytes,
                            from + (static_cast<std::size_t>(i) * channels + c) * bytes, bytes);
        }
    pendingOffset += count;
    pendingFrames -= count;
    if (pendingFrames == 0) pendingOffset = 0;
    return count;
}

int32 AudioAccessor::readInPlace(int32 frames, AudioBytesSink& sink)
{
    // Pending frames come before anything still in the stream, so reading in place now would hand
    // out later frames first. On kNotInPlace the position has not moved and readFrames can take
    // over.
    if (!access || frames < 0 || pendingFrames > 0 || needsConversion()) return kNotInPlace;
    if (access->setPosition(position) != position) return kNoAccess;
    const int32 got = access->readInPlace(frames, sink);
    if (got > 0) position += got;
    return got;
}

// Expects readFrames to have placed the access stream and set up the converter. Converts straight
// from the stream's memory into the caller's buffer, without a temporary block.
int32 AudioAccessor::readConvertedInPlace(int32 frames, void* buffer, AudioConverter& conversion)
{
    const bool placeable = frameFormat == kInterleaved || channels == 1 ||
                           (frameFormat == kChannelBuffers && channels <= ConvertingSink::kMaxChannels);
    if (!placeable || !conversion.readsDirectly()) return kNotInPlace;
    ConvertingSink sink(conversion, buffer, channels, frameFormat);
    const int32 got = access->readInPlace(frames, sink);
    // Nothing was consumed, so readFrames goes on with its buffered way from the same position.
    if (got == kNotInPlace) return got;
    if (got > 0) position += got;
    return sink.failed ? kNoAccess : got;
}

// Tries the cheapest way first: pending frames, a plain read, conversion in place, conversion
// through a temporary block, and last the rate change. The result counts frames in the caller's
// buffer and can be less than asked for; negative values are errors.
int32 AudioAccessor::readFrames(int32 frames, void* buffer)
{
    if (!access || frames < 0) return kNoAccess;
    AudioStream* stream = getStream();
    if (pendingFrames > 0) return buffer ? handOutPending(frames, buffer) : kNoAccess;
    if (access->setPosition(position) != position) return kNoAccess;
    // Asked once a block: each answer may look the format up by name.
    const AudioStreamFormat format = stream ? streamFormat(stream) : AudioStreamFormat{};
    if (!stream || !needsConversion(format))
    {
        const int32 read = access->read(frames, buffer);
        if (read > 0) position += read;
        return read;
    }
    AudioConverter* conversion = getConverter();
    if (!conversion || !buffer) return kNoAccess;
    // Set anew for each block, because the format setters may have been called since and
    // writeFrames uses the same converter in the opposite direction.
    conversion->setSourceFormat(format);
    conversion->setDestinationFormat(this);
    conversion->setGain(volume);
    const bool rates = rateDiffers(format.sampleRate);
    if (!rates && frames > 0)
        if (const int32 direct = readConvertedInPlace(frames, buffer, *conversion); direct != kNotInPlace)
            return direct;
    // The number of stream frames to fetch: 480 frames at 48000 Hz from a 96000 Hz stream need
    // 960.
    const int64 wanted =
        rates ? ALSampleRateConverter::scaleFrames(frames, format.sampleRate, sampleRate) : frames;
    if (wanted < 1) return 0;
    uint64 bytes = 0;
    if (wanted > std::numeric_limits<int32>::max() || !fitsBlock(wanted, format.frameSize, bytes))
        return kNoAccess;
    AudioBuffer temporary;
    AudioBufferPool::obtainGlobal(temporary, static_cast<uint32>(bytes));
    if (temporary.getCapacity() < bytes) return kNoAccess;
    const auto n = static_cast<int32>(wanted);

    if (!rates)
    {
        int32 got = access->read(n, temporary.getData());
        int32 result = got;
        if (got >= 0)
        {
            // Goes in as the number of source frames and comes back as the number converted. The
            // position moves by the frames read from the stream, the result is what was made of
            // them.
            int32 made = got;
            if (conversion->convert(temporary.getData(), buffer, made, false) && made <= frames)
            {
                if (got > 0) position += got;
                result = made;
            }
            else
                result = kNoAccess;
        }
        AudioBufferPool::recycleGlobal(temporary);
        return result;
    }

    // A rate change: converted into the accessor's own block (interleaved),
    // then handed out; the quality mode holds frames back at first, so read
    // on until something comes out or the stream ends.
    AudioSampleCoding interleaved = conversion->getDestinationCoding();
    // handOutPending expects interleaved frames and applies the caller's layout itself.
    interleaved.frameFormat = kInterleaved;
    conversion->setDestinationCoding(interleaved);
    // Packed size from the sample bits, not from frameSize, as handOutPending steps through the
    // block the same way: 24-bit stereo takes 6 bytes.
    const int32 bytesPerFrame = channels * ((sampleSize + 7) / 8);
    int32 result = 0;
    for (;;)
    {
        const int32 got = access->read(n, temporary.getData());
        if (got < 0)
        {
            result = got;
            break;
        }
        // Taken after the read, so the converter learns with the last block that it should release
        // the frames it holds back.
        const bool end = access->getPosition() >= stream->getFrameCount();
        uint64 outBytes = 0;
        if (!fitsBlock(conversion->maxDestinationFrames(got), bytesPerFrame, outBytes))
        {
            result = kNoAccess;
            break;
        }
        AudioBufferPool::obtainGlobal(pending, static_cast<uint32>(outBytes ? outBytes : 1));
        int32 made = got;
        if (pending.getCapacity() < outBytes ||
            !conversion->convert(temporary.getData(), pending.getData(), made, end))
        {
            result = kNoAccess;
            break;
        }
        // Moves by stream frames at once, although the converted frames may be handed out over
        // several calls; getPosition makes up for that.
        if (got > 0) position += got;
        pendingFrames = made;
        pendingOffset = 0;
        if (made > 0)
        {
            result = handOutPending(frames, buffer);
            break;
        }
        // Nothing came out and nothing more will follow, so the result stays 0.
        if (got == 0 || end) break;
    }
    AudioBufferPool::recycleGlobal(temporary);
    return result;
}

// Converts from the accessor's format to the stream's and writes the outcome. The result counts
// frames written to the stream, which after a rate change differs from the frames passed in. A
// closing call with final set may have a null buffer.
int32 AudioAccessor::writeFrames(int32 frames, const void* buffer, bool final)
{
    if (!access || frames < 0) return kNoAccess;
    AudioStream* stream = getStream();
    access->setPosition(position);
    const AudioStreamFormat format = stream ? streamFormat(stream) : AudioStreamFormat{};
    if (!stream || !needsConversion(format))
    {
        // Nothing is held back without a conversion: the closing call of a
        // writer whose last block filled its chunk has nothing to write.
        if (frames == 0 && final) return 0;
        const int32 written = access->write(frames, buffer);
        if (written > 0) position += written;
        return written;
    }
    AudioConverter* conversion = getConverter();
    if (!conversion) return kNoAccess;
    conversion->setSourceFormat(this);
    conversion->setDestinationFormat(format);
    conversion->setGain(volume);
    const int64 n = conversion->maxDestinationFrames(frames);
    // A null buffer gives the converter no samples, so it is passed on only if the frame count
    // stays the same; otherwise the caller is told to bring a buffer.
    if (!buffer && !final)
    {
        if (n != frames) return kNeedsBuffer;
        const int32 written = access->write(frames, nullptr);
        if (written > 0) position += written;
        return written;
    }
    uint64 bytes = 0;
    if (n > std::numeric_limits<int32>::max() || !fitsBlock(n, format.frameSize, bytes)) return kNoAccess;
    AudioBuffer temporary;
    AudioBufferPool::obtainGlobal(temporary, static_cast<uint32>(bytes ? bytes : 1));
    if (temporary.getCapacity() < bytes) return kNoAccess;

    // The converter swaps a foreign byte order in place: never in the
    // caller's buffer, which it may only read.
    void* source = const_cast<void*>(buffer);
    AudioBuffer copy;
    // Only a foreign order costs this copy; with order 0 the converter reads the caller's buffer
    // directly.
    if (buffer && byteOrder != 0)
    {
        const int32 bytesPerSample = (sampleSize + 7) / 8;
        uint64 copyBytes = 0;
        if (!fitsBlock(frames, int64(channels) * bytesPerSample, copyBytes))
        {
            AudioBufferPool::recycleGlobal(temporary);
            return kNoAccess;
        }
        AudioBufferPool::obtainGlobal(copy, static_cast<uint32>(copyBytes ? copyBytes : 1));
        if (copy.getCapacity() < copyBytes)
        {
            AudioBufferPool::recycleGlobal(temporary);
            return kNoAccess;
        }
        if (frameFormat == kChannelBuffers)
        {
            // Gathered into channel blocks one after another: the same samples
            // as a planar buffer.
            for (int32 c = 0; c < channels; ++c)
                std::memcpy(static_cast<uint8*>(copy.getData()) +
                                static_cast<std::size_t>(c) * frames * bytesPerSample,
                            static_cast<const void* const*>(buffer)[c],
                            static_cast<std::size_t>(frames) * bytesPerSample);
            // The source coding has to follow the gathered copy, which is no longer an array of
            // pointers. This lasts until the next setSourceFormat.
            AudioSampleCoding planar = conversion->getSourceCoding();
            planar.frameFormat = kPlanar;
            conversion->setSourceCoding(planar);
        }
        else
            std::memcpy(copy.getData(), buffer, copyBytes);
        source = copy.getData();
    }
    // Without a buffer no new frames go in, and the converter, told that this is the end, gives
    // out only what it still holds.
    int32 made = buffer ? frames : 0;
    const bool converted = conversion->convert(source, temporary.getData(), made, final);
    AudioBufferPool::recycleGlobal(copy);
    if (!converted)
    {
        AudioBufferPool::recycleGlobal(temporary);
        return kNoAccess;
    }
    // A rate conversion may keep everything back for now; then nothing is written and the result
    // is 0 without being an error.
    const int32 written = made > 0 ? access->write(made, temporary.getData()) : 0;
    AudioBufferPool::recycleGlobal(temporary);
    if (written < 1) return written;
    position += written;
    return written;
}
