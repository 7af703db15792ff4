/*
 * Carries out the automation commands that arrive by name from menus and keys. One table links
 * each name to a kind of operation and an argument; registration, lookup and execution all read
 * it. A message enters through notify, and handleCommand sends it to canInterpret, which reports
 * availability, or to interpret, which does the work. Deleting points and filling gaps run as
 * macro commands on the active root, while the other operations set the state of nodes, lanes,
 * channels or the recorder directly. Helpers first copy the affected nodes and lanes into vectors,
 * and the operations then work on those.
 */
#include "model/automation/pautomationcommandhandler.h"

#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mautomationtools.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/mparamevent.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/studio/pstudio.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// The operation behind a command, apart from its name, so that several rows can share one case. A
// new kind needs a case in interpret: without one the switch is passed over and the command still
// reports success. canInterpret offers it by default.
enum class Kind
{
    kOpenPanel,
    kShow,
    kHide,
    kShowAllUsed,
    kShowUsedSelected,
    kHideAll,
    kToggleRead,
    kToggleWrite,
    kToggleReadSelected,
    kToggleWriteSelected,
    kDeleteAll,
    kDeleteSelected,
    kDeleteInRange,
    kNextMode,
    kNextModeSelected,
    kModesToGlobal,
    kPreviewMode,
    kPunchPreview,
    kSuspendPreview,
    kAutoPunch,
    kPunchOnPlay,
    kFill,
    kFillGapsSelected,
    kFillGapsCurrent,
    kTouchCollect,
    kSuspendReading,
    kSuspendWriting,
    kVirginTerritories,
};

// The name serves three purposes: key for the lookup, entry in the command table and title of the
// undo step. The argument is read only by the fill and suspend kinds.
struct Row
{
    const char8* name;
    Kind kind;
    int32 argument;
};

// A marker, not a mask: interpret replaces it with kAllCategories before it calls the recorder.
constexpr int32 kAll = -1;

// Names must be unique, because findRow stops at the first match. The first row also tells
// registerCommands whether the table has been registered before.
const Row kRows[] = {
    {"Open Panel", Kind::kOpenPanel, 0},
    {"Show Automation", Kind::kShow, 0},
    {"Hide Automation", Kind::kHide, 0},
    {"Show All Used Automation", Kind::kShowAllUsed, 0},
    {"Show Used Automation (Selected Tracks)", Kind::kShowUsedSelected, 0},
    {"Hide All Automation", Kind::kHideAll, 0},
    {"Toggle Read Enable All Tracks", Kind::kToggleRead, 0},
    {"Toggle Write Enable All Tracks", Kind::kToggleWrite, 0},
    {"Toggle Read Enable Selected Tracks", Kind::kToggleReadSelected, 0},
    {"Toggle Write Enable Selected Tracks", Kind::kToggleWriteSelected, 0},
    {"Delete All Automation in Project", Kind::kDeleteAll, 0},
    {"Delete Automation of Selected Tracks", Kind::kDeleteSelected, 0},
    {"Delete Automation in Range", Kind::kDeleteInRange, 0},
    {"Next Automation Mode", Kind::kNextMode, 0},
    {"Next Automation Mode (Selected Tracks)", Kind::kNextModeSelected, 0},
    {"All Track Modes to Global", Kind::kModesToGlobal, 0},
    {"Preview Mode", Kind::kPreviewMode, 0},
    {"Punch Preview", Kind::kPunchPreview, 0},
    {"Suspend Preview", Kind::kSuspendPreview, 0},
    {"Auto Punch", Kind::kAutoPunch, 0},
    {"Punch on Play", Kind::kPunchOnPlay, 0},
    {"Fill To Punch", Kind::kFill, MAutomationRecorder::kFillToPunch},
    {"Fill To Start", Kind::kFill, MAutomationRecorder::kFillToStart},
    {"Fill To End", Kind::kFill, MAutomationRecorder::kFillToEnd},
    {"Fill Loop", Kind::kFill, MAutomationRecorder::kFillLoop},
    {"Fill Gaps", Kind::kFill, MAutomationRecorder::kFillGaps},
    {"Fill Gaps on Selected Tracks", Kind::kFillGapsSelected, 0},
    {"Fill Gaps with Current Value (Selected Tracks)", Kind::kFillGapsCurrent, 0},
    {"Touch Collect Assistant", Kind::kTouchCollect, 0},
    {"Suspend Reading All", Kind::kSuspendReading, kAll},
    {"Suspend Reading Volume", Kind::kSuspendReading, MAutomationRecorder::kVolume},
    {"Suspend Reading Pan", Kind::kSuspendReading, MAutomationRecorder::kPan},
    {"Suspend Reading Mute", Kind::kSuspendReading, MAutomationRecorder::kMute},
    {"Suspend Reading EQ", Kind::kSuspendReading, MAutomationRecorder::kEq},
    {"Suspend Reading Sends", Kind::kSuspendReading, MAutomationRecorder::kSends},
    {"Suspend Reading Inserts", Kind::kSuspendReading, MAutomationRecorder::kInserts},
    {"Suspend Reading Others", Kind::kSuspendReading, MAutomationRecorder::kOthers},
    {"Suspend Writing All", Kind::kSuspendWriting, kAll},
    {"Suspend Writing Volume", Kind::kSuspendWriting, MAutomationRecorder::kVolume},
    {"Suspend Writing Pan", Kind::kSuspendWriting, MAutomationRecorder::kPan},
    {"Suspend Writing Mute", Kind::kSuspendWriting, MAutomationRecorder::kMute},
    {"Suspend Writing EQ", Kind::kSuspendWriting, MAutomationRecorder::kEq},
    {"Suspend Writing Sends", Kind::kSuspendWriting, MAutomationRecorder::kSends},
    {"Suspend Writing Inserts", Kind::kSuspendWriting, MAutomationRecorder::kInserts},
    {"Suspend Writing Others", Kind::kSuspendWriting, MAutomationRecorder::kOthers},
    {"Use Virgin Territories", Kind::kVirginTerritories, 0},
};

