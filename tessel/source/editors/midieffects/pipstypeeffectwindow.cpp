/*
 * Hosts the phrase effect's template and turns a dropped MIDI part into the effect's phrase. The
 * effect pointer is not retained, so the window registers as a dependent and clears the pointer
 * when the effect announces its destruction. After that, drops and model comparisons treat the
 * window as having no effect.
 */
#include "editors/midieffects/pipstypeeffectwindow.h"

#include "base/messages/fmessage.h"
#include "editors/tracklist/ptracklistselection.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/uguidescription.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"
#include "midi/effects/phrase/pips.h"
#include "midi/model/mmidipartevent.h"

#include <vector>

using namespace Veltraxon;

namespace
{
// The change code of an object that is being destroyed.
constexpr int32 kPhraseWindowEffectDestroyed = 2;
} // namespace

PIpsTypeEffectWindow::PIpsTypeEffectWindow(PIps* effect, const char8* templateName)
    : UBaseView(Rect(0, 0, kWidth, kHeight), kViewFlags), effect(effect)
{
    if (!effect) return;
    effect->addDependent(this);
    if (UView* content = UGuiDescription::createView(templateName, static_cast<IController*>(effect)))
        addView(content);
}

PIpsTypeEffectWindow::PIpsTypeEffectWindow(const PIpsTypeEffectWindow& other)
    : UBaseView(other), effect(other.effect)
{
    // No reference is taken, so this registration is what tells the copy that its pointer is about
    // to become invalid.
    if (effect) effect->addDependent(this);
}

PIpsTypeEffectWindow::~PIpsTypeEffectWindow()
{
    if (effect) effect->removeDependent(this);
}

void PIpsTypeEffectWindow::update(CmObject* sender, int32 code)
{
    if (!effect || sender != effect || code != kPhraseWindowEffectDestroyed) return;
    // The effect is going: forget it, here and as the window's model (how the
    // desktop finds the window), before the window goes.
    effect->removeDependent(this);
    if (UWindow* window = getWindow(); window && window->getModel() == effect) window->setModel(nullptr);
    // Cleared before closing, so that the destructor does not reach for the effect again.
    effect = nullptr;
    closeWindow();
}

bool PIpsTypeEffectWindow::notify(FMessage& message)
{
    if (message.isMessage("ModelCompare"))
    {
        CmObject* model = message.getObject("Model");
        // A window that has lost its effect matches nothing, not even a null model.
        const bool shows = effect && model == effect;
        GCommandManager::answer(message, shows ? 1 : -1);
        return shows;
    }
    return UBaseView::notify(message);
}

bool PIpsTypeEffectWindow::onKeyDown(const UKeyCode& /*key*/)
{
    return false;
}

bool PIpsTypeEffectWindow::onDragEnter(const Point& /*where*/, UDragPack* drag)
{
    // Only the count is tested here; the item's type and contents are examined in onDrop().
    return drag && drag->count() == 1;
}

int32 PIpsTypeEffectWindow::onDrop(const Point& /*where*/, UDragPack* drag)
{
    if (!effect || !drag || drag->count() != 1) return 0;
    CmObject* item = drag->at(0);
    if (!item || !item->isA("PTrackListSelection")) return 0;
    std::vector<MEvent*> events;
    static_cast<PTrackListSelection*>(item)->collectEvents(events);
    // Only the first collected event counts: a selection that starts with something else is
    // refused even if a part follows.
    if (events.empty() || !events.front() || !events.front()->isA("MMidiPartEvent")) return 0;
    return effect->importPhrase(static_cast<MMidiPartEvent*>(events.front())) ? 2 : 0;
}
