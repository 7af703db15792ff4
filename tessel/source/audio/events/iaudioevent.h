#pragma once
// Veltraxon::IAudioEvent, what plug-ins and framework code see of an audio
// event. The setters take a context (an MContext, for setClip an
// MEditContext) and an edit: a project edit that still collects turns the
// change into a command of that transaction and leaves the event as it is;
// without one the event changes at once. Results: 0 ok, 2 invalid argument
// (nothing changed). Interfaces answered by the getters carry no reference.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IAudioEvent : public FUnknown
{
public:
    // The clip object, or null.
    virtual FUnknown* getClip() = 0;
    virtual int32 setClip(FUnknown* context, FUnknown* clip, FUnknown* edit) = 0;
    // Null when there is none.
    virtual const char16* getDescription() = 0;
    virtual int32 setDescription(FUnknown* context, const char16* text, FUnknown* edit) = 0;
    virtual float getVolume() = 0;
    virtual int32 setVolume(FUnknown* context, float volume, FUnknown* edit) = 0;
    // Fade lengths in seconds of global time; 0 without a context.
    virtual double getFadeInLength(FUnknown* context) = 0;
    virtual int32 setFadeInLength(FUnknown* context, double seconds, FUnknown* edit) = 0;
    virtual double getFadeOutLength(FUnknown* context) = 0;
    virtual int32 setFadeOutLength(FUnknown* context, double seconds, FUnknown* edit) = 0;
    virtual IAudioEvent* getNextPartner() = 0;
    virtual IAudioEvent* getPrevPartner() = 0;
    // Null removes the crossfade with the next partner.
    virtual int32 setCrossfadePartner(FUnknown* context, IAudioEvent* partner, FUnknown* edit) = 0;

    static const FUID iid;

protected:
    ~IAudioEvent() = default;
};

} // namespace Veltraxon
