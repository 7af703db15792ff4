/*
 * Pins down the archive format of FNewArchive, which writes objects as records into a stream and
 * makes them again on reading. The small classes at the top each bring a trait to test, such as
 * nesting, self-reference, a chain of versions or a refusal to save. Tests compare written bytes
 * with bytes built by hand in a ByteWriter, read them back, and damage them by cuts and flipped
 * bits. The fixture counts living objects, so a failed read that leaks is caught too. The last
 * part saves and loads whole files in the settings folder, including saves that fail or are
 * killed.
 */
#include "base/archive/fnewarchive.h"

#include "base/files/ffiletype.h"
#include "base/object/cmobject.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "platform/files/standardfolders.h"
#include "testsupport/archivetesting.h"
#include "testsupport/killwhilesaving.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace
{

using ArchiveTesting::Bytes;
using ArchiveTesting::ByteWriter;
using ArchiveTesting::contentOf;
using ArchiveTesting::Counted;
using ArchiveTesting::liveObjects;

// The class of the format's worked example: four bytes of data.
class Demo : public CmObject, Counted
{
    CM_DECLARE_CLASS(Demo, CmObject)
    Demo() = default;
    Demo(const Demo&) = default;
    explicit Demo(int32 value) : value(value) {}

    bool writeBinary(FArchive& archive) override { return archive.getStream()->writeInt32(value); }
    bool readBinary(FArchive& archive) override
    {
        versionSeen = archive.getVersion();
        return archive.getStream()->readInt32(value);
    }

    int32 value = 0;
    int32 versionSeen = 0;
};
// The 3 is the version of the class. It is stored in the class record and comes back through
// getVersion while readBinary runs.
CM_IMPLEMENT_CLASS(Demo, CmObject, 3);

// A plain value whose reader can be told to fail, to read one value too many
// or to leave one unread.
class ArcItem : public CmObject, Counted
{
    CM_DECLARE_CLASS(ArcItem, CmObject)
    static constexpr int32 kFailsToLoad = -1;
    static constexpr int32 kReadsTooMuch = 999;
    static constexpr int32 kReadsTooLittle = 998;

    ArcItem() = default;
    ArcItem(const ArcItem&) = default;
    explicit ArcItem(int32 value) : value(value) {}

    bool writeBinary(FArchive& archive) override
    {
        FStream* stream = archive.getStream();
        // An item of 998 stores 8 bytes and reads 4, one of 999 stores 4 and reads 8. Both loads
        // report success, so what is tested is whether the archive puts the stream at the true end
        // of the data.
        if (!stream->writeInt32(value)) return false;
        return value != kReadsTooLittle || stream->writeInt32(12345);
    }
    bool readBinary(FArchive& archive) override
    {
        versionSeen = archive.getVersion();
        FStream* stream = archive.getStream();
        // The -1 is read without trouble and refused afterwards. That is a load that fails by the
        // object's own decision, with the stream in good order and the bytes used up.
        if (!stream->readInt32(value) || value == kFailsToLoad) return false;
        if (value == kReadsTooMuch)
        {
            int32 extra = 0;
            stream->readInt32(extra);
        }
        return true;
    }

    int32 value = 0;
    int32 versionSeen = 0;
};
CM_IMPLEMENT_CLASS(ArcItem, CmObject, 1);

// Holds one item, so that records nest; no box can reach itself, whatever the
// bytes say.
class ArcBox : public CmObject, Counted
{
    CM_DECLARE_CLASS(ArcBox, CmObject)
    ArcBox() = default;
    // The copy starts without an item. Copying the pointer alone would give two boxes one
    // reference, and both destructors would release it.
    ArcBox(const ArcBox& other) : CmObject(other), Counted(other), marker(other.marker) {}
    ArcBox(int32 marker, ArcItem* item, bool shared = true) : marker(marker), shared(shared)
    {
        setItem(item);
    }
    ~ArcBox() override { setItem(nullptr); }

    void setItem(ArcItem* newItem)
    {
        // The new item is retained before the old one is released. With the same item passed in,
        // the other order could delete it in between.
        if (newItem) newItem->retain();
        if (item) item->releaseRef();
        item = newItem;
    }

    bool writeBinary(FArchive& archive) override
    {
        return archive.getStream()->writeInt32(marker) && archive.writeObject(item, shared);
    }
    bool readBinary(FArchive& archive) override
    {
        versionBefore = archive.getVersion();
        if (!archive.getStream()->readInt32(marker)) return false;
        setItem(nullptr);
        // readObject answers with a reference for the caller, which the box takes over as it is;
        // setItem with its extra retain would leak. The old item has to go first, or its pointer
        // would be overwritten and its reference lost.
        item = static_cast<ArcItem*>(archive.readObject("ArcItem", true));
        versionAfter = archive.getVersion();
        // A null item is a fault only if the archive has an error, because a box may have been
        // stored without one. An item that was read counts even if an older error code is still
        // set.
        return item || archive.getError() == 0;
    }

    int32 marker = 0;
    bool shared = true;
    ArcItem* item = nullptr;
    int32 versionBefore = 0;
    int32 versionAfter = 0;
};
CM_IMPLEMENT_CLASS(ArcBox, CmObject, 4);

// A node that may refer to any node, itself included.
class ArcNode : public CmObject, Counted
{
    CM_DECLARE_CLASS(ArcNode, CmObject)
    ArcNode() = default;
    ArcNode(const ArcNode& other) : CmObject(other), Counted(other), value(other.value) {}
    explicit ArcNode(int32 value) : value(value) {}
    ~ArcNode() override { setLink(nullptr); }

    void setLink(ArcNode* node)
    {
        if (node) node->retain();
        if (link) link->releaseRef();
        link = node;
    }

    bool writeBinary(FArchive& archive) override
    {
        // The link goes out as shared. A node that was itself written as shared and links to
        // itself becomes a four-byte back-reference; unshared, it would be written again inside
        // itself without end.
        return archive.getStream()->writeInt32(value) && archive.writeObject(link, true);
    }
    bool readBinary(FArchive& archive) override
    {
        if (!archive.getStream()->readInt32(value)) return false;
        setLink(nullptr);
        link = static_cast<ArcNode*>(archive.readObject("ArcNode", true));
        return archive.getError() == 0;
    }

    int32 value = 0;
    ArcNode* link = nullptr;
};
CM_IMPLEMENT_CLASS(ArcNode, CmObject, 2);

// A three-level family, each level with its own version.
class ArcBase : public CmObject, Counted
{
    CM_DECLARE_CLASS(ArcBase, CmObject)
    ArcBase() = default;
    ArcBase(const ArcBase&) = default;
};
CM_IMPLEMENT_CLASS(ArcBase, CmObject, 2);

class ArcMiddle : public ArcBase
{
    CM_DECLARE_CLASS(ArcMiddle, ArcBase)
    ArcMiddle() = default;
    ArcMiddle(const ArcMiddle&) = default;
};
CM_IMPLEMENT_CLASS(ArcMiddle, ArcBase, 5);

class ArcLeaf : public ArcMiddle
{
    CM_DECLARE_CLASS(ArcLeaf, ArcMiddle)
    ArcLeaf() = default;
    ArcLeaf(const ArcLeaf&) = default;

    bool readBinary(FArchive& archive) override
    {
        versionSeen = archive.getVersion();
        baseVersion = archive.getClassVersion("ArcBase");
        middleVersion = archive.getClassVersion("ArcMiddle");
        // The member starts at -1, so that the 0 answered for a class without a record can be told
        // from a call that was not made.
        absentVersion = archive.getClassVersion("ArcNoSuchClass");
        return true;
    }

    int32 versionSeen = 0;
    int32 baseVersion = 0;
    int32 middleVersion = 0;
    int32 absentVersion = -1;
};
CM_IMPLEMENT_CLASS(ArcLeaf, ArcMiddle, 7);

class ArcSibling : public ArcMiddle
{
    CM_DECLARE_CLASS(ArcSibling, ArcMiddle)
    ArcSibling() = default;
    ArcSibling(const ArcSibling&) = default;
};
CM_IMPLEMENT_CLASS(ArcSibling, ArcMiddle, 1);

// Registered without a create function: it can be written, not read.
class ArcAbstract : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(ArcAbstract, CmObject)
};
CM_IMPLEMENT_ABSTRACT_CLASS(ArcAbstract, CmObject, 1);

