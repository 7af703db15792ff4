/*
 * Runs each block read from a source window through the subclass's `process` hook, in place, after
 * the accessor has converted it to floats. The member access stream and every OwnAccess share
 * `readThrough` and differ only in the accessor they pass to it. Callers see positions relative to
 * the window: its start is added on the way to the accessor and subtracted on the way back.
 */
#include "audio/streams/audioprocessingstream.h"

#include "audio/streams/audioaccessor.h"

CM_IMPLEMENT_ABSTRACT_CLASS(AudioProcessingStreamBase, AudioStream, 0);
CM_IMPLEMENT_ABSTRACT_CLASS(AudioProcessingStream, AudioProcessingStreamBase, 0);

int32 AudioProcessingStreamBase::write(int32, const void*)
{
    return AudioCoding::kNeedsBuffer;
}

AudioProcessingStream::AudioProcessingStream(AudioStream* source, int64 windowStart, int64 windowLength)
    : source(source), windowStart(windowStart), windowLength(windowLength)
{
    if (source) source->retain();
}

AudioProcessingStream::AudioProcessingStream(const AudioProcessingStream& other)
    : AudioProcessingStreamBase(other), source(other.source), windowStart(other.windowStart),
      windowLength(other.windowLength)
{
    if (source) source->retain();
}

AudioProcessingStream::~AudioProcessingStream()
{
    if (accessor) accessor->releaseRef();
    if (source) source->releaseRef();
}

bool AudioProcessingStream::getSpeakerArrangement(ASpeakerArrangement& out)
{
    return source ? source->getSpeakerArrangement(out) : AudioStream::getSpeakerArrangement(out);
}

// The access stream of an open made while the member one is in use: its
// own accessor and position, the same hook.
class AudioProcessingStream::OwnAccess : public AudioAccessStream
{
public:
    OwnAccess(AudioProcessingStream& owner, AudioAccessor* reader)
        : AudioAccessStream(&owner), owner(owner), reader(reader)
    {
        // Reads need the owner's hook and window start, so this reference keeps the stream alive
        // until `destroy`. The reader's reference is taken over, not added.
        owner.retain();
    }
    OwnAccess(const OwnAccess&) = delete;
    OwnAccess& operator=(const OwnAccess&) = delete;
    ~OwnAccess() override
    {
        // The owner goes last, because its release may end the stream.
        reader->releaseRef();
        owner.releaseRef();
    }

    int32 read(int32 frames, void* buffer) override { return owner.readThrough(reader, frames, buffer); }
    int32 write(int32 frames, const void* buffer) override { return owner.write(frames, buffer); }
    int64 setPosition(int64 position) override
    {
        // With a window start of 1000, a seek to 50 asks the accessor for 1050, and an answer of
        // 1050 returns as 50.
        return reader->setPosition(position + owner.windowStart) - owner.windowStart;
    }
    int64 getPosition() override { return owner.positionOf(reader); }

private:
    AudioProcessingStream& owner;
    AudioAccessor* reader;
};

AudioAccessor* AudioProcessingStream::openAccessor(int32 mode)
{
    auto* made = new AudioAccessor(source, mode, 1);
    made->setByteOrder(0);
    made->setFrameFormat(0);
    made->setSampleFormat(AudioCoding::kFloat);
    made->setSampleSize(32);
    return made;
}

AudioAccessStream* AudioProcessingStream::openAccessStream(int32 mode)
{
    if (mode & AudioCoding::kWrite) return nullptr;
    // A set `accessor` marks the member access as in use.
    if (accessor) return new OwnAccess(*this, openAccessor(mode));
    accessor = openAccessor(mode);
    return &access;
}

bool AudioProcessingStream::close()
{
    if (accessor) accessor->releaseRef();
    // Null lets the next open use the member access again and keeps the destructor from releasing
    // twice. Readers held by an OwnAccess are untouched.
    accessor = nullptr;
    return true;
}

int32 AudioProcessingStream::readThrough(AudioAccessor* reader, int32 frames, void* out)
{
    if (!reader) return AudioCoding::kNoAccess;
    // Taken before the read, which moves the accessor; afterwards it would name the frame behind
    // the block, not its first.
    const int64 position = positionOf(reader);
    const int32 got = reader->readFrames(frames, out);
    // Zero and negative codes pass through without calling the hook.
    if (got < 1) return got;
    if (!process(static_cast<float*>(out), got, static_cast<int16>(getChannels()), position))
        return AudioCoding::kNoAccess;
    return got;
}

int64 AudioProcessingStream::positionOf(AudioAccessor* reader)
{
    return reader ? reader->getPosition() - windowStart : 0;
}

int32 AudioProcessingStream::read(int32 frames, void* out)
{
    return readThrough(accessor, frames, out);
}

int64 AudioProcessingStream::setPosition(int64 position)
{
    if (!accessor) return -1;
    return accessor->setPosition(position + windowStart) - windowStart;
}

int64 AudioProcessingStream::getPosition()
{
    return positionOf(accessor);
}
