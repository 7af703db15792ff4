/*
 * Builds, copies, stores and restores a part event and keeps its controller table in step with its
 * window. The content node comes from a constructor, from initialize or from a copy, and may be
 * absent, so the methods that need it test for null. Setting the length or offset, copying and
 * reading back all end in updateControllerSnapshot, which walks the events once; chaseControllers
 * later reads only the table. Transposition and velocity shift are merely held here, set at once
 * or through a command of a project edit. The quantize settings are a counted reference that the
 * part gives up when they are replaced or it goes.
 */
#include "midi/model/mmidipartevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/fstream.h"
#include "midi/commands/mmidicommands.h"
#include "midi/effects/base/pmidichasestate.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipart.h"
#include "model/editing/meditmethods.h"
#include "midi/pmidievent.h"
#include "model/quantize/mgridquantize.h"
#include "midi/setup/pmidisetup.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/project/pprojectedit.h"
#include "model/tempo/mtransposeplayer.h"
#include "transport/time/marchivemode.h"

#include <cstring>
#include <strings.h>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(IMidiPart, "127806AF826D4B67BB4E6A0748E32BC3");
QUIVRA_DEFINE_IID(IMidiPart2, "D4E8E201F7C64C50979D0AE9C4926EC9");

// The 2 is the class version that readBinary asks for: version 0 data stops after zOrder, version
// 1 adds the transposition, version 2 the velocity shift. A further field needs a higher number
// and a test of its own there.
CM_IMPLEMENT_CLASS(MMidiPartEvent, MPartEvent, 2);

namespace
{

FUnknown* createPartEvent()
{
    auto* part = new MMidiPartEvent;
    // The same pointer answers for both registered ids, and the reference from creation goes to
    // the caller.
    return static_cast<IMidiPart2*>(part);
}

void registerPartEventClasses()
{
    FHostClasses::registerClass(IMidiPart::iid, createPartEvent);
    FHostClasses::registerClass(IMidiPart2::iid, createPartEvent);
}

struct PartEventRegistration
{
    // Runs during static initialisation and only hands over the function; the classes are
    // registered when the host classes call it.
    PartEventRegistration() { FHostClasses::addRegistrar(registerPartEventClasses); }
} gPartEventRegistration;

MGridQuantize* newQuantize()
{
    auto* quantize = new MGridQuantize;
    quantize->setGrid(4);
    return quantize;
}

} // namespace

MMidiPartEvent::MMidiPartEvent() : quantize(newQuantize())
{
    // The tables have no initialisers of their own, so they must be filled here. 255 can mark an
    // empty entry because MIDI data bytes end at 127.
    std::memset(snapshot, kNoValue, sizeof(snapshot));
    std::memset(snapshotChannels, 0, sizeof(snapshotChannels));
}

MMidiPartEvent::MMidiPartEvent(const char16* name, const TTimeDomain& domain) : MMidiPartEvent()
{
    auto* node = new MMidiPart(name);
    node->setDomain(domain);
    setChildNode(node);
    node->releaseRef();
}

MMidiPartEvent::MMidiPartEvent(const MMidiPartEvent& other) : MPartEvent(other), IMidiPart2()
{
    copyFrom(other, kCopyContent);
}

MMidiPartEvent::MMidiPartEvent(const MMidiPartEvent& other, int32 mode) : MPartEvent(other), IMidiPart2()
{
    copyFrom(other, mode);
}

// Meant for a part under construction: quantize is overwritten without a release, which is right
// only while it is still null, as it is in both copy constructors. A source without settings gives
// the copy a fresh default set. The snapshot comes last, since it reads the offset and node chosen
// here.
void MMidiPartEvent::copyFrom(const MMidiPartEvent& other, int32 mode)
{
    // The base shared the node; the mode decides what the copy shows.
    flags &= ~uint32(kRecording);
    offset = other.offset;
    zOrder = other.zOrder;
    transpose = other.transpose;
    velocity = other.velocity;
    quantize = other.quantize ? new MGridQuantize(*other.quantize) : newQuantize();
    MDataNode* source = other.getChildNode();
    if (mode == kCopyWithoutContent)
    {
        setChildNode(nullptr);
        offset = 0.0;
    }
    else if (mode != kShareContent && source)
    {
        auto* copy = static_cast<MDataNode*>(source->clone());
        setChildNode(copy);
        // The part keeps its own reference through setChildNode, so the one from cloning is
        // dropped.
        if (copy) copy->releaseRef();
    }
    updateControllerSnapshot();
}

