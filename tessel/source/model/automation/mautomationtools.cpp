/*
 * Edits and shows automation lanes: fills the gaps between their points, removes their points,
 * shows the lanes of a parameter group and gives a channel its automation track. Point edits are
 * built as commands; fillGaps returns them as a macro for the caller, while the removals go
 * through a preparer that is committed here only when there is no outer macro. Showing a group
 * sends one MShowParameterGroupTask over the tracks, and its memory lets a lane picked on one
 * track steer the choice on later ones.
 */
#include "model/automation/mautomationtools.h"

#include "base/containers/cmlinkedlist.h"
#include "base/strings/utranslator.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationeditmethods.h"
#include "model/automation/mautomationlinks.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/commands/minsertcommand.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/editing/mcommandpreparer.h"
#include "model/project/ptracklistcollection.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"

#include <deque>
#include <vector>

namespace
{

constexpr double kGapOffset = 0.001;
constexpr double kGapSpikeTime = 0.01;
constexpr const char16* kRemoveTitle = u"Remove Automation";

// Collects the points up front, so a caller's loop keeps its length and order whatever its
// commands do to the list. The pointers are borrowed, and a null list gives an empty vector.
std::vector<MParamEvent*> pointsOf(MDataNode* list)
{
    std::vector<MParamEvent*> points;
    for (int32 i = 0, n = list ? list->count() : 0; i < n; ++i)
        if (MEvent* event = list->eventAt(i); event && event->isA("MParamEvent"))
            points.push_back(static_cast<MParamEvent*>(event));
    return points;
}

// The removals of a lane's points, into the preparer; false when the lane
// is left alone.
bool prepareRemoval(MCommandPreparer& preparer, MAutomationTrackEvent* lane)
{
    MDataNode* list = lane ? lane->getPointList() : nullptr;
    if (!list || list->count() == 0 || !lane->isEditable() || !lane->getParentNode()) return false;
    for (MParamEvent* point : pointsOf(list))
        preparer.addCommand(new MRemoveCommand(point, list));
    return true;
}

// With an outer macro nothing is committed here; the preparer was given that macro when it was
// built, and finishing it is left to the caller.
void commitRemoval(MCommandPreparer& preparer, MMacroCommand* outerMacro)
{
    if (!outerMacro) preparer.commit(UTranslator::global()->translate(kRemoveTitle));
}

MRoot* rootOf(MAutomationTrackEvent* lane)
{
    if (MDataNode* parent = lane ? lane->getParentNode() : nullptr) return parent->getRoot();
    return nullptr;
}

} // namespace

