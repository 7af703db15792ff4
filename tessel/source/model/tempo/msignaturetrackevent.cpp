// The signature track and its time-signature events (declared with the tempo
// track in mtempotrackevent.h).

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/project/pprojectedit.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "transport/time/marchivemode.h"

#include <cmath>
#include <limits>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::ISignatureObject, "B2D4F6A8C0E24A6C8E0A2C4E6A8C0E11");

CM_IMPLEMENT_CLASS(MSignatureTrackEvent, MGlobalTrackEvent, 2);
CM_IMPLEMENT_CLASS(MTimeSignatureEvent, MEvent, 0);

namespace
{

// Archives written under the class's older name load as a signature track.
FClass gOldSignatureTrackRecord(
    "TSignatureTrack", nullptr, []() -> CmObject* { return new MSignatureTrackEvent; },
    sizeof(MSignatureTrackEvent), 1);

FUnknown* makeProjectSignatureTrack()
{
    return static_cast<ISignatureTrack*>(new MSignatureTrackEvent(4, 4));
}

// The constructor of this static object registers the maker during static initialization, so no
// other code has to call it.
struct SignatureTrackMaker
{
    SignatureTrackMaker() { TDefaultTracks::setSignatureTrackMaker(makeProjectSignatureTrack); }
} gSignatureTrackMaker;

// A new time signature for every plug-in request, in 4/4.
FUnknown* makeSignatureObject()
{
    return static_cast<ISignatureObject*>(new MTimeSignatureEvent(0, 4, 4));
}

void registerSignatureObject()
{
    FHostClasses::registerClass(ISignatureObject::iid, makeSignatureObject);
}

struct SignatureObjectRegistration
{
    SignatureObjectRegistration() { FHostClasses::addRegistrar(registerSignatureObject); }
} gSignatureObjectRegistration;

bool fits32(int64 value)
{
    return value >= std::numeric_limits<int32>::min() && value <= std::numeric_limits<int32>::max();
}

// Gives the edit only if it collects commands. A null result, for another kind of object or a
// perform-only edit, makes setSignature write the event directly.
PProjectEdit* signatureCollectingEdit(FUnknown* edit)
{
    auto* projectEdit = static_cast<PProjectEdit*>(CmObject::castFromUnknown(edit, "PProjectEdit"));
    return projectEdit && projectEdit->getMode() != PProjectEdit::kPerformOnly ? projectEdit : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Time-signature events

MTimeSignatureEvent::MTimeSignatureEvent(int64 ticks, int16 numerator, int16 denominator)
    : numerator(numerator), denominator(denominator)
{
    setPosition(ticks);
}

MTimeSignatureEvent::MTimeSignatureEvent(const MTimeSignatureEvent& other)
    : MEvent(other), ISignatureObject(), position(other.position), numerator(other.numerator),
      denominator(other.denominator), subNumerators{other.subNumerators[0], other.subNumerators[1],
                                                    other.subNumerators[2]},
      signatureFlags(other.signatureFlags)
{
}

tresult MTimeSignatureEvent::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, ISignatureObject::iid))
    {
        addRef();
        *obj = static_cast<ISignatureObject*>(this);
        return kResultOk;
    }
    return MEvent::queryInterface(iid, obj);
}

void MTimeSignatureEvent::setStart(double value)
{
    // Rounded half up and truncated towards zero; a value without an integer
    // form leaves the position.
    const double rounded = std::trunc(0.5 + value);
    // The negated comparison also catches NaN. The limit lies just under 2^63, about 9.22e18,
    // which keeps the cast to int64 defined.
    if (!(std::fabs(rounded) < 9.2e18)) return;
    setPosition(static_cast<int64>(rounded));
}

// Tick 0 holds the signature the track starts with, so an event there is marked as locked and not
// removable. Moving it to another tick lifts both marks, so a position has to be set through here
// rather than in the field alone.
void MTimeSignatureEvent::setPosition(int64 ticks)
{
    position = ticks;
    setLockFlag(kPositionLocked, ticks == 0);
    setRemovable(ticks != 0);
}

int64 MTimeSignatureEvent::barLength() const
{
    return signatureBarLength(numerator, denominator);
}

