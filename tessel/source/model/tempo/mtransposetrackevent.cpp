/*
 * Implements the transpose track with its events, its node, its undoable value change and the pass
 * that gives a root key to events without one. Start-up registers the bounding preference and a
 * factory that builds the track for a root. An active track hands itself to the global
 * MTransposePlayer; edits of its event list, and bounding switches that are not quiet, then make
 * that player invalidate the transposed tracks. Both storage forms keep the bounding flag with the
 * track, and position and semitones with each event.
 */
#include "model/tempo/mtransposetrackevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "model/commands/mwriteaccess.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/root/mroot.h"
#include "model/tempo/mtransposeplayer.h"

#include <cstring>
#include <strings.h>

CM_IMPLEMENT_CLASS(MTransposeEvent, MEvent, 0);
CM_IMPLEMENT_CLASS(MTransposeTrackNode, MListNode, 0);
CM_IMPLEMENT_CLASS(MTransposeTrackEvent, MTrackEvent, 0);
CM_IMPLEMENT_CLASS(MSetTransposeCommand, MCommand, 0);

namespace
{

UTranslatedString gTransposeTrackName(u"Transpose Track");

// Matches without regard to case, and null matches nothing. Events and the track both answer to
// this kind, so it does not tell one from the other.
bool isTransposeKind(const char8* kind)
{
    return kind && strcasecmp(kind, "transpose") == 0;
}

CmObject* createTransposeTrackComponent(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    // The context must be an MRoot; anything else yields no track.
    CmObject* object = CmObject::castFromUnknown(context, "MRoot");
    if (!object) return nullptr;
    return new MTransposeTrackEvent(static_cast<MRoot*>(object), gTransposeTrackName.getText());
}

void registerTransposeTrack()
{
    // The preference goes in before the factory is registered, so a track made through the factory
    // can read a bounding value.
    MTransposeTrackEvent::registerPreference();
    if (FComponentRegistry* registry = FComponentRegistry::instance())
        registry->registerComponent("Track Class", "TransposeTrack", 1, createTransposeTrackComponent);
}

FInitializer gTransposeTrackRecord(registerTransposeTrack, "MTransposeTrackEvent");

} // namespace

// ---------------------------------------------------------------------------
// Transpose events

MTransposeEvent::MTransposeEvent(int16 transpose) : transpose(transpose)
{
    flags |= kTransposeEventFlag;
}

MTransposeEvent::MTransposeEvent(const MTransposeEvent& other)
    : MEvent(other), position(other.position), transpose(other.transpose)
{
    flags |= kTransposeEventFlag;
}

double MTransposeEvent::getLength() const
{
    // The next event is looked up only while this one is in a list. With events at 0 and 1920 the
    // first is 1920 long; the last one, or an event outside a list, gets kLastLength.
    auto* next = static_cast<MEvent*>(getParentNode() ? getNext() : nullptr);
    return next ? next->getStart() - position : kLastLength;
}

bool MTransposeEvent::isKindOf(const char8* kind) const
{
    return isTransposeKind(kind) || MEvent::isKindOf(kind);
}

bool MTransposeEvent::storeAttributes(FAttributes& list)
{
    list.setInt("Transpose", transpose);
    list.setFloat("Start", position);
    return MEvent::storeAttributes(list);
}

bool MTransposeEvent::restoreAttributes(FAttributes& list)
{
    list.getInt16("Transpose", transpose);
    list.getFloat("Start", position);
    return MEvent::restoreAttributes(list);
}

bool MTransposeEvent::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // Position, semitones, then the base record: readBinary takes them in this same order, so a
    // change here must be mirrored there.
    stream->writeDouble(position);
    stream->writeInt16(transpose);
    return MEvent::writeBinary(archive) && archive.getError() == 0;
}

bool MTransposeEvent::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->readDouble(position) || !stream->readInt16(transpose)) return false;
    return MEvent::readBinary(archive) && archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// Node

MAccessor* MTransposeTrackNode::createAccessor(int32 mode)
{
    return new MTransposeTrackAccessor(this, mode);
}

// ---------------------------------------------------------------------------
// Track

