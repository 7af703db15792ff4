/*
 * Checks the peak image of an audio stream, which keeps two floats per channel for every 256
 * frames. The entries live in memory blocks, in a file behind a 96-byte header, or in an archive
 * record. A header made from the stream is compared with the stored one on loading, so the tests
 * change fields, lengths, file times and data sizes and see whether the image loads or asks for a
 * rebuild. Header and naming tests mostly use a stream that only claims its length, while the
 * others write real audio, build, save and reload. The image's flags tell which of these states it
 * is in.
 */
#include "audio/images/audioimage.h"

#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"

#include "files/formats/formattesting.h"
#include "testsupport/archivetesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using AudioTesting::MemoryStream;

namespace
{

// A stream that claims a length (and a path) without holding the frames.
class ClaimingStream : public MemoryStream
{
public:
    ClaimingStream(int32 channels, int64 claimed, FPath* path = nullptr)
        : MemoryStream(codingOf(channels)), claimed(claimed), path(path)
    {
    }
    // Static because it supplies the argument for the base constructor, which runs before any
    // member of this class exists.
    static Coding codingOf(int32 channels)
    {
        Coding coding;
        coding.channels = channels;
        return coding;
    }
    // Lets a test claim 2^32 + 5 frames, for example, without allocating them.
    int64 getFrameCount() override { return claimed; }
    FPath* getPath() override { return path; }

    int64 claimed;
    // Borrowed: the test must keep the path alive as long as the stream is used. Null makes a
    // stream without a path.
    FPath* path;
};

// toBytes gets no size, so the buffer must have room for the full kSize bytes.
std::vector<uint8> headerBytes(const AudioImageHeader& header)
{
    std::vector<uint8> bytes(AudioImageHeader::kSize);
    header.toBytes(bytes.data());
    return bytes;
}

std::string leafOf(FNPath* path)
{
    return Veltraxon::String(path->getName()).text8();
}

// Entries as a flat list of floats.
std::vector<float> entriesOf(const AudioImage& image)
{
    // Entries are ordered by step and then by channel, so in stereo entry 2 is step 1 of the left
    // channel and starts at index 4 of this list. A missing entry ends the list early, which shows
    // up as a difference in size.
    std::vector<float> values;
    for (uint32 i = 0; i < image.getEntryCount(); ++i)
    {
        const float* entry = image.getEntry(i);
        if (!entry) break;
        values.push_back(entry[0]);
        values.push_back(entry[1]);
    }
    return values;
}

class AudioImageTest : public FormatTesting::FormatTest
{
protected:
    // Creates the folder on disk as well as its path. The path goes into the fixture's list, so
    // tests do not release it, unlike the paths they get from makeImagePath.
    FNPath* folder(const std::string& name)
    {
        std::filesystem::create_directories(at(name));
        auto* made = new FNPath(FNPath::fromNative(at(name), FPath::kFolder));
        paths.push_back(made);
        return made;
    }

    // A stereo 16-bit raw file whose samples rise and fall, `frames` long.
    AudioFile* rawAudio(const std::string& name, int64 frames)
    {
        // The two channels follow different patterns, -10000 to 9999 and 0 down to -14999, so
        // swapped channels would show. Both ranges fit int16, and the same frame count gives the
        // same samples on every call.
        std::vector<int16> samples;
        for (int64 k = 0; k < frames; ++k)
        {
            samples.push_back(static_cast<int16>((k * 97) % 20000 - 10000));
            samples.push_back(static_cast<int16>(-(k * 31) % 15000));
        }
        writeFile(name, AudioTesting::rawFile(2, 16, 1, 44100.0f, frames, AudioTesting::samples16(samples)));
        return open(name);
    }

    // Sets the time relative to the other file and not to the clock. Five seconds remain a clear
    // difference even where times are compared in whole seconds.
    static void setOlder(const std::string& file, const std::string& than)
    {
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(than) - std::chrono::seconds(5));
    }
};

} // namespace

