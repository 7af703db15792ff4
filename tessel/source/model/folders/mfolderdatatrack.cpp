/*
 * Condenses the events below a folder track into summary events by merging overlapping spans. A
 * change of the content node or the tempo reaches update, which calls rebuild; that walks the
 * tracks, gathers ranges and replaces the child node's events. When the walk meets an event being
 * recorded, the rebuild is given up, the old summary stays, and the track listens to the transport
 * until punchOut posts the message on which notify rebuilds. The lists of covered events decide
 * the mute state and give the signatures by which a selection survives the replacement.
 */
#include "model/folders/mfolderdatatrack.h"

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/editing/mfoldereditmethods.h"
#include "model/editing/mrange.h"
#include "model/folders/mfolderrange.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

CM_IMPLEMENT_CLASS(MFolderDataEvent, MEvent, 1);
CM_IMPLEMENT_CLASS(MFolderDataTrack, MTrackEvent, 1);

namespace
{

UTranslatedString gSummaryFolderName(MFolderTrack::kFolderText);

// Entry options 1 and 2: never stored, never copied.
constexpr int32 kSummaryEntry = 3;

// How close the ends of a pasted range must come to a rebuilt range's ends
// for the range to be selected again.
constexpr double kSelectTolerance = 0.0001;

// Any stable per-object value serves: only equal signatures between two
// rebuilds matter.
uint32 identityOf(MEvent* event)
{
    const auto address = reinterpret_cast<std::uintptr_t>(event);
    return static_cast<uint32>(address ^ (static_cast<uint64>(address) >> 32));
}

// +1 for each covered event that is muted, -1 for each that is not.
int32 muteVotes(const MContextCandidateList& list)
{
    // Callers mute on a sum above 0, so a tie leaves the summary unmuted: two muted and one not
    // give 1, one of each gives 0.
    int32 votes = 0;
    for (int32 group = 0; group < list.countGroups(); ++group)
        for (int32 i = 0; i < list.eventCount(group); ++i)
            if (MEvent* event = list.eventAt(group, i)) votes += event->isMuted() ? 1 : -1;
    return votes;
}

uint32 signatureOf(const MContextCandidateList& list)
{
    // A sum does not depend on the order of the events, so the same set gives the same value after
    // its events were moved or listed differently; it may wrap.
    uint32 sum = 0;
    for (int32 group = 0; group < list.countGroups(); ++group)
        for (int32 i = 0; i < list.eventCount(group); ++i)
            if (MEvent* event = list.eventAt(group, i)) sum += identityOf(event);
    return sum;
}

// The overlap of [a, b] with [s, e]; -1 when either is reversed or they do
// not meet.
double overlapOf(double a, double b, double s, double e)
{
    if (b < a || e < s) return -1.0;
    const double overlap = std::min(b, e) - std::max(a, s);
    return overlap < 0.0 ? -1.0 : overlap;
}

bool takesPart(const MFolderRange& range, double s, double e)
{
    const double a = range.getStart(), b = range.getEnd();
    const double overlap = overlapOf(a, b, s, e);
    // Touching spans have an overlap of 0 and stay apart, as [0, 4] and [4, 8] do; so does a span
    // without length. [0, 4] and [3, 8] stay apart by the test below: their overlap of 1 is less
    // than the distances 3 and 4.
    if (overlap <= 0.0) return false;
    // An overlap as long as the distance between the starts (or the ends)
    // merges too: two parts [0, 4] and [2, 6] form one range.
    return (a >= s && b <= e) || (s >= a && e <= b) || overlap >= std::fabs(a - s) ||
           overlap >= std::fabs(b - e);
}

} // namespace

// ---------------------------------------------------------------------------
// MFolderDataEvent

bool MFolderDataEvent::isEditable()
{
    // Without a parent entry the event counts as editable; with one, not while the summary waits
    // for a recording to end.
    MFolderDataTrack* summary = getParentDataTrack();
    return !summary || !summary->isRecordingFlag();
}