// Refuses to write itself.
class ArcStubborn : public CmObject
{
    CM_DECLARE_CLASS(ArcStubborn, CmObject)
    ArcStubborn() = default;
    ArcStubborn(const ArcStubborn&) = default;
    bool writeBinary(FArchive& archive) override
    {
        archive.getStream()->writeInt32(1); // a partial record stays behind
        return false;
    }
};
CM_IMPLEMENT_CLASS(ArcStubborn, CmObject, 1);

// Replaces every occurrence of a class name in archive bytes by another of the
// same length, to make a class the reader does not know.
void renameClass(Bytes& bytes, const char* from, const char* to)
{
    const size_t length = std::strlen(from);
    // The lengths must match because the archive holds offsets and sizes, and a longer name would
    // shift what they point to. The search also goes into nested data, so a class record inside
    // another object's bytes is renamed as well.
    ASSERT_EQ(length, std::strlen(to));
    for (size_t i = 0; i + length <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, from, length) == 0) std::memcpy(bytes.data() + i, to, length);
}

class NewArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override { liveBefore = liveObjects; }
    void TearDown() override { EXPECT_EQ(liveObjects, liveBefore) << "objects leaked or freed twice"; }

    // A reading stream over a copy of the bytes.
    void load(const Bytes& bytes)
    {
        input = bytes;
        // The stream is emptied first, since a shorter input would otherwise leave the tail of the
        // one before it. The second rewind puts the stream back to the start for the reader, which
        // takes the position it finds as its beginning.
        stream.setSize(0);
        stream.rewind();
        if (!input.empty()) stream.writeRaw(input.data(), static_cast<int64>(input.size()));
        stream.rewind();
    }

    template <class T>
    T* readAs(FArchive& archive, const char* className, bool shared = true)
    {
        return static_cast<T*>(archive.readObject(className, shared));
    }

    FMemoryStream stream;
    Bytes input;
    int32 liveBefore = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// The byte format

TEST_F(NewArchiveTest, TheWorkedExampleByteForByte)
{
    Demo first(0x04030201);
    Demo second(0x08070605);
    {
        FNewArchive archive(&stream, true);
        EXPECT_TRUE(archive.writeObject(&first, true));
        // 19 bytes for the declaration of CmObject, 15 for the class record of Demo, 4 for the
        // size and 4 for the data. A name is stored as a length and its characters with a closing
        // zero, the zero included in the length: Demo takes 4 + 5 bytes, CmObject 4 + 9.
        EXPECT_EQ(stream.getSize(), 42);
        EXPECT_TRUE(archive.writeObject(&first, true));
        EXPECT_TRUE(archive.writeObject(&second, true));
        EXPECT_TRUE(archive.writeObject(nullptr, true));
        EXPECT_EQ(archive.getError(), 0);
    }
    ByteWriter expected;
    expected.i32(-2).name("CmObject").i16(0);        // ancestor declaration, 19 bytes
    expected.i32(-1).name("Demo").i16(3);            // class record at offset 19
    expected.i32(4).i32(0x04030201);                 // size field at offset 34, data
    // There are two kinds of reference. A plain number points to the size field of an object, here
    // 34 or 0x22; one with the top bit set points to a class record, here 19 or 0x13. -1 and -2
    // have that bit too but are taken for new class records and for ancestors.
    expected.i32(0x22);                              // the same object again
    expected.i32(0x80000013).i32(4).i32(0x08070605); // second object: class reference to 19
    expected.i32(0);                                 // null object
    EXPECT_EQ(contentOf(stream), expected.bytes);

    // The same, spelled out byte by byte.
    const Bytes literal{0xFE, 0xFF, 0xFF, 0xFF, 0x09, 0x00, 0x00, 0x00, 'C',  'm',  'O',  'b',  'j',
                        'e',  'c',  't',  0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x00,
                        0x00, 'D',  'e',  'm',  'o',  0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01,
                        0x02, 0x03, 0x04, 0x22, 0x00, 0x00, 0x00, 0x13, 0x00, 0x00, 0x80};
    EXPECT_EQ(Bytes(expected.bytes.begin(), expected.bytes.begin() + 50), literal);

    stream.rewind();
    FNewArchive archive(&stream, false);
    auto* a = readAs<Demo>(archive, "Demo");
    auto* b = readAs<Demo>(archive, "Demo");
    auto* c = readAs<Demo>(archive, "Demo");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->value, 0x04030201);
    EXPECT_EQ(c->value, 0x08070605);
    EXPECT_EQ(a->versionSeen, 3);
    EXPECT_EQ(a->getRefCount(), 3); // one for each answer, one the archive's
    EXPECT_EQ(archive.readObject(nullptr, true), nullptr);
    EXPECT_EQ(archive.getError(), 0);
    a->releaseRef();
    b->releaseRef();
    c->releaseRef();
}

// Tens of thousands of shared records, the objects spread over the heap by
// blocks freed between them and written in a shuffled order with repeats:
// every first sight is a record, every repeat the offset of that record's
// size field, exactly as the format lays them out.
TEST_F(NewArchiveTest, ManySharedRecordsByteForByte)
{
    constexpr int32 kCount = 30000;
    std::mt19937 random(49);
    std::vector<Demo*> demos;
    std::vector<void*> gaps;
    for (int32 i = 0; i < kCount; ++i)
    {
        // Blocks of 16 to 240 bytes in steps of 16 stand between the objects, so their addresses
        // need not have a regular distance. A writer that finds objects by address is tried with
        // uneven input.
        gaps.push_back(std::malloc(16 * std::uniform_int_distribution<size_t>(1, 15)(random)));
        demos.push_back(new Demo(i * 7));
    }
    for (void* gap : gaps)
        std::free(gap);
    std::vector<Demo*> order;
    for (Demo* demo : demos)
        order.insert(order.end(), std::uniform_int_distribution<int>(1, 3)(random), demo);
    std::shuffle(order.begin(), order.end(), random);

    {
        FNewArchive archive(&stream, true);
        for (Demo* demo : order)
            ASSERT_TRUE(archive.writeObject(demo, true));
        EXPECT_EQ(archive.getError(), 0);
    }
    ByteWriter expected;
    expected.i32(-2).name("CmObject").i16(0);
    std::map<const Demo*, int32> sizeFields;
    for (Demo* demo : order)
    {
        const auto found = sizeFields.find(demo);
        if (found != sizeFields.end())
        {
            expected.i32(found->second);
            continue;
        }
        // The first record carries the class record at offset 19; the records after it refer to
        // that with 0x80000013. The offset of the object is noted after this tag and before its
        // size is appended, because a repeat points to the size field.
        if (sizeFields.empty())
            expected.i32(-1).name("Demo").i16(3);
        else
            expected.i32(0x80000013);
        sizeFields[demo] = static_cast<int32>(expected.bytes.size());
        expected.i32(4).i32(demo->value);
    }
    EXPECT_EQ(contentOf(stream), expected.bytes);
    for (Demo* demo : demos)
        demo->releaseRef();
}

TEST_F(NewArchiveTest, ANullObjectIsFourZeroBytes)
{
    {
        FNewArchive archive(&stream, true);
        EXPECT_TRUE(archive.writeObject(nullptr, false));
    }
    EXPECT_EQ(contentOf(stream), (Bytes{0, 0, 0, 0}));
    stream.rewind();
    FNewArchive archive(&stream, false);
    EXPECT_EQ(archive.readObject(nullptr, false), nullptr);
    EXPECT_EQ(archive.getError(), 0);
}

TEST_F(NewArchiveTest, BigEndianStreamsStoreEveryIntegerBigEndian)
{
    Demo demo(1);
    stream.setByteOrder(1);
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&demo, false);
    }
    const Bytes bytes = contentOf(stream);
    ASSERT_GE(bytes.size(), 8u);
    // These four bytes are the length of the name CmObject, 8 characters and the zero. The
    // big-endian order puts the 9 last. The stream keeps its byte order when it is rewound, so the
    // reader finds its values.
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 8), (Bytes{0, 0, 0, 9}));
    stream.rewind();
    FNewArchive archive(&stream, false);
    auto* read = readAs<Demo>(archive, "Demo");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->value, 1);
    read->releaseRef();
}