// The order of the four values is also their order in the binary record, so getBlock, setBlock,
// writeBinary and readBinary have to agree on it.
void MTimeSignatureEvent::getBlock(int16 (&out)[4]) const
{
    out[0] = subNumerators[0];
    out[1] = subNumerators[1];
    out[2] = subNumerators[2];
    out[3] = signatureFlags;
}

void MTimeSignatureEvent::setBlock(const int16 (&in)[4])
{
    subNumerators[0] = in[0];
    subNumerators[1] = in[1];
    subNumerators[2] = in[2];
    signatureFlags = in[3];
}

// Answers 0 when the change is made or queued and 2 when it is refused. With a collecting edit the
// event stays unchanged here and the new signature travels in the command. Without one the fields
// are written at once, with no command.
int32 MTimeSignatureEvent::setSignature(FUnknown* context, int32 newNumerator, int32 newDenominator,
                                        FUnknown* edit)
{
    if (!isValidSignature(newNumerator, newDenominator)) return 2;
    if (PProjectEdit* projectEdit = signatureCollectingEdit(edit))
    {
        auto* owner = static_cast<MContext*>(CmObject::castFromUnknown(context, "MContext"));
        if (!owner) return 2;
        MDataNode* target = owner->getContentNode() ? owner->getContentNode() : owner->getTrackNode();
        projectEdit->addCommand(new MTimeSignatureCommand(this, target, static_cast<int16>(newNumerator),
                                                          static_cast<int16>(newDenominator)));
        return 0;
    }
    numerator = static_cast<int16>(newNumerator);
    denominator = static_cast<int16>(newDenominator);
    return 0;
}

bool MTimeSignatureEvent::storeAttributes(FAttributes& list)
{
    list.setInt("Position", position);
    list.setInt("Numerator", numerator);
    list.setInt("Denominator", denominator);
    if (subNumerators[0] != 0) list.setInt("SubNumerator1", subNumerators[0]);
    if (subNumerators[1] != 0) list.setInt("SubNumerator2", subNumerators[1]);
    if (subNumerators[2] != 0) list.setInt("SubNumerator3", subNumerators[2]);
    if (signatureFlags != 0) list.setInt("Flags", signatureFlags);
    return true;
}

bool MTimeSignatureEvent::restoreAttributes(FAttributes& list)
{
    int64 stored = 0;
    // This goes through setPosition rather than a plain assignment, so that an event restored at 0
    // is locked again.
    if (list.getInt64("Position", stored)) setPosition(stored);
    // Both numbers are read as int32 and checked before they are narrowed, so an oversized one
    // cannot wrap into a valid-looking int16.
    int32 n = numerator;
    int32 d = denominator;
    list.getInt("Numerator", n);
    list.getInt("Denominator", d);
    // A signature that makes no bar reads as 4/4.
    if (!isValidSignature(n, d))
    {
        n = 4;
        d = 4;
    }
    numerator = static_cast<int16>(n);
    denominator = static_cast<int16>(d);
    list.getInt16("SubNumerator1", subNumerators[0]);
    list.getInt16("SubNumerator2", subNumerators[1]);
    list.getInt16("SubNumerator3", subNumerators[2]);
    list.getInt16("Flags", signatureFlags);
    return true;
}

// ---------------------------------------------------------------------------
// Signature track

MSignatureTrackEvent::MSignatureTrackEvent() : MGlobalTrackEvent(new MSignatureTrackNode(u"Signature Track"))
{
    node = static_cast<MSignatureTrackNode*>(getChildNode());
    node->releaseRef(); // the track holds the one reference now
}

MSignatureTrackEvent::MSignatureTrackEvent(int16 numerator, int16 denominator) : MSignatureTrackEvent()
{
    // The delegated constructor leaves the track empty. This one adds a signature at 0, with 4/4
    // in place of an invalid one.
    if (!MTimeSignatureEvent::isValidSignature(numerator, denominator))
    {
        numerator = 4;
        denominator = 4;
    }
    addInitialSignature(numerator, denominator);
}

MSignatureTrackEvent::MSignatureTrackEvent(const MSignatureTrackEvent& other)
    : MGlobalTrackEvent(other), ISignatureTrack()
{
    // The shortcut has to come from this object's own child node; copying other.node would tie
    // this track to the pointer of the other one.
    node = static_cast<MSignatureTrackNode*>(getChildNode());
}

