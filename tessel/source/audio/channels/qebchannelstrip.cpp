#include "audio/channels/qebchannelstrip.h"

#include "audio/channels/qebchannel.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/skin/uiwizard.h"

QEBChannelStrip::QEBChannelStrip(QEBChannel* channel, const char8* name)
    : PChannelStrip(URect(), 0), templateName(name && *name ? name : kDefaultTemplate)
{
    setChannel(channel);
}

QEBChannelStrip::~QEBChannelStrip()
{
    cancelRebuild();
    detachFromValue();
}

void QEBChannelStrip::postRebuild()
{
    FMessenger* messenger = FMessenger::instance();
    if (!messenger)
    {
        rebuildFromTemplate();
        return;
    }
    rebuildPending = true;
    messenger->postMessage(static_cast<CmObject*>(this), new FMessage(kRebuildMessage), true);
}

void QEBChannelStrip::cancelRebuild()
{
    if (!rebuildPending) return;
    rebuildPending = false;
    if (FMessenger* messenger = FMessenger::instance())
    {
        FMessage filter(kRebuildMessage);
        messenger->cancelMessages(static_cast<CmObject*>(this), &filter);
    }
}

bool QEBChannelStrip::notify(FMessage& message)
{
    if (!message.isMessage(kRebuildMessage)) return PChannelStrip::notify(message);
    // A rebuild that a new channel's build has made needless is dropped.
    if (rebuildPending)
    {
        rebuildPending = false;
        rebuildFromTemplate();
    }
    return true;
}

void QEBChannelStrip::detachFromValue()
{
    // By address through the registry: the value lives inside the channel,
    // which may be gone already, so neither may be called.
    if (CmDependencyRegistry* registry = CmDependencyRegistry::current())
    {
        if (ioChanged) registry->removeDependent(ioChanged, this);
        if (followedChannel) registry->removeDependent(followedChannel, this);
    }
    ioChanged = nullptr;
    followedChannel = nullptr;
}

void QEBChannelStrip::setChannel(PDeviceNode* node)
{
    if (node == getChannel()) return;
    detachFromValue();
    // The strip is the channel's view of its own kind: asking the channel for
    // it, as a plain channel view does, would make strips without end.
    holdChannel(node);
    if (!node)
    {
        cancelRebuild();
        return;
    }
    if (node->isA("QEBChannel"))
    {
        ioChanged = static_cast<QEBChannel*>(node)->getValueByTag(QEBChannel::kIOChangedTag);
        if (ioChanged)
        {
            ioChanged->addDependent(this);
            // Its going-away notice tells the strip the value goes with it.
            followedChannel = node;
            followedChannel->addDependent(this);
        }
    }
    cancelRebuild();
    rebuildFromTemplate();
}

void QEBChannelStrip::update(CmObject* sender, int32 code)
{
    // The strip hears its channel only for this.
    if (sender && sender == followedChannel)
    {
        if (code == kValueGoneMessage)
        {
            detachFromValue();
            cancelRebuild();
            // Nothing may reach the channel through the strip any more.
            holdChannel(nullptr);
        }
        return;
    }
    if (!sender || sender != ioChanged) return PChannelStrip::update(sender, code);
    if (code == kIOChangedMessage)
        postRebuild();
    else if (code == kValueGoneMessage)
    {
        // The value is the channel's own: it goes only with its channel.
        detachFromValue();
        cancelRebuild();
        holdChannel(nullptr);
    }
}

void QEBChannelStrip::rebuildFromTemplate()
{
    // The label is one of the views about to go.
    forgetIndexLabel();
    const URect saved = getFrameRect();

    // The build hands back a container with the template's frame; its children
    // move into the strip, which takes over that frame. The strip, as the
    // controller, picks up the new index label while the views are made.
    if (UView* built =
            UIWizard::instance()->createView(templateName.c_str(), static_cast<IController*>(this)))
    {
        removeAllViews();
        setFrameRect(built->getFrameRect(), false);
        while (UView* child = built->getFirstSubView())
        {
            built->removeView(child);
            addView(child);
        }
        built->releaseRef();
    }

    URect moved = getFrameRect();
    const int32 width = moved.right - moved.left;
    const int32 height = moved.bottom - moved.top;
    moved.left = saved.left;
    moved.top = saved.top;
    moved.right = saved.left + width;
    moved.bottom = saved.top + height;
    setFrameRect(moved, true);
    setIndex(getIndex());
}
