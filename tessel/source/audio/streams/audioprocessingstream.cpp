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

AudioAccessStream* AudioProcessingStream::openAccessStream(int32 mode)
{
    if (mode & AudioCoding::kWrite) return nullptr;
    if (accessor)
    {
        accessor->retain();
        return &access;
    }
    accessor = new AudioAccessor(source, mode, 1);
    accessor->setByteOrder(0);
    accessor->setFrameFormat(0);
    accessor->setSampleFormat(AudioCoding::kFloat);
    accessor->setSampleSize(32);
    return &access;
}

bool AudioProcessingStream::close()
{
    if (!accessor) return true;
    const bool last = accessor->getRefCount() == 1;
    accessor->releaseRef();
    if (last) accessor = nullptr;
    return true;
}

int32 AudioProcessingStream::read(int32 frames, void* out)
{
    if (!accessor) return AudioCoding::kNoAccess;
    const int64 position = getPosition();
    const int32 got = accessor->readFrames(frames, out);
    if (got < 1) return got;
    if (!process(static_cast<float*>(out), got, static_cast<int16>(getChannels()), position))
        return AudioCoding::kNoAccess;
    return got;
}

int64 AudioProcessingStream::setPosition(int64 position)
{
    if (!accessor) return -1;
    return accessor->setPosition(position + windowStart) - windowStart;
}

int64 AudioProcessingStream::getPosition()
{
    return accessor ? accessor->getPosition() - windowStart : 0;
}
