/*
 * Objects are written through FSimpleArchive into a memory stream, their bytes compared with
 * hand-built ones, and then read back through a second archive on the same stream. The small
 * classes write just their own data and leave tags, names and versions to the archive, which calls
 * them back for each record and, for boxes and nodes, is called again from inside. The fixture
 * owns the stream, which must be rewound between writing and reading, and compares the number of
 * live objects before and after each test. Later tests feed in records built by hand, cut short or
 * altered, and expect an error code instead of an object.
 */
#include "storage/archive/fsimplearchive.h"

#include "base/containers/cmdictionary.h"
#include "base/object/cmobject.h"
#include "base/streams/fmemorystream.h"
#include "testsupport/archivetesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using ArchiveTesting::Bytes;
using ArchiveTesting::ByteWriter;
using ArchiveTesting::contentOf;
using ArchiveTesting::Counted;
using ArchiveTesting::liveObjects;

// The class of the format's worked example: four bytes of data, version 2.
class Demo : public CmObject, Counted
{
    CM_DECLARE_CLASS(Demo, CmObject)
    Demo() = default;
    Demo(const Demo&) = default;
    explicit Demo(int32 value) : value(value) {}

    bool writeBinary(FArchive& archive) override { return archive.getStream()->writeInt32(value); }
    bool readBinary(FArchive& archive) override
    {
        // The version is valid while the object is being read, so it is noted here for the tests
        // to compare with the one in the class header.
        versionSeen = archive.getVersion();
        return archive.getStream()->readInt32(value);
    }

    int32 value = 0;
    int32 versionSeen = 0;
};
CM_IMPLEMENT_CLASS(Demo, CmObject, 2);

// A plain value that can be told to fail on saving or on loading.
class SimpleItem : public CmObject, Counted
{
    CM_DECLARE_CLASS(SimpleItem, CmObject)
    static constexpr int32 kFailsToLoad = -1;
    static constexpr int32 kFailsToSave = -2;

    SimpleItem() = default;
    SimpleItem(const SimpleItem&) = default;
    explicit SimpleItem(int32 value) : value(value) {}

    bool writeBinary(FArchive& archive) override
    {
        // The value is written before the failure is reported, so a failed save happens with the
        // object's bytes already sent to the stream.
        if (!archive.getStream()->writeInt32(value)) return false;
        return value != kFailsToSave;
    }
    bool readBinary(FArchive& archive) override
    {
        versionSeen = archive.getVersion();
        // Even the failing value is consumed in full, so the stream then stands at the next
        // record. The test that goes on reading after a failed load depends on this.
        return archive.getStream()->readInt32(value) && value != kFailsToLoad;
    }

    int32 value = 0;
    int32 versionSeen = 0;
};
CM_IMPLEMENT_CLASS(SimpleItem, CmObject, 0xFFFE); // stored as int16 -2

// Holds one item, so that records nest; no box can reach itself, whatever the
// bytes say.
class SimpleBox : public CmObject, Counted
{
    CM_DECLARE_CLASS(SimpleBox, CmObject)
    SimpleBox() = default;
    // The copy starts without an item. Copying the bare pointer would leave two boxes releasing
    // one reference.
    SimpleBox(const SimpleBox& other) : CmObject(other), Counted(other), marker(other.marker) {}
    // setItem releases whatever the member held, which works here because the default initializer
    // has already set it to null.
    SimpleBox(int32 marker, SimpleItem* item) : marker(marker) { setItem(item); }
    ~SimpleBox() override { setItem(nullptr); }

    void setItem(SimpleItem* newItem)
    {
        // Retain comes before release so that setting the same item again is harmless: its count
        // goes from 1 to 2 and back to 1, where the other order would free it first.
        if (newItem) newItem->retain();
        if (item) item->releaseRef();
        item = newItem;
    }

    bool writeBinary(FArchive& archive) override
    {
        // The item's record lies inside the box's own, after the marker. A null item is written as
        // a null record, so reading needs no extra flag.
        return archive.getStream()->writeInt32(marker) && archive.writeObject(item, true);
    }
    bool readBinary(FArchive& archive) override
    {
        // Taken on both sides of the nested read, because the item has a version of its own and
        // the archive must put the box's back afterwards.
        versionBefore = archive.getVersion();
        if (!archive.getStream()->readInt32(marker)) return false;
        setItem(nullptr);
        // readObject hands over a reference that belongs to the caller, so the pointer is stored
        // directly. Passing it through setItem would retain it a second time and leak the item.
        item = static_cast<SimpleItem*>(archive.readObject("SimpleItem", true));
        versionAfter = archive.getVersion();
        // A null item may be a null record, which is fine, or a failed read; the error code tells
        // the two apart.
        return item || archive.getError() == 0;
    }