// The expected values pin the arithmetic, because the hash ends up in file names and headers: a
// changed result would no longer lead to images stored earlier.
TEST(AudioImage, HashesPathsCaseBlindForAsciiOnly)
{
    struct Case
    {
        const char16* text;
        uint32 hash;
    };
    // With 'a' as 97 and 'b' as 98, 292 is 2 * 97 + 98, while "/a/b" gives only 97 + 98. So a
    // slash adds nothing itself but does change how its neighbours count. Folding stops at ASCII,
    // which keeps U+00C4 and U+00E4 apart. U+FFFF counts as a signed 16-bit -1 and gives
    // 0xFFFFFFFF.
    for (const Case& test : {Case{u"ab", 292}, Case{u"AB", 292}, Case{u"/a/b", 195}, Case{u"///", 0}, Case{u"", 0},
                             Case{u"\u00C4", 0xC4}, Case{u"\u00E4", 0xE4}, Case{u"\uFFFF", 0xFFFFFFFFu}})
        EXPECT_EQ(AudioImage::hashPath(test.text), test.hash) << Veltraxon::String(test.text).text8();
    EXPECT_EQ(AudioImage::hashPath(nullptr), 0u);
}

// Compares the whole header at once, which pins order, widths and padding: 32 bytes of tag and
// numbers, then a 64-byte name in which the 11 characters of the path are followed by 53 zeros.
TEST(AudioImage, WritesTheBigEndianHeaderOfTheStream)
{
    FNPath audio(u"/a/Take.wav", FPath::kFile);
    // The frame count field has 32 bits, so of 2^32 + 5 frames only the low part, 5, is stored.
    ClaimingStream stream(2, (int64(1) << 32) + 5, &audio);
    const std::vector<uint8> bytes = headerBytes(AudioImageHeader::fromStream(&stream, nullptr));
    const std::string expected = FormatTesting::Bytes(true)
                                            .id("PIFF")
                                            .u16(1)
                                            .u16(200)
                                            .u32(96)
                                            .u32(2)
                                            .u32(5)
                                            .u32(256)
                                            .u32(0xFFFFFFFF)
                                            .u32(0)
                                            .raw("/a/Take.wav")
                                            .zeros(64 - 11)
                                            .str();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

    AudioImageHeader read;
    // The second argument is the number of bytes at hand; one short of the full header is refused.
    ASSERT_TRUE(read.fromBytes(bytes.data(), 96));
    EXPECT_TRUE(read.isValid());
    EXPECT_FALSE(read.fromBytes(bytes.data(), 95));
}

// Two separate questions are asked of a header: isValid judges it alone, matches compares it with
// the one the stream would get. Neither includes the other. Format 199 is valid but does not match
// the stream's 200, while version 2 matches and is still invalid.
TEST(AudioImage, ChecksAndMatchesHeaders)
{
    ClaimingStream stream(1, 1000);
    const AudioImageHeader own = AudioImageHeader::fromStream(&stream, nullptr);
    struct Case
    {
        const char* what;
        void (*change)(AudioImageHeader&);
        bool valid;
        bool matches;
    };
    const Case cases[] = {
        {"as made", [](AudioImageHeader&) {}, true, true},
        {"version 2", [](AudioImageHeader& h) { h.version = 2; }, false, true},
        {"format 201", [](AudioImageHeader& h) { h.format = 201; }, false, false},
        {"format 199", [](AudioImageHeader& h) { h.format = 199; }, true, false},
        {"no channels", [](AudioImageHeader& h) { h.channels = 0; }, false, false},
        {"no frames per entry", [](AudioImageHeader& h) { h.framesPerEntry = 0; }, false, true},
        {"other tag", [](AudioImageHeader& h) { h.tag[0] = 'Q'; }, false, false},
        {"other length", [](AudioImageHeader& h) { h.frameCount = 999; }, true, false},
    };
    for (const Case& test : cases)
    {
        // A fresh copy for each row, so that exactly one field differs from the stream's own
        // header.
        AudioImageHeader header = own;
        test.change(header);
        EXPECT_EQ(header.isValid(), test.valid) << test.what;
        EXPECT_EQ(header.matches(own, false), test.matches) << test.what;
    }
    // Name and hash count only for files kept apart; the name without case.
    AudioImageHeader named = own;
    std::strcpy(named.name, "TAKE.wav");
    AudioImageHeader lower = own;
    std::strcpy(lower.name, "take.wav");
    EXPECT_TRUE(named.matches(lower, true));
    // Only the hash differs now, 7 against 0, so the two results below depend on the flag alone.
    lower.pathHash = 7;
    EXPECT_TRUE(named.matches(lower, false));
    EXPECT_FALSE(named.matches(lower, true));
}

