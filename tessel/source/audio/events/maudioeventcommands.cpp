/*
 * Applies edits to an audio event as steps that can be undone, mostly by exchanging what the
 * command holds with what the event holds. A typical run reads the old state, takes write access
 * to the node, writes the new state, keeps the old one in the same member and tells the node, so
 * running it again goes back. Curves, fades, clips and partner events are reference counted, and
 * the order of retain, hand-over and release keeps the object that goes out alive. Crossfades are
 * macros: the constructor queues small commands for curves, lengths and old links, and the macro
 * makes the new link itself once they have run.
 */
#include "audio/events/maudioeventcommands.h"

#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audio/events/paudioclip.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/settings/fdefaultpool.h"
#include "model/commands/mwriteaccess.h"
#include "model/contexts/mcontext.h"
#include "model/curves/minterpolator.h"
#include "model/nodes/mdatanode.h"
#include "audio/pool/ppool.h"
#include "gui/tree/gtree.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <utility>

CM_IMPLEMENT_ABSTRACT_CLASS(MAudioEventValueCommand, MCommand, 0);
CM_IMPLEMENT_ABSTRACT_CLASS(MAudioEventCurveCommand, MCommand, 0);
// The class records name MCommand as the base, as the stored histories know them.
CM_IMPLEMENT_CLASS(MAudioVolumeCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MSnapPointCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MFadeInLengthCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MFadeOutLengthCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MFadeInSpliceCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MFadeOutSpliceCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MCrossfadeSymmetricCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(PAudioPitchCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(PAudioStretchCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MFadeInCurveCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MFadeOutCurveCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MVolumeCurveCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MFadeInRemoveCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MFadeOutRemoveCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MAEDescriptionCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MAudioClipRenameCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MAudioClipReplaceCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MCrossFadeRemoveCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MCrossFadePassCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MCrossFadeLinkCommand, MCommand, 0);
// The two macros derive directly from MMacroCommand, so for them the recorded base is also the C++
// base.
CM_IMPLEMENT_CLASS(MCrossfadeCommand, MMacroCommand, 0);
CM_IMPLEMENT_CLASS(MCrossfadeCurveCommand, MMacroCommand, 0);

namespace
{

// Write access to the node for a scope. An event outside any node (not in a
// document yet) changes without a lock.
class AudioCommandAccess
{
public:
    explicit AudioCommandAccess(MDataNode* node) : node(node), access(node) {}
    // A missing node counts as access granted. Callers test this before their first write and keep
    // the object in scope until the last one.
    explicit operator bool() const { return !node || static_cast<bool>(access); }

private:
    MDataNode* node;
    MWriteAccess access;
};

// Accepts null for either argument, so callers can pass a partner that may not exist without
// testing it first.
void audioCommandTell(MDataNode* node, MAudioEvent* event, bool structural)
{
    if (node && event) node->notifyEventChanged(event, structural);
}

void audioCommandCollect(CmContainer* nodes, CmContainer* events, MDataNode* node, MAudioEvent* event)
{
    if (nodes && node) nodes->add(node);
    if (events && event) events->add(event);
}

// Takes null so that an absent curve, fade, clip or partner needs no test. Each call made for a
// held member must be matched by one audioCommandRelease or by handing the reference over.
void audioCommandRetain(CmObject* object)
{
    if (object) object->retain();
}

void audioCommandRelease(CmObject* object)
{
    if (object) object->releaseRef();
}

// The stored preset's curve of one side, or null.
const MInterpolator* audioCommandPresetCurve(bool fadeIn)
{
    FDefaultPool* pool = FDefaultPool::instance();
    CmObject* stored = pool ? pool->getObject("Crossfade Settings", "Crossfade Preset", "FAttributes") : nullptr;
    // The type is checked before the cast because the object is found only by its names in the
    // pool.
    if (!stored || !stored->isA("FAttributes")) return nullptr;
    FAttributes* side = static_cast<FAttributes*>(stored)->getSubAttributes(fadeIn ? "FadeIn" : "FadeOut");
    CmObject* curve = side ? side->getXmlObject("Curve", "MInterpolator") : nullptr;
    // The curve still belongs to the stored preset. It must not be put into an event as it is;
    // crossfadePresetCurve clones it first.
    return curve ? static_cast<const MInterpolator*>(curve) : nullptr;
}

} // namespace

MDataNode* audioEventNodeOf(MContext* context)
{
    if (!context) return nullptr;
    return context->getContentNode() ? context->getContentNode() : context->getTrackNode();
}

MInterpolator* crossfadePresetCurve(bool fadeIn)
{
    if (const MInterpolator* stored = audioCommandPresetCurve(fadeIn))
    {
        // Working on a clone keeps later edits of the event's curve out of the stored preset. A
        // clone of another type is released, and the default curve is used instead.
        CmObject* copy = stored->clone();
        if (copy && copy->isA("MInterpolator")) return static_cast<MInterpolator*>(copy);
        if (copy) copy->releaseRef();
    }
    return MFade::getDefaultCurve(fadeIn);
}

// ---------------------------------------------------------------------------
// Values

void MAudioEventValueCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    audioCommandCollect(nodes, events, node, event);
}

// Swaps value with the event's number. With 0.8 in the event and 0.5 in the command, a run writes
// 0.5 and keeps 0.8; the next run writes 0.8 and keeps 0.5. The undoable flag is only cleared
// here, never set.
void MAudioEventValueCommand::doIt()
{
    if (!event)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    const double previous = read();
    // The comparison is exact and comes before the lock, so a command that would change nothing
    // does not ask for write access.
    if (previous == value)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    AudioCommandAccess access(node);
    if (!access)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    write(value);
    value = previous;
    // The node is told, and changedAlso called, while the access object is still in scope;
    // overrides of changedAlso therefore need no lock of their own.
    audioCommandTell(node, event, isStructural());
    changedAlso();
}

bool MAudioEventValueCommand::uniteWith(MCommand* newer)
{
    if (!unites() || !newer || !newer->isTypeOf(className())) return false;
    auto* later = static_cast<MAudioEventValueCommand*>(newer);
    // No value has to be merged. In a drag from 1.0 to 0.8 to 0.5 this command holds 1.0 after its
    // run; undoing it writes 1.0 and picks up 0.5 for the redo.
    return later->event == event && later->node == node;
}

// Unlike the base version it does not compare old and new, so setting the volume the event already
// has still writes and notifies.
void MAudioVolumeCommand::doIt()
{
    if (!event) return;
    const double previous = read();
    write(value);
    value = previous;
    audioCommandTell(node, event, true);
    if (node) node->changed(1);
}

double MAudioVolumeCommand::read() const
{
    return event->getVolume();
}

void MAudioVolumeCommand::write(double newValue)
{
    // Narrowing to float means 0.1 is set as roughly 0.100000001. An exact comparison with the
    // double that was asked for could then fail; this class's doIt makes none.
    event->setVolume(static_cast<float>(newValue));
}

double MSnapPointCommand::read() const
{
    // With a snap point of 2 and an offset of 5 this gives 5, so a command asking for 5 counts as
    // no change.
    return std::max(event->getSnapPoint(), event->getOffset());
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

void MFadeInLengthCommand::changedAlso()
{
    // The previous partner is the event whose crossfade runs into this fade-in. It may be null,
    // which audioCommandTell ignores.
    audioCommandTell(node, event->getPrevPartner(), true);
}

double MFadeOutLengthCommand::read() const
{
    return event->getFadeOutLength();
}

void MFadeOutLengthCommand::write(double newValue)
{
    event->setFadeOutLength(newValue);
}

void MFadeOutLengthCommand::changedAlso()
{
    audioCommandTell(node, event->getNextPartner(), true);
}

double MFadeInSpliceCommand::read() const
{
    return event->getFadeInSplice();
}

void MFadeInSpliceCommand::write(double newValue)
{
    event->setFadeInSplice(newValue);
}

double MFadeOutSpliceCommand::read() const
{
    return event->getFadeOutSplice();
}

void MFadeOutSpliceCommand::write(double newValue)
{
    event->setFadeOutSplice(newValue);
}

double MCrossfadeSymmetricCommand::read() const
{
    // The mark travels as a number so that the common swap in doIt can handle it. Pass exactly 1.0
    // or 0.0: a 0.5 on a marked event would differ from the 1.0 read here and count as a change.
    return event->isCrossfadeSymmetric() ? 1.0 : 0.0;
}

void MCrossfadeSymmetricCommand::write(double newValue)
{
    event->setCrossfadeSymmetric(newValue != 0.0);
}

void MCrossfadeSymmetricCommand::changedAlso()
{
    // The mark sits on the left event of the pair, so the right one has to be told separately.
    audioCommandTell(node, event->getNextPartner(), true);
}

double PAudioPitchCommand::read() const
{
    return event->getPitchFactor();
}

void PAudioPitchCommand::write(double newValue)
{
    event->setPitchFactor(newValue);
}

void PAudioPitchCommand::changedAlso()
{
    if (PAudioClip* clip = event->getAudioClip())
    {
        // The flags are set before changed is called, so whoever reacts to the notice finds them
        // already in place. An event without a clip skips this, but the node is still notified.
        clip->setFlags(PAudioClip::kClipSwitchChanged | 0x3);
        clip->changed(1);
    }
    if (node) node->changed(1);
}

double PAudioStretchCommand::read() const
{
    return event->getStretchFactor();
}

void PAudioStretchCommand::write(double newValue)
{
    event->setStretchFactor(newValue);
}

void PAudioStretchCommand::changedAlso()
{
    if (PAudioClip* clip = event->getAudioClip())
    {
        // Same order as for the pitch, flags before notice, but with a different flag in place of
        // kClipSwitchChanged.
        clip->setFlags(0x10000 | 0x3);
        clip->changed(1);
    }
    if (node) node->changed(1);
}

// ---------------------------------------------------------------------------
// Curves

MAudioEventCurveCommand::MAudioEventCurveCommand(MAudioEvent* event, MDataNode* node, MInterpolator* curve)
    : event(event), node(node), curve(curve)
{
}

MAudioEventCurveCommand::MAudioEventCurveCommand(const MAudioEventCurveCommand& other)
    : MCommand(other), event(other.event), node(other.node), curve(other.curve)
{
    // Both copies release the curve in their destructors, so the copy needs a reference of its
    // own. The event and node are plain pointers and are not retained.
    audioCommandRetain(curve);
}

MAudioEventCurveCommand::~MAudioEventCurveCommand()
{
    audioCommandRelease(curve);
}

void MAudioEventCurveCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    audioCommandCollect(nodes, events, node, event);
}

void MAudioEventCurveCommand::doIt()
{
    // Cleared first and set again only after the swap, so each early return below leaves the
    // command not undoable.
    clearFlags(kCommandUndoable);
    if (!event) return;
    MInterpolator* previous = current();
    if ((!previous && !curve) || !node) return;
    MWriteAccess access(node);
    if (!access) return;
    // The old curve is retained before put, because put may drop the event's reference to it.
    audioCommandRetain(previous);
    put(curve);
    // The command's reference to its former curve went to put, so the member is overwritten
    // without a release. It now owns the reference taken on the old curve, or holds null if there
    // was none.
    curve = previous;
    setFlags(kCommandUndoable);
    audioCommandTell(node, event, true);
}

bool MAudioEventCurveCommand::uniteWith(MCommand* newer)
{
    if (!newer || !newer->isTypeOf(className())) return false;
    auto* later = static_cast<MAudioEventCurveCommand*>(newer);
    // As with the values, the older command already keeps the curve from before the first change,
    // so nothing is copied from the newer one.
    return later->event == event && later->node == node;
}

MInterpolator* MFadeInCurveCommand::current() const
{
    return event->getFadeInCurve();
}

void MFadeInCurveCommand::put(MInterpolator* newCurve)
{
    // A null curve never removes the fade. If the first run had to create the fade, undo sets its
    // curve to null and leaves the fade object in the event; redo then finds that fade and sets
    // the curve on it.
    if (MFade* fade = event->getFadeIn())
        fade->setCurve(newCurve);
    else if (newCurve)
        event->setFadeIn(new MFadeIn(newCurve));
}

MInterpolator* MFadeOutCurveCommand::current() const
{
    return event->getFadeOutCurve();
}

void MFadeOutCurveCommand::put(MInterpolator* newCurve)
{
    if (MFade* fade = event->getFadeOut())
        fade->setCurve(newCurve);
    else if (newCurve)
        event->setFadeOut(new MFadeOut(newCurve));
}

MInterpolator* MVolumeCurveCommand::current() const
{
    return event->getVolumeCurve();
}

void MVolumeCurveCommand::put(MInterpolator* newCurve)
{
    // Null is passed straight on, since no fade object stands between the event and this curve.
    event->setVolumeCurve(newCurve);
}

// ---------------------------------------------------------------------------
// Removing a fade

MFadeInRemoveCommand::MFadeInRemoveCommand(MAudioEvent* event)
    : event(event), node(event ? event->getParentNode() : nullptr)
{
}

MFadeInRemoveCommand::MFadeInRemoveCommand(const MFadeInRemoveCommand& other)
    : MCommand(other), event(other.event), node(other.node), fade(other.fade)
{
    audioCommandRetain(fade);
}

MFadeInRemoveCommand::~MFadeInRemoveCommand()
{
    audioCommandRelease(fade);
}

void MFadeInRemoveCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    audioCommandCollect(nodes, events, node, event);
}

