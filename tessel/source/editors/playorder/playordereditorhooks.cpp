// How the arranger track's controller makes the arranger editor's parts: the
// controller lives in the track's layer and knows the editor only through
// these hooks, installed once at start-up.

#include "base/object/finitializer.h"
#include "editors/playorder/playrangeeventsview.h"
#include "editors/playorder/playrangelistview.h"
#include "editors/playorder/pplayrangetrackcontroller.h"
#include "editors/playorder/pplayrangetrackwindow.h"
#include "gui/description/fviewnode.h"

#include <cstring>

namespace
{

UView* playOrderMakeList(PPlayRangeTrackController* controller, FViewNode* node, const char8* name,
                         bool labeled)
{
    if (!controller || !node || !name) return nullptr;
    if (std::strcmp(name, "playordereditor") == 0)
        return new PlayRangeListView(node->getRect(), controller, labeled ? PlayRangeListView::kLabeled : 0);
    if (std::strcmp(name, "playorderevents") == 0)
        return new PlayRangeEventsView(node->getRect(), controller,
                                       labeled ? PlayRangeEventsView::kLabeled : 0);
    return nullptr;
}

void playOrderInstallEditorHooks()
{
    PPlayRangeTrackController::EditorHooks hooks;
    hooks.open = &PPlayRangeTrackWindow::open;
    hooks.close = &PPlayRangeTrackWindow::close;
    hooks.makeList = playOrderMakeList;
    PPlayRangeTrackController::setEditorHooks(hooks);
}

FInitializer playOrderEditorHooksInitializer(&playOrderInstallEditorHooks,
                                             "PPlayRangeTrackController::EditorHooks");

} // namespace
