#pragma once
// PAudioSegment: an event describing one run of an audio stream, in seconds.
// A small stand-in until the audio events arrive; it keeps only what the
// cluster hands out.

#include "audio/streams/audiostream.h"

class PAudioSegment : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PAudioSegment, CmObject)

    explicit PAudioSegment(AudioStream* stream = nullptr) { setStream(stream); }
    PAudioSegment(const PAudioSegment& other) : CmObject(other) { *this = other; }
    PAudioSegment& operator=(const PAudioSegment& other)
    {
        setStream(other.stream);
        start = other.start;
        length = other.length;
        offset = other.offset;
        return *this;
    }
    ~PAudioSegment() override { setStream(nullptr); }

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

private:
    AudioStream* stream = nullptr;
    double start = 0.0;
    double length = 0.0;
    double offset = 0.0;
};