// The result points into the constant table and stays valid for the whole run. Null means that the
// name belongs to no row.
const Row* findRow(const GAction& action)
{
    for (const Row& row : kRows)
        if (action.getName() == row.name) return &row;
    return nullptr;
}

MEvent* trackOf(MAutomationNode* node)
{
    return node ? node->getFirstOwner() : nullptr;
}

// A node's selection is that of the track event owning it. A node without an owner counts as not
// selected.
bool isTrackSelected(MAutomationNode* node)
{
    MEvent* track = trackOf(node);
    return track && track->isSelected();
}

// Null for a lane whose list is missing or of another class; forEachPoint then passes over that
// lane.
MListNode* pointListOf(MAutomationTrackEvent* lane)
{
    MDataNode* list = lane->getPointList();
    return list && list->isA("MListNode") ? static_cast<MListNode*>(list) : nullptr;
}

// Every point of the lanes with its list; `visit` must not change the lists.
template <class Visit>
void forEachPoint(const std::vector<MAutomationTrackEvent*>& lanes, Visit visit)
{
    // The next point is read from the current one after the visit. Taking a point out of its list
    // during the visit could therefore end the walk early or lead it astray, which is why
    // removePoints only collects commands here.
    for (MAutomationTrackEvent* lane : lanes)
        if (MListNode* list = pointListOf(lane))
            for (MEvent* point = list->getEvents().firstEvent(); point;
                 point = static_cast<MEvent*>(point->getNext()))
                visit(point, list);
}

// Every mixer channel of the studio's devices, each once: a device may list
// channels another one holds (the track mixer shows its sources' channels).
std::vector<PDeviceNode*> allMixerChannels()
{
    std::vector<PDeviceNode*> out;
    PStudio* studio = PStudio::instance();
    if (!studio) return out;
    for (int32 i = 0; i < studio->countDevices(); ++i)
    {
        PDevice* device = studio->deviceAt(i);
        // A missing device fails the loop condition at once, so its channel count is never asked
        // for.
        for (int32 c = 0; device && c < device->countChannels(); ++c)
        {
            PDeviceNode* channel = device->getChannel(c);
            // The search through the result keeps the order in which channels are first met and
            // drops later repeats. In a toggle, a repeated channel would be switched twice.
            if (channel && channel->isA("PMixerChannel") &&
                std::find(out.begin(), out.end(), channel) == out.end())
                out.push_back(channel);
        }
    }
    return out;
}

void registerHandler()
{
    GCommandManager::instance().addInterpreter(&PAutomationCommandHandler::instance());
    PAutomationCommandHandler::registerCommands();
}

FInitializer gAutomationCommandsRecord(registerHandler, "PAutomationCommandHandler");

