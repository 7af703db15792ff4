/*
 * Keeps a row of channel strips in step with a mixer device. The window registers as a dependent
 * of the device and of the channels in `shown`; their messages arrive in update, which rebuilds
 * the row or drops one strip. `shown` and these registrations must change together, as they do in
 * addStrip and forgetShown, and the order of `shown` also gives a new strip its place in the row.
 * After a change the row is sized first and the window is then fitted to it.
 */
#include "app/mixer/pmixerwindow.h"

#include "audio/mixer/pmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerchannelfilter.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/layout/urowcolumn.h"
#include "gui/views/uscrollview.h"
#include "gui/windows/udesktop.h"
#include "model/devices/channels/pchannelstrip.h"
#include "model/devices/channels/pmixerchannel.h"

#include <algorithm>

namespace
{
// The message a node sends its dependents when it goes.
constexpr int32 kNodeGone = 2;

PMixerChannel* mixerChannelOf(PDeviceNode* node)
{
    return node && node->isA("PMixerChannel") ? static_cast<PMixerChannel*>(node) : nullptr;
}
} // namespace

PMixerWindow::PMixerWindow(const Veltraxon::Rect& frame, int32 windowStyle, PMixerDevice* device,
                           bool withScrollView)
    : UBaseView(frame, windowStyle), device(device)
{
    const URect inner(0, 0, frame.getWidth(), frame.getHeight());
    stripRow = new URowColumn(inner, UViewLayouter::kHorizontal);
    stripRow->setMargin(0, 0);
    if (withScrollView)
    {
        // Strips taller than the window (extended sections) scroll too.
        scrollView =
            new UScrollView(inner, stripRow, UScrollView::kHorizontalBar | UScrollView::kAutoVerticalBar);
        scrollView->setAttachment(UView::kAttachAll);
        addView(scrollView);
    }
    else
        addView(stripRow);
    if (device) device->addDependent(this);
    inputs = new UValue;
    outputs = new UValue;
    inputs->setFormatter(this, 0, false);
    outputs->setFormatter(this, 0, false);
}

PMixerWindow::~PMixerWindow()
{
    for (PMixerChannel* channel : shown)
        channel->removeDependent(this);
    shown.clear();
    if (device) device->removeDependent(this);
    device = nullptr;
    // The formatter is detached before the release, because another holder may keep the value
    // alive after this window is gone.
    inputs->setFormatter(nullptr, 0, false);
    outputs->setFormatter(nullptr, 0, false);
    inputs->releaseRef();
    outputs->releaseRef();
}

UView* PMixerWindow::createStrip(PMixerChannel* channel)
{
    CmObject* made = channel ? channel->createView(kStripKind, 0) : nullptr;
    if (made && made->isA("UView")) return static_cast<UView*>(made);
    if (made) made->releaseRef();
    return nullptr;
}

UView* PMixerWindow::getOuterView() const
{
    return scrollView ? static_cast<UView*>(scrollView) : static_cast<UView*>(stripRow);
}

void PMixerWindow::fitToStrips()
{
    int32 width = getOuterView()->getFrameRect().left + stripRow->getWidth();
    const int32 desktop = UDesktop::getWorkArea().getWidth();
    // A work area without width sets no limit. Otherwise a row of 1500 starting at 0 on a desktop
    // of 1280 gives a window 1280 wide; the top left corner and the height stay as they are.
    if (desktop > 0) width = std::min(width, desktop);
    const URect& frame = getFrameRect();
    setFrameRect(URect(frame.left, frame.top, frame.left + width, frame.bottom), true);
}

void PMixerWindow::numberStrips()
{
    // The number is the position in the row, so a view of another class uses up a number too.
    for (int32 i = 0; i < stripRow->countSubViews(); ++i)
        if (UView* strip = stripRow->getSubView(i); strip->isA("PChannelStrip"))
            static_cast<PChannelStrip*>(strip)->setIndex(i);
}

bool PMixerWindow::accepts(PMixerChannel* channel) const
{
    return !channelFilter || channelFilter->accept(channel);
}

