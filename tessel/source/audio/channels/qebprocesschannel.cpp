/*
 * Builds one channel's signal path and edits it while audio runs. The path is a linked chain of
 * patchers: input splitter, pre-fader inserts with the EQ and freeze sections, pre splitter,
 * post-fader inserts, post splitter, main output. Slot and panner notices arrive in update(),
 * which turns them into chain edits; most edits pass through runChange(), which keeps the audio
 * thread out, then renews the panner arrangement and the buffers. Relinking happens in
 * insertPatcher() and removePatcher(), which carry the per-speaker routing records over to the new
 * neighbours. Edits that alter the channel's latency also mark the root's processing order dirty.
 * ownerGoing() takes it all down under a root suspension and must run before the lent channel and
 * folders go.
 */
#include "audio/channels/qebprocesschannel.h"

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesscontrolchannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/operators/qebopeq.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/patchers/qeboppatcherrecords.h"
#include "audio/plugins/qebopeffect.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/containers/cmarray.h"

#include <algorithm>
#include <cassert>
#include <utility>

CM_IMPLEMENT_ABSTRACT_CLASS(QebProcessChannel, QebProcessUnit, 1);

namespace
{

// The speaker pointer is used unchecked, so index must lie below getSpeakerCount().
ASpeakerProperty chainSpeakerAt(const ASpeakerArrangement& arrangement, int32 index)
{
    return ASpeakerProperty(arrangement.getSpeaker(index)->getType());
}

// Hands the records of `from` for speaker `speaker` over to `target`'s output list.
void chainAppendOutputs(QebOpPatcher* target, const ASpeakerProperty& speaker, const QebRoutingList& from)
{
    // Reads `from` without emptying it. A caller that means a move has to clear that list itself,
    // or both patchers would feed the same peer.
    for (const auto& record : from)
        target->addOutputConnection(speaker, record->peer, record->peerPin,
                                    ASpeakerProperty(record->peerSpeaker));
}

// In `patcher`'s input lists, records from `oldPeer` at index 0 whose speaker
// `arrangement` has now come from `newPeer`; other records from it go.
void chainRepointInputs(QebOpPatcher* patcher, QebOperator* oldPeer, QebOperator* newPeer,
                        const ASpeakerArrangement* arrangement)
{
    // A patcher that was not linked before has no old peer, so there is nothing to repoint.
    if (!oldPeer) return;
    const ASpeakerArrangement& inputs = *patcher->getInputArrangement(0);
    for (int32 i = 0; i < inputs.getSpeakerCount(); ++i)
    {
        QebRoutingList* list = patcher->getInputConnections(chainSpeakerAt(inputs, i));
        if (!list) continue;
        // The predicate also edits: a record that can stay gets its new peer in place and is kept,
        // which saves erasing and adding it again. With stereo in `arrangement`, a left record at
        // pin 0 is repointed, while a centre record or one at pin 1 is erased. A null newPeer or
        // null arrangement erases every record from oldPeer.
        std::erase_if(*list,
                      [&](const std::unique_ptr<QebSpeakerConnection>& record)
                      {
                          if (record->peer != oldPeer) return false;
                          if (newPeer && arrangement && record->peerPin == 0 &&
                              patcherHasSpeaker(arrangement, record->peerSpeaker))
                          {
                              record->peer = newPeer;
                              return false;
                          }
                          return true;
                      });
    }
}

// The patcher after `patcher` takes its arrangement and lays down its
// defaults against the junction `junction` described before the edit.
void chainFollowNext(QebOpPatcher* patcher, const ASpeakerArrangement& junction)
{
    QebOpPatcher* after = patcher->getNext();
    if (!after) return;
    // Copied before applyArrangement() overwrites it; connectDefaults() needs the state from
    // before the edit.
    const ASpeakerArrangement former(*after->getInputArrangement(0));
    after->applyArrangement(*patcher->getOutputArrangement(0), true);
    after->connectDefaults(junction, former, true);
    after->rebuildRouting();
    after->changed(1);
}

} // namespace

// The inserts folder as the chain reads it: only insert slots count.
class QebProcessChannel::FolderInserts final : public QebProcessChannel::IInserts
{
public:
    explicit FolderInserts(ASlotFolder& folder) : folder(folder) {}

    int32 insertCount() const override { return folder.countSlots(); }
    int32 preFaderInsertCount() const override { return folder.getPreFaderCount(); }
    QebOpPatcher* insertPatcher(int32 index) const override
    {
        // A null slot leads to a null or false answer here and in the getters below, so callers
        // can walk the indexes without testing the slot class.
        const APluginSlot* slot = pluginSlot(index);
        return slot ? slot->getPatcher() : nullptr;
    }
    QebOperator* insertOperator(int32 index) const override
    {
        const APluginSlot* slot = pluginSlot(index);
        return slot ? slot->getOperator() : nullptr;
    }
    bool insertActive(int32 index) const override
    {
        const APluginSlot* slot = pluginSlot(index);
        return slot && slot->isActive();
    }
    bool insertAdoptsArrangement(int32 index) const override
    {
        const APluginSlot* slot = pluginSlot(index);
        return slot && slot->getAdoptArrangement();
    }

private:
    const APluginSlot* pluginSlot(int32 index) const
    {
        // The class is checked by name before the static_cast; an empty index and a slot of
        // another class both read as null.
        ASlot* slot = folder.slotAt(index);
        return slot && slot->isA("APluginSlot") ? static_cast<const APluginSlot*>(slot) : nullptr;
    }

    // Held by reference, so the folder must outlive this object. ownerGoing() resets the object
    // together with insertFolder.
    ASlotFolder& folder;
};

QebProcessChannel::QebProcessChannel(QEBChannel* channelModel, ASlotFolder* insertSlots,
                                     ASlotFolder* sendSlots, QebOperator* eq, QebOperator* panner,
                                     bool listen, bool reserved, ASlotFolder* outputSlots,
                                     ASlotFolder* foldbackSlots)
    : channel(channelModel), insertFolder(insertSlots), sends(sendSlots), outputs(outputSlots),
      foldbacks(foldbackSlots)
{
    if (channel)
    {
        automation = &channel->getAutomation();
        setName(channel->getName());
        automationPlaybackChanged();
    }
    // Without an insert folder `inserts` stays null, and the insert methods treat that as a
    // channel with no inserts.
    if (insertFolder)
    {
        folderInserts = std::make_unique<FolderInserts>(*insertFolder);
        inserts = folderInserts.get();
    }
    // The slot counts are read once, here, and fix the number of sends the splitters are made
    // with. A null folder counts as zero.
    Layout layout;
    layout.sendCount = sends ? sends->countSlots() : 0;
    layout.foldbackCount = foldbacks ? foldbacks->countSlots() : 0;
    layout.outputCount = outputs ? outputs->countSlots() : 0;
    layout.hasListen = listen;
    layout.hasReservedTap = reserved;
    build(layout, eq, panner);
}

