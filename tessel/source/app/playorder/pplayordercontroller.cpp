#include "app/playorder/pplayordercontroller.h"

#include "app/markers/pmarkertrackaccessor.h"
#include "base/archive/fattributes.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/playorder/mplayordercommands.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/mtemplatelistcommands.h"
#include "gui/values/uvaluecontainer.h"
#include "model/commands/mmacrocommand.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transportdevices/transportdevice.h"

#include <limits>

namespace
{

const UTranslatedString insertChainLinkText(u"Insert Chain Link");
const UTranslatedString removeChainLinkText(u"Remove Chain Link");
const UTranslatedString moveChainLinkText(u"Move Chain Link");

using ListInsert = MTemplateListInsertCommand<CmLinkedList>;
using ListAppend = MTemplateListAppendCommand<CmLinkedList>;
using ListRemove = MTemplateListRemoveCommand<CmLinkedList>;

MPlayRangeListItem* rangeItem(const MPlayOrderList* list, int32 index)
{
    CmObject* item = list && index >= 0 ? list->at(index) : nullptr;
    return item && item->isA("MPlayRangeListItem") ? static_cast<MPlayRangeListItem*>(item) : nullptr;
}

bool itemHasPad(const MPlayRangeListItem* item, int32 padIndex)
{
    return item && PPlayOrderController::padIndexOfRange(item->getEvent()) == padIndex;
}

// The project the track's edits are recorded in.
MRoot* rootOf(MEvent* track)
{
    MDataNode* node = track ? track->getParentNode() : nullptr;
    MEvent* owner = node ? node->getFirstOwner() : nullptr;
    return owner && owner->isA("MRoot") ? static_cast<MRoot*>(owner) : nullptr;
}

} // namespace

PPlayOrderController::PPlayOrderController(MEvent* track)
{
    values = new UValueContainer;
    values->addIntValue(0, 0, this, kActiveZoneTag, "activeZone");
    values->addIntValue(0, 0, this, kInsertPositionTag, "insertPosition");
    setTrack(track);
}

PPlayOrderController::~PPlayOrderController()
{
    setTrack(nullptr);
    if (settings) settings->releaseRef();
    values->releaseRef();
}

void PPlayOrderController::setTrack(MEvent* newTrack)
{
    if (newTrack == track) return;
    // The accessor over the old track goes before the track may.
    dropAccessor();
    MEvent* old = track;
    track = newTrack;
    if (track) track->retain();
    if (old) old->releaseRef();
    MPlayRangeTrackEvent* arranger = arrangerTrack();
    setCurrentList(arranger ? arranger->getActiveChain() : nullptr);
    if (!arranger) return;
    accessor = new PMarkerTrackAccessor(arranger);
    if (TransportDevice* transport = TransportDevice::getInstance()) transport->setMarkerTrack(accessor);
}

MPlayRangeTrackEvent* PPlayOrderController::arrangerTrack() const
{
    return track && track->isA("MPlayRangeTrackEvent") ? static_cast<MPlayRangeTrackEvent*>(track) : nullptr;
}

void PPlayOrderController::setCurrentList(MPlayOrderList* list)
{
    if (list == currentList) return;
    if (currentList)
    {
        currentList->removeDependent(this);
        currentList->releaseRef();
    }
    currentList = list;
    if (currentList)
    {
        currentList->retain();
        currentList->addDependent(this);
    }
    syncStepMaxima();
}

void PPlayOrderController::syncStepMaxima()
{
    const int32 steps = currentList ? currentList->getStepCount() : 0;
    for (int32 tag : {kActiveZoneTag, kInsertPositionTag})
        if (UValue* value = own(tag)) value->setMax(steps);
}

void PPlayOrderController::update(CmObject* sender, int32 code)
{
    if (sender && sender == currentList) syncStepMaxima();
    FController::update(sender, code);
}

UValue* PPlayOrderController::own(int32 tag) const
{
    return values ? values->findValueByTag(tag) : nullptr;
}

