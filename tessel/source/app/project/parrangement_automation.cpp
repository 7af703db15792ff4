// Device tracks and their automation folders: "CreateAutomation" makes the
// track that carries a device's automation and files it into the folder of
// its kind of device (instruments one level deeper, per rack slot). The
// folders are plain folder tracks marked 'DevF', found again by that mark,
// made on first use and renamed into the current language when found.

#include "app/project/parrangement.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationtools.h"
#include "model/commands/minserttrackcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mdevicetrackevent.h"
#include "model/tracks/mtrack.h"

#include <string>
#include <vector>

namespace
{

// The position used when the mixer order gives no place: the track goes behind those already
// there.
constexpr int32 kAutomationAtEnd = 32767;

// Ties a device kind to the mark and name of its folder. The name is held by reference and its
// text fetched at each lookup, so it follows the current language.
struct AutomationFolderKind
{
    int32 kind;
    uint32 code;
    const UTranslatedString& name;
};

const UTranslatedString kAutomationGroupTracks(u"Group Tracks");
const UTranslatedString kAutomationEffects(u"Effect Automation");
const UTranslatedString kAutomationInputOutput(u"Input/Output Channels");
const UTranslatedString kAutomationInstruments(u"QEB Instruments");
const UTranslatedString kAutomationInterApp(u"Inter-App Channels");
const UTranslatedString kAutomationFxChannels(u"FX Channels");
const UTranslatedString kAutomationMidiDevices(u"MIDI Device Automation");
const UTranslatedString kAutomationAddTrack(u"Add Track");

// The two instrument kinds share a code and a name, so they land in the same folder. A kind
// without a row, such as kUnknown, has no folder, and its lookup answers false.
const AutomationFolderKind kAutomationFolderKinds[] = {
    {MDeviceTrackEvent::kGroupChannel, fourCharId("GrAF"), kAutomationGroupTracks},
    {MDeviceTrackEvent::kEffectDevice, fourCharId("EfAF"), kAutomationEffects},
    {MDeviceTrackEvent::kInputOutputChannel, fourCharId("MsAF"), kAutomationInputOutput},
    {MDeviceTrackEvent::kInstrumentChannel, fourCharId("InAF"), kAutomationInstruments},
    {MDeviceTrackEvent::kInstrumentDevice, fourCharId("InAF"), kAutomationInstruments},
    {MDeviceTrackEvent::kInterAppChannel, fourCharId("RwAF"), kAutomationInterApp},
    {MDeviceTrackEvent::kEffectChannel, fourCharId("FxAF"), kAutomationFxChannels},
    {MDeviceTrackEvent::kMidiDevice, fourCharId("MDAF"), kAutomationMidiDevices},
};

// These kinds differ twice in createAutomation: they get a folder per slot, and they are inserted
// without a macro.
bool automationIsInstrumentKind(int32 kind)
{
    return kind == MDeviceTrackEvent::kInstrumentChannel || kind == MDeviceTrackEvent::kInstrumentDevice;
}

// Into the macro when there is one, else at once and outside the history.
void automationInsert(MEvent* track, MDataNode* parent, int32 position, MMacroCommand* macro)
{
    // With a macro the command only waits there, and the track joins the list when the macro is
    // executed. Until then a search of the project does not find it. Without one, the command is
    // performed and released here.
    auto* command = new MInsertTrackCommand(track, parent, position);
    if (macro)
        macro->add(command);
    else
    {
        MCommand::perform(command);
        command->releaseRef();
    }
}

// The tracks of a track list in the list's order, as the insertion counts
// positions.
std::vector<MEvent*> automationChildren(MDataNode* node)
{
    // The tracks are gathered before the caller does anything with them, so the accessor is
    // released before an insertion can change the list. An index in the result serves as an
    // insertion position. A null node gives an empty result.
    std::vector<MEvent*> children;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return children;
    while (MEvent* event = accessor->next())
        children.push_back(event);
    accessor->release();
    return children;
}

bool automationNameIs(MEvent* track, const char16* name)
{
    // A missing name counts as an empty one on either side, so null and "" are equal.
    const char16* current = track->getName();
    return std::u16string(current ? current : u"") == std::u16string(name ? name : u"");
}

MFolderTrack* automationNewFolder(MRoot* root, const char16* name, int64 mark)
{
    // The track holds its own reference; the insertion takes it over.
    auto* folder = new MFolderTrack(root, name);
    // The mark is either a kind's code, for a folder at the top, or a slot number counted from 1,
    // for an instrument folder inside it.
    folder->IDList::setInt(PArrangement::kDeviceFolderId, mark);
    folder->IDList::setInt(PArrangement::kFixedHeightId, PArrangement::kFolderHeight);
    return folder;
}

} // namespace