// fadeOut() chooses the side here and in undoIt, so MFadeOutRemoveCommand reuses both methods by
// overriding that one function.
void MFadeInRemoveCommand::doIt()
{
    clearFlags(kCommandUndoable);
    if (!event) return;
    MFade* present = fadeOut() ? static_cast<MFade*>(event->getFadeOut()) : event->getFadeIn();
    if (!present) return;
    AudioCommandAccess access(node);
    if (!access) return;
    setFlags(kCommandUndoable);
    // The fade is retained before the event lets go of it below. The release that follows drops a
    // fade still kept from an earlier run that was not undone.
    present->retain();
    audioCommandRelease(fade);
    fade = present;
    if (fadeOut())
        event->setFadeOut(nullptr);
    else
        event->setFadeIn(nullptr);
    audioCommandTell(node, event, true);
}

void MFadeInRemoveCommand::undoIt()
{
    if (!event || !fade) return;
    AudioCommandAccess access(node);
    if (!access) return;
    // The event takes over the command's reference.
    if (fadeOut())
        event->setFadeOut(static_cast<MFadeOut*>(fade));
    else
        event->setFadeIn(static_cast<MFadeIn*>(fade));
    // The reference now belongs to the event. Without this reset the destructor would release it a
    // second time. If access is refused above, the command keeps the fade.
    fade = nullptr;
    audioCommandTell(node, event, true);
}

