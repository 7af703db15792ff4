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
class FAttributes;
class MContext;
class MEvent;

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

// A track template file as the hooks' registry reaches it; the track
// templates' own file class ("PTrackTemplateFile") answers it.
class ITrackTemplateFile
{
public:
    // What the file stores about its tracks ("MediaType" among them), or null.
    virtual FAttributes* getTemplateAttributes() = 0;
    // Applies the template to the tracks of the list.
    virtual bool apply(CmContainer* tracks, bool flag) = 0;
    // Makes the template's tracks and appends them to the list.
    virtual bool createTracks(CmContainer* tracks) = 0;

protected:
    ~ITrackTemplateFile() = default;
};

// Adjusts a track just made from a template.
class ITrackTemplateTrackConfigurator
{
public:
    virtual void configure(MEvent* track, MContext* context) = 0;

protected:
    ~ITrackTemplateTrackConfigurator() = default;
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

    // Whether any hook can apply the object to the tracks (asked in order).
    static bool canHandle(CmObject* object, CmContainer* tracks);
    // A track template file (or what the converter makes one of) applies
    // itself; anything else goes to the hooks in order, the first that
    // applies it answers true.
    static bool apply(CmObject* object, CmContainer* tracks, bool flag);
    // As apply, for new tracks; with `checkOnly` only whether they could be
    // made. A path that made exactly one track is remembered on its event
    // under 'STTl'.
    static bool createTracks(CmObject* object, CmContainer* tracks, bool checkOnly);
    // The object as a template file, with one reference for the caller in
    // `held` (null when it neither is nor converts to one).
    static ITrackTemplateFile* findTemplateFile(CmObject* object, CmObject*& held);

    // The configurators of new tracks; none is registered in this program.
    static void addConfigurator(ITrackTemplateTrackConfigurator* configurator);
    static int32 countConfigurators();
    static void configureAll(MEvent* track, MContext* context);

    // What the shut-down leaves: no hooks, no configurators.
    static void clear();
};

namespace Veltraxon
{

// The hook through which an owner takes one part of a track preset into an
// object: the instrument of a slot, say. A host class found by its
// identifier; the owner configures it, then runs it on the object.
class ITrackTemplateExtractHook : public FUnknown
{
public:
    // The key, inside a track's stored attributes, of the part to take.
    virtual void setAttributeKey(const char8* key) = 0;
    // A media attribute that must be 1 for a preset to be listed (empty: none).
    virtual void setFilterKey(const char8* key) = 0;
    virtual void setTitle(const char16* title) = 0;
    // "TrackPreset" unless set.
    virtual void setMediaType(const char16* mediaType) = 0;
    // Runs the select dialog over the object: 0 a preset was chosen, 1
    // cancelled after a preset was put in (the object is back as it was), 2
    // cancelled before that.
    virtual tresult extract(FUnknown* object) = 0;

    static const FUID iid;

protected:
    ~ITrackTemplateExtractHook() = default;
};

} // namespace Veltraxon
