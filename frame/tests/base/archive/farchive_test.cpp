#include "base/archive/fnewarchive.h"

#include "base/streams/fmemorystream.h"
#include "base/object/cmobject.h"

#include <gtest/gtest.h>

namespace
{

// A node with a value and an optional link to another node, written as a
// shared object record so that graphs with cycles come back whole.
class ArchiveTestNode : public CmObject
{
    CM_DECLARE_CLASS(ArchiveTestNode, CmObject)

    explicit ArchiveTestNode(int32 value = 0) : value(value) { ++live; }
    ArchiveTestNode(const ArchiveTestNode& other) : CmObject(other), value(other.value) { ++live; }
    ~ArchiveTestNode() override
    {
        if (link) link->releaseRef();
        --live;
    }

    void setLink(ArchiveTestNode* node)
    {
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
        versionSeen = archive.getClassVersion();
        if (!archive.getStream()->readInt32(value)) return false;
        if (value < 0) return false; // stands for data that cannot be read
        if (value == 999)            // reads one value too many: the block is left short
        {
            int32 extra = 0;
            archive.getStream()->readInt32(extra);
        }
        CmObject* object = archive.readObject("ArchiveTestNode", true);
        link = static_cast<ArchiveTestNode*>(object);
        return object != nullptr || archive.getError() == 0;
    }

    int32 value;
    ArchiveTestNode* link = nullptr;
    uint16 versionSeen = 0;
    static inline int32 live = 0;
};
CM_IMPLEMENT_CLASS(ArchiveTestNode, CmObject, 7);

// Registered without a create function: it can be written, not read.
class ArchiveTestAbstract : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(ArchiveTestAbstract, CmObject)
};
CM_IMPLEMENT_ABSTRACT_CLASS(ArchiveTestAbstract, CmObject, 1);

// Refuses to write itself.
class ArchiveTestStubborn : public CmObject
{
    CM_DECLARE_CLASS(ArchiveTestStubborn, CmObject)
    ArchiveTestStubborn() = default;
    ArchiveTestStubborn(const ArchiveTestStubborn&) = default;
    bool writeBinary(FArchive&) override { return false; }
};
CM_IMPLEMENT_CLASS(ArchiveTestStubborn, CmObject, 1);

using Node = ArchiveTestNode;

class ArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override { liveBefore = Node::live; }
    void TearDown() override { EXPECT_EQ(Node::live, liveBefore) << "nodes leaked or freed twice"; }

    FMemoryStream stream;
    int32 liveBefore = 0;
};

} // namespace

TEST_F(ArchiveTest, ObjectsRoundTripWithTheirVersion)
{
    {
        Node node(5);
        FNewArchive out(&stream, true);
        EXPECT_TRUE(out.writeObject(&node, false));
        EXPECT_TRUE(out.writeObject(nullptr, false));
        EXPECT_EQ(out.getError(), 0);
    }
    stream.rewind();
    FNewArchive in(&stream, false);
    auto* node = static_cast<Node*>(in.readObject("ArchiveTestNode", false));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, 5);
    EXPECT_EQ(node->versionSeen, 7);
    EXPECT_EQ(node->getRefCount(), 1);
    node->releaseRef();
    EXPECT_EQ(in.readObject(nullptr, false), nullptr); // the null record
    EXPECT_EQ(in.getError(), 0);
    EXPECT_EQ(stream.tell(), stream.getSize()); // the stream stands behind the records
}

TEST_F(ArchiveTest, SharedObjectsBecomeReferences)
{
    int64 twiceSize = 0;
    {
        Node node(3);
        FMemoryStream unshared;
        FNewArchive plain(&unshared, true);
        plain.writeObject(&node, false);
        plain.writeObject(&node, false);
        twiceSize = unshared.getSize();

        FNewArchive out(&stream, true);
        EXPECT_TRUE(out.writeObject(&node, true));
        EXPECT_TRUE(out.writeObject(&node, true));
        EXPECT_LT(stream.getSize(), twiceSize);
    }
    stream.rewind();
    FNewArchive in(&stream, false);
    CmObject* first = in.readObject(nullptr, true);
    CmObject* second = in.readObject(nullptr, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    first->releaseRef();
    second->releaseRef();
}

TEST_F(ArchiveTest, CyclesComeBackWhole)
{
    {
        auto* a = new Node(1);
        auto* b = new Node(2);
        a->setLink(b);
        b->setLink(a);
        FNewArchive out(&stream, true);
        EXPECT_TRUE(out.writeObject(a, true));
        b->setLink(nullptr); // break the cycle so both can go
        a->releaseRef();
        b->releaseRef();
    }
    stream.rewind();
    {
        FNewArchive in(&stream, false);
        auto* a = static_cast<Node*>(in.readObject("ArchiveTestNode", true));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->link, nullptr);
        EXPECT_EQ(a->link->value, 2);
        EXPECT_EQ(a->link->link, a);
        a->link->setLink(nullptr);
        a->releaseRef();
    }
}

