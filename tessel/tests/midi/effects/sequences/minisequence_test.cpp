/*
 * Checks the step pattern held by a MiniSequence: its default notes, the lookups by index and
 * position, the binary and attribute forms, and the NoteVectorArray underneath. The tests edit
 * records through at(), which can grow the array, and read them mostly through get(), which
 * cannot. A default pattern ends in a marker record, so n steps take n + 1 records, and the
 * lookups have to keep that marker apart from the notes.
 */
#include "midi/effects/sequences/minisequence.h"

#include "../effecttesting.h"

#include <gtest/gtest.h>

using namespace EffectTesting;

namespace
{

// The fourth constructor argument stays off here, so a pitch byte is the pitch itself and default
// notes carry 64 instead of a table slot.
MiniSequence pattern(int32 length, int32 step)
{
    MiniSequence sequence(length, step, false, false, 38, 0, 0, -1, -1, -1);
    sequence.initDefaultPattern();
    return sequence;
}

} // namespace

TEST(MiniSequence, DefaultPatternOneNotePerStep)
{
    MiniSequence sequence = pattern(1920, 120);
    // 1920 / 120 gives 16 steps and the end marker is the 17th record, which countNotes() leaves
    // out.
    ASSERT_EQ(sequence.getEvents().count(), 17);
    EXPECT_EQ(sequence.countNotes(), 16);
    for (int32 i = 0; i < 16; ++i)
    {
        const NoteVector& note = sequence.getEvents().get(i);
        EXPECT_EQ(note.ppqPosition, i * 120.0);
        EXPECT_EQ(note.pitch, 64);
        EXPECT_EQ(note.velocity, 100);
        EXPECT_EQ(note.lengthInInternalPpq, 120);
    }
    EXPECT_EQ(sequence.getEvents().get(16).ppqPosition, 2147483647.0);
    EXPECT_EQ(sequence.getPositionAt(16), 0.0) << "the end marker has no position";
    EXPECT_EQ(sequence.getPositionAt(-3), 0.0);
    EXPECT_EQ(sequence.getPositionAt(2), 240.0);
    EXPECT_EQ(sequence.countPositions(), 16);

    // With the fourth argument on, the pitch byte selects a slot of a four-key table. 36, 40 and
    // 44 fill slots 0, 1 and 3, so byte 0 gives 36 and byte 3 gives 44.
    MiniSequence fixed(1920, 480, false, true, 36, 40, 44, -1, -1, -1);
    fixed.initDefaultPattern();
    EXPECT_EQ(fixed.getEvents().get(0).pitch, 0) << "slot 0";
    EXPECT_EQ(fixed.getPitchAt(0), 36);
    fixed.getEvents().at(1).pitch = 3;
    EXPECT_EQ(fixed.getPitchAt(1), 44);

    // A step of 0 (from a file) makes no endless pattern.
    MiniSequence zero(1920, 0, false, false, 0, 0, 0, 0, 0, 0);
    zero.initDefaultPattern();
    // 1920 notes over a length of 1920 means that a step of 0 is taken as 1.
    EXPECT_EQ(zero.countNotes(), 1920);
}

TEST(MiniSequence, LookupsAndTheirFallbacks)
{
    MiniSequence empty;
    EXPECT_EQ(empty.getLowestPitch(), 32767);
    EXPECT_EQ(empty.getHighestPitch(), -1);
    EXPECT_EQ(empty.findIndexAt(10.0, 0), 0);
    EXPECT_EQ(empty.getEvents().get(5).ppqPosition, 0.0) << "reading never grows";
    EXPECT_EQ(empty.getEvents().count(), 0);
    // The method returns a reference, so a record has to exist even here: the array grows by one
    // and index 3 falls back to record 0.
    NoteVector& made = empty.getNoteByIndex(3);
    EXPECT_EQ(empty.getEvents().count(), 1) << "an empty array gets one record";
    EXPECT_EQ(&made, &empty.getEvents().at(0));

    MiniSequence sequence = pattern(1920, 480);
    for (int32 i = 0; i < 4; ++i)
    {
        // Steps start at 0, 480, 960 and 1440, with pitches 60, 63, 66 and 69.
        NoteVector& note = sequence.getEvents().at(i);
        note.index = i;
        note.ppqOffset = 480;
        note.pitch = int8(60 + i * 3);
    }
    EXPECT_EQ(sequence.getLowestPitch(), 60);
    EXPECT_EQ(sequence.getHighestPitch(), 69);
    // 500 lies between step 1 at 480 and step 2 at 960; the last argument decides which of the two
    // is returned.
    EXPECT_EQ(sequence.findIndexAt(500.0, 0), 2);
    EXPECT_EQ(sequence.findIndexAt(500.0, -1), 1) << "the step that reaches the position";
    EXPECT_EQ(&sequence.getNoteByIndex(2), &sequence.getEvents().at(2));
    // The array has five records, so index 4 is the end marker, and the lookup answers with the
    // first step instead.
    EXPECT_EQ(&sequence.getNoteByIndex(4), &sequence.getEvents().at(0)) << "count - 1 is no step";
    // After the last step comes the marker, not null, so a caller walking the steps has to compare
    // the position with kEndMarker.
    NoteVector* next = sequence.getNextNote(&sequence.getEvents().at(3));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->ppqPosition, MiniSequence::kEndMarker);
    NoteVector copy = sequence.getEvents().get(1);
    EXPECT_EQ(sequence.getNextNote(&copy), nullptr) << "an equal record is not the record";
}

