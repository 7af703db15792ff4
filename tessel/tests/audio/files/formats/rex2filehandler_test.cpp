/*
 * Runs the REX2 handler against a fake shared library that the tests install as a bundle in
 * folders of their own. A test writes a small loop file, opens it as an AudioFile, and checks how
 * its slices turn into frames, markers, exports and previews. The library's loaded state and the
 * standard folders are shared by the whole process, so the fixture resets them around each test.
 * The expected frames follow the same formula as the fake library's samples, which lets a wrong
 * slice, channel or offset show up as a wrong number.
 */
#include "testsupport/testsupport.h"
#include "audio/files/formats/rex2filehandler.h"

#include "audio/files/formats/aifffilehandler.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/files/formats/rex2library.h"
#include "audio/preview/qebrenderer.h"
#include "base/notify/uhostlist.h"
#include "base/object/cmref.h"
#include "platform/files/standardfolders.h"

#include "files/formats/formattesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace FormatTesting;
using Veltraxon::IList;
using WzMedia::IAttributes;

namespace
{

const char* const kBundleName = "REX Shared Library.bundle";

// The two fields have different units: the position is in musical ticks, the length in frames. A
// position is thus not an offset into the stream that the handler delivers.
struct Slice
{
    int32 position;
    int32 length;
};

// A loop in the fake library's test format.
std::string loopFile(int32 channels, int32 rate, int32 tempo, int32 measured, int32 ticks,
                     const std::vector<Slice>& slices)
{
    Bytes bytes;
    // The header's order is fixed, with the number of slices before the tempos and the ticks. Both
    // tempos are in thousandths, so 98500 stands for 98.5, and ticks is the length of the whole
    // loop.
    bytes.id("FREX").u32(channels).u32(rate).u32(slices.size()).u32(tempo).u32(measured).u32(ticks);
    for (const Slice& slice : slices)
        bytes.u32(slice.position).u32(slice.length);
    return bytes.str();
}

std::vector<float> sliceFrames(int32 slice, int32 length, int32 channels)
{
    // Slice 0 counts up from 1000 and slice 1 from 2000, and the right channel is the left one
    // negated. The values lie far outside -1 to 1 on purpose: clipping or a detour through integer
    // samples would change them.
    std::vector<float> frames;
    for (int32 i = 0; i < length; ++i)
    {
        frames.push_back(static_cast<float>((slice + 1) * 1000 + i));
        if (channels == 2) frames.push_back(-static_cast<float>((slice + 1) * 1000 + i));
    }
    return frames;
}

double floatOf(IAttributes* set, const char* key)
{
    // Starts at -1, which is none of the values that the marker checks expect.
    double value = -1.0;
    MediaInfo::getFloat(set, key, value);
    return value;
}

// Every test starts from an unloaded library, with the program's folder and
// the data folders in the test's own folder.
class REX2FileTest : public FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        // An earlier test in the same process may have left the library loaded or shut down.
        REX2Library::resetForTests();
        // Only the app folder is made here. The data folders stay absent until a test creates
        // them, so at first the search finds no bundle.
        std::filesystem::create_directories(at("app"));
        Platform::setStandardFolder(Platform::kContentsFolder, at("app").c_str());
        Platform::setStandardFolder(Platform::kUserDataFolder, at("data").c_str());
        Platform::setStandardFolder(Platform::kSharedDataFolders, at("shared").c_str());
    }

    void TearDown() override
    {
        FormatTest::TearDown();
        REX2Library::resetForTests();
        // The folders would otherwise still point into this test's directory when the next test in
        // the process starts.
        for (int kind : {Platform::kContentsFolder, Platform::kUserDataFolder, Platform::kSharedDataFolders})
            Platform::setStandardFolder(kind, nullptr);
    }

    // The fake library built as `variant`, as a bundle in the folder, with a
    // version record unless none is given.
    void installBundle(const std::string& folder, const char* variant, const char* version = "1.2.0",
                       const char* name = kBundleName)
    {
        const std::filesystem::path bundle = std::filesystem::path(at(folder)) / name;
        std::string leaf = name;
        // Inside the bundle the library carries the bundle's name without its extension, whatever
        // the variant is called: REX Shared Library.so for the default. The name has to end in
        // .bundle, as its length is simply cut off.
        leaf = leaf.substr(0, leaf.size() - std::string(".bundle").size());
        std::filesystem::create_directories(bundle / "Contents" / "x86_64-linux");
        std::filesystem::create_directories(bundle / "Contents" / "Resources");
        // The variants are built beside the test program. A missing one throws here, so it cannot
        // pass for a library that fails to load.
        std::filesystem::copy_file(QuivraTesting::besideProgram("fakerex") + "/" + variant + ".so",
                                   bundle / "Contents" / "x86_64-linux" / (leaf + ".so"),
                                   std::filesystem::copy_options::overwrite_existing);
        // The stream is a temporary and closes at the end of the statement, so the record is
        // complete before a load can look for it.
        if (version) std::ofstream(bundle / "Contents" / "Resources" / "version") << version << "\n";
    }

    AudioFile* openLoop(const std::string& name, const std::string& bytes)
    {
        writeFile(name, bytes);
        AudioFile* file = open(name);
        // The status is asked for its effect, not its value: it has the file recognised, so that
        // callers can go straight to the handler or the information. The last part of the exit
        // test depends on the library being loaded by this.
        file->getStatus();
        return file;
    }

    // A stereo loop of 61440 ticks with slices at 0 and 7680. Each slice is followed by a quarter
    // second of silence, 11025 frames at 44100 Hz, so the stream has 1000 + 11025 + 3000 + 11025 =
    // 26050 frames, the count used in several tests.
    std::string twoSlices() { return loopFile(2, 44100, 120000, 98500, 61440, {{0, 1000}, {7680, 3000}}); }
};

} // namespace