    int32 marker = 0;
    SimpleItem* item = nullptr;
    int32 versionBefore = 0;
    int32 versionAfter = 0;
};
CM_IMPLEMENT_CLASS(SimpleBox, CmObject, 3);

// A node that may refer to any node, itself included.
class SimpleNode : public CmObject, Counted
{
    CM_DECLARE_CLASS(SimpleNode, CmObject)
    SimpleNode() = default;
    // The link is not copied, so the new node holds no reference it did not take itself.
    SimpleNode(const SimpleNode& other) : CmObject(other), Counted(other), value(other.value) {}
    explicit SimpleNode(int32 value) : value(value) {}
    ~SimpleNode() override { setLink(nullptr); }

    void setLink(SimpleNode* node)
    {
        // Retains first for the same reason as SimpleBox::setItem. A node linked to itself keeps
        // its own count above zero, so its destructor cannot run until someone clears the link.
        if (node) node->retain();
        if (link) link->releaseRef();
        link = node;
    }

    bool writeBinary(FArchive& archive) override
    {
        return archive.getStream()->writeInt32(value) && archive.writeObject(link, true);
    }
    bool readBinary(FArchive& archive) override
    {
        if (!archive.getStream()->readInt32(value)) return false;
        setLink(nullptr);
        // For a node that links to itself, this returns the very object being read. The archive
        // must therefore have given it its index before calling readBinary.
        link = static_cast<SimpleNode*>(archive.readObject("SimpleNode", true));
        return archive.getError() == 0;
    }

    int32 value = 0;
    SimpleNode* link = nullptr;
};
CM_IMPLEMENT_CLASS(SimpleNode, CmObject, 1);

// Registered without a create function: it can be written, not read.
class SimpleAbstract : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(SimpleAbstract, CmObject)
};
CM_IMPLEMENT_ABSTRACT_CLASS(SimpleAbstract, CmObject, 1);

class SimpleArchiveTest : public ::testing::Test
{
protected:
    // The locals of a test, archives included, are gone before TearDown runs, so references an
    // archive held are already dropped when the counts are compared.
    void SetUp() override { liveBefore = liveObjects; }
    void TearDown() override { EXPECT_EQ(liveObjects, liveBefore) << "objects leaked or freed twice"; }

    // A reading stream over a copy of the bytes.
    void load(const Bytes& bytes)
    {
        // Empties the stream first, since several cases may use it in turn and a shorter one would
        // otherwise be followed by the end of the longer one before it.
        stream.setSize(0);
        stream.rewind();
        if (!bytes.empty()) stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
        stream.rewind();
    }

    template <class T>
    T* readAs(FArchive& archive, const char* className, bool shared = true)
    {
        // The cast itself checks nothing; it relies on the archive refusing an object that is not
        // of the named class. With a null name no class is asked for, so the caller must know what
        // T is.
        return static_cast<T*>(archive.readObject(className, shared));
    }

    FMemoryStream stream;
    int32 liveBefore = 0;
};

// Accepts null, so results of reads that may have failed can be passed in without a test.
void release(CmObject* object)
{
    if (object) object->releaseRef();
}

} // namespace

// ---------------------------------------------------------------------------
// The byte format