// ---------------------------------------------------------------------------
// Description

MAEDescriptionCommand::MAEDescriptionCommand(MAudioEvent* event, MDataNode* node, const char16* newText)
    : event(event), node(node), text(newText ? newText : u"")
{
}

void MAEDescriptionCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    audioCommandCollect(nodes, events, node, event);
}

void MAEDescriptionCommand::doIt()
{
    if (!event)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    AudioCommandAccess access(node);
    if (!access)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    audioCommandTell(node, event, false);
    const char16* current = event->getDescription();
    // The old text is taken before setDescription replaces it. No description becomes an empty
    // text, which removes the description again on undo. Old and new are not compared, so setting
    // the same text is a step as well.
    FString previous(current ? current : u"");
    event->setDescription(text.text16());
    text = previous;
}

// ---------------------------------------------------------------------------
// Clip name

MAudioClipRenameCommand::MAudioClipRenameCommand(PAudioClip* clip, const char16* newName)
    : clip(clip), name(newName ? newName : u"")
{
}

void MAudioClipRenameCommand::collectObjects(CmContainer* nodes, CmContainer*)
{
    // A rename concerns no event, so only the clip itself is reported, as a node.
    if (nodes && clip) nodes->add(clip);
}

void MAudioClipRenameCommand::doIt()
{
    clearFlags(kCommandUndoable);
    PPool* pool = clip ? clip->getPool() : nullptr;
    if (!pool) return;
    // The old name must be read before the pool changes it. After renaming "Kick" to "Snare" the
    // command holds "Kick", and undo asks the pool for that. If the pool refuses, name keeps the
    // wanted name.
    FString previous(clip->getName());
    if (pool->renameClip(clip, name.text16()))
    {
        setFlags(kCommandUndoable);
        name = previous;
    }
}

