/*
 * Holds the behaviour the MIDI event kinds of a part share, what notes and system exclusive events
 * add to it, and how plug-ins make and change them. A plug-in's change goes through edit(), which
 * either sets the field at once or turns it into a command for a collecting project edit, made by
 * a function installed from outside. Each event is saved in two forms, an attribute list and a
 * binary stream, where derived kinds write the shared part first and their own fields after it.
 * Events without a length of their own find it by walking the list to the next event of their
 * kind.
 */
#include "midi/model/mmidievent.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "midi/model/mscaleevent.h"
#include "midi/psysexevent.h"
#include "midi/setup/pmidisetup.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "model/project/pprojectedit.h"

#include <algorithm>

#include <strings.h>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IMidiEvent, "280D584E88EF43EC908F7C22AE6994FB");
QUIVRA_DEFINE_IID(Veltraxon::IMidiSysex, "8A3289448BFD474DA8F64B4D00FC41E1");

// The last number matches the highest class version the binary readers ask for: readMidiBinary
// tests MMidiEvent up to 2, readNoteFields tests MMidiNote for 1. A field added to the binary form
// needs a higher number here and a test in the reader, or older archives are read out of step.
CM_IMPLEMENT_ABSTRACT_CLASS(MMidiEvent, MEvent, 2);
CM_IMPLEMENT_CLASS(MMidiNote, MMidiEvent, 1);
CM_IMPLEMENT_CLASS(MMidiPolyPressure, MMidiEvent, 0);
CM_IMPLEMENT_CLASS(MMidiController, MMidiEvent, 0);
CM_IMPLEMENT_CLASS(MMidiProgramChange, MMidiEvent, 0);
CM_IMPLEMENT_CLASS(MMidiAfterTouch, MMidiEvent, 0);
CM_IMPLEMENT_CLASS(MMidiPitchBend, MMidiEvent, 0);
CM_IMPLEMENT_CLASS(MMidiSysex, MMidiEvent, 0);

namespace
{

MMidiEvent::EditCommandMaker gEditCommandMaker = nullptr;

// The kinds plug-ins make, under these identifiers; each is handed out as its
// IMidiEvent part (system exclusive as IMidiSysex).
template <class Kind>
FUnknown* makeKind()
{
    // The cast picks the IMidiEvent base first, so the FUnknown pointer handed out is the one of
    // that interface.
    return static_cast<IMidiEvent*>(new Kind);
}

FUnknown* makeSysex()
{
    // The default constructor gives the event an empty chunk of its own. Made with a null chunk
    // instead, it would refuse setData and the append functions.
    return static_cast<IMidiSysex*>(new MMidiSysex);
}

// The identifiers are what plug-ins ask for, so they must stay as they are. System exclusive is
// registered under the identifier of its interface, the others under one for each class.
void registerMidiEventClasses()
{
    FHostClasses::registerClass(FUID::fromHex("838CF1B8180044438CA796B53B9E1238"), makeKind<MMidiNote>);
    FHostClasses::registerClass(FUID::fromHex("2A5B2CA7495844B195197905D815767B"),
                                makeKind<MMidiPolyPressure>);
    FHostClasses::registerClass(FUID::fromHex("5B18C5B66C2E45EABF6A173E5D3FC6C3"), makeKind<MMidiAfterTouch>);
    FHostClasses::registerClass(FUID::fromHex("353F16A741F64D4FB3FF74EDC2AFD3FD"),
                                makeKind<MMidiProgramChange>);
    FHostClasses::registerClass(FUID::fromHex("FDFDD52839AC47218AE561E2FCF7FF81"), makeKind<MMidiController>);
    FHostClasses::registerClass(FUID::fromHex("DECCA72942C74C79BEEC58CCD36AFDAF"), makeKind<MMidiPitchBend>);
    FHostClasses::registerClass(IMidiSysex::iid, makeSysex);
}

struct MidiEventClassRegistration
{
    // Runs while static objects are constructed. IMidiSysex::iid is defined further up in the same
    // source, so it is ready before the registration function can use it.
    MidiEventClassRegistration() { FHostClasses::addRegistrar(registerMidiEventClasses); }
} gMidiEventClassRegistration;

// A project edit that collects commands; null when the change is made at once.
PProjectEdit* collectingEdit(FUnknown* edit)
{
    auto* projectEdit = static_cast<PProjectEdit*>(CmObject::castFromUnknown(edit, "PProjectEdit"));
    // An edit in mode kPerformOnly counts as no collecting edit, and so does a missing one or an
    // object of another class; edit() then changes the event directly.
    return projectEdit && projectEdit->getMode() != PProjectEdit::kPerformOnly ? projectEdit : nullptr;
}

// The next (or previous) event of exactly the class of `event` in its list;
// with `sameData1` also with the same first data byte.
MMidiEvent* walkToKind(const MMidiEvent& event, bool forward, bool sameData1)
{
    // The walk is linear and starts at the neighbour, so the event never finds itself. With
    // sameData1, a controller 7 followed by controllers 10 and 7 skips the 10 and answers the
    // second 7.
    const char* name = event.className();
    auto& self = const_cast<MMidiEvent&>(event);
    for (CmIDLink* link = forward ? event.getNext() : event.getPrevious(); link;
         link = forward ? link->getNext() : link->getPrevious())
    {
        // The list may hold links of other classes, so the class test has to come before the cast
        // to MMidiEvent.
        if (!link->isTypeOf(name)) continue;
        auto* other = static_cast<MMidiEvent*>(link);
        if (sameData1 && other->getData1() != self.getData1()) continue;
        return other;
    }
    return nullptr;
}

const char16* translated(const char16* text)
{
    return UTranslator::global()->translate(text);
}

} // namespace