MTransposeTrackEvent::MTransposeTrackEvent(MRoot* root, const char16* name)
{
    auto* node = new MTransposeTrackNode(name);
    setTrack(new MTrack(this, PConnectionInfo()));
    setChildNode(node);
    // The track holds the node from setChildNode on, so the creation reference is given up here
    // and the node stays usable below.
    node->releaseRef();
    if (root) node->setRoot(root);
    setTrackFlags(0x1, true);
    setRecordable(false);
    int32 bounding = 0;
    Veltraxon::IDefaultPool* pool = FDefaultPool::instance();
    // A result of 1 means the value was found. Without a stored preference the bounding flag is
    // left alone.
    if (pool && pool->getInt(kSettingsGroup, kUseBoundingKey, bounding) == 1)
        setTrackFlags(kBoundingFlag, bounding >= 1);
    if (root) setEditorTimeDomain(this, root);
}

MTransposeTrackEvent::MTransposeTrackEvent(const MTransposeTrackEvent& other) : MTrackEvent(other) {}

MTransposeTrackEvent::~MTransposeTrackEvent()
{
    // The player has to let go first, while this object is still whole. The preference written
    // after it takes this track's setting, so a track created later starts with the bounding of
    // the one destroyed last.
    MTransposePlayer::global()->clearTransposeTrack(this);
    if (Veltraxon::IDefaultPool* pool = FDefaultPool::instance())
        pool->setInt(kSettingsGroup, kUseBoundingKey, isUsingBounding() ? 1 : 0);
}

void MTransposeTrackEvent::registerPreference()
{
    Veltraxon::IDefaultPool* pool = FDefaultPool::instance();
    int32 value = 0;
    // Only a missing value is filled in; a stored 0 counts as found and stays 0.
    if (pool && pool->getInt(kSettingsGroup, kUseBoundingKey, value) != 1)
        pool->setInt(kSettingsGroup, kUseBoundingKey, 1);
}

MTransposeTrackNode* MTransposeTrackEvent::getTransposeNode() const
{
    MDataNode* node = getChildNode();
    return node && node->isA("MTransposeTrackNode") ? static_cast<MTransposeTrackNode*>(node) : nullptr;
}

void MTransposeTrackEvent::setUseBounding(bool on, bool quiet)
{
    // Setting the same state again returns early, so prepared playback data is not thrown away for
    // nothing.
    if (on == isUsingBounding()) return;
    setTrackFlags(kBoundingFlag, on);
    if (!quiet) MTransposePlayer::global()->invalidateTransposedTracks();
}

bool MTransposeTrackEvent::isKindOf(const char8* kind) const
{
    return isTransposeKind(kind) || MTrackEvent::isKindOf(kind);
}

MEditMethods* MTransposeTrackEvent::getEditMethods() const
{
    return &MTransposeTrackEditMethods::getInstance();
}

bool MTransposeTrackEvent::refreshContent()
{
    // The player learns of the track before the base class refreshes, so whatever that refresh
    // triggers already finds it there.
    MTransposePlayer::global()->setTransposeTrack(this);
    return MTrackEvent::refreshContent();
}

bool MTransposeTrackEvent::invalidateContexts()
{
    MTransposePlayer::global()->clearTransposeTrack(this);
    return MTrackEvent::invalidateContexts();
}

bool MTransposeTrackEvent::notify(FMessage& message)
{
    if (message.isMessage("Before Activate"))
    {
        MTransposePlayer::global()->setTransposeTrack(this);
        return true;
    }
    // The event list reports its changes here, its change bits still set.
    if (message.isMessage(kUpdateDone))
    {
        MDataNode* node = getChildNode();
        // Only a message about this track's own node counts, and only if its members or
        // track-owned data changed; other updates leave the prepared data alone.
        if (node && message.getObject("Node") == node &&
            (node->getFlags() & (MDataNode::kChangeMembers | MDataNode::kChangeTrackOwned)) != 0)
        {
            MRoot* root = node->getRoot();
            // While the root is recording, the prepared data is kept. The message still goes on to
            // the base class.
            if (root && (root->getFlags() & MEvent::kRecording) == 0)
                MTransposePlayer::global()->invalidateTransposedTracks();
        }
    }
    return MTrackEvent::notify(message);
}