// Takes the counts and an insert interface directly, with no channel model and no slot folders.
// This is why methods that reach for the channel or a folder test it for null first.
QebProcessChannel::QebProcessChannel(const Layout& layout, IInserts* insertSlots, QebOperator* eq,
                                     QebOperator* panner)
    : inserts(insertSlots)
{
    build(layout, eq, panner);
}

QebProcessUnit* QebProcessChannel::makeUnit(QEBChannel& channel, const QebChannelDescription& description)
{
    if (description.controlChannel) return QebProcessControlChannel::makeUnit(channel, description);
    auto* unit =
        new QebProcessChannel(&channel, channel.getInserts(), channel.getSends(), channel.getEQOperator(),
                              channel.getPannerOperator(), description.listenPoint, description.recorderPoint,
                              channel.getOutputs(), channel.getFoldbacks());
    // The unit joins the root before the EQ is moved, because setEQPosition() may need getRoot()
    // to stop the audio or to ask for a new order.
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->addChild(unit);
    // build() has already put the EQ behind the last pre-fader insert. A described position
    // outside 0 to preFaderInsertCount is ignored and leaves it there.
    unit->setEQPosition(description.eqPosition);
    return unit;
}

void QebProcessChannel::listenToSlots(bool on)
{
    // The folders may be null, which the loop condition tests along with the index.
    for (ASlotFolder* folder : {insertFolder, sends, outputs, foldbacks})
        for (int32 i = 0; folder && i < folder->countSlots(); ++i)
            if (ASlot* slot = folder->slotAt(i))
            {
                if (on)
                {
                    slot->addDependent(this);
                    slot->setUnit(this);
                }
                else
                {
                    slot->removeDependent(this);
                    // Another unit may have claimed the slot since, so the back pointer is cleared
                    // only while it still names this one.
                    if (slot->getUnit() == this) slot->setUnit(nullptr);
                }
            }
}

void QebProcessChannel::build(const Layout& layout, QebOperator* eq, QebOperator* panner)
{
    hasListen = layout.hasListen;
    reservedTap = layout.hasReservedTap;
    // Negative counts read as zero. The pre and the post splitter get the same number of sends: 8
    // sends and 2 foldbacks make 10 on each.
    const int32 sendOutputs = std::max(layout.sendCount, 0) + std::max(layout.foldbackCount, 0);
    const int32 channelOutputs = std::max(layout.outputCount, 0) + (hasListen ? 1 : 0);

    // The two listen patchers exist only with a listen point, stay outside the chain and are not
    // added as children, so later uses must allow for null.
    if (hasListen)
    {
        preListenPatcher = new QebOpOutputPatcher(kPreListenPatcherName);
        postListenPatcher = new QebOpOutputPatcher(kPostListenPatcherName);
    }

    // The input splitter stands in front of the chain rather than inside a patcher. It is
    // therefore a child of its own, while the other splitters run as section operators or as the
    // channel splitter of their patchers.
    inputSplitter = new QebOpChannelInputSplitter(kInputSplitterName, hasListen ? 1 : 0);
    addChild(inputSplitter);
    inputSplitterPatcher = new QebOpPatcher(kInputSplitterPatcherName);
    addChild(inputSplitterPatcher);

    preSplitter = new QebOpChannelPreSplitter(kPreSplitterName, sendOutputs);
    postSplitter = new QebOpChannelPostSplitter(kPostSplitterName, sendOutputs);
    preSplitterPatcher = new QebOpPatcher(kPreSplitterPatcherName);
    postSplitterPatcher = new QebOpPatcher(kPostSplitterPatcherName);
    addChild(preSplitterPatcher);
    addChild(postSplitterPatcher);

    outputSplitter = new QebOpChannelPostSplitter(kOutputSplitterName, channelOutputs);
    mainOutputPatcher = new QebOpOutputSplitterPatcher(kMainOutputPatcherName);
    addChild(mainOutputPatcher);

    // This is the fixed skeleton. The four patchers stay linked in this order for the life of the
    // unit; inserts, EQ and freeze go in between them.
    QebOpPatcher* order[] = {inputSplitterPatcher, preSplitterPatcher, postSplitterPatcher,
                             mainOutputPatcher};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
    {
        order[i]->setNext(order[i + 1]);
        order[i + 1]->setPrevious(order[i]);
    }

    preSplitterPatcher->setSectionOperator(preSplitter, false, true);
    postSplitterPatcher->setSectionOperator(postSplitter, false, true);
    mainOutputPatcher->setChannelSplitter(outputSplitter);
    pannerOperator = panner;
    if (panner)
    {
        mainOutputPatcher->setSectionOperator(panner, false, true);
        // As a dependent, this unit hears of the panner through update().
        panner->addDependent(this);
    }

    // Needs the input, post and output splitters, which all exist by now.
    setMeterSource(kMeterOutput);
    // Has to be known before setEQ(), because patcherBeforeInsert() uses it to tell pre-fader from
    // post-fader indexes.
    if (inserts) preFaderInsertCount = std::max(inserts->preFaderInsertCount(), 0);
    listenToSlots(true);
    // Behind the last pre-fader insert. With 3 of them the EQ starts at position 3, directly in
    // front of the pre splitter.
    eqPosition = preFaderInsertCount;
    setEQ(eq);
    // Freezing starts out covering all pre-fader inserts: with 3 of them the freeze sits behind
    // index 2. With none, the position keeps its initial value.
    if (preFaderInsertCount > 0) freezePosition = preFaderInsertCount - 1;
}

QebProcessChannel::~QebProcessChannel()
{
    // Virtual dispatch does not reach a derived class from a destructor; the qualified name makes
    // that plain.
    QebProcessChannel::ownerGoing();
}