TEST_F(SimpleArchiveTest, TheWorkedExampleByteForByte)
{
    // The values are chosen so that each byte differs: 0x04030201 must appear as 01 02 03 04,
    // which pins down the little-endian order.
    Demo first(0x04030201);
    Demo second(0x08070605);
    {
        FSimpleArchive archive(&stream, true);
        EXPECT_TRUE(archive.writeObject(&first)); // the one-argument form is shared
        EXPECT_TRUE(archive.writeObject(&first));
        EXPECT_TRUE(archive.writeObject(&second, true));
        EXPECT_TRUE(archive.writeObject(nullptr, true));
        EXPECT_EQ(archive.getError(), 0);
    }
    // Indexes start at 1 and count classes and shared objects alike: Demo is 1 and the first
    // object 2. A tag with the top bit set names a class, so 0x80000001 means a new object of
    // class 1, while a plain 2 refers back to an object.
    const Bytes expected = {
        0xFF, 0xFF, 0xFF, 0xFF,                        // a new class
        0x05, 0x00, 0x00, 0x00, 'D', 'e', 'm', 'o', 0, // its name
        0x02, 0x00,                                    // its version
        0x01, 0x02, 0x03, 0x04,                        // the object's data
        0x02, 0x00, 0x00, 0x00,                        // the same object: index 2
        0x01, 0x00, 0x00, 0x80,                        // another Demo: class 1
        0x05, 0x06, 0x07, 0x08,                        //
        0x00, 0x00, 0x00, 0x00,                        // null
    };
    EXPECT_EQ(contentOf(stream), expected);
}

TEST_F(SimpleArchiveTest, ClassesAndSharedObjectsShareOneIndexSpace)
{
    auto* item = new SimpleItem(7);
    SimpleBox box(1, item);
    Demo loose(5);
    {
        FSimpleArchive archive(&stream, true);
        EXPECT_TRUE(archive.writeObject(&loose, false)); // class 1; the object takes no index
        EXPECT_TRUE(archive.writeObject(&loose, false)); // a second full record
        EXPECT_TRUE(archive.writeObject(&box, true));    // class 2, box 3, item class 4, item 5
        EXPECT_TRUE(archive.writeObject(item, true));    // back to 5
        EXPECT_TRUE(archive.writeObject(&box, true));    // back to 3
        EXPECT_EQ(archive.getError(), 0);
    }
    // The box took its own reference, so the item lives on until the box goes.
    item->releaseRef();
    ByteWriter expected;
    expected.i32(-1).name("Demo").i16(2).i32(5);
    // The unshared object comes out in full again, data included; only the class header is
    // shortened to a reference.
    expected.i32(0x80000001).i32(5);
    expected.i32(-1).name("SimpleBox").i16(3).i32(1);
    // This header stands inside the box's record. The box already has index 3 by now, which is why
    // the item's class becomes 4 and the item 5.
    expected.i32(-1).name("SimpleItem").i16(-2).i32(7);
    expected.i32(5).i32(3);
    EXPECT_EQ(contentOf(stream), expected.bytes);

    // And back: the same identities, with versions as written.
    stream.rewind();
    // The reader has no stored indexes to go by: it must number classes and objects in the
    // writer's order, the box before the item inside it, or the 5 and 3 at the end would lead
    // elsewhere.
    FSimpleArchive reader(&stream, false);
    Demo* a = readAs<Demo>(reader, "Demo", false);
    Demo* b = readAs<Demo>(reader, "Demo", false);
    auto* readBox = readAs<SimpleBox>(reader, "SimpleBox");
    auto* readItem = readAs<SimpleItem>(reader, "SimpleItem");
    auto* readBoxAgain = readAs<SimpleBox>(reader, "SimpleBox");
    EXPECT_EQ(reader.getError(), 0);
    ASSERT_TRUE(a && b && readBox && readItem);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->value, 5);
    EXPECT_EQ(a->versionSeen, 2);
    EXPECT_EQ(readBox->item, readItem);
    EXPECT_EQ(readItem->value, 7);
    EXPECT_EQ(readItem->versionSeen, -2); // sign-extended from 16 bits
    EXPECT_EQ(readBox->versionBefore, 3);
    EXPECT_EQ(readBox->versionAfter, 3); // restored after the nested read
    EXPECT_EQ(readBoxAgain, readBox);
    // Outside the reading of an object no version applies, so it falls back to 0.
    EXPECT_EQ(reader.getVersion(), 0);
    // Every result carries its own reference, even when two are the same object, so the box is
    // released twice.
    release(a);
    release(b);
    release(readBox);
    release(readItem);
    release(readBoxAgain);
}

