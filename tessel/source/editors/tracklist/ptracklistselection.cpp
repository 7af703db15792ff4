/*
 * Keeps the selected events of a track list's event area and lets the selected tracks follow them.
 * The event selection works through the track views found in the list's entries, so selecting,
 * clearing and counting always start from the list as it is now. The synchronizer listens for
 * changes, marks itself pending, and on an idle message compares the area's selection with each
 * track's selected flag. Three switches at the top steer this behaviour; they are plain variables
 * that the preference objects and the document model reach by address.
 */
#include "editors/tracklist/ptracklistselection.h"

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "editors/automation/moverlaytimeview.h"
#include "editors/range/prangeselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/editing/gviewer.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>

namespace
{

// These values hold until the registration loads the preferences. Their addresses are handed out
// there, so they must stay variables with static lifetime.
bool gAutomationFollowsEvents = true;
bool gUpDownSelectsTracksOnly = false;
bool gTrackFollowsEventSelection = true;

// The event area's start-up: its preferences and its commands.
void startUpEventArea()
{
    PEventEditPreferences::registerPreferences();
    PTrackViewList::registerCommands();
}

FInitializer eventEditPreferencesInitializer(&startUpEventArea, "PTrackViewList");

} // namespace

// ---------------------------------------------------------------------------
// Preferences

bool PEventEditPreferences::isAutomationFollowingEvents()
{
    return gAutomationFollowsEvents;
}

bool PEventEditPreferences::isUpDownSelectingTracksOnly()
{
    return gUpDownSelectsTracksOnly;
}

bool PEventEditPreferences::isTrackFollowingEventSelection()
{
    return gTrackFollowsEventSelection;
}

void PEventEditPreferences::setTrackFollowsEventSelection(bool state)
{
    // Changes the running switch only; nothing is written to the stored preferences here.
    gTrackFollowsEventSelection = state;
}

void PEventEditPreferences::setUpDownSelectingTracksOnly(bool state)
{
    gUpDownSelectsTracksOnly = state;
}

void PEventEditPreferences::registerPreferences()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    // Returning before the binding leaves nothing half done, so a later call with a manager can
    // still do both parts.
    if (!manager) return;
    // The document model reads the automation switch through its binding.
    static_assert(sizeof(bool) == sizeof(uint8));
    // The binding belongs to the process and not to a manager, so it is guarded apart from the
    // duplicate check below. The cast needs a bool of one byte, which the assertion ensures.
    static bool bound = false;
    if (!bound)
        MEditMethods::bindAutomationFollowsEvents(reinterpret_cast<uint8*>(&gAutomationFollowsEvents));
    bound = true;
    // Every manager gets the preferences once (a program may make another).
    const char16* editingPath[] = {u"Editing", nullptr};
    CmLinkedList filed;
    if (manager->collectPreferences(editingPath, filed))
    {
        // One title stands for all three preferences, since they are added together. It must stay
        // spelled exactly as in the first entry below, or a second call would add all of them
        // again.
        bool found = false;
        CmIterator* each = filed.newIterator();
        while (!each->done())
            if (auto* preference = dynamic_cast<GPreference*>(each->next());
                preference && preference->getName() == u"Automation follows Events")
                found = true;
        delete each;
        if (found) return;
    }
    struct Entry
    {
        const char16* title;
        const char8* key;
        const char8* page;
        bool* variable;
    };
    // Title and key are separate on purpose of use: the title names the preference in the manager,
    // the key locates its default. They differ in the second and third entry, so rewording a title
    // leaves the key alone.
    const Entry entries[] = {
        {u"Automation follows Events", "Automation follows Events", "XAutomation", &gAutomationFollowsEvents},
        {u"Use Up/Down Navigation Commands for Selecting Tracks only", "UpdownKey Data-Selection", "Project",
         &gUpDownSelectsTracksOnly},
        {u"Track Selection Follows Event Selection", "Track Follows Event Selection", "Project",
         &gTrackFollowsEventSelection},
    };
    const char16* editing[] = {u"Editing", nullptr};
    for (const Entry& entry : entries)
    {
        auto* preference = new GPrefBoolValue(entry.title, entry.variable);
        preference->setDefaultsLocation("PEventEdit", entry.key);
        // Loading comes after the defaults location is set, because the location says which value
        // to load.
        preference->load();
        manager->addPreference(preference, editing, entry.page);
    }
}

