#pragma once
// Hooks through which the subsystems that turn dropped objects (presets, ...)
// into tracks take part in the track-template machinery. The hooks live in
// one process-wide list, filled by start-up records; the machinery asks them
// in order. Each operation first checks whether it can act on the object;
// with `testOnly` it only answers that.

#include "base/object/ftypes.h"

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