void QebProcessChannel::ownerGoing()
{
    // A null input splitter means the teardown has already run, so the owner may call this early
    // and the destructor may call it again.
    if (!inputSplitter) return;
    // The audio thread must be out of the graph before anything goes: a
    // running root still holds this unit in its order.
    QebProcessRoot* root = getRoot();
    if (root) root->suspend();
    assert(!root || root->isSuspended());

    // Asks the patcher for the operator it holds now, since that is where build() and
    // setPannerOperator() registered this unit.
    if (QebOperator* current = mainOutputPatcher->getSectionOperator()) current->removeDependent(this);
    // Insert patchers belong to their slots: they leave the chain unlinked.
    for (QebOpPatcher* patcher : chain())
        if (patcher != inputSplitterPatcher && patcher != preSplitterPatcher &&
            patcher != postSplitterPatcher && patcher != mainOutputPatcher && patcher != eqPatcher &&
            patcher != freezePatcher)
            patcher->resetRouting();
    // The children are removed while the patcher pointers are still valid; the references this
    // unit got from `new` are given back only afterwards.
    removeAllChildren();
    listenToSlots(false);

    // The EQ and freeze patchers are made on demand and may be null.
    for (QebOpPatcher* patcher : {inputSplitterPatcher, preSplitterPatcher, postSplitterPatcher,
                                  static_cast<QebOpPatcher*>(mainOutputPatcher), eqPatcher, freezePatcher})
        if (patcher) patcher->releaseRef();
    inputSplitter->releaseRef();
    for (QebOperator* op : {static_cast<QebOperator*>(preSplitter), static_cast<QebOperator*>(postSplitter),
                            static_cast<QebOperator*>(outputSplitter)})
        op->releaseRef();
    if (preListenPatcher) preListenPatcher->releaseRef();
    if (postListenPatcher) postListenPatcher->releaseRef();
    inputSplitterPatcher = preSplitterPatcher = postSplitterPatcher = eqPatcher = freezePatcher = nullptr;
    mainOutputPatcher = nullptr;
    preListenPatcher = postListenPatcher = nullptr;
    inputSplitter = nullptr;
    preSplitter = nullptr;
    postSplitter = outputSplitter = nullptr;
    // Whatever the channel lent goes with it: nothing may point there once it is gone.
    channel = nullptr;
    automation = nullptr;
    // Called again once the automation pointer is null, so that the playback state follows the
    // loss of the automation.
    automationPlaybackChanged();
    insertFolder = sends = outputs = foldbacks = nullptr;
    inserts = nullptr;
    // FolderInserts refers to the insert folder, so it goes along with the folder pointer;
    // `inserts` pointed at it and has been cleared just before.
    folderInserts.reset();
    source = eqOperator = pannerOperator = nullptr;
    blockEq = nullptr;
    preListenOperator = postListenOperator = nullptr;
    blockSourceBus = blockFreezeBus = nullptr;
    preAutomationSlots.clear();
    postAutomationSlots.clear();
    destinations.clear();
    effectDestinations.clear();

    // Leaving the root comes last and still under the suspension, so the root does not run again
    // with this unit among its children. `root` was fetched at the top and needs no member cleared
    // above.
    if (root)
    {
        root->removeChild(this);
        root->markOrderDirty();
        root->resumeLater();
    }
}

// ---------------------------------------------------------------------------
// Notices

void QebProcessChannel::update(CmObject* sender, int32 message)
{
    if (sender && sender->isA("ASlot"))
    {
        auto* slot = static_cast<ASlot*>(sender);
        // The folder decides the meaning of a message: slots of the insert folder speak the insert
        // messages, other slots go to routingMessage().
        if (insertFolder && slot->getFolder() == insertFolder)
            insertMessage(insertFolder->indexOf(slot), message);
        else
            routingMessage(slot, message);
        return;
    }
    switch (message)
    {
    case 100000:
        setPannerOperator(nullptr);
        break;
    case 100001:
        if (sender && sender->isA("QebOpEffect"))
        {
            auto* op = static_cast<QebOperator*>(sender);
            // Taken out and put in as two edits, so the section passes through empty even when the
            // sender is the operator it already holds.
            setPannerOperator(nullptr);
            setPannerOperator(op);
        }
        break;
    default:
        break;
    }
}

void QebProcessChannel::routingChanged(QebOpPatcher* patcher)
{
    refreshPatcher(patcher);
}

// ---------------------------------------------------------------------------
// Routes to buses

QebOpBus* QebProcessChannel::getSourceBus()
{
    // Null also when the source is an operator of another class, so a null answer does not prove
    // that the channel has no source.
    return source && source->isA("QebOpBus") ? static_cast<QebOpBus*>(source) : nullptr;
}

QebOpBus* QebProcessChannel::getMainOutputBus()
{
    return mainOutputPatcher->getOutputBus();
}

void QebProcessChannel::clearOutputBusSelector()
{
    // A unit built from a Layout has no channel model; the selector calls do nothing there.
    if (channel) channel->getOutputBusValue().setBusId(0, true);
}

void QebProcessChannel::touchInputBusSelector()
{
    if (channel) channel->getInputBusValue().touch();
}

void QebProcessChannel::touchOutputBusSelector()
{
    if (channel) channel->getOutputBusValue().touch();
}

QebOpBus* QebProcessChannel::getListenTargetBus()
{
    return postListenPatcher ? postListenPatcher->getOutputBus() : nullptr;
}

ASlotFolder* QebProcessChannel::folderOf(Folder folder) const
{
    switch (folder)
    {
    case kSends:
        return sends;
    case kOutputs:
        return outputs;
    case kFoldbacks:
        return foldbacks;
    }
    // Reached only by a value outside the enum; callers treat the null like a missing folder.
    return nullptr;
}

ASendSlot* QebProcessChannel::sendSlotAt(Folder folder, int32 index) const
{
    ASlotFolder* slots = folderOf(folder);
    ASlot* slot = slots ? slots->slotAt(index) : nullptr;
    // A slot of another class gives null, so the slot methods below skip it just as they skip an
    // index with no slot.
    return slot && slot->isA("ASendSlot") ? static_cast<ASendSlot*>(slot) : nullptr;
}

int32 QebProcessChannel::slotCount(Folder folder)
{
    ASlotFolder* slots = folderOf(folder);
    return slots ? slots->countSlots() : 0;
}

QebOpBus* QebProcessChannel::slotTargetBus(Folder folder, int32 index)
{
    ASendSlot* slot = sendSlotAt(folder, index);
    return slot ? slot->getTargetBus() : nullptr;
}