void PPlayOrderController::claimMarkerTrack()
{
    TransportDevice* transport = TransportDevice::getInstance();
    if (!transport || !accessor) return;
    Veltraxon::IMarkerTrack* installed = transport->getMarkerTrack();
    if (installed == accessor) return;
    // A second window of the same project offers the same markers.
    if (auto* other = dynamic_cast<PMarkerTrackAccessor*>(installed);
        other && other->getPlayRangeTrack() == accessor->getPlayRangeTrack())
        return;
    transport->setMarkerTrack(accessor);
}

void PPlayOrderController::dropAccessor()
{
    if (!accessor) return;
    if (TransportDevice* transport = TransportDevice::getInstance())
        if (transport->getMarkerTrack() == accessor) transport->setMarkerTrack(nullptr);
    accessor->release();
    accessor = nullptr;
}

UValue* PPlayOrderController::findValue(const char8* name)
{
    if (UValue* value = values->findValue(name)) return value;
    if (!track) return nullptr;
    CmObject* controller = track->getController();
    if (!controller) return nullptr;
    // The track keeps its controller: the value outlives this reference.
    auto* face = dynamic_cast<FController*>(controller);
    UValue* value = face ? face->findValue(name) : nullptr;
    controller->releaseRef();
    return value;
}

bool PPlayOrderController::storeAttributes(FAttributes& attributes)
{
    if (settings) settings->storeAttributes(attributes);
    return true;
}

bool PPlayOrderController::restoreAttributes(FAttributes& attributes)
{
    ++restores;
    auto* copy = new FAttributes(attributes);
    if (settings) settings->releaseRef();
    settings = copy;
    return true;
}

// ---------------------------------------------------------------------------
// Chains

int32 PPlayOrderController::padIndexOfRange(const MPlayRangeEvent* range)
{
    const char16* name = range ? range->getName() : nullptr;
    return name && *name ? static_cast<int32>(name[0]) - 'A' : -1;
}

MPlayRangeEvent* PPlayOrderController::rangeForPad(int32 padIndex) const
{
    MPlayRangeTrackEvent* arranger = arrangerTrack();
    if (!arranger || padIndex < 0) return nullptr;
    for (int32 i = 0; i < arranger->countRanges(); ++i)
        if (MPlayRangeEvent* range = arranger->rangeAt(i); range && padIndexOfRange(range) == padIndex)
            return range;
    return nullptr;
}

MPlayRangeEvent* PPlayOrderController::eventAtPosition(int32 step) const
{
    if (!currentList || step < 0) return nullptr;
    MPlayRangeListItem* item = rangeItem(currentList, currentList->indexOfItemAtStep(step));
    return item ? item->getEvent() : nullptr;
}

bool PPlayOrderController::insertRangeAt(MMacroCommand* macro, MPlayOrderList* list, int32 step,
                                         int32 padIndex)
{
    MPlayRangeEvent* range = rangeForPad(padIndex);
    if (!range || !list || step < 0) return false;
    if (!macro) return true;
    int32 first = 0;
    int32 offset = 0;
    const int32 index = list->findItemAtStep(step, &first, &offset);
    if (offset == 0)
    {
        // At the start of an item, or at or after the end.
        if (MPlayRangeListItem* item = rangeItem(list, index); itemHasPad(item, padIndex))
            macro->add(new MPlayOrderRepeatChangeCommand(list, item, item->getRepeats() + 1));
        else if (step < list->getStepCount())
        {
            if (MPlayRangeListItem* before = rangeItem(list, index - 1); itemHasPad(before, padIndex))
                macro->add(new MPlayOrderRepeatChangeCommand(list, before, before->getRepeats() + 1));
            else
                macro->add(new ListInsert(list, new MPlayRangeListItem(range, 1), index));
        }
        else
            macro->add(new ListAppend(list, new MPlayRangeListItem(range, 1)));
        return true;
    }
    MPlayRangeListItem* item = rangeItem(list, index);
    if (!item) return true;
    if (itemHasPad(item, padIndex))
    {
        macro->add(new MPlayOrderRepeatChangeCommand(list, item, item->getRepeats() + 1));
        return true;
    }
    // Split around the new step: the rest of the item goes in first, the
    // new step before it.
    macro->add(new MPlayOrderRepeatChangeCommand(list, item, offset));
    macro->add(new ListInsert(list, new MPlayRangeListItem(item->getEvent(), item->getRepeats() - offset),
                              index + 1));
    macro->add(new ListInsert(list, new MPlayRangeListItem(range, 1), index + 1));
    return true;
}