// ---------------------------------------------------------------------------
// Clip

MAudioClipReplaceCommand::MAudioClipReplaceCommand(MAudioEvent* event, MDataNode* node, PAudioClip* clip,
                                                   int32 adapt)
    : event(event), node(node), clip(clip)
{
    audioCommandRetain(clip);
    if (!event) return;
    // Without an adaptation the event's present range is kept, so the new clip plays with the same
    // offset and length.
    offset = event->getOffset();
    length = event->getLength();
    MRoot* root = node ? node->getRoot() : nullptr;
    if (!adapt || !clip || !root) return;
    // The range the new material allows, worked out on a copy that plays it.
    auto* context = new MContext(root);
    // The limits are asked of a clone, so the real event does not change while the command is only
    // being built.
    MAudioEvent* copy = event->cloneEvent(0);
    if (copy)
    {
        copy->setAudioClip(clip);
        double minStart = 0.0, latestStart = 0.0, earliestEnd = 0.0, maxEnd = 0.0;
        if (copy->getSizeLimits(context, 1, minStart, latestStart, earliestEnd, maxEnd))
        {
            const double start = context->getEventStart(copy);
            const double end = context->getEventEnd(copy);
            // The length only ever gets cut here. With start 4, end 10 and maxEnd 7 it becomes the
            // length up to 7; with maxEnd 2 it is measured up to the start at 4, so the end never
            // falls before the start.
            if (maxEnd < end) length = std::max(0.0, context->headLengthTo(copy, std::max(start, maxEnd)));
            offset = std::max(0.0, offset);
        }
        copy->releaseRef();
    }
    context->releaseRef();
}