MMidiPartEvent::~MMidiPartEvent()
{
    if (quantize) quantize->releaseRef();
}

tresult MMidiPartEvent::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IMidiPart2::iid) || iidEqual(iid, IMidiPart::iid))
    {
        addRef();
        *obj = static_cast<IMidiPart2*>(this);
        return kResultOk;
    }
    return MPartEvent::queryInterface(iid, obj);
}

// ---------------------------------------------------------------------------
// Window and values

MEvent* MMidiPartEvent::duplicate(int32 level)
{
    // Levels outside 0 to 2 give null. The new event's reference belongs to the caller.
    if (level < kCopyContent || level > kShareContent) return nullptr;
    return new MMidiPartEvent(*this, level);
}

void MMidiPartEvent::setLength(double value)
{
    MPartEvent::setLength(value);
    updateControllerSnapshot();
}

void MMidiPartEvent::setOffset(double value)
{
    offset = value;
    updateControllerSnapshot();
}

int32 MMidiPartEvent::getRootKey() const
{
    int64 key = 0;
    if (!getInt(kRootKeyId, key)) return -1;
    return static_cast<int16>(key);
}

void MMidiPartEvent::setRootKey(int16 key)
{
    if (key == -1)
        removeAttribute(kRootKeyId);
    else
        setInt(kRootKeyId, key);
}

// The lock is the mere presence of the entry: isTransposeLocked looks for it and ignores its
// value. Unlocking therefore has to remove it; a stored 0 would still read as locked.
void MMidiPartEvent::setTransposeLock(bool state)
{
    if (state)
        setInt(kTransposeLockId, 1);
    else
        removeAttribute(kTransposeLockId);
}

// The entry may hold the tempo as a float or as an integer, and both come out as double. A null
// pointer is allowed and turns the call into a test for presence.
bool MMidiPartEvent::getOriginalTempo(double* tempo) const
{
    FIntIDAttribute* entry = find(kTempoId);
    if (!entry) return false;
    if (tempo)
        *tempo = entry->getKind() == FAttributeValue::kFloat ? entry->getFloat() : double(entry->getInt());
    return true;
}

void MMidiPartEvent::setTempo(double tempo)
{
    if (tempo > 0.0)
        setFloat(kTempoId, tempo);
    else
        removeAttribute(kTempoId);
}

bool MMidiPartEvent::isKindOf(const char8* kind) const
{
    if (kind && strcasecmp(kind, "midi") == 0) return true;
    return MPartEvent::isKindOf(kind);
}

bool MMidiPartEvent::notify(FMessage& message)
{
    MDataNode* node = getChildNode();
    return node ? node->notify(message) : false;
}

MEditMethods* MMidiPartEvent::getEditMethods() const
{
    return &MMidiPartEditMethods::getInstance();
}

void MMidiPartEvent::setParentNode(MDataNode* node)
{
    // The flag works once: it is cleared on the first call, whether or not the domain changes.
    // This has to come before the base call, because the content is converted only while the part
    // has no parent yet.
    if (flags & kAdoptDomain)
    {
        flags &= ~kAdoptDomain;
        MDataNode* content = getChildNode();
        if (!getParentNode() && node && content && !(content->getDomain() == node->getDomain()))
            content->setDomain(node->getDomain());
    }
    MPartEvent::setParentNode(node);
}

// ---------------------------------------------------------------------------
// Persistence