const char16* MFolderDataEvent::getName() const
{
    if (MFolderDataTrack* summary = getParentDataTrack()) return summary->getName();
    return gSummaryFolderName.getText();
}

MFolderDataTrack* MFolderDataEvent::getParentDataTrack() const
{
    return static_cast<MFolderDataTrack*>(getObject(kParentId, "MFolderDataTrack"));
}

MContextCandidateList* MFolderDataEvent::getCandidateList() const
{
    return static_cast<MContextCandidateList*>(getObject(kCandidatesId, "MContextCandidateList"));
}

// ---------------------------------------------------------------------------
// Construction

MFolderDataTrack::MFolderDataTrack() = default;

MFolderDataTrack::MFolderDataTrack(MEditContext* context) : folderContext(context)
{
    if (!folderContext) return;
    folderContext->retain();
    MFolderTrack* folder = getFolderTrack();
    MRoot* root = folderContext->getRoot();
    auto* node = new MListNode(folder ? folder->getName() : nullptr);
    setTrack(new MTrack(this, PConnectionInfo()));
    setChildNode(node);
    node->releaseRef();
    if (folder)
    {
        folder->setObject(MFolderTrack::kDataTrackId, this, 0, kSummaryEntry);
        setLength(folder->getLength());
        setStart(folder->getStart());
    }
    if (root) setRoot(root);
    rebuild(true);
    if (root) setParentNode(root->getChildNode());
    if (folder && folder->isSelected()) setSelected(true);
}

MFolderDataTrack::MFolderDataTrack(const MFolderDataTrack& other)
    : MTrackEvent(other), IRecord(), folderContext(other.folderContext)
{
    // Nothing here registers the copy with the folder, whose entry goes on naming the original.
    // The copy needs its own reference because the destructor releases one.
    if (folderContext) folderContext->retain();
}

MFolderDataTrack::~MFolderDataTrack()
{
    // Listener and messages go first, so that neither the transport nor the messenger calls an
    // object being taken down. The context goes last, since getFolderTrack needs it; the folder's
    // entry is removed only when it names this summary and not another one.
    stopListening();
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    // The summary was never inserted in the node it names as its parent.
    setParentNode(nullptr);
    if (MFolderTrack* folder = getFolderTrack())
        if (folder->getDataTrack() == this) folder->removeAttribute(MFolderTrack::kDataTrackId);
    if (folderContext) folderContext->releaseRef();
    folderContext = nullptr;
}

MFolderTrack* MFolderDataTrack::getFolderTrack() const
{
    // The folder is not stored but read from the context's owner, so callers must expect null when
    // there is no context or its owner is something else.
    MEvent* owner = folderContext ? folderContext->getOwner() : nullptr;
    return owner && owner->isA("MFolderTrack") ? static_cast<MFolderTrack*>(owner) : nullptr;
}

// ---------------------------------------------------------------------------
// Answers

const char16* MFolderDataTrack::getName() const
{
    if (MFolderTrack* folder = getFolderTrack()) return folder->getName();
    return MTrackEvent::getName();
}

bool MFolderDataTrack::isLocked() const
{
    if (MFolderTrack* folder = getFolderTrack()) return folder->isLocked();
    return MTrackEvent::isLocked();
}

MEditMethods* MFolderDataTrack::getEditMethods() const
{
    return &MFolderEditMethods::getSummaryInstance();
}

MTrackEvent* MFolderDataTrack::getEnclosingFolder(bool outermost)
{
    MFolderTrack* folder = getFolderTrack();
    return folder ? folder->getEnclosingFolder(outermost) : nullptr;
}

int32 MFolderDataTrack::countSummaryEvents() const
{
    return getChildNode() ? getChildNode()->count() : 0;
}

double MFolderDataTrack::getSummaryStart(int32 index) const
{
    MEvent* event = getChildNode() ? getChildNode()->eventAt(index) : nullptr;
    return event ? event->getStart() : 0.0;
}