TEST_F(SimpleArchiveTest, SharedObjectsReadBackOnceWithAReferencePerResult)
{
    Demo demo(42);
    {
        FSimpleArchive archive(&stream, true);
        archive.writeObject(&demo, true);
        archive.writeObject(&demo, true);
        archive.writeObject(nullptr, true);
    }
    stream.rewind();
    FSimpleArchive reader(&stream, false);
    Demo* first = readAs<Demo>(reader, "Demo");
    Demo* second = readAs<Demo>(reader, nullptr);
    EXPECT_EQ(reader.readObject("Demo"), nullptr);
    EXPECT_EQ(reader.getError(), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->value, 42);
    // The caller's two, and the archive's own while it lives.
    EXPECT_EQ(first->getRefCount(), 3);
    release(first);
    release(second);
}

// Far more shared objects than the writer's table holds at first: each second
// write is its index, and each reads back as the object of the first.
TEST_F(SimpleArchiveTest, ThousandsOfSharedObjectsKeepTheirIndexes)
{
    constexpr int32 kCount = 5000;
    std::vector<Demo*> demos;
    for (int32 i = 0; i < kCount; ++i)
        demos.push_back(new Demo(i));
    int64 firstPass = 0;
    {
        FSimpleArchive archive(&stream, true);
        for (Demo* demo : demos)
            ASSERT_TRUE(archive.writeObject(demo, true));
        // The size here marks where the first records end and the bare indexes begin.
        firstPass = stream.getSize();
        for (Demo* demo : demos)
            ASSERT_TRUE(archive.writeObject(demo, true));
    }
    // The class takes index 1, the objects 2 onwards.
    ASSERT_EQ(stream.getSize(), firstPass + 4 * kCount);
    const auto* tail = static_cast<const uint8*>(stream.getData()) + firstPass;
    for (int32 i = 0; i < kCount; ++i)
    {
        // Copied out bytewise, as the position after the first pass need not be aligned for an
        // int32. The first entry must be 2 and the last 5001.
        int32 index = 0;
        std::memcpy(&index, tail + 4 * i, 4);
        ASSERT_EQ(index, i + 2);
    }

    stream.rewind();
    std::vector<Demo*> read;
    {
        FSimpleArchive reader(&stream, false);
        for (int32 i = 0; i < 2 * kCount; ++i)
            read.push_back(readAs<Demo>(reader, "Demo"));
        // The reader ends with this block, so from here on the objects live on the references
        // handed to the caller, two for each.
        EXPECT_EQ(reader.getError(), 0);
    }
    for (int32 i = 0; i < kCount; ++i)
    {
        ASSERT_NE(read[i], nullptr);
        EXPECT_EQ(read[i]->value, i);
        EXPECT_EQ(read[kCount + i], read[i]);
    }
    for (Demo* demo : read)
        release(demo);
    for (Demo* demo : demos)
        demo->releaseRef();
}

TEST_F(SimpleArchiveTest, AnObjectThatContainsItselfReadsBackAsOne)
{
    auto* node = new SimpleNode(9);
    // The node now holds a reference to itself. Its record contains the index 2 as its link, which
    // requires the writer to enter an object in its table before calling writeBinary; otherwise
    // the save would never end.
    node->setLink(node);
    {
        FSimpleArchive archive(&stream, true);
        EXPECT_TRUE(archive.writeObject(node, true));
    }
    // The circle has to be opened before the last release, or the node would stay alive and be
    // counted as a leak.
    node->setLink(nullptr);
    node->releaseRef();

    stream.rewind();
    SimpleNode* read = nullptr;
    {
        FSimpleArchive reader(&stream, false);
        read = readAs<SimpleNode>(reader, "SimpleNode");
        EXPECT_EQ(reader.getError(), 0);
    }
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->link, read);
    // Reading rebuilt the circle along with the object, so it is opened here too.
    read->setLink(nullptr);
    release(read);
}

TEST_F(SimpleArchiveTest, ClassHeadersAloneWithWriteClassAndReadClass)
{
    Demo written(3);
    {
        FSimpleArchive archive(&stream, true);
        // The first call writes the full header and takes index 1; the second writes the reference
        // 0x80000001. That is the same tag an object of the class would start with, only no data
        // follows.
        EXPECT_TRUE(archive.writeClass(&Demo::classRecord));
        EXPECT_TRUE(archive.writeClass(&Demo::classRecord));
        EXPECT_TRUE(archive.writeObject(&written, true)); // class reference 1, object 2
        EXPECT_TRUE(archive.writeObject(nullptr, true));
    }
    ByteWriter expected;
    expected.i32(-1).name("Demo").i16(2).i32(0x80000001).i32(0x80000001).i32(3).i32(0);
    EXPECT_EQ(contentOf(stream), expected.bytes);

    stream.rewind();
    FSimpleArchive reader(&stream, false);
    EXPECT_EQ(reader.readClass(), &Demo::classRecord);
    EXPECT_EQ(reader.getVersion(), 0); // readClass leaves the version alone
    EXPECT_EQ(reader.readClass(), &Demo::classRecord);
    // The class header was consumed by readClass, yet the object still gets version 2, so the
    // reader keeps the version with the class entry.
    Demo* demo = readAs<Demo>(reader, "Demo");
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->versionSeen, 2);
    // Null without an error: a caller has to ask getError to tell a null record from a failure.
    EXPECT_EQ(reader.readClass(), nullptr); // a null record
    EXPECT_EQ(reader.getError(), 0);
    release(demo);
}