tresult MSignatureTrackEvent::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, ISignatureTrack::iid))
    {
        addRef();
        *obj = static_cast<ISignatureTrack*>(this);
        return kResultOk;
    }
    if (iidEqual(iid, ISignatureTrackObsolete::iid))
    {
        addRef();
        *obj = static_cast<ISignatureTrackObsolete*>(this);
        return kResultOk;
    }
    return MGlobalTrackEvent::queryInterface(iid, obj);
}

MEditMethods* MSignatureTrackEvent::getEditMethods() const
{
    return &MSignatureTrackEditMethods::getInstance();
}

void MSignatureTrackEvent::setRoot(MRoot* root)
{
    // Musical positions need both tracks to convert, so without a root or its tempo track the node
    // falls back on seconds.
    ITempoTrack* tempo = root ? root->getTempoTrack() : nullptr;
    if (root && tempo)
        node->setDomain(TTimeDomain(tempo, this));
    else
        node->setDomain(TTimeDomain::secondsDomain);
    MGlobalTrackEvent::setRoot(root);
    // The tempo track's node counts in both tracks; it may have been attached
    // before this one existed.
    if (MTempoTrackEvent* tempoTrack = root ? root->getTempoTrackEvent() : nullptr) tempoTrack->setRoot(root);
}

int32 MSignatureTrackEvent::countEvents() const
{
    return node->count();
}

// Walks the list from the front, so the cost grows with the index. A negative index or one past
// the end gives null.
MTimeSignatureEvent* MSignatureTrackEvent::eventAt(int32 index) const
{
    int32 i = 0;
    for (CmIDLink* link = node->getEvents().firstEvent(); link; link = link->getNext(), ++i)
        if (i == index) return static_cast<MTimeSignatureEvent*>(link);
    return nullptr;
}

int16 MSignatureTrackEvent::getNumerator() const
{
    MTimeSignatureEvent* first = eventAt(0);
    return first ? first->numeratorValue() : 4;
}

int16 MSignatureTrackEvent::getDenominator() const
{
    MTimeSignatureEvent* first = eventAt(0);
    return first ? first->denominatorValue() : 4;
}

bool MSignatureTrackEvent::isChangePending()
{
    return node->getFlags() != 0;
}

// Null for a locked root as well as for no root. setSignature then performs its command without an
// owner and searches with an unlocked accessor.
MRoot* MSignatureTrackEvent::editOwner() const
{
    MRoot* root = node->getRoot();
    return root && !(root->getFlags() & kLocked) ? root : nullptr;
}

// ----- Bar queries -----

bool MSignatureTrackEvent::getBarInfo(double position, BarBeatPosition& info) QUIVRA_NONBLOCKING
{
    // The reader stays in a local because its map is in use until the return. No accessor is
    // created on this path, in keeping with the nonblocking mark of the method.
    const MSignatureTrackNode::Reader reader(*node);
    return reader.map().getBarInfo(position, info, nullptr);
}

// Finds the governing event as well as the bar. The map is built from the node for this call, and
// its index is then looked up in the node's list by eventAt. governing is null when there is no
// bar.
bool MSignatureTrackEvent::getBarInfo(double position, BarBeatPosition& info, MTimeSignatureEvent*& governing)
{
    governing = nullptr;
    int32 index = -1;
    const MSignatureMap map = MSignatureMap::of(*node);
    if (!map.getBarInfo(position, info, &index)) return false;
    governing = eventAt(index);
    return true;
}

// Narrows the 64-bit answer. info is filled even when a checked number does not fit, and the
// result is then false: a bar start of 3000000000 changes in the cast and fails fits32. Without a
// bar, info is left untouched.
bool MSignatureTrackEvent::getBarInfo32(double position, BarBeatPosition32& info) QUIVRA_NONBLOCKING
{
    BarBeatPosition wide;
    if (!getBarInfo(position, wide)) return false;
    info.barStart = static_cast<int32>(wide.barStart);
    info.barEnd = static_cast<int32>(wide.barEnd);
    info.bar = static_cast<int32>(wide.bar);
    info.beat = wide.beat;
    info.tick = wide.tick;
    info.signaturePosition = static_cast<int32>(wide.signaturePosition);
    info.nextSignaturePosition = static_cast<int32>(wide.nextSignaturePosition);
    info.numerator = wide.numerator;
    info.denominator = wide.denominator;
    return fits32(wide.barStart) && fits32(wide.signaturePosition) && fits32(wide.bar) &&
           fits32(wide.barEnd) && wide.barEnd >= 0;
}