// ---------------------------------------------------------------------------
// PTrackListSelection

PTrackListSelection::PTrackListSelection(GViewer* area, PTrackList* trackList)
    : MEventSelection(area, nullptr), list(trackList)
{
}

// A null entry, an entry without an edit unit and a unit of another type all end as null, because
// a dynamic_cast of null gives null.
PTrackView* PTrackListSelection::trackViewOf(PTrackListEntry* entry)
{
    Veltraxon::IEditUnit* unit = entry ? entry->getEditUnit() : nullptr;
    // An overlay's front view stands for its row.
    if (auto* overlay = dynamic_cast<MOverlayTimeView*>(unit))
        return dynamic_cast<PTrackView*>(overlay->getFrontView());
    return dynamic_cast<PTrackView*>(unit);
}

// Entries without a track view are left out, so a position here is not a row number. With four
// entries of which entry 1 has no track view, the result has three views and views[1] belongs to
// row 2.
std::vector<PTrackView*> PTrackListSelection::trackViewsOf(PTrackList* trackList)
{
    std::vector<PTrackView*> views;
    if (!trackList) return views;
    for (int32 i = 0; i < trackList->count(); ++i)
        if (PTrackView* view = trackViewOf(trackList->entryAt(i))) views.push_back(view);
    return views;
}

std::vector<PTrackView*> PTrackListSelection::trackViews() const
{
    return trackViewsOf(list);
}

void PTrackListSelection::markGroupOf(MEvent* event, bool state)
{
    // An event outside a group changes only its own flag, so the count need not be marked stale.
    if (!event->isInGroup()) return;
    MRoot* root = list ? list->getRoot() : nullptr;
    if (MVirtualGroupEvent* group = root ? root->findVirtualGroupOf(event) : nullptr)
        group->setSelected(state);
    // The group's members changed with it; only a walk counts them again.
    flags |= kDirty;
}

bool PTrackListSelection::add(CmObject* element)
{
    auto* event = dynamic_cast<MEvent*>(element);
    if (!event) return false;
    // Read before the base class changes the flag, since afterwards the old state is gone. Adding
    // an event that is already selected thus announces nothing, but still marks its group and
    // returns true.
    const bool changes = !event->isSelected();
    MEventSelection::add(event);
    if (changes) announce();
    markGroupOf(event, true);
    return true;
}

bool PTrackListSelection::remove(CmObject* element)
{
    auto* event = dynamic_cast<MEvent*>(element);
    if (!event) return false;
    const bool changes = event->isSelected();
    MEventSelection::remove(event);
    if (changes) announce();
    markGroupOf(event, false);
    return true;
}

void PTrackListSelection::removeAll()
{
    MEventSelection::removeAll();
    for (PTrackView* view : trackViews())
        if (MTrackEvent* track = view->getTrack(); track && track->isFolder())
        {
            FMessage message("Select None");
            track->notify(message);
        }
    announce();
}

void PTrackListSelection::deselectAll()
{
    for (PTrackView* view : trackViews())
        deselectAllOf(view);
}

void PTrackListSelection::rebuildList() const
{
    // The visited nodes are shared by all views of this walk. Starting a new vector for each view
    // would list the events of a shared node twice.
    std::vector<MDataNode*> visited;
    for (PTrackView* view : trackViews())
        rebuildListOf(view, visited);
}

void PTrackListSelection::recount() const
{
    // Shared across the views for the same reason: a node with three selected events shown by two
    // views adds 3, not 6.
    std::vector<MDataNode*> visited;
    for (PTrackView* view : trackViews())
        recountOf(view, visited);
}

// ---------------------------------------------------------------------------
// PTrackSelectionSynchronizer

PTrackSelectionSynchronizer::PTrackSelectionSynchronizer(PTrackList* trackList, GViewer* eventArea)
    : list(trackList), area(eventArea)
{
}

PTrackSelectionSynchronizer::~PTrackSelectionSynchronizer()
{
    // A queued message still names this object as its receiver, so it must be withdrawn before the
    // object goes.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
}