// Null until an opener is set. Open Panel then does nothing, yet is still reported as handled.
PAutomationCommandHandler::PanelOpener gAutomationPanelOpener = nullptr;

} // namespace

void PAutomationCommandHandler::registerCommands()
{
    // Into the key command table, without keys: the project window's menu
    // of the category carries them.
    GCommandManager& commands = GCommandManager::instance();
    // Guards against a second registration, which would append all rows to the static vector
    // again.
    if (commands.findCommand(kCategory, kRows[0].name)) return;
    // Static, so the array handed to the command manager outlives this call.
    static std::vector<GCommandEntry> entries;
    for (const Row& row : kRows)
        entries.push_back({kCategory, row.name, 0, 0, 0, 0});
    commands.registerCommands(entries.data(), static_cast<int32>(entries.size()));
}

PAutomationCommandHandler& PAutomationCommandHandler::instance()
{
    // Held by a pointer and never deleted here, so the handler is not destroyed with the other
    // static objects when the program ends.
    static PAutomationCommandHandler* handler = new PAutomationCommandHandler;
    return *handler;
}

bool PAutomationCommandHandler::notify(FMessage& message)
{
    if (!message.isMessage("Interpret") && !message.isMessage("CanInterpret"))
        return CmObject::notify(message);
    // Folds three results into two: both 0, not ours, and -1, refused, become false. Callers that
    // need the difference must use handleCommand.
    return handleCommand(message) > 0;
}

// Returns 1 for available or handled, 0 for a message or action that is not ours, and -1 for a
// missing action object or a command that cannot run now.
int32 PAutomationCommandHandler::handleCommand(FMessage& message)
{
    const bool asking = message.isMessage("CanInterpret");
    if (!asking && !message.isMessage("Interpret")) return 0;
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return -1;
    const auto& action = *static_cast<GAction*>(object);
    if (action.getCategory() != kCategory || !findRow(action)) return 0;
    return asking ? canInterpret(action) : interpret(action);
}

UValue& PAutomationCommandHandler::getPanelOpenState()
{
    // Lives as long as the handler: the program's run.
    static UValue* open = new UValue;
    return *open;
}

QUIVRA_SEAM(pAutomationCommandHandlerSetPanelOpenerSeam, "PAutomationCommandHandler::setPanelOpener",
            "tessel_editors");

// Hands back the previous opener so that the caller can restore it later. Passing null removes the
// current one.
PAutomationCommandHandler::PanelOpener PAutomationCommandHandler::setPanelOpener(PanelOpener opener)
{
    pAutomationCommandHandlerSetPanelOpenerSeam.setInstalled(opener != nullptr);
    PanelOpener previous = gAutomationPanelOpener;
    gAutomationPanelOpener = opener;
    return previous;
}

// Walks a closed cycle: -1 gives 0, then 1, 2, 257 and back to -1, the value that All Track Modes
// to Global sets. An unexpected mode above 2 also falls back to -1.
int32 PAutomationCommandHandler::nextNodeMode(int32 mode)
{
    if (mode <= 1) return mode + 1;
    if (mode == 2) return 257;
    return -1;
}

std::vector<MAutomationNode*> PAutomationCommandHandler::nodes(bool selected) const
{
    std::vector<MAutomationNode*> out;
    MRoot* root = MProject::instance()->getActiveRoot();
    CmArray& active = MAutomationNode::getActiveNodes();
    for (int32 i = 0; i < active.count(); ++i)
    {
        auto* node = static_cast<MAutomationNode*>(active.at(i));
        // Leaves out nodes of other projects. A node that has no root yet passes, and without an
        // active root there is no filtering by project at all.
        if (!node || (root && node->getRoot() && node->getRoot() != root)) continue;
        if (selected && !isTrackSelected(node)) continue;
        out.push_back(node);
    }
    return out;
}

// Collects the lanes that hold points. With `all` false, a lane counts if its track is selected,
// or if the lane itself is selected and shown. Nodes are fetched without regard to selection,
// because a selected lane may lie in an unselected track.
std::vector<MAutomationTrackEvent*> PAutomationCommandHandler::lanesInQuestion(bool all) const
{
    std::vector<MAutomationTrackEvent*> out;
    for (MAutomationNode* node : nodes(false))
    {
        const bool trackSelected = isTrackSelected(node);
        for (int32 i = 0; i < node->countTrackEvents(); ++i)
        {
            MAutomationTrackEvent* lane = node->trackEventAt(i);
            if (!lane || !lane->hasPoints()) continue;
            // A selected track brings in its hidden lanes too, whereas a lane selected by itself
            // must be visible to be affected.
            if (all || trackSelected || (lane->isSelected() && lane->isLaneShown())) out.push_back(lane);
        }
    }
    return out;
}