double MSignatureTrackEvent::barToPpq(int64 bar, int32 beat, double tick)
{
    const MSignatureTrackNode::Reader reader(*node);
    return reader.map().barToPpq(bar, beat, tick);
}

int64 MSignatureTrackEvent::snapToBar(int64 position, int32 mode, int32 threshold)
{
    const MSignatureTrackNode::Reader reader(*node);
    return reader.map().snapToBar(position, mode, threshold);
}

// ----- Bar lines -----

namespace
{

// The bar that holds a position; a 4/4 bar from 0 without signatures.
BarBeatPosition barAround(MSignatureTrackEvent& track, double ticks)
{
    BarBeatPosition info;
    if (track.getBarInfo(ticks, info)) return info;
    constexpr int64 kBar = 1920;
    info = BarBeatPosition();
    // Rounding down gives the bar start: tick 5000 lies in the bar from 2 * 1920 = 3840 to 5760.
    info.barStart = static_cast<int64>(std::floor(ticks / kBar)) * kBar;
    info.barEnd = info.barStart + kBar;
    info.numerator = 4;
    info.denominator = 4;
    return info;
}

} // namespace

MSignatureTrackEvent::SignatureAt MSignatureTrackEvent::getSignatureAt(double ticks)
{
    SignatureAt at;
    BarBeatPosition info;
    if (!getBarInfo(ticks, info)) return at;
    at.position = info.signaturePosition;
    at.numerator = info.numerator;
    at.denominator = info.denominator;
    return at;
}

// Mode 0 goes to the nearer bar line, mode 2 up to the next one, and other modes go down to the
// bar start. In a bar from 1920 to 3840, mode 0 sends 2880, the exact middle, to 1920 and 2881 to
// 3840; mode 2 leaves 1920 alone and sends 1921 to 3840.
int64 MSignatureTrackEvent::getBarPosition(double ticks, int32 mode)
{
    // The negated test sends NaN to 0 along with negative positions.
    if (!(ticks >= 0.0)) return 0;
    const BarBeatPosition info = barAround(*this, ticks);
    const double start = static_cast<double>(info.barStart);
    const double end = static_cast<double>(info.barEnd);
    switch (mode)
    {
    case 0:
        return ticks - start > (end - start) / 2.0 ? info.barEnd : info.barStart;
    case 2:
        return ticks > start ? info.barEnd : info.barStart;
    default:
        return info.barStart;
    }
}

// Works in units of 480 ticks: in 4/4, 5.0 with mode 1 becomes tick 2400, goes down to 1920 and
// returns as 4.0.
double MSignatureTrackEvent::findBarPosition(double ppq, int32 mode)
{
    return static_cast<double>(getBarPosition(ppq * 480.0, mode)) / 480.0;
}

// ----- Edits -----

int32 MSignatureTrackEvent::setSignature(int64 position, int16 numerator, int16 denominator)
{
    // Changes the event that sits exactly at the position, or adds a new one. With signatures at 0
    // and 7680, a call for 7680 modifies the second, while one for 3840 inserts a third.
    if (!MTimeSignatureEvent::isValidSignature(numerator, denominator)) return 2;
    MRoot* owner = editOwner();
    // The nearest event is found under the read lock, which is given back
    // before the command takes the write lock.
    MEvent* nearest = nullptr;
    {
        MAccessor* accessor = node->createAccessor(owner ? MAccessor::kRead : MAccessor::kUnlocked);
        nearest = accessor->findNearest(static_cast<double>(position));
        accessor->releaseRef();
    }
    MCommand* command = nullptr;
    const char16* title = nullptr;
    if (nearest && static_cast<MTimeSignatureEvent*>(nearest)->getPosition() == position)
    {
        command = new MTimeSignatureCommand(static_cast<MTimeSignatureEvent*>(nearest), node, numerator,
                                            denominator);
        title = u"Modify Signature";
    }
    else
    {
        command = new MInsertCommand(new MTimeSignatureEvent(position, numerator, denominator), node);
        title = u"Add Signature";
    }
    if (owner)
        MCommand::execute(command, UTranslator::global()->translate(title), owner);
    else
        MCommand::perform(command);
    return command->releaseRef();
}