// Returns the first collected track whose automation channel is this very node and which has an
// automation node. Callers may therefore use getAutomationNode() on the result unchecked. Tracks
// of type MDeviceTrackEvent count only with deviceTracks set.
MTrackEvent* MAutomationTools::trackOfChannel(MRoot* root, PDeviceNode* channel, bool deviceTracks)
{
    if (!root || !channel) return nullptr;
    CmLinkedList tracks;
    // The local list only borrows the tracks, so it must not own them.
    tracks.ownership = 0;
    root->collectTracks(tracks, true, false);
    for (int32 i = 0; i < tracks.count(); ++i)
    {
        CmObject* object = tracks.at(i);
        if (!object || !object->isA("MTrackEvent")) continue;
        if (!deviceTracks && object->isA("MDeviceTrackEvent")) continue;
        auto* track = static_cast<MTrackEvent*>(object);
        MTrack* data = track->getTrack();
        if (data && data->getAutomationChannel() == channel && track->getAutomationNode()) return track;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Gap fill

MMacroCommand* MAutomationTools::fillGaps(MAutomationTrackEvent* lane, float value, int32 mode)
{
    // Walks the points once and closes each gap between an end point and the point after it. Say
    // end point 4 is followed by a plain point at 10, and the mode is kFillWithValueAfterEnd with
    // a value other than the one at 4: the value goes in at 4.001 and 9.999, and 4 stops being an
    // end point. The lane itself is not changed here by a direct call; the result is a macro, or
    // null when there is nothing to do.
    MDataNode* list = lane ? lane->getPointList() : nullptr;
    MAccessor* accessor = list ? list->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return nullptr;
    accessor->releaseRef();
    auto* macro = new MMacroCommand;
    auto insert = [&](double time, float v)
    { macro->add(new MInsertCommand(new MParamEvent(time, v, false), list)); };
    const std::vector<MParamEvent*> points = pointsOf(list);
    if (points.empty())
        insert(0.0, value);
    else
    {
        bool first = true;
        size_t i = 0;
        while (i < points.size())
        {
            MParamEvent* p = points[i];
            if (!p->isEndPoint())
            {
                first = false;
                ++i;
                continue;
            }
            // In this mode the value passed in is replaced at each end point, so every gap is
            // filled with the value that led into it.
            if (mode == kFillFromEndPoint) value = p->getParamValue();
            const bool last = i + 1 == points.size();
            if (first && p->getStart() == 0.0)
            {
                // An end point opening the first gap goes instead.
                macro->add(new MRemoveCommand(p, list));
                // With the only point removed the lane would be left empty, so the value takes its
                // place at 0.
                if (last) insert(0.0, value);
            }
            else if (last)
                break;
            else
            {
                if (mode == kFillWithValueAfterEnd && value != p->getParamValue())
                    insert(p->getStart() + kGapOffset, value);
                // The gap behind it is filled, so it ends nothing any more.
                macro->add(new MParamEndPointCommand(p, list, false));
            }
            first = false;
            if (last) break;
            MParamEvent* next = points[i + 1];
            insert(next->getStart() - kGapOffset, value);
            // If the next point is an end point, it opens a gap of its own and must be visited. A
            // plain one needs no look, so the walk steps over it.
            i += next->isEndPoint() ? 1 : 2;
        }
        if (!macro->isEmpty()) macro->add(new MRemoveSpikesPostCommand(list, kGapSpikeTime));
    }
    if (macro->isEmpty())
    {
        macro->release();
        return nullptr;
    }
    return macro;
}

// ---------------------------------------------------------------------------
// Removal

void MAutomationTools::removeAutomation(MAutomationTrackEvent* lane, MMacroCommand* outerMacro)
{
    // A null lane or one without a parent gives a null root, but prepareRemoval turns both away,
    // so nothing is committed for them.
    MCommandPreparer preparer(rootOf(lane), outerMacro, false);
    if (prepareRemoval(preparer, lane)) commitRemoval(preparer, outerMacro);
}

// A null or empty group takes in every lane of the node. Otherwise a lane needs a device that puts
// its tag in the group. All removals share one preparer, so they are committed together.
void MAutomationTools::removeAutomationOfGroup(MAutomationNode* node, const char8* group,
                                               MMacroCommand* outerMacro)
{
    if (!node || !node->getRoot()) return;
    MCommandPreparer preparer(node->getRoot(), outerMacro, false);
    bool any = false;
    for (int32 i = 0, n = node->countTrackEvents(); i < n; ++i)
    {
        MAutomationTrackEvent* lane = node->trackEventAt(i);
        if (group && *group)
        {
            PDeviceNode* device = lane->getDeviceNode();
            if (!device || !device->isParameterCategory(group, lane->getTag())) continue;
        }
        // The call stands left of the || so that it runs for each lane; the other way round, the
        // lanes after the first success would be skipped.
        any = prepareRemoval(preparer, lane) || any;
    }
    if (any) commitRemoval(preparer, outerMacro);
}

// ---------------------------------------------------------------------------
// Parameter groups

void MAutomationTools::showParameterGroup(const char8* group, bool usedOnly)
{
    MProject* project = MProject::instance();
    MRoot* root = project ? project->getActiveRoot() : nullptr;
    if (!root) return;
    // One task serves the whole walk, because what it remembers from one track must reach the
    // next.
    MShowParameterGroupTask task(group, usedOnly);
    root->forEachTrack(task, false, false);
    if (PTrackListCollection* lists = root->getTrackListCollection())
        for (int32 i = 0, n = lists->countTrackLists(); i < n; ++i)
            lists->scrollSelectedIntoView(i);
}

void MAutomationTools::giveAutomationTrack(PDeviceNode* channel)
{
    if (!channel || channel->getAutomationLink()) return;
    MProject* project = MProject::instance();
    MRoot* root = project ? project->getActiveRoot() : nullptr;
    MTrackEvent* track = trackOfChannel(root, channel);
    if (!track)
    {
        // The request returns no track here, so the search is repeated; if it still finds none,
        // nothing is bound.
        channel->requestAutomation();
        track = trackOfChannel(root, channel);
    }
    if (track) track->getAutomationNode()->bindOwnerDevice();
}

namespace
{
// A device node's write switch gives the node its automation track the same way.
const bool gAutomationGiverInstalled = []
{
    // Runs as part of initialising the constant, so no other code has to call it; the bool exists
    // only to give the lambda a place to run.
    PDeviceNode::setAutomationGiver(&MAutomationTools::giveAutomationTrack);
    return true;
}();
} // namespace

MShowParameterGroupTask::MShowParameterGroupTask(const char8* group, bool usedOnly)
    : group(group ? group : ""), usedOnly(usedOnly)
{
}

int32 MShowParameterGroupTask::visit(MEvent* event, MContext* /*context*/)
{
    if (!event || !event->isTrack()) return kSkip;
    auto* track = static_cast<MTrackEvent*>(event);
    MAutomationNode* node = track->getAutomationNode();
    if (!node) return kContinue;
    showOn(track, node);
    return kSkipContent;
}

// Works in a fixed order: choose the lanes, note the current one and hide all, show the chosen
// ones, then pass on height and selection. Without usedOnly one lane is chosen, and created if
// need be; with it, every matching lane that already has points.
void MShowParameterGroupTask::showOn(MTrackEvent* track, MAutomationNode* node)
{
    const char8* kind = track->isKindOf("audio") ? "audio" : (track->isKindOf("midi") ? "midi" : nullptr);
    std::vector<MAutomationTrackEvent*> chosen;
    FAttributes* remembered = kind ? memory.getSubAttributes(kind) : nullptr;
    // A lane remembered from an earlier track of the same kind wins over the search, so tracks of
    // that kind show the same parameter. Both path and tag must be there, else the search below
    // decides.
    if (!usedOnly && remembered)
    {
        Veltraxon::String path;
        int32 tag = -1;
        if (remembered->getString("devPath", path) && remembered->getInt("tag", tag))
        {
            MAutomationTrackEvent* lane = node->findTrackEventByPath(tag, path);
            if (!lane) lane = node->findOrCreateTrackEventByPath(tag, path);
            if (lane) chosen.push_back(lane);
        }
    }

    struct Match
    {
        MAutomationTrack* track;
        int32 tag;
    };
    std::vector<Match> matches;
    if (chosen.empty())
    {
        // Searches the device tree breadth first, so a device's parameters come before those of
        // its children. This order decides which match is picked first. A device without an
        // automation track adds no match, but its children are still searched.
        std::deque<PDeviceNode*> open;
        if (PDeviceNode* device = node->getTrackDevice(0)) open.push_back(device);
        while (!open.empty())
        {
            PDeviceNode* sub = open.front();
            open.pop_front();
            if (MAutomationTrack* owner = node->findTrackFor(sub))
                for (int32 i = 0, n = sub->countParameters(); i < n; ++i)
                {
                    const int32 tag = sub->getParameterTag(i);
                    if (sub->isParameterCategory(group.text8(), tag)) matches.push_back({owner, tag});
                }
            for (int32 i = 0, n = sub->countChildren(); i < n; ++i)
                if (FNode* child = sub->getChild(i); child && child->isA("PDeviceNode"))
                    open.push_back(static_cast<PDeviceNode*>(child));
        }
    }

    MAutomationTrackEvent* current = nullptr;
    for (int32 i = 0, n = node->countTrackEvents(); i < n; ++i)
    {
        MAutomationTrackEvent* lane = node->trackEventAt(i);
        // If several lanes are shown, the last one becomes the current lane.
        if (lane->isShown()) current = lane;
        lane->setLaneShown(false);
    }

    auto laneOf = [&](const Match& match, bool create) -> MAutomationTrackEvent*
    {
        for (int32 i = 0, n = node->countTrackEvents(); i < n; ++i)
        {
            MAutomationTrackEvent* lane = node->trackEventAt(i);
            if (lane->getAutomationTrack() == match.track && lane->getTag() == match.tag) return lane;
        }
        return create ? node->createTrackEvent(match.tag, AutomationLinks::connectedNode(match.track))
                      : nullptr;
    };
    if (!usedOnly)
    {
        if (chosen.empty() && !matches.empty())
        {
            size_t pick = 0;
            if (matches.size() > 1 && current)
                for (size_t i = 0; i < matches.size(); ++i)
                    if (matches[i].track == current->getAutomationTrack() &&
                        matches[i].tag == current->getTag())
                    {
                        // Calling again moves on to the next match and wraps round: with three
                        // matches and the current lane at index 2, (2 + 1) % 3 gives 0. If the
                        // current lane is not among the matches, the pick stays 0.
                        pick = (i + 1) % matches.size();
                        break;
                    }
            if (MAutomationTrackEvent* lane = laneOf(matches[pick], true)) chosen.push_back(lane);
        }
    }
    else
        for (const Match& match : matches)
            if (MAutomationTrackEvent* lane = laneOf(match, false); lane && lane->hasPoints())
                chosen.push_back(lane);

    for (MAutomationTrackEvent* lane : chosen)
        lane->setLaneShown(true);
    if (current && !chosen.empty() && chosen.front() != current)
    {
        chosen.front()->setHeight(current->getHeight());
        chosen.front()->setSelected(current->isSelected());
    }
    // Only the first track of a kind that finds a lane writes the memory; later ones read it.
    // Tracks neither audio nor midi have no kind and remember nothing.
    if (kind && !remembered && !usedOnly && !chosen.empty())
    {
        auto* entry = new FAttributes;
        Veltraxon::String path;
        chosen.front()->getPath(path);
        entry->setInt("tag", chosen.front()->getTag());
        entry->setStringObject("devPath", path);
        memory.setObject(kind, entry, 1);
    }
    // Must come after the selection was copied above, or the new lane would always inherit false.
    if (current && (chosen.empty() || chosen.front() != current)) current->setSelected(false);
    node->setExpanded(!chosen.empty());
    node->changed(1);
}