TEST_F(REX2FileTest, WithoutALibraryTheFilesCannotBeOpenedAndEachOpenTriesAgain)
{
    AudioFile* first = openLoop("first.rx2", twoSlices());
    EXPECT_EQ(first->getStatus(), AudioFile::kStatusUnusable);
    EXPECT_EQ(first->openAccessStream(AudioCoding::kRead), nullptr);
    EXPECT_FALSE(REX2Library::isLoaded());
    // A failed open must not leave a document counted, or a later unload would wait for it.
    EXPECT_EQ(REX2Library::liveDocuments(), 0);
    // A library that appears later is found by the next file.
    installBundle("app", "QvFakeRex");
    AudioFile* second = openLoop("second.rx2", twoSlices());
    EXPECT_EQ(second->getStatus(), AudioFile::kStatusOk);
    EXPECT_TRUE(REX2Library::isLoaded());
    // The explicit load finds the library that the second file brought in, which shows that the
    // earlier failure was not remembered.
    EXPECT_EQ(REX2Library::load(), REX2Library::kAlreadyLoaded);
    REX2Library::unload();
}

TEST_F(REX2FileTest, BrokenLibrariesStayUnloaded)
{
    struct Case
    {
        const char* variant;
        const char* version;
    } cases[] = {
        {"QvFakeRex", "2.0.0"},
        {"QvFakeRex", nullptr},
        {"QvFakeRexNoEntry", "1.0.0"},
        {"QvFakeRexOpenFails", "1.0.0"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        // Each case gets a folder of its own, app0 to app3, so that no bundle from the case before
        // can be found.
        const std::string folder = "app" + std::to_string(index++);
        installBundle(folder, c.variant, c.version);
        Platform::setStandardFolder(Platform::kContentsFolder, at(folder).c_str());
        // The load is tried directly and then again through a file, since both ways have to leave
        // the library unloaded.
        EXPECT_EQ(REX2Library::load(), REX2Library::kNotLoadable)
            << c.variant << " " << (c.version ? c.version : "");
        AudioFile* file = openLoop(folder + ".rx2", twoSlices());
        EXPECT_EQ(file->getStatus(), AudioFile::kStatusUnusable) << c.variant;
        EXPECT_FALSE(REX2Library::isLoaded()) << c.variant;
    }
}

TEST_F(REX2FileTest, TheLibraryIsFoundInTheDataFoldersChain)
{
    // The deepest folder of "Propellerhead Software/Rex" that exists.
    std::filesystem::create_directories(at("data/Propellerhead Software"));
    // The Rex folder does not exist yet, so the search has to settle for its parent.
    installBundle("data/Propellerhead Software", "QvFakeRex");
    AudioFile* file = openLoop("chain.rx2", twoSlices());
    EXPECT_EQ(file->getStatus(), AudioFile::kStatusOk);
    // The file is taken out of the fixture's list before its reference is released, otherwise it
    // would be released a second time. It goes before the reset, so no document is alive when the
    // library does.
    files.erase(std::find(files.begin(), files.end(), file));
    file->releaseRef();
    REX2Library::resetForTests();
    // A "Testing" bundle in the full chain comes before the plain name.
    std::filesystem::create_directories(at("data/Propellerhead Software/Rex"));
    installBundle("data/Propellerhead Software/Rex", "QvFakeRexOpenFails", "1.0.0",
                  "REX Shared Library Testing.bundle");
    // The working bundle is still in the parent folder. The failure shows that the search now ends
    // in the Rex folder and does not fall back.
    EXPECT_EQ(REX2Library::load(), REX2Library::kNotLoadable);
}

TEST_F(REX2FileTest, SlicesBecomeMarkersOfAStreamWithGaps)
{
    installBundle("app", "QvFakeRex");
    AudioFile* file = openLoop("loop.rx2", twoSlices());
    ASSERT_EQ(file->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(file->getChannels(), 2);
    EXPECT_EQ(file->getSampleRate(), 44100.0f);
    EXPECT_EQ(file->getSampleSize(), 32);
    EXPECT_EQ(file->getSampleFormat(), AudioCoding::kFloat);
    EXPECT_EQ(file->getFrameSize(), 8);
    // Two slices of 1000 and 3000 frames, each with 11025 frames of silence behind it.
    EXPECT_EQ(file->getFrameCount(), 26050);
    EXPECT_EQ(integer(file, "ChunkREX"), 1);
    EXPECT_EQ(integer(file, "MusicalPPQBase"), 15360);
    // The tempo reported is the measured one, 98500 thousandths, and not the 120000 that stands
    // before it in the header.
    EXPECT_EQ(number(file, "MusicalTempo"), 98.5);
    EXPECT_TRUE(file->getFileFlags() & AudioFile::kNeedsCodec);
    EXPECT_TRUE(file->getHandler()->hasSlices());
    EXPECT_TRUE(file->getHandler()->hasREXDocument());
    IList* slices = MediaInfo::queryObject<IList>(file->getInfo(), "AudioREXSliceList");
    ASSERT_NE(slices, nullptr);
    ASSERT_EQ(slices->getCount(), 2);
    // Start, end and reference time of each marker. The start is an offset in the stream, so the
    // second is 1000 + 11025 = 12025. The end holds the slice's length, not an offset, and the
    // reference time keeps the position in ticks.
    const double expected[2][3] = {{0, 1000, 0}, {12025, 3000, 7680}};
    for (int32 i = 0; i < 2; ++i)
    {
        void* answer = nullptr;
        // The query hands out a reference that has to be released in each round, as the list
        // itself is after the loop.
        slices->getAt(i)->queryInterface(IAttributes::iid, &answer);
        auto* slice = static_cast<IAttributes*>(answer);
        EXPECT_EQ(floatOf(slice, "AudioMarkerStart"), expected[i][0]);
        EXPECT_EQ(floatOf(slice, "AudioMarkerEnd"), expected[i][1]);
        EXPECT_EQ(floatOf(slice, "AudioMarkerRefTime"), expected[i][2]);
        slice->release();
    }
    slices->release();
    // Never written.
    EXPECT_EQ(file->openAccessStream(AudioCoding::kRead | AudioCoding::kWrite), nullptr);
    EXPECT_FALSE(file->canWrite());
    // The loop's length is musical and differs from the frame count: 61440 ticks at 15360 a
    // quarter note are 4 quarters, which at 120 beats a minute last 2 seconds, or 88200 frames.
    EXPECT_EQ(file->getHandler()->getREXLoopLength(), 88200);
}

TEST_F(REX2FileTest, ReadingPlaysTheSlicesForwardWithSilenceBehindEach)
{
    installBundle("app", "QvFakeRex");
    AudioFile* file = openLoop("loop.rx2", twoSlices());
    AudioAccessStream* access = file->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(access, nullptr);
    // Filled with 7 so that silence has to be written by the read. Zeros left over from the vector
    // would hide a gap that was skipped.
    std::vector<float> frames(30000 * 2, 7.0f);
    // Read in uneven pieces, so slices and gaps start inside reads.
    int32 done = 0;
    // The pieces end at 333, 5333, 17333 and 30000. The second crosses the end of slice 0 at 1000,
    // the third holds the whole of slice 1 from 12025 to 15025, and the last runs past the
    // stream's end at 26050.
    for (const int32 piece : {333, 5000, 12000, 12667})
    {
        EXPECT_EQ(access->read(piece, frames.data() + int64(done) * 2), piece);
        done += piece;
    }
    EXPECT_EQ(access->getPosition(), 30000);
    std::vector<float> expected = sliceFrames(0, 1000, 2);
    expected.resize(expected.size() + 11025 * 2, 0.0f);
    const std::vector<float> second = sliceFrames(1, 3000, 2);
    expected.insert(expected.end(), second.begin(), second.end());
    // The 3950 frames behind the end are expected as silence too, and the reads above still report
    // their full count.
    expected.resize(30000 * 2, 0.0f);
    EXPECT_EQ(frames, expected);

    // The stream moves forward only. A jump back to 500 is refused, while staying at the current
    // position and going back to the start are accepted.
    EXPECT_EQ(access->setPosition(500), -1);
    EXPECT_EQ(access->setPosition(30000), 30000);
    EXPECT_EQ(access->setPosition(0), 0);
    std::vector<float> again(4);
    EXPECT_EQ(access->read(2, again.data()), 2);
    // After the rewind the first slice has to begin anew, not go on from where the reading
    // stopped.
    EXPECT_EQ(again, (std::vector<float>{1000, -1000, 1001, -1001}));
    access->destroy();

    // Mono loops deliver one value a frame.
    AudioFile* mono = openLoop("mono.rx2", loopFile(1, 8000, 100000, 100000, 15360, {{0, 3}}));
    AudioAccessStream* monoAccess = mono->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(monoAccess, nullptr);
    std::vector<float> monoFrames(2005, 9.0f);
    EXPECT_EQ(monoAccess->read(2005, monoFrames.data()), 2005);
    EXPECT_EQ(std::vector<float>(monoFrames.begin(), monoFrames.begin() + 4),
              (std::vector<float>{1000, 1001, 1002, 0}));
    EXPECT_EQ(monoFrames.back(), 0.0f);
    EXPECT_EQ(mono->getFrameCount(), 3 + 2000);
    monoAccess->destroy();
}

TEST_F(REX2FileTest, ExportsAreREXFilesWithTheSameSlices)
{
    installBundle("app", "QvFakeRex");
    AudioFile* file = openLoop("loop.rx2", twoSlices());
    ASSERT_EQ(file->getStatus(), AudioFile::kStatusOk);
    FNPath* target = path("export");
    AudioFile* exported = file->getHandler()->createREXExportFile(target);
    ASSERT_NE(exported, nullptr);
    files.push_back(exported);
    // The handler adds the extension to the path object that was passed in, so the caller sees the
    // changed name.
    EXPECT_EQ(target->getName(), u"export.rex");
    // The caller writes the loop's frames into it.
    AudioAccessStream* source = file->openAccessStream(AudioCoding::kRead);
    // Two values for each of the 26050 frames, silence included, since the markers' offsets refer
    // to the stream with its gaps.
    std::vector<float> frames(26050 * 2);
    ASSERT_EQ(source->read(26050, frames.data()), 26050);
    source->destroy();
    appendFrames(exported, frames);

    // Opened afresh from disk, so the tempo and the slices have to come from the written file and
    // not from the exporting object.
    AudioFile* back = open("export.rex");
    ASSERT_EQ(back->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(back->getFrameCount(), 26050);
    EXPECT_EQ(integer(back, "ChunkREX"), 1);
    EXPECT_EQ(integer(back, "MusicalPPQBase"), 15360);
    EXPECT_EQ(number(back, "MusicalTempo"), 98.5);
    IList* mine = MediaInfo::queryObject<IList>(file->getInfo(), "AudioREXSliceList");
    IList* theirs = MediaInfo::queryObject<IList>(back->getInfo(), "AudioREXSliceList");
    ASSERT_NE(theirs, nullptr);
    ASSERT_EQ(theirs->getCount(), mine->getCount());
    for (int32 i = 0; i < mine->getCount(); ++i)
    {
        void* a = nullptr;
        void* b = nullptr;
        mine->getAt(i)->queryInterface(IAttributes::iid, &a);
        theirs->getAt(i)->queryInterface(IAttributes::iid, &b);
        for (const char* key : {"AudioMarkerStart", "AudioMarkerEnd", "AudioMarkerRefTime"})
            EXPECT_EQ(floatOf(static_cast<IAttributes*>(a), key), floatOf(static_cast<IAttributes*>(b), key))
                << key;
        static_cast<IAttributes*>(a)->release();
        static_cast<IAttributes*>(b)->release();
    }
    mine->release();
    theirs->release();
    // An exact match, with values up to 4999, is only possible if the export keeps float samples
    // without clipping them.
    EXPECT_EQ(readFrames(back), frames);

    // Files without slices export nothing.
    writeFrames("plain.aif", 1, 16, 8000.0f, std::vector<float>(2, 0.0f));
    AudioFile* plain = open("plain.aif");
    // The information is requested first, so that the refusal below rests on a file that has been
    // read.
    plain->getInfo();
    EXPECT_EQ(plain->getHandler()->createREXExportFile(path("none")), nullptr);
}

TEST_F(REX2FileTest, PreviewsPlayThroughTheLibrary)
{
    installBundle("app", "QvFakeRex");
    AudioFile* file = openLoop("loop.rx2", twoSlices());
    AudioFileHandler* handler = file->getHandler();
    ASSERT_TRUE(handler->startREXPreview());
    float left[4] = {}, right[4] = {};
    float* buffers[2] = {left, right};
    ASSERT_TRUE(handler->renderREXPreview(4, buffers));
    // The fake library plays a constant 0.5, so one sample on each side is enough to tell sound
    // from silence.
    EXPECT_EQ(left[3], 0.5f);
    EXPECT_EQ(right[0], 0.5f);
    EXPECT_TRUE(handler->stopREXPreview());
    // Rendering after the stop still succeeds, but it has to overwrite the 0.5 from before with
    // zeros.
    ASSERT_TRUE(handler->renderREXPreview(4, buffers));
    EXPECT_EQ(left[0], 0.0f);

    // The previewer is given only a path and opens the loop itself, independently of the file
    // above.
    CmRef<REX2Previewer> previewer(new REX2Previewer(path("loop.rx2")));
    EXPECT_TRUE(previewer->startPreview());
    EXPECT_TRUE(previewer->renderPreview(4, buffers));
    EXPECT_EQ(right[2], 0.5f);
    EXPECT_TRUE(previewer->stopPreview());
    CmRef<REX2Previewer> missing(new REX2Previewer(path("missing.rx2")));
    EXPECT_FALSE(missing->startPreview());
}

// A loop previewed at the engine's rate plays through the library's own
// preview: a mono loop sounds on both outputs, the section is the loop, and
// the position wraps by it while looping.
TEST_F(REX2FileTest, AStreamRendererPlaysALoopThroughTheLibrarysPreview)
{
    installBundle("app", "QvFakeRex");
    AudioFile* mono = openLoop("mono.rx2", loopFile(1, 44100, 120000, 98500, 61440, {{0, 1000}}));
    ASSERT_EQ(mono->getStatus(), AudioFile::kStatusOk);
    const int64 loopLength = mono->getHandler()->getREXLoopLength();
    // The pieces below have 64 frames, so the loop has to be longer for the first one not to wrap.
    ASSERT_GT(loopLength, 64);

    // The 100 and 10 passed here do not become the section: with the library's preview as the
    // source it starts at 0 and is as long as the loop.
    AStreamRenderer renderer(mono, 100, 10, nullptr, true);
    ASSERT_TRUE(renderer.hasDirectSource());
    EXPECT_EQ(renderer.getStart(), 0);
    EXPECT_EQ(renderer.getLength(), loopLength);
    std::vector<float> left(64, 9.0f), right(64, 9.0f);
    float* buffers[2] = {left.data(), right.data()};
    ASSERT_TRUE(renderer.fill(0, 64, 2, buffers));
    EXPECT_EQ(left, std::vector<float>(64, 0.5f));
    EXPECT_EQ(right, left) << "the mono loop sounds on both sides";

    renderer.setFlag(QEBRenderer::kLoop, true);
    int64 played = 64;
    // The bounds handed to fill keep growing past the loop, and only the renderer's own position
    // wraps. With a loop of 88200 frames the last piece ends at 88320, so the position is 120.
    while (played < loopLength + 64)
    {
        ASSERT_TRUE(renderer.fill(played, played + 64, 2, buffers));
        played += 64;
    }
    EXPECT_FALSE(renderer.isFinished());
    EXPECT_EQ(renderer.getPosition(), played % loopLength);

    // Without the loop it ends at the loop's length.
    AStreamRenderer once(mono, 0, 0, nullptr, true);
    // The loop's length is no multiple of 64, so the last piece runs from 88192 to 88256. It
    // reaches past the end and still has to succeed before the renderer counts as finished.
    for (int64 at = 0; at < loopLength; at += 64)
        ASSERT_TRUE(once.fill(at, at + 64, 2, buffers));
    EXPECT_TRUE(once.isFinished());

    // A stereo loop wants a buffer per side; without the engine's rate it is
    // read as a stream.
    AudioFile* stereo = openLoop("stereo.rx2", twoSlices());
    AStreamRenderer wide(stereo, 0, 0, nullptr, true);
    ASSERT_TRUE(wide.hasDirectSource());
    // One buffer cannot take both sides of a stereo loop, so the fill is refused rather than mixed
    // down.
    EXPECT_FALSE(wide.fill(0, 64, 1, buffers));
    AStreamRenderer read(stereo, 0, 0, nullptr, false);
    EXPECT_FALSE(read.hasDirectSource());
    EXPECT_TRUE(read.hasAccessor());
}

TEST_F(REX2FileTest, TheExitUnloadsWhenTheLastDocumentGoes)
{
    installBundle("app", "QvFakeRex");
    AudioFile* file = openLoop("loop.rx2", twoSlices());
    ASSERT_EQ(file->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(REX2Library::liveDocuments(), 1);
    // With a document alive the exit is only noted. The library stays loaded until the release
    // below lets the last document go.
    REX2Library::terminate();
    EXPECT_TRUE(REX2Library::isLoaded());
    files.erase(std::find(files.begin(), files.end(), file));
    file->releaseRef();
    EXPECT_EQ(REX2Library::liveDocuments(), 0);
    EXPECT_FALSE(REX2Library::isLoaded());

    // With no document alive the exit unloads at once.
    REX2Library::resetForTests();
    AudioFile* other = openLoop("other.rx2", twoSlices());
    files.erase(std::find(files.begin(), files.end(), other));
    other->releaseRef();
    // Without an exit, the end of the last document does not unload the library.
    EXPECT_TRUE(REX2Library::isLoaded());
    REX2Library::terminate();
    EXPECT_FALSE(REX2Library::isLoaded());
}

TEST_F(REX2FileTest, DocumentsComeAndGoOnManyThreads)
{
    installBundle("app", "QvFakeRex");
    // The file is written once before the threads start, and they only read it.
    writeFile("loop.rx2", twoSlices());
    std::atomic<int> opened{0};
    {
        AudioTesting::ThreadGroup threads;
        for (int t = 0; t < 4; ++t)
            threads.start(
                [&]
                {
                    for (int i = 0; i < 10; ++i)
                    {
                        // The threads make their own paths and files instead of calling the
                        // fixture's open, as its list of files is a plain container without a
                        // lock.
                        auto* loopPath = new FNPath(FNPath::fromNative(at("loop.rx2"), FPath::kFile));
                        auto* file = new AudioFile(loopPath);
                        if (file->getStatus() == AudioFile::kStatusOk && file->getFrameCount() == 26050)
                            ++opened;
                        // The stream is destroyed before its file is released, and the path goes
                        // last.
                        AudioAccessStream* access = file->openAccessStream(AudioCoding::kRead);
                        if (access)
                        {
                            // 2000 frames cover the first slice and the beginning of its silence,
                            // so each thread makes the library render while others open and close
                            // documents.
                            std::vector<float> frames(2000 * 2);
                            access->read(2000, frames.data());
                            access->destroy();
                        }
                        file->releaseRef();
                        loopPath->releaseRef();
                    }
                });
        // The threads use the counter and the fixture by reference, so they have to end before the
        // checks below and before those objects go.
        threads.joinWithin(std::chrono::seconds(60));
    }
    // Four threads with ten rounds each. The first opens can meet while the library is still
    // unloaded, and all of them have to succeed.
    EXPECT_EQ(opened.load(), 40);
    EXPECT_EQ(REX2Library::liveDocuments(), 0);
}
