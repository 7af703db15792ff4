#include "audio/events/paudiosegment.h"

#include "model/audio/mautofadesetting.h"

CM_IMPLEMENT_CLASS(PAudioSegment, PEvent, 1);

namespace
{

template <typename T> void hold(T*& slot, T* value)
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

PAudioSegment::PAudioSegment(const PAudioSegment& other) : PEvent(other), volume(other.volume)
{
    hold(sourceStream, other.sourceStream);
    hold(owner, other.owner);
    hold(autoFade, other.autoFade);
}

PAudioSegment& PAudioSegment::operator=(const PAudioSegment& other)
{
    if (this == &other) return *this;
    setStream(other.getStream());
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

void PAudioSegment::setAccessor(AudioAccessor* value)
{
    hold(accessor, value);
}