TEST_F(SimpleArchiveTest, OperationsOfTheWrongDirectionAndTheUnimplementedOnes)
{
    Demo demo(1);
    {
        FSimpleArchive writer(&stream, true);
        // Calls in the wrong direction answer null, zero or false, but they neither set an error
        // nor touch the stream.
        EXPECT_EQ(writer.readObject("Demo", true), nullptr);
        EXPECT_EQ(writer.readClass(), nullptr);
        EXPECT_EQ(writer.getClassVersion("Demo"), 0);
        EXPECT_FALSE(writer.keepObject(&demo));
        EXPECT_EQ(writer.getError(), 0);
    }
    EXPECT_EQ(stream.getSize(), 0);

    load(ByteWriter().i32(-1).name("Demo").i16(2).i32(1).bytes);
    FSimpleArchive reader(&stream, false);
    // The refused writes must leave the position alone, since the record is read from the same
    // stream right after.
    EXPECT_FALSE(reader.writeObject(&demo, true));
    EXPECT_FALSE(reader.writeObject(nullptr, true));
    EXPECT_FALSE(reader.writeClass(&Demo::classRecord));
    Demo* read = readAs<Demo>(reader, "Demo");
    ASSERT_NE(read, nullptr);
    // Still 0 although a Demo of version 2 has just been read: this archive does not answer the
    // question at all.
    EXPECT_EQ(reader.getClassVersion("Demo"), 0);
    EXPECT_FALSE(reader.keepObject(read));
    EXPECT_EQ(reader.getError(), 0);
    // The record is unchanged: 4 bytes of tag, 9 of name with its length, 2 of version and 4 of
    // data make 19.
    EXPECT_EQ(stream.getSize(), 19);
    release(read);
}

// ---------------------------------------------------------------------------
// Writing failures

TEST_F(SimpleArchiveTest, AFailedSaveIsReportedAndStopsTheWriter)
{
    SimpleItem stubborn(SimpleItem::kFailsToSave);
    SimpleBox box(1, &stubborn); // the failure comes from a nested object
    Demo after(1);
    // Declared after the objects, so it is destroyed before them and drops any reference it holds
    // while they still exist.
    FSimpleArchive archive(&stream, true);
    // The item's false travels up through its own writeObject and the box's writeBinary to this
    // call.
    EXPECT_FALSE(archive.writeObject(&box, true));
    EXPECT_EQ(archive.getError(), FArchive::kBadData);
    const int64 size = stream.getSize();
    EXPECT_FALSE(archive.writeObject(&after, true));
    EXPECT_FALSE(archive.writeObject(nullptr, true));
    EXPECT_FALSE(archive.writeClass(&Demo::classRecord));
    EXPECT_EQ(stream.getSize(), size); // nothing more is written into data known to be bad
    EXPECT_EQ(archive.getError(), FArchive::kBadData);
}

TEST_F(SimpleArchiveTest, AnObjectFreedDuringTheSaveCannotPassForALaterOne)
{
    FSimpleArchive archive(&stream, true);
    auto* gone = new Demo(1);
    EXPECT_TRUE(archive.writeObject(gone, true));
    EXPECT_EQ(gone->getRefCount(), 2); // the archive holds it
    // Now the archive's reference alone keeps the object. Were it freed, the next Demo could be
    // placed at the same address and be taken for one already written.
    gone->releaseRef();
    auto* next = new Demo(2);
    EXPECT_TRUE(archive.writeObject(next, true));
    next->releaseRef();
    ByteWriter expected;
    // The second Demo is a full record with its own data, not a back-reference to 2.
    expected.i32(-1).name("Demo").i16(2).i32(1).i32(0x80000001).i32(2);
    EXPECT_EQ(contentOf(stream), expected.bytes);
}