void QebProcessChannel::clearSlotBus(Folder folder, int32 index)
{
    if (ASendSlot* slot = sendSlotAt(folder, index)) slot->setTargetBus(0);
}

void QebProcessChannel::touchSlotBus(Folder folder, int32 index)
{
    if (ASendSlot* slot = sendSlotAt(folder, index)) slot->getOutputBusValue().touch();
}

void QebProcessChannel::refreshSlotDestination(Folder folder, int32 index)
{
    if (ASendSlot* slot = sendSlotAt(folder, index)) slot->refreshTarget();
}

// ---------------------------------------------------------------------------
// Published operations

void QebProcessChannel::setInputFactor(float factor)
{
    // This and the setters for fader, mute and send mute write straight to the splitters without
    // runChange(). They need the splitters alive, which holds until ownerGoing() clears the
    // pointers.
    inputSplitter->setInputGain(factor);
}

float QebProcessChannel::getInputFactor() const
{
    return inputSplitter->getInputGain();
}

void QebProcessChannel::setFaderGain(float gain)
{
    preSplitter->setFaderGain(gain);
}

float QebProcessChannel::getFaderGain() const
{
    return preSplitter->getFaderGain();
}

void QebProcessChannel::setMuted(bool state)
{
    preSplitter->setMuted(state);
}

bool QebProcessChannel::isMuted() const
{
    return preSplitter->isMuted();
}

void QebProcessChannel::setMutePreSends(bool state)
{
    preSplitter->setMutePreFaderSends(state);
}

bool QebProcessChannel::getMutePreSends() const
{
    return preSplitter->getMutePreFaderSends();
}

void QebProcessChannel::setListenOn(bool on)
{
    // The atomic makes the flag itself readable from another thread; relaxed order gives no
    // promise about other data written around it.
    listenOn.store(on, std::memory_order_relaxed);
    enableListen(on);
}

void QebProcessChannel::setClickEnabled(bool on)
{
    // Kept in the unit whatever the output bus is. A bus of another class is told nothing, but the
    // stored value remains; the click levels work the same way.
    clickOn.store(on, std::memory_order_relaxed);
    QebOpBus* bus = mainOutputPatcher->getOutputBus();
    if (bus && bus->isA("QebOpDroskOutputBus")) static_cast<QebOpDroskOutputBus*>(bus)->setClickEnabled(on);
}

void QebProcessChannel::setClickLevels(float left, float right)
{
    clickLevels.store(left, right);
    QebOpBus* bus = mainOutputPatcher->getOutputBus();
    if (bus && bus->isA("QebOpDroskOutputBus"))
        static_cast<QebOpDroskOutputBus*>(bus)->setClickLevels(left, right);
}

void QebProcessChannel::setMeterSource(int32 kind)
{
    // At most one of the three meters is on, and an unknown kind switches all of them off. The
    // choice depends on `frozen`, so this must be called again after that flag changes. For
    // kMeterInput on a frozen channel the input meter goes off and the post meter on.
    meterSource = kind;
    // A frozen channel has no live input: its input meter shows the post splitter.
    const bool inputMeter = kind == kMeterInput && !frozen;
    inputSplitter->setMetering(inputMeter);
    postSplitter->setMetering(kind == kMeterPost || (kind == kMeterInput && frozen));
    outputSplitter->setMetering(kind == kMeterOutput);
}

QebOpPatcher* QebProcessChannel::firstInsertPatcher() const
{
    // Gives the patcher that the first insert follows, not the insert's own: the EQ at position 0
    // stands before all inserts, otherwise the input splitter's patcher does.
    return eqPatcher && eqPosition == 0 ? eqPatcher : inputSplitterPatcher;
}

// ---------------------------------------------------------------------------
// The change bracket

void QebProcessChannel::runChange(const std::function<void()>& change)
{
    // True means the unit is stopped and the edit can go ahead. The panner comes before the
    // buffers because handing it an arrangement can remake its pins. Both are finished before
    // endChange() lets the unit run.
    if (beginChange())
    {
        change();
        handPannerArrangement();
        updateBuffers();
        endChange();
        return;
    }
    // The unit's thread did not let go in time. Dropping the edit would
    // leave the model holding what the engine never runs: make it with the
    // whole root stopped instead.
    QebProcessRoot* root = getRoot();
    // Counts the edits that had to stop the whole root.
    ++suspendedChanges;
    root->suspend();
    if (!isStopped()) stop();
    change();
    handPannerArrangement();
    updateBuffers();
    root->resume();
}

void QebProcessChannel::handPannerArrangement()
{
    QebCtrlPanner* device = channel ? channel->getPanner() : nullptr;
    // Skips a device whose operator is not the one in the chain. The handingPanner flag stops a
    // second entry if setBusArrangement() or changed() leads back here.
    if (handingPanner || !device || !pannerOperator || device->getOperator() != pannerOperator) return;
    // The input side is what the patcher in front of the main output delivers, so this must run
    // after the chain has its new links and arrangements.
    QebOpPatcher* before = mainOutputPatcher ? mainOutputPatcher->getPrevious() : nullptr;
    const ASpeakerArrangement* input = before ? before->getOutputArrangement(0) : nullptr;
    const ASpeakerArrangement* output =
        mainOutputPatcher ? mainOutputPatcher->getInputArrangement(0) : nullptr;
    // Nothing is handed over until both sides have speakers, for instance before a source has
    // given the chain any.
    if (!input || !output || input->getSpeakerCount() == 0 || output->getSpeakerCount() == 0) return;
    // Both sides must match the last handover to skip it. After mono to stereo, the same pair
    // returns here, while stereo to stereo is handed over anew. This spares the panner from
    // remaking its pins on every edit.
    if (pannerArrangementHanded && input->isSameAs(handedPannerInput) && output->isSameAs(handedPannerOutput))
        return;
    // Copied first: the two pointers lead into the patchers, which the calls below may change.
    handedPannerInput.assign(*input);
    handedPannerOutput.assign(*output);
    pannerArrangementHanded = true;
    handingPanner = true;
    CmArray inputs;
    CmArray outputs;
    inputs.ownership = outputs.ownership = 1;
    inputs.add(new ASpeakerArrangement(handedPannerInput));
    outputs.add(new ASpeakerArrangement(handedPannerOutput));
    device->setBusArrangement(&inputs, &outputs);
    // The arrays carry the arrangements only for the length of the call and are emptied straight
    // after it.
    inputs.removeAll();
    outputs.removeAll();
    // The operator's pins were made anew: the patcher connects them again.
    mainOutputPatcher->rebuildRouting();
    mainOutputPatcher->changed(1);
    handingPanner = false;
}

