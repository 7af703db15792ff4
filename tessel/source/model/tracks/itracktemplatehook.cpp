/*
 * Keeps the process-wide lists of track-template hooks and configurators and routes a dropped
 * object to whatever can handle it. Applying an object or creating tracks first tries it as a
 * template file, directly or through the converter, and falls back to the hooks in the order they
 * were added. Both lists hold plain pointers that are not owned, and they are emptied at
 * shut-down. A hook must not add or remove hooks while it is being asked, since the loops run over
 * the live list.
 */
#include "model/tracks/itracktemplatehook.h"

#include "base/containers/cmcontainer.h"
#include "base/convert/uconverter.h"
#include "base/files/fpath.h"
#include "base/object/finitializer.h"
#include "model/events/mevent.h"

#include <algorithm>
#include <vector>

QUIVRA_DEFINE_IID(Veltraxon::ITrackTemplateExtractHook, "88D204CE51414A05BDA636F6F0AE454F");

namespace
{

std::vector<ITrackTemplateHook*>& hooks()
{
    // Built on first use, so start-up records in other source files can add hooks whatever order
    // static objects are initialised in.
    static std::vector<ITrackTemplateHook*> list;
    return list;
}

std::vector<ITrackTemplateTrackConfigurator*>& configurators()
{
    static std::vector<ITrackTemplateTrackConfigurator*> list;
    return list;
}

constexpr uint32 kTrackTemplatePathId = fourCharId("STTl");

bool trackTemplateHooksTerminate()
{
    hooks().clear();
    return true;
}

bool trackTemplateConfiguratorsTerminate()
{
    configurators().clear();
    return true;
}

FTerminator trackTemplateHooksTerminator(&trackTemplateHooksTerminate, "MTrackTemplateHookRegistry");
FTerminator trackTemplateConfiguratorsTerminator(&trackTemplateConfiguratorsTerminate,
                                                 "MTrackTemplateTrackConfiguratorRegistry");

ITrackTemplateFile* trackTemplateFileOf(CmObject* object)
{
    return object && object->isA("PTrackTemplateFile") ? dynamic_cast<ITrackTemplateFile*>(object) : nullptr;
}

// The track remembers the file it was made from.
void trackTemplateRememberPath(CmObject* object, CmContainer* tracks)
{
    // Counts the whole list, not just the new tracks: a list that already held one track when a
    // second was appended gets no path. An object that is not an FPath is ignored as well.
    if (!object || !object->isA("FPath") || !tracks || tracks->count() != 1) return;
    CmObject* only = tracks->at(0);
    if (!only || !only->isA("MEvent")) return;
    // The event gets its own clone, so it does not depend on the caller's path object.
    if (CmObject* copy = object->clone())
        static_cast<MEvent*>(only)->setObject(kTrackTemplatePathId, copy, 1);
}

} // namespace

ITrackTemplateFile* TrackTemplateHooks::findTemplateFile(CmObject* object, CmObject*& held)
{
    held = nullptr;
    if (!object) return nullptr;
    if (ITrackTemplateFile* file = trackTemplateFileOf(object))
    {
        // The caller releases `held` in either case, so an object that already is a template file
        // gains a reference here, while a converted one passes on the reference it came with.
        object->retain();
        held = object;
        return file;
    }
    UConverter* converter = UConverter::instance();
    CmObject* converted = converter ? converter->convert(object, "PTrackTemplateFile") : nullptr;
    if (ITrackTemplateFile* file = trackTemplateFileOf(converted))
    {
        held = converted;
        return file;
    }
    // A conversion result that is not a template file is dropped here, since the caller gets
    // nothing to release.
    if (converted) converted->releaseRef();
    return nullptr;
}

bool TrackTemplateHooks::canHandle(CmObject* object, CmContainer* tracks)
{
    // Asks the hooks in test mode only; findTemplateFile plays no part in this answer.
    for (ITrackTemplateHook* hook : hooks())
        if (hook->applyToTrack(object, tracks, true)) return true;
    return false;
}

bool TrackTemplateHooks::apply(CmObject* object, CmContainer* tracks, bool flag)
{
    CmObject* held = nullptr;
    if (ITrackTemplateFile* file = findTemplateFile(object, held))
    {
        // The template file's answer is final: if it fails, the hooks are not tried. The reference
        // is released only after the call, as `file` points into the held object.
        const bool applied = file->apply(tracks, flag);
        held->releaseRef();
        return applied;
    }
    for (ITrackTemplateHook* hook : hooks())
        if (hook->applyToTrack(object, tracks, false)) return true;
    return false;
}

bool TrackTemplateHooks::createTracks(CmObject* object, CmContainer* tracks, bool checkOnly)
{
    bool made = false;
    CmObject* held = nullptr;
    if (ITrackTemplateFile* file = findTemplateFile(object, held))
    {
        // A check does not call the file at all; being a template file is enough for a yes.
        made = checkOnly || file->createTracks(tracks);
        held->releaseRef();
        if (checkOnly) return true;
    }
    else
        for (ITrackTemplateHook* hook : hooks())
            if (hook->createTrack(object, tracks, checkOnly))
            {
                made = true;
                break;
            }
    if (made && !checkOnly) trackTemplateRememberPath(object, tracks);
    return made;
}

void TrackTemplateHooks::addConfigurator(ITrackTemplateTrackConfigurator* configurator)
{
    // Null is ignored, but duplicates are not filtered as they are in add: a configurator added
    // twice runs twice.
    if (configurator) configurators().push_back(configurator);
}

int32 TrackTemplateHooks::countConfigurators()
{
    return static_cast<int32>(configurators().size());
}

void TrackTemplateHooks::configureAll(MEvent* track, MContext* context)
{
    for (ITrackTemplateTrackConfigurator* configurator : configurators())
        configurator->configure(track, context);
}

void TrackTemplateHooks::clear()
{
    trackTemplateHooksTerminate();
    trackTemplateConfiguratorsTerminate();
}

void TrackTemplateHooks::add(ITrackTemplateHook* hook)
{
    if (hook && std::find(hooks().begin(), hooks().end(), hook) == hooks().end()) hooks().push_back(hook);
}

void TrackTemplateHooks::remove(ITrackTemplateHook* hook)
{
    // Removing a hook that is not in the list changes nothing, and the others keep their order.
    hooks().erase(std::remove(hooks().begin(), hooks().end(), hook), hooks().end());
}

int32 TrackTemplateHooks::count()
{
    return static_cast<int32>(hooks().size());
}

ITrackTemplateHook* TrackTemplateHooks::at(int32 index)
{
    // With two hooks, 0 and 1 are valid; -1 and 2 give null.
    return index >= 0 && index < count() ? hooks()[static_cast<size_t>(index)] : nullptr;
}
