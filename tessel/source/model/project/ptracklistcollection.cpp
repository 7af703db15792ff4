/*
 * Keeps the track lists of a project together, fans queries and changes out to them, and carries
 * the selection both ways between list entries and the tracks' selection values. A change on
 * either side only sets a flag and posts one "Idle" to the collection; the work happens when that
 * message reaches notify, where values are copied to tracks before tracks are copied to values.
 * Solo can follow the selection, but only as a one-time permission that is used up by the next
 * call. The enlarge, solo and folding settings are file-wide and shared by all collections. The
 * collection owns one reference to each list it accepts.
 */
#include "model/project/ptracklistcollection.h"

#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/values/fcontroller.h"
#include "gui/views/uwindow.h"
#include "model/automation/mautomationnode.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/channels/psolomanager.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>

namespace
{

bool gEnlargeSelectedTrack = false;
bool gSoloOnSelectedTrack = true;
bool gDeepTrackFolding = false;
// May be null; valuesToTracks then works with mode 0 and scrolls nothing.
PTrackListCollection::MixerFollowMode gMixerFollowMode = nullptr;

// Null when there is no track or when the object under that id is not a UValue, so callers skip
// such tracks instead of treating them as deselected.
UValue* selectionValueOf(MTrackEvent* track)
{
    CmObject* value = track ? track->getObject(MTrackEvent::kSelectionValueId) : nullptr;
    return value && value->isA("UValue") ? static_cast<UValue*>(value) : nullptr;
}

// The "solo" value of the controller the track keeps; null without one
// (none is made for this).
UValue* soloValueOf(MTrackEvent* track)
{
    CmObject* controller = track ? track->peekController() : nullptr;
    if (!controller || !controller->isA("FController")) return nullptr;
    return static_cast<FController*>(controller)->getValue("solo");
}

// Compares with the minimum rather than with 0, so the test holds for a value whose range does not
// start at 0.
bool isSoloed(UValue* value)
{
    return value->getValue() > value->getMin();
}

// The automation node of the track when it is open, else null.
MAutomationNode* openLanes(MTrackEvent* track)
{
    MAutomationNode* lanes = track->getAutomationNode();
    return lanes && lanes->isExpanded() ? lanes : nullptr;
}

// Only lanes the user can see count: a selected lane gives false while the automation node is
// closed or while that lane is not shown.
bool hasSelectedLane(MTrackEvent* track)
{
    MAutomationNode* lanes = openLanes(track);
    if (!lanes) return false;
    for (int32 i = 0; i < lanes->count(); ++i)
        if (MEvent* lane = lanes->eventAt(i))
            if (lane->isSelected() && lanes->isShownAt(i)) return true;
    return false;
}

// Climbs from the track's node to its owner and on to the owner's node, so a selected folder at
// any of the levels visited counts, not just the direct parent. The climb ends at the first owner
// that is not a folder track, and after 64 levels at the latest, which keeps a cyclic structure
// from looping forever.
bool insideSelectedFolder(MTrackEvent* track)
{
    MDataNode* node = track->getParentNode();
    for (int32 depth = 0; node && depth < 64; ++depth)
    {
        MEvent* owner = node->getFirstOwner();
        if (!owner || !owner->isA("MFolderTrack")) return false;
        if (owner->isSelected()) return true;
        node = owner->getParentNode();
    }
    return false;
}

const UTranslatedString gSoloOnSelectedText("Enable Solo on Selected Track");
const UTranslatedString gEnlargeSelectedText("Enlarge Selected Track");
const UTranslatedString gDeepFoldingText("Deep Track Folding");
const UTranslatedString gEditingText("Editing");
const UTranslatedString gProjectAndMixerText("Project & Mixer");

// Writing goes through the setter instead of straight to the variable, because a change must also
// resize the rows of the existing lists. Any other direction loads the current state into the
// value.
void enlargeSelectedItem(UValue* value, int32 direction)
{
    if (direction == GPreferenceValue::kWriteState)
        PTrackListCollection::setEnlargeSelectedTrack(value->getValue() > 0);
    else
        value->setValue(gEnlargeSelectedTrack ? 1 : 0);
}

// The preferences of the selection follow, and the enlarged row height from
// the skin.
void registerTrackListPreferences()
{
    // The skin gives a number of rows, which is turned into pixels here: with both fallbacks, 5 *
    // 17 = 85.
    PTrackListEntry::setEnlargedHeight(
        PTrackList::getSkinDefine("trackSmartEnlargeRows", 5) *
        PTrackList::getSkinDefine("trackRowHeight", PTrackList::kDefaultRowHeight));
    auto* solo = new GPrefBoolValue(gSoloOnSelectedText.getText(), &gSoloOnSelectedTrack);
    solo->setDefaultsLocation("Edit", "Enable Solo on Select Track");
    solo->load();
    auto* enlarge = new GPreferenceValue(GPreferenceValue::kOnOff, gEnlargeSelectedText.getText(),
                                         &enlargeSelectedItem, 0);
    enlarge->setDefaultsLocation("Edit", "Enlarge Selected Track");
    GPreferenceManager* manager = GPreferenceManager::instance();
    // With no manager to add them to, both values are given up here; the settings themselves stay
    // usable through their static setters.
    if (!manager)
    {
        solo->releaseRef();
        enlarge->releaseRef();
        return;
    }
    // The page path is read up to its null entry, so that entry must stay last.
    const char16* page[] = {gEditingText.getText(), gProjectAndMixerText.getText(), nullptr};
    manager->addPreference(solo, page, "Edit Tracks");
    manager->addPreference(enlarge, page, "Edit Tracks");
}

FInitializer gTrackListCollectionSetUp(registerTrackListPreferences, "PTrackListCollection");

} // namespace