TEST(AudioImage, NamesTheFieldFromTheFullPathOrTheLeafAndFolderHash)
{
    // "/" + folder + "/t.wav": 63 and 64 bytes.
    for (const int32 total : {63, 64})
    {
        // The 7 characters are the leading slash and "/t.wav", which leaves 56 or 57 for the
        // folder.
        const std::u16string folder(static_cast<std::size_t>(total - 7), u'd');
        const std::u16string full = u"/" + folder + u"/t.wav";
        FNPath audio(reinterpret_cast<const char16*>(full.c_str()), FPath::kFile);
        ClaimingStream stream(1, 10, &audio);
        const AudioImageHeader header = AudioImageHeader::fromStream(&stream, nullptr);
        if (total == 63)
        {
            // 63 bytes and the terminating zero just fill the 64-byte field. With the full path in
            // the name no hash is needed, and it stays 0.
            EXPECT_EQ(std::string(header.name).size(), 63u);
            EXPECT_EQ(header.pathHash, 0u);
        }
        else
        {
            // One byte more and only the leaf is kept. The hash of the folder, taken without a
            // trailing slash, then tells files of the same name apart.
            EXPECT_STREQ(header.name, "t.wav");
            const std::u16string folderText = u"/" + folder;
            EXPECT_EQ(header.pathHash, AudioImage::hashPath(reinterpret_cast<const char16*>(folderText.c_str())));
        }
    }
    ClaimingStream pathless(1, 10);
    // A stream without a path still gets a header, just with an empty name and no hash.
    const AudioImageHeader header = AudioImageHeader::fromStream(&pathless, nullptr);
    EXPECT_STREQ(header.name, "");
    EXPECT_EQ(header.pathHash, 0u);
}

// The image takes the audio's name with its extension replaced, and gets extra digits when it is
// kept apart from its audio. Those digits keep two files of the same name but from different
// folders from sharing one image.
TEST_F(AudioImageTest, NamesImageFilesAfterTheirAudio)
{
    FNPath* audioFolder = folder("proj/Audio");
    FNPath* images = folder("proj/Images");
    FNPath* other = folder("elsewhere");
    struct Case
    {
        const char* leaf;
        const char* expected;
    };
    // Only a final extension is replaced: "Song.aif.wav" keeps its ".aif", a leading dot does not
    // start an extension, and " mix" after the dot stays part of the name.
    for (const Case& test : {Case{"Take 1.wav", "Take 1.peak"}, Case{"Take 1.final mix", "Take 1.final mix.peak"},
                             Case{".wav", ".wav.peak"}, Case{"Song.aif.wav", "Song.aif.peak"}})
    {
        FNPath* audio = path(std::string("proj/Audio/") + test.leaf);
        ClaimingStream stream(1, 10, audio);
        // The Images folder beside Audio counts as the audio's own, so both folders give the same
        // plain name.
        for (FNPath* imageFolder : {audioFolder, images})
        {
            FNPath* image = AudioImage::makeImagePath(&stream, imageFolder);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(leafOf(image), test.expected);
            EXPECT_TRUE(image->peekFileType().matches(AudioImage::getFileType()));
            image->releaseRef();
        }
    }
    EXPECT_FALSE(AudioImage::isKeptApart(images, path("proj/Audio/x.wav")));
    // Sharing a parent is not enough: Recordings lies beside Images just as Audio does, yet its
    // files count as kept apart.
    EXPECT_TRUE(AudioImage::isKeptApart(images, path("proj/Recordings/x.wav")));
    EXPECT_TRUE(AudioImage::isKeptApart(other, path("proj/Audio/x.wav")));
    EXPECT_FALSE(AudioImage::isKeptApart(nullptr, path("proj/Audio/x.wav")));

    // Apart: the digits of the hash of the audio's full path, at least two.
    FNPath* apart = path("elsewhere/x.wav");
    ClaimingStream stream(1, 10, apart);
    FNPath* image = AudioImage::makeImagePath(&stream, images);
    ASSERT_NE(image, nullptr);
    Veltraxon::String full;
    apart->getFullPath(full);
    // The hash is read as signed and its magnitude printed, so 0xFFFFFFFF would give "01".
    // Widening to long long before taking the magnitude matters for the lowest int32, whose
    // positive counterpart does not fit 32 bits.
    const int32 hash = static_cast<int32>(AudioImage::hashPath(full.text16()));
    char expected[64];
    std::snprintf(expected, sizeof expected, "x%02lld.peak", std::llabs(static_cast<long long>(hash)));
    EXPECT_EQ(leafOf(image), expected);
    image->releaseRef();
    ClaimingStream pathless(1, 10);
    // Without a path there is nothing to derive a name from, and the result is null.
    EXPECT_EQ(AudioImage::makeImagePath(&pathless, images), nullptr);
}

