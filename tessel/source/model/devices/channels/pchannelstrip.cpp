/*
 * Fills a view with the content a channel node builds, and answers the description elements in
 * that content on the channel's behalf. setChannel replaces node and content together, and the
 * strip drops its label pointer beforehand if the label sits in the old content. Lookups use the
 * current channel and give null or false without one, except for the record switch, which is found
 * through the studio.
 */
#include "model/devices/channels/pchannelstrip.h"

#include "base/messages/fmessage.h"
#include "gui/controls/ulabel.h"
#include "gui/description/fviewnode.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/studio/pstudio.h"

#include <cstring>

// ---------------------------------------------------------------------------
// PChannelView

PChannelView::PChannelView(const URect& size, int32 viewKind, int32 style)
    : UView(size), viewKind(viewKind), style(style)
{
}

PChannelView::PChannelView(const PChannelView& other)
    : UView(other), viewKind(other.viewKind), style(other.style), channel(other.channel)
{
}

void PChannelView::setChannel(PDeviceNode* node)
{
    // Setting the same node again does not rebuild the content.
    if (node == channel) return;
    channel = node;
    if (UView* previous = getFirstSubView())
    {
        // Detached before the release, so this view does not keep a released child in its list.
        removeView(previous);
        previous->releaseRef();
    }
    if (!node) return;
    CmObject* made = node->createView(viewKind, 0);
    // An object that is not a view falls through, is released below, and the view collapses as if
    // nothing had been made.
    if (made && made->isA("UView"))
    {
        auto* content = static_cast<UView*>(made);
        setFrameRect(content->getFrameRect(), true);
        addView(content);
        return;
    }
    if (made) made->releaseRef();
    URect frame = getFrameRect();
    // Only the width goes: left 100 and right 160 become 100 and 100, top and bottom stay.
    frame.right = frame.left;
    setFrameRect(frame, true);
}

// ---------------------------------------------------------------------------
// PChannelStrip

PChannelStrip::PChannelStrip(const URect& size, int32 style) : PChannelView(size, kStripKind, style) {}

PChannelStrip::PChannelStrip(const PChannelStrip& other)
    : PChannelView(other), IController(), indexLabel(other.indexLabel), index(other.index)
{
}

tresult PChannelStrip::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, IController::iid))
    {
        // The caller gets its own reference, and the cast selects the IController base, whose
        // address differs from that of the view base.
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    return PChannelView::queryInterface(queried, obj);
}

void PChannelStrip::setChannel(PDeviceNode* node)
{
    // The label lives in the content the channel view releases: a strip
    // that kept it would write into a view that is gone.
    if (indexLabel && node != getChannel())
        for (UView* view = indexLabel; view; view = view->getParent())
            if (view == getFirstSubView())
            {
                indexLabel = nullptr;
                break;
            }
    // Comes last, because the search above needs the old content still in place as first child.
    PChannelView::setChannel(node);
}

void PChannelStrip::setIndex(int32 i)
{
    index = i;
    // The number is kept without a label, but verifyView does not write it into a label found
    // later; setIndex has to be called again for that.
    if (!indexLabel) return;
    Veltraxon::String text;
    text.printf(u"%d", i + 1);
    text.toWideString();
    indexLabel->setTitle(text.text16());
}

UView* PChannelStrip::verifyView(UView* view, FViewNode* node)
{
    // An element of this name that is not a ULabel clears the pointer instead of leaving an
    // earlier label in it.
    if (node && node->getName() == "indexLabel")
        indexLabel = view && view->isA("ULabel") ? static_cast<ULabel*>(view) : nullptr;
    return view;
}

UView* PChannelStrip::createSubView(FViewNode* node)
{
    return getChannel() ? getChannel()->createSubView(node) : nullptr;
}

UValue* PChannelStrip::findRecordSwitch()
{
    PStudio* studio = PStudio::instance();
    PDevice* transport = studio ? studio->findDeviceOfClass("TransportDevice") : nullptr;
    return transport ? transport->getParameterByTag(kRecordTag) : nullptr;
}

UValue* PChannelStrip::getValue(const char8* path)
{
    // Tested before the channel, so the record switch is available even in a strip without one.
    if (path && std::strcmp(path, "recordState") == 0) return findRecordSwitch();
    return getChannel() ? getChannel()->findValueByPath(path) : nullptr;
}

// The pointer returned carries no reference; callers use it at once and must not release it.
IController* PChannelStrip::targetController()
{
    CmObject* target = getChannel() ? getChannel()->getNotificationTarget() : nullptr;
    if (!target) return nullptr;
    IController* controller = nullptr;
    if (target->queryInterface(IController::iid, reinterpret_cast<void**>(&controller)) !=
        Veltraxon::kResultOk)
        return nullptr;
    // The target outlives the question; the reference the query added goes.
    controller->release();
    return controller;
}

bool PChannelStrip::hasProperty(const char8* name)
{
    if (!getChannel()) return false;
    if (getChannel()->hasProperty(name)) return true;
    IController* controller = targetController();
    return controller && controller->hasProperty(name);
}

CmObject* PChannelStrip::queryValue(const char8* name)
{
    if (!getChannel()) return nullptr;
    // A null answer counts as unanswered, so the notification target is asked next.
    if (CmObject* answer = getChannel()->queryValue(name)) return answer;
    IController* controller = targetController();
    return controller ? controller->queryValue(name) : nullptr;
}

tresult PChannelStrip::handleMessage(FMessage* message)
{
    return message && notify(*message) ? 1 : 0;
}