// Optional: the track mixer's "Scroll to selected" option keeps "Channel" in
// this program (no preference offers it), which scrolls no track list.
QUIVRA_OPTIONAL_SEAM(pTrackListCollectionSetMixerFollowModeSeam, "PTrackListCollection::setMixerFollowMode",
                     "tessel_model");

void PTrackListCollection::setMixerFollowMode(MixerFollowMode mode)
{
    // The seam is kept in step with the pointer: passing null marks it as not installed again.
    pTrackListCollectionSetMixerFollowModeSeam.setInstalled(mode != nullptr);
    gMixerFollowMode = mode;
}

// Lists are detached from their root while they still belong to this collection, and only then
// released. Messages are cancelled a second time because detaching empties the lists and may lead
// to new posts to this object. The deferred change that addTrackList leaves behind is cancelled
// too, so nothing is delivered to a destroyed collection.
PTrackListCollection::~PTrackListCollection()
{
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    for (PTrackList* list : lists)
        list->setRoot(nullptr);
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->cancelDeferred(this);
    removeAllTrackLists();
}

// The stored number answers only while no list has been added; from the first list on, the real
// count is used.
int32 PTrackListCollection::countTrackLists() const
{
    return lists.empty() ? trackLists : static_cast<int32>(lists.size());
}

// Takes over the caller's reference, also on refusal: a list whose number is already taken is
// released here, so the caller must not use it after false unless it holds another reference.
// Numbers therefore stay unique, which getTrackList relies on when it returns the first match.
bool PTrackListCollection::addTrackList(PTrackList* list)
{
    if (!list) return false;
    if (getTrackList(list->getNumber()))
    {
        list->releaseRef();
        return false;
    }
    lists.push_back(list);
    list->setCollection(this);
    deferChanged(1);
    return true;
}

// The reference is not released, so it passes to the caller, unlike in removeAllTrackLists.
// Dependents are told at once, after the list has left the vector, so they already see the new
// state.
bool PTrackListCollection::removeTrackList(PTrackList* list)
{
    auto found = std::find(lists.begin(), lists.end(), list);
    if (!list || found == lists.end()) return false;
    if (current == list) current = nullptr;
    list->setCollection(nullptr);
    lists.erase(found);
    changed(1);
    return true;
}

