// The project window's track commands: adding tracks (empty, from a preset
// chosen in the add-track dialog, from a given preset track, or one of a
// track class the header column's menu names), removing the
// selected tracks, and putting media into the event area.
//
// Each added track is its own undoable step "Add Track"; the tracks of one
// preset keep the preset's order, each going in after the one before it.

#include "app/projectwindow/parrangecontroller.h"

#include "app/addtrack/paddtrackcontroller.h"
#include "app/arrange/mrootkeyandtemposcanner.h"
#include "app/project/parrangement.h"
#include "app/texts/apptexts.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/actions/gaction.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/views/uwindow.h"
#include "media/browser/mediabrowsercontroller.h"
#include "midi/smf/ptrackcountlimits.h"
#include "midi/tracks/mmiditrack.h"
#include "model/commands/minserttrackcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/ports/pport.h"
#include "model/devices/studio/pstudio.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackwalk.h"
#include "model/transfer/mtransfermatrix.h"
#include "transportdevices/transportdevice.h"

#include <string>
#include <vector>

namespace
{

// An index no track has: the insertion goes to the end.
constexpr int32 kArrangeTracksAtEnd = 0x7FFFFFFF;

PArrangeController::AddTrackDialogRunner gArrangeTracksDialogRunner = &PAddTrackController::runAddTrackDialog;

bool arrangeTracksRecording()
{
    TransportDevice* transport = TransportDevice::getInstance();
    return transport && transport->isRecording();
}

int32 arrangeTracksIndexIn(MDataNode* node, MEvent* track)
{
    if (!node) return -1;
    for (int32 i = 0; i < node->count(); ++i)
        if (node->eventAt(i) == track) return i;
    return -1;
}

// A track made from a preset or the factory counts in the project's musical
// time when its content does.
void arrangeTracksTakeRootDomain(MRoot& root, MEvent* track)
{
    MDataNode* node = track ? track->getChildNode() : nullptr;
    if (node && node->getDomain().isMusical() && root.getTempoTrack() && root.getSignatureTrack())
        node->setDomain(TTimeDomain(root.getTempoTrack(), root.getSignatureTrack()));
}

void arrangeTracksDeselectAll(MRoot& root)
{
    CmLinkedList tracks;
    tracks.ownership = 0;
    MTrackEventCollector collector(tracks);
    root.forEachTrack(collector, false, false);
    for (int32 i = 0; i < tracks.count(); ++i)
        static_cast<MEvent*>(tracks.at(i))->setSelected(false);
}

// The default input of the new track's mixer channel.
void arrangeTracksConnectDefaultInput(MEvent* event)
{
    MTrack* track =
        event && event->isA("MTrackEvent") ? static_cast<MTrackEvent*>(event)->getTrack() : nullptr;
    CmObject* channel = track ? track->getChannel() : nullptr;
    if (!channel) return;
    FMessage message("Connect Default Input");
    channel->notify(message);
}

// A new empty audio track's device gets its pending set-up: one value 1 and
// the arrangement of a stereo channel. The record's object is the set-up the
// device makes the channel with; setting it again replaces the one before.
void arrangeTracksSetPendingSetup(MEvent* event)
{
    MTrack* track =
        event && event->isA("MTrackEvent") ? static_cast<MTrackEvent*>(event)->getTrack() : nullptr;
    if (!track) return;
    PConnectionInfo connection = track->getConnectionInfo();
    if (connection.deviceName.isEmpty()) return;
    auto* setup = new FMemoryStream;
    setup->writeInt32(1);
    setup->writeInt32(static_cast<int32>(ASpeakerArrangement(ASpeakerArrangement::kStereo).getChannelMask()));
    setup->rewind();
    connection.setObject(setup);
    setup->releaseRef();
    track->setConnectionInfo(connection);
}

// Whether the project holds a track of the object's exact class.
bool arrangeTracksHoldsOneLike(MRoot& root, const CmObject& made)
{
    CmLinkedList tracks;
    tracks.ownership = 0;
    MTrackEventCollector collector(tracks);
    root.forEachTrack(collector, false, true);
    for (int32 i = 0; i < tracks.count(); ++i)
        if (tracks.at(i) != &made && tracks.at(i)->isTypeOf(made.className())) return true;
    return false;
}

// A new track of a registered track class for the root, one reference, or
// none (with the limit's alert when the project holds as many of the kind as
// it may). A class registered for one track a project (the arranger and the
// transpose track) makes none while the project holds one. An empty audio
// track also gets its pending set-up.
MEvent* arrangeTracksCreateOfClass(MRoot& root, const std::string& className)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    FComponentDescription* description =
        registry ? registry->findDescription("Track Class", className.c_str()) : nullptr;
    if (!description) return nullptr;
    const bool audio = className == "Audio";
    if (!PTrackCountLimits(&root).canAdd(className.c_str(), 1))
    {
        if (audio)
            UAlert::showMessage(ArrangeTexts::audioTrackLimit.getText());
        else
            PTrackCountLimits::showLimitMessage(className.c_str());
        return nullptr;
    }
    CmObject* made = registry->createComponent(static_cast<CmObject*>(&root), "Track Class", className.c_str());
    if (made && !made->isA("MEvent"))
    {
        made->releaseRef();
        made = nullptr;
    }
    if (!made) return nullptr;
    if (description->getCardinality() == 1 && arrangeTracksHoldsOneLike(root, *made))
    {
        made->releaseRef();
        return nullptr;
    }
    auto* track = static_cast<MEvent*>(made);
    arrangeTracksTakeRootDomain(root, track);
    if (audio) arrangeTracksSetPendingSetup(track);
    return track;
}