// Gives an empty track its signature at 0. It takes its own accessor, so callers release theirs
// first. If the insert is refused, the new event is released here.
void MSignatureTrackEvent::addInitialSignature(int16 numerator, int16 denominator)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kUnlocked);
    auto* event = new MTimeSignatureEvent(0, numerator, denominator);
    if (!accessor->insert(event)) event->releaseRef();
    accessor->releaseRef();
}

// Makes each signature start on a bar line of the one before it. One misfit is repaired per pass
// and the scan then restarts, because a repair shifts the grid for the events after it. Moves go
// only backwards, towards the event before. The result tells whether anything changed.
bool MSignatureTrackEvent::alignSignatures(MMacroCommand* macro)
{
    bool changed = false;
    for (bool again = true; again;)
    {
        again = false;
        // The commands of the macro path take the write lock themselves, so none is held for them
        // here. The direct path needs it for its own changes to the list and the positions.
        MAccessor* accessor = macro ? nullptr : node->createAccessor(MAccessor::kWrite);
        for (CmIDLink* link = node->getEvents().firstEvent(); link && link->getNext(); link = link->getNext())
        {
            auto* e = static_cast<MTimeSignatureEvent*>(link);
            auto* n = static_cast<MTimeSignatureEvent*>(link->getNext());
            // The remainder is the distance past the last bar line. With 4/4 at 0 and the next
            // signature at 5000, 5000 % 1920 = 1160, so it moves back to 3840. A signature less
            // than one bar after the previous one lands on the same tick, where a later pass
            // treats it as a duplicate to remove.
            const int64 r = (n->getPosition() - e->getPosition()) % e->barLength();
            if (n->getPosition() != e->getPosition() && r == 0) continue;
            if (macro)
            {
                MCommand* command =
                    n->getPosition() == e->getPosition()
                        ? static_cast<MCommand*>(new MRemoveCommand(n, node))
                        : new MMoveInsideCommand(n, node, static_cast<double>(n->getPosition() - r),
                                                 n->getPriority(), -1);
                // Performed at once, not just collected, since the next pass has to see the new
                // positions.
                MCommand::perform(command);
                macro->add(command);
            }
            else if (n->getPosition() == e->getPosition())
            {
                // The extra reference keeps the event alive until the accessor has finished with
                // it.
                n->retain();
                accessor->remove(n);
                n->releaseRef();
            }
            else
            {
                n->setPosition(n->getPosition() - r);
                // setPosition changes only the event, so the content change is flagged on the node
                // by hand.
                node->setFlags(MDataNode::kChangeContent);
            }
            changed = again = true;
            // The event may just have been removed, so the walk cannot go on from its link.
            break;
        }
        if (accessor) accessor->releaseRef();
    }
    return changed;
}

// ----- Persistence -----

bool MSignatureTrackEvent::storeAttributes(FAttributes& list)
{
    const bool firstOnly = (MArchiveMode.load() & kArchiveSkipEvents) != 0;
    for (CmIDLink* link = node->getEvents().firstEvent(); link; link = link->getNext())
    {
        list.addListObject("SignatureEvent", static_cast<MEvent*>(link), false);
        if (firstOnly) break;
    }
    list.storeAdditionalAttributes(static_cast<IDList&>(*this));
    return true;
}

// Replaces the track's events with those of the list. If none could be taken, a 4/4 signature at 0
// fills the gap.
bool MSignatureTrackEvent::restoreAttributes(FAttributes& list)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kUnlocked);
    accessor->removeAll();
    node->setFlags(MDataNode::kChangeStructure);
    int32 taken = 0;
    while (CmObject* object = list.nextListObject("SignatureEvent", "MTimeSignatureEvent"))
    {
        auto* event = static_cast<MTimeSignatureEvent*>(object);
        // An event that already belongs to a node cannot be linked into a second list, so a clone
        // goes in instead and the reference to the listed event is dropped.
        if (event->getParentNode())
        {
            auto* copy = static_cast<MTimeSignatureEvent*>(event->clone());
            event->releaseRef();
            event = copy;
        }
        // The node keeps them in order as they come; the bars of the file stay.
        if (node->getEvents().insertSorted(event))
        {
            node->afterInsert(event);
            ++taken;
        }
        else
        {
            event->releaseRef();
        }
    }
    if (taken > 0)
    {
        auto* first = static_cast<MTimeSignatureEvent*>(node->getEvents().firstEvent());
        // The first event is pinned whatever its position, whereas setPosition locks just an event
        // at 0.
        first->setLockFlag(kPositionLocked, true);
        first->setRemovable(false);
    }
    accessor->releaseRef();
    if (taken == 0) addInitialSignature(4, 4);
    list.restoreAdditionalAttributes(static_cast<IDList&>(*this), nullptr, false);
    return true;
}