void QebProcessChannel::requestReorder()
{
    if (QebProcessRoot* root = getRoot()) root->markOrderDirty();
}

void QebProcessChannel::checkLatencyChange()
{
    endChange();
    const int64 latency = getLatency();
    // A latency notice that leaves the channel's total as it was needs no new order in the root.
    if (latency == lastLatency) return;
    lastLatency = latency;
    requestReorder();
}

// ---------------------------------------------------------------------------
// Chain editing

void QebProcessChannel::insertPatcher(QebOpPatcher* x, QebOpPatcher* p, QebOpPatcher* n,
                                      bool nextAdoptsArrangement)
{
    // Moves x, or links it for the first time, between p and n; the callers pass p->getNext() as
    // n. The guards keep x from being linked to itself and make a repeated request harmless, since
    // x already behind p changes nothing.
    if (!x || !p || x == p || x == n || x->getPrevious() == p) return;
    QebOpPatcher* oldPrevious = x->getPrevious();
    QebOpPatcher* oldNext = x->getNext();

    // 1. What X fed, by speaker; X's outputs start empty.
    const ASpeakerArrangement a(*p->getOutputArrangement(0));
    // The copies keep the state before the edit, as applyArrangement() overwrites the originals. a
    // is p's output, x0 the former input of x, b1 the output of its old previous, b2 the input of
    // its old next, b3 the former input of n. c, read later, is what x puts out in its new place.
    const ASpeakerArrangement x0(*x->getInputArrangement(0));
    std::vector<std::pair<int32, QebRoutingList>> fed;
    const ASpeakerArrangement xOutputs(*x->getOutputArrangement(0));
    for (int32 i = 0; i < xOutputs.getSpeakerCount(); ++i)
        if (QebRoutingList* list = x->getOutputConnections(chainSpeakerAt(xOutputs, i));
            list && !list->empty())
        {
            // The speaker type is stored with the records because x may have other speakers after
            // step 4. Clearing the list afterwards leaves it empty for certain, whatever state the
            // move left behind.
            fed.emplace_back(xOutputs.getSpeaker(i)->getType(), std::move(*list));
            list->clear();
        }

    // 2. Unlink.
    ASpeakerArrangement b1;
    ASpeakerArrangement b2;
    // For a patcher new to the chain there is no old neighbour: b1 and b2 stay empty and steps 6,
    // 9 and 10 are skipped.
    if (oldPrevious)
    {
        b1.assign(*oldPrevious->getOutputArrangement(0));
        oldPrevious->setNext(nullptr);
    }
    if (oldNext)
    {
        b2.assign(*oldNext->getInputArrangement(0));
        oldNext->setPrevious(nullptr);
    }

    // 3. Link between P and N.
    ASpeakerArrangement b3;
    // The neighbours may overlap. In P-A-X-B, moving x behind P makes A both n and the old
    // previous: this step gives P-X-A, and step 9 then links A to B. Moving one place towards the
    // output makes p the old next in the same way. So steps 9 and 10 must stay behind this one.
    x->setPrevious(p);
    p->setNext(x);
    x->setNext(n);
    if (n)
    {
        b3.assign(*n->getInputArrangement(0));
        n->setPrevious(x);
    }

    // 4. X takes P's arrangement.
    x->applyArrangement(a, false);
    // Read only after the arrangement is applied, since the output of x can differ from a.
    const ASpeakerArrangement c(*x->getOutputArrangement(0));

    // 5. P's junction towards N becomes X's.
    for (int32 i = 0; i < a.getSpeakerCount(); ++i)
    {
        const ASpeakerProperty speaker = chainSpeakerAt(a, i);
        if (QebRoutingList* list = p->getOutputConnections(speaker))
        {
            chainAppendOutputs(x, speaker, *list);
            // Emptied so that p stops feeding n directly; step 6 may fill the list again with the
            // records that lead to x.
            list->clear();
        }
    }

    // 6. The junction in front of X moves to P.
    if (oldPrevious)
        for (int32 i = 0; i < b1.getSpeakerCount(); ++i)
        {
            const ASpeakerProperty speaker = chainSpeakerAt(b1, i);
            QebRoutingList* list = oldPrevious->getOutputConnections(speaker);
            if (!list) continue;
            // Speakers that p does not have are dropped. If the old previous fed left, right and
            // centre and p carries only left and right, the centre records end here.
            if (patcherHasSpeaker(&a, speaker.getType())) chainAppendOutputs(p, speaker, *list);
            list->clear();
        }

    // 7. X's inputs now come from P.
    chainRepointInputs(x, oldPrevious, p, &a);
    // Runs after the repointing, so it sees the kept records and the former inputs x0 when it lays
    // down defaults.
    x->connectDefaults(b1, x0, true);

    // 8. N's inputs now come from X.
    if (n)
    {
        n->applyArrangement(c, false);
        chainRepointInputs(n, p, x, &c);
        n->connectDefaults(a, b3, true);
    }

    // 9. The old neighbours close the gap: OP feeds what X fed.
    if (oldPrevious)
    {
        oldPrevious->setNext(oldNext);
        // The flag chooses which side of the gap adapts. When false, the old previous takes c, the
        // new output of x; when true, the old next takes b1 in step 10. setEQPosition() passes
        // true when the EQ moves to a higher position.
        if (!nextAdoptsArrangement)
        {
            oldPrevious->applyArrangement(c, false);
            if (QebOpPatcher* before = oldPrevious->getPrevious())
                oldPrevious->connectDefaults(*before->getOutputArrangement(0), b1, true);
        }
        const ASpeakerArrangement opOutputs(*oldPrevious->getOutputArrangement(0));
        // A saved record returns only if the old previous puts out that speaker and x used to take
        // it in; otherwise nothing would deliver a signal for it.
        for (auto& [code, records] : fed)
            if (patcherHasSpeaker(&opOutputs, code) && patcherHasSpeaker(&x0, code))
                chainAppendOutputs(oldPrevious, ASpeakerProperty(code), records);
    }

    // 10. The old next follows OP. B1 and B2 describe its own junction, so
    // it lays down the default routing for them.
    if (oldNext)
    {
        oldNext->setPrevious(oldPrevious);
        if (nextAdoptsArrangement)
        {
            oldNext->applyArrangement(b1, false);
            oldNext->connectDefaults(b1, b2, true);
        }
        // With no old previous the arrangement is null too, and the old next then loses all its
        // records from x.
        chainRepointInputs(oldNext, x, oldPrevious,
                           oldPrevious ? oldPrevious->getOutputArrangement(0) : nullptr);
        oldNext->rebuildRouting();
        chainFollowNext(oldNext, b2);
        oldNext->changed(1);
    }

    // 11. N's side.
    if (n)
    {
        n->rebuildRouting();
        chainFollowNext(n, b3);
        n->changed(1);
    }

    // 12.
    x->rebuildRouting();
}