double MFolderDataTrack::getSummaryLength(int32 index) const
{
    MEvent* event = getChildNode() ? getChildNode()->eventAt(index) : nullptr;
    return event ? event->getLength() : 0.0;
}

// ---------------------------------------------------------------------------
// Updates, messages and recording

void MFolderDataTrack::update(CmObject* sender, int32 /*code*/)
{
    if (!folderContext || !sender) return;
    MRoot* root = folderContext->getRoot();
    if (!root) return;
    if (sender == root->getTempoTrackEvent())
    {
        // Only musical content moves in time with the tempo; without it the ranges stand and the
        // rebuild is saved.
        if (getTrackFlags() & kFolderHasMusicalContent) rebuild(true);
        return;
    }
    MDataNode* content = folderContext->getContentNode();
    if (sender != content || (root->getRootState() & MRoot::kRootBulkEdit)) return;
    const uint32 pending = content->getFlags();
    if ((pending & (MDataNode::kChangeStructure | MDataNode::kChangeContent)) &&
        content->instanceCount() != 0 && (pending & MDataNode::kChangeTrackOwned))
    {
        // The comparison is exact: with one more flag on the summary's node the ranges are built
        // anew instead of the mutes being recounted.
        const bool muteOnly = getChildNode() && getChildNode()->getFlags() == 0x100;
        rebuild(!muteOnly);
    }
    else if ((pending & MDataNode::kChangeName) && getChildNode())
    {
        getChildNode()->setFlags(MDataNode::kChangeContent);
    }
}

bool MFolderDataTrack::notify(FMessage& message)
{
    const char8* name = message.getName();
    if (!name) return false;
    if (std::strcmp(name, kRebuildMessage) == 0)
    {
        // The recording ended: the wait is over on the GUI thread, where the
        // flag and the transport's listener list are safe to change. Should
        // something inside still be recorded, the rebuild waits again.
        if (isRecordingFlag())
        {
            stopListening();
            setRecording(false);
        }
        rebuild(true);
        return true;
    }
    if (std::strcmp(name, "Select None") == 0 || std::strcmp(name, "Find Objects") == 0)
    {
        MFolderTrack* folder = getFolderTrack();
        return folder && folder->notify(message);
    }
    return false;
}

void MFolderDataTrack::punchIn(double /*time*/) {}

void MFolderDataTrack::punchOut(double /*time*/)
{
    // Posting leaves the flag and the listener list alone at this point; notify changes them when
    // the message arrives.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(this, new FMessage(kRebuildMessage), true);
}

void MFolderDataTrack::startListening()
{
    if (listening) return;
    if (TGTransport* transport = TGTransport::getGlobal()) listening = transport->addRecordListener(this);
}

void MFolderDataTrack::stopListening()
{
    if (!listening) return;
    if (TGTransport* transport = TGTransport::getGlobal()) transport->removeRecordListener(this);
    listening = false;
}

// ---------------------------------------------------------------------------
// Rebuilding

void MFolderDataTrack::recountMutes()
{
    MDataNode* node = getChildNode();
    if (!node) return;
    // Spans and lists stay as they are, and an event without a list keeps its mute state. Each
    // recounted event is reported, changed or not.
    for (int32 i = 0, n = node->count(); i < n; ++i)
    {
        auto* event = static_cast<MFolderDataEvent*>(node->eventAt(i));
        if (!event || !event->isA("MFolderDataEvent")) continue;
        MContextCandidateList* list = event->getCandidateList();
        if (!list) continue;
        event->setMuted(muteVotes(*list) > 0);
        node->notifyEventChanged(event, false);
    }
}