TEST_F(NewArchiveTest, SharedTwiceIsOneRecordAndOneBackReference)
{
    Demo demo(5);
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&demo, true);
        const int64 once = stream.getSize();
        archive.writeObject(&demo, true);
        EXPECT_EQ(stream.getSize(), once + 4);
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    CmObject* first = archive.readObject("Demo", true);
    CmObject* second = archive.readObject("Demo", true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->getRefCount(), 3); // one for each answer, one the archive's
    first->releaseRef();
    second->releaseRef();
}

TEST_F(NewArchiveTest, UnsharedTwiceIsTwoRecordsAndTwoObjects)
{
    Demo demo(5);
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&demo, false);
        archive.writeObject(&demo, false);
    }
    ByteWriter expected;
    expected.i32(-2).name("CmObject").i16(0).i32(-1).name("Demo").i16(3).i32(4).i32(5);
    // The object is stored a second time, but its class is not: 12 bytes are enough for tag, size
    // and data. On reading, two records give two objects, equal in value and released one by one.
    expected.i32(0x80000013).i32(4).i32(5);
    EXPECT_EQ(contentOf(stream), expected.bytes);
    stream.rewind();
    FNewArchive archive(&stream, false);
    auto* first = readAs<Demo>(archive, "Demo", false);
    auto* second = readAs<Demo>(archive, "Demo", false);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->value, 5);
    first->releaseRef();
    second->releaseRef();
}

// Well beyond the first sizes of the writer's and the reader's tables: every
// second write is a back-reference to the first record, and every object reads
// back as itself.
TEST_F(NewArchiveTest, ThousandsOfSharedObjectsKeepTheirIdentity)
{
    constexpr int32 kCount = 10000;
    std::vector<Demo*> demos;
    std::vector<ArcItem*> items;
    for (int32 i = 0; i < kCount; ++i)
    {
        demos.push_back(new Demo(i));
        if (i % 3 == 0) items.push_back(new ArcItem(i));
    }
    int64 firstPass = 0;
    {
        FNewArchive archive(&stream, true);
        for (int32 i = 0; i < kCount; ++i)
        {
            ASSERT_TRUE(archive.writeObject(demos[i], true));
            if (i % 3 == 0)
            {
                ASSERT_TRUE(archive.writeObject(items[i / 3], true));
            }
        }
        firstPass = stream.getSize();
        for (int32 i = kCount - 1; i >= 0; --i)
            ASSERT_TRUE(archive.writeObject(demos[i], true));
        EXPECT_EQ(archive.getError(), 0);
    }
    // The second pass adds four bytes per object and nothing else. One object that was not
    // recognised would add a full record of 12 bytes and break the sum.
    EXPECT_EQ(stream.getSize(), firstPass + 4 * kCount);

    stream.rewind();
    std::vector<CmObject*> read;
    {
        FNewArchive archive(&stream, false);
        for (int32 i = 0; i < kCount; ++i)
        {
            read.push_back(archive.readObject("Demo", true));
            if (i % 3 == 0) read.push_back(archive.readObject("ArcItem", true));
        }
        for (int32 i = kCount - 1; i >= 0; --i)
            read.push_back(archive.readObject("Demo", true));
        EXPECT_EQ(archive.getError(), 0);
    }
    std::vector<Demo*> firsts;
    for (CmObject* object : read)
        ASSERT_NE(object, nullptr);
    // The last 10000 entries are the repeats, so this loop stops before them. Of the 23334
    // entries, 13334 are first sights, and the Demo objects among them are picked out in order.
    for (size_t i = 0; i < read.size() - kCount; ++i)
        if (read[i]->isA("Demo")) firsts.push_back(static_cast<Demo*>(read[i]));
    ASSERT_EQ(firsts.size(), size_t(kCount));
    for (int32 i = 0; i < kCount; ++i)
    {
        EXPECT_EQ(firsts[i]->value, i);
        // The repeats were written from the last object to the first. The final entry therefore
        // belongs to object 0, the one before it to object 1.
        EXPECT_EQ(read[read.size() - 1 - i], firsts[i]);
    }
    for (CmObject* object : read)
        object->releaseRef();
    for (Demo* demo : demos)
        demo->releaseRef();
    for (ArcItem* item : items)
        item->releaseRef();
}

TEST_F(NewArchiveTest, AnObjectThatContainsItselfComesBackAsOne)
{
    {
        auto* node = new ArcNode(11);
        // The link to itself takes a reference, so the count is 2 and one release would leave the
        // node alive for good. The link has to be cut before the release, here and again for the
        // node that was read.
        node->setLink(node);
        FNewArchive archive(&stream, true);
        EXPECT_TRUE(archive.writeObject(node, true));
        node->setLink(nullptr);
        node->releaseRef();
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    auto* node = readAs<ArcNode>(archive, "ArcNode");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, 11);
    // This works only if the archive knows the node before it runs readBinary: the back-reference
    // stands inside the node's own data, where the load is not finished yet.
    EXPECT_EQ(node->link, node);
    EXPECT_EQ(archive.getError(), 0);
    node->setLink(nullptr);
    node->releaseRef();
}

TEST_F(NewArchiveTest, AncestorsAreDeclaredOnceNearestFirst)
{
    ArcBase base;
    ArcLeaf leaf;
    ArcSibling sibling;
    ArcMiddle middle;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&base, false);    // declares CmObject
        archive.writeObject(&leaf, false);    // declares only ArcMiddle: ArcBase is recorded
        archive.writeObject(&sibling, false); // nothing to declare
        archive.writeObject(&middle, false);  // refers to the declaration of ArcMiddle
    }
    ByteWriter expected;
    expected.i32(-2).name("CmObject").i16(0);       // offset 0
    expected.i32(-1).name("ArcBase").i16(2).i32(0); // offset 19
    expected.i32(-2).name("ArcMiddle").i16(5);      // offset 41
    expected.i32(-1).name("ArcLeaf").i16(7).i32(0); // offset 61
    expected.i32(-1).name("ArcSibling").i16(1).i32(0);
    // 41 is the offset of an ancestor declaration and not of a class record with an object behind
    // it. A class reference may point to either. The offset adds up as 19 for CmObject, 18 for the
    // record of ArcBase and 4 for its size, which is 0.
    expected.i32(0x80000000 + 41).i32(0);
    EXPECT_EQ(contentOf(stream), expected.bytes);

    stream.rewind();
    FNewArchive archive(&stream, false);
    const char* expectedClasses[] = {"ArcBase", "ArcLeaf", "ArcSibling", "ArcMiddle"};
    for (const char* name : expectedClasses)
    {
        CmObject* object = archive.readObject(nullptr, false);
        ASSERT_NE(object, nullptr) << name;
        EXPECT_TRUE(object->isTypeOf(name)) << name;
        object->releaseRef();
    }
    EXPECT_EQ(archive.getError(), 0);
}

TEST_F(NewArchiveTest, AFirstObjectDeclaresItsWholeAncestryDownToTheRoot)
{
    ArcLeaf leaf;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&leaf, false);
    }
    ByteWriter expected;
    expected.i32(-2).name("ArcMiddle").i16(5).i32(-2).name("ArcBase").i16(2).i32(-2).name("CmObject").i16(0);
    expected.i32(-1).name("ArcLeaf").i16(7).i32(0);
    EXPECT_EQ(contentOf(stream), expected.bytes);
}

