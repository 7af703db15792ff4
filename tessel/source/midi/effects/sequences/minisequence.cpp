/*
 * Builds, searches and saves phrases of note records, in a binary stream form and in a keyed
 * attribute form. Non-const methods reach records through NoteVectorArray::at, which can grow the
 * vector and move its records, while const methods read through get and leave the array as it is.
 * Loops over notes stop at countNotes, one before the last record, so the end marker is not taken
 * for a note. The helpers in the unnamed namespace save and load a whole record array, and
 * MiniSequence uses them for its notes and for its controller events.
 */
#include "midi/effects/sequences/minisequence.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fstream.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(NoteVector, CmObject, 1);
CM_IMPLEMENT_CLASS(MiniSequence, CmObject, 1);

namespace
{

// One shared record serves the reads past the end. It is built on the first call and is const
// because callers get a reference to the same object.
const NoteVector& defaultRecord()
{
    static const NoteVector record;
    return record;
}

// How many records of `size` bytes the archive still holds; a stored count
// never reserves more.
int32 recordsLeft(FArchive& archive, int32 stated, int32 size)
{
    if (stated <= 0) return 0;
    // With 380 bytes left and records of 38 bytes, a stated 1000 becomes 10. The minimum is taken
    // in 64 bits and fits int32 again, since it is not above the stated count.
    if (auto* binary = dynamic_cast<FNewArchive*>(&archive))
        return static_cast<int32>(std::min<int64>(stated, binary->bytesLeft() / size));
    return stated;
}

// The count goes first because readRecords sizes the array from it. The const_cast is needed as
// writeBinary is not a const method, though it only reads the record's fields.
bool writeRecords(FArchive& archive, const NoteVectorArray& array)
{
    FStream* stream = archive.getStream();
    bool ok = stream->writeInt32(array.count());
    for (int32 i = 0; ok && i < array.count(); ++i)
        ok = const_cast<NoteVector&>(array.get(i)).writeBinary(archive);
    return ok;
}

// When recordsLeft lowered the count, the records that fit are still read, but the answer is
// false, so a cut-off stream counts as a failure. A negative count fails before the array is
// touched; a count of 0 empties it and succeeds.
bool readRecords(FArchive& archive, NoteVectorArray& array)
{
    int32 stated = 0;
    if (!archive.getStream()->readInt32(stated) || stated < 0) return false;
    const int32 count = recordsLeft(archive, stated, NoteVector::kBinarySize);
    array.resize(count);
    for (int32 i = 0; i < count; ++i)
        if (!array.at(i).readBinary(archive)) return false;
    return count == stated;
}

// The list gets a copy of each record, in array order and with the end marker, so later edits of
// the array do not reach what was stored.
void storeRecords(FAttributes& attributes, const char8* key, const NoteVectorArray& array)
{
    for (int32 i = 0; i < array.count(); ++i)
        attributes.addListObject(key, new NoteVector(array.get(i)), true);
}

void restoreRecords(FAttributes& attributes, const char8* key, NoteVectorArray& array)
{
    attributes.rewindList(key);
    while (CmObject* object = attributes.nextListObject(key, "NoteVector"))
    {
        array.append(*static_cast<NoteVector*>(object));
        // The array holds its own copy by now, so the reference to the list's object can be given
        // back.
        object->releaseRef();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// NoteVector

bool NoteVector::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The order of this chain is the format: readBinary takes the same fields in the same order.
    // The first failed write skips the rest. recordNumber is not part of it.
    return stream->writeInt32(0) && stream->writeDouble(ppqPosition) && stream->writeBool(muted) &&
           stream->writeInt8(pitch) && stream->writeInt8(velocity) && stream->writeInt8(offVelocity) &&
           stream->writeInt8(controllerValue1) && stream->writeInt8(controllerValue2) &&
           stream->writeInt8(controllerValue3) && stream->writeInt32(lengthInInternalPpq) &&
           stream->writeInt32(ppqOffset) && stream->writeInt32(offsetToPrevious) &&
           stream->writeInt32(index) && stream->writeBool(isChord) && archive.getError() == 0;
}

// The values go straight into the record, so a failure midway leaves the earlier fields new and
// the later ones old. The version is read to get past it and has no influence on the rest.
bool NoteVector::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 version = 0;
    return stream->readInt32(version) && stream->readDouble(ppqPosition) && stream->readBool(muted) &&
           stream->readInt8(pitch) && stream->readInt8(velocity) && stream->readInt8(offVelocity) &&
           stream->readInt8(controllerValue1) && stream->readInt8(controllerValue2) &&
           stream->readInt8(controllerValue3) && stream->readInt32(lengthInInternalPpq) &&
           stream->readInt32(ppqOffset) && stream->readInt32(offsetToPrevious) && stream->readInt32(index) &&
           stream->readBool(isChord) && archive.getError() == 0;
}

bool NoteVector::storeAttributes(FAttributes& attributes)
{
    attributes.setFloat("ppqPosition", ppqPosition);
    if (muted) attributes.setInt("muted", 1);
    attributes.setInt("pitch", pitch);
    attributes.setInt("velocity", velocity);
    attributes.setInt("offVelocity", offVelocity);
    attributes.setInt("controllerValue1", controllerValue1);
    attributes.setInt("controllerValue2", controllerValue2);
    attributes.setInt("controllerValue3", controllerValue3);
    attributes.setInt("lengthInInternalPpq", lengthInInternalPpq);
    attributes.setInt("ppqOffset", ppqOffset);
    attributes.setInt("offsetToPrevious", offsetToPrevious);
    attributes.setInt("index", index);
    attributes.setInt("isChord", isChord ? 1 : 0);
    return true;
}

bool NoteVector::restoreAttributes(FAttributes& attributes)
{
    attributes.getFloat("ppqPosition", ppqPosition);
    int32 number = 0;
    // An unmuted note is stored without this key, so a missing key has to clear the flag rather
    // than leave its old value.
    muted = attributes.getInt("muted", number) && number != 0;
    // The bytes take the low 8 bits of what is stored.
    for (auto [key, field] : {std::pair<const char8*, int8*>{"pitch", &pitch},
                              {"velocity", &velocity},
                              {"offVelocity", &offVelocity},
                              {"controllerValue1", &controllerValue1},
                              {"controllerValue2", &controllerValue2},
                              {"controllerValue3", &controllerValue3}})
        if (attributes.getInt(key, number)) *field = static_cast<int8>(number & 0xFF);
    attributes.getInt("lengthInInternalPpq", lengthInInternalPpq);
    attributes.getInt("ppqOffset", ppqOffset);
    attributes.getInt("offsetToPrevious", offsetToPrevious);
    attributes.getInt("index", index);
    if (attributes.getInt("isChord", number)) isChord = number != 0;
    return true;
}

// ---------------------------------------------------------------------------
// NoteVectorArray

void NoteVectorArray::resize(int32 n)
{
    records.resize(static_cast<size_t>(n < 0 ? 0 : n));
}

void NoteVectorArray::append(const NoteVector& record, int32 copies)
{
    // Zero or negative copies append nothing.
    for (int32 i = 0; i < copies; ++i)
        records.push_back(record);
}

// Growing may move the whole vector, which ends the references and pointers handed out before.
// With 3 records, at(5) makes 6 of them, and records 3 to 5 are default ones.
NoteVector& NoteVectorArray::at(int32 index)
{
    if (index < 0) index = 0;
    if (index >= count()) resize(index + 1);
    return records[size_t(index)];
}

// Past the end a caller sees position 0.0 and pitch 0, not the end marker, so a loop that waits
// for the marker must not step over it.
const NoteVector& NoteVectorArray::get(int32 index) const
{
    if (index < 0) index = 0;
    return index < count() ? records[size_t(index)] : defaultRecord();
}

// ---------------------------------------------------------------------------
// MiniSequence

MiniSequence::MiniSequence(int32 length, int32 step, bool exclusive, bool fixed, int8 pitch0, int8 pitch1,
                           int8 pitch3, int32 controller0, int32 controller1, int32 controller3)
    : usesExlusivePitch(exclusive),
      usesFixedPitch(fixed), pitches{pitch0, pitch1, 0, pitch3}, controllerNumbers{controller0, controller1,
                                                                                   0, controller3}
{
    // The setters raise a length or step below 1 to 1. Slot 2 has no parameter of its own, so its
    // pitch and controller number start at 0. Both record arrays are still empty here.
    setLength(length);
    setQuantize(step);
}

// Only whole steps get a note: length 1920 and step 120 give 16 notes in 17 records, while length
// 500 with the same step gives 4 notes and leaves the last 20 ticks free. A step longer than the
// length leaves just the end marker.
void MiniSequence::initDefaultPattern()
{
    const int32 steps = getLength() / getQuantize();
    playCursor = 0;
    // Sized once before the loop, so at() does not move the records while `note` refers to one of
    // them.
    events.resize(steps + 1);
    for (int32 i = 0; i < steps; ++i)
    {
        NoteVector& note = events.at(i);
        note.ppqPosition = static_cast<double>(i) * getQuantize();
        note.muted = false;
        // With fixed pitches this field is a slot number that getPitchAt looks up in `pitches`, so
        // 0 means the first slot; otherwise it is the pitch itself.
        note.pitch = usesFixedPitch ? 0 : 64;
        note.velocity = 100;
        note.offVelocity = 64;
        note.controllerValue1 = 10;
        note.controllerValue2 = 1;
        note.controllerValue3 = 4;
        // One step long, so each note ends where the next one begins.
        note.lengthInInternalPpq = getQuantize();
    }
    // The marker has to be the last record, because countNotes leaves out the last one whatever
    // position it holds.
    events.at(steps).ppqPosition = kEndMarker;
}

// Only neighbours are compared, so the notes of a chord count once if they stand next to each
// other: positions 0, 0, 120, 240, 240 give 3. The comparison is exact, without a tolerance.
int32 MiniSequence::countPositions() const
{
    int32 positions = 0;
    for (int32 i = 0; i < countNotes(); ++i)
    {
        const double here = events.get(i).ppqPosition;
        if (i == 0 ? here != -1.0 : here != events.get(i - 1).ppqPosition) ++positions;
    }
    return positions;
}

// Answers the found note's `index` field, not its place in the array. The scan takes the first hit
// in array order, so the notes need rising positions for that hit to be the nearest. In mode -1 a
// note's own offset counts: a note at 120 with offset 10 is found for position 130, while another
// mode goes past it. An answer of 0 can mean step 0 as well as no hit.
int32 MiniSequence::findIndexAt(double position, int32 mode) const
{
    for (int32 i = 0; i < countNotes(); ++i)
    {
        const NoteVector& note = events.get(i);
        const double from = mode == -1 ? position - note.ppqOffset : position;
        if (note.ppqPosition >= from) return note.index;
    }
    return 0;
}

NoteVector& MiniSequence::getNoteByIndex(int32 k)
{
    if (events.count() == 0) return events.at(0);
    // With 5 records, 4 of them notes, step 3 is still searched for and step 4 becomes 0.
    if (!(k < events.count() - 1)) k = 0;
    for (int32 i = 0; i < countNotes(); ++i)
        if (events.at(i).index == k) return events.at(i);
    // No note has this step. In an array without notes, record 0 is the end marker.
    return events.at(0);
}

// The note is found by its address, not its content, so a copy of a record gives null. Neither
// call of at() can grow the array here, since i + 1 is at most the place of the end marker.
NoteVector* MiniSequence::getNextNote(const NoteVector* note)
{
    for (int32 i = 0; i < countNotes(); ++i)
        if (&events.at(i) == note) return &events.at(i + 1);
    return nullptr;
}

// Compares the pitch fields as stored. With fixed pitches these select slots and are not the
// played pitches that getPitchAt answers.
int32 MiniSequence::getLowestPitch() const
{
    int32 lowest = 32767;
    for (int32 i = 0; i < countNotes(); ++i)
        lowest = std::min<int32>(lowest, events.get(i).pitch);
    return lowest;
}

int32 MiniSequence::getHighestPitch() const
{
    int32 highest = -1;
    for (int32 i = 0; i < countNotes(); ++i)
        highest = std::max<int32>(highest, events.get(i).pitch);
    return highest;
}

int32 MiniSequence::getPitchAt(int32 record) const
{
    const NoteVector& note = events.get(record);
    if (!usesFixedPitch) return note.pitch;
    // The mask keeps the lookup within the four slots: a stored pitch of 6 reads slot 2. A record
    // beyond the end has pitch 0 and so reads slot 0.
    return pitches[note.pitch & 3];
}

double MiniSequence::getPositionAt(int32 record) const
{
    if (record < 0) record = 0;
    // The end marker is caught here as well, so its huge position does not reach the caller as a
    // musical time.
    if (record >= countNotes()) return 0.0;
    return events.get(record).ppqPosition;
}

bool MiniSequence::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The leading 1 is the version, the closing 4 the number of pitch and controller pairs. The
    // controller events follow the pairs, where readBinary looks for them from version 1 on.
    bool ok = stream->writeInt32(1) && stream->writeInt32(lengthPPQ) && stream->writeInt32(quantize) &&
              stream->writeInt32(numberOfNotes) && writeRecords(archive, events) &&
              stream->writeBool(usesExlusivePitch) && stream->writeBool(usesFixedPitch) &&
              stream->writeInt32(4);
    for (int32 i = 0; ok && i < 4; ++i)
        ok = stream->writeInt8(pitches[i]) && stream->writeInt32(controllerNumbers[i]);
    ok = ok && writeRecords(archive, controllerEvents);
    return ok && archive.getError() == 0;
}