bool PAutomationCommandHandler::pointsInRange(double left, double right) const
{
    bool found = false;
    // Both borders belong to the range, as in removePoints, so a point exactly on a locator makes
    // the command available and is deleted by it.
    forEachPoint(lanesInQuestion(true), [&](MEvent* point, MListNode*)
                 { found = found || (point->getStart() >= left && point->getStart() <= right); });
    return found;
}

int32 PAutomationCommandHandler::removePoints(const std::vector<MAutomationTrackEvent*>& lanes, double left,
                                              double right, const char16* title)
{
    // The walk only fills the macro. The lists stay untouched until executeIfNotEmpty runs, after
    // the last point has been visited, and all removals form one undo step.
    auto* macro = new MMacroCommand;
    forEachPoint(lanes,
                 [&](MEvent* point, MListNode* list)
                 {
                     if (point->isA("MParamEvent") && point->getStart() >= left && point->getStart() <= right)
                         macro->add(new MRemoveCommand(point, list));
                 });
    MMacroCommand::executeIfNotEmpty(macro, title, MProject::instance()->getActiveRoot());
    macro->releaseRef();
    // Reports the command as handled even when no point matched and nothing was executed.
    return 1;
}

int32 PAutomationCommandHandler::deletePoints(const std::vector<MAutomationTrackEvent*>& lanes,
                                              const char16* title)
{
    // Infinite borders let each finite position through the range test, so deleting whole lanes
    // needs no code of its own.
    return removePoints(lanes, -HUGE_VAL, HUGE_VAL, title);
}

int32 PAutomationCommandHandler::deleteInRange(const char16* title)
{
    double left = 0.0;
    double right = 0.0;
    // The locators are read when the command runs. Reversed ones match nothing: no start is both
    // at least 8 and at most 4.
    MAutomationRecorder::instance().getTransport()->getLocators(left, right);
    return removePoints(lanesInQuestion(true), left, right, title);
}

int32 PAutomationCommandHandler::fillGaps(int32 mode, const char16* title)
{
    auto* macro = new MMacroCommand;
    for (MAutomationTrackEvent* lane : lanesInQuestion(false))
    {
        // The parameter's present normalised value is handed to the tool together with the mode. A
        // lane without a parameter value has nothing to offer and is skipped.
        UValue* parameter = lane->getParameterValue();
        if (!parameter) continue;
        // Null means there is nothing to add for this lane. The fills of the other lanes are
        // nested in one macro, so a single undo takes them all back.
        if (MMacroCommand* fill = MAutomationTools::fillGaps(lane, parameter->getNormalized(), mode))
            macro->add(fill);
    }
    MMacroCommand::executeIfNotEmpty(macro, title, MProject::instance()->getActiveRoot());
    macro->releaseRef();
    return 1;
}

void PAutomationCommandHandler::toggleEnable(bool reading, bool selected)
{
    // The two scopes take different routes: all tracks means the studio's mixer channels, while
    // selected tracks are reached through their automation nodes.
    if (!selected)
    {
        toggleAllChannels(reading);
        return;
    }
    std::vector<PDeviceNode*> channels;
    for (MAutomationNode* node : nodes(selected))
        if (PDeviceNode* device = node->getTrackDevice(0)) channels.push_back(device);
    // The group switches as one. If at least one channel is on, all go off; otherwise all go on.
    // With states on, off, off the first call turns everything off and the second turns everything
    // on.
    bool anyOn = false;
    for (PDeviceNode* device : channels)
        anyOn = anyOn || (reading ? device->isReadEnabled() : device->isWriteEnabled());
    for (PDeviceNode* device : channels)
    {
        if (reading)
            device->setReadEnable(!anyOn, false);
        else
            device->setWriteEnable(!anyOn, false);
    }
}