TEST_F(NewArchiveTest, ArchivesCountOffsetsFromWhereTheyBegin)
{
    Demo demo(3);
    stream.writeInt32(0x55555555);
    stream.writeInt16(0x5555);
    {
        FNewArchive first(&stream, true);
        first.writeObject(&demo, true);
        first.writeObject(&demo, true);
    }
    const int64 second = stream.tell();
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&demo, true);
        archive.writeObject(&demo, true);
    }
    ByteWriter one;
    // The back-reference is 0x22 in both copies, although the first archive starts at byte 6 and
    // the second 46 bytes later. Offsets count from the position the stream had when the archive
    // was made. An archive can therefore stand inside a larger file, as long as the reader starts
    // at the same byte.
    one.i32(-2).name("CmObject").i16(0).i32(-1).name("Demo").i16(3).i32(4).i32(3).i32(0x22);
    Bytes expected{0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    expected.insert(expected.end(), one.bytes.begin(), one.bytes.end());
    expected.insert(expected.end(), one.bytes.begin(), one.bytes.end());
    EXPECT_EQ(contentOf(stream), expected);

    // Each archive reads on its own, also from where the other one ended.
    for (int64 start : {int64(6), second})
    {
        stream.seek(start, 0);
        FNewArchive archive(&stream, false);
        CmObject* a = archive.readObject("Demo", true);
        CmObject* b = archive.readObject("Demo", true);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a, b);
        EXPECT_EQ(archive.getError(), 0);
        a->releaseRef();
        b->releaseRef();
    }
}

TEST_F(NewArchiveTest, WriteClassAndReadClass)
{
    {
        FNewArchive archive(&stream, true);
        EXPECT_TRUE(archive.writeClass(&ArcLeaf::classRecord));
        EXPECT_TRUE(archive.writeClass(&ArcLeaf::classRecord));
        EXPECT_FALSE(archive.writeClass(nullptr));
        EXPECT_EQ(archive.readClass(), nullptr);
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    EXPECT_FALSE(archive.writeClass(&ArcLeaf::classRecord));
    EXPECT_EQ(archive.readClass(), &ArcLeaf::classRecord);
    EXPECT_EQ(archive.getVersion(), 7);
    EXPECT_EQ(archive.getClassVersion("ArcBase"), 2);
    EXPECT_EQ(archive.readClass(), &ArcLeaf::classRecord);
    EXPECT_EQ(archive.readClass(), nullptr); // end of data
    EXPECT_EQ(archive.getError(), -98);
}

// ---------------------------------------------------------------------------
// Versions

TEST_F(NewArchiveTest, LoadersSeeTheStoredVersionsAndTheOuterOneComesBack)
{
    auto* item = new ArcItem(1);
    ArcBox box(7, item);
    item->releaseRef();
    ArcLeaf leaf;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&box, true);
        archive.writeObject(&leaf, true);
    }
    // Make the stored versions differ from the program's: the reader must go by
    // the data.
    Bytes bytes = contentOf(stream);
    // name writes the length, the characters and the zero, so the match ends right before the
    // version. Its low byte is set to 9 while the program still says 5: a loader that sees 9 got
    // it from the data.
    ByteWriter middleDeclaration;
    middleDeclaration.name("ArcMiddle");
    auto at = std::search(bytes.begin(), bytes.end(), middleDeclaration.bytes.begin(),
                          middleDeclaration.bytes.end());
    ASSERT_NE(at, bytes.end());
    at += static_cast<long>(middleDeclaration.bytes.size());
    *at = 9; // ArcMiddle stored with version 9
    load(bytes);

    FNewArchive archive(&stream, false);
    EXPECT_EQ(archive.getVersion(), 0);
    auto* readBox = readAs<ArcBox>(archive, "ArcBox");
    ASSERT_NE(readBox, nullptr);
    // The box looks at its version before and after it reads its item, whose version is 1. Seeing
    // 4 both times means that the archive brings back the outer version when a nested record ends.
    EXPECT_EQ(readBox->versionBefore, 4);
    EXPECT_EQ(readBox->versionAfter, 4);
    ASSERT_NE(readBox->item, nullptr);
    EXPECT_EQ(readBox->item->versionSeen, 1);
    EXPECT_EQ(archive.getVersion(), 0);

    // The stored object is an ArcLeaf. Asking for ArcBase accepts it, since a class below the one
    // asked for will do.
    auto* readLeaf = readAs<ArcLeaf>(archive, "ArcBase");
    ASSERT_NE(readLeaf, nullptr);
    EXPECT_EQ(readLeaf->versionSeen, 7);
    EXPECT_EQ(readLeaf->middleVersion, 9);
    EXPECT_EQ(readLeaf->baseVersion, 2);
    EXPECT_EQ(readLeaf->absentVersion, 0);
    EXPECT_EQ(archive.getClassVersion(nullptr), 0);
    readBox->releaseRef();
    readLeaf->releaseRef();

    FNewArchive writer(&stream, true);
    EXPECT_EQ(writer.getClassVersion("ArcBase"), 0);
}

// ---------------------------------------------------------------------------
// Unknown classes

TEST_F(NewArchiveTest, UnknownClassesAreSkippedByTheirSize)
{
    auto* inner = new ArcItem(1);
    ArcBox box(10, inner);
    inner->releaseRef();
    ArcBox otherBox(20, nullptr);
    ArcItem item(5);
    ArcItem after(6);
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&box, true);
        archive.writeObject(&item, true);
        archive.writeObject(&otherBox, true); // a class reference to the unknown class
        archive.writeObject(&after, true);
        archive.writeObject(&box, true); // a back-reference to the skipped object
    }
    Bytes bytes = contentOf(stream);
    renameClass(bytes, "ArcBox", "ArcBoy");
    load(bytes);

    FNewArchive archive(&stream, false);
    // An unknown class gives null without an error, so data from a program with more classes can
    // still be read. The size in the record tells how far to go on. The answer is the same as for
    // a stored null object, so a caller cannot tell the two apart by it.
    EXPECT_EQ(archive.readObject(nullptr, true), nullptr);
    EXPECT_EQ(archive.getError(), 0);
    // The item refers to its class record inside the skipped box: that record is
    // read where it stands.
    auto* first = readAs<ArcItem>(archive, "ArcItem");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, 5);
    EXPECT_EQ(archive.readObject(nullptr, true), nullptr);
    EXPECT_EQ(archive.getError(), 0);
    auto* second = readAs<ArcItem>(archive, "ArcItem");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->value, 6);
    // The skipped object was never made: a reference to it names nothing.
    EXPECT_EQ(archive.readObject(nullptr, true), nullptr);
    // A reference to an object that was skipped is an error, while skipping the object itself is
    // not. The stream still stands at the end, because the reference has been read in full.
    EXPECT_EQ(archive.getError(), -98);
    EXPECT_EQ(stream.tell(), stream.getSize());
    first->releaseRef();
    second->releaseRef();
}

TEST_F(NewArchiveTest, AClassReferenceIntoSkippedDataCarriesItsOwnSize)
{
    // Hand-made: an unknown object whose data holds the record of a known class,
    // then an object of that class that refers to it with a larger size.
    ByteWriter data;
    data.i32(-2).name("CmObject").i16(0);
    data.i32(-1).name("ArcGhost").i16(1);
    // The size of the ghost's data is known only later, so its place is noted and a 0 is written
    // for the moment. Here it is at 38, behind two records of 19 bytes, and the inner record
    // starts at 42.
    const size_t ghostSize = data.bytes.size();
    data.i32(0);
    ByteWriter ghostData;
    ghostData.i32(-1).name("ArcItem").i16(1).i32(4).i32(77); // record at ghost data start
    const uint32 innerRecord = static_cast<uint32>(data.bytes.size());
    data.bytes.insert(data.bytes.end(), ghostData.bytes.begin(), ghostData.bytes.end());
    const int32 ghostLength = static_cast<int32>(ghostData.bytes.size());
    std::memcpy(data.bytes.data() + ghostSize, &ghostLength, 4);
    // The same class record serves two sizes: the 4 that stands behind it in the ghost's data and
    // the 8 given here. The size next to the reference must win, or the reader would take 0x7777
    // for the next tag.
    data.i32(0x80000000 + innerRecord).i32(8).i32(42).i32(0x7777); // reads 4 of its 8 bytes
    data.i32(0);
    load(data.bytes);

    FNewArchive archive(&stream, false);
    EXPECT_EQ(archive.readObject(nullptr, false), nullptr);
    auto* item = readAs<ArcItem>(archive, "ArcItem", false);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->value, 42);
    EXPECT_EQ(item->versionSeen, 1);
    EXPECT_EQ(archive.readObject(nullptr, false), nullptr); // the null record behind
    EXPECT_EQ(archive.getError(), 0);
    EXPECT_EQ(stream.tell(), stream.getSize());
    item->releaseRef();
}

