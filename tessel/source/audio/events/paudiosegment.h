#pragma once
// PAudioSegment: the playback object of one run of an audio stream, in
// seconds: where it starts on its track (the event time), how long it runs
// and where in its stream it begins (the offset). The audio player makes one
// for every audio event it meets, the flattening cuts and joins them, a
// track's playlist hands them to its channel's loader, and a recording
// channel describes its take with one.
//
// The stream is the event's data, so that copies and the pieces the flat
// transformer cuts play the same stream; the precedence key is the event's
// userValue, which the flat transformer compares. The source stream is the
// stream before fades and crossfades were laid over it: the flattening
// compares sources to find seamless cuts. The reader's accessor is the
// loader's own state and is never copied, and so is the attachment, an
// object the segment owns for whoever made it.
//
// An alternate stream, while set, is the one the segment plays in place of
// its own (getStream answers it); the segment does not hold it, whoever set
// it keeps it alive.

#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiostream.h"
#include "model/devices/events/pevent.h"

class MAutoFadeSetting;

class PAudioSegment : public PEvent
{
    CM_DECLARE_CLASS(PAudioSegment, PEvent)

    // Bits of the event flag word.
    static constexpr uint32 kAutoFadeIn = 0x10;
    static constexpr uint32 kAutoFadeOut = 0x20;
    static constexpr uint32 kAutoCrossFade = 0x40;
    static constexpr uint32 kAutoBits = kAutoFadeIn | kAutoFadeOut | kAutoCrossFade;
    // A crossfade piece of the flattened track.
    static constexpr uint32 kCrossfadePiece = 0x80;

    // Starts at 0 (not "due at once"), with the stream as source too.
    explicit PAudioSegment(AudioStream* stream = nullptr);
    // Everything but the accessor and the attachment.
    PAudioSegment(const PAudioSegment& other);
    // From another engine event: with `copyTimes` its time, length, offset
    // and stream (read through its virtual getters), else time -1.0, length
    // and offset 0 and no stream. Its words, flags and precedence always;
    // from a segment also the volume, the auto-fade settings and the
    // alternate stream.
    PAudioSegment(const PEvent& other, bool copyTimes);
    PAudioSegment& operator=(const PAudioSegment& other);
    ~PAudioSegment() override;

    // Keeps one reference.
    void setStream(AudioStream* value) { setData(value); }
    // The alternate stream while one is set, else the segment's own.
    AudioStream* getStream() const
    {
        return alternateStream ? alternateStream : static_cast<AudioStream*>(getData());
    }
    // Not held; null goes back to the segment's own stream.
    void setAlternateStream(AudioStream* value) { alternateStream = value; }
    AudioStream* getAlternateStream() const { return alternateStream; }
    // The stream before fades; one reference.
    void setSourceStream(AudioStream* value);
    AudioStream* getSourceStream() const { return sourceStream; }

    void setStart(double seconds) { setTime(seconds); }
    double getStart() const { return getTime(); }
    // getEnd, setEnd (length = max(0, end - start)), getLength, getOffset and
    // setOffset are the event's.

    // The stream's channels; 0 without a stream.
    int32 getChannelCount() const;

    float getVolume() const { return volume; }
    // Negative volumes become 0.
    void setVolume(float value) { volume = value > 0.0f ? value : 0.0f; }
    int64 getPrecedence() const { return userValue; }
    void setPrecedence(int64 key) { userValue = key; }

    // Keeps one reference and sets the auto bits from the settings' bits 1, 2
    // and 4 (clearing the others); null clears both.
    void setAutoFade(MAutoFadeSetting* settings);
    MAutoFadeSetting* getAutoFade() const { return autoFade; }
    bool hasAutoBits() const { return (flags & kAutoBits) != 0; }

    // The object the segment belongs to (its audio event, or the track or
    // recorder of a take); one reference.
    void setOwner(CmObject* value);
    CmObject* getOwner() const { return owner; }

    // Takes over the caller's reference and releases the previous one.
    void setAttachment(CmObject* value);
    CmObject* getAttachment() const { return attachment; }

    // Kind 0: the segment has no stream of its own; kind 1: it is a
    // crossfade piece; any other kind: false.
    bool query(int32 kind) const;

    // The reader's accessor on the stream, made on first use; one reference.
    void setAccessor(AudioAccessor* value);
    AudioAccessor* getAccessor() const { return accessor; }

private:
    AudioStream* sourceStream = nullptr;
    CmObject* owner = nullptr;
    AudioAccessor* accessor = nullptr;
    MAutoFadeSetting* autoFade = nullptr;
    AudioStream* alternateStream = nullptr;
    CmObject* attachment = nullptr;
    float volume = 1.0f;
};