TEST_F(AudioImageTest, ReservesBlocksOfBoundedSize)
{
    ClaimingStream empty(1, 0);
    AudioImage none(&empty, nullptr, false);
    // A negative frame count means the stream's own length, which is 0 here, so no block is made.
    EXPECT_EQ(none.reserve(-1), 0u);
    EXPECT_EQ(none.countBlocks(), 0);

    // 65537 steps of one channel: one full block and 8 bytes more.
    ClaimingStream wide(1, int64(256) * 65537);
    AudioImage image(&wide, nullptr, false);
    // 65537 entries of 8 bytes each. The first block takes 65536 of them, 524288 bytes, and the
    // last entry needs a second block.
    EXPECT_EQ(image.reserve(-1), 524296u);
    ASSERT_EQ(image.countBlocks(), 2);
    EXPECT_EQ(image.blockCapacity(0), AudioImage::kMaxBlock);
    EXPECT_EQ(image.blockCapacity(1), 8u);
    // Index 65536 is the first entry of the second block; the one after it lies past the end and
    // gives null.
    EXPECT_NE(image.getEntry(65536), nullptr);
    EXPECT_EQ(image.getEntry(65537), nullptr);
    // Fewer frames: the blocks behind the need go.
    EXPECT_EQ(image.reserve(256), 8u);
    EXPECT_EQ(image.countBlocks(), 1);
}

TEST_F(AudioImageTest, BuildsTheSameEntriesAsAnIndependentReader)
{
    // The reference values come from a Python script that reads the same WAV file, so they share
    // no code with the image. The noise need not be the same from run to run.
    const std::string script = (QuivraTesting::sourcePath(__FILE__).parent_path() / "data" / "peaks.py").string();
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/sox", "sox") && FormatTesting::havePythonSoundfile(root));
    // Two channels of different noise, 3000 frames: eleven full steps and a short one.
    const FormatTesting::RunResult made =
        FormatTesting::run({"/usr/bin/sox", "-D", "-r", "44100", "-c", "2", "-n", "-b", "16", at("noise.wav"),
                            "synth", "3000s", "whitenoise", "sine", "300", "vol", "0.5"},
                           root);
    ASSERT_EQ(made.status, 0) << made.err;
    const FormatTesting::RunResult peaks = FormatTesting::run({"/usr/bin/python3", script, at("noise.wav")}, root);
    ASSERT_EQ(peaks.status, 0) << peaks.err;
    const std::vector<float> expected = FormatTesting::floatsOf(peaks.out);
    // 3000 / 256 is 11.7, so 12 steps, each with 2 channels of 2 floats.
    ASSERT_EQ(expected.size(), 12u * 2 * 2);

    AudioFile* audio = open("noise.wav");
    ASSERT_EQ(audio->getFrameCount(), 3000);
    // The last argument says whether to load the file at once. Here it is false, so the image
    // starts empty and must ask for a build.
    AudioImage image(audio, path("noise.peak"), false);
    EXPECT_TRUE(image.needsRebuild());
    // Without a range the whole stream is read, and the two zeros for start and length do not
    // matter. The null pointer means that the build cannot be cancelled.
    ASSERT_TRUE(image.build(false, 0, 0, nullptr));
    EXPECT_EQ(image.getEntryCount(), 24u);
    EXPECT_TRUE(image.hasFlag(AudioImage::kModified));
    EXPECT_FALSE(image.hasFlag(AudioImage::kBuilding));
    EXPECT_EQ(entriesOf(image), expected);
    // Coverage counts whole steps, 12 * 256, and so goes past the 3000 frames of the audio.
    EXPECT_EQ(image.getFramesCovered(), 3072);

    // The file holds little-endian floats behind the header, and reads back.
    ASSERT_TRUE(image.save(true));
    const std::string bytes = readFile("noise.peak");
    // Each of the 24 entries takes two 4-byte floats. Unlike these, the header in front is
    // big-endian.
    ASSERT_EQ(bytes.size(), 96u + 24 * 8);
    EXPECT_EQ(FormatTesting::floatsOf(bytes.substr(96)), expected);
    AudioImage loaded(audio, path("noise.peak"), true);
    EXPECT_EQ(entriesOf(loaded), expected);
    EXPECT_FALSE(loaded.needsRebuild());
    EXPECT_TRUE(loaded.hasFlag(AudioImage::kHasFile));
}

