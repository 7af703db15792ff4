#pragma once
// Note records and short phrases over musical time (ticks, 480 per quarter
// note), shared by the phrase-playing effects and the test effect.
//
// A MiniSequence's Events end in one end marker (position 2147483647.0), so
// an array of n records holds n - 1 notes. Records are held by value. The
// editing path grows an array when it writes past its end (`at`); the
// playback path reads with `get`, which answers a default record there and
// never allocates. Lengths and step sizes that divide are kept at 1 or more
// however they were set or read.

#include "base/object/cmobject.h"

#include <vector>

class FArchive;
class FAttributes;

class NoteVector : public CmObject
{
    CM_DECLARE_CLASS(NoteVector, CmObject)

    NoteVector() = default;
    NoteVector(const NoteVector& other) = default;
    NoteVector& operator=(const NoteVector& other) = default;

    // 38 bytes: version 0, position, muted, six bytes, four integers, chord.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    double ppqPosition = 0.0;
    bool muted = false;
    int8 pitch = 0;
    int8 velocity = 0;
    int8 offVelocity = 0;
    int8 controllerValue1 = 0;
    int8 controllerValue2 = 0;
    int8 controllerValue3 = 0;
    int32 lengthInInternalPpq = 0;
    int32 ppqOffset = 0;
    int32 offsetToPrevious = 0;
    int32 index = 0;
    int32 recordNumber = 0;
    bool isChord = false;

    static constexpr int32 kBinarySize = 38;
};

// An array of note records held by value.
class NoteVectorArray
{
public:
    int32 count() const { return static_cast<int32>(records.size()); }
    // Keeps the first min(n, count) records; new ones are default records.
    void resize(int32 n);
    void append(const NoteVector& record, int32 copies = 1);
    // Editing: an index at or beyond the count grows the array to it; a
    // negative index is 0.
    NoteVector& at(int32 index);
    // Playback: a default record beyond the end; a negative index is 0.
    const NoteVector& get(int32 index) const;
    void clear() { records.clear(); }

private:
    std::vector<NoteVector> records;
};

class MiniSequence : public CmObject
{
    CM_DECLARE_CLASS(MiniSequence, CmObject)

    static constexpr double kEndMarker = 2147483647.0;

    // Empty arrays, zero fields (creation by class name).
    MiniSequence() = default;
    MiniSequence(int32 lengthPPQ, int32 quantize, bool usesExlusivePitch, bool usesFixedPitch, int8 pitch0,
                 int8 pitch1, int8 pitch3, int32 controller0, int32 controller1, int32 controller3);
    MiniSequence(const MiniSequence& other) = default;
    MiniSequence& operator=(const MiniSequence& other) = default;

    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // One note per step up to the length, then the end marker.
    void initDefaultPattern();
    // The notes whose position differs from the one before (the first
    // counts unless it lies at -1).
    int32 countPositions() const;
    // The step of the first note at or after the position (mode -1: whose
    // step reaches it); 0 when none.
    int32 findIndexAt(double position, int32 mode) const;
    // The first note of step k (k outside 0 .. count - 2 is 0), else the
    // first record; an empty array gets one record first.
    NoteVector& getNoteByIndex(int32 k);
    // The record after the very record given (maybe the end marker); null
    // when the record is not one of the notes.
    NoteVector* getNextNote(const NoteVector* note);
    // 32767 and -1 without notes.
    int32 getLowestPitch() const;
    int32 getHighestPitch() const;
    // The played pitch of a record: a slot's pitch with fixed pitches.
    int32 getPitchAt(int32 record) const;
    // The position of a record; 0.0 at or beyond the end marker.
    double getPositionAt(int32 record) const;
    int32 countNotes() const { return events.count() > 0 ? events.count() - 1 : 0; }

    int32 getLength() const { return lengthPPQ < 1 ? 1 : lengthPPQ; }
    int32 getQuantize() const { return quantize < 1 ? 1 : quantize; }
    void setLength(int32 ticks) { lengthPPQ = ticks < 1 ? 1 : ticks; }
    void setQuantize(int32 ticks) { quantize = ticks < 1 ? 1 : ticks; }

    NoteVectorArray& getEvents() { return events; }
    const NoteVectorArray& getEvents() const { return events; }
    NoteVectorArray& getControllerEvents() { return controllerEvents; }
    const NoteVectorArray& getControllerEvents() const { return controllerEvents; }

    int32 numberOfNotes = 0;
    bool usesExlusivePitch = false;
    bool usesFixedPitch = false;
    int8 pitches[4] = {0, 0, 0, 0};
    int32 controllerNumbers[4] = {0, 0, 0, 0};
    int32 playCursor = 0;
    double loopOffset = 0.0;

private:
    int32 lengthPPQ = 0;
    int32 quantize = 0;
    NoteVectorArray events;
    NoteVectorArray controllerEvents;
};