// Fields are replaced as they are read, so after a false answer the sequence may hold a mix of old
// and new values.
bool MiniSequence::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 version = 0;
    int32 slots = 0;
    if (!stream->readInt32(version) || !stream->readInt32(lengthPPQ) || !stream->readInt32(quantize) ||
        !stream->readInt32(numberOfNotes))
        return false;
    // The stream wrote straight into the two fields; sending them through their setters turns a
    // stored 0 or negative number into 1.
    setLength(lengthPPQ);
    setQuantize(quantize);
    if (!readRecords(archive, events)) return false;
    if (!stream->readBool(usesExlusivePitch) || !stream->readBool(usesFixedPitch) ||
        !stream->readInt32(slots))
        return false;
    // Four pairs whatever the number says.
    for (int32 i = 0; i < 4; ++i)
        if (!stream->readInt8(pitches[i]) || !stream->readInt32(controllerNumbers[i])) return false;
    // A version 0 stream ends with the pairs. Clearing first leaves such a sequence without
    // controller events instead of with those it held before.
    controllerEvents.clear();
    if (version >= 1 && !readRecords(archive, controllerEvents)) return false;
    return archive.getError() == 0;
}

bool MiniSequence::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("lengthPPQ", lengthPPQ);
    attributes.setInt("quantize", quantize);
    attributes.setInt("numberOfNotes", numberOfNotes);
    storeRecords(attributes, "Events", events);
    attributes.setInt("usesExlusivePitch", usesExlusivePitch ? 1 : 0);
    attributes.setInt("usesFixedPitch", usesFixedPitch ? 1 : 0);
    // The entries carry no slot number, so restoring relies on this order, slot 0 first in both
    // lists.
    for (int32 i = 0; i < 4; ++i)
    {
        attributes.addInt("pitches", pitches[i]);
        attributes.addInt("controllerNumbers", controllerNumbers[i]);
    }
    storeRecords(attributes, "controllerEvents", controllerEvents);
    return true;
}

bool MiniSequence::restoreAttributes(FAttributes& attributes)
{
    int32 number = 0;
    if (attributes.getInt("lengthPPQ", number)) setLength(number);
    if (attributes.getInt("quantize", number)) setQuantize(number);
    attributes.getInt("numberOfNotes", numberOfNotes);
    restoreRecords(attributes, "Events", events);
    if (attributes.getInt("usesExlusivePitch", number)) usesExlusivePitch = number != 0;
    if (attributes.getInt("usesFixedPitch", number)) usesFixedPitch = number != 0;
    attributes.rewindList("pitches");
    attributes.rewindList("controllerNumbers");
    // A list with fewer than four entries leaves the remaining slots as they were.
    for (int32 i = 0; i < 4; ++i)
    {
        if (attributes.nextInt32("pitches", number)) pitches[i] = static_cast<int8>(number);
        if (attributes.nextInt32("controllerNumbers", number)) controllerNumbers[i] = number;
    }
    restoreRecords(attributes, "controllerEvents", controllerEvents);
    return true;
}