PTrackList* PTrackListCollection::getTrackList(int32 number) const
{
    for (PTrackList* list : lists)
        if (list->getNumber() == number) return list;
    return nullptr;
}

PTrackList* PTrackListCollection::getTrackListAt(int32 index) const
{
    return index >= 0 && index < static_cast<int32>(lists.size()) ? lists[static_cast<std::size_t>(index)]
                                                                  : nullptr;
}

// The vector is swapped out first, so anything that asks the collection while the lists are being
// released finds it empty. No change is announced.
void PTrackListCollection::removeAllTrackLists()
{
    current = nullptr;
    std::vector<PTrackList*> going;
    going.swap(lists);
    for (PTrackList* list : going)
    {
        list->setCollection(nullptr);
        list->releaseRef();
    }
}

void PTrackListCollection::setRoot(MRoot* root)
{
    for (PTrackList* list : lists)
        list->setRoot(root);
}

void PTrackListCollection::layout()
{
    // Cleared before the lists are updated, so a layout requested during the update stays due
    // instead of being lost.
    layoutDue = false;
    ++layoutCount;
    for (PTrackList* list : lists)
        list->updateLayout(true);
}

void PTrackListCollection::layoutIfDue()
{
    if (layoutDue) layout();
}

int32 PTrackListCollection::totalEntryCount() const
{
    int32 total = 0;
    for (PTrackList* list : lists)
        total += list->count();
    return total;
}

// The index runs through the lists as if they were one. With lists of 3 and 4 entries, index 5 is
// not below 3, becomes 2, and gives the third entry of the second list. A negative index gives
// null at the first list.
PTrackListEntry* PTrackListCollection::entryAt(int32 index) const
{
    for (PTrackList* list : lists)
    {
        if (index < list->count()) return index >= 0 ? list->entryAt(index) : nullptr;
        index -= list->count();
    }
    return nullptr;
}

PTrackListEntry* PTrackListCollection::findEntry(MTrackEvent* track) const
{
    for (PTrackList* list : lists)
        if (PTrackListEntry* entry = list->findEntry(track)) return entry;
    return nullptr;
}

PTrackListEntry* PTrackListCollection::firstSelectedEntry() const
{
    for (PTrackList* list : lists)
        if (PTrackListEntry* entry = list->firstSelectedEntry()) return entry;
    return nullptr;
}

void PTrackListCollection::rebuildAll()
{
    for (PTrackList* list : lists)
        list->rebuild();
}

bool PTrackListCollection::removeTrack(MTrackEvent* track)
{
    bool any = false;
    for (PTrackList* list : lists)
    {
        // Asked before the removal, as the answer would be gone afterwards. A null track removes
        // every entry, so there the question is whether the list had any.
        any |= track == nullptr ? list->count() > 0 : list->containsTrack(track);
        list->removeEntriesOf(track);
    }
    return any;
}

// A track can have an entry in more than one list, so the search goes on after the first hit.
// False means that no list shows the track and nothing was changed.
bool PTrackListCollection::setTrackSelected(MTrackEvent* track, bool state)
{
    bool any = false;
    for (PTrackList* list : lists)
        if (PTrackListEntry* entry = list->findEntry(track))
        {
            list->setEntrySelected(entry, state);
            any = true;
        }
    return any;
}

void PTrackListCollection::deselectAll()
{
    for (PTrackList* list : lists)
        list->deselectAll();
}

void PTrackListCollection::refreshTrackControls(MTrackEvent* track)
{
    for (PTrackList* list : lists)
        if (PTrackListEntry* entry = list->findEntry(track))
            if (UView* controls = entry->getTrackControls()) controls->invalidateFrame();
}

void PTrackListCollection::scrollAllToSelection()
{
    for (PTrackList* list : lists)
        list->scrollIntoView(nullptr);
}