bool PMixerWindow::isShown(const PMixerChannel* channel) const
{
    return std::find(shown.begin(), shown.end(), channel) != shown.end();
}

UView* PMixerWindow::addStrip(PMixerChannel* channel)
{
    if (!channel || !accepts(channel)) return nullptr;
    UView* strip = createStrip(channel);
    if (!strip) return nullptr;
    if (!isShown(channel))
    {
        channel->addDependent(this);
        // The channel goes before the first one of higher order, so equal orders keep their order
        // of arrival: a 3 added to 1, 3, 3, 5 lands at index 3.
        auto at =
            std::find_if(shown.begin(), shown.end(),
                         [channel](PMixerChannel* other) { return other->getOrder() > channel->getOrder(); });
        shown.insert(at, channel);
    }
    if (strip->isA("PChannelStrip")) static_cast<PChannelStrip*>(strip)->setChannel(channel);
    const auto index = static_cast<int32>(std::find(shown.begin(), shown.end(), channel) - shown.begin());
    // The row can hold fewer views than `shown` has channels, so the index is capped at the end of
    // the row.
    stripRow->insertView(strip, std::min(index, stripRow->countSubViews()));
    return strip;
}

// Does nothing for a channel that is not in the list, so a second call does not remove the
// registration again.
void PMixerWindow::forgetShown(PMixerChannel* channel)
{
    auto at = std::find(shown.begin(), shown.end(), channel);
    if (at == shown.end()) return;
    shown.erase(at);
    channel->removeDependent(this);
}

PChannelStrip* PMixerWindow::findRowStrip(PMixerChannel* channel) const
{
    if (!channel) return nullptr;
    for (int32 i = 0; i < stripRow->countSubViews(); ++i)
        if (UView* strip = stripRow->getSubView(i); strip->isA("PChannelStrip"))
            if (static_cast<PChannelStrip*>(strip)->getChannel() == channel)
                return static_cast<PChannelStrip*>(strip);
    return nullptr;
}

bool PMixerWindow::removeStrip(PMixerChannel* channel)
{
    // The channel is forgotten even if the row has no strip for it; the result tells only whether
    // a strip was removed.
    forgetShown(channel);
    if (stripRow->countSubViews() == 0) return false;
    PChannelStrip* strip = findRowStrip(channel);
    if (!strip) return false;
    // The strip's reference is still held after removeView, hence the release below; rebuildStrips
    // relies on the same when it puts kept strips back.
    stripRow->removeView(strip);
    strip->releaseRef();
    return true;
}

std::vector<PMixerChannel*> PMixerWindow::deviceChannels() const
{
    std::vector<PMixerChannel*> list;
    if (!device) return list;
    for (int32 i = 0; i < device->countChannels(); ++i)
        if (PMixerChannel* channel = mixerChannelOf(device->getChannel(i))) list.push_back(channel);
    return list;
}

// Reuses strips where it can. If the row shows A, B, C and the device now has C, A, D, the strips
// of C and A are taken out, B's is released, C and A go back in at 0 and 1, and D gets a new strip
// placed by its order.
void PMixerWindow::rebuildStrips()
{
    const std::vector<PMixerChannel*> channels = deviceChannels();
    const bool hadStrips = stripRow->countSubViews() > 0;
    std::vector<UView*> kept;
    std::vector<PMixerChannel*> keptChannels;
    if (hadStrips)
        for (PMixerChannel* channel : channels)
            if (PChannelStrip* strip = findRowStrip(channel); strip && accepts(channel))
            {
                stripRow->removeView(strip);
                kept.push_back(strip);
                keptChannels.push_back(channel);
            }
    // What is left shows refused channels or channels the device lost.
    while (stripRow->countSubViews() > 0)
    {
        UView* strip = stripRow->getSubView(0);
        PDeviceNode* node =
            strip->isA("PChannelStrip") ? static_cast<PChannelStrip*>(strip)->getChannel() : nullptr;
        if (PMixerChannel* channel = mixerChannelOf(node)) forgetShown(channel);
        stripRow->removeView(strip);
        strip->releaseRef();
    }
    // Shown channels without a strip any more (the device lost them).
    for (auto it = shown.begin(); it != shown.end();)
        if (std::find(keptChannels.begin(), keptChannels.end(), *it) == keptChannels.end())
        {
            (*it)->removeDependent(this);
            it = shown.erase(it);
        }
        else
            ++it;
    // Kept channels still have their registration from addStrip, so the assignment only puts them
    // in the device's order.
    shown = keptChannels;
    for (size_t i = 0; i < kept.size(); ++i)
        stripRow->insertView(kept[i], static_cast<int32>(i));
    bool added = false;
    for (PMixerChannel* channel : channels)
        if (!isShown(channel) && addStrip(channel)) added = true;
    if (hadStrips || added) refreshRow();
}

