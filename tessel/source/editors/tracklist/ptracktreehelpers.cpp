/*
 * Answers where a dragged track may go, flattens a track's tree into a list, and keeps one hook
 * class for the host classes. The two collect functions call each other, one taking a track and
 * the other a node, until the tree is exhausted. The hook class lives in a single shared slot that
 * has to be filled before it is registered.
 */
#include "editors/tracklist/ptracktreehelpers.h"

#include "base/containers/cmcontainer.h"
#include "base/object/fseam.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/tracks/mtrackevent.h"

#include <memory>

namespace
{

struct TrackTreeHookClass
{
    Veltraxon::FUID identifier;
    bool set = false;
    FHostClasses::Getter getter = nullptr;
};

TrackTreeHookClass& trackTreeHookClass()
{
    // Built on first use, so the slot is ready however early a caller asks for it.
    static TrackTreeHookClass hookClass;
    return hookClass;
}

struct TrackTreeAccessorRelease
{
    // Lets unique_ptr hand the accessor back by its reference count instead of deleting it.
    void operator()(MAccessor* accessor) const { accessor->releaseRef(); }
};

} // namespace

bool canMoveTrackIntoNode(MDataNode* node, MEvent* track)
{
    // A null track, or one outside any node, leaves no source and is refused.
    MDataNode* source = track ? track->getParentNode() : nullptr;
    if (!node || !source || !node->isTypeOf(source->className())) return false;
    if (source->isA("MAutomationNode")) return node == source;
    return true;
}

// A folder F holding A and B, where A has automation X, is listed as F, A, X, B.
void collectTrackAndSubTracks(MEvent* track, CmContainer& list)
{
    if (!track) return;
    list.add(track);
    if (MDataNode* child = track->getChildNode()) collectTracksOfNode(child, list);
    if (track->isA("MTrackEvent"))
        if (MDataNode* automation = static_cast<MTrackEvent*>(track)->getAutomationNode())
            collectTracksOfNode(automation, list);
}

// The accessor of each outer node stays open while the nodes below it are walked.
void collectTracksOfNode(MDataNode* node, CmContainer& list)
{
    // The accessor holds the project's read lock; it goes also when the
    // walk throws.
    std::unique_ptr<MAccessor, TrackTreeAccessorRelease> accessor(
        node ? node->createAccessor(MAccessor::kRead) : nullptr);
    if (!accessor) return;
    accessor->first();
    while (MEvent* event = accessor->next())
    {
        if (!event->isTrack()) break;
        collectTrackAndSubTracks(event, list);
    }
}

QUIVRA_SEAM(setTrackTemplateExtractHookClassSeam, "setTrackTemplateExtractHookClass", "tessel_editors");

void setTrackTemplateExtractHookClass(const Veltraxon::TUID identifier, FHostClasses::Getter getter)
{
    setTrackTemplateExtractHookClassSeam.setInstalled(identifier != nullptr && getter != nullptr);
    TrackTreeHookClass& hookClass = trackTreeHookClass();
    hookClass.set = identifier != nullptr;
    // A null identifier leaves the old value in place, but the cleared flag keeps it from being
    // registered.
    if (identifier) hookClass.identifier = identifier;
    hookClass.getter = getter;
}

bool registerTrackTemplateExtractHookClass()
{
    TrackTreeHookClass& hookClass = trackTreeHookClass();
    if (!hookClass.set) return false;
    return FHostClasses::registerClass(hookClass.identifier.toTUID(), hookClass.getter);
}