// Works on the channels' enable parameters instead of the device methods. Channels without that
// parameter drop out here, so they get no automation track either.
void PAutomationCommandHandler::toggleAllChannels(bool reading)
{
    const int32 tag = reading ? PDeviceNode::kReadEnableTag : PDeviceNode::kWriteEnableTag;
    std::vector<PDeviceNode*> channels;
    std::vector<UValue*> switches;
    for (PDeviceNode* channel : allMixerChannels())
        if (UValue* value = channel->getParameterByTag(tag))
        {
            channels.push_back(channel);
            switches.push_back(value);
        }
    // Decided before anything is switched; testing inside the last loop would let the first change
    // alter the decision for the rest.
    const bool anyOn =
        std::any_of(switches.begin(), switches.end(), [](UValue* value) { return value->getValue() > 0; });
    // Writing goes on only where an automation track takes it: those that
    // have none get theirs first.
    if (!anyOn && !reading)
        for (PDeviceNode* channel : channels)
            MAutomationTools::giveAutomationTrack(channel);
    for (UValue* value : switches)
        value->setValueAndUpdate(anyOn ? 0 : 1);
}

void PAutomationCommandHandler::showUsed(bool selected)
{
    for (MAutomationNode* node : nodes(selected))
    {
        bool anyShown = false;
        for (int32 i = 0; i < node->countTrackEvents(); ++i)
        {
            MAutomationTrackEvent* lane = node->trackEventAt(i);
            // Appended lanes keep their state and do not count as shown. A node with no other lane
            // that holds points is therefore collapsed.
            if (!lane || lane->isAppended()) continue;
            lane->setLaneShown(lane->hasPoints());
            anyShown = anyShown || lane->isLaneShown();
        }
        node->setExpanded(anyShown);
    }
}

// Answers whether a command can run now, without changing anything: 1 for yes, -1 for no, 0 for an
// unknown name.
int32 PAutomationCommandHandler::canInterpret(const GAction& action)
{
    const Row* row = findRow(action);
    if (!row) return 0;
    MAutomationRecorder& recorder = MAutomationRecorder::instance();
    switch (row->kind)
    {
    case Kind::kShow:
    case Kind::kHide:
    {
        const bool wanted = row->kind == Kind::kShow;
        // One node in the other state is enough to offer the command. With no nodes, or all of
        // them already as wanted, it is refused.
        for (MAutomationNode* node : nodes(false))
            if (node->isExpanded() != wanted) return 1;
        return -1;
    }
    case Kind::kDeleteAll:
        return lanesInQuestion(true).empty() ? -1 : 1;
    case Kind::kDeleteSelected:
        return lanesInQuestion(false).empty() ? -1 : 1;
    case Kind::kDeleteInRange:
    {
        double left = 0.0;
        double right = 0.0;
        recorder.getTransport()->getLocators(left, right);
        // Rejects an empty range as well as a reversed one: locators at 4 and 4 fail, although a
        // point could lie exactly there.
        if (!(left < right)) return -1;
        return pointsInRange(left, right) ? 1 : -1;
    }
    case Kind::kPunchPreview:
    case Kind::kSuspendPreview:
        return recorder.isPreviewMode() ? 1 : -1;
    default:
        return 1;
    }
}

