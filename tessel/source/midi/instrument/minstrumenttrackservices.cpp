/*
 * Connects instrument track events to the track list and the inspector through two maker
 * functions, which the component registry calls with an event as context. The edit-unit factory
 * builds its own header rows but hands every track view request to a second factory, looked up in
 * the registry on first use and kept from then on. The inspector maker builds a view and binds it
 * to the track's instrument channel if there is one. Registration has to run before either maker
 * can be found.
 */
#include "midi/instrument/minstrumenttrackservices.h"

#include "base/components/fcomponentregistry.h"
#include "gui/description/uguidescription.h"
#include "gui/views/uview.h"
#include "midi/instrument/minstrumenttrack.h"

namespace
{
// Set by the first registerComponents call; later calls return at once, so the makers are
// registered a single time.
bool gInstrumentServicesRegistered = false;

// Gives null when the context is not an MInstrumentTrackEvent, and both makers below then answer
// null instead of building something for the wrong kind of event.
MInstrumentTrackEvent* instrumentServicesEventOf(Veltraxon::FUnknown* context)
{
    CmObject* object = CmObject::castFromUnknown(context, "MInstrumentTrackEvent");
    return object ? static_cast<MInstrumentTrackEvent*>(object) : nullptr;
}

CmObject* createInstrumentEditUnitFactory(Veltraxon::FUnknown* context,
                                          FComponentDescription* /*description*/)
{
    MInstrumentTrackEvent* event = instrumentServicesEventOf(context);
    return event ? new MInstrumentEditUnitFactory(event) : nullptr;
}

// The inspector of an instrument track: the skin's view (or a template of
// the description's own), none while neither has one, bound to the track's
// instrument channel (whose values name the instrument slot's) while the
// track has one.
CmObject* createInstrumentTrackInspector(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    MInstrumentTrackEvent* event = instrumentServicesEventOf(context);
    if (!event) return nullptr;
    IController* controller = nullptr;
    if (MInstrumentTrack* track = event->getInstrumentTrack())
        if (QebInstrumentChannel* channel = track->getInstrumentChannel())
            controller = static_cast<IController*>(channel);
    return UGuiDescription::createView("InstrumentTrackInspectorView", controller);
}
} // namespace

MInstrumentEditUnitFactory::MInstrumentEditUnitFactory(MInstrumentTrackEvent* event) : event(event)
{
    if (event) controller = event->getController();
}

// The copy serves the same event and retains the controller, because each destructor releases it
// once. The track factory is not carried over: the copy starts with none and looks one up itself.
MInstrumentEditUnitFactory::MInstrumentEditUnitFactory(const MInstrumentEditUnitFactory& other)
    : EditUnitFactory(other), event(other.event), controller(other.controller)
{
    if (controller) controller->retain();
}

MInstrumentEditUnitFactory::~MInstrumentEditUnitFactory()
{
    if (trackFactory) trackFactory->releaseRef();
    if (controller) controller->releaseRef();
}

// Looks up the factory that does the track view work. The asked flag is set before the search, so
// a search that found nothing is remembered too and later calls return null without going to the
// registry again.
EditUnitFactory* MInstrumentEditUnitFactory::midiTrackFactory()
{
    if (trackFactoryAsked) return trackFactory;
    trackFactoryAsked = true;
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry || !event) return nullptr;
    // The order is the preference: the MIDI track's factory wins, and the general track's serves
    // only when the first gave nothing usable.
    for (const char* kind : {"MMidiTrackEvent", "MTrackEvent"})
    {
        CmObject* made = registry->createComponent(static_cast<MTrackEvent*>(event), kCategory, kind);
        if (!made) continue;
        // A component of another class can't be used here, so its reference is given back and the
        // next kind is tried. The one that fits keeps its reference until the destructor.
        if (made->isA("EditUnitFactory"))
        {
            trackFactory = static_cast<EditUnitFactory*>(made);
            break;
        }
        made->releaseRef();
    }
    return trackFactory;
}

Veltraxon::IEditUnit* MInstrumentEditUnitFactory::createView(int32 index, MContext* parent)
{
    EditUnitFactory* midi = midiTrackFactory();
    return midi ? midi->createView(index, parent) : nullptr;
}

UView* MInstrumentEditUnitFactory::getView()
{
    EditUnitFactory* midi = midiTrackFactory();
    return midi ? midi->getView() : nullptr;
}

bool MInstrumentEditUnitFactory::hasView(int32 index)
{
    EditUnitFactory* midi = midiTrackFactory();
    // With no factory found the base class answers, whereas createView and getView give null in
    // that case.
    return midi ? midi->hasView(index) : EditUnitFactory::hasView(index);
}

UView* MInstrumentEditUnitFactory::createControls()
{
    if (UView* row = buildTrackControls(kTemplateName, controller)) return row;
    return buildTrackControls(kFallbackTemplateName, controller);
}

bool MInstrumentEditUnitFactory::editsAsMidiTrack(MEvent* event)
{
    return event && event->isA("MMidiTrackEvent");
}

void MInstrumentEditUnitFactory::registerComponents()
{
    // The registry has to exist by the first call, because the flag is set before the registry is
    // fetched.
    if (gInstrumentServicesRegistered) return;
    gInstrumentServicesRegistered = true;
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry) return;
    registry->registerComponent("EditUnit Factory", "MInstrumentTrackEvent", 0x7FFFFFFF,
                                createInstrumentEditUnitFactory);
    registry->registerComponent("Inspector View", "MInstrumentTrackEvent", 1, createInstrumentTrackInspector);
}
