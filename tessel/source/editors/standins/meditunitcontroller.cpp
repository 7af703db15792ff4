/*
 * Ties the contexts a unit edits to the views that show them: when a context leaves, each
 * registered view is told to drop its content before the context's reference is given back.
 * Contexts and the sub-controller are held by reference until removed, replaced or the unit is
 * destroyed. Views are plain pointers, so a view must be taken out with removeEditView before it
 * dies. The order of adding matters, because the front context supplies the root.
 */
#include "editors/standins/meditunitcontroller.h"

#include "base/messages/fmessage.h"
#include "editors/standins/ptrackviewlist.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/views/uview.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"

#include <algorithm>

MEditUnitController::MEditUnitController(MEditContext* context)
{
    if (context) addEditContext(context);
}

MEditUnitController::~MEditUnitController()
{
    for (MEditContext* context : contexts) context->releaseRef();
    contexts.clear();
    if (subController) subController->releaseRef();
}

bool MEditUnitController::notify(FMessage& message)
{
    if (message.isMessage("Editor Broadcast")) return GCommandManager::answer(message, 2);
    return PEditUnitController::notify(message);
}

void MEditUnitController::addEditContext(MEditContext* context)
{
    if (!context) return;
    context->retain();
    // Duplicates are not filtered: a context added twice has two entries and two references, and
    // one removeEditContext call takes away one of each.
    contexts.push_back(context);
}

bool MEditUnitController::removeEditContext(MEditContext* context)
{
    auto found = std::find(contexts.begin(), contexts.end(), context);
    if (found == contexts.end()) return false;
    ++dropCount;
    for (UView* view : editViews)
    {
        if (auto* list = dynamic_cast<PTrackViewList*>(view)) list->dropContent();
        else view->removeAllViews();
    }
    contexts.erase(found);
    // Released after the views have dropped their content, since this may be the last reference to
    // the context.
    context->releaseRef();
    return true;
}

MEditContext* MEditUnitController::getEditContextAt(int32 index) const
{
    return index >= 0 && index < countEditContexts() ? contexts[static_cast<std::size_t>(index)] : nullptr;
}

MRoot* MEditUnitController::getFirstRoot() const
{
    return contexts.empty() ? nullptr : contexts.front()->getRoot();
}

void MEditUnitController::addEditView(UView* view)
{
    if (view && std::find(editViews.begin(), editViews.end(), view) == editViews.end()) editViews.push_back(view);
}

void MEditUnitController::removeEditView(UView* view)
{
    editViews.erase(std::remove(editViews.begin(), editViews.end(), view), editViews.end());
}

UView* MEditUnitController::getEditViewAt(int32 index) const
{
    return index >= 0 && index < countEditViews() ? editViews[static_cast<std::size_t>(index)] : nullptr;
}

void MEditUnitController::setSubController(CmObject* controller)
{
    if (controller == subController) return;
    if (controller) controller->retain();
    // The new controller is already retained here, so it survives even if the old one held the
    // last other reference to it.
    if (subController) subController->releaseRef();
    subController = controller;
}