MAudioClipReplaceCommand::MAudioClipReplaceCommand(const MAudioClipReplaceCommand& other)
    : MCommand(other), event(other.event), node(other.node), clip(other.clip), poolFolder(other.poolFolder),
      poolPlace(other.poolPlace), inPool(other.inPool), takenOut(other.takenOut), offset(other.offset),
      length(other.length)
{
    audioCommandRetain(clip);
}

MAudioClipReplaceCommand::~MAudioClipReplaceCommand()
{
    audioCommandRelease(clip);
}

void MAudioClipReplaceCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    if (nodes)
    {
        if (node) nodes->add(node);
        if (clip) nodes->add(clip);
        // The clip being replaced is reported too, since a run sends change notices to both clips.
        if (PAudioClip* current = event ? event->getAudioClip() : nullptr) nodes->add(current);
    }
    if (events && event) events->add(event);
}

// The state tells which way the run goes: kCommandNew is the first run, kCommandDone an undo and
// kCommandUndone a redo. The pool steps depend on it, while the exchange of clip, offset and
// length is the same each time.
void MAudioClipReplaceCommand::doIt()
{
    if (!event)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    AudioCommandAccess access(node);
    if (!access)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    audioCommandTell(node, event, true);
    PAudioClip* current = event->getAudioClip();
    const double currentOffset = event->getOffset();
    const double currentLength = event->getLength();
    if (current)
    {
        PPool* pool = current->getPool();
        if ((flags & kReplaceInPool) && pool)
        {
            if (state == kCommandNew && clip)
            {
                // The new clip takes the old one's place in the pool.
                GTreeEntry* folder = pool->getMediumFolder(current);
                // The folder is remembered by ID and looked up again on redo, so the command holds
                // no pointer to a tree entry. An ID of 0 stands for no folder and leaves inPool
                // false.
                poolFolder = folder ? folder->getId() : 0;
                poolPlace = pool->getPlaceInFolder(current);
                inPool = folder != nullptr;
                // A clip the pool already contains stays where it is and is not inserted a second
                // time.
                if (!pool->containsMedium(clip)) pool->insertMedium(clip, folder, poolPlace);
            }
            else if (state == kCommandUndone && takenOut && clip && inPool)
            {
                GTree* tree = pool->getMediaTree();
                GTreeEntry* folder = tree && poolFolder ? tree->findEntryById(poolFolder) : nullptr;
                pool->insertMedium(clip, folder, poolPlace);
                // Resetting this lets the next undo and redo repeat the pair. Redo inserts only
                // when an undo really took the clip out.
                takenOut = false;
                pool->refresh();
            }
            else if (state == kCommandDone && inPool)
            {
                // Undo: the clip that goes out leaves the pool again.
                if (pool->containsMedium(current) && pool->removeFromTree(current))
                {
                    takenOut = true;
                    pool->refresh();
                }
            }
        }
        // Taken before setAudioClip replaces it, because the command keeps this clip for the next
        // run.
        current->retain();
    }
    event->setAudioClip(clip);
    if (!(flags & kKeepRange))
    {
        event->setOffset(offset);
        event->setLength(length);
    }
    // Stored even with kKeepRange, where the event's own range was left untouched.
    offset = currentOffset;
    length = currentLength;
    audioCommandTell(node, event, true);
    if (current) current->changed(1);
    if (clip) clip->changed(1);
    // The command gives up its reference to the clip only after the event has it and the notices
    // are out. The member then takes the reference retained above.
    audioCommandRelease(clip);
    clip = current;
}