TEST_F(SimpleArchiveTest, AStreamThatRefusesBytesShowsAsAFailure)
{
    // A Demo record needs 19 bytes. Six hold the tag and half of the name's length, so the space
    // ends in the middle of a field.
    uint8 memory[6] = {};
    FMemoryStream tiny(memory, sizeof memory);
    tiny.rewind();
    Demo demo(1);
    FSimpleArchive archive(&tiny, true);
    EXPECT_FALSE(archive.writeObject(&demo, true));
    EXPECT_NE(archive.getError(), 0);
}

TEST_F(SimpleArchiveTest, AnArchiveWithoutStreamFailsCleanly)
{
    Demo demo(1);
    FSimpleArchive writer(nullptr, true);
    EXPECT_FALSE(writer.writeObject(&demo, true));
    EXPECT_NE(writer.getError(), 0);
    FSimpleArchive reader(nullptr, false);
    EXPECT_EQ(reader.readObject("Demo", true), nullptr);
    EXPECT_EQ(reader.readClass(), nullptr);
    EXPECT_NE(reader.getError(), 0);
}

// ---------------------------------------------------------------------------
// Reading damaged or foreign data

TEST_F(SimpleArchiveTest, MalformedRecordsAreRefusedWithBadData)
{
    // Leaves 3 as the first free index, which the cases just beyond the table use.
    const Bytes demoRecord = ByteWriter().i32(-1).name("Demo").i16(2).i32(11).bytes; // class 1, object 2
    struct Case
    {
        const char* what;
        Bytes bytes;
        int32 recordsBefore; // good records in front of the bad one
    };
    // A range check alone is not enough: after the good record, 0x80000002 and 1 are indexes in
    // use, but of the wrong kind. The length of a name includes its closing zero, 5 for "Demo", so
    // neither a length of 0 nor a name with the zero missing or doubled is valid.
    const Case cases[] = {
        {"no tag at all", {}, 0},
        {"a tag cut short", {0xFF, 0xFF}, 0},
        {"class reference to index 0", ByteWriter().i32(0x80000000).bytes, 0},
        {"class reference beyond the table", ByteWriter().raw(demoRecord).i32(0x80000003).bytes, 1},
        {"class reference far beyond the table", ByteWriter().i32(0xFFFFFFFE).bytes, 0},
        {"class reference to an object entry", ByteWriter().raw(demoRecord).i32(0x80000002).bytes, 1},
        {"back-reference to nothing", ByteWriter().i32(1).bytes, 0},
        {"back-reference beyond the table", ByteWriter().raw(demoRecord).i32(3).bytes, 1},
        {"back-reference to a class entry", ByteWriter().raw(demoRecord).i32(1).bytes, 1},
        {"a class this program does not know", ByteWriter().i32(-1).name("Dema").i16(2).i32(1).bytes, 0},
        {"a class without create function", ByteWriter().i32(-1).name("SimpleAbstract").i16(1).bytes, 0},
        {"name length negative", ByteWriter().i32(-1).i32(-1).bytes, 0},
        {"name length zero", ByteWriter().i32(-1).i32(0).i16(2).bytes, 0},
        {"name length huge", ByteWriter().i32(-1).i32(0x7FFFFFFF).raw({'D', 'e', 'm', 'o', 0}).i16(2).bytes,
         0},
        {"name longer than any class name",
         ByteWriter().i32(-1).i32(FSimpleArchive::kMaxNameBytes + 2).raw(Bytes(2000, 'x')).bytes, 0},
        {"name length beyond the stream's end",
         ByteWriter().i32(-1).i32(40).raw({'D', 'e', 'm', 'o', 0}).bytes, 0},
        {"name without its zero", ByteWriter().i32(-1).i32(4).raw({'D', 'e', 'm', 'o'}).i16(2).bytes, 0},
        {"name with a zero inside", ByteWriter().i32(-1).i32(6).raw({'D', 'e', 'm', 'o', 0, 0}).i16(2).bytes,
         0},
        {"version cut short", ByteWriter().i32(-1).name("Demo").raw({0x02}).bytes, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        load(c.bytes);
        // Each case needs a fresh reader, because errors persist and the table must start empty.
        FSimpleArchive reader(&stream, false);
        for (int32 i = 0; i < c.recordsBefore; ++i)
        {
            CmObject* good = reader.readObject(nullptr, true);
            EXPECT_NE(good, nullptr);
            release(good);
        }
        // Shows that the records in front were accepted, so the error below belongs to the bad
        // one.
        EXPECT_EQ(reader.getError(), 0);
        EXPECT_EQ(reader.readObject(nullptr, true), nullptr);
        EXPECT_EQ(reader.getError(), FArchive::kBadData);
    }
}

TEST_F(SimpleArchiveTest, ReadClassRefusesWhatIsNoClass)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        int32 error;
    };
    // The null record is the one case with no error. A back-reference is refused because it names
    // an object, and readClass takes class tags only.
    const Case cases[] = {
        {"a null record", ByteWriter().i32(0).bytes, 0},
        {"no tag", {}, FArchive::kBadData},
        {"an unknown class", ByteWriter().i32(-1).name("Dema").i16(2).bytes, FArchive::kBadData},
        {"a class reference to nothing", ByteWriter().i32(0x80000005).bytes, FArchive::kBadData},
        {"a back-reference", ByteWriter().i32(1).bytes, FArchive::kBadData},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        load(c.bytes);
        FSimpleArchive reader(&stream, false);
        EXPECT_EQ(reader.readClass(), nullptr);
        EXPECT_EQ(reader.getError(), c.error);
    }
}