// Events that are not tracks are passed over, so the result is the nearest track before this one
// in the same node. Null when the track comes first or the node does not contain it.
MTrackEvent* PTrackListCollection::previousTrackInNode(MTrackEvent* track)
{
    MDataNode* node = track ? track->getParentNode() : nullptr;
    if (!node) return nullptr;
    MTrackEvent* previous = nullptr;
    for (int32 i = 0; i < node->count(); ++i)
    {
        MEvent* event = node->eventAt(i);
        if (event == track) return previous;
        if (event && event->isA("MTrackEvent")) previous = static_cast<MTrackEvent*>(event);
    }
    return nullptr;
}

// Display order decides while a list shows the track: index 0 gives null at once, without trying
// later lists or the node. Only a track without an entry falls back to the order in its parent
// node.
MTrackEvent* PTrackListCollection::getPreviousTrack(MTrackEvent* track)
{
    for (PTrackList* list : lists)
    {
        const int32 index = list->indexOfTrack(track);
        if (index > 0) return list->entryAt(index - 1)->getTrack();
        if (index == 0) return nullptr;
    }
    return previousTrackInNode(track);
}

bool PTrackListCollection::hasEntry(MTrackEvent* track)
{
    return findEntry(track) != nullptr;
}

// A track that no list shows has no entry to go through, so its own selected state is set
// directly.
void PTrackListCollection::selectEntry(MTrackEvent* track, bool state)
{
    if (!setTrackSelected(track, state) && track) track->setSelected(state);
}

// The track is not needed: the later pass compares all entries with their values, so a single flag
// covers any number of changed tracks.
void PTrackListCollection::selectionToMixer(MTrackEvent* /*track*/)
{
    signalTrackSelectionChanged();
}

void PTrackListCollection::selectionFromMixer(MTrackEvent* /*track*/)
{
    signalValuesChanged();
}

void PTrackListCollection::refreshRecordState(MTrackEvent* track)
{
    refreshTrackControls(track);
}

void PTrackListCollection::scrollSelectedIntoView(int32 listIndex)
{
    if (PTrackList* list = getTrackListAt(listIndex)) list->scrollIntoView(nullptr);
}

void PTrackListCollection::postIdle()
{
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(this, new FMessage("Idle"), false);
}

// Both kinds of change share one "Idle". If the other flag is already set, a message is under way
// and this call only adds its bit; repeated calls before delivery do nothing.
void PTrackListCollection::signalTrackSelectionChanged()
{
    if (flags & kTrackSelectionChanged) return;
    const bool idlePending = (flags & kValuesChanged) != 0;
    flags |= kTrackSelectionChanged;
    if (!idlePending) postIdle();
}

void PTrackListCollection::signalValuesChanged()
{
    if (flags & kValuesChanged) return;
    const bool idlePending = (flags & kTrackSelectionChanged) != 0;
    flags |= kValuesChanged;
    if (!idlePending) postIdle();
}

// The controller is reached through the first list only; without a list, or while that list has no
// time edit controller, nothing is sent.
void PTrackListCollection::sendSelectionSync()
{
    PTrackList* first = getTrackListAt(0);
    CmObject* controller = first ? first->getTimeEditController() : nullptr;
    if (!controller) return;
    FMessage sync("TracklistSelectionSync");
    controller->notify(sync);
}

void PTrackListCollection::valuesToTracks()
{
    // Deselecting happens during the walk, selecting is put off until it is over, so no newly
    // selected entry meets a deselection that is still to come. Tracks without a selection value
    // keep their state.
    std::vector<std::pair<PTrackList*, PTrackListEntry*>> on;
    for (PTrackList* list : lists)
        for (int32 i = 0; i < list->count(); ++i)
        {
            PTrackListEntry* entry = list->entryAt(i);
            UValue* value = selectionValueOf(entry->getTrack());
            if (!value) continue;
            const bool wanted = value->getValue() > 0;
            if (!wanted && entry->getTrack()->isSelected())
                list->setEntrySelected(entry, false);
            else if (wanted && !entry->getTrack()->isSelected())
                on.emplace_back(list, entry);
        }
    for (auto& [list, entry] : on)
        list->setEntrySelected(entry, true);
    // Both flags go, since setting entries may have signalled a track change that merely echoes
    // the values. While kValuesChanged was still set, such a signal could not post another "Idle",
    // so nothing is left over.
    flags &= static_cast<uint16>(~(kTrackSelectionChanged | kValuesChanged));
    const int32 mode = gMixerFollowMode ? gMixerFollowMode() : 0;
    // Only the first list with a selected entry is considered; the loop ends there even if that
    // entry was already fully visible.
    if (mode == 2 || mode == 3)
        for (PTrackList* list : lists)
            if (PTrackListEntry* entry = list->firstSelectedEntry())
            {
                if (!list->isFullyVisible(entry)) list->scrollIntoView(entry);
                break;
            }
    sendSelectionSync();
}

