/*
 * Supplies both halves of an audio track's row, the event view and the header. Registration hands
 * the component registry `create`, which wraps a matching track object in a factory. That factory
 * builds the view from the track passed to it, but the header from the track it holds itself.
 */
#include "editors/audio/paudiotrackview.h"

#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/audio/paudiotrackcontroller.h"
#include "editors/tracklist/ptrackcontroller.h"
#include "gui/tools/gtool.h"
#include "model/events/mevent.h"
#include "model/tracks/mtrackevent.h"

namespace
{
FInitializer audioTrackFactoryInitializer(&AudioTrackEditUnitFactory::registerComponents, "PAudioTrackView");
}

PAudioTrackView::PAudioTrackView(MTrackEvent* track, MContext* parent) : PTrackView(track, parent)
{
    setViewerFlag(kAudioViewFlags, true);
    setViewImage(new PAudioEventImage(this));
}

bool PAudioTrackView::acceptsDrawTool(const Veltraxon::Point& where)
{
    // The tool is checked first, so the hit test runs only while a draw tool is active.
    GTool* tool = getTool();
    if (!tool || !tool->isA("GDrawTool")) return false;
    MEvent* event = nullptr;
    MContext* context = nullptr;
    return eventAt(where, event, context) && event && event->isA("MAudioEvent");
}

MTimeView* AudioTrackEditUnitFactory::createTrackView(MTrackEvent* track, MContext* parent)
{
    return track ? new PAudioTrackView(track, parent) : nullptr;
}

UView* AudioTrackEditUnitFactory::createControls()
{
    // The audio header row speaks to an audio track's controller only.
    MTrackEvent* track = getTrack();
    if (!track || !track->isA("MAudioTrackEvent")) return nullptr;
    // The track's own controller for this call (the event keeps it), not
    // the one this factory took when it was made.
    CmObject* controller = track->getController();
    PAudioTrackControls* controls = PAudioTrackControls::build(kTemplateName, controller);
    // `getController` hands over a reference that is given back here, only after `build` has
    // finished using the controller.
    if (controller) controller->releaseRef();
    return controls;
}

CmObject* AudioTrackEditUnitFactory::create(Veltraxon::FUnknown* object, FComponentDescription*)
{
    CmObject* track = CmObject::castFromUnknown(object, kTrackClass);
    // The downcast relies on `castFromUnknown` having matched `kTrackClass`; a null result makes
    // no factory.
    return track ? new AudioTrackEditUnitFactory(static_cast<MTrackEvent*>(track)) : nullptr;
}

bool AudioTrackEditUnitFactory::registerComponents()
{
    static bool registered = false;
    // `registered` stays false while there is no registry, so a later call tries again; the return
    // value is true either way.
    if (registered) return true;
    if (FComponentRegistry* registry = FComponentRegistry::instance())
        registered = registry->registerComponent(EditUnitFactory::kCategory, kTrackClass, 0x7FFFFFFF,
                                                 &AudioTrackEditUnitFactory::create);
    return true;
}