TEST_F(SimpleArchiveTest, ABackReferenceOfTheWrongClassKeepsItsReferenceCount)
{
    // One Demo, which becomes object 2, followed by a back-reference to it.
    load(ByteWriter().i32(-1).name("Demo").i16(2).i32(4).i32(2).bytes);
    FSimpleArchive reader(&stream, false);
    Demo* demo = readAs<Demo>(reader, "Demo");
    ASSERT_NE(demo, nullptr);
    const int32 count = demo->getRefCount();
    // The refusal must not leave a reference behind: the caller gets null and could never release
    // it.
    EXPECT_EQ(reader.readObject("SimpleItem", true), nullptr);
    EXPECT_EQ(reader.getError(), FArchive::kWrongClass);
    EXPECT_EQ(demo->getRefCount(), count);
    release(demo);
}

TEST_F(SimpleArchiveTest, ANewObjectOfTheWrongClassIsRefused)
{
    // Data from another computer must not hand a caller an object of a type it
    // did not ask for.
    load(ByteWriter().i32(-1).name("Demo").i16(2).i32(4).bytes);
    FSimpleArchive reader(&stream, false);
    // The record itself is sound; the requested name is what fails. Whatever was created for it
    // must be gone by the end, as the fixture counts.
    EXPECT_EQ(reader.readObject("SimpleItem", true), nullptr);
    EXPECT_EQ(reader.getError(), FArchive::kWrongClass);

    // A base class name is accepted.
    load(ByteWriter().i32(-1).name("Demo").i16(2).i32(4).bytes);
    // A second reader is needed, since the first keeps its error and its table.
    FSimpleArchive second(&stream, false);
    CmObject* object = second.readObject("CmObject", true);
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(second.getError(), 0);
    release(object);
}

TEST_F(SimpleArchiveTest, AFailedLoadIsReportedAndNeverHandedOutLater)
{
    // An item that fails to load, then a back-reference to it (index 2).
    load(ByteWriter().i32(-1).name("SimpleItem").i16(-2).i32(SimpleItem::kFailsToLoad).i32(2).bytes);
    FSimpleArchive reader(&stream, false);
    EXPECT_EQ(reader.readObject("SimpleItem", true), nullptr);
    EXPECT_EQ(reader.getError(), FArchive::kLoadFailed);
    // Clearing the error lets reading go on at the back-reference. Index 2 must then be refused as
    // bad data, so the half-loaded item is not returned as if it were complete.
    reader.clearError();
    EXPECT_EQ(reader.readObject("SimpleItem", true), nullptr);
    EXPECT_EQ(reader.getError(), FArchive::kBadData);
}