void QebProcessChannel::removePatcher(QebOpPatcher* x)
{
    if (!x) return;
    QebOpPatcher* p = x->getPrevious();
    // With nothing in front, x is not in the chain and there is no gap to close. Removing it a
    // second time therefore only resets it.
    if (!p)
    {
        x->resetRouting();
        x->changed(1);
        return;
    }

    // P now feeds what X fed.
    const ASpeakerArrangement a(*p->getOutputArrangement(0));
    const ASpeakerArrangement xOutputs(*x->getOutputArrangement(0));
    for (int32 i = 0; i < xOutputs.getSpeakerCount(); ++i)
    {
        const ASpeakerProperty speaker = chainSpeakerAt(xOutputs, i);
        QebRoutingList* list = p->getOutputConnections(speaker);
        if (!list) continue;
        // The records towards x are replaced by those x held for the same speaker. A speaker that
        // p lacks is skipped, so what x fed from it is lost.
        list->clear();
        if (QebRoutingList* fed = x->getOutputConnections(speaker)) chainAppendOutputs(p, speaker, *fed);
    }

    QebOpPatcher* n = x->getNext();
    p->setNext(n);
    if (!n)
    {
        x->resetRouting();
        x->changed(1);
        return;
    }

    // Taken before n adopts p's arrangement, because connectDefaults() compares with the old
    // inputs.
    const ASpeakerArrangement d(*n->getInputArrangement(0));
    n->setPrevious(p);
    x->setNext(nullptr);
    n->applyArrangement(a, true);
    chainRepointInputs(n, x, p, &a);
    n->connectDefaults(a, d, true);
    n->rebuildRouting();
    n->changed(1);

    // Reset last: the output lists of x were still being read while p took them over.
    x->resetRouting();
    x->changed(1);
}

// Finds the patcher a section at `index` has to follow. An index at or past preFaderInsertCount
// starts from the pre splitter's patcher, so for index equal to that count the answer is the pre
// splitter itself. Callers placing a pre-fader section must then step back to its previous.
QebOpPatcher* QebProcessChannel::patcherBeforeInsert(int32 index) const
{
    if (!inserts) return nullptr;
    QebOpPatcher* candidate = nullptr;
    int32 from = 0;
    if (index >= preFaderInsertCount)
    {
        candidate = preSplitterPatcher;
        from = preFaderInsertCount;
    }
    else
    {
        candidate = firstInsertPatcher();
    }
    for (int32 i = from; i < index; ++i)
    {
        // Slots without a patcher or operator are passed over. The three tests follow the order in
        // the chain: insert, then freeze, then EQ. With 3 pre-fader inserts, the EQ at 1 and index
        // 2, the candidate goes from insert 0 to the EQ and ends at insert 1.
        if (QebOpPatcher* patcher = inserts->insertPatcher(i); patcher && patcher->getSectionOperator())
            candidate = patcher;
        if (freezePatcher && i == freezePosition) candidate = freezePatcher;
        if (eqPatcher && i + 1 == eqPosition) candidate = eqPatcher;
    }
    return candidate;
}

std::vector<QebOpPatcher*> QebProcessChannel::chain() const
{
    std::vector<QebOpPatcher*> patchers;
    for (QebOpPatcher* patcher = inputSplitterPatcher; patcher; patcher = patcher->getNext())
    {
        // A broken link must not loop for ever.
        if (std::find(patchers.begin(), patchers.end(), patcher) != patchers.end()) break;
        patchers.push_back(patcher);
    }
    return patchers;
}

// ---------------------------------------------------------------------------
// Source, panner, main output

void QebProcessChannel::setSource(QebOperator* op)
{
    if (source) removeChild(source);
    source = op;
    // Stays empty for a null source, which then empties the input splitter's arrangement as well.
    ASpeakerArrangement arrangement;
    if (op)
    {
        addChild(op);
        if (const ASpeakerArrangement* output = op->getOutputArrangement(0)) arrangement.assign(*output);
    }
    ASpeakerArrangement input(arrangement);
    ASpeakerArrangement output(arrangement);
    inputSplitter->setArrangement(input, output);
    // Propagated, so the chain behind carries the source's speakers.
    inputSplitterPatcher->applyArrangement(arrangement, true);
    if (op)
        for (int32 i = 0; i < arrangement.getSpeakerCount(); ++i)
        {
            const ASpeakerProperty speaker = chainSpeakerAt(arrangement, i);
            // Cleared first, so that setting a source again does not add a second record for the
            // same speaker.
            if (QebRoutingList* list = inputSplitterPatcher->getInputConnections(speaker)) list->clear();
            inputSplitterPatcher->addInputConnection(speaker, inputSplitter, 0, speaker);
            inputSplitter->connectInput(0, speaker, op, 0, speaker);
        }
    inputSplitterPatcher->rebuildRouting();
    handPannerArrangement();
    updateBuffers();
    requestReorder();
}

void QebProcessChannel::setPannerOperator(QebOperator* op)
{
    runChange(
        [&]
        {
            // The old operator is disabled and let go before the new one is set, so this unit
            // hears only from the panner in use. A null op leaves the section empty.
            if (QebOperator* current = mainOutputPatcher->getSectionOperator())
            {
                current->setEnabled(false);
                current->removeDependent(this);
            }
            mainOutputPatcher->setSectionOperator(op, false, true);
            pannerOperator = op;
            if (op)
            {
                op->setEnabled(true);
                op->addDependent(this);
            }
            collectEffectDestinations();
        });
}

