#include "audio/channels/qebchannelstrip.h"

#include "audio/channels/qebchannel.h"
#include "gui/skin/uiwizard.h"

QEBChannelStrip::QEBChannelStrip(QEBChannel* channel, const char8* name)
    : PChannelStrip(URect(), 0), templateName(name && *name ? name : kDefaultTemplate)
{
    setChannel(channel);
}

QEBChannelStrip::~QEBChannelStrip()
{
    detachFromValue();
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
    PChannelStrip::setChannel(node);
    if (node && node->isA("QEBChannel"))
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
    rebuildFromTemplate();
}

void QEBChannelStrip::update(CmObject* sender, int32 code)
{
    // The strip hears its channel only for this.
    if (sender && sender == followedChannel)
    {
        if (code == kValueGoneMessage) detachFromValue();
        return;
    }
    if (!sender || sender != ioChanged) return PChannelStrip::update(sender, code);
    if (code == kIOChangedMessage)
        rebuildFromTemplate();
    else if (code == kValueGoneMessage)
        detachFromValue();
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