// ---------------------------------------------------------------------------
// MMidiEvent

MMidiEvent::MMidiEvent()
{
    // Set by the constructor, and kept by restoreAttributes and readMidiBinary, which only add
    // flags.
    flags |= kMidiEventFlag;
}

MMidiEvent::MMidiEvent(const MMidiEvent& other)
    : MEvent(other), IMidiEvent(), start(other.start), channel(other.channel), data1(other.data1),
      data2(other.data2), data3(other.data3)
{
}

MMidiEvent::~MMidiEvent() = default;

tresult MMidiEvent::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IMidiEvent::iid))
    {
        // The caller gets a reference of its own and has to release it.
        addRef();
        *obj = static_cast<IMidiEvent*>(this);
        return kResultOk;
    }
    return MEvent::queryInterface(iid, obj);
}

// The length is derived and not stored: an event at 480 whose next of kind starts at 960 is 480
// long. It changes when the neighbour moves or goes, and the last of its kind answers kOpenLength.
double MMidiEvent::getLength() const
{
    const MMidiEvent* next = findNextOfKind();
    return next ? next->getStart() - start : kOpenLength;
}

bool MMidiEvent::isKindOf(const char8* kind) const
{
    if (kind && strcasecmp(kind, "midi") == 0) return true;
    return MEvent::isKindOf(kind);
}

// Mode 0 asks the setup's filter for the event's status, mode 1 lets only program changes (0xC0)
// through, and these only while the setup has not switched them off. Other modes let every event
// through.
bool MMidiEvent::isChaseEvent(int32 mode) const
{
    const int32 status = const_cast<MMidiEvent*>(this)->getStatus();
    switch (mode)
    {
    case 0:
        return !PMidiSetup::instance()->isChaseFiltered(static_cast<uint8>(status));
    case 1:
        return status == 0xC0 && !PMidiSetup::instance()->isFirstPassProgramChaseOff();
    default:
        return true;
    }
}

void MMidiEvent::setChannel(int32 value)
{
    // The unsigned cast turns a negative value into a very large one, so one comparison refuses
    // both -1 and 16. The old channel stays in that case.
    if (static_cast<uint32>(value) < 16) channel = static_cast<uint8>(value);
}

MMidiEvent* MMidiEvent::findNextOfKind() const
{
    return walkToKind(*this, true, false);
}

MMidiEvent* MMidiEvent::findPreviousOfKind() const
{
    return walkToKind(*this, false, false);
}