void MFolderDataTrack::rebuild(bool full)
{
    if (isRecordingFlag()) return;
    MDataNode* node = getChildNode();
    MDataNode* content = folderContext ? folderContext->getContentNode() : nullptr;
    if (!folderContext || !folderContext->getRoot() || !content || !node) return;
    if (!full)
    {
        recountMutes();
        return;
    }
    // Cleared here and found anew by the walk below: a musical track sets it, and so does an inner
    // folder whose own summary carries the flag. After the first hit the test is skipped.
    setTrackFlags(kFolderHasMusicalContent, false);
    // All ranges are gathered before the node is touched, so giving up on a recording leaves the
    // old summary complete.
    Ranges ranges;
    for (int32 i = 0, n = content->count(); i < n && !isRecordingFlag(); ++i)
    {
        MEvent* track = content->eventAt(i);
        if (!track || !track->isTrack()) continue;
        auto* child = new MEditContext(*folderContext, track);
        if (!(getTrackFlags() & kFolderHasMusicalContent))
        {
            bool musical = child->getDomain().isMusical();
            if (!musical && track->isA("MFolderTrack"))
                if (MFolderDataTrack* inner = static_cast<MFolderTrack*>(track)->getDataTrack())
                    musical = (inner->getTrackFlags() & kFolderHasMusicalContent) != 0;
            if (musical) setTrackFlags(kFolderHasMusicalContent, true);
        }
        collectRanges(child, ranges);
        child->releaseRef();
    }
    if (isRecordingFlag())
    {
        // The flag set by collectRanges stays on and makes further rebuilds return at once until
        // notify clears it. The ranges may be incomplete and are dropped; a stored range to select
        // is kept for the next rebuild.
        startListening();
        for (MFolderRange* range : ranges)
            range->releaseRef();
        return;
    }

    // The old events are about to go, so a selection is remembered by signature: a new event
    // covering the same set of events is selected again, even at another time.
    std::vector<uint32> selectedSignatures;
    while (node->count() > 0)
    {
        MEvent* event = node->eventAt(node->count() - 1);
        if (!event) break;
        if (event->isSelected() && event->isA("MFolderDataEvent"))
            selectedSignatures.push_back(static_cast<MFolderDataEvent*>(event)->getSignature());
        if (!node->removeEvent(event)) break;
    }

    // A stored range takes the place of the signatures altogether, and serves one rebuild only, as
    // it is removed at the end.
    auto* selectRange = static_cast<MRange*>(getObject(kSelectRangeId, "MRange"));
    for (MFolderRange* range : ranges)
    {
        auto* event = new MFolderDataEvent;
        event->setObject(MFolderDataEvent::kParentId, this, 0, kSummaryEntry);
        event->setStart(range->getStart());
        event->setLength(range->getEnd() - range->getStart());
        if (MContextCandidateList* list = range->takeEvents())
        {
            event->setObject(MFolderDataEvent::kCandidatesId, list, 1, kSummaryEntry);
            if (muteVotes(*list) > 0) event->setMuted(true);
            event->setSignature(signatureOf(*list));
            bool select = false;
            if (selectRange)
                select = std::fabs(selectRange->getStart() - range->getStart()) < kSelectTolerance &&
                         std::fabs(selectRange->getEnd() - range->getEnd()) < kSelectTolerance;
            else
                select = std::find(selectedSignatures.begin(), selectedSignatures.end(),
                                   event->getSignature()) != selectedSignatures.end();
            if (select) event->setSelected(true);
        }
        // On success the node takes over the reference from new; a refused event has to be
        // released here.
        if (!node->insertEvent(event)) event->releaseRef();
        range->releaseRef();
    }
    removeAttribute(kSelectRangeId);
}

void MFolderDataTrack::collectRanges(MEditContext* context, Ranges& ranges)
{
    MDataNode* node = context ? context->getContentNode() : nullptr;
    if (!node) return;
    for (int32 i = 0, n = node->count(); i < n; ++i)
    {
        MEvent* event = node->eventAt(i);
        if (!event) continue;
        if (event->isTrack())
        {
            auto* child = new MEditContext(*context, event);
            collectRanges(child, ranges);
            child->releaseRef();
            continue;
        }
        if (event->isRecordingFlag())
        {
            // This ends one level only: an outer call goes on with its next event, and the loop in
            // rebuild stops on the flag. The ranges gathered so far are then discarded there.
            setRecording(true);
            return;
        }
        if (event->isPointEvent()) continue;
        mergeEvent(event, context, context->getEventStart(event), context->getEventEnd(event), ranges);
    }
}