TEST(MiniSequence, StoredForms)
{
    MiniSequence sequence = pattern(960, 240);
    sequence.numberOfNotes = 4;
    // These values differ from the default pattern, so a field lost in storing shows up in the
    // compared text.
    sequence.getEvents().at(1).muted = true;
    sequence.getEvents().at(2).isChord = true;
    sequence.getEvents().at(2).pitch = -5;
    NoteVector controller;
    controller.controllerValue1 = int8(0xB0);
    controller.index = 2;
    sequence.getControllerEvents().append(controller, 2);

    CmObject* read = throughArchive(sequence);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(storedText(*read), storedText(sequence));
    read->releaseRef();
    MiniSequence* restored = throughAttributes(sequence);
    EXPECT_EQ(storedText(*restored), storedText(sequence));
    EXPECT_EQ(restored->getEvents().get(2).pitch, -5);
    restored->releaseRef();

    // Version 0: no controller records follow the slots.
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(sequence.writeBinary(writer));
    }
    stream.rewind();
    // The version is the first integer of the stream. Overwriting it in place keeps the size,
    // which the next line still needs whole.
    stream.writeInt32(0);
    // The tail to cut is the 4-byte controller count plus the two controller records appended
    // above.
    const int64 withoutControllers = stream.getSize() - (4 + 2 * NoteVector::kBinarySize);
    stream.rewind();
    FMemoryStream older;
    older.writeRaw(stream.getData(), withoutControllers);
    older.rewind();
    auto* old = new MiniSequence;
    {
        FNewArchive reader(&older, false);
        EXPECT_TRUE(old->readBinary(reader));
    }
    EXPECT_EQ(old->getControllerEvents().count(), 0);
    // The muted step is still counted.
    EXPECT_EQ(old->countNotes(), 4);
    old->releaseRef();

    // A count beyond the bytes there reserves nothing and fails.
    FMemoryStream lying;
    // Written by hand in stored order: the version comes first and the record count last, with no
    // record behind it.
    lying.writeInt32(1);
    lying.writeInt32(1920);
    lying.writeInt32(120);
    lying.writeInt32(0);
    lying.writeInt32(0x7FFFFFFF);
    lying.rewind();
    auto* damaged = new MiniSequence;
    {
        FNewArchive reader(&lying, false);
        EXPECT_FALSE(damaged->readBinary(reader));
    }
    // The failed read leaves an empty array, not a partly filled one.
    EXPECT_EQ(damaged->getEvents().count(), 0);
    damaged->releaseRef();
}

TEST(NoteVectorArray, ResizeAppendAndTheTwoReads)
{
    auto numbered = [](int32 n)
    {
        NoteVectorArray array;
        array.resize(n);
        for (int32 i = 0; i < n; ++i)
            array.at(i).pitch = int8(60 + i);
        return array;
    };
    NoteVectorArray shrunk = numbered(5);
    shrunk.resize(3);
    ASSERT_EQ(shrunk.count(), 3);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_EQ(shrunk.get(i).pitch, 60 + i) << "the first three stay";
    NoteVectorArray grown = numbered(3);
    grown.resize(5);
    ASSERT_EQ(grown.count(), 5);
    EXPECT_EQ(grown.get(2).pitch, 62);
    EXPECT_EQ(grown.get(3).pitch, 0) << "new records are default";
    EXPECT_EQ(grown.get(4).ppqPosition, 0.0);
    grown.append(grown.get(0), 0);
    EXPECT_EQ(grown.count(), 5) << "no copies, no change";
    // The source record comes from the array that is growing; its pitch, 60 + 1, has to arrive
    // intact in the last copy at index 6.
    grown.append(grown.get(1), 2);
    ASSERT_EQ(grown.count(), 7);
    EXPECT_EQ(grown.get(6).pitch, 61);

    // Playback reads never grow the array; editing reads past the end do.
    NoteVectorArray three = numbered(3);
    EXPECT_EQ(three.get(7).pitch, 0);
    EXPECT_EQ(three.count(), 3) << "a playback read keeps the array";
    EXPECT_EQ(three.get(-2).pitch, 60) << "a negative index is 0";
    three.at(7).pitch = 99;
    EXPECT_EQ(three.count(), 8) << "an editing read grows it to the index";
    EXPECT_EQ(three.get(7).pitch, 99);
    three.resize(0);
    EXPECT_EQ(three.count(), 0);
}

TEST(MiniSequence, MappedKeysComeFromTheFourKeyTable)
{
    MiniSequence mapped(1920, 480, false, true, 36, 38, 49, -1, -1, -1);
    // The constructor takes keys for slots 0, 1 and 3 only, so slot 2 is set directly.
    mapped.pitches[2] = 42;
    mapped.initDefaultPattern();
    mapped.getEvents().at(1).pitch = 2;
    EXPECT_EQ(mapped.getPitchAt(1), 42) << "key byte 2 with the table 36, 38, 42, 49";
    MiniSequence plain(1920, 480, false, false, 36, 38, 49, -1, -1, -1);
    plain.initDefaultPattern();
    plain.getEvents().at(1).pitch = 2;
    EXPECT_EQ(plain.getPitchAt(1), 2) << "the flag clear: the byte itself";
    // Four steps and the marker make this index 4; the marker and an index past the end both give
    // 0.
    const int32 last = plain.getEvents().count() - 1;
    EXPECT_EQ(plain.getPositionAt(last), 0.0);
    EXPECT_EQ(plain.getPositionAt(last + 5), 0.0);
}
