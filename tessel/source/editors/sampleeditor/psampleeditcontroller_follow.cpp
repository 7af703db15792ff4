/*
 * Keeps the controller attached to the project's action history and to the clip its event now
 * plays, taking and giving up a reference and a dependency together for each.
 */
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "base/actions/gactionprocessor.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"

void PSampleEditController::watchHistory(MEditContext* context)
{
    MRoot* root = context ? context->getRoot() : nullptr;
    GActionProcessor* history = root ? root->getActionHistory() : nullptr;
    // A repeated call with the same history changes nothing, so no second dependency is added.
    if (!audioEvent || !history || history == watchedHistory) return;
    unwatchHistory();
    // Held, so that a project closed first leaves no dangling dependency.
    history->retain();
    history->addDependent(this);
    watchedHistory = history;
}

void PSampleEditController::unwatchHistory()
{
    if (!watchedHistory) return;
    watchedHistory->removeDependent(this);
    watchedHistory->releaseRef();
    // Cleared so that another call returns at once.
    watchedHistory = nullptr;
}

void PSampleEditController::followEventClip()
{
    PAudioClip* played = audioEvent ? audioEvent->getAudioClip() : nullptr;
    if (!played || played == clip) return;
    // Taken before the old clip is released, so the new one is held throughout the swap.
    played->retain();
    if (clip)
    {
        clip->removeDependent(this);
        clip->releaseRef();
    }
    clip = played;
    clip->addDependent(this);
    canWriteAttributes = clip->isEditable();
    values.setEnabledOf(kBarsTag, canWriteAttributes);
    if (viewer) viewer->setClip(clip);
    updateZoomRanges();
    if (viewer) viewer->invalidate();
}
