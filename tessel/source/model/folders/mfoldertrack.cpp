/*
 * Implements a track whose child node is a list of further tracks, so many operations hand the
 * call to the tracks inside, and nested folders pass it on in the same way. Changes of the child
 * node reach the summary track, if there is one, before the base class. Registration with the solo
 * manager follows refreshContent and invalidateContexts. Open state and solo word travel either as
 * named attributes or as extra values placed only for the binary form.
 */
#include "model/folders/mfoldertrack.h"

#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/editing/mfoldereditmethods.h"
#include "model/folders/mfolderdatatrack.h"
#include "model/folders/mfolderrange.h"
#include "model/project/ptracklistcollection.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tracks/mtracklist.h"
#include "model/tracks/mtrackwalk.h"

#include <strings.h>

#include <cstring>

CM_IMPLEMENT_CLASS(MFolderTrack, MTrackEvent, 1);

namespace
{

UTranslatedString gFolderName(MFolderTrack::kFolderText);

// A plain list that holds no references: the walk only borrows the tracks.
void collectTracksInside(MDataNode* node, CmLinkedList& tracks)
{
    if (!node) return;
    MTrackEventCollector collector(tracks);
    MTrackWalker::walk(collector, node);
}

CmObject* createFolderComponent(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    CmObject* object = CmObject::castFromUnknown(context, "MRoot");
    MRoot* root = object ? static_cast<MRoot*>(object) : nullptr;
    return new MFolderTrack(root, root ? gFolderName.getText() : nullptr);
}

void registerFolderTrackConstructor()
{
    MTrackEventConstructorArray::instance().registerConstructor(new MFolderTrackConstructor);
}

void registerFolderComponent()
{
    if (FComponentRegistry* registry = FComponentRegistry::instance())
        registry->registerComponent("Track Class", "Folder", 2147483647, createFolderComponent);
}

FInitializer gFolderConstructorRecord(registerFolderTrackConstructor, "MFolderTrackConstructor");
FInitializer gFolderComponentRecord(registerFolderComponent, "MFolderTrack");

// The events of a node in order; the node stays locked while it is walked
// by the callers that change nothing.
template <class Visit>
void forEachEvent(MDataNode* node, Visit visit)
{
    if (!node) return;
    // The count is read once, so a visitor must not add or remove events of this node, or the
    // indices shift under the loop.
    for (int32 i = 0, n = node->count(); i < n; ++i)
        if (MEvent* event = node->eventAt(i)) visit(event);
}

template <class Visit>
void forEachTrack(MDataNode* node, Visit visit)
{
    forEachEvent(node,
                 [&](MEvent* event)
                 {
                     if (event->isTrack()) visit(static_cast<MTrackEvent*>(event));
                 });
}

template <class Visit>
void forEachElement(const CmContainer& container, Visit visit)
{
    // The iterator belongs to this function and is deleted after the walk. A visitor cannot stop
    // the walk, so a caller that needs just one hit keeps a flag, as matchesAny does.
    CmIterator* it = container.newIterator();
    if (!it) return;
    while (!it->done())
        if (CmObject* object = it->next()) visit(object);
    delete it;
}

// The event matches when it, or something inside it, is one of the wanted
// objects or owns one of them as its node.
bool matchesAny(MEvent* event, const CmContainer& wanted)
{
    bool matched = false;
    forEachElement(wanted,
                   [&](CmObject* object)
                   {
                       if (matched) return;
                       MObjFilter filter(object);
                       matched = MEvent::findFirstMatching(event, &filter, true) != nullptr;
                   });
    return matched;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

MFolderTrack::MFolderTrack()
{
    setTrackFlags(kFolderExpanded, true);
}

MFolderTrack::MFolderTrack(MRoot* root, const char16* name)
{
    auto* list = new MTrackList(name);
    auto* data = new MTrack(this, PConnectionInfo());
    setTrack(data);
    setChildNode(list);
    // The event holds its own reference to the list by now, so the one from new is given up; that
    // held reference also keeps the pointer usable below.
    list->releaseRef();
    if (root) list->setRoot(root);
    setTrackFlags(kFolderExpanded, true);
}

MFolderTrack::MFolderTrack(const MFolderTrack& other) : MTrackEvent(other), PSoloHandler(other) {}

// A folder destroyed while attached leaves the solo manager with its handler.
MFolderTrack::~MFolderTrack() = default;

MTrackList* MFolderTrack::getTrackList() const
{
    MDataNode* node = getChildNode();
    return node && node->isA("MTrackList") ? static_cast<MTrackList*>(node) : nullptr;
}

MFolderDataTrack* MFolderTrack::getDataTrack() const
{
    // Looked up by id and class name at each call, so there is no member pointer to keep in step
    // when the summary comes or goes.
    return static_cast<MFolderDataTrack*>(getObject(kDataTrackId, "MFolderDataTrack"));
}

PSoloHandler* MFolderTrack::getSoloHandler() const
{
    return const_cast<MFolderTrack*>(this);
}

MEditMethods* MFolderTrack::getEditMethods() const
{
    return &MFolderEditMethods::getFolderInstance();
}

bool MFolderTrack::isKindOf(const char8* kind) const
{
    // A null kind skips the comparison, since strcasecmp needs a string, and goes to the base
    // class.
    if (kind && strcasecmp(kind, "folder") == 0) return true;
    return MTrackEvent::isKindOf(kind);
}

// ---------------------------------------------------------------------------
// Updates

void MFolderTrack::update(CmObject* sender, int32 code)
{
    MFolderDataTrack* summary = getDataTrack();
    MRoot* root = getChildRoot();
    // The sender is compared with the tempo track of the current root, so a folder without a root
    // does not take this branch. The return applies even when there is no summary.
    if (sender && root && sender == root->getTempoTrackEvent())
    {
        if (summary) summary->update(sender, code);
        return;
    }
    if (sender && sender == getChildNode() && summary) summary->update(sender, code);
    MTrackEvent::update(sender, code);
}

void MFolderTrack::setSelected(bool state)
{
    if (MFolderDataTrack* summary = getDataTrack()) summary->setSelected(state);
    MTrackEvent::setSelected(state);
}

void MFolderTrack::setDomain(const TTimeDomain& domain)
{
    MEvent::setDomain(domain);
    forEachTrack(getChildNode(), [&](MTrackEvent* track) { track->setDomain(domain); });
}

bool MFolderTrack::refreshContent()
{
    // The handler is added before the base class attaches and removed before it detaches. The two
    // calls must stay paired, or the manager's handlers no longer match the attached folders.
    PSoloManager::instance().addHandler(this);
    return MTrackEvent::refreshContent();
}

bool MFolderTrack::invalidateContexts()
{
    PSoloManager::instance().removeHandler(this);
    return MTrackEvent::invalidateContexts();
}

bool MFolderTrack::soloStateChanged(bool state)
{
    deferChanged(1);
    return state;
}

bool MFolderTrack::muteStateChanged(bool state)
{
    deferChanged(1);
    return state;
}

bool MFolderTrack::isTrackRemovable()
{
    if (!MTrackEvent::isTrackRemovable()) return false;
    bool removable = true;
    forEachTrack(getChildNode(),
                 [&](MTrackEvent* track)
                 {
                     // The flag ends the questions after the first refusal, though the walk goes
                     // on. An inner folder answers for its own contents, so one refusing track at
                     // any depth holds back every folder around it.
                     if (removable && !track->isTrackRemovable()) removable = false;
                 });
    return removable;
}

bool MFolderTrack::isDuplicable()
{
    if (!MTrackEvent::isDuplicable()) return false;
    bool duplicable = true;
    forEachTrack(getChildNode(),
                 [&](MTrackEvent* track)
                 {
                     if (duplicable && !track->isDuplicable()) duplicable = false;
                 });
    return duplicable;
}

// ---------------------------------------------------------------------------
// Open and closed

void MFolderTrack::setExpanded(bool state, bool quiet)
{
    if (isExpanded() == state) return;
    setTrackFlags(kFolderExpanded, state);
    // A quiet close ends here and so leaves the selection of the inner tracks as it is.
    if (quiet) return;
    MDataNode* node = getChildNode();
    if (node)
    {
        // Set before the change is announced, so that a listener called from changed can already
        // read it.
        node->setFlags(MDataNode::kChangeMembers);
        node->changed(1);
    }
    if (state) return;
    CmLinkedList tracks;
    // The tracks are gathered first and deselected afterwards, so the walk is over before
    // setSelected has any effect on them.
    collectTracksInside(node, tracks);
    forEachElement(tracks,
                   [](CmObject* object)
                   {
                       auto* track = static_cast<MEvent*>(object);
                       if (track->isSelected()) track->setSelected(false);
                   });
    // Comes after the deselection, so the mixer is given the selection without the tracks that
    // closing has just hidden.
    if (MTrackEvent::isMixerSelectionSynced())
        if (MRoot* root = getChildRoot())
            if (PTrackListCollection* lists = root->getTrackListCollection()) lists->selectionToMixer(this);
}

// Climbs from each node to the track that owns it. For a track in folder B inside folder A, its
// node belongs to B (depth 1), B's node belongs to A (depth 2), and A's node has no owning track,
// so the result is 2. An automation node adds one by itself, even when its owner is an ordinary
// track. A null track, or one without a parent node, gives 0.
int32 MFolderTrack::getNestingDepth(MEvent* track)
{
    int32 depth = 0;
    MDataNode* node = track ? track->getParentNode() : nullptr;
    while (node)
    {
        if (node->isA("MAutomationNode")) ++depth;
        MEvent* owner = node->getFirstOwner();
        if (!owner || !owner->isTrack()) break;
        if (static_cast<MTrackEvent*>(owner)->isFolder()) ++depth;
        node = owner->getParentNode();
    }
    return depth;
}

// ---------------------------------------------------------------------------
// Messages

bool MFolderTrack::notify(FMessage& message)
{
    const char8* name = message.getName();
    if (!name) return false;
    if (std::strcmp(name, "UpdateState") == 0)
    {
        forEachTrack(getChildNode(), [&](MTrackEvent* track) { track->notify(message); });
        return true;
    }
    if (std::strcmp(name, "Select None") == 0)
    {
        forEachTrack(getChildNode(),
                     [&](MTrackEvent* track)
                     {
                         // True means the track dealt with the message itself, as an inner folder
                         // does for its contents; otherwise the events directly in its node are
                         // deselected here.
                         if (track->notify(message)) return;
                         forEachEvent(track->getChildNode(),
                                      [](MEvent* event) { event->setSelected(false); });
                     });
        return true;
    }
    if (std::strcmp(name, "Find Objects") == 0)
    {
        CmObject* toFind = message.getObject("To Find");
        CmObject* result = message.getObject("Result");
        if (!toFind || !result || !toFind->isA("CmContainer") || !result->isA("CmContainer")) return true;
        auto* wanted = static_cast<CmContainer*>(toFind);
        auto* found = static_cast<CmContainer*>(result);
        const bool expandOnFind = message.getInt("Expand On Find") != 0;
        auto openWhenFound = [&](int32 before)
        {
            // All levels add to the same container, so growth is measured from the count taken
            // before this track: 3 before and 5 after opens the folder. A hit deep inside
            // therefore opens each closed folder above it, the innermost first.
            if (expandOnFind && !isExpanded() && found->count() > before) setExpanded(true, false);
        };
        forEachTrack(getChildNode(),
                     [&](MTrackEvent* track)
                     {
                         const int32 before = found->count();
                         if (track->notify(message))
                         {
                             openWhenFound(before);
                             return;
                         }
                         forEachEvent(track->getChildNode(),
                                      [&](MEvent* event)
                                      {
                                          if (matchesAny(event, *wanted)) found->add(event);
                                      });
                         openWhenFound(before);
                     });
        return true;
    }
    return MTrackEvent::notify(message);
}

// ---------------------------------------------------------------------------
// Persistence

bool MFolderTrack::storeAttributes(FAttributes& list)
{
    if (!MTrackEvent::storeAttributes(list)) return false;
    list.setInt("Expanded", isExpanded() ? 1 : 0);
    list.setInt("Solo", soloState & ~PSoloHandler::kMuted);
    return true;
}

bool MFolderTrack::restoreAttributes(FAttributes& list)
{
    if (!MTrackEvent::restoreAttributes(list)) return false;
    int32 expanded = 0;
    // A missing entry leaves the folder closed here, whereas readBinary opens it when its value is
    // missing.
    setTrackFlags(kFolderExpanded, list.getInt("Expanded", expanded) && expanded > 0);
    int32 solo = 0;
    if (list.getInt("Solo", solo)) soloState = solo;
    return true;
}

bool MFolderTrack::writeBinary(FArchive& archive)
{
    // Both values join the extra values just for the base class to write, and are removed
    // afterwards whether or not writing succeeded.
    setInt(kExpandedId, isExpanded() ? 1 : 0);
    setInt(kSoloId, soloState & ~PSoloHandler::kMuted);
    const bool saved = MTrackEvent::writeBinary(archive);
    removeAttribute(kExpandedId);
    removeAttribute(kSoloId);
    return saved;
}

bool MFolderTrack::readBinary(FArchive& archive)
{
    // The base class has to read first, because it fills in the extra values queried below. They
    // are removed again once the flag and the solo word have taken them over.
    const bool read = MTrackEvent::readBinary(archive);
    int64 expanded = 1;
    setTrackFlags(kFolderExpanded, !getInt(kExpandedId, expanded) || expanded > 0);
    int64 solo = 0;
    if (getInt(kSoloId, solo)) soloState = static_cast<int32>(solo);
    removeAttribute(kExpandedId);
    removeAttribute(kSoloId);
    return read;
}

// ---------------------------------------------------------------------------
// Copies

MEvent* MFolderTrack::duplicate(int32 level)
{
    if (level != 0 && level != 1) return nullptr;
    MRoot* root = getChildRoot();
    auto* copy = new MFolderTrack(root, level == 0 ? getName() : nullptr);
    copy->MEvent::setDomain(getDomain());
    if (const CmOrderedArray* source = getArray())
        for (int32 i = 0; i < source->count(); ++i)
        {
            auto* entry = static_cast<FIntIDAttribute*>(source->at(i));
            // Entries with this flag stay behind. The others are cloned, and the copy's list takes
            // over each clone it accepts; a refused one is released here.
            if (entry->getFlags() & FAttributeValue::kEntryFlag2) continue;
            CmObject* entryCopy = entry->clone();
            if (entryCopy && !copy->list().add(entryCopy)) entryCopy->releaseRef();
        }
    // A level 1 copy leaves with the domain and the extra values but without tracks, and open as
    // the constructor made it.
    if (level != 0) return copy;
    copy->setTrackFlags(kFolderExpanded, isExpanded());
    MDataNode* target = copy->getChildNode();
    forEachTrack(getChildNode(),
                 [&](MTrackEvent* track)
                 {
                     // Level 0 makes inner folders copy their contents in turn. A track that
                     // answers null is left out of the copy, and the copy of the folder still
                     // succeeds.
                     MEvent* inner = track->duplicate(0);
                     if (!inner) return;
                     if (!target || !target->insertEvent(inner)) inner->releaseRef();
                 });
    return copy;
}

// ---------------------------------------------------------------------------
// The constructor of pasted folder ranges

MTrackEvent* MFolderTrackConstructor::create(CmObject* /*event*/, MRoot* root)
{
    // The event is not read: the folder starts open and empty whichever range is pasted.
    return new MFolderTrack(root, gFolderName.getText());
}

bool MFolderTrackConstructor::accepts(CmObject* event, MRoot* /*root*/)
{
    return event && event->isA("MFolderDataEvent");
}
