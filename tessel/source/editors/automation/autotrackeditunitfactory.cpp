/*
 * Gives an automation lane its view and its header row. The registry calls create with an event,
 * createView builds the view on the first request and hands the same one out afterwards, and
 * createControls builds a header row at each call. The factory keeps one reference to the view
 * until it is destroyed.
 */
#include "editors/automation/autotrackeditunitfactory.h"

#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "editors/automation/pautotrackview.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "model/automation/mautomationnode.h"

namespace
{
FInitializer autoTrackFactoryInitializer(&AutoTrackEditUnitFactory::registerComponents, "PAutoTrackView");
}

AutoTrackEditUnitFactory::AutoTrackEditUnitFactory(const AutoTrackEditUnitFactory& other)
    : EditUnitFactory(other), event(other.event), view(other.view)
{
    if (view) view->retain();
}

AutoTrackEditUnitFactory::~AutoTrackEditUnitFactory()
{
    if (view) view->releaseRef();
}

Veltraxon::IEditUnit* AutoTrackEditUnitFactory::createView(int32 index, MContext* parent)
{
    if (index != 0 || !event) return nullptr;
    if (!view)
    {
        // Registered under the lane's class; any other track event that
        // reaches here has no lane to show.
        if (!event->isA("MAutomationTrackEvent")) return nullptr;
        // The parent context counts only for this first call; later calls return the same view
        // whatever parent they pass.
        view = new PAutoTrackView(static_cast<MAutomationTrackEvent*>(event), parent);
    }
    // One reference for the caller, on top of the creation reference the factory keeps.
    view->addRef();
    return static_cast<Veltraxon::IEditUnit*>(view);
}

UView* AutoTrackEditUnitFactory::getView()
{
    if (view) view->retain();
    return view;
}

UView* AutoTrackEditUnitFactory::createControls()
{
    CmObject* controller = event ? event->getController() : nullptr;
    if (!controller) return nullptr;
    UView* row = EditUnitFactory::buildTrackControls(kTemplateName, controller);
    controller->releaseRef();
    // A row of another class is returned as built, without the background, since the cast below
    // needs a PTrackControls.
    if (!row || !row->isA("PTrackControls")) return row;
    UColor back = UColor::fromRgb(kDefaultBackground);
    if (UScheme* scheme = UScheme::current()) scheme->findColor(kBackgroundColorName, back);
    static_cast<PTrackControls*>(row)->setBackgroundBrush(UBrush(back));
    return row;
}

CmObject* AutoTrackEditUnitFactory::create(Veltraxon::FUnknown* object, FComponentDescription*)
{
    CmObject* event = CmObject::castFromUnknown(object, "MTrackEvent");
    return event ? new AutoTrackEditUnitFactory(static_cast<MTrackEvent*>(event)) : nullptr;
}

bool AutoTrackEditUnitFactory::registerComponents()
{
    static bool registered = false;
    if (registered) return true;
    // Without a registry the flag stays false, so a later call tries again; once it is set,
    // further calls change nothing.
    if (FComponentRegistry* registry = FComponentRegistry::instance())
        registered = registry->registerComponent(EditUnitFactory::kCategory, "MAutomationTrackEvent",
                                                 0x7FFFFFFF, &AutoTrackEditUnitFactory::create);
    return true;
}