// Data values are cut to their low eight bits before the setter gets them, so 256 arrives as 0. An
// unknown field changes nothing.
void MMidiEvent::setField(int32 field, int32 value)
{
    switch (field)
    {
    case kChannelField:
        setChannel(value);
        break;
    case kData1Field:
        setData1(static_cast<uint8>(value));
        break;
    case kData2Field:
        setData2(static_cast<uint8>(value));
        break;
    case kData3Field:
        setData3(static_cast<uint8>(value));
        break;
    default:
        break;
    }
}

tresult MMidiEvent::edit(FUnknown* context, int32 field, int32 value, FUnknown* editArgument)
{
    // With a collecting edit the event itself stays untouched here; the change is left to the
    // command.
    if (PProjectEdit* projectEdit = collectingEdit(editArgument))
    {
        auto* owner = static_cast<MContext*>(CmObject::castFromUnknown(context, "MContext"));
        // Context and command maker are needed on this path only. The direct change further down
        // works without either.
        if (!owner || !gEditCommandMaker) return 2;
        // The command gets the content node of the context, or its track node when there is no
        // content node.
        MDataNode* node = owner->getContentNode() ? owner->getContentNode() : owner->getTrackNode();
        MCommand* command = gEditCommandMaker(this, node, field, value);
        if (!command) return 2;
        projectEdit->addCommand(command);
        return 0;
    }
    setField(field, value);
    return 0;
}

tresult MMidiEvent::editChannel(FUnknown* context, int32 value, FUnknown* editArgument)
{
    return edit(context, kChannelField, value, editArgument);
}

tresult MMidiEvent::editData1(FUnknown* context, int32 value, FUnknown* editArgument)
{
    return edit(context, kData1Field, value, editArgument);
}

tresult MMidiEvent::editData2(FUnknown* context, int32 value, FUnknown* editArgument)
{
    return edit(context, kData2Field, value, editArgument);
}

tresult MMidiEvent::editData3(FUnknown* context, int32 value, FUnknown* editArgument)
{
    return edit(context, kData3Field, value, editArgument);
}

void MMidiEvent::assign(const MMidiEvent& other)
{
    if (&other == this) return;
    // The flags are replaced and not merged, so the target also loses its own selection, recording
    // and group state.
    flags = other.flags & ~(kSelected | kRecording | kInGroup);
    start = other.start;
    channel = other.channel;
    data1 = other.data1;
    data2 = other.data2;
    data3 = other.data3;
}

QUIVRA_SEAM(mMidiEventSetEditCommandMakerSeam, "MMidiEvent::setEditCommandMaker", "tessel_midi");

// Null removes the maker, after which edits with a collecting transaction answer 2. The previous
// maker is returned so that a caller can put it back.
MMidiEvent::EditCommandMaker MMidiEvent::setEditCommandMaker(EditCommandMaker maker)
{
    mMidiEventSetEditCommandMakerSeam.setInstalled(maker != nullptr);
    EditCommandMaker previous = gEditCommandMaker;
    gEditCommandMaker = maker;
    return previous;
}

// Expects the status without its channel: 0x90 makes a note, while 0x93 matches no case and gives
// null. Note-off and note-on both make a note, since one event covers both. The caller owns the
// new event.
MMidiEvent* MMidiEvent::createForStatus(int32 status)
{
    switch (status)
    {
    case 0x70:
        return new MChordEvent;
    case 0x80:
    case 0x90:
        return new MMidiNote;
    case 0xA0:
        return new MMidiPolyPressure;
    case 0xB0:
        return new MMidiController;
    case 0xC0:
        return new MMidiProgramChange;
    case 0xD0:
        return new MMidiAfterTouch;
    case 0xE0:
        return new MMidiPitchBend;
    case 0xF0:
        // Made without a chunk: the size is 0 and bytes are refused until setSysexChunk,
        // restoreAttributes or readBinary provides one.
        return new MMidiSysex(nullptr);
    default:
        return nullptr;
    }
}

// ----- Attribute form -----

