#include "midi/effects/base/mmidieffectcommands.h"

#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "storage/xml/fxmlarchive.h"

CM_IMPLEMENT_CLASS(MMidiEffectSetActiveCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiEffectResetCommand, MCommand, 1);

// ---------------------------------------------------------------------------
// MMidiEffectSetActiveCommand

MMidiEffectSetActiveCommand::MMidiEffectSetActiveCommand(PMidiEffectBase* target) : effect(target)
{
    if (!effect) return;
    effect->retain();
    channel = effect->getOwner();
    if (effect->getIsInsert())
        insertIndex = effect->getIndex();
    else
        sendIndex = effect->getIndex();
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
    if (!effect) return;
    effect->retain();
    snapshot = new FMemoryStream;
    FAttributes document;
    auto* state = new FAttributes;
    effect->storeAttributes(*state);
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
        snapshot = new FMemoryStream;
        snapshot->writeRaw(other.snapshot->getData(), static_cast<uint32>(other.snapshot->getSize()));
    }
}

MMidiEffectResetCommand::~MMidiEffectResetCommand()
{
    if (snapshot) snapshot->releaseRef();
    if (effect) effect->releaseRef();
}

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
    effect->notify(message);
    showTrackFxState(true);
}

void MMidiEffectResetCommand::undoIt()
{
    if (!effect || !snapshot) return;
    snapshot->rewind();
    FAttributes document;
    FXmlArchive archive(snapshot, false);
    if (archive.readAttributes(kSnapshotName, document))
        if (FAttributes* state = document.getSubAttributes(kSnapshotName)) effect->restoreAttributes(*state);
    showTrackFxState(false);
}