bool MSignatureTrackEvent::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const int32 count = countEvents();
    const bool firstOnly = (MArchiveMode.load() & kArchiveSkipEvents) != 0;
    if (!stream->writeInt32(count)) return false;
    int32 written = 0;
    for (CmIDLink* link = node->getEvents().firstEvent(); link && !(firstOnly && written > 0);
         link = link->getNext(), ++written)
    {
        auto* event = static_cast<MTimeSignatureEvent*>(link);
        int16 block[4];
        event->getBlock(block);
        // A record takes 16 bytes: a 32-bit position and six 16-bit numbers. The position keeps
        // its low 32 bits, so positions up to 2147483647 read back unchanged.
        if (!stream->writeInt32(static_cast<int32>(static_cast<uint32>(event->getPosition()))) ||
            !stream->writeInt16(event->numeratorValue()) || !stream->writeInt16(event->denominatorValue()) ||
            !stream->writeInt16(block[0]) || !stream->writeInt16(block[1]) || !stream->writeInt16(block[2]) ||
            !stream->writeInt16(block[3]))
            return false;
    }
    if (written == count && !IDList::writeBinary(archive)) return false;
    return archive.getError() == 0;
}

// Replaces the events with those of the stream and returns false on a short or failed read. Events
// read before the failure stay, and a track left empty by it gets 4/4. If even the count cannot be
// read, the old events stay.
bool MSignatureTrackEvent::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 count = 0;
    if (!stream || !stream->readInt32(count)) return false;
    const int32 version = archive.getVersion();
    const int32 classVersion = archive.getClassVersion("MSignatureTrackEvent");
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kUnlocked);
        accessor->removeAll();
        accessor->releaseRef();
    }
    node->setFlags(MDataNode::kChangeStructure);
    if (count < 1)
    {
        addInitialSignature(4, 4);
        return archive.getError() == 0;
    }
    bool complete = true;
    for (int32 i = 0; i < count; ++i)
    {
        int32 position = 0;
        int16 numerator = 0;
        int16 denominator = 0;
        // Archives of version 0 have no sub-numerators or flags in their records, so the block
        // keeps these zeros.
        int16 block[4] = {0, 0, 0, 0};
        if (!stream->readInt32(position) || !stream->readInt16(numerator) ||
            !stream->readInt16(denominator) ||
            (version > 0 && (!stream->readInt16(block[0]) || !stream->readInt16(block[1]) ||
                             !stream->readInt16(block[2]) || !stream->readInt16(block[3]))) ||
            archive.getError() != 0)
        {
            complete = false;
            break;
        }
        if (!MTimeSignatureEvent::isValidSignature(numerator, denominator))
        {
            numerator = 4;
            denominator = 4;
        }
        // Appended as read: the positions of the file are the grid.
        auto* event = new MTimeSignatureEvent(position, numerator, denominator);
        event->setBlock(block);
        if (node->getEvents().insertSorted(event))
            node->afterInsert(event);
        else
            event->releaseRef();
    }
    if (countEvents() == 0) addInitialSignature(4, 4);
    // The events went into the list without an accessor, so the node publishes once after the last
    // one, and also after a short read.
    node->publish();
    if (!complete) return false;
    // An extra value naming this event would make it hold itself.
    const FArchive::ClosedTo closed(archive, this);
    // The extra values are read from class version 2 on; for an older class this would consume
    // bytes that belong to something else.
    if (classVersion > 1 && !IDList::readBinary(archive)) return false;
    return archive.getError() == 0;
}