// A record inside another must end within it. Damaged sizes that reach past
// the outer record would otherwise let every level of nesting read the same
// bytes again (a 2 KB input took seconds). The inner record is refused, the
// outer object fails, and reading goes on behind it.
TEST_F(NewArchiveTest, ARecordReachingPastTheRecordThatHoldsItIsRefused)
{
    ByteWriter data;
    data.i32(-1).name("ArcBox").i16(4);
    const size_t boxSizeAt = data.bytes.size();
    data.i32(0).i32(7);
    data.i32(-1).name("ArcItem").i16(1).i32(12).i32(42); // claims 8 bytes beyond the box
    // The size leaves out its own four bytes. The box holds 4 for the marker, 18 for the class
    // record, 4 for the item's size and 4 for its value, 30 together, while the item claims 12
    // where 4 are left.
    const auto boxSize = static_cast<int32>(data.bytes.size() - boxSizeAt - 4);
    std::memcpy(data.bytes.data() + boxSizeAt, &boxSize, 4);
    data.i32(-1).name("Demo").i16(3).i32(4).i32(5);
    data.i32(0);
    load(data.bytes);

    FNewArchive archive(&stream, false);
    EXPECT_EQ(archive.readObject("ArcBox", false), nullptr);
    EXPECT_EQ(archive.getError(), FArchive::kLoadFailed);
    archive.clearError();
    // The Demo is read from right behind the box. The reader has gone by the size of the outer
    // record and not by the claim of the inner one, which would have led it into this record.
    auto* demo = readAs<Demo>(archive, "Demo", false);
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->value, 5);
    demo->releaseRef();
}

TEST_F(NewArchiveTest, AClassReferenceToNoClassSkipsTheObject)
{
    ByteWriter data;
    // A reference to a place without a class record is treated like an unknown class: the size
    // that follows is enough to step over the object, and no error is set.
    data.i32(0x80000000 + 4).i32(4).i32(1);    // offset 4 is not a class record
    data.i32(0x80000000 + 5000).i32(4).i32(2); // beyond the data
    data.i32(0);
    load(data.bytes);
    FNewArchive archive(&stream, false);
    EXPECT_EQ(archive.readObject(nullptr, false), nullptr);
    EXPECT_EQ(archive.readObject(nullptr, false), nullptr);
    EXPECT_EQ(archive.readObject(nullptr, false), nullptr);
    EXPECT_EQ(archive.getError(), 0);
    EXPECT_EQ(stream.tell(), stream.getSize());
}

// ---------------------------------------------------------------------------
// Objects that read more or less than was written

TEST_F(NewArchiveTest, EveryObjectEndsAtTheEndOfItsData)
{
    ArcItem greedy(ArcItem::kReadsTooMuch);
    ArcItem shy(ArcItem::kReadsTooLittle);
    ArcItem plain(4);
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&greedy, false);
        archive.writeObject(&shy, false);
        archive.writeObject(&plain, false);
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    // Without the correction the first item would use up four bytes of the second record, and the
    // second would leave 12345 to be taken for a tag.
    for (int32 expected : {ArcItem::kReadsTooMuch, ArcItem::kReadsTooLittle, 4})
    {
        auto* item = readAs<ArcItem>(archive, "ArcItem", false);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->value, expected);
        item->releaseRef();
    }
    EXPECT_EQ(archive.getError(), 0);
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(NewArchiveTest, AFailedLoadGivesMinus97AndTheStreamStandsBehindIt)
{
    ArcItem bad(ArcItem::kFailsToLoad);
    ArcItem good(8);
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&bad, false);
        archive.writeObject(&good, false);
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    // The object is given up, but its record was whole, so the stream stands behind it and the
    // next one reads as usual. A later success does not reset the code; a caller that checks it
    // after each object has to call clearError in between.
    EXPECT_EQ(archive.readObject("ArcItem", false), nullptr);
    EXPECT_EQ(archive.getError(), -97);
    // Reading does not stop at a stored code.
    auto* item = readAs<ArcItem>(archive, "ArcItem", false);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->value, 8);
    EXPECT_EQ(archive.getError(), -97);
    item->releaseRef();
}

// The reference fails as the load did (-97), so that a reader that passes
// over a damaged object passes over its references too.
TEST_F(NewArchiveTest, AReferenceToAnObjectWhoseLoadFailedNamesNothing)
{
    ArcItem bad(ArcItem::kFailsToLoad);
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&bad, true);
        archive.writeObject(&bad, true);
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    EXPECT_EQ(archive.readObject("ArcItem", true), nullptr);
    EXPECT_EQ(archive.getError(), -97);
    archive.clearError();
    EXPECT_EQ(archive.readObject("ArcItem", true), nullptr);
    EXPECT_EQ(archive.getError(), -97);
}

TEST_F(NewArchiveTest, AWrongClassGivesMinus100)
{
    Demo demo(1);
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&demo, true);
        archive.writeObject(&demo, true);
    }
    stream.rewind();
    {
        FNewArchive archive(&stream, false);
        EXPECT_EQ(archive.readObject("ArcItem", true), nullptr);
        EXPECT_EQ(archive.getError(), -100);
        // 19 + 15 + 4 = 38. The class is known to be wrong once the head of the record has been
        // read, so the four bytes of data are neither loaded nor passed over. Unlike after a
        // failed load, the stream does not stand behind the object.
        EXPECT_EQ(stream.tell(), 38); // behind the size field
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    CmObject* demoRead = archive.readObject("Demo", true);
    ASSERT_NE(demoRead, nullptr);
    // A back-reference of the wrong class gives its reference back.
    EXPECT_EQ(archive.readObject("ArcItem", true), nullptr);
    EXPECT_EQ(archive.getError(), -100);
    EXPECT_EQ(demoRead->getRefCount(), 2); // the caller's and the archive's
    demoRead->releaseRef();
}

TEST_F(NewArchiveTest, AClassThatCannotBeMadeGivesMinus98)
{
    ArcAbstract abstract;
    auto* after = new CmString("after");
    {
        FNewArchive archive(&stream, true);
        EXPECT_TRUE(archive.writeObject(&abstract, false));
        EXPECT_TRUE(archive.writeObject(after, false));
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    // The class is registered but has no way to make an object, so reading it is an error, whereas
    // a class that is not registered at all is skipped in silence.
    EXPECT_EQ(archive.readObject(nullptr, false), nullptr);
    EXPECT_EQ(archive.getError(), -98);

    // Its bytes were skipped: a reader that clears the code reads on.
    archive.clearError();
    CmObject* next = archive.readObject("CmString", false);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->isEqual(after));
    next->releaseRef();
    after->releaseRef();
}

TEST_F(NewArchiveTest, MalformedRecordsGiveTheirCodes)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        int32 code;
    };
    // -98 stands for data that ends too soon or does not fit, -100 for a cut ancestor declaration.
    // The one case with 0 has the tag -3, which is 0xFFFFFFFD: the top bit makes it a class
    // reference to a place far outside, and the size 0 behind it lets the reader step over an
    // empty object.
    const std::vector<Case> cases{
        {"no tag at all", {}, -98},
        {"half a tag", {1, 0}, -98},
        {"reference to nothing", ByteWriter().i32(40).bytes, -98},
        {"class reference far beyond the data", ByteWriter().i32(-3).i32(0).bytes, 0},
        {"class record cut in the name", ByteWriter().i32(-1).i32(8).bytes, -98},
        {"class record with a negative name size", ByteWriter().i32(-1).i32(-5).bytes, -98},
        {"class record with a huge name size", ByteWriter().i32(-1).i32(0x7FFFFFFF).bytes, -98},
        {"class record without size", ByteWriter().i32(-1).name("Demo").i16(3).bytes, -98},
        {"negative object size", ByteWriter().i32(-1).name("Demo").i16(3).i32(-8).i32(1).bytes, -98},
        {"object size beyond the data", ByteWriter().i32(-1).name("Demo").i16(3).i32(100).i32(1).bytes, -98},
        {"unknown class with a negative size", ByteWriter().i32(-1).name("ArcNone").i16(3).i32(-4).bytes,
         -98},
        {"unknown class beyond the data", ByteWriter().i32(-1).name("ArcNone").i16(3).i32(9).i32(1).bytes,
         -98},
        {"ancestor name cut", ByteWriter().i32(-2).i32(10).bytes, -100},
        {"ancestor without version", ByteWriter().i32(-2).name("CmObject").bytes, -100},
        {"ancestor with no record behind", ByteWriter().i32(-2).name("CmObject").i16(0).bytes, -98},
        {"class reference without size", ByteWriter().i32(0x80000000).bytes, -98},
    };
    for (const Case& c : cases)
    {
        load(c.bytes);
        FNewArchive archive(&stream, false);
        EXPECT_EQ(archive.readObject(nullptr, true), nullptr) << c.what;
        EXPECT_EQ(archive.getError(), c.code) << c.what;
    }
}

