/*
 * Implements three undoable steps on a channel's effect slots: switching one off, resetting an
 * effect's parameters, and exchanging the effect in a slot. Each command gathers what undo needs
 * in its constructor, before doIt changes anything, so it has to be made while the old state still
 * stands. The commands hold counted references on their effects, which lets an effect outlive its
 * removal from the slot. Copies take references of their own, because every destructor releases
 * what its command holds.
 */
#include "midi/effects/base/mmidieffectcommands.h"

#include "base/archive/fattributes.h"
#include "base/components/fcomponentdescription.h"
#include "base/strings/utranslator.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "model/root/mproject.h"
#include "storage/xml/fxmlarchive.h"

CM_IMPLEMENT_CLASS(MMidiEffectSetActiveCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiEffectResetCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiEffectChoiceCommand, MCommand, 1);

namespace
{

const UTranslatedString gChoiceTitle(u"Choose Effect");

} // namespace

// ---------------------------------------------------------------------------
// MMidiEffectSetActiveCommand

MMidiEffectSetActiveCommand::MMidiEffectSetActiveCommand(PMidiEffectBase* target) : effect(target)
{
    // Without an effect the channel stays null, and setSlot then does nothing for either step.
    if (!effect) return;
    effect->retain();
    channel = effect->getOwner();
    // Only one of the two indexes is filled; the other stays -1, and that is how setSlot tells a
    // send from an insert later.
    if (effect->getIsInsert())
        insertIndex = effect->getIndex();
    else
        sendIndex = effect->getIndex();
    // The slot's state is read now, before doIt, so undoing the step on a slot that was already
    // off leaves it off.
    if (channel)
        wasActive = sendIndex != -1 ? channel->isSendOn(sendIndex) : channel->isInsertOn(insertIndex);
}

MMidiEffectSetActiveCommand::MMidiEffectSetActiveCommand(const MMidiEffectSetActiveCommand& other)
    : MCommand(other), channel(other.channel), insertIndex(other.insertIndex), sendIndex(other.sendIndex),
      wasActive(other.wasActive), effect(other.effect)
{
    if (effect) effect->retain();
}

MMidiEffectSetActiveCommand::~MMidiEffectSetActiveCommand()
{
    if (effect) effect->releaseRef();
}

void MMidiEffectSetActiveCommand::setSlot(bool on)
{
    if (!channel) return;
    // Each slot's switch has its own tag, counted up from a base: send slot 2 is kSendOnTag + 2.
    const int32 tag =
        sendIndex != -1 ? PMidiChannel::kSendOnTag + sendIndex : PMidiChannel::kInsertOnTag + insertIndex;
    if (UValue* value = channel->getParameterByTag(tag)) value->setValueAndUpdate(on ? 1 : 0);
}

void MMidiEffectSetActiveCommand::doIt()
{
    setSlot(false);
}

void MMidiEffectSetActiveCommand::undoIt()
{
    setSlot(wasActive);
}

// ---------------------------------------------------------------------------
// MMidiEffectResetCommand

MMidiEffectResetCommand::MMidiEffectResetCommand(PMidiEffectBase* target) : effect(target)
{
    // Without an effect no snapshot is made, and both doIt and undoIt return early.
    if (!effect) return;
    effect->retain();
    snapshot = new FMemoryStream;
    FAttributes document;
    auto* state = new FAttributes;
    effect->storeAttributes(*state);
    // The settings sit one level down, under kSnapshotName, which is also the name of the
    // document. undoIt looks them up by the same two names.
    document.setObject(kSnapshotName, state, 1);
    FXmlArchive archive(snapshot, true);
    archive.writeDocument(kSnapshotName, document);
}

MMidiEffectResetCommand::MMidiEffectResetCommand(const MMidiEffectResetCommand& other)
    : MCommand(other), effect(other.effect)
{
    if (effect) effect->retain();
    if (other.snapshot)
    {
        // The copy gets a stream of its own with the same bytes, since reading moves a stream's
        // position and each command rewinds and releases its own.
        snapshot = new FMemoryStream;
        snapshot->writeRaw(other.snapshot->getData(), static_cast<uint32>(other.snapshot->getSize()));
    }
}

MMidiEffectResetCommand::~MMidiEffectResetCommand()
{
    if (snapshot) snapshot->releaseRef();
    if (effect) effect->releaseRef();
}

// Concerns only an effect of the track's own class in the first insert slot; for anything else it
// returns without touching the channel. A reset shows 0, an undo the state the effect reports.
void MMidiEffectResetCommand::showTrackFxState(bool reset)
{
    PMidiChannel* channel = effect ? effect->getOwner() : nullptr;
    if (!channel || !effect->getIsInsert() || effect->getIndex() != 0 ||
        !effect->isA(PMidiChannel::kTrackFxClass))
        return;
    if (UValue* inUse = channel->getParameterByTag(PMidiChannel::kTrackFxInUseTag))
        inUse->setValue(reset ? 0 : effect->getEffectState());
}

void MMidiEffectResetCommand::doIt()
{
    if (!effect) return;
    FMessage message("Reset Parameter");
    // The command does not know the parameters or their defaults; the effect is told by message
    // and resets itself.
    effect->notify(message);
    showTrackFxState(true);
}

