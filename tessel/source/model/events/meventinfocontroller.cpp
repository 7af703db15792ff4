#include "model/events/meventinfocontroller.h"

#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

MEventInfoController::MEventInfoController(const std::vector<MEvent*>& selection, MContext* context)
    : selection(selection), context(context)
{
    if (context) context->retain();
}

MEventInfoController::~MEventInfoController()
{
    if (context) context->releaseRef();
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