TEST_F(NewArchiveTest, AFailedSaveGivesMinus98AndStopsWriting)
{
    ArcStubborn stubborn;
    Demo demo(1);
    FNewArchive archive(&stream, true);
    EXPECT_FALSE(archive.writeObject(&stubborn, false));
    EXPECT_EQ(archive.getError(), -98);
    // Writing stops for good at the first error, unlike reading, which goes on. Even a null
    // object, which needs no data, adds nothing after the failure, so the size stays.
    const int64 size = stream.getSize();
    EXPECT_FALSE(archive.writeObject(&demo, false));
    EXPECT_FALSE(archive.writeObject(nullptr, false));
    EXPECT_EQ(stream.getSize(), size);
}

TEST_F(NewArchiveTest, AFailedStreamGivesMinus99)
{
    // The stream does not grow beyond this block of 16 bytes, and the declaration of CmObject
    // alone takes 19. The write fails before the object's own data is reached.
    uint8 block[16] = {};
    FMemoryStream small(block, sizeof(block));
    Demo demo(1);
    FNewArchive archive(&small, true);
    EXPECT_FALSE(archive.writeObject(&demo, false));
    EXPECT_FALSE(small.isValid());
    EXPECT_EQ(archive.getError(), -99);
}

TEST_F(NewArchiveTest, TheDirectionIsFixed)
{
    Demo demo(1);
    FNewArchive reader(&stream, false);
    EXPECT_FALSE(reader.writeObject(&demo, false));
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_EQ(reader.getError(), 0);
    FNewArchive writer(&stream, true);
    EXPECT_EQ(writer.readObject(nullptr, false), nullptr);
    EXPECT_EQ(writer.readClass(), nullptr);
    EXPECT_FALSE(writer.keepObject(&demo));
    EXPECT_EQ(writer.getError(), 0);
}

// ---------------------------------------------------------------------------
// Keeping objects

TEST_F(NewArchiveTest, KeptObjectsLiveUntilTheArchiveGoes)
{
    ArcItem item(3);
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&item, true);
        archive.writeObject(&item, true);
        archive.writeObject(&item, false);
    }
    stream.rewind();
    const int32 before = liveObjects;
    {
        FNewArchive archive(&stream, false);
        CmObject* kept = archive.readObject("ArcItem", true);
        ASSERT_NE(kept, nullptr);
        // keepObject hands the caller's reference to the archive, so kept is not released here and
        // lives as long as the archive does. It answers true for an object the archive knows from
        // a shared read. In the refused cases the reference stays with the caller, which is why
        // unshared is released below.
        EXPECT_TRUE(archive.keepObject(kept));
        // Still valid for back-references.
        CmObject* again = archive.readObject("ArcItem", true);
        EXPECT_EQ(again, kept);
        again->releaseRef();
        EXPECT_EQ(liveObjects, before + 1);

        CmObject* unshared = archive.readObject("ArcItem", false);
        ASSERT_NE(unshared, nullptr);
        EXPECT_FALSE(archive.keepObject(unshared)); // not known to the archive
        ArcItem stranger(1);
        EXPECT_FALSE(archive.keepObject(&stranger));
        EXPECT_FALSE(archive.keepObject(nullptr));
        unshared->releaseRef();
    }
    EXPECT_EQ(liveObjects, before);
}

TEST_F(NewArchiveTest, ABackReferenceToAnObjectItsReaderDroppedStaysValid)
{
    ArcItem item(4);
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&item, true);
        archive.writeObject(&item, true);
    }
    stream.rewind();
    const int32 before = liveObjects;
    {
        FNewArchive archive(&stream, false);
        // The caller's reference goes at once. The archive holds one of its own for a shared
        // object, or the second record would point to memory that has been freed.
        archive.readObject("ArcItem", true)->releaseRef();
        EXPECT_EQ(liveObjects, before + 1);
        auto* again = readAs<ArcItem>(archive, "ArcItem");
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->value, 4);
        again->releaseRef();
    }
    EXPECT_EQ(liveObjects, before);
}

TEST_F(NewArchiveTest, AnObjectFreedDuringTheSaveDoesNotPassItsIdentityOn)
{
    FNewArchive writer(&stream, true);
    for (int32 value = 1; value <= 3; ++value)
    {
        auto* item = new ArcItem(value);
        writer.writeObject(item, true);
        // The memory of a freed item may be given to the next one, so two items could have the
        // same address. Taken for the same object, the second would be stored as a back-reference
        // and come back with the value 1 instead of 2.
        item->releaseRef();
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    for (int32 value = 1; value <= 3; ++value)
    {
        auto* item = readAs<ArcItem>(archive, "ArcItem");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->value, value);
        item->releaseRef();
    }
}

// ---------------------------------------------------------------------------
// Damaged data

namespace
{

// An archive of every kind of record: ancestors, class references, shared and
// unshared objects, back-references, nested records and an unknown class.
Bytes sampleArchive()
{
    FMemoryStream stream;
    auto* shared = new ArcItem(21);
    ArcBox box(1, shared);
    ArcBox plainBox(2, shared, false);
    ArcLeaf leaf;
    ArcSibling sibling;
    Demo demo(9);
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(&box, true);
        archive.writeObject(&demo, true);
        archive.writeObject(&plainBox, false);
        archive.writeObject(shared, true);
        archive.writeObject(&leaf, true);
        archive.writeObject(nullptr, true);
        archive.writeObject(&sibling, false);
        archive.writeObject(&demo, false);
        archive.writeObject(&box, true);
    }
    shared->releaseRef();
    Bytes bytes = contentOf(stream);
    // Renaming after writing gives the sample an unknown class twice, once in full and once by
    // class reference, without a change to a size or an offset.
    renameClass(bytes, "Demo", "Dumo"); // unknown to the reader
    return bytes;
}

// One for each writeObject call in sampleArchive. The two have to change together, or readAll
// would stop early or read past the end.
constexpr int32 kSampleRecords = 9;

// Reads as many records as the sample holds; answers the error code.
int32 readAll(FMemoryStream& stream)
{
    FNewArchive archive(&stream, false);
    for (int32 i = 0; i < kSampleRecords; ++i)
    {
        // The shared flag simply alternates and does not follow the way the records were written.
        // The undamaged sample still reads with the code 0, as the test of truncated archives
        // confirms first.
        CmObject* object = archive.readObject(nullptr, (i % 2) == 0);
        if (object) object->releaseRef();
    }
    return archive.getError();
}

} // namespace