void MMidiEffectResetCommand::undoIt()
{
    if (!effect || !snapshot) return;
    // The stream stands at its end after writing or an earlier undo, so it goes back to the start
    // before each read.
    snapshot->rewind();
    FAttributes document;
    FXmlArchive archive(snapshot, false);
    if (archive.readAttributes(kSnapshotName, document))
        if (FAttributes* state = document.getSubAttributes(kSnapshotName)) effect->restoreAttributes(*state);
    // Comes after the restore, because the state shown is asked from the effect and should reflect
    // the settings just put back.
    showTrackFxState(false);
}

// ---------------------------------------------------------------------------
// MMidiEffectChoiceCommand

MMidiEffectChoiceCommand::MMidiEffectChoiceCommand(PMidiChannel* owner, int32 slotKind, int32 slotIndex,
                                                   PMidiEffectBase* was, PMidiEffectBase* chosen)
    : channel(owner), kind(slotKind), index(slotIndex), before(was), after(chosen)
{
    if (channel)
    {
        channel->retain();
        // Remembers whether there was a track at all, so that exchange stops only for a channel
        // that has lost its track and still serves one that never had any.
        hadTrack = channel->getOwnerTrack() != nullptr;
    }
    if (before) before->retain();
    if (after) after->retain();
}

MMidiEffectChoiceCommand::MMidiEffectChoiceCommand(const MMidiEffectChoiceCommand& other)
    : MCommand(other), channel(other.channel), kind(other.kind), index(other.index), hadTrack(other.hadTrack),
      before(other.before), after(other.after)
{
    if (channel) channel->retain();
    if (before) before->retain();
    if (after) after->retain();
}

MMidiEffectChoiceCommand::~MMidiEffectChoiceCommand()
{
    if (after) after->releaseRef();
    if (before) before->releaseRef();
    if (channel) channel->releaseRef();
}

PMidiEffectBase* MMidiEffectChoiceCommand::effectIn(PMidiChannel& channel, int32 kind, int32 index)
{
    IMidiSlotEffect* effect = kind == 0 ? channel.getInsert(index) : channel.getSend(index);
    PDevice* device = effect ? effect->getEffectDevice() : nullptr;
    // The class is checked before the static cast, which checks nothing itself; a device of
    // another kind is reported as null, like an empty slot.
    return device && device->isA("PMidiEffectBase") ? static_cast<PMidiEffectBase*>(device) : nullptr;
}

// The effect that leaves is kept in place of `away`, so the next step puts
// back what the slot held; its windows close: they would edit an effect no
// slot plays.
void MMidiEffectChoiceCommand::exchange(PMidiEffectBase*& away, PMidiEffectBase* effect)
{
    // Swaps the slot's content and stores what was there in the caller's member. With A in the
    // slot and B chosen, doIt leaves B in the slot and A in before; undoIt then puts A back and
    // keeps B in after.
    if (!channel || (hadTrack && !channel->getOwnerTrack())) return;
    PMidiEffectBase* present = effectIn(*channel, kind, index);
    // Nothing to swap when the slot already holds the wanted effect, or is empty and should be;
    // all references stay as they are.
    if (present == effect) return;
    if (present)
    {
        present->closeViews();
        // Retained before the old reference in away is released and before the slot changes. Both
        // may be the same object, and the other order could drop its last reference.
        present->retain();
    }
    if (away) away->releaseRef();
    away = present;
    // The channel takes over a reference of its own.
    if (effect) effect->retain();
    if (kind == 0)
        channel->setInsert(index, effect);
    else
        channel->setSend(index, effect);
}

void MMidiEffectChoiceCommand::doIt()
{
    exchange(before, after);
}

void MMidiEffectChoiceCommand::undoIt()
{
    exchange(after, before);
}

bool MMidiEffectChoiceCommand::choose(PMidiChannel& channel, int32 kind, int32 index,
                                      FComponentDescription* description)
{
    // Checked before anything is created, so a wrong index costs no instance and leaves no step in
    // the history.
    if (index < 0 || index >= channel.getSlotCount(kind)) return false;
    PMidiEffectBase* made = nullptr;
    if (description)
    {
        CmObject* object = description->createInstance(nullptr);
        made = PMidiEffectBase::wrapMidiEffect(object, description->getClassId());
        // When no effect comes of the object, it is released here and the slot is never touched. A
        // null description skips this block and leaves made null, which empties the slot.
        if (!made)
        {
            if (object) object->releaseRef();
            return false;
        }
    }
    // The present effect is looked up at this moment and retained by the command, so undo can
    // bring back that very instance.
    auto* command = new MMidiEffectChoiceCommand(&channel, kind, index, effectIn(channel, kind, index), made);
    // The command holds its own reference.
    if (made) made->releaseRef();
    // The step is carried out first and recorded afterwards, and only if a project is active;
    // without one the slot still changes but there is no undo.
    MCommand::perform(command);
    if (MRoot* root = MProject::instance()->getActiveRoot())
        MCommand::pushPerformed(command, gChoiceTitle.getText(), root, false);
    // Gives up the reference that came with new, now that the command has been performed and, with
    // a project, handed to the history.
    command->releaseRef();
    return true;
}