bool MMidiEvent::storeAttributes(FAttributes& list)
{
    list.setFloat("Start", start);
    if (channel != 0) list.setInt("Channel", channel);
    if (data1 != 0) list.setInt("Data1", data1);
    if (data2 != 0) list.setInt("Data2", data2);
    // Only the flags in the persistent mask are saved; the rest is state of the running program.
    const uint32 stored = flags & persistentFlagMask();
    if (stored != 0) list.setInt("Flags", stored);
    list.storeAdditionalAttributes(static_cast<IDList&>(*this));
    return true;
}

bool MMidiEvent::restoreAttributes(FAttributes& list)
{
    double value = 0.0;
    if (list.getFloat("Start", value)) start = value;
    list.getInt8("Channel", channel);
    list.getInt8("Data1", data1);
    list.getInt8("Data2", data2);
    uint16 stored = 0;
    list.getUInt16("Flags", stored);
    // Added to the flags already set, so that the one from the constructor survives.
    flags |= stored;
    list.restoreAdditionalAttributes(static_cast<IDList&>(*this));
    return true;
}

// ----- Binary form -----

bool MMidiEvent::writeMidiBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The order of these fields is the file format, and readMidiBinary must follow it exactly.
    // data3 is not among them; notes write it themselves.
    if (!stream->writeDouble(start) || !stream->writeUInt8(channel) || !stream->writeUInt8(data1) ||
        !stream->writeUInt8(data2) || !stream->writeInt16u(static_cast<uint16>(flags & persistentFlagMask())))
        return false;
    if (!IDList::writeBinary(archive)) return false;
    return archive.getError() == 0;
}

bool MMidiEvent::readMidiBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    if (!stream->readDouble(start) || !stream->readUInt8(channel) || !stream->readUInt8(data1) ||
        !stream->readUInt8(data2))
        return false;
    // Version 0 ends after data2, version 1 adds the flags and version 2 the extra values. Reading
    // more than the version holds would eat into the data that follows.
    const int32 version = archive.getClassVersion("MMidiEvent");
    if (version >= 1)
    {
        uint16 stored = 0;
        if (!stream->readInt16u(stored)) return false;
        flags |= stored;
    }
    // An extra value naming this event would make it hold itself.
    const FArchive::ClosedTo closed(archive, this);
    if (version >= 2 && !IDList::readBinary(archive)) return false;
    return archive.getError() == 0;
}

bool MMidiEvent::writeBinary(FArchive& archive)
{
    return writeMidiBinary(archive);
}

bool MMidiEvent::readBinary(FArchive& archive)
{
    return readMidiBinary(archive);
}

// ---------------------------------------------------------------------------
// MMidiNote

MMidiNote::MMidiNote(uint8 pitch, uint8 velocity)
{
    data1 = pitch;
    data2 = velocity;
    data3 = kDefaultNoteOffVelocity;
}

const char16* MMidiNote::getTypeName() const
{
    return translated(u"Note");
}

void MMidiNote::setStartKeepingOrigin(double value)
{
    // Keeps start plus offset constant: start 100 with offset 20 moved to 150 gives offset -30,
    // and the sum stays 120. The offset has to be computed before start is overwritten.
    initialStartOffset = start + initialStartOffset - value;
    start = value;
}

void MMidiNote::setLengthKeepingOrigin(double value)
{
    // Same rule for the length: 240 with offset 0 shortened to 200 gives offset 40.
    initialLengthOffset = length + initialLengthOffset - value;
    length = value;
}

void MMidiNote::assign(const MMidiEvent& other)
{
    MMidiEvent::assign(other);
    // The source may be another kind of event. Then only the shared fields are taken and this note
    // keeps its length and offsets.
    if (other.isA("MMidiNote"))
    {
        const auto& note = static_cast<const MMidiNote&>(other);
        length = note.length;
        initialStartOffset = note.initialStartOffset;
        initialLengthOffset = note.initialLengthOffset;
    }
}

// Makes a new note from the earlier of the two, reaching to the later end: notes from 0 to 480 and
// from 400 to 900 give one from 0 to 900. With equal starts this note is the one copied. Pitches
// are not compared, and both notes stay where they are.
MEvent* MMidiNote::glue(MContext* context, MEvent* other)
{
    if (!context || !other || !other->isTypeOf("MMidiNote")) return nullptr;
    MMidiNote* earlier = other->getStart() < getStart() ? static_cast<MMidiNote*>(other) : this;
    const double end = std::max(context->getEventEnd(this), context->getEventEnd(other));
    MEvent* copy = earlier->duplicate(1);
    if (copy) context->setEventEnd(copy, end);
    return copy;
}

