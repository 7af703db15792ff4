#pragma once
// PAudioSegment: an event describing one run of an audio stream, in seconds:
// where it starts on its track, how long it runs and where in the stream it
// begins. A stand-in until the audio events arrive; it keeps what the
// cluster hands out, what a playlist answers the channel's loader (with the
// accessor the loader keeps on it) and what a take tells its track (with the
// owner that hears "PostRecord").

#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiostream.h"

class PAudioSegment : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PAudioSegment, CmObject)

    explicit PAudioSegment(AudioStream* stream = nullptr) { setStream(stream); }
    // The accessor is the reader's own state: a copy starts without one.
    PAudioSegment(const PAudioSegment& other) : CmObject(other) { *this = other; }
    PAudioSegment& operator=(const PAudioSegment& other)
    {
        if (this == &other) return *this;
        setStream(other.stream);
        setOwner(other.owner);
        start = other.start;
        length = other.length;
        offset = other.offset;
        return *this;
    }
    ~PAudioSegment() override
    {
        setAccessor(nullptr);
        setOwner(nullptr);
        setStream(nullptr);
    }

    // Keeps one reference.
    void setStream(AudioStream* value)
    {
        if (value) value->retain();
        if (stream) stream->releaseRef();
        stream = value;
    }
    AudioStream* getStream() const { return stream; }
    void setStart(double seconds) { start = seconds; }
    // The length becomes end - start, at least 0.
    void setEnd(double seconds) { length = seconds > start ? seconds - start : 0.0; }
    void setOffset(double seconds) { offset = seconds; }
    double getStart() const { return start; }
    double getEnd() const { return start + length; }
    double getLength() const { return length; }
    double getOffset() const { return offset; }
    // The stream's channels; 0 without a stream.
    int32 getChannelCount() const { return stream ? stream->getChannels() : 0; }

    // The object the segment belongs to (the track or clip); one reference.
    void setOwner(CmObject* value)
    {
        if (value) value->retain();
        if (owner) owner->releaseRef();
        owner = value;
    }
    CmObject* getOwner() const { return owner; }

    // The reader's accessor on the stream, made on first use; one reference.
    void setAccessor(AudioAccessor* value)
    {
        if (value) value->retain();
        if (accessor) accessor->releaseRef();
        accessor = value;
    }
    AudioAccessor* getAccessor() const { return accessor; }

private:
    AudioStream* stream = nullptr;
    CmObject* owner = nullptr;
    AudioAccessor* accessor = nullptr;
    double start = 0.0;
    double length = 0.0;
    double offset = 0.0;
};
