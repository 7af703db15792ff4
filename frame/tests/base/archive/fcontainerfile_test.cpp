/*
 * Tests FContainerFile, which stores named root objects in a RIFF file. Each root becomes a ROOT
 * chunk with its name and class, followed by an ARCH chunk with the object as an archive. Reading
 * goes in two steps: read walks the chunks and notes what is there, and getRoot later loads one
 * object on request. Besides round trips, the tests build files by hand through the small chunk
 * writers, with foreign chunks, wrong classes and sizes that do not fit, and check how far the
 * reader gets.
 */
#include "base/archive/fcontainerfile.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/trees/fnode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

constexpr int32 kForm = 0x504F4F4C; // 'POOL'
// Where the 32-bit size stands in the header, between the RIFF id and the form type. It counts the
// bytes behind the 12 of the header.
constexpr int32 kHeaderSizeOffset = 4;

// A root object with one value that counts how often it is read.
class ContainerTestRoot : public CmObject
{
    CM_DECLARE_CLASS(ContainerTestRoot, CmObject)

    explicit ContainerTestRoot(int32 value = 0) : value(value) {}

    bool writeBinary(FArchive& archive) override
    {
        return !failWrite && archive.getStream()->writeInt32(value);
    }
    bool readBinary(FArchive& archive) override
    {
        ++reads;
        return archive.getStream()->readInt32(value);
    }

    int32 value;
    bool failWrite = false;
    static inline int32 reads = 0;
};
CM_IMPLEMENT_CLASS(ContainerTestRoot, CmObject, 1);

// Reads in the byte order set on the stream and puts the position back, so it can look into a file
// between two steps of a test.
int32 int32At(FMemoryStream& stream, int64 offset)
{
    int64 back = stream.tell();
    stream.seek(offset, 0);
    int32 value = 0;
    EXPECT_TRUE(stream.readInt32(value));
    stream.seek(back, 0);
    return value;
}

// Writes a ROOT chunk by hand: two length-prefixed texts, or whatever the
// lengths say.
void writeRootChunk(FRiffFile& file, FStream& stream, const std::string& name, const std::string& className)
{
    ASSERT_TRUE(file.beginChunk(FContainerFile::kRootId));
    stream.writeInt32(static_cast<int32>(name.size()));
    stream.writeRaw(name.data(), static_cast<int64>(name.size()));
    stream.writeInt32(static_cast<int32>(className.size()));
    stream.writeRaw(className.data(), static_cast<int64>(className.size()));
    ASSERT_TRUE(file.endChunk());
}

void writeArchChunk(FRiffFile& file, FStream& stream, CmObject* object)
{
    ASSERT_TRUE(file.beginChunk(FContainerFile::kArchId));
    // The archive begins at the first byte of the chunk's content, so the offsets inside it count
    // from there and the object can be read wherever the chunk ends up in the file.
    FNewArchive archive(&stream, true);
    ASSERT_TRUE(archive.writeObject(object, true));
    ASSERT_TRUE(file.endChunk());
}

void finish(FMemoryStream& stream)
{
    // Fills in what was not known when the form was begun: a file of 60 bytes gets the size 48.
    // The position goes back to the end, where the chunk writers left it.
    int64 end = stream.getSize();
    stream.seek(kHeaderSizeOffset, 0);
    stream.writeInt32(static_cast<int32>(end - 12));
    stream.seek(end, 0);
}

class FContainerFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stream.setByteOrder(1);
        ContainerTestRoot::reads = 0;
    }

    FMemoryStream stream;
};

TEST_F(FContainerFileTest, FileWithoutRootsIsTheHeaderAlone)
{
    FContainerFile file(&stream);
    ASSERT_TRUE(file.write(kForm));
    EXPECT_EQ(stream.getSize(), 12);
    EXPECT_EQ(int32At(stream, 0), static_cast<int32>(FRiffFile::kRiffId));
    EXPECT_EQ(int32At(stream, 4), 0);
    EXPECT_EQ(int32At(stream, 8), kForm);
    EXPECT_EQ(std::memcmp(stream.getData(), "RIFF\0\0\0\0POOL", 12), 0);

    FContainerFile reader(&stream);
    EXPECT_TRUE(reader.read(kForm));
    EXPECT_EQ(reader.countRoots(), 0);
    EXPECT_EQ(reader.getRoot("Pool1"), nullptr);
}