TEST_F(AudioImageTest, RebuildsAStepAlignedRangeAndLeavesTheRest)
{
    AudioFile* audio = rawAudio("ramp.qraw", 1024);
    AudioImage image(audio, nullptr, false);
    ASSERT_TRUE(image.build(false, 0, 0, nullptr));
    const std::vector<float> built = entriesOf(image);
    // Overwrites the entries with a marker, so that those the next build leaves alone can be told
    // from those it writes.
    for (uint32 i = 0; i < image.getEntryCount(); ++i)
        image.setEntry(i, 9.0f, 9.0f);
    // Frames 300 to 399 lie within step 1, frames 256 to 511. The whole step must be read again:
    // values from the 100 frames alone would miss peaks elsewhere in the step.
    ASSERT_TRUE(image.build(true, 300, 100, nullptr));
    const std::vector<float> after = entriesOf(image);
    ASSERT_EQ(after.size(), built.size());
    for (std::size_t i = 0; i < after.size(); ++i)
    {
        const bool rebuilt = i >= 4 && i < 8; // entries 2 and 3: step 1 of both channels
        EXPECT_EQ(after[i], rebuilt ? built[i] : 9.0f) << i;
    }
}

// The flag is already set when the build starts. It must then return false without leaving entries
// behind or the building flag set, and ensure must pass the failure on.
TEST_F(AudioImageTest, ACancelledBuildLeavesTheImageAsItWas)
{
    AudioFile* audio = rawAudio("long.qraw", 40000);
    AudioImage image(audio, nullptr, false);
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(image.build(false, 0, 0, &cancel));
    EXPECT_EQ(image.getEntryCount(), 0u);
    EXPECT_FALSE(image.hasFlag(AudioImage::kModified));
    EXPECT_FALSE(image.hasFlag(AudioImage::kBuilding));
    EXPECT_FALSE(image.ensure(false, &cancel));
}

TEST_F(AudioImageTest, ShiftsEntriesAfterEdits)
{
    AudioFile* audio = rawAudio("edit.qraw", 1024);
    AudioImage image(audio, nullptr, false);
    ASSERT_TRUE(image.build(false, 0, 0, nullptr));
    const std::vector<float> built = entriesOf(image);
    // An edit of no frames succeeds and changes nothing.
    EXPECT_TRUE(image.updateAfterEdit(0, 0));
    EXPECT_EQ(entriesOf(image), built);
    // The stream did not grow: nothing to add.
    EXPECT_FALSE(image.updateAfterEdit(256, 256));
    // One step removed at frame 256: the later steps move forward.
    ASSERT_TRUE(image.updateAfterEdit(256, -256));
    EXPECT_EQ(image.getEntryCount(), 6u);
    std::vector<float> expected(built.begin(), built.begin() + 4);
    expected.insert(expected.end(), built.begin() + 8, built.end());
    EXPECT_EQ(entriesOf(image), expected);
}

TEST_F(AudioImageTest, LoadsOnlyFilesThatFitTheirAudio)
{
    AudioFile* audio = rawAudio("fit.qraw", 1000);
    FNPath* imagePath = path("fit.peak");
    {
        AudioImage image(audio, imagePath, false);
        // ensure both builds and saves, which is why the image has its file afterwards. The block
        // ends this image before others read that file.
        ASSERT_TRUE(image.ensure(false, nullptr));
        EXPECT_TRUE(image.hasFlag(AudioImage::kHasFile));
    }
    EXPECT_TRUE(AudioImage::isValidImageFile(imagePath, audio));
    auto* here = new FNPath(FNPath::fromNative(root, FPath::kFolder));
    paths.push_back(here);
    // Found by name: "fit.qraw" leads to "fit.peak" in the given folder. The caller releases the
    // image it gets.
    AudioImage* found = AudioImage::findImage(audio, here);
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(found->needsRebuild());
    found->releaseRef();

    // Older than its audio: not loaded, and the file still counts as the image's.
    setOlder(at("fit.peak"), at("fit.qraw"));
    AudioImage stale(audio, imagePath, true);
    // The two answers are independent: needsRebuild tells that the entries are of no use, kHasFile
    // that the file on disk belongs to this image.
    EXPECT_TRUE(stale.needsRebuild());
    EXPECT_TRUE(stale.hasFlag(AudioImage::kHasFile));

    // Another stream's length does not match.
    AudioFile* longer = rawAudio("fit2.qraw", 2000);
    // The stored length of 1000 frames is compared with the 2000 of this stream.
    EXPECT_FALSE(AudioImage::isValidImageFile(imagePath, longer));
}