bool MTransposeTrackEvent::storeAttributes(FAttributes& list)
{
    if (!MTrackEvent::storeAttributes(list)) return false;
    // Written only when on. restoreAttributes starts from 0, so a missing entry reads as off and
    // overrides the preference the constructor applied.
    if (isUsingBounding()) list.setInt("bound", 1);
    return true;
}

bool MTransposeTrackEvent::restoreAttributes(FAttributes& list)
{
    if (!MTrackEvent::restoreAttributes(list)) return false;
    int32 bound = 0;
    list.getInt("bound", bound);
    setTrackFlags(kBoundingFlag, bound > 0);
    return true;
}

bool MTransposeTrackEvent::writeBinary(FArchive& archive)
{
    if (!isUsingBounding()) return MTrackEvent::writeBinary(archive) && archive.getError() == 0;
    // The flag travels as a temporary keyed attribute that exists only while the base class
    // writes. It is removed even when writing fails, so the track flag stays the one live record
    // of the setting.
    setInt(kBoundingId, 1);
    const bool written = MTrackEvent::writeBinary(archive);
    removeAttribute(kBoundingId);
    return written && archive.getError() == 0;
}

bool MTransposeTrackEvent::readBinary(FArchive& archive)
{
    if (!MTrackEvent::readBinary(archive)) return false;
    // Presence alone means on; the stored number is not looked at. The attribute is then removed,
    // leaving the state in the track flag only.
    const bool bound = find(kBoundingId) != nullptr;
    setTrackFlags(kBoundingFlag, bound);
    if (bound) removeAttribute(kBoundingId);
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// Edit methods

// The rest of the transpose track's edit methods lives with the others in
// model/editing/meditmethods.cpp.
MEvent* MTransposeTrackEditMethods::createEvent(MContext* /*context*/, bool /*flag*/)
{
    return new MTransposeEvent;
}

// ---------------------------------------------------------------------------
// Command

void MSetTransposeCommand::doIt()
{
    // Each run swaps the event's value with the stored one, which is why undoIt can simply call
    // doIt. Going from 0 to 5, the first run leaves 0 in the command, undo writes 0 and keeps 5,
    // and redo writes 5 again.
    if (!event) return;
    const int16 previous = event->getTransposeValue();
    {
        // The inner scope ends the write access before deferChanged is called; the value and its
        // notification stay together under it.
        MWriteAccess access(node);
        event->setTransposeValue(value);
        if (node) node->notifyEventChanged(event, false);
    }
    value = previous;
    if (node) node->deferChanged(1);
}

bool MSetTransposeCommand::uniteWith(MCommand* newer)
{
    auto* other = static_cast<MSetTransposeCommand*>(newer);
    // Nothing needs copying from the newer command. For 0 to 3 to 5, this one already holds 0, so
    // a single undo returns to 0 and the swap picks up 5 from the event for redo.
    return other && other->event == event && other->node == node;
}

// ---------------------------------------------------------------------------
// Root key for unassigned events

int32 MAssignRootKeyAction::visit(MEvent* event, MContext* context)
{
    if (!event || event->isTrack()) return kContinue;
    MEditMethods* methods = context ? context->getEditMethods() : nullptr;
    // A root key of -1 means none is assigned. Events that have one, or are locked against
    // transposition, are passed over without stopping the walk.
    if (!methods || event->getRootKey() != -1 || event->isTransposeLocked()) return kContinue;
    return methods->setRootKey(&preparer, event, context, rootKey) ? kContinue : kSkip;
}

bool assignRootKeyToUnassignedEvents(MRoot* root, int16 rootKey)
{
    if (!root) return false;
    // The action only collects changes in this preparer, which it holds by reference; commit then
    // turns them into one step, so the preparer must outlive the walk.
    MCommandPreparer preparer(root, nullptr, false);
    MAssignRootKeyAction action(preparer, rootKey);
    root->forEachTrack(action, true, false);
    return preparer.commit(UTranslator::global()->translate(u"Set root key for unassigned events"));
}