TEST_F(FContainerFileTest, RootsRoundTripInEitherByteOrder)
{
    for (uint16 order : {0, 1})
    {
        FMemoryStream file;
        file.setByteOrder(order);
        ContainerTestRoot first(11);
        ContainerTestRoot second(22);
        {
            FContainerFile writer(&file);
            EXPECT_TRUE(writer.addRoot("First", &first));
            EXPECT_TRUE(writer.addRoot("Second", &second));
            EXPECT_EQ(writer.getRoot("Second"), &second);
            ASSERT_TRUE(writer.write(kForm));
            // The writer still holds both roots at this point, so a count of 1 means that addRoot
            // takes no reference. The caller has to keep the objects alive until the file is
            // written.
            EXPECT_EQ(first.getRefCount(), 1);
        }
        EXPECT_EQ(int32At(file, 4), file.getSize() - 12);

        FContainerFile reader(&file);
        ASSERT_TRUE(reader.read(kForm)) << order;
        ASSERT_EQ(reader.countRoots(), 2);
        const FContainerFile::RootElt* entry = reader.getRootElt(1);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->name == "Second");
        EXPECT_TRUE(entry->className == "ContainerTestRoot");
        // read notes names, classes and offsets and leaves the object null. The first getRoot
        // makes it, so a reader pays for the roots it asks for.
        EXPECT_EQ(entry->object, nullptr);
        EXPECT_GT(entry->offset, 12);
        EXPECT_EQ(reader.getRootElt(2), nullptr);
        EXPECT_EQ(reader.indexOfRoot("First"), 0);
        EXPECT_EQ(reader.indexOfRoot("first"), -1);
        EXPECT_EQ(reader.indexOfRoot(nullptr), -1);

        // Read out of order: each object comes from its own ARCH chunk.
        auto* readSecond = static_cast<ContainerTestRoot*>(reader.getRoot("Second"));
        auto* readFirst = static_cast<ContainerTestRoot*>(reader.getRoot("First"));
        ASSERT_NE(readSecond, nullptr);
        ASSERT_NE(readFirst, nullptr);
        EXPECT_EQ(readSecond->value, 22);
        EXPECT_EQ(readFirst->value, 11);
        // The objects are the caller's: clearing the roots leaves them alone.
        reader.clearRoots();
        EXPECT_EQ(reader.countRoots(), 0);
        EXPECT_EQ(readFirst->getRefCount(), 1);
        readFirst->releaseRef();
        readSecond->releaseRef();
    }
}

TEST_F(FContainerFileTest, RootChunkSizeCountsItsTwoTexts)
{
    FNode node("Pool", nullptr);
    FContainerFile writer(&stream);
    writer.addRoot("Pool1", &node);
    ASSERT_TRUE(writer.write(kForm));
    EXPECT_EQ(int32At(stream, 12), FContainerFile::kRootId);
    // The content is a length and a text, twice. It starts at 20: length at 20, Pool1 at 24,
    // length at 29, FNode at 33. It ends at 20 + 18 = 38, where the next chunk begins.
    EXPECT_EQ(int32At(stream, 16), 4 + 5 + 4 + 5);
    EXPECT_EQ(int32At(stream, 20), 5);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(stream.getData()) + 24, "Pool1", 5), 0);
    EXPECT_EQ(int32At(stream, 29), 5);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(stream.getData()) + 33, "FNode", 5), 0);
    // The ARCH chunk follows at once, its size the rest of the file.
    EXPECT_EQ(int32At(stream, 38), FContainerFile::kArchId);
    EXPECT_EQ(int32At(stream, 42), stream.getSize() - 46);

    FContainerFile reader(&stream);
    ASSERT_TRUE(reader.read(kForm));
    EXPECT_EQ(reader.getRootElt(0)->offset, 38);
    CmObject* object = reader.getRoot("Pool1");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isTypeOf("FNode"));
    object->releaseRef();
}

TEST_F(FContainerFileTest, AnotherFormTypeIsRefusedBeforeAnyChunk)
{
    ContainerTestRoot root(5);
    FContainerFile writer(&stream);
    writer.addRoot("Pool1", &root);
    ASSERT_TRUE(writer.write(kForm));

    FContainerFile reader(&stream);
    // A root from before the read. It is gone although the read is refused, so a reader does not
    // mix old roots with those of a new file. The position of 12 shows that reading stopped behind
    // the header.
    reader.addRoot("Stale", &root);
    EXPECT_FALSE(reader.read(0x4F544852));
    EXPECT_EQ(reader.countRoots(), 0);
    EXPECT_EQ(stream.tell(), 12);

    // Nor is a stream that is no chunk file.
    FMemoryStream other;
    other.writeInt32(0x12345678);
    FContainerFile foreign(&other);
    EXPECT_FALSE(foreign.read(kForm));
}