TEST_F(SimpleArchiveTest, ABackReferenceCannotReachAnObjectTheCallerReleased)
{
    load(ByteWriter().i32(-1).name("Demo").i16(2).i32(4).i32(2).bytes);
    FSimpleArchive reader(&stream, false);
    Demo* demo = readAs<Demo>(reader, "Demo");
    ASSERT_NE(demo, nullptr);
    release(demo); // the caller is done with it; the archive still holds it
    // The back-reference yields the same object with a new reference for the caller. If the
    // archive kept none of its own, the release above would have freed it and this pointer would
    // dangle.
    Demo* again = readAs<Demo>(reader, "Demo");
    ASSERT_EQ(again, demo);
    EXPECT_EQ(again->value, 4);
    release(again);
}

TEST_F(SimpleArchiveTest, TruncatedAndDamagedDataFailCleanly)
{
    auto* item = new SimpleItem(7);
    SimpleBox box(1, item);
    SimpleBox other(2, item);
    Demo demo(3);
    {
        // The mix covers each kind of tag. Box is class 1 and object 2, item class 3 and object 4,
        // and Demo class 5. The unshared demo takes no index, so after the second box as 6, its
        // shared write is a full record with index 7 and the last one just the tag 7.
        FSimpleArchive archive(&stream, true);
        archive.writeObject(&box, true);
        archive.writeObject(item, true);
        archive.writeObject(&demo, false);
        archive.writeObject(nullptr, true);
        archive.writeObject(&other, true);
        archive.writeObject(&demo, true);
        archive.writeObject(&demo, true);
        ASSERT_EQ(archive.getError(), 0);
    }
    item->releaseRef();
    const Bytes good = contentOf(stream);
    // Must match the number of writeObject calls above; the items nested in the boxes are not
    // counted.
    constexpr int32 kRecords = 7;

    // Reads every record the data offers and gives every result back; answers
    // the archive's code.
    auto readAll = [&](const Bytes& bytes)
    {
        load(bytes);
        FSimpleArchive reader(&stream, false);
        // Stops at the first error. Results are released at once, and shared ones stay valid for
        // later back-references because the archive holds them until the lambda returns.
        for (int32 i = 0; i < kRecords && reader.getError() == 0; ++i)
            release(reader.readObject(nullptr, true));
        return reader.getError();
    };

    EXPECT_EQ(readAll(good), 0);
    for (size_t length = 0; length < good.size(); ++length)
    {
        SCOPED_TRACE(length);
        // Every shorter length must fail, even one that ends exactly between two records, because
        // the loop asks for all seven and then finds no tag.
        EXPECT_NE(readAll(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length))), 0);
    }
    for (size_t offset = 0; offset < good.size(); ++offset)
    {
        // The masks change the lowest bit, the top bit or the whole byte. On the last byte of the
        // tag 0x80000001, for example, 0x80 turns a class reference into a back-reference to 1.
        for (uint8 flip : {0x01, 0x80, 0xFF})
        {
            Bytes damaged = good;
            damaged[offset] ^= flip;
            // Any result will do, as long as nothing leaks or crashes (the
            // fixture counts the objects alive).
            readAll(damaged);
        }
    }
}

// ---------------------------------------------------------------------------
// The writer's helpers

TEST(SimpleArchiveHelpers, PointersOrderByAddressAndIndexesCopy)
{
    // Two cells of one array, so that the order of their addresses is certain.
    int32 cells[2] = {};
    FPointer low(&cells[0]);
    FPointer high(&cells[1]);
    FPointer lowAgain(&cells[0]);
    EXPECT_EQ(low.compare(&lowAgain), 0);
    EXPECT_EQ(high.compare(&low), 1);
    EXPECT_EQ(low.compare(&high), -1);
    EXPECT_TRUE(low.isA("FPointer"));
    EXPECT_TRUE(low.isA("CmObject"));
    EXPECT_FALSE(low.isA("FIndex"));

    // The clone holds the same address, not a copy of the cell, and comes with a reference that
    // the caller must release.
    CmObject* copy = high.clone();
    EXPECT_EQ(static_cast<FPointer*>(copy)->getPointer(), &cells[1]);
    copy->releaseRef();

    FIndex index(17);
    EXPECT_TRUE(index.isA("FIndex"));
    EXPECT_TRUE(index.isA("CmObject"));
    CmObject* indexCopy = index.clone();
    EXPECT_EQ(static_cast<FIndex*>(indexCopy)->getIndex(), 17);
    indexCopy->releaseRef();
}
