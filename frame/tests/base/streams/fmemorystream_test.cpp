/*
 * Exercises a stream that keeps its bytes in one memory block, then a second kind that works
 * directly on a buffer object supplied by the caller. The memory stream tests follow the block
 * through growth, borrowing, copying, moving and release, and check size, capacity, position and
 * validity as separate values. The archive tests use one memory stream as the carrier for another,
 * so the carrier must be rewound between saving and loading. The buffer stream has no position of
 * its own, and its seek rules differ from those of the memory stream.
 */
#include "base/streams/fmemorystream.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/memory/buffer.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8>;

// Copies the whole content whatever the position is, and does not move it. An empty stream has a
// null block, which gives an empty vector.
Bytes contents(const FMemoryStream& stream)
{
    const auto* data = static_cast<const uint8*>(stream.getData());
    return data ? Bytes(data, data + stream.getSize()) : Bytes();
}

// Writes at the current position and leaves the stream just behind the text, so a test that reads
// back must seek or rewind first. The result of the write is not checked here.
void fill(FMemoryStream& stream, const std::string& text)
{
    stream.writeRaw(text.data(), static_cast<int64>(text.size()));
}

} // namespace

// ---------------------------------------------------------------------------
// Growth and size

TEST(MemoryStreamTest, AnEmptyStreamHoldsNothing)
{
    // No block is allocated until the first write, yet the stream counts as owning its data and as
    // valid.
    FMemoryStream stream;
    EXPECT_EQ(stream.getData(), nullptr);
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_EQ(stream.getCapacity(), 0);
    EXPECT_EQ(stream.tell(), 0);
    EXPECT_TRUE(stream.ownsData());
    EXPECT_TRUE(stream.isValid());
    char byte = 0;
    EXPECT_EQ(stream.readRaw(&byte, 1), 0);
}

TEST(MemoryStreamTest, WritesGrowTheBlockInStepsOf4096)
{
    FMemoryStream stream;
    EXPECT_EQ(stream.writeRaw("x", 1), 1);
    EXPECT_EQ(stream.getCapacity(), 4096);
    EXPECT_EQ(stream.getSize(), 1);
    // One byte plus 4096 makes 4097, one more than the first block holds, so the capacity moves to
    // the next step, 8192.
    std::string more(4096, 'y');
    EXPECT_EQ(stream.writeRaw(more.data(), 4096), 4096);
    EXPECT_EQ(stream.getCapacity(), 8192);
    EXPECT_EQ(stream.getSize(), 4097);
    EXPECT_EQ(stream.tell(), 4097);

    stream.rewind();
    std::string back(4097, '\0');
    // The request is larger than both the content and the destination. The read must stop at the
    // 4097 bytes of content and ignore the spare capacity behind them.
    EXPECT_EQ(stream.readRaw(back.data(), 5000), 4097);
    EXPECT_EQ(back, "x" + more);
}

// Writes grow the block by half again, in whole steps: a stream written in
// small pieces is reallocated a few dozen times, not once per step.
TEST(MemoryStreamTest, SmallWritesGrowTheBlockGeometrically)
{
    FMemoryStream stream;
    std::string expected;
    std::vector<int64> capacities;
    for (int32 i = 0; i < 100000; ++i)
    {
        // The pieces are two or three bytes long and add up to 289690 bytes. Growing by a single
        // step each time would take 71 different capacities, well above the limit of 20 checked
        // below.
        const std::string piece = std::to_string(i % 97) + "|";
        ASSERT_EQ(stream.writeRaw(piece.data(), static_cast<int64>(piece.size())),
                  static_cast<int64>(piece.size()));
        expected += piece;
        // A capacity is recorded only when it changes, so the vector holds one entry for each time
        // the block grew.
        if (capacities.empty() || capacities.back() != stream.getCapacity())
        {
            capacities.push_back(stream.getCapacity());
            EXPECT_EQ(stream.getCapacity() % 4096, 0);
            EXPECT_GE(stream.getCapacity(), stream.getSize());
        }
    }
    EXPECT_EQ(stream.getSize(), static_cast<int64>(expected.size()));
    EXPECT_LT(capacities.size(), 20u);
    for (size_t i = 1; i < capacities.size(); ++i)
        EXPECT_GE(capacities[i], capacities[i - 1] + capacities[i - 1] / 2) << i;
    stream.rewind();
    std::string back(expected.size(), '\0');
    EXPECT_EQ(stream.readRaw(back.data(), static_cast<int64>(back.size())), static_cast<int64>(back.size()));
    EXPECT_EQ(back, expected);
}