void QebProcessChannel::setMainOutputArrangement(const ASpeakerArrangement& arrangement)
{
    // The block walks the main output patcher and the bus it feeds reads its
    // buffers from another unit: only a root suspension keeps both out.
    QebProcessRoot* root = getRoot();
    if (root) root->suspend();
    mainOutputPatcher->applyArrangement(arrangement, false);
    mainOutputPatcher->rebuildRouting();
    mainOutputPatcher->changed(1);
    // Both lists are gathered again after the routing is rebuilt and while the root is still
    // suspended.
    collectDestinations();
    collectEffectDestinations();
    handPannerArrangement();
    updateBuffers();
    requestReorder();
    if (root) root->resumeLater();
}

// ---------------------------------------------------------------------------
// Inserts

bool QebProcessChannel::isInsertIndex(int32 index) const
{
    // Indexes come in with slot notices and may be stale or negative; the insert methods check
    // them here before asking for a patcher.
    return inserts && index >= 0 && index < inserts->insertCount();
}

void QebProcessChannel::updateInsert(int32 index, bool removing)
{
    QebOpPatcher* patcher = isInsertIndex(index) ? inserts->insertPatcher(index) : nullptr;
    if (!patcher) return;
    bool linked = false;
    // Set and read across the lambda, which works because runChange() calls it exactly once before
    // returning, on either path.
    bool auxConnected = false;
    int64 latency = 0;
    runChange(
        [&]
        {
            QebOperator* op = inserts->insertOperator(index);
            // A slot that has lost its operator is taken out just like one reported as removed.
            if (op && !removing)
            {
                patcher->setEnabled(inserts->insertActive(index));
                if (QebOpPatcher* before = patcherBeforeInsert(index))
                {
                    // If the patcher already follows `before`, this returns at once and the lines
                    // below only renew the operator.
                    insertPatcher(patcher, before, before->getNext(), false);
                    addChild(patcher);
                    patcher->setSectionOperator(op, inserts->insertAdoptsArrangement(index), true);
                    linked = true;
                    // An auxiliary bus with sources takes signal from elsewhere, so the processing
                    // order can matter even when the latency is unchanged.
                    for (int32 i = 0; i < op->auxBusCount(); ++i)
                        if (QebOperator* aux = op->auxBusAt(i);
                            aux && aux->isA("QebOpBus") && static_cast<QebOpBus*>(aux)->sourceCount() > 0)
                            auxConnected = true;
                }
            }
            else
            {
                removePatcher(patcher);
                removeChild(patcher);
            }
            activePluginCount = countActivePlugins();
            // The block reads the offsets: new ones are handed out before
            // the unit runs again, unless a new order hands them out anyway.
            latency = getLatency();
            if (linked && latency == lastLatency && !auxConnected) distributeDelayOffsets();
        });
    // Either reason calls for a new order. Loading a plugin that moves the total from 0 to 256
    // samples comes here, while one that adds none has had its offsets handed out inside the
    // bracket.
    if (latency != lastLatency || auxConnected)
    {
        lastLatency = latency;
        requestReorder();
    }
}

void QebProcessChannel::setInsertActive(int32 index)
{
    QebOpPatcher* patcher = isInsertIndex(index) ? inserts->insertPatcher(index) : nullptr;
    if (!patcher) return;
    const bool active = inserts->insertActive(index);
    // Stops before the bracket, so a repeated notice does not interrupt the audio.
    if (active == patcher->isEnabled()) return;
    runChange(
        [&]
        {
            patcher->setEnabled(active);
            patcher->rebuildRouting();
            activePluginCount = countActivePlugins();
        });
}

void QebProcessChannel::attachInsertOperator(int32 index)
{
    QebOpPatcher* patcher = isInsertIndex(index) ? inserts->insertPatcher(index) : nullptr;
    if (!patcher) return;
    runChange(
        [&]
        {
            // Fills the section only and does not link the patcher: detachInsertOperator() leaves
            // it in the chain, so an operator that comes back finds its old place.
            patcher->setSectionOperator(inserts->insertOperator(index),
                                        inserts->insertAdoptsArrangement(index), true);
        });
    const int64 latency = getLatency();
    // Compared after the edit, as the operator that came back may bring its latency with it.
    if (latency != lastLatency)
    {
        lastLatency = latency;
        requestReorder();
    }
}

void QebProcessChannel::detachInsertOperator(int32 index)
{
    QebOpPatcher* patcher = isInsertIndex(index) ? inserts->insertPatcher(index) : nullptr;
    if (!patcher) return;
    runChange([&] { patcher->setSectionOperator(nullptr, false, true); });
}

void QebProcessChannel::refreshInsertPatcher(int32 index)
{
    refreshPatcher(isInsertIndex(index) ? inserts->insertPatcher(index) : nullptr);
}

void QebProcessChannel::refreshPatcher(QebOpPatcher* patcher)
{
    if (!patcher) return;
    runChange([&] { patcher->rebuildRouting(); });
}

int32 QebProcessChannel::countActivePlugins() const
{
    if (!inserts) return 0;
    int32 count = 0;
    // Counts slots that have a patcher, an operator and are switched on. Of 4 slots with one empty
    // and one switched off, 2 count.
    for (int32 i = 0; i < inserts->insertCount(); ++i)
        if (inserts->insertPatcher(i) && inserts->insertOperator(i) && inserts->insertActive(i)) ++count;
    return count;
}

