#include "model/events/meventinfocontroller.h"

#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/geditmodifierpool.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "transport/values/ttimevalue.h"

#include <cstring>

namespace
{

// Parts show the common fields of the info line; MIDI parts have a
// controller of their own.
CmObject* createPartController(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    auto* event = static_cast<MEvent*>(CmObject::castFromUnknown(context, "MPartEvent"));
    if (!event) return nullptr;
    auto* controller = new MEventInfoController(event);
    controller->setViewName(MEventInfoController::kPartViewName);
    return controller;
}

CmObject* createPartSelectionController(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    if (!CmObject::castFromUnknown(context, "MPartEvent")) return nullptr;
    auto* controller = new MEventInfoController;
    controller->setViewName(MEventInfoController::kPartViewName);
    return controller;
}

void registerPartControllers()
{
    if (FComponentRegistry* registry = FComponentRegistry::instance())
    {
        registry->registerComponent("EventController", "MPartEvent", 1, createPartController);
        registry->registerComponent("MultiEventController", "MPartEvent", 1, createPartSelectionController);
    }
}

FInitializer gPartControllerRecord(registerPartControllers, "MPartController");

} // namespace

MEventInfoController::MEventInfoController(const std::vector<MEvent*>& selection, MContext* context)
    : MEventController(nullptr, context), selection(selection),
      flags(selection.size() > 1 ? kSelectionModeFlag : 0)
{
}

MEventInfoController::MEventInfoController() : flags(kSelectionModeFlag) {}

MEventInfoController::MEventInfoController(MEvent* event) : MEventController(event, nullptr)
{
    if (event) selection.push_back(event);
}

MEventInfoController::MEventInfoController(MContext* context, CmObject* owner) : MEventController(nullptr, context)
{
    setOwner(owner);
}

MEventInfoController::MEventInfoController(const MEventInfoController& other)
    : MEventController(other), selection(other.selection), viewName(other.viewName), flags(other.flags)
{
}

MEventInfoController::~MEventInfoController()
{
    if (offset) offset->releaseRef();
}

UView* MEventInfoController::createView()
{
    if (viewName.isEmpty()) return nullptr;
    UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    return wizard ? wizard->createView(viewName.text8(), this) : nullptr;
}

void MEventInfoController::registerEditModifier()
{
    GEditModifiers& group = GEditModifierPool::add(kModifierGroup);
    if (group.getModifiers(kSameValueAction) == 0) group.setModifiers(kSameValueAction, kSameValueDefault);
}

int32 MEventInfoController::sameValueModifiers()
{
    GEditModifiers* group = GEditModifierPool::find(kModifierGroup);
    return group ? group->getModifiers(kSameValueAction) : kSameValueDefault;
}

UValue* MEventInfoController::getValue(const char* name)
{
    if (!name || std::strcmp(name, "offset") != 0) return nullptr;
    if (offset) return offset;
    MEvent* first = getFirstEvent();
    offset = new TTimeValue(context && first ? TTimeDomain(context->getEventDomain(first))
                                             : TTimeDomain::secondsDomain);
    offset->setLength(true);
    offset->setRaw(true);
    offset->setFormatter(this, kOffsetTag, false);
    updateValue(kOffsetTag, first, context);
    return offset;
}

void MEventInfoController::updateValue(int32 tag, MEvent* event, MContext* /*context*/)
{
    if ((tag == kOffsetTag || tag == kUpdateAllTag) && offset && event)
        offset->setTime(TTime(offset->getTime().domain, event->getOffset()));
}

bool MEventInfoController::applyValue(int32 tag, UValue* value, bool relative, const char16* title)
{
    auto* macro = new MMacroCommand;
    MEvent* reference = getFirstEvent();
    bool refused = false;
    for (MEvent* event : selection)
    {
        MCommand* command = makeCommand(tag, event, context, value, refused, reference, relative);
        if (refused)
        {
            if (command) command->releaseRef();
            break;
        }
        if (command) macro->add(command);
    }
    const bool apply = !refused && !macro->isEmpty();
    if (apply) MCommand::execute(macro, title, context ? context->getRoot() : nullptr);
    macro->releaseRef();
    return apply;
}