TEST(MemoryStreamTest, SetSizeRoundsTheCapacityUp)
{
    struct Case
    {
        int64 size;
        int64 capacity;
    };
    // An exact multiple of 4096 stays as it is, while one byte more takes a further step: 4096
    // gives 4096 and 4097 gives 8192.
    for (const Case& c : {Case{1, 4096}, Case{4096, 4096}, Case{4097, 8192}, Case{12288, 12288}})
    {
        FMemoryStream stream;
        stream.setSize(c.size);
        EXPECT_EQ(stream.getSize(), c.size);
        EXPECT_EQ(stream.getCapacity(), c.capacity) << c.size;
    }

    // Shrinking keeps the block; 0 frees it.
    FMemoryStream stream;
    stream.setSize(5000);
    // Position 3 lies inside the 10 bytes that remain, so shrinking does not move it. Setting the
    // size to 0 does reset it.
    stream.seek(3, 0);
    stream.setSize(10);
    EXPECT_EQ(stream.getCapacity(), 8192);
    EXPECT_EQ(stream.getSize(), 10);
    EXPECT_EQ(stream.tell(), 3);
    stream.setSize(0);
    EXPECT_EQ(stream.getData(), nullptr);
    EXPECT_EQ(stream.getCapacity(), 0);
    EXPECT_EQ(stream.tell(), 0);
    EXPECT_TRUE(stream.isValid());
}

TEST(MemoryStreamTest, AWriteBeyondTheEndExtendsTheContent)
{
    FMemoryStream stream;
    // Seeking past the end is allowed and changes no size by itself. The write at 10 then makes
    // the size 10 + 1 = 11.
    EXPECT_EQ(stream.seek(10, 0), 10);
    EXPECT_EQ(stream.writeRaw("z", 1), 1);
    EXPECT_EQ(stream.getSize(), 11);
    // New memory is cleared, so the gap reads as zero bytes.
    Bytes expected(11, 0);
    expected[10] = 'z';
    EXPECT_EQ(contents(stream), expected);

    // Overwriting inside keeps the size.
    stream.seek(2, 0);
    EXPECT_EQ(stream.writeRaw("ab", 2), 2);
    EXPECT_EQ(stream.getSize(), 11);
}

TEST(MemoryStreamTest, WritesThatCannotTakeAnythingChangeNothing)
{
    FMemoryStream stream;
    fill(stream, "abc");
    EXPECT_EQ(stream.writeRaw(nullptr, 5), 0);
    EXPECT_EQ(stream.writeRaw("x", 0), 0);
    EXPECT_EQ(stream.writeRaw("x", -4), 0);
    EXPECT_EQ(stream.getSize(), 3);

    // A write that starts before the block is refused as a whole, although its last two bytes
    // would land on offsets 0 and 1. It does not mark the stream invalid, unlike a write that the
    // block cannot grow to hold.
    stream.seek(-2, 0);
    EXPECT_EQ(stream.writeRaw("xyzw", 4), 0);
    EXPECT_EQ(contents(stream), Bytes({'a', 'b', 'c'}));
    EXPECT_TRUE(stream.isValid());
}

// ---------------------------------------------------------------------------
// Positions and reads