TEST_F(NewArchiveTest, TheSampleReadsWhole)
{
    load(sampleArchive());
    FNewArchive archive(&stream, false);
    auto* box = readAs<ArcBox>(archive, "ArcBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(archive.readObject(nullptr, true), nullptr); // unknown class
    auto* plainBox = readAs<ArcBox>(archive, "ArcBox", false);
    ASSERT_NE(plainBox, nullptr);
    auto* shared = readAs<ArcItem>(archive, "ArcItem");
    // The item was read inside the first box and is met here again as a back-reference, so the
    // pointers are equal. The second box stored it unshared and has a twin with the same value 21.
    EXPECT_EQ(box->item, shared);
    ASSERT_NE(plainBox->item, nullptr);
    EXPECT_NE(plainBox->item, shared);
    EXPECT_EQ(plainBox->item->value, 21);
    CmObject* leaf = archive.readObject("ArcMiddle", true);
    EXPECT_NE(leaf, nullptr);
    EXPECT_EQ(archive.readObject(nullptr, true), nullptr);
    CmObject* sibling = archive.readObject("ArcSibling", false);
    EXPECT_NE(sibling, nullptr);
    EXPECT_EQ(archive.readObject(nullptr, true), nullptr); // unknown class again
    CmObject* again = archive.readObject("ArcBox", true);
    EXPECT_EQ(again, box);
    EXPECT_EQ(archive.getError(), 0);
    EXPECT_EQ(stream.tell(), stream.getSize());
    for (CmObject* object : {again, static_cast<CmObject*>(box), static_cast<CmObject*>(plainBox),
                             static_cast<CmObject*>(shared), leaf, sibling})
        if (object) object->releaseRef();
}

TEST_F(NewArchiveTest, TruncatedArchivesFailCleanly)
{
    const Bytes whole = sampleArchive();
    load(whole);
    EXPECT_EQ(readAll(stream), 0);
    // Each length from 0 up to one byte short is tried. At least one of the nine reads must fail
    // then, and since reads go on after a failure, the code also has to stay set to the end.
    for (size_t length = 0; length < whole.size(); ++length)
    {
        load(Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        const int32 code = readAll(stream);
        // A cut at a record boundary reads fine up to there and then misses a tag.
        EXPECT_NE(code, 0) << "cut at " << length;
    }
}

TEST_F(NewArchiveTest, ByteFlippedArchivesFailCleanly)
{
    const Bytes whole = sampleArchive();
    // The spans below are byte positions in exactly this sample. A change to its length moves
    // them, and this check says so before a long row of flips fails.
    ASSERT_EQ(whole.size(), 226u);
    // Damage the format cannot see: class names (a class the reader does not
    // know is skipped, unless something refers back to its object), class
    // versions, the objects' own values, and tags, references and sizes that
    // a flip turns into other valid ones. Every other flip must fail.
    struct Span
    {
        size_t first, last;
        const char* what;
    };
    // Both ends count. An example: CmObject takes bytes 0 to 18, the class record of ArcBox starts
    // at 19 with 4 bytes of tag, 4 of length and 7 of name, so its version is at 34 and 35, the
    // size at 36 to 39 and the marker at 40 to 43. The size is missing from the list, since a flip
    // there must be noticed.
    const Span readable[] = {
        {8, 18, "name and version of the ancestor CmObject"},
        {34, 35, "version of ArcBox"},
        {40, 43, "the box's marker"},
        {60, 62, "version of ArcItem; the low byte of the item's size"},
        {66, 69, "the item's value"},
        {78, 84, "name and version of the unknown class"},
        {89, 96, "the unknown object's value; the plain box's class reference"},
        {101, 109, "the plain box's marker; its item's class reference and size"},
        {113, 116, "the plain box's own item's value"},
        {129, 140, "name and version of the ancestor ArcMiddle"},
        {149, 159, "name and version of the ancestor ArcBase; the leaf's record tag"},
        {167, 176, "name and version of ArcLeaf"},
        {185, 185, "the sibling's record tag"},
        {193, 205, "name and version of ArcSibling"},
        {210, 213, "the second unknown object's class reference"},
        {218, 221, "the second unknown object's value"},
    };
    auto mayRead = [&readable](size_t i)
    {
        for (const Span& span : readable)
            if (i >= span.first && i <= span.last) return true;
        return false;
    };
    // 226 bytes with 4 masks make 904 damaged archives: the whole byte, its top bit, its lowest
    // bit and one in between. A position in the list may still fail; the check is one-sided. Leaks
    // among them show up in TearDown.
    for (size_t i = 0; i < whole.size(); ++i)
        for (uint8 mask : {uint8(0xFF), uint8(0x80), uint8(0x01), uint8(0x40)})
        {
            Bytes damaged = whole;
            damaged[i] ^= mask;
            load(damaged);
            // Neither kind may crash, leak or hang.
            const int32 code = readAll(stream);
            if (!mayRead(i))
            {
                EXPECT_NE(code, 0) << "byte " << i << " flipped with " << int(mask);
            }
        }
}

// ---------------------------------------------------------------------------
// Files in the settings folder

namespace
{

// 128 KB in pieces of a kilobyte, written as an archive writes: many
// writes of its own size. Each piece carries the document's mark, so two
// documents differ everywhere; reading checks every piece.
class ArcBulk : public CmObject
{
public:
    static constexpr int32 kPieces = 128;
    static constexpr int32 kPieceSize = 1024;

    explicit ArcBulk(int32 document) : document(document) {}

    bool writeBinary(FArchive& archive) override
    {
        FStream* stream = archive.getStream();
        if (!stream->writeInt32(document)) return false;
        for (int32 i = 0; i < kPieces; ++i)
        {
            const std::string piece = pieceOf(i);
            if (stream->writeRaw(piece.data(), kPieceSize) != kPieceSize) return false;
        }
        return true;
    }
    bool readBinary(FArchive& archive) override
    {
        FStream* stream = archive.getStream();
        if (!stream->readInt32(document)) return false;
        std::string piece(kPieceSize, '\0');
        // The document number has been read before, and each piece is compared with what that
        // number calls for. A file put together from parts of two saves is refused, even if its
        // length is right.
        for (int32 i = 0; i < kPieces; ++i)
            if (stream->readRaw(piece.data(), kPieceSize) != kPieceSize || piece != pieceOf(i)) return false;
        return true;
    }

    int32 document;

private:
    // Piece 0 is filled with a in document 0 and with b in document 1. The letter repeats after 26
    // pieces, but at the same index two neighbouring documents differ.
    std::string pieceOf(int32 i) const { return std::string(kPieceSize, char('a' + (i + document) % 26)); }
};

// Every standard folder (and the desktop's data and config folders) points
// into a fresh temporary folder while a test runs.
class ArchiveFileTest : public NewArchiveTest
{
protected:
    void SetUp() override
    {
        NewArchiveTest::SetUp();
        ASSERT_FALSE(temp.path.empty());
        root = temp.path;
        settings = root + "/settings";
        contents = root + "/contents";
        std::filesystem::create_directories(contents);
        folders.set(Platform::kSettingsFolder, settings);
        folders.set(Platform::kTemporaryFolder, root + "/temporary");
        folders.set(Platform::kContentsFolder, contents);
        environment.redirect(root, {"XDG_DATA_HOME", "XDG_CONFIG_HOME"});
    }

    void TearDown() override
    {
        folders.restore();
        environment.restore();
        NewArchiveTest::TearDown();
    }

    static void writeFile(const std::string& path, int32 value)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(&value), sizeof(value)); // the host is little-endian
    }

    static Bytes readFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::vector<std::string> settingsEntries() const
    {
        std::vector<std::string> names;
        // With an error code a settings folder that does not exist gives an empty list and no
        // exception, which suits a test of a save that must leave nothing behind.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(settings, ignored))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root, settings, contents;
    QuivraTesting::TempFolder temp{"quivra-archive"};
    QuivraTesting::ScopedStandardFolders folders;
    QuivraTesting::ScopedEnvironment environment;
};

} // namespace

TEST_F(ArchiveFileTest, TheFileTypeOfArchives)
{
    const FFileType& type = FNewArchive::getBinaryFileType();
    EXPECT_TRUE(type.getName() == u"Veltraxon BIN File");
    EXPECT_EQ(type.getMacType(), 0x44415441u); // DATA
    EXPECT_TRUE(type.getDosType() == u"bin");
    EXPECT_TRUE(type.getUnixType() == u"bin");
    EXPECT_TRUE(type.getMimeType().isEmpty());
}

TEST_F(ArchiveFileTest, AnObjectSavedIsLoadedBack)
{
    // The value has four different bytes, so the file shows their order as well: 4, 3, 2, 1 is
    // little-endian. There is no tag or size in it, which means that class and version are not
    // stored and the caller has to know what to load the file into.
    ArcItem item(0x01020304);
    EXPECT_FALSE(FNewArchive::fileExists(u"Item State"));
    ASSERT_TRUE(FNewArchive::saveFile(u"Item State", &item));
    EXPECT_EQ(settingsEntries(), std::vector<std::string>{"Item State.bin"});
    // The object's own data, without a record around it.
    EXPECT_EQ(readFile(settings + "/Item State.bin"), (Bytes{4, 3, 2, 1}));
    EXPECT_TRUE(FNewArchive::fileExists(u"Item State"));

    ArcItem loaded(0);
    EXPECT_TRUE(FNewArchive::loadFile(u"Item State", &loaded));
    EXPECT_EQ(loaded.value, 0x01020304);

    // A name that carries the extension already is not extended again.
    EXPECT_TRUE(FNewArchive::fileExists(u"Item State.bin"));
    EXPECT_TRUE(FNewArchive::removeFile(u"Item State"));
    EXPECT_FALSE(FNewArchive::fileExists(u"Item State"));
    EXPECT_FALSE(FNewArchive::removeFile(u"Item State"));
}

TEST_F(ArchiveFileTest, ASecondSaveReplacesTheFirst)
{
    ArcItem first(1), second(2);
    ASSERT_TRUE(FNewArchive::saveFile(u"State", &first));
    ASSERT_TRUE(FNewArchive::saveFile(u"State", &second));
    EXPECT_EQ(settingsEntries(), std::vector<std::string>{"State.bin"});
    ArcItem loaded(0);
    EXPECT_TRUE(FNewArchive::loadFile(u"State", &loaded));
    EXPECT_EQ(loaded.value, 2);
}

TEST_F(ArchiveFileTest, AFailedSaveLeavesNoFileBehind)
{
    // The object writes four bytes before it refuses, so the save has begun when it fails. Neither
    // the file nor a working copy may remain.
    ArcStubborn stubborn;
    EXPECT_FALSE(FNewArchive::saveFile(u"Broken", &stubborn));
    EXPECT_TRUE(settingsEntries().empty());
    EXPECT_FALSE(FNewArchive::fileExists(u"Broken"));
}

TEST_F(ArchiveFileTest, AFailedSaveKeepsTheLastGoodCopy)
{
    ArcItem good(7);
    ASSERT_TRUE(FNewArchive::saveFile(u"Kept", &good));
    const Bytes before = readFile(settings + "/Kept.bin");
    ArcStubborn stubborn;
    EXPECT_FALSE(FNewArchive::saveFile(u"Kept", &stubborn));
    EXPECT_EQ(settingsEntries(), std::vector<std::string>{"Kept.bin"});
    EXPECT_EQ(readFile(settings + "/Kept.bin"), before);
}

TEST_F(ArchiveFileTest, ASaveWhoseBytesCannotReachTheDiskKeepsTheLastGoodCopy)
{
    ArcItem good(7);
    ASSERT_TRUE(FNewArchive::saveFile(u"Kept", &good));
    const Bytes before = readFile(settings + "/Kept.bin");
    // A file-size limit makes the disk look full: the object fits the stream's
    // buffer, so only the flush at the end can fail.
    ArcBulk bulk(0);
    // Starts as true, so the check after the block can only pass if saveFile really answered
    // false.
    bool saved = true;
    {
        // Going over the file-size limit raises SIGXFSZ, whose default action ends the process.
        // Ignored, it turns into a write that fails, which the program sees much as it would a
        // full disk.
        const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit limited = previous;
        // Just the soft limit is lowered. The hard limit stays, so the old value can be set again
        // without special rights. The new copy has 4 + 4000 bytes and does not fit into 100.
        limited.rlim_cur = 100;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        // Bytes of the new copy that stay in the buffer until the close.
        class Padded : public ArcItem
        {
        public:
            using ArcItem::ArcItem;
            bool writeBinary(FArchive& archive) override
            {
                const std::string padding(4000, 'p');
                return ArcItem::writeBinary(archive) &&
                       archive.getStream()->writeRaw(padding.data(), 4000) == 4000;
            }
        } padded(9);
        // The limit and the signal action are put back right after the save and before the checks,
        // since both apply to the whole process and would hit the files of later tests.
        saved = FNewArchive::saveFile(u"Kept", &padded);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousSignal);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(settings + "/Kept.bin"), before);
    EXPECT_EQ(settingsEntries(), std::vector<std::string>{"Kept.bin"});
    ASSERT_TRUE(FNewArchive::saveFile(u"Kept", &bulk));
    EXPECT_EQ(settingsEntries(), std::vector<std::string>{"Kept.bin"});
}

