/*
 * Ties a controller to the event and context it serves, both held by reference for the
 * controller's life, and settles when a controller kept in the event's attribute list goes away.
 * Views reach it through createSubObject, which builds the notepad on a text buffer kept by the
 * event and leaves other descriptions to creation by name. Messages arrive through notify and
 * handleMessage. The start-up part registers the texts that getText later hands out by index.
 */
#include "model/events/meventcontroller.h"

#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "gui/description/fviewnode.h"
#include "gui/text/utexteditorbuffer.h"
#include "gui/text/utexteditorview.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/events/meventinfocontroller.h"
#include "model/root/mroot.h"

#include <cstring>

MEventController::MEventController(MEvent* event, MContext* context) : event(event), context(context)
{
    if (event) event->retain();
    if (context) context->retain();
}

MEventController::MEventController(const MEventController& other)
    : FController(other), event(other.event), context(other.context), owner(other.owner)
{
    if (event) event->retain();
    if (context) context->retain();
}

MEventController::~MEventController()
{
    if (context) context->releaseRef();
    if (event) event->releaseRef();
}

// The event pointer is read before the base release because that call may delete this object.
// Example: a view's release takes the count from 2 to 1 and the list holds the last one, so the
// entry is removed and the controller is destroyed. From there on only locals may be touched, and
// the caller still gets 1.
int32 MEventController::releaseRef()
{
    MEvent* cachedBy = event;
    const int32 after = CmObject::releaseRef();
    if (after == 1 && cachedBy && cachedBy->getObject(MEvent::kControllerId) == this)
    {
        // Removing the entry drops the last reference, and with it the
        // controller's own on the event: keep the event until the list is done.
        cachedBy->retain();
        cachedBy->FAttributeList<FIntIDAttribute, uint32, CmOrderedArray>::removeAttribute(
            MEvent::kControllerId);
        cachedBy->releaseRef();
    }
    return after;
}

bool MEventController::notify(FMessage& message)
{
    if (message.isMessage("TextEditTyping"))
    {
        // Typing counts as handled even when there is no event or no root to mark.
        if (event)
            if (MRoot* root = event->getChildRoot()) root->setModified();
        return true;
    }
    return false;
}

tresult MEventController::handleMessage(FMessage* message)
{
    if (message && message->isMessage("Reset State"))
    {
        resetState(message->getObject("Parent"));
        return Veltraxon::kResultOk;
    }
    return Veltraxon::kResultFalse;
}

void MEventController::setContext(MContext* newContext)
{
    if (newContext == context) return;
    // The new context is retained before the old one is released, in case the old one was what
    // kept it alive.
    if (newContext) newContext->retain();
    if (context) context->releaseRef();
    context = newContext;
}

UView* MEventController::createSubObject(FViewNode* node)
{
    if (!node) return nullptr;
    if (node->getName() != "notepad") return createView(node->getName().c_str(), node);
    if (!event) return nullptr;
    auto* buffer = static_cast<UTextEditorBuffer*>(event->getObject(kNotepadId, "UTextEditorBuffer"));
    if (!buffer)
    {
        buffer = new UTextEditorBuffer(true);
        // The list owns the buffer: it outlives every view of the notepad.
        if (!event->setObject(kNotepadId, buffer, 1))
        {
            // A buffer the list did not take has no other owner, so it is released here and no
            // view is made.
            buffer->releaseRef();
            return nullptr;
        }
    }
    auto* view = new UTextEditorView(node->getRect(), buffer, kNotepadStyle);
    view->setFormatter(this, kNotepadTag);
    return view;
}

// ---------------------------------------------------------------------------
// Start-up

namespace
{

// The undo texts and labels of the info line, translated once at start-up.
const char16* const kEventControllerTexts[] = {
    u"Unlock Event", u"Lock Event", u"Set Offset", u"Rename Events", u"Mute Events", u"Unmute Events",
    u"Transpose",    u"Quantize",   u"Swing",      u"Free",          u"Root Key"};

void registerEventControllerTexts()
{
    if (UTranslator* translator = UTranslator::global())
        for (const char16* text : kEventControllerTexts)
            translator->translate(text);
    MEventInfoController::registerEditModifier();
}

FInitializer gEventInfoControllerRecord(registerEventControllerTexts, "MEventInfoController");

} // namespace

int32 MEventController::countTexts()
{
    return static_cast<int32>(sizeof(kEventControllerTexts) / sizeof(kEventControllerTexts[0]));
}

const char16* MEventController::getText(int32 index)
{
    // With eleven texts, index 10 gives "Root Key", while 11 and -1 give null.
    return index >= 0 && index < countTexts() ? kEventControllerTexts[index] : nullptr;
}
