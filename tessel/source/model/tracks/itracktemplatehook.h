#pragma once
// Hooks through which the subsystems that turn dropped objects (presets, ...)
// into tracks take part in the track-template machinery. The hooks live in
// one process-wide list, filled by start-up records; the machinery asks them
// in order. Each operation first checks whether it can act on the object;
// with `testOnly` it only answers that.

#include "base/object/ftypes.h"
#include "base/object/funknown.h"

class CmContainer;
class CmObject;

class ITrackTemplateHook
{
public:
    // Applies the object to the first track of the list.
    virtual bool applyToTrack(CmObject* object, CmContainer* tracks, bool testOnly) = 0;
    // Makes a new track of the object and appends it to the list.
    virtual bool createTrack(CmObject* object, CmContainer* tracks, bool testOnly) = 0;
    // Loads the object into a slot of a channel.
    virtual bool loadIntoSlot(CmObject* object, CmObject* slot) = 0;

protected:
    ~ITrackTemplateHook() = default;
};

class TrackTemplateHooks
{
public:
    // Not owned; a hook is added once.
    static void add(ITrackTemplateHook* hook);
    static void remove(ITrackTemplateHook* hook);
    static int32 count();
    // Null outside 0 .. count - 1.
    static ITrackTemplateHook* at(int32 index);
};

namespace Veltraxon
{

// The track-template service, a host class found by its identifier: it
// makes a track template of a sound (an instrument slot's plug-in with its
// state, for instance). Absent until the track templates exist; without it
// "Extract Sound" does nothing.
class ITrackTemplateService : public FUnknown
{
public:
    // `name`: the key under which the sound's owner stores its holder (empty
    // when it has none); `key`: the template attribute that marks what the
    // template holds; `title`: the dialog's title; `holder`: the object whose
    // sound is extracted.
    virtual tresult extractSound(const char16* name, const char8* key, const char16* title,
                                 FUnknown* holder) = 0;

    static const FUID iid;

protected:
    ~ITrackTemplateService() = default;
};

} // namespace Veltraxon