TEST_F(ArchiveTest, ATableKeepsWrittenObjectsApart)
{
    // A shared object freed while the archive is open must not have its
    // address taken for a later object.
    FNewArchive out(&stream, true);
    auto* first = new Node(1);
    out.writeObject(first, true);
    first->releaseRef();
    auto* second = new Node(2);
    out.writeObject(second, true);
    second->releaseRef();
    stream.rewind();
    FNewArchive in(&stream, false);
    auto* a = static_cast<Node*>(in.readObject(nullptr, true));
    auto* b = static_cast<Node*>(in.readObject(nullptr, true));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->value, 1);
    EXPECT_EQ(b->value, 2);
    a->releaseRef();
    b->releaseRef();
}

TEST_F(ArchiveTest, AClassThatCannotBeMadeGivesMinus98AndIsSkipped)
{
    {
        ArchiveTestAbstract abstract;
        Node after(8);
        FNewArchive out(&stream, true);
        EXPECT_TRUE(out.writeObject(&abstract, false));
        EXPECT_TRUE(out.writeObject(&after, false));
    }
    stream.rewind();
    FNewArchive in(&stream, false);
    EXPECT_EQ(in.readObject(nullptr, false), nullptr);
    EXPECT_EQ(in.getError(), -98);
    // Recoverable: the stream stands behind the record.
    in.clearError();
    auto* node = static_cast<Node*>(in.readObject(nullptr, false));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, 8);
    node->releaseRef();
}

TEST_F(ArchiveTest, AFailedReadGivesMinus97AndLeavesTheStreamBehindTheBlock)
{
    {
        Node bad(-1);
        Node greedy(999); // reads into the next record unless the block is enforced
        Node after(4);
        FNewArchive out(&stream, true);
        out.writeObject(&bad, false);
        out.writeObject(&greedy, false);
        out.writeObject(&after, false);
    }
    stream.rewind();
    FNewArchive in(&stream, false);
    EXPECT_EQ(in.readObject(nullptr, false), nullptr);
    EXPECT_EQ(in.getError(), -97);
    in.clearError();
    // Whatever a reader takes from its block, the next record starts behind it.
    auto* greedy = static_cast<Node*>(in.readObject(nullptr, false));
    if (greedy) greedy->releaseRef();
    in.clearError();
    auto* node = static_cast<Node*>(in.readObject(nullptr, false));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, 4);
    node->releaseRef();
}

TEST_F(ArchiveTest, AWrongClassGivesMinus100AndReleasesTheObject)
{
    {
        Node node(1);
        FNewArchive out(&stream, true);
        out.writeObject(&node, false);
    }
    stream.rewind();
    FNewArchive in(&stream, false);
    EXPECT_EQ(in.readObject("FStream", false), nullptr);
    EXPECT_EQ(in.getError(), -100);
}

TEST_F(ArchiveTest, AnObjectThatCannotBeWrittenGivesMinus98)
{
    ArchiveTestStubborn stubborn;
    FNewArchive out(&stream, true);
    EXPECT_FALSE(out.writeObject(&stubborn, false));
    EXPECT_EQ(out.getError(), -98);
    // With an error set nothing more is written.
    int64 size = stream.getSize();
    Node node(1);
    EXPECT_FALSE(out.writeObject(&node, false));
    EXPECT_EQ(stream.getSize(), size);
    out.clearError();
    EXPECT_TRUE(out.writeObject(&node, false));
}

TEST_F(ArchiveTest, AStreamFailureReadsAsMinus99)
{
    const uint8 bytes[] = {1};
    FMemoryStream shortStream(bytes, 1);
    FNewArchive in(&shortStream, false);
    EXPECT_EQ(in.readObject(nullptr, false), nullptr);
    EXPECT_EQ(in.getError(), -99);
    in.clearError();
    EXPECT_EQ(in.getError(), 0);
    EXPECT_FALSE(shortStream.hasFailed());

    FNewArchive other(&stream, false);
    stream.writeInt16(0);
    stream.rewind();
    int32 unused = 0;
    stream.readInt32(unused); // fails: only two bytes
    EXPECT_EQ(other.getError(), -99);
}

TEST_F(ArchiveTest, CorruptRecordsAreRefused)
{
    struct Case
    {
        const char* what;
        int16 tag;
        int32 value;
    };
    for (const Case& c :
         {Case{"unknown tag", 9, 0}, Case{"reference to nothing", 3, 0}, Case{"negative reference", 3, -5},
          Case{"empty name", 1, 0}, Case{"huge name", 1, 0x7fffffff}})
    {
        FMemoryStream bad;
        bad.writeInt16(c.tag);
        bad.writeInt32(c.value);
        bad.rewind();
        FNewArchive in(&bad, false);
        EXPECT_EQ(in.readObject(nullptr, true), nullptr) << c.what;
        EXPECT_EQ(in.getError(), -97) << c.what;
    }
}

TEST_F(ArchiveTest, DirectionIsChecked)
{
    FNewArchive in(&stream, false);
    Node node(1);
    EXPECT_FALSE(in.writeObject(&node, false));
    EXPECT_EQ(stream.getSize(), 0);
    FNewArchive out(&stream, true);
    EXPECT_EQ(out.readObject(nullptr, false), nullptr);
    EXPECT_TRUE(out.isWriting());
    EXPECT_EQ(out.getStream(), &stream);
}