void MFolderDataTrack::mergeEvent(MEvent* event, MEditContext* context, double s, double e, Ranges& ranges)
{
    // The first range that takes part is widened and the others are united into it. With ranges
    // [0, 4] and [6, 10], an event [2, 8] overlaps each by 2, which equals the distance of the
    // starts for the first and of the ends for the second, so one range is left.
    MFolderRange* first = nullptr;
    std::vector<size_t> merged;
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        MFolderRange* range = ranges[i];
        // Tested against the event's own span, not the widened first range.
        if (!takesPart(*range, s, e)) continue;
        if (!first)
        {
            first = range;
            first->extend(s, e, event, context);
            continue;
        }
        first->unite(*range);
        merged.push_back(i);
    }
    // From the back, so that the positions noted for the remaining ranges still hold after an
    // erase.
    for (auto it = merged.rbegin(); it != merged.rend(); ++it)
    {
        ranges[*it]->releaseRef();
        ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    if (!first) ranges.push_back(new MFolderRange(s, e, event, context));
}

// ---------------------------------------------------------------------------
// Candidate lists

MContextCandidateList* MFolderDataTrack::getOrBuildCandidateList(MFolderDataEvent* event)
{
    // Events of another summary are refused, since the list is gathered through this folder's
    // context. A list built once is kept on the event and handed out again.
    if (!event || event->getParentDataTrack() != this) return nullptr;
    if (MContextCandidateList* list = event->getCandidateList()) return list;
    if (!folderContext) return nullptr;
    auto* list = new MContextCandidateList(MContextCandidateList::kHoldContexts);
    collectEventsInRange(folderContext, event->getStart(), event->getStart() + event->getLength(), *list);
    event->setObject(MFolderDataEvent::kCandidatesId, list, 1, kSummaryEntry);
    return list;
}

void MFolderDataTrack::collectEventsInRange(MEditContext* context, double from, double to,
                                            MContextCandidateList& list)
{
    MDataNode* node = context ? context->getContentNode() : nullptr;
    if (!node) return;
    for (int32 i = 0, n = node->count(); i < n; ++i)
    {
        MEvent* event = node->eventAt(i);
        if (!event) continue;
        if (event->isTrack())
        {
            auto* child = new MEditContext(*context, event);
            collectEventsInRange(child, from, to, list);
            child->releaseRef();
            continue;
        }
        if (event->isPointEvent()) continue;
        const double s = context->getEventStart(event);
        const double e = context->getEventEnd(event);
        // The event must lie wholly inside: for 0 to 10, [2, 8] is taken and [8, 12] is not. Of
        // events without length, one at 5 is taken and one at 0 is not, since the end must come
        // after the start of the span.
        if (s >= from && s < to && e > from && e <= to) list.add(event, context);
    }
}

void MFolderDataTrack::collectTracks(CmContainer& list)
{
    MDataNode* content = folderContext ? folderContext->getContentNode() : nullptr;
    if (!content) return;
    for (int32 i = 0, n = content->count(); i < n; ++i)
    {
        MEvent* track = content->eventAt(i);
        if (!track || !track->isTrack()) continue;
        list.add(track);
        // Goes one level into each track and no deeper. The inner walk ends at the first event
        // that is not a track, so a node that begins with parts costs a single look.
        MDataNode* inner = track->getChildNode();
        for (int32 j = 0, m = inner ? inner->count() : 0; j < m; ++j)
        {
            MEvent* event = inner->eventAt(j);
            if (!event || !event->isTrack()) break;
            list.add(event);
        }
    }
}