bool MMidiPartEvent::storeAttributes(FAttributes& list)
{
    MPartEvent::storeAttributes(list);
    // Zeros are left out, and restoreAttributes starts each value from 0, so the two must stay a
    // pair. The constructor's zOrder of -1 is not zero and is therefore written.
    if (zOrder != 0) list.setInt("Z-Order", zOrder);
    if (transpose != 0) list.setInt("Transpose", transpose);
    if (velocity != 0) list.setInt("Velocity", velocity);
    if (quantize) list.setObject("Quantize", quantize, 2);
    return true;
}

bool MMidiPartEvent::restoreAttributes(FAttributes& list)
{
    MPartEvent::restoreAttributes(list);
    int32 stored = 0;
    list.getInt("Z-Order", stored);
    zOrder = stored;
    int16 value = 0;
    list.getInt16("Transpose", value);
    transpose = value;
    value = 0;
    list.getInt16("Velocity", value);
    velocity = value;
    if (quantize) quantize->releaseRef();
    quantize = static_cast<MGridQuantize*>(list.getXmlObject("Quantize", "MGridQuantize"));
    // The list's object is only borrowed, so the part takes a reference of its own. Without an
    // entry quantize becomes null.
    if (quantize) quantize->retain();
    updateControllerSnapshot();
    return true;
}

bool MMidiPartEvent::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !MPartEvent::writeBinary(archive)) return false;
    // The order and widths here, 32 bits and then twice 16, are what readBinary expects.
    if (!stream->writeInt32(zOrder) || !stream->writeInt16(transpose) || !stream->writeInt16(velocity))
        return false;
    return archive.getError() == 0;
}

bool MMidiPartEvent::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !MPartEvent::readBinary(archive)) return false;
    int32 order = 0;
    if (!stream->readInt32(order)) return false;
    zOrder = order;
    const int32 version = archive.getClassVersion("MMidiPartEvent");
    if (version >= 1 && !stream->readInt16(transpose)) return false;
    if (version >= 2 && !stream->readInt16(velocity)) return false;
    // Consumed by setParentNode when the part is first put into a node; a track duplication keeps
    // the domain as read.
    if (!(MArchiveMode.load() & kArchiveDuplicate)) flags |= kAdoptDomain;
    updateControllerSnapshot();
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// Controller snapshot

void MMidiPartEvent::updateControllerSnapshot()
{
    std::memset(snapshot, kNoValue, sizeof(snapshot));
    std::memset(snapshotChannels, 0, sizeof(snapshotChannels));
    MAccessor* accessor = createChildAccessor(MAccessor::kRead);
    if (!accessor) return;
    const double end = offset + getLength();
    while (MEvent* event = accessor->next())
    {
        const double t = event->getStart();
        if (t < offset) continue;
        // Leaving early relies on the time order of the content. An event exactly at the end still
        // counts. With offset 480 and length 960 the range is 480 to 1440: volume 100 at 500, 80
        // at 1000 and 60 at 1500 leave 80.
        if (t > end) break;
        if (!event->isMidiEvent() || !event->isA("MMidiEvent")) continue;
        auto* midi = static_cast<MMidiEvent*>(event);
        // Numbers 120 to 127 are channel mode messages such as all notes off, not values to be
        // restored.
        if (midi->getStatus() != 0xB0 || midi->getData1() >= 120) continue;
        const int32 channel = midi->getChannel() & 15;
        snapshot[channel][midi->getData1() & 127] = static_cast<uint8>(midi->getData2());
        snapshotChannels[channel] = 1;
    }
    accessor->release();
}

void MMidiPartEvent::chaseControllers(PMidiChaseState& state) const
{
    PMidiSetup* setup = PMidiSetup::instance();
    // Without a setup nothing is filtered and the snapshot is fed in.
    if (setup && ((setup->getChaseFilter() & 0x80) != 0 || setup->isChaseFiltered(0xB0))) return;
    PMidiEvent event(0xB0);
    for (int32 channel = 0; channel < 16; ++channel)
    {
        if (snapshotChannels[channel] != 1) continue;
        for (int32 controller = 0; controller < 128; ++controller)
        {
            const uint8 value = snapshot[channel][controller];
            if (value == kNoValue) continue;
            event.setStatusByte(static_cast<uint8>(0xB0 | channel));
            event.setData1(controller);
            event.setData2(value);
            state.record(event, false);
        }
    }
}