// ---------------------------------------------------------------------------
// Crossfade links

MCrossFadeRemoveCommand::MCrossFadeRemoveCommand(MAudioEvent* event, MDataNode* node)
    : event(event), partner(event ? event->getNextPartner() : nullptr), node(node)
{
    // Both events are held, so the pair still exists for undo even if one of them leaves the
    // document in between.
    audioCommandRetain(event);
    audioCommandRetain(partner);
}

MCrossFadeRemoveCommand::MCrossFadeRemoveCommand(const MCrossFadeRemoveCommand& other)
    : MCommand(other), event(other.event), partner(other.partner), node(other.node),
      partnerFadeIn(other.partnerFadeIn), eventFadeOut(other.eventFadeOut)
{
    audioCommandRetain(event);
    audioCommandRetain(partner);
}

MCrossFadeRemoveCommand::~MCrossFadeRemoveCommand()
{
    audioCommandRelease(partner);
    audioCommandRelease(event);
}

void MCrossFadeRemoveCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    audioCommandCollect(nodes, events, node, event);
    if (events && partner) events->add(partner);
}

void MCrossFadeRemoveCommand::doIt()
{
    // The partner was read in the constructor, so the link may have changed since. In that case
    // nothing is touched.
    if (!event || !partner || event->getNextPartner() != partner)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    AudioCommandAccess access(node);
    if (!access)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    // Both lengths are saved before they can be set to 0, and also for a crossfade that is not
    // symmetric, as undo writes them back either way.
    partnerFadeIn = partner->getFadeInLength();
    eventFadeOut = event->getFadeOutLength();
    if (event->isCrossfadeSymmetric())
    {
        // The fade is tested first because setting a length creates a missing fade.
        if (event->getFadeOut()) event->setFadeOutLength(0.0);
        if (partner->getFadeIn()) partner->setFadeInLength(0.0);
    }
    event->setCrossfadePartner(nullptr);
    audioCommandTell(node, event, true);
    audioCommandTell(node, partner, true);
}

void MCrossFadeRemoveCommand::undoIt()
{
    if (!event || !partner) return;
    AudioCommandAccess access(node);
    if (!access) return;
    event->setCrossfadePartner(partner);
    // A length is restored if the fade exists or the saved length is not 0. An event that had no
    // fade and a saved length of 0 thus does not gain an empty fade from the undo.
    if (event->getFadeOut() || eventFadeOut != 0.0) event->setFadeOutLength(eventFadeOut);
    if (partner->getFadeIn() || partnerFadeIn != 0.0) partner->setFadeInLength(partnerFadeIn);
    audioCommandTell(node, event, true);
    audioCommandTell(node, partner, true);
}