bool PTrackListCollection::tracksToValues()
{
    // Changes are collected before any is applied, because setValueAndUpdate tells dependents,
    // which could disturb the walk. A value met again through another entry is kept once, so it is
    // not updated twice.
    std::vector<std::pair<UValue*, int32>> changes;
    for (PTrackList* list : lists)
        for (int32 i = 0; i < list->count(); ++i)
        {
            MTrackEvent* track = list->entryAt(i)->getTrack();
            UValue* value = selectionValueOf(track);
            if (!value) continue;
            const bool on = value->getValue() != 0;
            if (on != track->isSelected() &&
                std::find_if(changes.begin(), changes.end(), [value](auto& c) { return c.first == value; }) ==
                    changes.end())
                changes.emplace_back(value, track->isSelected() ? 1 : 0);
        }
    if (changes.empty()) return false;
    // Marks the updates that follow as coming from the track list; the origin must be put back
    // afterwards, or later mixer changes would carry the wrong mark.
    PMixerChannel::setChangeOrigin(PMixerChannel::kChangeFromTrackList);
    for (auto& [value, state] : changes)
        value->setValueAndUpdate(state);
    PMixerChannel::setChangeOrigin(PMixerChannel::kChangeFromMixer);
    sendSelectionSync();
    return true;
}

bool PTrackListCollection::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return false;
    // While the project is busy the flags stay set and a copy of the message is posted, so the
    // work is put off and not dropped.
    if (MProject::instance()->isBusy())
    {
        // A message posted while the messenger delivers waits for its next pass.
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(this, new FMessage(message), false);
        return true;
    }
    // Values come first, and valuesToTracks clears both flags. When both sides changed before this
    // message, the values win and the branch below is skipped.
    if (flags & kValuesChanged) valuesToTracks();
    if (flags & kTrackSelectionChanged)
    {
        tracksToValues();
        // Deferred notifications are delivered while kTrackSelectionChanged is still set. A value
        // change they signal back only sets its flag, without a new "Idle", and the next line
        // clears it, so the selection does not bounce between the two sides.
        if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
        flags &= static_cast<uint16>(~(kTrackSelectionChanged | kValuesChanged));
    }
    return true;
}