bool PArrangement::getAutomationFolderInfo(int32 kind, uint32& code, Veltraxon::String& name)
{
    // Both results are written only on a match, so the caller's values stay as they were when the
    // answer is false.
    for (const AutomationFolderKind& entry : kAutomationFolderKinds)
        if (entry.kind == kind)
        {
            code = entry.code;
            name.assign(entry.name.getText());
            return true;
        }
    return false;
}

bool PArrangement::isAutomationFolder(MEvent* track)
{
    // Either sort of mark is positive, so kind folders and slot folders both pass. A folder that
    // still has its code as the key passes only after findAutomationFolder has converted it.
    return track && track->isA("MFolderTrack") && track->IDList::getIntOrZero(kDeviceFolderId) > 0;
}

MFolderTrack* PArrangement::findAutomationFolder(int32 kind)
{
    uint32 code = 0;
    Veltraxon::String name;
    if (!root || !getAutomationFolderInfo(kind, code, name)) return nullptr;
    CmLinkedList tracks;
    // The list only borrows the tracks; they belong to the project and must not be released with
    // it.
    tracks.ownership = 0;
    root->collectTracks(tracks, true, false);
    for (int32 i = 0; i < tracks.count(); ++i)
    {
        auto* track = static_cast<MEvent*>(tracks.at(i));
        if (!track->isA("MFolderTrack")) continue;
        auto* folder = static_cast<MFolderTrack*>(track);
        if (folder->IDList::getIntOrZero(kDeviceFolderId) == static_cast<int64>(code))
        {
            // The name is compared first, so a folder that already has the right name is not
            // touched.
            if (!automationNameIs(folder, name.text16())) folder->setName(name.text16());
            return folder;
        }
        // Older projects marked the folder with its code as the key.
        if (folder->IDList::getIntOrZero(code) > 0)
        {
            // The old key is replaced by the present mark, so later searches find the folder by
            // the first test.
            folder->IDList::removeAttribute(code);
            folder->IDList::setInt(kDeviceFolderId, static_cast<int64>(code));
            return folder;
        }
    }
    return nullptr;
}

// Makes a folder without looking for an existing one, so findAutomationFolder has to come first or
// a kind would get two. With a macro the folder is not in the project yet on return, but its child
// node can already be named as the parent of further insertions.
MFolderTrack* PArrangement::createAutomationFolder(int32 kind, MMacroCommand* macro)
{
    uint32 code = 0;
    Veltraxon::String name;
    if (!root || !getAutomationFolderInfo(kind, code, name)) return nullptr;
    MFolderTrack* folder = automationNewFolder(root, name.text16(), static_cast<int64>(code));
    automationInsert(folder, root->getChildNode(), kAutomationAtEnd, macro);
    return folder;
}

MFolderTrack* PArrangement::findInstrumentFolder(MFolderTrack* kindFolder, PDeviceNode* device,
                                                 MMacroCommand* macro, MRoot* root)
{
    if (!kindFolder || !device) return nullptr;
    PDeviceNode* instrument = nullptr;
    int32 number = 1;
    if (device->isA("QEBSynthChannel"))
    {
        int32 index = 0;
        ASynthSlot* slot = static_cast<QEBSynthChannel*>(device)->findInstrumentSlot(&index);
        // Null means there is no folder for a slot, and createAutomation then files the track
        // directly into the folder of the kind.
        if (!slot || !slot->getDevice()) return nullptr;
        instrument = slot->getDevice();
        // Slot 0 gives 1 and slot 3 gives 4. Counting from 1 matters because getIntOrZero answers
        // 0 for a folder without a mark, which would otherwise pass for the first slot.
        number = slot->getIndex() + 1;
    }
    else if (device->isA("QebCtrlEffect"))
    {
        instrument = device;
        FNode* parent = device->getParent();
        // An instrument whose parent is not a slot keeps number 1.
        if (parent && parent->isA("ASynthSlot")) number = static_cast<ASynthSlot*>(parent)->getIndex() + 1;
    }
    else
        return nullptr;
    const char16* title = instrument->getTitleString().text16();

    MDataNode* tracks = kindFolder->getChildNode();
    for (MEvent* track : automationChildren(tracks))
    {
        if (!track->isA("MFolderTrack")) continue;
        // The slot number decides, not the name, so a slot whose instrument was exchanged keeps
        // its folder, which takes the new title. A folder with an empty name keeps it empty.
        if (track->IDList::getIntOrZero(kDeviceFolderId) != number) continue;
        const char16* current = track->getName();
        if (current && *current && !automationNameIs(track, title)) track->setName(title);
        return static_cast<MFolderTrack*>(track);
    }
    MFolderTrack* folder = automationNewFolder(root, title, number);
    automationInsert(folder, tracks, number, macro);
    return folder;
}