void PTrackSelectionSynchronizer::setPending()
{
    // The flag is set before posting and stays set until the catch-up has run. Five changes before
    // the next idle message therefore post one message.
    if (isPending()) return;
    flags |= kPending;
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(this, new FMessage("Idle"), true);
}

void PTrackSelectionSynchronizer::update(CmObject* sender, int32 code)
{
    if (!sender) return CmObject::update(sender, code);
    if (area && sender == area->peekSelection()) return setPending();
    MRoot* root = list ? list->getRoot() : nullptr;
    if (!root || sender != static_cast<CmObject*>(root)) return CmObject::update(sender, code);
    // A waiting catch-up will look at all tracks anyway, so the walk over their nodes is spared.
    // Otherwise the first node with a changed structure or content is enough.
    if (isPending()) return;
    for (int32 i = 0; i < list->count(); ++i)
    {
        MTrackEvent* track = list->entryAt(i) ? list->entryAt(i)->getTrack() : nullptr;
        MDataNode* node = track ? track->getChildNode() : nullptr;
        if (node && (node->getFlags() & (MDataNode::kChangeStructure | MDataNode::kChangeContent)))
            return setPending();
    }
}

bool PTrackSelectionSynchronizer::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return CmObject::notify(message);
    // Switched off meanwhile: the catch-up waits until it is on again.
    if (PEventEditPreferences::isTrackFollowingEventSelection()) catchUpIfPending();
    return true;
}

void PTrackSelectionSynchronizer::catchUpIfPending()
{
    if (!isPending()) return;
    synchronize();
    // Cleared only after the pass, so changes reported back while tracks are being selected find
    // the flag set and do not post another message.
    flags &= ~kPending;
}

void PTrackSelectionSynchronizer::synchronize()
{
    if (TGTransport* transport = TGTransport::getGlobal(); transport && transport->isRecording()) return;
    GSelection* selection = area ? area->peekSelection() : nullptr;
    // An empty selection leaves the tracks as they are: clearing the events does not deselect
    // their tracks.
    if (!list || !selection || selection->isEmpty()) return;
    bool changed = false;
    auto apply = [&](PTrackListEntry* entry, bool wanted)
    {
        MTrackEvent* track = entry ? entry->getTrack() : nullptr;
        // Only entries whose state differs are touched, and only they ask for the redraw at the
        // end.
        if (!track || track->isSelected() == wanted) return;
        list->setEntrySelected(entry, wanted);
        changed = true;
    };
    if (selection->getSelectionKind() == GSelection::kRangeSelection)
    {
        auto* range = dynamic_cast<PRangeSelection*>(selection);
        // A range of full height, or one that is not a PRangeSelection, selects every track.
        // Otherwise the row decides: with three entries and only row 1 covered, track 1 becomes
        // selected and tracks 0 and 2 deselected.
        const bool all = !range || range->hasFlag(PRangeSelection::kFullVertical);
        for (int32 i = 0; i < list->count(); ++i)
            apply(list->entryAt(i), all || range->isRowSelected(i));
    }
    else
    {
        for (int32 i = 0; i < list->count(); ++i)
        {
            PTrackListEntry* entry = list->entryAt(i);
            PTrackView* view = PTrackListSelection::trackViewOf(entry);
            bool wanted = false;
            std::vector<MContext*> contexts;
            // An entry without a track view has no contexts, so wanted stays false and its track,
            // if it has one, is deselected.
            if (view) view->getContexts(contexts);
            for (MContext* context : contexts)
            {
                MAccessor* accessor = view->createAccessor(MAccessor::kRead, context);
                if (!accessor) continue;
                while (MEvent* event = accessor->next())
                    if (selection->contains(event))
                    {
                        wanted = true;
                        break;
                    }
                // The inner break leaves just the event loop, so the accessor is released on both
                // ways out. The check after it then skips the remaining contexts, as one selected
                // event settles the track.
                accessor->release();
                if (wanted) break;
            }
            apply(entry, wanted);
        }
    }
    // The window is brought up to date once after all entries, and not at all when no track
    // changed. It is reached through the first entry, hence the check for an empty list.
    if (!changed || list->count() == 0) return;
    if (PTrackListEntry* first = list->entryAt(0))
        if (UWindow* window = first->getWindow()) window->updateNow(false);
}