bool PPlayOrderController::removeRepeatAt(MMacroCommand* macro, MPlayOrderList* list, int32 step)
{
    if (!list || !macro || step < 0) return false;
    MPlayRangeListItem* item = rangeItem(list, list->indexOfItemAtStep(step));
    if (!item) return false;
    if (item->getRepeats() - 1 > 0)
        macro->add(new MPlayOrderRepeatChangeCommand(list, item, item->getRepeats() - 1));
    else
        macro->add(new ListRemove(list, item));
    return true;
}

bool PPlayOrderController::executeWithMerge(MMacroCommand* macro, const char16* title, bool merge)
{
    // The list's values follow at once, not only when the chain's deferred
    // change arrives.
    const bool done = MMacroCommand::executeIfNotEmpty(macro, title, rootOf(track));
    syncStepMaxima();
    // Merging into a macro that did not run would edit outside the history.
    MPlayRangeTrackEvent* arranger = arrangerTrack();
    if (done && merge && arranger && arranger->getEditMethods() && currentList)
        arranger->mergeNeighbourItems(macro, currentList);
    if (done) syncStepMaxima();
    macro->releaseRef();
    return done;
}

bool PPlayOrderController::insertChainLink(int32 step, int32 padIndex)
{
    UValue* caret = own(kInsertPositionTag);
    UValue* zone = own(kActiveZoneTag);
    if (!caret || !zone) return false;
    auto* macro = new MMacroCommand;
    if (!insertRangeAt(macro, currentList, step, padIndex))
    {
        macro->releaseRef();
        return false;
    }
    caret->setMax(caret->getMax() + 1);
    caret->increment();
    zone->setMax(zone->getMax() + 1);
    return executeWithMerge(macro, insertChainLinkText.getText(), true);
}

bool PPlayOrderController::removeChainLink(int32 step)
{
    UValue* caret = own(kInsertPositionTag);
    if (!caret || !currentList) return false;
    // Neither Backspace at the start nor Del at the end takes anything.
    if (step < caret->getMin() || step > caret->getMax() - 1) return false;
    auto* macro = new MMacroCommand;
    if (!removeRepeatAt(macro, currentList, step))
    {
        macro->releaseRef();
        return false;
    }
    const int32 position = caret->getValue();
    caret->setMax(caret->getMax() - 1);
    if (step < position) caret->setValue(position - 1);
    return executeWithMerge(macro, removeChainLinkText.getText(), true);
}

bool PPlayOrderController::moveChainLink(int32 padIndex, int32 fromStep, int32 toStep)
{
    if (fromStep == toStep || !currentList || fromStep < 0 || toStep < 0) return false;
    const int32 source = currentList->indexOfItemAtStep(fromStep);
    const int32 target = currentList->indexOfItemAtStep(fromStep < toStep ? toStep - 1 : toStep);
    if (source == target) return false;
    if (!own(kInsertPositionTag) || !own(kActiveZoneTag)) return false;
    // Both halves are worked out on the chain as it stands; the removal
    // names its item, so the insertion cannot shift it.
    auto* macro = new MMacroCommand;
    if (!insertRangeAt(macro, currentList, toStep, padIndex) || !removeRepeatAt(macro, currentList, fromStep))
    {
        macro->releaseRef();
        return false;
    }
    return executeWithMerge(macro, moveChainLinkText.getText(), true);
}

bool PPlayOrderController::clearChain(int32 padIndex)
{
    if (!currentList) return false;
    auto* macro = new MMacroCommand;
    for (int32 i = 0; i < currentList->count(); ++i)
    {
        MPlayRangeListItem* item = rangeItem(currentList, i);
        if (padIndex == -1 || itemHasPad(item, padIndex))
            macro->add(new ListRemove(currentList, currentList->at(i)));
    }
    executeWithMerge(macro, removeChainLinkText.getText(), false);
    return true;
}