int32 PArrangement::createAutomation(FMessage& message)
{
    // While the root is being activated the request is left unhandled and nothing is made.
    if (!root || root->isActivating()) return 0;
    CmObject* object = message.getObject("DeviceNode");
    if (!object || !object->isA("PDeviceNode")) return -1;
    auto* node = static_cast<PDeviceNode*>(object);
    int32 kind = MDeviceTrackEvent::classifyDevice(node);
    // Climbs to the nearest channel above the effect and continues with that channel and its kind.
    // An effect with no channel above it goes on as an effect and is filed into the effect folder.
    if (kind == MDeviceTrackEvent::kEffectDevice)
        for (FNode* parent = node->getParent(); parent; parent = parent->getParent())
            if (parent->isA("PChannel"))
            {
                // An insert effect of a channel automates with its channel.
                node = static_cast<PDeviceNode*>(parent);
                kind = MDeviceTrackEvent::classifyDevice(node);
                break;
            }
    // A track that plays through the node carries its automation: its node
    // binds it, as the first showing of its lanes would, and no device track
    // is filed. A node's device track is no such track: a further request
    // files a further one.
    if (MTrackEvent* track = MAutomationTools::trackOfChannel(root, node, false))
    {
        track->getAutomationNode()->bindOwnerDevice();
        return 1;
    }
    // Tested only after the search for an existing track, since a node with a track of its own
    // needs no folder kind.
    if (kind == MDeviceTrackEvent::kUnknown) return -1;

    Veltraxon::String path;
    node->getPath(path);
    // The connection is built from the 8-bit text, so the path is converted before text8 is read.
    path.toMultiByte();
    const PConnectionInfo connection(path.text8());
    auto* track = new MDeviceTrackEvent(root, connection, kind);
    // Connected at once: the name finds the node again once the project
    // reconnects its tracks.
    if (MTrack* data = track->getTrack()) data->setChannel(node);
    track->setDomain(root->getDomain());
    track->setName(node->getTitleString().text16());

    MDataNode* parent = root->getChildNode();
    // The macro gathers a new folder and the track into one step of the history. For instruments
    // it stays null, so each insertion takes effect at once and outside the history.
    MMacroCommand* macro = automationIsInstrumentKind(kind) ? nullptr : new MMacroCommand;
    MFolderTrack* folder = findAutomationFolder(kind);
    if (!folder) folder = createAutomationFolder(kind, macro);
    if (folder)
    {
        // The parent narrows step by step: the project's top list, then the folder of the kind,
        // then the slot's folder. Where a step finds no folder, the track stays at the level
        // reached.
        parent = folder->getChildNode();
        if (automationIsInstrumentKind(kind))
            if (MFolderTrack* sub = findInstrumentFolder(folder, node, macro, root))
                parent = sub->getChildNode();
    }

    int32 position = kAutomationAtEnd;
    if (node->isA("PMixerChannel"))
    {
        // The track goes before the first mixer channel with a higher order. With orders 1, 2 and
        // 5 in the folder, a channel of order 3 gets position 2. Equal orders put the new track
        // behind, other tracks are passed over, and without a higher order it goes to the end.
        const int32 order = static_cast<PMixerChannel*>(node)->getOrder();
        const std::vector<MEvent*> children = automationChildren(parent);
        for (int32 i = 0; i < static_cast<int32>(children.size()); ++i)
        {
            MEvent* child = children[static_cast<std::size_t>(i)];
            CmObject* other = child && child->isA("MDeviceTrackEvent")
                                  ? static_cast<MDeviceTrackEvent*>(child)->getDevice()
                                  : nullptr;
            if (other && other->isA("PMixerChannel") &&
                static_cast<PMixerChannel*>(other)->getOrder() > order)
            {
                position = i;
                break;
            }
        }
    }
    // Added after the folder's own insertion, so that when the macro runs the folder is in the
    // project before the track is put into it.
    automationInsert(track, parent, position, macro);
    if (macro)
    {
        MMacroCommand::executeIfNotEmpty(macro, kAutomationAddTrack.getText(), root);
        // Gives up the reference held here since the macro was made, after it has been executed.
        macro->releaseRef();
    }
    return 1;
}
