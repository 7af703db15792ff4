#include "gui/controls/uhoverpad.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/windows/utimer.h"

namespace
{

UHoverPad* activeHoverPad = nullptr;
// The edit view that keeps the active pad, and the pad registered as its
// dependent (the one to leave its dependents when it is replaced or goes).
CmObject* pendingHoverEditView = nullptr;
UHoverPad* pendingHoverEditPad = nullptr;

void dropPendingHoverEdit()
{
    if (!pendingHoverEditView) return;
    CmObject* view = pendingHoverEditView;
    UHoverPad* pad = pendingHoverEditPad;
    pendingHoverEditView = nullptr;
    pendingHoverEditPad = nullptr;
    if (pad) view->removeDependent(pad);
    view->releaseRef();
}

} // namespace

UHoverPad::UHoverPad(const Veltraxon::Rect& frame, UValue* value, int32 style)
    : UControl(frame, u"", value), style(style)
{
}

UHoverPad::UHoverPad(const UHoverPad& other) : UControl(other), style(other.style) {}

UHoverPad::~UHoverPad()
{
    // As every pad does on its way out: no pad stays active, even when
    // another one was.
    setActivePad(nullptr);
    stopHoverTimer();
    if (pendingHoverEditPad == this) dropPendingHoverEdit();
}

void UHoverPad::setActivePad(UHoverPad* pad)
{
    if (pad == activeHoverPad) return;
    if (UHoverPad* old = activeHoverPad)
    {
        activeHoverPad = nullptr;
        if (UValue* v = old->getValue()) v->setValueAndUpdate(0);
        old->releaseRef();
    }
    activeHoverPad = pad;
    if (pad)
    {
        pad->retain();
        if (UValue* v = pad->getValue()) v->setValueAndUpdate(1);
    }
}

UHoverPad* UHoverPad::getActivePad()
{
    return activeHoverPad;
}

CmObject* UHoverPad::getPendingEditView()
{
    return pendingHoverEditView;
}

void UHoverPad::stopHoverTimer()
{
    if (!hoverTimer) return;
    hoverTimer->clearReceiver();
    UTimer::destroy(hoverTimer);
    hoverTimer = nullptr;
}

void UHoverPad::followModifiers()
{
    if (UController::instance().getModifiers() != 0)
        setActivePad(this);
    else
        setActivePad(nullptr);
}

bool UHoverPad::onMouseEnter(const Veltraxon::Point&)
{
    const bool modifierHeld = UController::instance().getModifiers() != 0;
    if (style & kHesitate)
    {
        if (!(style & kModified) || modifierHeld)
        {
            stopHoverTimer();
            hoverTimer = new UTimer(this, 1, kHesitateMilliseconds);
        }
        return true;
    }
    if ((style & kModified) && !modifierHeld) return true;
    setActivePad(this);
    return true;
}

bool UHoverPad::onMouseLeave(const Veltraxon::Point&)
{
    CmObject* editing = UController::instance().getEditView();
    if (editing && editing->isA("UTextEdit"))
    {
        if (editing != pendingHoverEditView)
        {
            // The edit view kept before loses this pad as its dependent, so
            // no later notice of it reaches a pad that may be gone.
            dropPendingHoverEdit();
            editing->retain();
            editing->addDependent(this);
            pendingHoverEditView = editing;
            pendingHoverEditPad = this;
        }
        return true;
    }
    setActivePad(nullptr);
    stopHoverTimer();
    return true;
}

bool UHoverPad::onMouseMove(const Veltraxon::Point&)
{
    if (!(style & kModified)) return true;
    if (!UController::instance().getEditView()) followModifiers();
    return true;
}

bool UHoverPad::onMouseDown(const Veltraxon::Point& where)
{
    ControlTracking::Hold hold(this);
    if (style & kModified) followModifiers();
    return UView::onMouseDown(where);
}

bool UHoverPad::notify(FMessage& message)
{
    if (message.isMessage("Timer"))
    {
        URect local;
        getLocalRect(local);
        if (local.pointInside(ControlTracking::mouseIn(this))) setActivePad(this);
        CmObject* carried = message.getObject("Timer");
        if (carried && carried != hoverTimer && carried->isA("UTimer"))
        {
            auto* timer = static_cast<UTimer*>(carried);
            if (timer->getReceiver() == this)
            {
                timer->clearReceiver();
                UTimer::destroy(timer);
            }
        }
        stopHoverTimer();
        return true;
    }
    if (message.isMessage("Wheel")) return false;
    return UControl::notify(message);
}

void UHoverPad::update(CmObject* subject, int32 message)
{
    if (subject && subject == pendingHoverEditView)
    {
        dropPendingHoverEdit();
        setActivePad(nullptr);
    }
    UControl::update(subject, message);
}

bool UHoverPad::redrawRect(const Veltraxon::Rect& r)
{
    if (!isVisible()) return false;
    if (isDeferredDrawing())
    {
        invalidRect(r);
        return true;
    }
    const bool drawn = draw(r);
    presentDrawnArea(r);
    return drawn;
}