TEST_F(AudioImageTest, RefusesForgedAndTruncatedFilesWithoutReservingForThem)
{
    AudioFile* audio = rawAudio("forged.qraw", 100000);
    struct Case
    {
        const char* what;
        uint32 framesPerEntry;
        uint32 channels;
        std::size_t entryBytes;
    };
    // 100000 frames make 391 steps, or 6256 bytes in stereo. The 3128 bytes of the second row are
    // exactly right for one channel, so only the channel count can refuse it; in the third row
    // they are half of what is due. One frame per entry would claim 1600000 bytes with 64 present.
    for (const Case& test : {Case{"one frame per entry, short data", 1, 2, 64}, Case{"other channels", 256, 1, 3128},
                             Case{"truncated", 256, 2, 3128}})
    {
        // Starts from a header that fits the audio, so a refusal can only come from the altered
        // fields or from the amount of data.
        AudioImageHeader header = AudioImageHeader::fromStream(audio, nullptr);
        header.framesPerEntry = test.framesPerEntry;
        header.channels = test.channels;
        std::string bytes(96, '\0');
        header.toBytes(reinterpret_cast<uint8*>(bytes.data()));
        writeFile("forged.peak", bytes + std::string(test.entryBytes, '\0'));
        AudioImage image(audio, path("forged.peak"), true);
        EXPECT_EQ(image.getEntryCount(), 0u) << test.what;
        EXPECT_TRUE(image.needsRebuild()) << test.what;
        // Unlike an image that is merely out of date, a file that does not fit is not counted as
        // the image's own.
        EXPECT_FALSE(image.hasFlag(AudioImage::kHasFile)) << test.what;
    }

    // A valid file of a stream without frames loads with no entries.
    AudioFile* empty = rawAudio("empty.qraw", 0);
    AudioImage emptyImage(empty, path("empty.peak"), false);
    // With no entries the file is just its header, and reading it back must not make a block.
    ASSERT_TRUE(emptyImage.save(true));
    AudioImage reloaded(empty, path("empty.peak"), true);
    EXPECT_TRUE(reloaded.hasFlag(AudioImage::kHasFile));
    EXPECT_EQ(reloaded.getEntryCount(), 0u);
    EXPECT_EQ(reloaded.countBlocks(), 0);
}

TEST_F(AudioImageTest, AFailedSaveLeavesNoFileThatCounts)
{
    AudioFile* audio = rawAudio("full.qraw", 1000);
    // On Linux this device can be opened, but writing to it fails as on a full disk.
    auto* full = new FNPath(u"/dev/full", FPath::kFile);
    paths.push_back(full);
    AudioImage image(audio, full, false);
    ASSERT_TRUE(image.build(false, 0, 0, nullptr));
    EXPECT_FALSE(image.save(true));
    EXPECT_FALSE(image.hasFlag(AudioImage::kHasFile));
    // The image stays marked as modified, since its entries have not reached any file.
    EXPECT_TRUE(image.hasFlag(AudioImage::kModified));
}

// Archive records carry the entries without an image file. 700 frames make 3 steps, so 6 entries
// travel in stereo.
TEST_F(AudioImageTest, KeepsEntriesInArchiveRecords)
{
    AudioFile* audio = rawAudio("record.qraw", 700);
    AudioImage image(audio, nullptr, false);
    ASSERT_TRUE(image.build(false, 0, 0, nullptr));
    FMemoryStream binary;
    {
        FNewArchive writer(&binary, true);
        ASSERT_TRUE(image.writeData(writer));
    }
    binary.rewind();
    {
        FNewArchive reader(&binary, false);
        AudioImage copy(audio, nullptr, false);
        ASSERT_TRUE(copy.readData(reader));
        EXPECT_EQ(entriesOf(copy), entriesOf(image));
        // Compares the complete flag word: the copy is neither modified nor tied to a file.
        EXPECT_EQ(copy.getFlags(), uint32(AudioImage::kFromArchive));
    }
    // A record of another length is refused before anything is reserved.
    binary.rewind();
    FNewArchive reader(&binary, false);
    AudioFile* other = rawAudio("record2.qraw", 5000);
    AudioImage mismatch(other, nullptr, false);
    // The record describes 700 frames and the stream has 5000. Checking this first means that a
    // wrong record cannot cause an allocation.
    EXPECT_FALSE(mismatch.readData(reader));
    EXPECT_EQ(mismatch.countBlocks(), 0);
}