TEST(MemoryStreamTest, SeekModes)
{
    FMemoryStream stream;
    fill(stream, "abc");
    struct Case
    {
        int64 start;
        int64 offset;
        int32 mode;
        int64 expected;
    };
    // Modes 0 and 1 accept positions on either side of the content, such as 50 or 2 - 9 = -7. Mode
    // 2 adds the offset to the size and stops at the end: 3 - 5 = -2, but 3 + 100 gives 3. An
    // unknown mode such as 3 leaves the position at 2.
    const Case cases[] = {
        {0, -5, 2, -2}, {0, 100, 2, 3}, {0, 0, 2, 3},   {1, 50, 0, 50},
        {1, -7, 0, -7}, {2, 40, 1, 42}, {2, -9, 1, -7}, {2, 5, 3, 2},
    };
    for (const Case& c : cases)
    {
        stream.seek(c.start, 0);
        EXPECT_EQ(stream.seek(c.offset, c.mode), c.expected) << c.offset << " mode " << c.mode;
        EXPECT_EQ(stream.tell(), c.expected);
    }

    // Adding 10 to this position would overflow int64, so the relative seek has to test for that
    // before it adds.
    stream.seek(std::numeric_limits<int64>::max() - 1, 0);
    EXPECT_EQ(stream.seek(10, 1), std::numeric_limits<int64>::max() - 1); // cannot be held: stays
}

TEST(MemoryStreamTest, ReadsOutsideTheContent)
{
    FMemoryStream stream;
    fill(stream, "abc");
    char buffer[8] = {};

    stream.seek(-5, 2);
    EXPECT_EQ(stream.tell(), -2);
    // In front of the content a read returns nothing and stays put, whereas a read from beyond the
    // end pulls the position back to the size.
    EXPECT_EQ(stream.readRaw(buffer, 1), 0);
    EXPECT_EQ(stream.tell(), -2);

    stream.seek(1, 0);
    // From position 1 only two of the three bytes are left, so a request for 8 returns 2.
    EXPECT_EQ(stream.readRaw(buffer, 8), 2);
    EXPECT_EQ(std::string(buffer, 2), "bc");
    EXPECT_EQ(stream.readRaw(buffer, 8), 0);

    stream.seek(10, 0);
    EXPECT_EQ(stream.readRaw(buffer, 1), 0);
    EXPECT_EQ(stream.tell(), 3); // a read beyond the end moves to it

    stream.seek(0, 0);
    EXPECT_EQ(stream.readRaw(buffer, 0), 0);
    EXPECT_EQ(stream.readRaw(buffer, -1), 0);
    EXPECT_EQ(stream.tell(), 0);
}

// ---------------------------------------------------------------------------
// Borrowed blocks

TEST(MemoryStreamTest, ABorrowedBlockIsOverwrittenInPlaceAndNeverGrows)
{
    char block[10];
    std::memset(block, '.', sizeof block);
    // A borrowed block counts as full content from the start, with the position at 0. That is why
    // ten bytes can be written over it and the eleventh has nowhere to go.
    FMemoryStream stream(block, 10);
    EXPECT_FALSE(stream.ownsData());
    EXPECT_EQ(stream.getSize(), 10);
    EXPECT_EQ(stream.getCapacity(), 10);

    EXPECT_EQ(stream.writeRaw("0123456789", 10), 10);
    EXPECT_EQ(std::string(block, 10), "0123456789");
    EXPECT_TRUE(stream.isValid());

    // The block belongs to the caller and cannot be reallocated, so the write fails and the stream
    // becomes invalid. That state outlasts a rewind.
    EXPECT_EQ(stream.writeRaw("!", 1), 0);
    EXPECT_FALSE(stream.isValid());
    EXPECT_EQ(stream.getData(), static_cast<void*>(block)); // not moved

    // From now on nothing is written, not even inside the block.
    stream.rewind();
    EXPECT_EQ(stream.writeRaw("a", 1), 0);
    EXPECT_EQ(block[0], '0');
    // Reading still works.
    char first = 0;
    EXPECT_EQ(stream.readRaw(&first, 1), 1);
    EXPECT_EQ(first, '0');
}

TEST(MemoryStreamTest, SetSizeZeroOnABorrowedBlockLeavesItAlone)
{
    char block[4] = {'a', 'b', 'c', 'd'};
    FMemoryStream stream(block, 4);
    // The stream lets go of the pointer without freeing it. The block is an array on the stack, so
    // releasing it as heap memory would be an error.
    stream.setSize(0);
    EXPECT_EQ(stream.getData(), nullptr);
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_EQ(stream.getCapacity(), 0);
    EXPECT_EQ(std::string(block, 4), "abcd");
    EXPECT_FALSE(stream.compact());
}