void PTrackListCollection::soloFollowsSelection()
{
    if (!(flags & kSoloFollowAllowed)) return;
    // The permission is spent even if one of the checks below ends the call, so each following of
    // the selection has to be allowed anew.
    flags &= static_cast<uint16>(~kSoloFollowAllowed);
    PSoloManager* manager = PSoloManager::existing();
    if (!manager || !manager->isSoloActive() || !gSoloOnSelectedTrack) return;

    // Nothing but folders is switched during the walk. With A soloed and the selection moved to an
    // unsoloed B, toSolo gets B and toUnsolo gets A. Tracks inside a selected folder keep their
    // solo.
    std::vector<UValue*> toSolo;
    std::vector<UValue*> laneSelected;
    std::vector<UValue*> toUnsolo;
    bool directlySelected = false;
    for (PTrackList* list : lists)
        for (int32 i = 0; i < list->count(); ++i)
        {
            MTrackEvent* track = list->entryAt(i)->getTrack();
            if (!track || track->isA("MAutomationTrackEvent")) continue;
            UValue* solo = soloValueOf(track);
            if (!solo) continue;
            const bool folder = track->isA("MFolderTrack");
            if (track->isSelected())
            {
                directlySelected = true;
                // A selected folder is not soloed itself, but it still counts as a direct
                // selection for the lane decision below.
                if (!folder && !isSoloed(solo)) toSolo.push_back(solo);
            }
            else if (hasSelectedLane(track))
            {
                if (!folder && !isSoloed(solo)) laneSelected.push_back(solo);
            }
            else if (!insideSelectedFolder(track) && isSoloed(solo))
            {
                if (folder)
                    solo->setValue(0);
                else
                    toUnsolo.push_back(solo);
            }
        }
    const bool shift = (UController::instance().getModifiers() & UController::kShift) != 0;
    // Tracks selected only through a lane are left out when a track is selected directly, the
    // mixer selection is synced and Shift is up. In every other case they are soloed along with
    // the rest.
    if (!(directlySelected && MTrackEvent::isMixerSelectionSynced() && !shift))
        toSolo.insert(toSolo.end(), laneSelected.begin(), laneSelected.end());
    // Without a new track to solo the collected solos stay on, so selecting a track that is
    // already soloed does not clear the others.
    if (toSolo.empty()) return;

    // Tells the solo manager that the changes up to the matching call with false come from the
    // selection. An early return added in between would leave that state on.
    manager->setSelectionFollows(true);
    // New solos go on before old ones go off, so the project does not pass through a moment with
    // no solo between the two loops.
    for (UValue* value : toSolo)
        value->setValueAndUpdate(1);
    for (UValue* value : toUnsolo)
        value->setValueAndUpdate(0);
    // The updates can have side effects on other solo values. Once the deferred ones are
    // delivered, any wanted solo that was switched off meanwhile is set again.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    for (UValue* value : toSolo)
        if (!isSoloed(value)) value->setValueAndUpdate(1);
    manager->setSelectionFollows(false);
}

void PTrackListCollection::setEnlargeSelectedTrack(bool state)
{
    if (gEnlargeSelectedTrack == state) return;
    // Stored before the lists are asked, as they act on the new setting. It also holds when there
    // is no project or collection yet. The forced call makes switching off reduce the rows that
    // were enlarged.
    gEnlargeSelectedTrack = state;
    MProject* project = MProject::instance();
    MRoot* root = project ? project->getRoot() : nullptr;
    PTrackListCollection* collection = root ? root->getTrackListCollection() : nullptr;
    if (!collection) return;
    for (PTrackList* list : collection->lists)
        list->enlargeBySelection(true);
}

bool PTrackListCollection::isEnlargeSelectedTrack()
{
    return gEnlargeSelectedTrack;
}

void PTrackListCollection::setSoloOnSelectedTrack(bool state)
{
    gSoloOnSelectedTrack = state;
}

bool PTrackListCollection::isSoloOnSelectedTrack()
{
    return gSoloOnSelectedTrack;
}

void PTrackListCollection::setDeepTrackFolding(bool state)
{
    gDeepTrackFolding = state;
}

bool PTrackListCollection::isDeepTrackFolding()
{
    return gDeepTrackFolding;
}

// One attribute set per list is queued under the same name, so the order of the lists is the only
// link between a set and its list.
bool PTrackListCollection::storeAttributes(FAttributes& attributes)
{
    for (PTrackList* list : lists)
    {
        auto* sub = new FAttributes;
        list->storeAttributes(*sub);
        attributes.queueObject("TrackLists", sub);
    }
    return true;
}

// Sets are handed out by position, not by list number, so the lists must be in the order they were
// stored in. With two sets and three lists, the third list keeps its current state.
bool PTrackListCollection::restoreAttributes(FAttributes& attributes)
{
    for (PTrackList* list : lists)
    {
        FAttributes* sub = attributes.nextObject("TrackLists");
        if (!sub) break;
        list->restoreAttributes(*sub);
        sub->releaseRef();
    }
    return true;
}