bool MMidiNote::storeAttributes(FAttributes& list)
{
    MMidiEvent::storeAttributes(list);
    list.setFloat("Length", length);
    if (initialStartOffset != 0.0) list.setFloat("Initial Startoffset", initialStartOffset);
    if (initialLengthOffset != 0.0) list.setFloat("Initial Lengthoffset", initialLengthOffset);
    if (data3 != 0) list.setInt("Data3", data3);
    return true;
}

bool MMidiNote::restoreAttributes(FAttributes& list)
{
    MMidiEvent::restoreAttributes(list);
    list.getFloat("Length", length);
    list.getFloat("Initial Startoffset", initialStartOffset);
    list.getFloat("Initial Lengthoffset", initialLengthOffset);
    list.getInt8("Data3", data3);
    return true;
}

bool MMidiNote::writeNoteFields(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeDouble(length) || !stream->writeDouble(initialStartOffset) ||
        !stream->writeDouble(initialLengthOffset) || !stream->writeUInt8(data3))
        return false;
    return archive.getError() == 0;
}

bool MMidiNote::readNoteFields(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->readDouble(length) || !stream->readDouble(initialStartOffset) ||
        !stream->readDouble(initialLengthOffset))
        return false;
    // Version 0 notes carry no data3, so a newly made note keeps the default note-off velocity
    // from its constructor. The version asked for is that of MMidiNote, counted apart from
    // MMidiEvent's.
    if (archive.getClassVersion("MMidiNote") >= 1 && !stream->readUInt8(data3)) return false;
    return archive.getError() == 0;
}

bool MMidiNote::writeBinary(FArchive& archive)
{
    // The shared part goes first, as readBinary expects it.
    return writeMidiBinary(archive) && writeNoteFields(archive);
}

bool MMidiNote::readBinary(FArchive& archive)
{
    return readMidiBinary(archive) && readNoteFields(archive);
}

// ---------------------------------------------------------------------------
// The kinds without a length

MMidiPolyPressure::MMidiPolyPressure(uint8 pitch, uint8 pressure)
{
    data1 = pitch;
    data2 = pressure;
}

const char16* MMidiPolyPressure::getTypeName() const
{
    return translated(u"Poly Pressure");
}

MMidiEvent* MMidiPolyPressure::findNextOfKind() const
{
    // data1 is the pitch, so pressure on another key does not end this one.
    return walkToKind(*this, true, true);
}

MMidiEvent* MMidiPolyPressure::findPreviousOfKind() const
{
    return walkToKind(*this, false, true);
}

MMidiController::MMidiController(uint8 controller, uint8 value)
{
    data1 = controller;
    data2 = value;
}

const char16* MMidiController::getTypeName() const
{
    return translated(u"Controller");
}

MMidiEvent* MMidiController::findNextOfKind() const
{
    // data1 is the controller number, so each controller forms its own sequence within the list.
    return walkToKind(*this, true, true);
}

MMidiEvent* MMidiController::findPreviousOfKind() const
{
    return walkToKind(*this, false, true);
}

MMidiProgramChange::MMidiProgramChange(uint8 program)
{
    data1 = program;
}

const char16* MMidiProgramChange::getTypeName() const
{
    return translated(u"Program Change");
}

MMidiAfterTouch::MMidiAfterTouch(uint8 pressure)
{
    data1 = pressure;
}

const char16* MMidiAfterTouch::getTypeName() const
{
    return translated(u"Aftertouch");
}

MMidiPitchBend::MMidiPitchBend(uint8 low, uint8 high)
{
    // Here data1 is the low part of the value and no key to search by. With MIDI's seven bits for
    // each half, low 0 and high 64 make 8192, the centre.
    data1 = low;
    data2 = high;
}

const char16* MMidiPitchBend::getTypeName() const
{
    return translated(u"Pitchbend");
}