TEST_F(ArchiveFileTest, SavesKilledHalfwayLeaveTheOldOrTheNewFile)
{
    // The two complete files are taken as samples first. After a kill the file has to match one of
    // them; a mixture of both or a short file is a fault.
    std::vector<std::string> documents;
    for (int32 document : {0, 1})
    {
        ArcBulk bulk(document);
        ASSERT_TRUE(FNewArchive::saveFile(u"Bulk", &bulk));
        documents.push_back(QuivraTesting::readFile(settings + "/Bulk.bin"));
    }
    ASSERT_NE(documents[0], documents[1]);

    QuivraTesting::SavedFileCheck check(settings + "/Bulk.bin", documents, {"Bulk.bin.saving"});
    int loads = 0;
    QuivraTesting::KillWhileSaving killing;
    killing.save = [](int n)
    {
        ArcBulk bulk(n % 2);
        return FNewArchive::saveFile(u"Bulk", &bulk);
    };
    killing.inspect = [&]
    {
        std::string fault = check();
        // A half-written copy beside the file is never loaded in its place.
        if (fault.empty() && check.lastHadTemporary && loads < 5)
        {
            ++loads;
            // The object starts with the number -1, which is neither document, so what it holds
            // afterwards comes from the file. After five such loads the comparison of bytes goes
            // on alone.
            ArcBulk loaded(-1);
            if (!FNewArchive::loadFile(u"Bulk", &loaded)) fault = "the file does not load";
        }
        return fault;
    };
    const auto report = killing.run();
    QuivraTesting::expectEveryKillLeftAWholeFile(killing, report, check, loads);

    ArcBulk bulk(0);
    ASSERT_TRUE(FNewArchive::saveFile(u"Bulk", &bulk));
    EXPECT_EQ(settingsEntries(), std::vector<std::string>{"Bulk.bin"});
}

TEST_F(ArchiveFileTest, LoadingFallsBackToTheShippedCopy)
{
    writeFile(contents + "/Defaults.bin", 55);
    ArcItem loaded(0);
    EXPECT_TRUE(FNewArchive::loadFile(u"Defaults", &loaded));
    EXPECT_EQ(loaded.value, 55);
    EXPECT_FALSE(FNewArchive::fileExists(u"Defaults")); // only the settings folder counts

    // The user's own copy comes first.
    ArcItem own(66);
    // The save goes to the settings folder, so both files exist now. loadFile looks there before
    // it turns to the shipped copy, and 66 comes back instead of 55.
    ASSERT_TRUE(FNewArchive::saveFile(u"Defaults", &own));
    EXPECT_TRUE(FNewArchive::loadFile(u"Defaults", &loaded));
    EXPECT_EQ(loaded.value, 66);
}

TEST_F(ArchiveFileTest, LoadingWithoutAFileLeavesTheObjectAlone)
{
    ArcItem untouched(9);
    // The object is not reset when no file is found, so a caller can fill in its defaults first
    // and then try to load.
    EXPECT_FALSE(FNewArchive::loadFile(u"Missing", &untouched));
    EXPECT_EQ(untouched.value, 9);
    EXPECT_FALSE(FNewArchive::loadFile(nullptr, &untouched));
    EXPECT_FALSE(FNewArchive::saveFile(u"Missing", nullptr));
}

TEST_F(ArchiveFileTest, LoadingAnswersWhatTheObjectsLoadAnswers)
{
    // The file is found and its four bytes are read, but the object turns the value down. loadFile
    // passes that answer on and does not take a file that was found for success.
    writeFile(settings + "/Refused.bin", ArcItem::kFailsToLoad);
    ArcItem item(0);
    EXPECT_FALSE(FNewArchive::loadFile(u"Refused", &item));
}