// A MIDI track made for a loaded instrument plays to its MIDI input.
void arrangeTracksPlayTo(MEvent* event, PPort* destination)
{
    MTrack* track =
        event && event->isA("MTrackEvent") ? static_cast<MTrackEvent*>(event)->getTrack() : nullptr;
    if (!destination || !track || !track->isA("MMidiTrack")) return;
    static_cast<MMidiTrack*>(track)->setOutput(destination);
}

void arrangeTracksSendToEventArea(PTrackViewList* area, GAction* action)
{
    if (!area || !action) return;
    FMessage message("Interpret");
    message.setObject("Action", action, 0);
    area->notify(message);
}

} // namespace

QUIVRA_OPTIONAL_SEAM(pArrangeControllerSetAddTrackDialogRunnerSeam,
                     "PArrangeController::setAddTrackDialogRunner", "tessel_app");

PArrangeController::AddTrackDialogRunner
PArrangeController::setAddTrackDialogRunner(AddTrackDialogRunner runner)
{
    pArrangeControllerSetAddTrackDialogRunnerSeam.setInstalled(runner != nullptr);
    AddTrackDialogRunner before = gArrangeTracksDialogRunner;
    gArrangeTracksDialogRunner = runner ? runner : &PAddTrackController::runAddTrackDialog;
    return before;
}

int32 PArrangeController::addTracks(GAction& action, bool asking)
{
    PStudio* studio = PStudio::instance();
    if (!studio || !studio->findDeviceOfClass("PAudioDevice")) return -1;
    if (arrangeTracksRecording())
    {
        if (!asking) UAlert::showMessage(ArrangeTexts::noTracksWhileRecording.getText());
        return -1;
    }
    Veltraxon::String commandName(action.getName());
    const std::string name = commandName.text8() ? commandName.text8() : "";
    Veltraxon::String commandCategory(action.getCategory());
    const bool byClass = commandCategory.text8() && std::string(commandCategory.text8()) == "AddTrack" &&
                         name != "Default" && name != "From Track Presets";
    if (byClass)
        if (FComponentRegistry* registry = FComponentRegistry::instance();
            !registry || !registry->findDescription("Track Class", name.c_str()))
            return -1;
    if (asking) return 1;
    MRoot* root = getRoot();
    MDataNode* target = root ? root->getChildNode() : nullptr;
    if (!target) return -1;

    // Where the tracks go: after the first selected track of the main list
    // (a lane counts as its track), inside that track's folder.
    int32 index = kArrangeTracksAtEnd;
    if (PTrackList* main = getTrackList(kMainTrackList))
    {
        for (int32 i = 0; i < main->count(); ++i)
        {
            MEvent* track = main->entryAt(i)->getTrack();
            if (!track || !track->isSelected()) continue;
            // A lane counts as its track.
            if (track->isA("MAutomationTrackEvent"))
                if (MDataNode* lanes = track->getParentNode(); lanes && lanes->getFirstOwner())
                    track = lanes->getFirstOwner();
            MDataNode* node = track->getParentNode();
            if (!node) continue;
            MEvent* folder = node->getFirstOwner();
            if (folder && folder->isA("MFolderTrack") &&
                folder->getIntOrZero(PArrangement::kDeviceFolderId) > 0)
                break;
            const int32 position = arrangeTracksIndexIn(node, track);
            if (position < 0) continue;
            target = node;
            index = position + 1;
            break;
        }
    }

    // The tracks to add, one reference each.
    CmLinkedList tracks;
    tracks.ownership = 1;
    bool fromPreset = false;
    if (byClass)
    {
        // The header column's "Add ... Track" items name a track class: one
        // track of it, without the dialog.
        MEvent* made = arrangeTracksCreateOfClass(*root, name);
        if (!made) return -1;
        // A track asked for by a loaded instrument carries its name.
        if (const char16* given = action.getString("Name"); given && *given) made->setName(given);
        tracks.add(made);
    }
    else if (name == "From Track Presets")
    {
        auto* given = dynamic_cast<CmLinkedList*>(action.getObject("Tracks"));
        CmObject* track = given && given->count() == 1 ? given->at(0) : nullptr;
        if (!track || !(track->isA("MAudioTrackEvent") || track->isA("MInstrumentTrackEvent") ||
                        track->isA("MMidiTrackEvent")))
            return -1;
        track->retain();
        tracks.add(track);
        arrangeTracksTakeRootDomain(*root, static_cast<MEvent*>(track));
    }
    else
    {
        if (WzMedia::PreviewPane* pane = mediaBrowser ? mediaBrowser->getMediaPreview() : nullptr) pane->stopPreview();
        FPath* preset = nullptr;
        bool emptyTrack = false;
        if (!gArrangeTracksDialogRunner(preset, emptyTrack)) return -1;
        if (preset)
        {
            // The loader takes over the path.
            auto* file = new PTrackTemplateFile(0, preset);
            file->createTracks(tracks);
            file->releaseRef();
            for (int32 i = 0; i < tracks.count(); ++i)
                arrangeTracksTakeRootDomain(*root, static_cast<MEvent*>(tracks.at(i)));
            fromPreset = true;
        }
        else if (!emptyTrack)
            return -1;
        else
        {
            MEvent* made = arrangeTracksCreateOfClass(*root, "Audio");
            if (!made) return -1;
            tracks.add(made);
        }
    }

    PTrackViewList* eventArea = getTrackViewList(kMainTrackList);
    for (int32 i = 0; i < tracks.count(); ++i)
    {
        auto* track = static_cast<MEvent*>(tracks.at(i));
        track->setInt(kTrackListId, 0);
        track->retain();
        auto* command = new MInsertTrackCommand(track, target, index);
        if (!fromPreset) command->setFlags(MInsertTrackCommand::kUniqueName);
        MCommand::execute(command, ArrangeTexts::addTrack.getText(), root);
        command->releaseRef();
        // The next track of the preset goes in after this one.
        if (index != kArrangeTracksAtEnd)
        {
            const int32 placed = arrangeTracksIndexIn(target, track);
            if (placed >= 0) index = placed + 1;
        }
        arrangeTracksConnectDefaultInput(track);
        if (byClass) arrangeTracksPlayTo(track, dynamic_cast<PPort*>(action.getObject("Output")));
        if (PTrackList* main = getTrackList(kMainTrackList)) main->rebuild();
        MDisableRecord disable;
        root->forEachTrack(disable, false, false);
        arrangeTracksDeselectAll(*root);
        track->setSelected(true);
        auto* selectNone = new GAction("Edit", "Select None");
        arrangeTracksSendToEventArea(eventArea, selectNone);
        selectNone->releaseRef();
    }
    return 1;
}