MCrossFadePassCommand::MCrossFadePassCommand(MAudioEvent* event, MAudioEvent* other, MDataNode* node)
    : event(event), other(other), node(node)
{
    audioCommandRetain(event);
    audioCommandRetain(other);
}

MCrossFadePassCommand::MCrossFadePassCommand(const MCrossFadePassCommand& copy)
    : MCommand(copy), event(copy.event), other(copy.other), node(copy.node)
{
    audioCommandRetain(event);
    audioCommandRetain(other);
}

MCrossFadePassCommand::~MCrossFadePassCommand()
{
    audioCommandRelease(other);
    audioCommandRelease(event);
}

void MCrossFadePassCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    audioCommandCollect(nodes, events, node, event);
    if (events && other) events->add(other);
}

void MCrossFadePassCommand::doIt()
{
    MAudioEvent* partner = event ? event->getNextPartner() : nullptr;
    if (!partner || !other || other == partner)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    AudioCommandAccess access(node);
    if (!access)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    // Between the next two calls neither event links to the partner, so the command holds it
    // itself for that time.
    partner->retain();
    event->setCrossfadePartner(nullptr);
    other->setCrossfadePartner(partner);
    if (state == kCommandNew) other->setFadeOutLength(event->getFadeOutLength());
    partner->releaseRef();
    // The swap turns the next run round. After passing from A to B, event is B and other is A, so
    // undo takes the partner from B and gives it back to A. The fade-out length is not copied
    // then, as the state is no longer kCommandNew.
    std::swap(event, other);
}

MCrossFadeLinkCommand::MCrossFadeLinkCommand(MAudioEvent* event, MAudioEvent* partner, MDataNode* node)
    : event(event), partner(partner), node(node)
{
    audioCommandRetain(event);
    audioCommandRetain(partner);
}

MCrossFadeLinkCommand::MCrossFadeLinkCommand(const MCrossFadeLinkCommand& other)
    : MCommand(other), event(other.event), partner(other.partner), node(other.node)
{
    audioCommandRetain(event);
    audioCommandRetain(partner);
}

MCrossFadeLinkCommand::~MCrossFadeLinkCommand()
{
    audioCommandRelease(partner);
    audioCommandRelease(event);
}

void MCrossFadeLinkCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    audioCommandCollect(nodes, events, node, event);
    if (events && partner) events->add(partner);
}

void MCrossFadeLinkCommand::doIt()
{
    // Comparing with the present partner also covers null: removing a link that does not exist
    // changes nothing. An event cannot be its own partner.
    if (!event || event->getNextPartner() == partner || partner == event)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    AudioCommandAccess access(node);
    if (!access)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    MAudioEvent* previous = event->getNextPartner();
    // The old partner is held before the link changes, and that reference is what the command
    // keeps at the end. Going from A-B to A-C leaves B in partner; undo links B again and keeps C.
    audioCommandRetain(previous);
    if (state == kCommandNew && previous && partner) partner->setFadeInLength(previous->getFadeInLength());
    // A partner that still names another event back gives that link up: an
    // event crossfades with one left partner only.
    if (MAudioEvent* formerLeft = partner ? partner->getPrevPartner() : nullptr; formerLeft && formerLeft != event)
        formerLeft->setCrossfadePartner(nullptr);
    event->setCrossfadePartner(partner);
    audioCommandTell(node, event, true);
    audioCommandTell(node, previous, true);
    audioCommandTell(node, partner, true);
    audioCommandRelease(partner);
    partner = previous;
}

// ---------------------------------------------------------------------------
// Crossfade

