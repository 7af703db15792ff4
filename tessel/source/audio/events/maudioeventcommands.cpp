#include "audio/events/maudioeventcommands.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "base/containers/cmcontainer.h"
#include "model/commands/mwriteaccess.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"

CM_IMPLEMENT_ABSTRACT_CLASS(MAudioEventValueCommand, MCommand, 0);

namespace
{

// Runs the change under the node's write lock, then tells the node; false
// when the lock cannot be had. An event outside any node changes directly.
template <class Change>
bool changeUnderLock(MDataNode* node, MAudioEvent* event, Change change)
{
    if (!node)
    {
        change();
        return true;
    }
    MWriteAccess access(node);
    if (!access) return false;
    change();
    node->notifyEventChanged(event, false);
    return true;
}

void collectPair(CmContainer* nodes, CmContainer* events, MDataNode* node, MAudioEvent* event)
{
    if (nodes && node) nodes->add(node);
    if (events && event) events->add(event);
}

} // namespace

MDataNode* audioEventNodeOf(MContext* context)
{
    if (!context) return nullptr;
    return context->getContentNode() ? context->getContentNode() : context->getTrackNode();
}

// ---------------------------------------------------------------------------
// Values

void MAudioEventValueCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collectPair(nodes, events, node, event);
}

void MAudioEventValueCommand::doIt()
{
    if (!event || read() == value)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    const double previous = read();
    if (!changeUnderLock(node, event, [&] { write(value); }))
    {
        clearFlags(kCommandUndoable);
        return;
    }
    value = previous;
}

double MAudioVolumeCommand::read() const
{
    return event->getVolume();
}

void MAudioVolumeCommand::write(double newValue)
{
    event->setVolume(static_cast<float>(newValue));
}

double MSnapPointCommand::read() const
{
    return event->getSnapPoint();
}

void MSnapPointCommand::write(double newValue)
{
    event->setSnapPoint(newValue);
}

double MFadeInLengthCommand::read() const
{
    return event->getFadeInLength();
}

void MFadeInLengthCommand::write(double newValue)
{
    event->setFadeInLength(newValue);
}

double MFadeOutLengthCommand::read() const
{
    return event->getFadeOutLength();
}

void MFadeOutLengthCommand::write(double newValue)
{
    event->setFadeOutLength(newValue);
}

double PAudioPitchCommand::read() const
{
    return event->getPitchFactor();
}

void PAudioPitchCommand::write(double newValue)
{
    event->setPitchFactor(newValue);
}

double PAudioStretchCommand::read() const
{
    return event->getStretchFactor();
}

void PAudioStretchCommand::write(double newValue)
{
    event->setStretchFactor(newValue);
}

// ---------------------------------------------------------------------------
// Description

MAEDescriptionCommand::MAEDescriptionCommand(MAudioEvent* event, MDataNode* node, const char16* newText)
    : event(event), node(node), text(newText ? newText : u"")
{
}

void MAEDescriptionCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collectPair(nodes, events, node, event);
}

void MAEDescriptionCommand::doIt()
{
    const char16* current = event ? event->getDescription() : nullptr;
    FString previous(current ? current : u"");
    if (!event || previous == text.text16())
    {
        clearFlags(kCommandUndoable);
        return;
    }
    if (!changeUnderLock(node, event, [&] { event->setDescription(text.text16()); }))
    {
        clearFlags(kCommandUndoable);
        return;
    }
    text = previous;
}

// ---------------------------------------------------------------------------
// Clip

MAudioClipReplaceCommand::MAudioClipReplaceCommand(MAudioEvent* event, MDataNode* node, PAudioClip* clip,
                                                   int32 options)
    : event(event), node(node), clip(clip), options(options)
{
    if (clip) clip->retain();
}

MAudioClipReplaceCommand::MAudioClipReplaceCommand(const MAudioClipReplaceCommand& other)
    : MCommand(other), event(other.event), node(other.node), clip(other.clip), options(other.options)
{
    if (clip) clip->retain();
}

MAudioClipReplaceCommand::~MAudioClipReplaceCommand()
{
    if (clip) clip->releaseRef();
}

void MAudioClipReplaceCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collectPair(nodes, events, node, event);
}

void MAudioClipReplaceCommand::doIt()
{
    if (!event || event->getAudioClip() == clip)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    PAudioClip* previous = event->getAudioClip();
    if (previous) previous->retain();
    if (!changeUnderLock(node, event, [&] { event->setAudioClip(clip); }))
    {
        if (previous) previous->releaseRef();
        clearFlags(kCommandUndoable);
        return;
    }
    if (clip) clip->releaseRef();
    clip = previous;
}

// ---------------------------------------------------------------------------
// Crossfade links

MCrossFadeLinkCommand::MCrossFadeLinkCommand(MAudioEvent* event, MAudioEvent* partner, MDataNode* node)
    : event(event), partner(partner), node(node)
{
    if (partner) partner->retain();
}

MCrossFadeLinkCommand::MCrossFadeLinkCommand(const MCrossFadeLinkCommand& other)
    : MCommand(other), event(other.event), partner(other.partner), node(other.node)
{
    if (partner) partner->retain();
}

MCrossFadeLinkCommand::~MCrossFadeLinkCommand()
{
    if (partner) partner->releaseRef();
}

void MCrossFadeLinkCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collectPair(nodes, events, node, event);
    if (events && partner) events->add(partner);
}

void MCrossFadeLinkCommand::doIt()
{
    if (!event || event->getNextPartner() == partner || partner == event)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    MAudioEvent* previous = event->getNextPartner();
    if (previous) previous->retain();
    // A partner that still names another event back gives that link up: an
    // event crossfades with one left partner only.
    MAudioEvent* formerLeft = partner ? partner->getPrevPartner() : nullptr;
    if (formerLeft == event) formerLeft = nullptr;
    if (!changeUnderLock(node, event,
                         [&]
                         {
                             if (formerLeft) formerLeft->setCrossfadePartner(nullptr);
                             event->setCrossfadePartner(partner);
                         }))
    {
        if (previous) previous->releaseRef();
        clearFlags(kCommandUndoable);
        return;
    }
    if (partner) partner->releaseRef();
    partner = previous;
}

// ---------------------------------------------------------------------------
// Crossfade

MCrossfadeCommand::MCrossfadeCommand(MAudioEvent* left, MAudioEvent* right, MContext* context,
                                     bool makeSymmetric)
    : symmetric(makeSymmetric)
{
    if (!left || !right || left == right || !context) return;
    MDataNode* node = audioEventNodeOf(context);
    if (MAudioEvent* former = right->getPrevPartner(); former && former != left)
        add(new MCrossFadeRemoveCommand(former, node));
    if (left->getNextPartner() && left->getNextPartner() != right)
        add(new MCrossFadeRemoveCommand(left, node));
    if (MAudioEvent* after = right->getNextPartner(); after && after == left)
        add(new MCrossFadeRemoveCommand(right, node));
    const double leftEnd = context->getEventEnd(left);
    const double rightStart = context->getEventStart(right);
    if (leftEnd > rightStart)
    {
        add(new MFadeOutLengthCommand(left, node, context->tailLengthFrom(left, rightStart)));
        add(new MFadeInLengthCommand(right, node, context->headLengthTo(right, leftEnd)));
    }
    add(new MCrossFadeLinkCommand(left, right, node));
}