// ---------------------------------------------------------------------------
// Undoable setters and initialisation

tresult MMidiPartEvent::editTranspose(FUnknown* context, int32 value, FUnknown* edit)
{
    PProjectEdit* project = PProjectEdit::fromUnknown(edit);
    if (project && project->getMode() != 2)
    {
        auto* target = static_cast<MContext*>(CmObject::castFromUnknown(context, "MContext"));
        // Refused before anything has changed. With a valid context the field is left to the
        // command, so the change can be undone; in both branches the value is narrowed to 16 bits.
        if (!target) return kInvalidArgument;
        project->addCommand(
            new MMidiPartTransposeCommand(this, target->getContentNode(), static_cast<int16>(value)));
        return kResultOk;
    }
    transpose = static_cast<int16>(value);
    return kResultOk;
}

tresult MMidiPartEvent::editVelocity(FUnknown* context, int32 value, FUnknown* edit)
{
    PProjectEdit* project = PProjectEdit::fromUnknown(edit);
    if (project && project->getMode() != 2)
    {
        auto* target = static_cast<MContext*>(CmObject::castFromUnknown(context, "MContext"));
        if (!target) return kInvalidArgument;
        project->addCommand(
            new MMidiPartVelocityCommand(this, target->getContentNode(), static_cast<int16>(value)));
        return kResultOk;
    }
    velocity = static_cast<int16>(value);
    return kResultOk;
}

tresult MMidiPartEvent::initialize(const char16* name, FUnknown* reference)
{
    // Tested first, so that existing content is never replaced. The reference event only lends its
    // time domain to the new, empty node.
    if (getChildNode()) return 5;
    MEvent* event = MEvent::fromObject(reference);
    if (!event) event = static_cast<MEvent*>(CmObject::castFromUnknown(reference, "MEvent"));
    if (!event) return kInvalidArgument;
    auto* node = new MMidiPart(name);
    node->setDomain(event->getDomain());
    setChildNode(node);
    node->releaseRef();
    return kResultOk;
}

void MMidiPartEvent::initRecordedPart()
{
    ITransposeContext* context = nullptr;
    if (FUnknown* unknown = FHostClasses::getInstance(ITransposeContext::iid))
    {
        void* found = nullptr;
        if (unknown->queryInterface(ITransposeContext::iid, &found) == kResultOk)
            context = static_cast<ITransposeContext*>(found);
    }
    // Called with null too when no transpose context is found; the quantize state and
    // transposition are then still set. The reference gained from queryInterface is released
    // afterwards.
    initRecordedPart(context);
    if (context) context->release();
}

void MMidiPartEvent::initRecordedPart(ITransposeContext* context)
{
    PMidiSetup* setup = PMidiSetup::instance();
    if (setup && setup->hasOption(PMidiSetup::kClearRecordedQuantize) && quantize)
    {
        quantize->setType(0);
        quantize->setUnquantized(false);
    }
    if (context)
    {
        // Either the lock or a root key is set, not both: material recorded under a transposition
        // is locked, otherwise the context's key is noted unless it is -1, which stands for none.
        if (context->hasTransposition(false))
        {
            setTransposeLock(true);
        }
        else
        {
            const int16 key = context->getRootKey();
            if (key != -1) setRootKey(key);
        }
    }
    transpose = 0;
}

CmObject* MMidiPartEvent::getQuantizeSetting() const
{
    return quantize;
}

void MMidiPartEvent::setQuantize(MGridQuantize* setting)
{
    // Retained before the old one is released, so that passing the setting already held cannot
    // destroy it in between.
    if (setting) setting->retain();
    if (quantize) quantize->releaseRef();
    quantize = setting;
}
