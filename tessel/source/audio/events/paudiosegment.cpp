/*
 * Manages what a playback segment refers to and what its copies share. Counted pointers change
 * through hold, so each copy has its own references and can die in any order. The alternate stream
 * is a bare pointer, and the attachment arrives with a reference already counted.
 */
#include "audio/events/paudiosegment.h"

#include "model/audio/mautofadesetting.h"

CM_IMPLEMENT_CLASS(PAudioSegment, PEvent, 1);

namespace
{

// The new value is retained before the old one is released, since releasing the old object could
// otherwise destroy the new one. The slot must be null or a counted pointer; a null value empties
// it.
template <typename T>
void hold(T*& slot, T* value)
{
    if (value == slot) return;
    if (value) value->retain();
    if (slot) slot->releaseRef();
    slot = value;
}

} // namespace

PAudioSegment::PAudioSegment(AudioStream* stream)
{
    setTime(0.0);
    setStream(stream);
    setSourceStream(stream);
}

PAudioSegment::PAudioSegment(const PAudioSegment& other)
    : PEvent(other), alternateStream(other.alternateStream), volume(other.volume)
{
    hold(sourceStream, other.sourceStream);
    hold(owner, other.owner);
    hold(autoFade, other.autoFade);
}

PAudioSegment::PAudioSegment(const PEvent& other, bool copyTimes)
{
    if (copyTimes)
    {
        setTime(other.getTime());
        setLength(other.getLength());
        setOffset(other.getOffset());
        setData(other.getData());
        setSource(other.getSource());
    }
    userValue = other.userValue;
    userWord1 = other.userWord1;
    userWord2 = other.userWord2;
    flags = other.getFlags();
    if (other.isA("PAudioSegment"))
    {
        const auto& segment = static_cast<const PAudioSegment&>(other);
        volume = segment.volume;
        hold(autoFade, segment.autoFade);
        alternateStream = segment.alternateStream;
        if (copyTimes) hold(sourceStream, segment.sourceStream);
    }
}

// The accessor and the attachment of the target stay as they are.
PAudioSegment& PAudioSegment::operator=(const PAudioSegment& other)
{
    if (this == &other) return *this;
    setData(other.getData());
    alternateStream = other.alternateStream;
    setTime(other.getTime());
    setLength(other.getLength());
    setOffset(other.getOffset());
    userValue = other.userValue;
    flags = other.flags;
    volume = other.volume;
    hold(sourceStream, other.sourceStream);
    hold(owner, other.owner);
    hold(autoFade, other.autoFade);
    return *this;
}

PAudioSegment::~PAudioSegment()
{
    setAttachment(nullptr);
    // The type is spelled out because it cannot be deduced from nullptr.
    hold<AudioAccessor>(accessor, nullptr);
    hold<CmObject>(owner, nullptr);
    hold<AudioStream>(sourceStream, nullptr);
    hold<MAutoFadeSetting>(autoFade, nullptr);
}

void PAudioSegment::setSourceStream(AudioStream* value)
{
    hold(sourceStream, value);
}

int32 PAudioSegment::getChannelCount() const
{
    AudioStream* stream = getStream();
    return stream ? stream->getChannels() : 0;
}

// The bits are a snapshot of the settings at this call. Passing the same object again leaves its
// reference count alone but still refreshes them.
void PAudioSegment::setAutoFade(MAutoFadeSetting* settings)
{
    hold(autoFade, settings);
    clearFlags(kAutoBits);
    if (!settings) return;
    if (settings->hasFlag(MAutoFadeSetting::kAutoFadeIn)) setFlags(kAutoFadeIn);
    if (settings->hasFlag(MAutoFadeSetting::kAutoFadeOut)) setFlags(kAutoFadeOut);
    if (settings->hasFlag(MAutoFadeSetting::kAutoCrossFade)) setFlags(kAutoCrossFade);
}

void PAudioSegment::setOwner(CmObject* value)
{
    hold(owner, value);
}

// No retain here, unlike hold: the caller's reference becomes the segment's.
void PAudioSegment::setAttachment(CmObject* value)
{
    if (value == attachment) return;
    if (attachment) attachment->releaseRef();
    attachment = value;
}

bool PAudioSegment::query(int32 kind) const
{
    switch (kind)
    {
    case 0:
        // Asks for the segment's own data, not getStream, so a segment with only an alternate
        // stream still answers true.
        return getData() == nullptr;
    case 1:
        return (flags & kCrossfadePiece) != 0;
    default:
        return false;
    }
}

void PAudioSegment::setAccessor(AudioAccessor* value)
{
    hold(accessor, value);
}