void PMixerWindow::refreshRow()
{
    // fitToStrips reads the row's width, so the row has to be sized before it runs.
    stripRow->sizeToFit(0, 0);
    fitToStrips();
    numberStrips();
    invalidate();
}

PChannelStrip* PMixerWindow::findStripAt(const Veltraxon::Point& where)
{
    CmArray strips(0, 16);
    strips.ownership = 0;
    findViewsOfClass("PChannelStrip", strips, true);
    for (int32 i = 0; i < strips.count(); ++i)
    {
        auto* strip = static_cast<PChannelStrip*>(strips.at(i));
        Veltraxon::Point corner(0, 0);
        // Each step converts the corner to the parent's coordinates until it is in the window's
        // own: a strip at 160 in a row that itself sits at -100 in the window starts at 60.
        for (UView* view = strip; view && view != this; view = view->getParent())
            view->localToParent(corner);
        const URect area(corner.x, corner.y, corner.x + strip->getWidth(), corner.y + strip->getHeight());
        if (area.pointInside(where)) return strip;
    }
    return nullptr;
}

PMixerChannel* PMixerWindow::findChannelAt(const Veltraxon::Point& where)
{
    PChannelStrip* strip = findStripAt(where);
    return strip ? mixerChannelOf(strip->getChannel()) : nullptr;
}

UValue* PMixerWindow::getInputsValue()
{
    // Set again on each request, so the value comes back with this window as its formatter even if
    // that was changed since.
    inputs->setFormatter(this, 0, false);
    return inputs;
}

UValue* PMixerWindow::getOutputsValue()
{
    outputs->setFormatter(this, 0, false);
    return outputs;
}

bool PMixerWindow::notify(FMessage& message)
{
    if (message.isMessage("Interpret") || message.isMessage("CanInterpret"))
    {
        // A negative result from the device is not passed on; like a missing device it ends as the
        // answer 0, and the base class is not asked.
        if (device)
            if (const int32 answer = device->interpretGroupCommand(message); answer >= 0)
                return GCommandManager::answer(message, answer);
        return GCommandManager::answer(message, 0);
    }
    return UBaseView::notify(message);
}

// Afterwards deviceChannels gives an empty list, and the destructor has no device left to
// unregister from.
void PMixerWindow::forgetDevice()
{
    if (device) device->removeDependent(this);
    device = nullptr;
}

void PMixerWindow::update(CmObject* sender, int32 code)
{
    if (!sender) return UBaseView::update(sender, code);
    if (device && sender == static_cast<CmObject*>(device))
    {
        if (code == kNodeGone)
            forgetDevice();
        else
            rebuildStrips();
        return;
    }
    if (sender->isA("PMixerChannel") && isShown(static_cast<PMixerChannel*>(sender)))
    {
        if (code == kNodeGone)
        {
            auto* channel = static_cast<PMixerChannel*>(sender);
            if (device) device->update(channel, code);
            removeStrip(channel);
            stripRow->sizeToFit(0, 0);
            fitToStrips();
            numberStrips();
        }
        // Other messages of a shown channel end here without reaching the base class.
        return;
    }
    UBaseView::update(sender, code);
}
