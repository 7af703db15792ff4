/*
 * Checks the preset container: a 48-byte header, the chunks, then a directory that starts with
 * "List" and ends with its last entry's offset and size, eight bytes each. Presets are written
 * from a small fake effect and compared with stored files, or read from stored files into fake
 * plug-in objects that count their calls. Damaged files are made by patching bytes at known
 * offsets. Reading the directory has to come before anything that uses its entries, and after a
 * chunk is changed the directory is written again behind it.
 */
#include "audio/plugins/interface/qebpluginhelpers.h"
#include "audio/plugins/interface/qebpresetfile.h"
#include "base/streams/fmemorystream.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// The class identifier written into the presets here. The readable stored files carry the same
// one, so changing it means making those files anew.
const FUID kClass(0x11111111, 0x22222222, 0x33333333, 0x44444444);

// Looks in the "data" folder beside this source file. Binary mode keeps the bytes as they are, and
// a file that can't be opened gives an empty string and not an error.
std::string fixture(const char* name)
{
    std::ifstream file((QuivraTesting::sourcePath(__FILE__).parent_path() / "data" / name).string(),
                       std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The caller owns the returned stream and ends it with releaseRef.
FMemoryStream* streamOf(const std::string& bytes)
{
    auto* stream = new FMemoryStream;
    stream->write(bytes.data(), static_cast<int32>(bytes.size()), nullptr);
    // Writing leaves the position at the end, so it is set back to let readers start at byte 0.
    stream->seek(0, 0, nullptr);
    return stream;
}

// Learns the length by seeking to the end, then reads everything from the start. The stream's
// position is moved, so a test must not count on it afterwards.
std::string contentOf(FMemoryStream* stream)
{
    int64 end = 0;
    stream->seek(0, 2, &end);
    std::string bytes(static_cast<size_t>(end), '\0');
    stream->seek(0, 0, nullptr);
    stream->read(bytes.data(), static_cast<int32>(end), nullptr);
    return bytes;
}

// Keeps one float as its state; counts the calls that reach it.
class StateEffect : public AudioEffect
{
public:
    // Writes the four bytes of the float as they lie in memory. A short write counts as a failure
    // even if the stream reports success.
    tresult saveState(IBStream* stream) override
    {
        int32 written = 0;
        return stream->write(&value, 4, &written) == kResultOk && written == 4 ? kResultOk : kResultFalse;
    }
    tresult loadState(IBStream* stream) override
    {
        // Counted before anything can fail, so an unchanged counter proves that the call never
        // arrived.
        ++loads;
        // Reads all it can: the window ends with the chunk.
        char bytes[64];
        int32 got = 0;
        // Asks for 64 bytes although the state has four. The count that comes back shows where the
        // window given to the plug-in ends, and a short read is expected, so the result is not
        // looked at.
        stream->read(bytes, sizeof(bytes), &got);
        readBytes = got;
        if (got < 4) return kResultFalse;
        std::memcpy(&value, bytes, 4);
        return kResultOk;
    }
    float value = 0.5f;
    int loads = 0;
    int32 readBytes = 0;
};

class StateController : public EditController
{
public:
    // Receives the same component bytes that loadState has already consumed. It can only succeed
    // if the stream is set back to the start of the chunk in between.
    tresult syncFromComponentState(IBStream* stream) override
    {
        ++syncs;
        int32 got = 0;
        return stream->read(&value, 4, &got) == kResultOk && got == 4 ? kResultOk : kResultFalse;
    }
    tresult loadControllerState(IBStream*) override
    {
        ++loads;
        return kResultOk;
    }
    float value = 0.0f;
    int syncs = 0;
    int loads = 0;
};

TEST(PresetFile, WritesTheGoldenFile)
{
    auto* effect = new StateEffect;
    auto* stream = new FMemoryStream;
    ASSERT_TRUE(PresetFile::writePresetFile(stream, kClass, effect));
    EXPECT_EQ(contentOf(stream), fixture("minimal.qebpreset"));
    stream->releaseRef();

    // With meta information of size -1: the text without its terminator.
    stream = new FMemoryStream;
    ASSERT_TRUE(PresetFile::writePresetFile(stream, kClass, effect, nullptr, "<MetaInfo/>", -1));
    const std::string bytes = contentOf(stream);
    // The text begins at 52, after the 48-byte header and the 4-byte state. It is 11 characters
    // long, so the directory begins at 52 + 11 = 63, with no terminator between them.
    EXPECT_EQ(bytes.substr(52, 11), "<MetaInfo/>");
    EXPECT_EQ(bytes.substr(63, 4), "List");
    stream->releaseRef();
    effect->release();
}

std::string fileContent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts the entries of the folder, so that a temporary file left behind shows up as a second one.
int32 filesIn(const std::string& folder)
{
    int32 count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// A component whose state cannot be written.
class BrokenEffect : public StateEffect
{
public:
    tresult saveState(IBStream*) override { return kResultFalse; }
};

TEST(PresetFile, SavesThroughATemporaryNameOrLeavesTheOldFile)
{
    QuivraTesting::TempFolder folder;
    const std::string path = folder.path + "/Warm.qebpreset";
    auto* effect = new StateEffect;
    // The folder must hold exactly one file after this: the temporary one has become the preset.
    ASSERT_TRUE(PresetFile::savePresetFile(path.c_str(), kClass, effect));
    EXPECT_EQ(fileContent(path), fixture("minimal.qebpreset"));
    EXPECT_EQ(filesIn(folder.path), 1);

    // A save that fails midway keeps the earlier file whole and leaves no temporary.
    auto* broken = new BrokenEffect;
    EXPECT_FALSE(PresetFile::savePresetFile(path.c_str(), kClass, broken));
    EXPECT_EQ(fileContent(path), fixture("minimal.qebpreset"));
    EXPECT_EQ(filesIn(folder.path), 1);
    // The folder "missing" doesn't exist. The save fails and does not create it.
    EXPECT_FALSE(PresetFile::savePresetFile((folder.path + "/missing/x.qebpreset").c_str(), kClass, effect));
    EXPECT_FALSE(PresetFile::savePresetFile(nullptr, kClass, effect));
    broken->release();
    effect->release();
}

// Each case gives the result of the read and the number of entries kept. A directory can read well
// with a limited count, as count200 does with 128 entries, while count0 is refused altogether.
TEST(PresetFile, ReadsTheDirectory)
{
    struct Case
    {
        const char* file;
        bool reads;
        int32 entries;
    };
    for (const Case& c : {Case{"minimal.qebpreset", true, 1}, Case{"count200.qebpreset", true, 128},
                          Case{"cut5.qebpreset", true, 5}, Case{"count0.qebpreset", false, 0},
                          Case{"infonotlast.qebpreset", true, 3}})
    {
        FMemoryStream* stream = streamOf(fixture(c.file));
        PresetFile file(stream);
        EXPECT_EQ(file.readChunkDirectory(), c.reads) << c.file;
        EXPECT_EQ(file.getEntryCount(), c.entries) << c.file;
        // The class identifier is only compared where the directory was read.
        if (c.reads)
        {
            EXPECT_TRUE(file.getClassID() == kClass) << c.file;
        }
        stream->releaseRef();
    }
    // A broken header or directory offset.
    std::string bytes = fixture("minimal.qebpreset");
    // Byte 0 starts the header, 40 starts the eight-byte directory offset, and 52 is where "List"
    // begins in the minimal file.
    for (size_t at : {size_t(0), size_t(40), size_t(52)})
    {
        std::string broken = bytes;
        broken[at] = 'X';
        // Clears all eight bytes of the offset, so it points to 0, and replaces the 'X' just
        // written there.
        if (at == 40) std::memset(broken.data() + 40, 0, 8);
        FMemoryStream* stream = streamOf(broken);
        PresetFile file(stream);
        EXPECT_FALSE(file.readChunkDirectory()) << at;
        stream->releaseRef();
    }
}

TEST(PresetFile, ReadsAPresetIntoComponentAndController)
{
    FMemoryStream* stream = streamOf(fixture("minimal.qebpreset"));
    auto* effect = new StateEffect;
    // The default of 0.5 equals the stored value, so it is cleared first. Otherwise the check
    // below would pass without a load.
    effect->value = 0.0f;
    auto* controller = new StateController;
    EXPECT_TRUE(PresetFile::readPresetFile(stream, kClass, effect, controller));
    EXPECT_EQ(effect->value, 0.5f);
    // The plug-in's window ends with its chunk.
    EXPECT_EQ(effect->readBytes, 4);
    EXPECT_EQ(controller->syncs, 1);
    EXPECT_EQ(controller->value, 0.5f);
    EXPECT_EQ(controller->loads, 0); // no "Cont" chunk

    // Another class: refused before any plug-in call.
    EXPECT_FALSE(PresetFile::readPresetFile(stream, FUID(1, 2, 3, 4), effect, controller));
    // Both counters still stand at 1 from the first read, so neither object was touched by the
    // refused one.
    EXPECT_EQ(effect->loads, 1);
    EXPECT_EQ(controller->syncs, 1);
    stream->releaseRef();

    stream = streamOf(fixture("infonotlast.qebpreset"));
    EXPECT_TRUE(PresetFile::readPresetFile(stream, kClass, effect, controller));
    EXPECT_EQ(controller->loads, 1);
    stream->releaseRef();
    controller->release();
    effect->release();
}

TEST(PresetFile, RewritesOnlyALastInfoChunk)
{
    // Not last: refused, and the file stays as it was.
    const std::string notLast = fixture("infonotlast.qebpreset");
    FMemoryStream* stream = streamOf(notLast);
    {
        PresetFile file(stream);
        ASSERT_TRUE(file.readChunkDirectory());
        // Cutting the file at this chunk would lose the chunk that follows it, so the rewind
        // refuses.
        EXPECT_FALSE(file.rewindForMetaInfo());
        EXPECT_EQ(file.getEntryCount(), 3);
    }
    EXPECT_EQ(contentOf(stream), notLast);
    stream->releaseRef();

    // Last: the new text goes where the old one was.
    stream = streamOf(fixture("infolast.qebpreset"));
    {
        PresetFile file(stream);
        ASSERT_TRUE(file.readChunkDirectory());
        // Drops the old entry and places the stream where its data began, at 48 + 4 = 52. The new
        // text and then the directory are written over the old bytes from there.
        ASSERT_TRUE(file.rewindForMetaInfo());
        int64 position = 0;
        stream->tell(&position);
        EXPECT_EQ(position, 52);
        ASSERT_TRUE(file.putMetaInfo("<New/>"));
        ASSERT_TRUE(file.writeChunkDirectory());
    }
    {
        // A fresh object reads the stream again, so the checks see what was really written and not
        // what the first object remembers.
        PresetFile file(stream);
        ASSERT_TRUE(file.readChunkDirectory());
        int32 size = 0;
        // With a null buffer the call only reports the size, here the 6 characters of "<New/>".
        // The second call then fetches the text.
        ASSERT_TRUE(file.getMetaInfo(nullptr, size));
        EXPECT_EQ(size, 6);
        // Filled with zeros, so the text is terminated even if the call copies just the 6 bytes.
        char text[16] = {};
        ASSERT_TRUE(file.getMetaInfo(text, size));
        EXPECT_STREQ(text, "<New/>");
    }
    stream->releaseRef();

    // A last chunk that claims to end past the 64-bit range or the file.
    for (int64 claimed : {INT64_MAX, int64(1000)})
    {
        std::string far = fixture("minimal.qebpreset");
        // The last eight bytes of the file are the size of the last entry. With its data at 48,
        // adding INT64_MAX would overflow, so the end can't be checked by a plain sum.
        std::memcpy(far.data() + far.size() - 8, &claimed, 8);
        stream = streamOf(far);
        {
            PresetFile file(stream);
            // The directory itself still reads. The claimed size is only refused when the rewind
            // relies on it.
            ASSERT_TRUE(file.readChunkDirectory());
            EXPECT_FALSE(file.rewindForMetaInfo()) << claimed;
        }
        stream->releaseRef();
    }

    // An "Info" entry pointing before the chunks would cut the file there.
    std::string early = fixture("infolast.qebpreset");
    const int64 bad = 20;
    // The offset of the last entry sits 16 bytes before the end of the file. The value 20 points
    // into the 48-byte header.
    std::memcpy(early.data() + early.size() - 16, &bad, 8);
    stream = streamOf(early);
    {
        PresetFile file(stream);
        ASSERT_TRUE(file.readChunkDirectory());
        EXPECT_FALSE(file.rewindForMetaInfo());
    }
    stream->releaseRef();
}

TEST(PresetFile, EmptyDirectoryRewindsTo48AndChunksStayUnique)
{
    auto* stream = new FMemoryStream;
    PresetFile file(stream);
    ASSERT_TRUE(file.writeFileHeader());
    EXPECT_TRUE(file.rewindForMetaInfo());
    int64 position = 0;
    stream->tell(&position);
    EXPECT_EQ(position, 48);
    auto* effect = new StateEffect;
    EXPECT_TRUE(file.putComponentState(effect));
    // A second component chunk is refused and the count below stays at 1.
    EXPECT_FALSE(file.putComponentState(effect));
    EXPECT_EQ(file.getEntryCount(), 1);
    effect->release();
    stream->releaseRef();
}

TEST(PresetFile, MetaInfoSizeIsBoundByTheFile)
{
    std::string bytes = fixture("infolast.qebpreset");
    // The "Info" entry claims a gigabyte.
    const int64 huge = int64(1) << 30;
    std::memcpy(bytes.data() + bytes.size() - 8, &huge, 8);
    FMemoryStream* stream = streamOf(bytes);
    PresetFile file(stream);
    ASSERT_TRUE(file.readChunkDirectory());
    int32 size = 0;
    ASSERT_TRUE(file.getMetaInfo(nullptr, size));
    // A gigabyte still fits into an int32, so it is the file that sets the limit: the text starts
    // at 52 and can't be longer than what follows.
    EXPECT_EQ(size, static_cast<int32>(bytes.size()) - 52);
    stream->releaseRef();
}

TEST(Char16Buffer, BoundedCopies)
{
    char16 units[8];
    Char16Buffer buffer(units, 8);
    buffer.assignAscii("a longer text");
    // Eight units hold seven characters and the terminator, so the text is cut and still ends
    // properly.
    EXPECT_EQ(std::u16string(units), u"a longe");
    EXPECT_EQ(buffer.length(), 7);
    buffer.assignAscii("abcdef", 3);
    EXPECT_EQ(std::u16string(units), u"abc");
    char16 full[4] = {u'w', u'x', u'y', u'z'};
    // None of the four units is zero, so length has to stop at the capacity. With capacity 0 it
    // must not read at all.
    EXPECT_EQ(Char16Buffer(full, 4).length(), 4);
    EXPECT_EQ(Char16Buffer(full, 0).length(), 0);
    char ascii[3];
    Char16Buffer(full, 4).copyToAscii(ascii, 3);
    // Three bytes leave room for two characters and the terminator.
    EXPECT_STREQ(ascii, "wx");
    buffer.printDecimal(0.5);
    // Four decimals are written. The six characters and the terminator fit the eight units, and
    // scanDecimal reads the same text back as 0.5.
    EXPECT_EQ(std::u16string(units), u"0.5000");
    double value = 0.0;
    EXPECT_TRUE(buffer.scanDecimal(value));
    EXPECT_EQ(value, 0.5);
}

} // namespace
