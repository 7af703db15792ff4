#include "model/events/meventinfocontroller.h"

#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "transport/values/ttimevalue.h"

#include <cstring>

MEventInfoController::MEventInfoController(const std::vector<MEvent*>& selection, MContext* context)
    : selection(selection), context(context)
{
    if (context) context->retain();
}

MEventInfoController::~MEventInfoController()
{
    if (offset) offset->releaseRef();
    if (context) context->releaseRef();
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