TEST_F(FContainerFileTest, MissingAndRepeatedNames)
{
    ContainerTestRoot first(1);
    ContainerTestRoot second(2);
    FContainerFile writer(&stream);
    // Names need not be unique when roots are added. A search by name answers the first match, so
    // the second root can be told apart by its index but not by its name.
    writer.addRoot("Same", &first);
    writer.addRoot("Same", &second);
    ASSERT_TRUE(writer.write(kForm));

    FContainerFile reader(&stream);
    ASSERT_TRUE(reader.read(kForm));
    EXPECT_EQ(reader.getRoot("Absent"), nullptr);
    EXPECT_EQ(reader.getRoot(nullptr), nullptr);
    auto* object = static_cast<ContainerTestRoot*>(reader.getRoot("Same"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->value, 1);
    object->releaseRef();
}

TEST_F(FContainerFileTest, GetRootReadsTheArchChunkOnce)
{
    ContainerTestRoot root(42);
    FContainerFile writer(&stream);
    writer.addRoot("Pool1", &root);
    ASSERT_TRUE(writer.write(kForm));

    FContainerFile reader(&stream);
    ASSERT_TRUE(reader.read(kForm));
    EXPECT_EQ(ContainerTestRoot::reads, 0);
    CmObject* first = reader.getRoot("Pool1");
    CmObject* again = reader.getRoot("Pool1");
    ASSERT_NE(first, nullptr);
    // The second call answers the kept object and adds no reference: the count is 1 after two
    // calls. One release is therefore right, and a caller that releases once per call would
    // release too often.
    EXPECT_EQ(first, again);
    EXPECT_EQ(ContainerTestRoot::reads, 1);
    EXPECT_EQ(first->getRefCount(), 1);
    first->releaseRef();
}

TEST_F(FContainerFileTest, UnknownChunksBetweenPairsAreSkipped)
{
    ContainerTestRoot a(1);
    ContainerTestRoot b(2);
    FRiffFile file(&stream);
    ASSERT_TRUE(file.beginForm(kForm));
    writeRootChunk(file, stream, "A", "ContainerTestRoot");
    writeArchChunk(file, stream, &a);
    // Ten bytes of content and then an empty chunk: the skip has to go by the stored size, and a
    // size of 0 has to count as valid.
    ASSERT_TRUE(file.beginChunk(0x4A554E4B)); // 'JUNK'
    stream.writeRaw("0123456789", 10);
    ASSERT_TRUE(file.endChunk());
    ASSERT_TRUE(file.beginChunk(0x454D5054)); // empty
    ASSERT_TRUE(file.endChunk());
    writeRootChunk(file, stream, "B", "ContainerTestRoot");
    writeArchChunk(file, stream, &b);
    finish(stream);

    FContainerFile reader(&stream);
    ASSERT_TRUE(reader.read(kForm));
    ASSERT_EQ(reader.countRoots(), 2);
    auto* readB = static_cast<ContainerTestRoot*>(reader.getRoot("B"));
    ASSERT_NE(readB, nullptr);
    EXPECT_EQ(readB->value, 2);
    readB->releaseRef();
}

TEST_F(FContainerFileTest, RootChunkWithMoreThanItsTextsStillFindsItsObject)
{
    ContainerTestRoot a(7);
    FRiffFile file(&stream);
    ASSERT_TRUE(file.beginForm(kForm));
    ASSERT_TRUE(file.beginChunk(FContainerFile::kRootId));
    stream.writeInt32(1);
    stream.writeRaw("A", 1);
    stream.writeInt32(17);
    stream.writeRaw("ContainerTestRoot", 17);
    // The size of the chunk is 4 + 1 + 4 + 17 + 4 = 30, of which the two texts use 26. The object
    // is found at the end of the chunk, not at the end of the texts.
    stream.writeInt32(0x7E7E7E7E); // a field this reader does not know
    ASSERT_TRUE(file.endChunk());
    writeArchChunk(file, stream, &a);
    finish(stream);

    FContainerFile reader(&stream);
    ASSERT_TRUE(reader.read(kForm));
    auto* object = static_cast<ContainerTestRoot*>(reader.getRoot("A"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->value, 7);
    object->releaseRef();
}

TEST_F(FContainerFileTest, ObjectOfAnotherClassThanNamedIsRefused)
{
    FNode node("Node", nullptr);
    FRiffFile file(&stream);
    ASSERT_TRUE(file.beginForm(kForm));
    // Both chunks are well formed, but the ROOT chunk names one class and the archive holds
    // another. The name in the ROOT chunk decides what getRoot accepts.
    writeRootChunk(file, stream, "A", "ContainerTestRoot");
    writeArchChunk(file, stream, &node);
    finish(stream);

    FContainerFile reader(&stream);
    ASSERT_TRUE(reader.read(kForm));
    EXPECT_EQ(reader.getRoot("A"), nullptr);
}

// Crafted ROOT chunks whose text lengths do not fit: refused without reading
// or reserving what they claim.
TEST_F(FContainerFileTest, TextLengthsAreBoundedByTheChunk)
{
    struct Case
    {
        const char* what;
        int32 chunkSize;
        int32 nameLength;
        int32 classLength;
    };
    const Case cases[] = {
        {"name past the chunk", 20, 0x7FFFFFF0, 3}, {"negative name", 20, -5, 3},
        {"class past the chunk", 20, 1, 100},       {"negative class", 20, 1, -1},
        {"no room for the class length", 6, 1, 0},  {"chunk larger than the data", 0x7FFFFFF0, 0x7FFFFF00, 0},
    };
    for (const Case& test : cases)
    {
        FMemoryStream crafted;
        crafted.setByteOrder(1);
        ContainerTestRoot good(3);
        FRiffFile file(&crafted);
        ASSERT_TRUE(file.beginForm(kForm));
        writeRootChunk(file, crafted, "Good", "ContainerTestRoot");
        writeArchChunk(file, crafted, &good);
        // Each case has the same layout of 24 bytes behind the chunk header; the numbers alone
        // vary. With a chunk size of 20 and a name of 1, 20 - 4 - 1 - 4 = 11 bytes are left for
        // the class name, so 100 does not fit. With a size of 6 one byte is left where the class
        // length needs 4.
        crafted.writeInt32(FContainerFile::kRootId);
        crafted.writeInt32(test.chunkSize);
        crafted.writeInt32(test.nameLength);
        crafted.writeRaw("N", 1);
        crafted.writeInt32(test.classLength);
        crafted.writeRaw("ClassClassClass", 15);
        finish(crafted);

        FContainerFile reader(&crafted);
        EXPECT_FALSE(reader.read(kForm)) << test.what;
        // What was read before stays usable.
        ASSERT_EQ(reader.countRoots(), 1) << test.what;
        auto* object = static_cast<ContainerTestRoot*>(reader.getRoot("Good"));
        ASSERT_NE(object, nullptr) << test.what;
        EXPECT_EQ(object->value, 3);
        object->releaseRef();
    }
}

TEST_F(FContainerFileTest, SizesThatDoNotAddUpEndInFalse)
{
    ContainerTestRoot root(1);
    FContainerFile writer(&stream);
    writer.addRoot("A", &root);
    ASSERT_TRUE(writer.write(kForm));
    int32 size = int32At(stream, 4);

    // A header size beyond the chunks: read on until no header can be read.
    stream.seek(4, 0);
    // The true size plus 100: after the last chunk 100 bytes seem to be left, and the next chunk
    // header cannot be read.
    stream.writeInt32(size + 100);
    FContainerFile longer(&stream);
    EXPECT_FALSE(longer.read(kForm));
    EXPECT_EQ(longer.countRoots(), 1);

    // A header size that falls inside a chunk never comes out at exactly 0.
    stream.seek(4, 0);
    stream.writeInt32(size - 3);
    FContainerFile shorter(&stream);
    EXPECT_FALSE(shorter.read(kForm));

    // A negative chunk size would step back for ever.
    FMemoryStream looping;
    FRiffFile file(&looping);
    ASSERT_TRUE(file.beginForm(kForm, 100));
    looping.writeInt32(0x4A554E4B);
    // A header of 8 bytes and a size of -8 add up to a step of 0, so the same header would come
    // round again.
    looping.writeInt32(-8);
    looping.writeInt32(0);
    FContainerFile reader(&looping);
    EXPECT_FALSE(reader.read(kForm));
}

TEST_F(FContainerFileTest, WriteFailsWhenAnObjectCannotBeWritten)
{
    ContainerTestRoot root(1);
    root.failWrite = true;
    FContainerFile writer(&stream);
    writer.addRoot("A", &root);
    EXPECT_FALSE(writer.write(kForm));

    FContainerFile none(nullptr);
    EXPECT_FALSE(none.write(kForm));
    EXPECT_FALSE(none.read(kForm));
}

TEST_F(FContainerFileTest, NullObjectRootReadsBackAsNothing)
{
    FContainerFile writer(&stream);
    // A root without an object is allowed and keeps its place in the file. getRoot answers null
    // for it just as for an unknown name, so the count is what tells them apart.
    EXPECT_TRUE(writer.addRoot("Empty", nullptr));
    EXPECT_EQ(writer.getRoot("Empty"), nullptr);
    ASSERT_TRUE(writer.write(kForm));
    // Its ROOT chunk carries an empty class name.
    EXPECT_EQ(int32At(stream, 16), 4 + 5 + 4);

    FContainerFile reader(&stream);
    ASSERT_TRUE(reader.read(kForm));
    ASSERT_EQ(reader.countRoots(), 1);
    EXPECT_EQ(reader.getRoot("Empty"), nullptr);
}

} // namespace