int32 PArrangeController::removeSelectedTracks(bool asking)
{
    if (arrangeTracksRecording()) return -1;
    MRoot* root = getRoot();
    PTrackListCollection* lists = getTrackListCollection();
    struct Removal
    {
        MEvent* track;
        MDataNode* parent;
    };
    std::vector<Removal> removals;
    MDataNode* folder = nullptr;
    MEvent* before = nullptr;
    bool beforeTaken = false;
    const int32 count = lists ? lists->countTrackLists() : 0;
    for (int32 l = 0; l < count; ++l)
    {
        PTrackList* list = lists->getTrackListAt(l);
        if (!list) continue;
        for (int32 i = 0; i < list->count(); ++i)
        {
            MEvent* track = list->entryAt(i)->getTrack();
            if (!track || !track->isSelected()) continue;
            if (!static_cast<MTrackEvent*>(track)->isTrackRemovable()) continue;
            MDataNode* parent = track->getParentNode();
            if (!folder) folder = parent;
            if (parent != folder) continue;
            if (asking) return 1;
            bool seen = false;
            for (const Removal& removal : removals)
                seen = seen || removal.track == track;
            if (seen) continue;
            if (!beforeTaken)
            {
                before = i > 0 ? list->entryAt(i - 1)->getTrack() : nullptr;
                beforeTaken = true;
            }
            removals.push_back({track, parent});
        }
    }
    if (asking) return -1;
    if (removals.empty() || !root) return 1;
    auto* macro = new MMacroCommand;
    for (const Removal& removal : removals)
    {
        removal.track->setSelected(false);
        macro->add(new MRemoveTrackCommand(removal.track, removal.parent));
    }
    MCommand::execute(macro, ArrangeTexts::removeSelectedTracks.getText(), root);
    macro->releaseRef();
    if (before) before->setSelected(true);
    return 1;
}

void PArrangeController::insertMedia(CmContainer& objects, bool selectedTrack)
{
    PTrackViewList* area = nullptr;
    auto* focus = dynamic_cast<PTrackViewList*>(UController::instance().getFocusView());
    if (focus && focus->getWindow() && focus->getWindow() == getWindow()) area = focus;
    // Without the keys on an event area, the main one: the global tracks'
    // strip takes no media.
    if (!area) area = getTrackViewList(kMainTrackList);
    if (!area)
        for (int32 i = 0; i < countEditViews() && !area; ++i)
            if (CmObject* view = getEditViewAt(i); view && view->isA("PTrackViewList"))
                area = static_cast<PTrackViewList*>(view);
    if (!area) return;
    auto* matrix = new MTransferMatrix;
    for (int32 i = 0; i < objects.count(); ++i)
        if (CmObject* object = objects.at(i)) matrix->addTransferEvent(new MTransferEvent(object));
    auto* insert = new GAction("Edit", "Insert");
    insert->setObject("Transfer", matrix, true);
    if (selectedTrack) insert->setInt("SelectedTrack", 1);
    arrangeTracksSendToEventArea(area, insert);
    insert->releaseRef();
}