// ---------------------------------------------------------------------------
// MMidiSysex

MMidiSysex::MMidiSysex() : chunk(new PSysexChunk)
{
    channel = kSysexChannel;
}

MMidiSysex::MMidiSysex(PSysexChunk* shared)
{
    channel = kSysexChannel;
    // Shares the caller's chunk and adds a reference. The member must be null before this call,
    // because setSysexChunk releases what it finds there.
    setSysexChunk(shared);
}

MMidiSysex::MMidiSysex(const uint8* bytes, int32 count, int32 bufferSize) : chunk(new PSysexChunk)
{
    channel = kSysexChannel;
    setSysexData(bytes, count, bufferSize);
}

MMidiSysex::MMidiSysex(const MMidiSysex& other) : MMidiEvent(other), IMidiSysex()
{
    // The copy shares the chunk, so bytes changed through one event are seen by the other.
    setSysexChunk(other.chunk);
}

MMidiSysex::~MMidiSysex()
{
    // Gives back this event's reference to the chunk.
    setSysexChunk(nullptr);
}

tresult MMidiSysex::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IMidiSysex::iid))
    {
        addRef();
        *obj = static_cast<IMidiSysex*>(this);
        return kResultOk;
    }
    return MMidiEvent::queryInterface(iid, obj);
}

const char16* MMidiSysex::getTypeName() const
{
    return translated(u"SysEx");
}

void MMidiSysex::setSysexChunk(PSysexChunk* value)
{
    // Setting the same chunk again leaves its reference count alone.
    if (value == chunk) return;
    if (value) value->retain();
    if (chunk) chunk->releaseRef();
    chunk = value;
}

void MMidiSysex::assign(const MMidiEvent& other)
{
    MMidiEvent::assign(other);
    // The shared assign has just copied the other event's channel, which may belong to another
    // kind.
    channel = kSysexChannel;
}

int32 MMidiSysex::getSysexSize() const
{
    return chunk ? chunk->getCount() : 0;
}

bool MMidiSysex::setSysexData(const uint8* bytes, int32 count, int32 bufferSize)
{
    return chunk && chunk->replace(bytes, count, bufferSize);
}

bool MMidiSysex::appendSysexByte(uint8 byte)
{
    return chunk && chunk->appendByte(byte);
}

bool MMidiSysex::appendSysexBytes(const uint8* bytes, int32 count)
{
    // A negative count is refused here and never reaches the chunk.
    return chunk && count >= 0 && chunk->appendBytes(bytes, count);
}

uint8 MMidiSysex::getSysexByte(int32 index) const
{
    return chunk ? chunk->byteAt(index) : 0;
}

tresult MMidiSysex::setData(const uint8* bytes, int32 count)
{
    // A plug-in's buffer is as long as it says and no longer.
    if (!bytes || count < 1) return 2;
    return setSysexData(bytes, count, count) ? 0 : 2;
}

bool MMidiSysex::storeAttributes(FAttributes& list)
{
    MMidiEvent::storeAttributes(list);
    if (chunk) chunk->storeAttributes(list);
    return true;
}

bool MMidiSysex::restoreAttributes(FAttributes& list)
{
    MMidiEvent::restoreAttributes(list);
    channel = kSysexChannel;
    // An event from createForStatus(0xF0) arrives here without a chunk.
    if (!chunk) chunk = new PSysexChunk;
    chunk->restoreAttributes(list);
    return true;
}

bool MMidiSysex::writeBinary(FArchive& archive)
{
    if (!writeMidiBinary(archive)) return false;
    if (chunk) return chunk->writeBinary(archive);
    FStream* stream = archive.getStream();
    // The reader always reads a chunk, so an event without one writes a 32-bit zero in its place
    // to keep the stream in step.
    return stream && stream->writeInt32(0) && archive.getError() == 0;
}

bool MMidiSysex::readBinary(FArchive& archive)
{
    if (!readMidiBinary(archive)) return false;
    channel = kSysexChannel;
    // After reading, the event has a chunk even if it was written without one.
    if (!chunk) chunk = new PSysexChunk;
    return chunk->readBinary(archive);
}