void QebProcessChannel::insertMessage(int32 index, int32 message)
{
    switch (message)
    {
    case kInsertPluginSet:
        updateInsert(index, false);
        break;
    case kInsertPluginRemoved:
        updateInsert(index, true);
        break;
    case kInsertActiveSwitched:
        setInsertActive(index);
        break;
    case kInsertLatencyChanged:
        // Needs no index, because the comparison is on the latency of the whole channel.
        checkLatencyChange();
        break;
    case kInsertOperatorGoing:
        detachInsertOperator(index);
        break;
    case kInsertOperatorAvailable:
        attachInsertOperator(index);
        break;
    case kInsertConnectionsChanged:
        refreshInsertPatcher(index);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// EQ

void QebProcessChannel::setEQ(QebOperator* op)
{
    auto change = [&]
    {
        if (op && !eqPatcher)
        {
            QebOpPatcher* before = patcherBeforeInsert(eqPosition);
            // A position equal to preFaderInsertCount yields the pre splitter's patcher. Stepping
            // back keeps the EQ in front of the fader; in a channel still without inserts it lands
            // behind the input splitter's patcher.
            if (before == preSplitterPatcher) before = before->getPrevious();
            if (before)
            {
                eqPatcher = new QebOpPatcher(kEqPatcherName);
                addChild(eqPatcher);
                insertPatcher(eqPatcher, before, before->getNext(), false);
                eqPatcher->changed(1);
            }
        }
        if (op && eqPatcher) eqPatcher->setSectionOperator(op, false, true);
        if (!op && eqPatcher) dropOwnPatcher(eqPatcher);
        // Stays null if no patcher could be placed, so the operator is never recorded without a
        // section to run it.
        eqOperator = eqPatcher ? op : nullptr;
        // A typed pointer that is set only for a QebOpEQ; any other operator still runs in the
        // section but leaves this null.
        blockEq = eqOperator && eqOperator->isA("QebOpEQ") ? static_cast<QebOpEQ*>(eqOperator) : nullptr;
    };
    // Built before the buffers exist: no buffer update and no latency test.
    if (beginChange())
    {
        change();
        endChange();
        return;
    }
    QebProcessRoot* root = getRoot();
    ++suspendedChanges;
    root->suspend();
    change();
    root->resume();
}

void QebProcessChannel::setEQPosition(int32 index)
{
    // The EQ is a pre-fader section: a place behind the pre splitter would
    // take it past the fader, and one past the folder has no insert to follow.
    if (!eqPatcher || index == eqPosition || index < 0 || index > preFaderInsertCount) return;
    runChange(
        [&]
        {
            QebOpPatcher* before = patcherBeforeInsert(index);
            if (before == preSplitterPatcher) before = before->getPrevious();
            // The search can end at the EQ itself. With the EQ at 1, slot 1 empty and index 2,
            // nothing lies in between: insertPatcher() sees x equal to p and returns, and only the
            // number changes.
            if (before) insertPatcher(eqPatcher, before, before->getNext(), index > eqPosition);
            eqPatcher->changed(1);
            // Set after the move, because patcherBeforeInsert() must see where the EQ still stands
            // while it searches.
            eqPosition = index;
            // The block reads the offsets: they are handed out before the
            // unit runs again, unless a new order hands them out anyway.
            if (!eqOperator || eqOperator->getLatencySamples() < 1) distributeDelayOffsets();
        });
    if (eqOperator && eqOperator->getLatencySamples() >= 1) requestReorder();
}

// ---------------------------------------------------------------------------
// Freeze

void QebProcessChannel::dropOwnPatcher(QebOpPatcher*& patcher)
{
    if (!patcher) return;
    QebOpPatcher* gone = patcher;
    // The parameter is a reference to the member, which is cleared first so that nothing called
    // below finds a patcher on its way out. The reference is released last, as both removals still
    // use the object. Only for patchers this unit made; insert patchers belong to their slots.
    patcher = nullptr;
    removePatcher(gone);
    removeChild(gone);
    gone->releaseRef();
}

void QebProcessChannel::createFreezePatcher()
{
    // An existing one goes first, which also clears freezePatcher so that the search below cannot
    // return it.
    removeFreezePatcher();
    QebOpPatcher* after = nullptr;
    if (inserts && isInsertIndex(freezePosition))
        if (QebOpPatcher* insert = inserts->insertPatcher(freezePosition);
            insert && insert->getSectionOperator())
            after = insert;
    // With freezePosition 2, slot 2 empty, slot 1 filled and the EQ not between them, the freeze
    // goes behind slot 1.
    if (!after) after = patcherBeforeInsert(freezePosition);
    // Without inserts the freeze sits right in front of the pre splitter.
    if (!after || after == preSplitterPatcher) after = preSplitterPatcher->getPrevious();
    freezePatcher = new QebOpPatcher(kFreezePatcherName);
    addChild(freezePatcher);
    insertPatcher(freezePatcher, after, after->getNext(), false);
}

void QebProcessChannel::removeFreezePatcher()
{
    dropOwnPatcher(freezePatcher);
}

void QebProcessChannel::setFreezePlayer(QebOperator* player, int32 meterPosition, int32 listenPosition)
{
    runChange(
        [&]
        {
            if (player)
            {
                // Must come before setMeterSource(), which reads the flag to move the input meter
                // to the post splitter.
                frozen = true;
                // A patcher already in place is reused and just gets the new player.
                if (!freezePatcher) createFreezePatcher();
                freezePatcher->setSectionOperator(player, false, true);
            }
            else
            {
                frozen = false;
                removeFreezePatcher();
            }
            // Position 0 is the input, 2 the post splitter, and any other value, including -1 for
            // unknown, the output. A negative listen position keeps the present setting; otherwise
            // 0 means pre-fader.
            setMeterSource(meterPosition == 0 ? kMeterInput : meterPosition == 2 ? kMeterPost : kMeterOutput);
            setListenPreFader(listenPosition < 0 ? listenPreFader : listenPosition == 0);
        });
    requestReorder();
}

void QebProcessChannel::setFreezePlayer(QebOperator* player)
{
    // -1 stands for a value that could not be read, be it for want of a channel or because the tag
    // gives no UValue.
    int32 meterPosition = -1;
    int32 listenPosition = -1;
    if (channel)
    {
        if (auto* value = dynamic_cast<UValue*>(channel->getValueByTag(QEBChannel::kVuSelectTag)))
            meterPosition = value->getValue();
        if (auto* value = dynamic_cast<UValue*>(channel->getValueByTag(QEBChannel::kListenPositionTag)))
            listenPosition = value->getValue();
    }
    setFreezePlayer(player, meterPosition, listenPosition);
}

void QebProcessChannel::enableReservedTap(bool on)
{
    // A count that hides the folder member of the same name. Below 2 the index further down would
    // be negative.
    const int32 outputs = outputSplitter->getSendCount();
    if (!reservedTap || outputs < 2) return;
    outputSplitter->setSendOn(outputs - 2, on);
}

void QebProcessChannel::setFreezeExporter(QebOperator* exporter)
{
    runChange(
        [&]
        {
            if (exporter)
            {
                // Always a fresh patcher at the current freezePosition. `frozen` is left alone, so
                // the meters keep their places while exporting.
                createFreezePatcher();
                freezePatcher->setSectionOperator(exporter, false, true);
            }
            else
            {
                removeFreezePatcher();
            }
        });
}