TEST(MemoryStreamTest, ANullBlockIsNotBorrowed)
{
    // The size given with a null pointer is ignored. The stream starts empty, allocates its own
    // block and grows like any other.
    FMemoryStream stream(nullptr, 10);
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_EQ(stream.writeRaw("abc", 3), 3);
    EXPECT_TRUE(stream.ownsData());
}

TEST(MemoryStreamTest, APositionThatCannotBeReachedMarksTheStream)
{
    FMemoryStream stream;
    fill(stream, "abc");
    // The write would end at the int64 maximum minus 2 plus 6, which cannot be represented. This
    // marks the stream, so even a one-byte write at position 0 is refused afterwards.
    stream.seek(std::numeric_limits<int64>::max() - 2, 0);
    EXPECT_EQ(stream.writeRaw("abcdef", 6), 0);
    EXPECT_FALSE(stream.isValid());
    stream.rewind();
    EXPECT_EQ(stream.writeRaw("x", 1), 0);
}

// ---------------------------------------------------------------------------
// Copies, moves and compaction

TEST(MemoryStreamTest, ACopyOwnsItsContentAndEndsAtItsSize)
{
    char block[5] = {'h', 'e', 'l', 'l', 'o'};
    FMemoryStream borrowed(block, 5);
    borrowed.setByteOrder(1);
    // The source stands at 0 but the copy stands at 5, so a further write to the copy appends.
    // Byte order comes along with the content.
    FMemoryStream copy(borrowed);
    EXPECT_TRUE(copy.ownsData());
    EXPECT_NE(copy.getData(), borrowed.getData());
    EXPECT_EQ(copy.tell(), 5);
    EXPECT_EQ(copy.getByteOrder(), 1);

    FMemoryStream destination;
    // writeTo sends the whole content although the position is at the end, and leaves the source
    // rewound.
    EXPECT_TRUE(copy.writeTo(destination));
    EXPECT_EQ(contents(destination), Bytes({'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(copy.tell(), 0);

    FMemoryStream assigned;
    fill(assigned, "old content");
    assigned = borrowed;
    EXPECT_EQ(contents(assigned), Bytes({'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(assigned.tell(), 5);
    EXPECT_EQ(assigned.getByteOrder(), 1);
    auto& self = assigned; // through a reference: the assignment itself is what is tested
    // Freeing the old block before copying would destroy the source here, since both are the same
    // object.
    assigned = self;
    EXPECT_EQ(assigned.getSize(), 5);

    FMemoryStream empty;
    FMemoryStream emptyCopy(empty);
    EXPECT_EQ(emptyCopy.getData(), nullptr);
    EXPECT_TRUE(empty.writeTo(destination));
}

TEST(MemoryStreamTest, ACloneIsAMemoryStreamWithTheSameBytes)
{
    FMemoryStream stream;
    fill(stream, "abc");
    CmObject* clone = stream.clone();
    // The type is confirmed before the static_cast, which checks nothing itself. The clone comes
    // with one reference that the test gives back.
    ASSERT_TRUE(clone->isTypeOf("FMemoryStream"));
    auto* copy = static_cast<FMemoryStream*>(clone);
    EXPECT_EQ(contents(*copy), contents(stream));
    clone->releaseRef();
}

TEST(MemoryStreamTest, TakeMovesTheBlockWithoutCopying)
{
    FMemoryStream source;
    fill(source, "payload");
    source.seek(3, 0);
    source.setByteOrder(1);
    const void* block = source.getData();

    FMemoryStream target;
    fill(target, "to be freed");
    // The target frees its old block and receives the source's pointer, position and byte order.
    // The source must forget the block at the same moment, or both streams would free it.
    target.take(source);
    EXPECT_EQ(target.getData(), block);
    EXPECT_EQ(target.getSize(), 7);
    EXPECT_EQ(target.tell(), 3);
    EXPECT_EQ(target.getByteOrder(), 1);
    EXPECT_EQ(source.getData(), nullptr);
    EXPECT_EQ(source.getSize(), 0);
    EXPECT_EQ(source.getCapacity(), 0);
    EXPECT_EQ(source.tell(), 0);
    EXPECT_TRUE(source.ownsData());
}

TEST(MemoryStreamTest, CompactAndTruncate)
{
    FMemoryStream stream;
    fill(stream, "0123456789");
    EXPECT_TRUE(stream.compact());
    // Compaction brings the capacity down to the exact size, so it need not be a multiple of 4096
    // afterwards.
    EXPECT_EQ(stream.getCapacity(), 10);
    EXPECT_EQ(contents(stream), Bytes({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));

    stream.seek(4, 0);
    // The content ends at the current position, and the block shrinks with it to 4 bytes. At
    // position 0 the same call frees the block.
    EXPECT_TRUE(stream.truncate());
    EXPECT_EQ(stream.getSize(), 4);
    EXPECT_EQ(stream.getCapacity(), 4);

    // Growing again after a compaction rounds to the step.
    stream.seek(0, 2);
    fill(stream, "x");
    EXPECT_EQ(stream.getCapacity(), 4096);

    stream.seek(0, 0);
    EXPECT_TRUE(stream.truncate());
    EXPECT_EQ(stream.getData(), nullptr);

    // A position beyond the content cannot end it.
    fill(stream, "ab");
    stream.seek(10, 0);
    EXPECT_FALSE(stream.truncate());
    EXPECT_EQ(stream.getSize(), 2);
}

// ---------------------------------------------------------------------------
// Persistence

TEST(MemoryStreamTest, SavesAndLoadsItsContentThroughAnArchive)
{
    FMemoryStream original;
    fill(original, "abc");
    FMemoryStream carrier;
    {
        // The second argument chooses the direction: true writes to the carrier, false reads from
        // it. The inner scope ends the writing archive before the carrier is examined.
        FNewArchive out(&carrier, true);
        EXPECT_TRUE(original.writeBinary(out));
    }
    // The record is a four-byte count, low byte first, followed by the content.
    EXPECT_EQ(contents(carrier), Bytes({3, 0, 0, 0, 'a', 'b', 'c'}));

    carrier.rewind();
    FMemoryStream loaded;
    // The old content is longer than the record. Loading must replace it, not just overwrite its
    // first three bytes, and it leaves the position at 0, ready for reading.
    fill(loaded, "previous content");
    FNewArchive in(&carrier, false);
    EXPECT_TRUE(loaded.readBinary(in));
    EXPECT_EQ(contents(loaded), Bytes({'a', 'b', 'c'}));
    EXPECT_EQ(loaded.tell(), 0);
}

TEST(MemoryStreamTest, ContentLargerThanTheFirstReserveLoadsWhole)
{
    FMemoryStream original;
    std::string big(1500000, '\0');
    // Because 13 is odd, the pattern runs through 256 different values before it repeats. A
    // portion loaded to the wrong place would show unless it were off by a multiple of 256.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 13);
    fill(original, big);
    FMemoryStream carrier;
    {
        FNewArchive out(&carrier, true);
        EXPECT_TRUE(original.writeBinary(out));
    }
    carrier.rewind();
    FMemoryStream loaded;
    FNewArchive in(&carrier, false);
    EXPECT_TRUE(loaded.readBinary(in));
    EXPECT_EQ(loaded.getSize(), 1500000);
    EXPECT_EQ(contents(loaded), contents(original));
}

TEST(MemoryStreamTest, LoadingACountOfZeroKeepsTheContent)
{
    FMemoryStream empty;
    FMemoryStream carrier;
    {
        FNewArchive out(&carrier, true);
        EXPECT_TRUE(empty.writeBinary(out));
    }
    EXPECT_EQ(contents(carrier), Bytes({0, 0, 0, 0}));
    carrier.rewind();
    FMemoryStream loaded;
    fill(loaded, "keep");
    FNewArchive in(&carrier, false);
    // A count of 0 succeeds and leaves "keep" in place, so a caller that wants an empty stream has
    // to clear it first. Restoring from attributes without data behaves the other way and empties
    // the stream.
    EXPECT_TRUE(loaded.readBinary(in));
    EXPECT_EQ(contents(loaded), Bytes({'k', 'e', 'e', 'p'}));
}

TEST(MemoryStreamTest, LoadingFailsOnShortOrDamagedData)
{
    const std::vector<Bytes> records = {
        {5, 0, 0, 0, 'a', 'b'},        // fewer bytes than counted
        {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, // negative count
        {0xFF, 0xFF, 0xFF, 0x7F, 'a'}, // a count far beyond the data
        {1, 0},                        // the count itself is short
    };
    for (const Bytes& record : records)
    {
        FMemoryStream carrier;
        carrier.writeRaw(record.data(), static_cast<int64>(record.size()));
        carrier.rewind();
        FMemoryStream loaded;
        FNewArchive in(&carrier, false);
        // The message prints the record size, which is 6, 5, 5 or 2, so a 5 may stand for either
        // of the two middle records.
        EXPECT_FALSE(loaded.readBinary(in)) << record.size();
    }
}

TEST(MemoryStreamTest, StoresItsContentAsBinaryData)
{
    FMemoryStream original;
    // The literal turns into a std::string through a char pointer and so ends at the zero byte.
    // Only the six letters of "binary" are stored, as the checks below expect.
    fill(original, "binary\0data");
    FAttributes attributes;
    EXPECT_TRUE(original.storeAttributes(attributes));
    EXPECT_EQ(attributes.getBinarySize("Data"), 6u);

    FMemoryStream restored;
    fill(restored, "something longer than that");
    EXPECT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(contents(restored), Bytes({'b', 'i', 'n', 'a', 'r', 'y'}));
    EXPECT_EQ(restored.tell(), 0);

    FAttributes none;
    FMemoryStream cleared;
    fill(cleared, "x");
    EXPECT_TRUE(cleared.restoreAttributes(none));
    EXPECT_EQ(cleared.getSize(), 0);
}

// ---------------------------------------------------------------------------
// Identity and interfaces

TEST(MemoryStreamTest, AnswersTheMemoryStreamInterface)
{
    const uint8 expected[16] = {0x0E, 0x75, 0x33, 0xED, 0x80, 0xDA, 0x4E, 0x2B,
                                0x9D, 0xC3, 0x65, 0x29, 0xC3, 0x04, 0xA5, 0xDF};
    // Interfaces are looked up by these 16 bytes, so a changed id would no longer be found by code
    // that asks for the old one.
    EXPECT_EQ(std::memcmp(Veltraxon::IMemoryStream::iid.toTUID(), expected, 16), 0);

    auto* stream = new FMemoryStream;
    void* face = nullptr;
    ASSERT_EQ(stream->queryInterface(Veltraxon::IMemoryStream::iid, &face), 0);
    // An object with several base classes can have a different address for each, so the result is
    // compared with the pointer to exactly this interface.
    EXPECT_EQ(face, static_cast<Veltraxon::IMemoryStream*>(stream));
    auto* memoryFace = static_cast<Veltraxon::IMemoryStream*>(face);

    void* byteFace = nullptr;
    ASSERT_EQ(memoryFace->queryInterface(Veltraxon::IBStream::iid, &byteFace), 0);
    EXPECT_EQ(byteFace, static_cast<Veltraxon::IBStream*>(stream));
    // One reference from new and one from each successful query make 3. Each interface pointer
    // must be released once.
    EXPECT_EQ(stream->getRefCount(), 3);
    memoryFace->release();
    static_cast<Veltraxon::IBStream*>(byteFace)->release();
    EXPECT_EQ(stream->getRefCount(), 1);
    stream->releaseRef();
}

TEST(MemoryStreamTest, InterfaceUsersGetMemoryStreamsFromTheHost)
{
    // The registrars run first so that the host can find a class for the interface id.
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* made = FHostClasses::getInstance(Veltraxon::IMemoryStream::iid);
    ASSERT_NE(made, nullptr);
    CmObject* object = CmObject::castFromUnknown(made, "FMemoryStream");
    ASSERT_NE(object, nullptr);
    auto* stream = static_cast<FMemoryStream*>(object);
    EXPECT_EQ(stream->getSize(), 0);
    EXPECT_TRUE(stream->ownsData());
    // The cast to the object adds no reference to give back, so the single release through the
    // interface pointer is enough.
    made->release();
}

TEST(MemoryStreamTest, IsCreatableByName)
{
    CmObject* made = FClassRegistry::instance()->createInstance("FMemoryStream");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("FStream"));
    made->releaseRef();
}

// ---------------------------------------------------------------------------
// FBufferStream

TEST(BufferStreamTest, WritesAppendAndTheFillSizeIsThePosition)
{
    Veltraxon::Buffer buffer;
    // The stream uses the buffer's fill size as its position, so the two change together. The
    // first write allocates 4096 bytes although only 5 are filled.
    FBufferStream stream(&buffer);
    EXPECT_EQ(stream.writeRaw("hello", 5), 5);
    EXPECT_EQ(stream.tell(), 5);
    EXPECT_EQ(buffer.getFillSize(), 5u);
    EXPECT_EQ(buffer.getSize(), 4096u);

    // Rewinding sets the fill size to 0 but leaves the bytes in memory, so "hello" can still be
    // read. The buffer no longer tells how much was written.
    stream.rewind();
    EXPECT_EQ(stream.tell(), 0);
    char read[8] = {};
    EXPECT_EQ(stream.readRaw(read, 5), 5);
    EXPECT_EQ(std::string(read, 5), "hello");
    EXPECT_EQ(stream.tell(), 5);
}

TEST(BufferStreamTest, ReadsRunToTheAllocatedSizeThenStartOver)
{
    Veltraxon::Buffer buffer(8, static_cast<uint8>('q'));
    FBufferStream stream(&buffer);
    char read[16] = {};
    // Reading is limited by the allocated 8 bytes and not by the fill size, which starts at 0
    // here. The next read finds nothing, returns 0 and moves back to the start.
    EXPECT_EQ(stream.readRaw(read, 16), 8);
    EXPECT_EQ(stream.tell(), 8);
    EXPECT_EQ(stream.readRaw(read, 1), 0);
    EXPECT_EQ(stream.tell(), 0);
    EXPECT_EQ(stream.readRaw(read, 0), 0);
}

TEST(BufferStreamTest, SeekModes)
{
    Veltraxon::Buffer buffer(100);
    FBufferStream stream(&buffer);
    EXPECT_EQ(stream.seek(10, 0), 10);
    EXPECT_EQ(stream.seek(5, 1), 15);
    // Mode 2 subtracts the offset from the size, 100 - 30 = 70, where the memory stream would add
    // it. An offset of 150 gives -50 and one of -1 gives 101, both outside the block. A refused
    // seek returns the unchanged position and no error value.
    EXPECT_EQ(stream.seek(30, 2), 70);
    EXPECT_EQ(stream.seek(150, 2), 70); // outside the block: unchanged
    EXPECT_EQ(stream.seek(-1, 2), 70);
    EXPECT_EQ(stream.seek(3, 9), 70);
    EXPECT_EQ(stream.seek(5000, 0), 5000); // grows the block
    EXPECT_GE(buffer.getSize(), 5000u);
    EXPECT_EQ(stream.seek(-1, 0), 5000);
}

TEST(BufferStreamTest, WithoutABufferEverythingAnswersZero)
{
    // Creation by name supplies no buffer. Calls on such a stream return 0, even a seek to 4, so
    // the result alone does not tell a missing buffer from a real position 0.
    CmObject* made = FClassRegistry::instance()->createInstance("FBufferStream");
    ASSERT_NE(made, nullptr);
    auto* stream = static_cast<FBufferStream*>(made);
    char byte = 'x';
    EXPECT_EQ(stream->writeRaw(&byte, 1), 0);
    EXPECT_EQ(stream->readRaw(&byte, 1), 0);
    EXPECT_EQ(stream->seek(4, 0), 0);
    EXPECT_EQ(stream->tell(), 0);
    stream->rewind();

    Veltraxon::Buffer buffer;
    FBufferStream over(&buffer);
    // The clone points to the same buffer and does not copy it, so both streams share one position
    // and the buffer must outlive them.
    CmObject* clone = over.clone();
    EXPECT_EQ(static_cast<FBufferStream*>(clone)->getBuffer(), &buffer);
    clone->releaseRef();
    made->releaseRef();
}
