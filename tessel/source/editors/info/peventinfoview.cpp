/*
 * Hosts the fields for the selected events by letting a controller, chosen by the first event,
 * build the view. The constructor copies the selection, makes the controller and embeds its view,
 * or marks the view as having no info. Afterwards changes flow inwards: notifications, updates and
 * a new time domain are passed to the controller or straight to the controls, which are gathered
 * afresh from the view tree each time.
 */
#include "editors/info/peventinfoview.h"

#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextdisplay.h"
#include "model/editing/meventselection.h"
#include "model/editing/meditunit.h"
#include "model/editing/meditvalues.h"
#include "model/events/mevent.h"
#include "model/events/meventcontroller.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/values/ttimevalue.h"

#include <algorithm>

namespace
{

// Shared by all info views; it grows and does not shrink, so a measured 80 stays 80 when a later
// font gives 72.
int32 gEventInfoTimeFieldWidth = 0;

MRoot* eventInfoRootOf(MEvent* event)
{
    if (!event) return nullptr;
    if (MDataNode* node = event->getParentNode()) return node->getRoot();
    return nullptr;
}

} // namespace

int32 PEventInfoView::getMinimumTimeFieldWidth()
{
    return gEventInfoTimeFieldWidth;
}

void PEventInfoView::measureTimeField()
{
    UScheme* scheme = UScheme::getDefault();
    // Without a scheme there is no font to measure with, and the width found earlier stays.
    if (!scheme) return;
    TTimeValue probe{TTimeDomain()};
    probe.setTime(TTime(probe.getDomain(), -1.0));
    Veltraxon::String text;
    probe.toString(text);
    // The text is made wide before text16 is asked for; a null result is measured as an empty
    // string.
    text.toWideString();
    UFont font(scheme->getFont(5));
    const int32 width =
        font.getStringWidth(text.text16() ? text.text16() : u"") + 3 * scheme->getMetric(UScheme::kMargin);
    gEventInfoTimeFieldWidth = std::max(gEventInfoTimeFieldWidth, width);
}

PEventInfoView::PEventInfoView(const URect& frame, MEventSelection* selection, MEditUnit* context)
    : UView(frame)
{
    // Measured first, so that the minimum width is already known when the controller builds its
    // fields below.
    measureTimeField();
    if (selection) selection->collectEvents(shownEvents);
    // The controller gets a pointer to the member, not to a local list, because it goes on reading
    // the events after the constructor has returned.
    const std::vector<MEvent*>* events = selection ? &shownEvents : nullptr;
    MEvent* first = events && !events->empty() ? events->front() : nullptr;
    contextRoot = eventInfoRootOf(first);
    if (first && context)
        if (FComponentRegistry* registry = FComponentRegistry::instance())
        {
            // The new object arrives with a reference: the destructor gives it back for a
            // controller, while an object of another class is released at once.
            CmObject* made = registry->createComponentByClass(first, kControllerCategory);
            if (made && made->isA("MEventController"))
                controller = static_cast<MEventController*>(made);
            else if (made)
                made->releaseRef();
        }
    if (controller)
    {
        // The selection must be set before createView, since the view is built for it.
        controller->setSelection(events, context);
        if (UView* view = controller->createView())
        {
            URect local;
            getLocalRect(local);
            view->setFrameRect(local, false);
            view->setAttachment(kAttachAll);
            addView(view);
            return;
        }
    }
    // Reached without events, edit unit, controller or view. In the last case the controller is
    // still kept and still receives messages.
    flags |= kNoInfo;
}

PEventInfoView::~PEventInfoView()
{
    // The hosted view goes before the controller that made it, so no control outlives the
    // controller it may depend on.
    removeAllViews();
    if (controller) controller->releaseRef();
}

void PEventInfoView::collectControls(UView* view, std::vector<UControl*>& out) const
{
    for (UView* child : view->subViews())
    {
        if (child->isA("UControl")) out.push_back(static_cast<UControl*>(child));
        // Descends into controls too, so one nested in another is also found, after its parent.
        collectControls(child, out);
    }
}

bool PEventInfoView::notify(FMessage& message)
{
    if (message.isMessage("invalid"))
    {
        // The controller goes first: the displays below would otherwise show the old values again.
        if (controller) controller->notify(message);
        std::vector<UControl*> controls;
        collectControls(this, controls);
        for (UControl* control : controls)
            if (control->isA("UTextDisplay"))
            {
                if (UValue* value = control->getValue()) control->update(value, UValue::kChanged);
                control->invalidate();
            }
        return true;
    }
    return UView::notify(message);
}

void PEventInfoView::update(CmObject* sender, int32 message)
{
    // The null test matters, because contextRoot is null without events and a null sender would
    // otherwise match it.
    if (sender && sender == contextRoot)
    {
        std::vector<UControl*> controls;
        collectControls(this, controls);
        for (UControl* control : controls)
            if (UValue* value = control->getValue(); value && value->isA("MRelativeTimeValue"))
                control->update(sender, message);
    }
    if (controller) controller->update(sender, message);
}

void PEventInfoView::setTimeDomain(const TTimeDomain& domain)
{
    timeDomain = domain;
    std::vector<UControl*> controls;
    collectControls(this, controls);
    // Controls with other values are left alone, and so is the controller, which is not told of
    // the new domain here.
    for (UControl* control : controls)
        if (UValue* value = control->getValue(); value && value->isA("TTimeValue"))
        {
            // A relative value keeps its span and only shows it otherwise.
            if (value->isA("MRelativeTimeValue"))
                static_cast<MRelativeTimeValue*>(value)->setDisplayDomain(domain);
            else
                static_cast<TTimeValue*>(value)->setDomain(domain);
            control->invalidate();
        }
}