int32 PAutomationCommandHandler::interpret(const GAction& action)
{
    const Row* row = findRow(action);
    if (!row) return 0;
    // Checked before the switch, so the cases below can rely on an active root. Even commands that
    // do not use it, such as Open Panel, are refused without a project.
    if (!MProject::instance()->getActiveRoot()) return -1;
    MAutomationRecorder& recorder = MAutomationRecorder::instance();
    // The title points into this string's text, so the string must live until the command has run,
    // and the conversion must come before text16.
    Veltraxon::String name(action.getName());
    name.toWideString();
    const char16* title = name.text16();
    switch (row->kind)
    {
    case Kind::kOpenPanel:
        if (gAutomationPanelOpener) gAutomationPanelOpener();
        break;
    case Kind::kShow:
    case Kind::kHide:
        for (MAutomationNode* node : nodes(false))
            node->setExpanded(row->kind == Kind::kShow);
        break;
    case Kind::kShowAllUsed:
        showUsed(false);
        break;
    case Kind::kShowUsedSelected:
        showUsed(true);
        break;
    case Kind::kHideAll:
        for (MAutomationNode* node : nodes(false))
        {
            // Goes further than Hide Automation, which only collapses the nodes: here the lanes
            // themselves are marked as not shown, so expanding a node again does not bring them
            // back.
            for (int32 i = 0; i < node->countTrackEvents(); ++i)
                if (MAutomationTrackEvent* lane = node->trackEventAt(i); lane && !lane->isAppended())
                    lane->setLaneShown(false);
            node->setExpanded(false);
        }
        break;
    case Kind::kToggleRead:
    case Kind::kToggleWrite:
    case Kind::kToggleReadSelected:
    case Kind::kToggleWriteSelected:
        // Four kinds become two switches: Toggle Write Enable Selected Tracks, for example, gives
        // reading false and selected true.
        toggleEnable(row->kind == Kind::kToggleRead || row->kind == Kind::kToggleReadSelected,
                     row->kind == Kind::kToggleReadSelected || row->kind == Kind::kToggleWriteSelected);
        break;
    case Kind::kDeleteAll:
        return deletePoints(lanesInQuestion(true), title);
    case Kind::kDeleteSelected:
        return deletePoints(lanesInQuestion(false), title);
    case Kind::kDeleteInRange:
        // An Interpret message need not be preceded by CanInterpret, so the locators and the
        // points between them are checked again here.
        if (canInterpret(action) < 0) return -1;
        return deleteInRange(title);
    case Kind::kNextMode:
        recorder.nextDropOutMode();
        break;
    case Kind::kNextModeSelected:
    {
        const std::vector<MAutomationNode*> selected = nodes(true);
        // Taking the front of an empty vector is undefined, so this test must come first.
        if (selected.empty()) break;
        // The first selected track determines the next mode for all, which brings differing tracks
        // into line: modes 0 and 2 both become 1.
        const int32 mode = nextNodeMode(selected.front()->getAutomationMode());
        for (MAutomationNode* node : selected)
            node->setAutomationMode(mode);
        break;
    }
    case Kind::kModesToGlobal:
        for (MAutomationNode* node : nodes(false))
            node->setAutomationMode(-1);
        break;
    case Kind::kPreviewMode:
        recorder.setPreviewMode(!recorder.isPreviewMode());
        break;
    case Kind::kPunchPreview:
        // Refused outside preview mode, in agreement with canInterpret, since the message may
        // arrive without that question.
        if (!recorder.isPreviewMode()) return -1;
        recorder.punchPreview(-1.0);
        break;
    case Kind::kSuspendPreview:
        if (!recorder.isPreviewMode()) return -1;
        recorder.setPreviewSuspended(!(recorder.getStateWord() & MAutomationRecorder::kPreviewSuspended));
        break;
    case Kind::kAutoPunch:
        recorder.setAutoPunch(!(recorder.getStateWord() & MAutomationRecorder::kAutoPunch));
        break;
    case Kind::kPunchOnPlay:
        // Switching off has no condition. Switching on needs preview mode and at least one preview
        // track; otherwise nothing changes, but the command still counts as handled.
        if (recorder.getStateWord() & MAutomationRecorder::kPunchOnPlay)
            recorder.setPunchOnPlay(false);
        else if (recorder.isPreviewMode() && !recorder.getPreviewTracks().empty())
            recorder.setPunchOnPlay(true);
        break;
    case Kind::kFill:
        recorder.toggleFill(static_cast<uint16>(row->argument));
        break;
    case Kind::kFillGapsSelected:
        return fillGaps(MAutomationTools::kFillFromEndPoint, title);
    case Kind::kFillGapsCurrent:
        return fillGaps(MAutomationTools::kFillWithValueAfterEnd, title);
    case Kind::kTouchCollect:
        recorder.setTouchCollectAssistant(
            !(recorder.getStateWord() & MAutomationRecorder::kTouchCollectAssistant));
        break;
    case Kind::kSuspendReading:
    case Kind::kSuspendWriting:
    {
        const bool reading = row->kind == Kind::kSuspendReading;
        // Turns the argument into the mask that both the query and the change use, so the state
        // tested is that of the same categories that are then set to its opposite.
        const uint16 mask = row->argument == kAll ? static_cast<uint16>(MAutomationRecorder::kAllCategories)
                                                  : static_cast<uint16>(row->argument);
        const bool suspended = reading ? recorder.isReadSuspended(mask) : recorder.isWriteSuspended(mask);
        recorder.setSuspended(mask, reading, !suspended);
        break;
    }
    case Kind::kVirginTerritories:
        recorder.setUseVirginTerritories(!recorder.usesVirginTerritories());
        break;
    }
    // Reached by the cases that break out of the switch. It says the command was recognised, not
    // that something changed.
    return 1;
}