// A stored image whose path record is damaged reads as an image without its
// file, and what the archive holds behind it still reads.
TEST_F(AudioImageTest, ADamagedPathRecordReadsAsAnImageWithoutItsFile)
{
    AudioFile* audio = rawAudio("take.qraw", 300);
    auto* where = new FNPath(u"/images/take.qimage", FPath::kFile);
    paths.push_back(where);
    AudioImage image(audio, where, false);
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(&image, false));
        // A marker directly behind the object. It reads back correctly only if the reader leaves
        // the stream exactly at the end of the image's record, damaged or not.
        stream.writeInt32(0x5EED);
    }
    ArchiveTesting::Bytes bytes = ArchiveTesting::contentOf(stream);
    ASSERT_TRUE(ArchiveTesting::damageNameCount(bytes, "take.qimage"));
    FMemoryStream damaged;
    damaged.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    damaged.rewind();
    FNewArchive reader(&damaged, false);
    CmObject* read = reader.readObject("AudioImage", false);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(static_cast<AudioImage*>(read)->hasFlag(AudioImage::kHasFile));
    read->releaseRef();
    int32 behind = 0;
    // Read straight from the stream, at the position where the archive stopped.
    EXPECT_TRUE(damaged.readInt32(behind));
    EXPECT_EQ(behind, 0x5EED);
}

TEST_F(AudioImageTest, FollowsTheAudioFileToItsNewName)
{
    AudioFile* audio = rawAudio("old.qraw", 600);
    auto* here = new FNPath(FNPath::fromNative(root, FPath::kFolder));
    paths.push_back(here);
    // Worked out while the audio still has its old name. This reference is the test's own and is
    // released at the end.
    FNPath* oldImage = AudioImage::makeImagePath(audio, here);
    ASSERT_NE(oldImage, nullptr);
    {
        AudioImage image(audio, oldImage, false);
        ASSERT_TRUE(image.ensure(false, nullptr));
    }
    ASSERT_TRUE(exists("old.peak"));

    // The audio got a new name: the image is found under the old one and renamed.
    FNPath* oldAudio = path("old.qraw");
    std::filesystem::rename(at("old.qraw"), at("new.qraw"));
    // Writes the file anew under its new name to get a stream with that path. The content is the
    // same, so the old image still fits.
    AudioFile* renamed = rawAudio("new.qraw", 600);
    // Written again, the audio must not look newer than its image: on a busy
    // machine a second may have turned since the image was made.
    setOlder(at("new.qraw"), at("old.peak"));
    // The old audio path leads to the image's old name, "old.peak". It need not exist any more,
    // since only its name is used. The image file is renamed on disk and the loaded image points
    // to the new name.
    AudioImage* found = AudioImage::findImage(renamed, here, oldAudio);
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(found->needsRebuild());
    EXPECT_EQ(leafOf(found->getPath()), "new.peak");
    EXPECT_TRUE(exists("new.peak"));
    EXPECT_FALSE(exists("old.peak"));
    // Works without the old path, which shows that the file itself was renamed and not just the
    // path in memory.
    AudioImage* again = AudioImage::findImage(renamed, here, nullptr); // now under the new name
    ASSERT_NE(again, nullptr);
    again->releaseRef();

    // And once more, after the image already exists: followRename keeps step.
    std::filesystem::rename(at("new.qraw"), at("third.qraw"));
    AudioFile* third = rawAudio("third.qraw", 600);
    setOlder(at("third.qraw"), at("new.peak"));
    // The stream has to be replaced first, because followRename takes the new name from the
    // stream's path.
    found->setStream(third);
    found->followRename();
    EXPECT_EQ(leafOf(found->getPath()), "third.peak");
    EXPECT_TRUE(exists("third.peak"));
    found->releaseRef();
    oldImage->releaseRef();
}