MCrossfadeCommand::MCrossfadeCommand(MAudioEvent* earlier, MAudioEvent* later, MContext* context,
                                     bool makeSymmetric)
    : symmetric(makeSymmetric)
{
    // With unusable arguments left and right stay null and nothing is queued, so link() and
    // undoIt() return at once.
    if (!earlier || !later || earlier == later || !context) return;
    left = earlier;
    right = later;
    node = audioEventNodeOf(context);
    left->retain();
    right->retain();
    MAudioEvent* leftPartner = left->getNextPartner();
    const bool otherPartner = leftPartner && leftPartner != right;
    // Old links are queued for removal first, because taking a symmetric crossfade apart sets its
    // fade lengths to 0 and would wipe out lengths set before it.
    if (otherPartner) add(new MCrossFadeRemoveCommand(left, node));
    if (MAudioEvent* former = right->getPrevPartner(); former && former != left)
        add(new MCrossFadeRemoveCommand(former, node));
    // An existing fade-out survives only if it did not belong to another crossfade. If it did, its
    // curve stays but the length is set anew.
    if (!(left->getFadeOutCurve() && !otherPartner))
    {
        if (!left->getFadeOutCurve()) add(new MFadeOutCurveCommand(left, node, crossfadePresetCurve(false)));
        // The overlap is worked out now, not when the command runs. With the left event from 0 to
        // 10 and the right one starting at 8, the fade-out covers the last 2; the fade-in below
        // covers the same stretch, from 8 to 10.
        add(new MFadeOutLengthCommand(left, node, context->tailLengthFrom(left, context->getEventStart(right))));
    }
    if (!right->getFadeInCurve())
    {
        add(new MFadeInCurveCommand(right, node, crossfadePresetCurve(true)));
        add(new MFadeInLengthCommand(right, node, context->headLengthTo(right, context->getEventEnd(left))));
    }
    if (!left->isCrossfadeSymmetric() && makeSymmetric)
        add(new MCrossfadeSymmetricCommand(left, node, 1.0));
}

MCrossfadeCommand::MCrossfadeCommand(const MCrossfadeCommand& other)
    : MMacroCommand(other), left(other.left), right(other.right), node(other.node), symmetric(other.symmetric)
{
    audioCommandRetain(left);
    audioCommandRetain(right);
}

MCrossfadeCommand::~MCrossfadeCommand()
{
    audioCommandRelease(right);
    audioCommandRelease(left);
}

void MCrossfadeCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    MMacroCommand::collectObjects(nodes, events);
    audioCommandCollect(nodes, events, node, left);
    if (events && right) events->add(right);
}

// Runs after the queued commands and takes write access for itself.
void MCrossfadeCommand::link()
{
    if (!left || !right) return;
    AudioCommandAccess access(node);
    if (!access)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    left->setCrossfadePartner(right);
    audioCommandTell(node, left, true);
    audioCommandTell(node, right, true);
}

void MCrossfadeCommand::doIt()
{
    MMacroCommand::doIt();
    if (hasFailed()) return;
    // If both events already had suitable fades the macro is empty, but the link is still a change
    // that must be undoable.
    if (isEmpty()) setFlags(kCommandUndoable);
    link();
}

void MCrossfadeCommand::undoIt()
{
    if (!left || !right) return;
    {
        AudioCommandAccess access(node);
        if (!access)
        {
            clearFlags(kCommandUndoable);
            return;
        }
        // The new link is cut before the queued commands are undone. The other way round, this
        // call would cut the left event's former link that MCrossFadeRemoveCommand has just
        // restored. The inner block ends the write access before the queued commands ask for
        // theirs.
        left->setCrossfadePartner(nullptr);
        audioCommandTell(node, left, true);
        audioCommandTell(node, right, true);
    }
    MMacroCommand::undoIt();
}

void MCrossfadeCommand::redoIt()
{
    MMacroCommand::redoIt();
    // Linking comes last, as in doIt, because a queued removal clears the left event's partner.
    link();
}

MCrossfadeCurveCommand::MCrossfadeCurveCommand(MAudioEvent* event, MDataNode* node, MInterpolator* fadeOutCurve,
                                               MInterpolator* fadeInCurve)
{
    if (!event)
    {
        // The curves were handed over by the caller, so without an event to use them they are
        // released here.
        audioCommandRelease(fadeOutCurve);
        audioCommandRelease(fadeInCurve);
        return;
    }
    add(new MFadeOutCurveCommand(event, node, fadeOutCurve));
    // With no partner there is no fade-in to change, and the second curve is released instead of
    // being passed to a command.
    if (MAudioEvent* partner = event->getNextPartner())
        add(new MFadeInCurveCommand(partner, node, fadeInCurve));
    else
        audioCommandRelease(fadeInCurve);
}
