// The clip's process history, replacing its audio, rewriting its file
// (flattening the edits, minimising the file) and the zero-crossing search.
// Every file written is checked with soxi for the source's bit depth.

#include "audio/events/maudioclipaccessor.h"
#include "audio/events/paudiocommand.h"
#include "audio/events/paudioeditdata.h"
#include "audio/events/pregionclip.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/streams/audiocluster.h"
#include "base/actions/gactionprocessor.h"
#include "base/progress/uprogresshook.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "cliptesting.h"
#include "model/contexts/mcontext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// What a dialog hook's dialog would show: the progress and the last text.
class ClipHistoryRecordingHook : public UProgressHook
{
public:
    // The hook keeps the reference from new until its destructor, and the base class is handed the
    // same object. That is how getProgress in a test reads back what the clip counted.
    ClipHistoryRecordingHook() : value(new UIntValue(0, 0x7FFFFFFF)) { setProgressValue(value); }
    ~ClipHistoryRecordingHook() override { value->releaseRef(); }
    // A copy would hold the same value, and two destructors would release the one reference.
    ClipHistoryRecordingHook(const ClipHistoryRecordingHook&) = delete;
    ClipHistoryRecordingHook& operator=(const ClipHistoryRecordingHook&) = delete;
    void setText(const char16* given) override
    {
        // A null text is kept as an empty one. The characters are copied, so the caller's buffer
        // may go away before a test looks at the text.
        text = reinterpret_cast<const char16_t*>(given ? given : u"");
    }

    std::u16string text;

private:
    UIntValue* value;
};

using ClipTesting::alertAnswers;
using ClipTesting::alertLog;

// What `soxi -b` says of a file; fails the test when soxi is missing.
int32 soxiBits(const std::string& path)
{
    // popen starts a shell, so a missing soxi is not noticed here but by the exit status below.
    // The quotes keep a path with spaces in one piece, and stderr is dropped so that nothing but
    // the number arrives.
    std::FILE* pipe = ::popen(("soxi -b '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe)
    {
        ADD_FAILURE() << "soxi cannot be started";
        return -1;
    }
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // The line has to be read before pclose, which ends the stream, and the status is known only
    // after it. Both are therefore collected first and judged together.
    const int status = ::pclose(pipe);
    if (status != 0 || !read)
    {
        ADD_FAILURE() << "soxi failed on " << path << " (is sox installed? ./dev deps installs it)";
        return -1;
    }
    // atoi stops at the line feed that fgets leaves in the buffer, so "24\n" gives 24.
    return std::atoi(line);
}

// Null, or a path that is not an FNPath, gives an empty string. The class name is asked before the
// static_cast because the cast itself checks nothing.
std::string nativeOf(FPath* path)
{
    std::string text;
    if (path && path->isA("FNPath")) static_cast<FNPath*>(path)->toNative(text);
    return text;
}

// Neighbouring frames differ by 977 and the two channels by 131, so a shift by one frame or a swap
// of channels shows up in a comparison. The values run from -3999999 (frame 0, channel 0) to
// 4000000, well within 24 bits. The remainder wraps near frame 8189, since 8189 * 977 = 8000653
// leaves 653.
int32 sampleOf(int64 k, int32 c)
{
    // Distinct 24-bit values that a 16-bit copy would lose.
    return static_cast<int32>((k * 977 + c * 131) % 8000000) - 4000000 + 1;
}

class ClipHistoryTest : public ClipTesting::ClipProjectTest
{
protected:
    PAudioClip* wavClip(const std::string& name, int64 frames)
    {
        return clipOf(wavFile24(name, frames, sampleOf));
    }

    // A replacement of the range by `insert` frames of another 24-bit stream.
    PAudioReplaceCommand* replace(PAudioClip* clip, int32 start, int32 remove, int32 insert)
    {
        // The counter gives each inserted stream a file of its own, starting with insert0.wav, a
        // name the folder listings below rely on. A pure cut (insert = 0) still writes a file of
        // one frame, because of the max.
        AudioFile* file = wavFile24("insert" + std::to_string(made++) + ".wav", std::max(insert, 1),
                                    [](int64 k, int32 c) { return int32(k * 3 + c + 7); });
        file->retain();
        auto* command = new PAudioReplaceCommand(clip, start, remove, insert, file);
        // The command is performed directly and not through MCommand::execute with the project's
        // root, as the test of clearHistory does it. The caller gets the command back, adds it to
        // the clip's history itself where wanted, and releases it at the end.
        MCommand::perform(command);
        return command;
    }

    // The order in which a directory is iterated is unspecified, so the names are sorted to be
    // compared with a fixed list. Folders are listed too, which is why "project" appears in the
    // expected lists.
    static std::vector<std::string> filesIn(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Googletest builds a new fixture for each test, so the numbering starts at 0 again in each.
    int32 made = 0;
};

// ---------------------------------------------------------------------------
// The history

TEST_F(ClipHistoryTest, ALaterShorteningBeforeAnEntryMovesItsPosition)
{
    PAudioClip* clip = wavClip("a.wav", 2000);
    // The three commands run one after the other, so each position counts in the audio the
    // previous ones left. The first swaps 100 frames for 100 and moves nothing. The second removes
    // 150 at 200 and inserts 100, which pulls what lies behind it forward by 50: 1000 becomes 950.
    PAudioReplaceCommand* first = replace(clip, 1000, 100, 100);
    PAudioReplaceCommand* second = replace(clip, 200, 150, 100);
    PAudioReplaceCommand* third = replace(clip, 1500, 10, 40);
    clip->addToHistory(first);
    clip->addToHistory(second);
    clip->addToHistory(third);
    auto entry = [clip](int32 i) { return static_cast<PAudioEditData*>(clip->getHistory().at(i)); };
    // The second entry shortened the audio before the first by 50.
    EXPECT_EQ(entry(0)->getPosition(), 950);
    EXPECT_EQ(entry(1)->getPosition(), 200);
    EXPECT_EQ(entry(2)->getPosition(), 1500);
    EXPECT_EQ(entry(1)->getSizeChange(false), -50);
    EXPECT_EQ(entry(2)->getSizeChange(false), 10);
    // Only the last entry that changes the length may be removed.
    EXPECT_FALSE(clip->canChangeHistoryEntry(entry(1), PAudioClip::kHistoryRemove));
    EXPECT_TRUE(clip->canChangeHistoryEntry(entry(2), PAudioClip::kHistoryRemove));
    // Being the last entry allows removal alone: modifying or enabling the same entry is still
    // refused.
    EXPECT_FALSE(clip->canChangeHistoryEntry(entry(2), PAudioClip::kHistoryModify));
    EXPECT_FALSE(clip->canChangeHistoryEntry(entry(2), PAudioClip::kHistoryEnable));
    for (PAudioReplaceCommand* command : {first, second, third})
        command->releaseRef();
}

TEST_F(ClipHistoryTest, ClearingTheHistoryTakesItsActionsOutOfTheProjectsHistory)
{
    PAudioClip* clip = wavClip("a.wav", 500);
    place(clip);
    // No file and no inserted frames make this a plain cut of the 20 frames from 10 on.
    auto* command = new PAudioReplaceCommand(clip, 10, 20, 0, nullptr);
    // Unlike the replace helper, execute with the project's root also enters the command in the
    // undo history. Without that the count of 1 below would fail and there would be nothing for
    // clearHistory to take out.
    ASSERT_TRUE(MCommand::execute(command, u"Cut", root));
    clip->addToHistory(command);
    GActionProcessor* history = root->getActionHistory();
    ASSERT_EQ(history->countUndo(), 1);
    clip->clearHistory();
    EXPECT_EQ(clip->getHistory().count(), 0);
    EXPECT_EQ(history->countUndo(), 0);
    // The test's own reference is given up last, after both histories have let go of the command.
    command->releaseRef();
}

TEST_F(ClipHistoryTest, FlatteningKeepsTheEditsWithoutTheirHistory)
{
    PAudioClip* clip = wavClip("a.wav", 2000);
    place(clip);
    EXPECT_FALSE(clip->canFlatten());
    PAudioReplaceCommand* command = replace(clip, 300, 200, 50);
    clip->addToHistory(command);
    // The samples are copied before flattening, 2000 - 200 + 50 = 1850 frames of them, because
    // flattening may exchange the cluster they come from.
    const std::vector<int32> edited = samples24(clip->getClusterObject());
    ASSERT_TRUE(clip->canFlatten());
    ASSERT_TRUE(clip->flatten());
    EXPECT_EQ(clip->getHistory().count(), 0);
    EXPECT_EQ(samples24(clip->getClusterObject()), edited);
    // The change stays for good: it can no longer be taken back.
    EXPECT_FALSE(command->isUndoable());

    // Only clips whose media is there are flattened.
    PAudioClip* gone = wavClip("gone.wav", 100);
    place(gone);
    PAudioReplaceCommand* other = replace(gone, 0, 10, 0);
    gone->addToHistory(other);
    EXPECT_TRUE(gone->canFlatten());
    // canFlatten was true a moment ago and turns false once the file is deleted, so the answer
    // depends on the disk at the time of the call. The refused flatten then leaves the entry in
    // the history.
    std::filesystem::remove(at("gone.wav"));
    EXPECT_FALSE(gone->canFlatten());
    EXPECT_FALSE(gone->flatten());
    EXPECT_EQ(gone->getHistory().count(), 1);
    command->releaseRef();
    other->releaseRef();
}

TEST_F(ClipHistoryTest, ANewPathOfAnotherNameTakesTheFilesMetadataAgain)
{
    PAudioClip* clip = wavClip("a.wav", 100);
    {
        // The braces end the accessor before the path is changed. The hit point it inserts exists
        // in the clip and not in a.wav, so it tells whether the events were kept or read anew.
        MAudioClipAccessor writer(clip, MAccessor::kUnlocked, nullptr);
        writer.insert(new MHitPointEvent(10, 0.5f, 10));
    }
    std::filesystem::create_directories(at("moved"));
    std::filesystem::copy_file(at("a.wav"), at("moved/a.wav"));
    // The folder differs but the file name is the same: this counts as the same file moved, and
    // the hit point survives. With b.wav below the name differs, and the events are replaced by
    // those of the file, which has none.
    clip->setPath(path("moved/a.wav"));
    EXPECT_EQ(nativeOf(clip->getPath()), at("moved/a.wav"));
    EXPECT_EQ(clip->count(), 1);
    std::filesystem::copy_file(at("a.wav"), at("b.wav"));
    clip->setPath(path("b.wav"));
    EXPECT_EQ(nativeOf(clip->getPath()), at("b.wav"));
    EXPECT_EQ(clip->count(), 0);
    // A path that is no native path counts as none: nothing changes.
    FPath plain(u"c.wav", u"/nowhere/", FPath::kFile);
    clip->setPath(&plain, 1);
    EXPECT_EQ(nativeOf(clip->getPath()), at("b.wav"));
}

TEST_F(ClipHistoryTest, TheDirtyRangeWidensAndTheDirtyEventMeansOneEvent)
{
    PAudioClip clip;
    int64 start = 0, length = 0;
    EXPECT_FALSE(clip.getDirtyRange(start, length));
    clip.setDirtyRange(100, 200);
    // The two arguments are a start and an end, while getDirtyRange answers a start and a length.
    // Joining 100 to 200 with 50 to 150 gives 50 to 200, hence start 50 and length 150.
    clip.setDirtyRange(50, 150);
    ASSERT_TRUE(clip.getDirtyRange(start, length));
    EXPECT_EQ(start, 50);
    EXPECT_EQ(length, 150);
    MAudioEvent a, b;
    clip.setDirtyEvent(&a);
    EXPECT_EQ(clip.getObject("DirtyEvent"), &a);
    clip.setDirtyEvent(&a);
    EXPECT_EQ(clip.getObject("DirtyEvent"), &a);
    // The attribute holds the event as an object while it is the same one, however often it is
    // set. A second, different event replaces the object by the number 1, so a reader has to ask
    // for both forms.
    clip.setDirtyEvent(&b);
    EXPECT_EQ(clip.getObject("DirtyEvent"), nullptr);
    EXPECT_EQ(clip.getIntOrZero("DirtyEvent"), 1);
}

TEST_F(ClipHistoryTest, CopyingNothingLeavesTheClipboardAlone)
{
    PAudioClip* clip = wavClip("a.wav", 500);
    UClipboard& clipboard = *UClipboard::getInstance();
    auto* kept = new CmString(u"kept");
    clipboard.add(kept);
    kept->releaseRef();
    // An empty range has to be refused before the clipboard is cleared, or the string put there
    // beforehand would be lost.
    EXPECT_FALSE(clip->copyRangeToClipboard(10, 0));
    ASSERT_EQ(clipboard.count(), 1);
    EXPECT_EQ(clipboard.at(0, "CmString"), kept);
    // A successful copy replaces the earlier content: two entries, not three. The region refers to
    // the clip itself, while the cluster beside it holds just the 100 copied frames.
    ASSERT_TRUE(clip->copyRangeToClipboard(10, 100));
    ASSERT_EQ(clipboard.count(), 2);
    auto* region = static_cast<PRegionClip*>(clipboard.at(0, "PRegionClip"));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->getClip(), clip);
    EXPECT_EQ(region->getLength(), 100);
    ASSERT_NE(clipboard.at(1, "AudioCluster"), nullptr);
    EXPECT_EQ(static_cast<AudioCluster*>(clipboard.at(1, "AudioCluster"))->getFrameCount(), 100);
}

// ---------------------------------------------------------------------------
// Writing files

TEST_F(ClipHistoryTest, ANewFileKeepsTheSourcesFormatAndFrames)
{
    PAudioClip* clip = wavClip("a.wav", 40000);
    PAudioReplaceCommand* command = replace(clip, 100, 50, 80);
    auto* progress = new ClipHistoryRecordingHook;
    FNPath* target = path("copy.wav");
    // The arguments 0 and -1 stand for the whole clip as edited: 40000 - 50 + 80 = 40030 frames.
    // The progress ends at the same number, so it counts frames.
    AudioFile* written = clip->writeToNewFile(target, true, progress, 0, -1);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->getFrameCount(), 40030);
    EXPECT_EQ(soxiBits(at("copy.wav")), 24);
    EXPECT_EQ(samples24(written), samples24(clip->getClusterObject()));
    EXPECT_EQ(progress->getProgress(), 40030);
    EXPECT_EQ(progress->text, u"Writing file...");
    written->releaseRef();

    // A cancelled copy leaves no file.
    bool cancel = true;
    // The hook gets the address of the flag, so the variable has to outlive the call. It is
    // already true when the copy begins.
    progress->setCancelFlag(&cancel);
    EXPECT_EQ(clip->writeToNewFile(path("cancelled.wav"), false, progress, 0, -1), nullptr);
    EXPECT_FALSE(exists("cancelled.wav"));
    // The hook stays the test's property through both writes and is deleted here, which also
    // releases its value.
    delete progress;
    command->releaseRef();
}

TEST_F(ClipHistoryTest, AWriteThatDoesNotFitTheVolumeIsRefused)
{
    PAudioClip* clip = wavClip("a.wav", 100);
    // Silence costs the cluster nothing, but a file of it terabytes.
    ASSERT_TRUE(clip->getClusterObject()->insertRange(100, int64(1) << 40, nullptr));
    EXPECT_EQ(clip->writeToNewFile(path("huge.wav"), true, nullptr), nullptr);
    ASSERT_EQ(alertLog().size(), 1u);
    EXPECT_EQ(alertLog()[0].text, u"There is not enough disk space for this operation!");
    EXPECT_FALSE(exists("huge.wav"));
}

TEST_F(ClipHistoryTest, AFailedWriteChangesNothingAndLeavesNoFile)
{
    PAudioClip* clip = wavClip("a.wav", 1000);
    place(clip);
    PAudioReplaceCommand* command = replace(clip, 10, 10, 10);
    clip->addToHistory(command);
    AudioCluster* before = clip->getClusterObject();
    // The folder to write into is a file: nothing can be made there.
    writeFile("blocked", "x");
    // A path below a regular file cannot be opened whatever rights the user has, so the failure
    // also happens for root, which a folder without write permission would not guarantee.
    FNPath* target = new FNPath(FNPath::fromNative(at("blocked") + "/out.wav", FPath::kFile));
    alertAnswers().push_back(2);
    EXPECT_EQ(clip->flattenEdits(PAudioClip::kFlattenNewFile, target, nullptr), -1);
    target->releaseRef();
    // The pointers are compared, not the samples: the failed write must leave the very same
    // cluster in the clip.
    EXPECT_EQ(clip->getClusterObject(), before);
    EXPECT_EQ(clip->getHistory().count(), 1);
    EXPECT_FALSE(exists("blocked/out.wav"));
    command->releaseRef();
}

TEST_F(ClipHistoryTest, FlatteningAsksAndReplacesTheOriginalIn24Bits)
{
    PAudioClip* clip = wavClip("a.wav", 3000);
    place(clip);
    // flattenEdits answers in three ways, all seen in this test: 0 when there is nothing to
    // flatten, -1 when the user cancels, and 1 when it is done.
    EXPECT_EQ(clip->flattenEdits(PAudioClip::kFlattenInteractive, nullptr, nullptr), 0);
    ASSERT_EQ(alertLog().size(), 1u);
    EXPECT_EQ(alertLog()[0].text, u"File has not been edited!");

    PAudioReplaceCommand* command = replace(clip, 1000, 500, 0);
    clip->addToHistory(command);
    const std::vector<int32> edited = samples24(clip->getClusterObject());
    // Cancelling the question changes nothing.
    alertAnswers().push_back(3);
    EXPECT_EQ(clip->flattenEdits(PAudioClip::kFlattenInteractive, nullptr, nullptr), -1);
    EXPECT_EQ(alertLog().back().text, u"Replace original or create new file?");
    EXPECT_EQ(alertLog().back().button1, u"Replace");
    EXPECT_EQ(clip->getHistory().count(), 1);

    alertAnswers().push_back(1);
    EXPECT_EQ(clip->flattenEdits(PAudioClip::kFlattenInteractive, nullptr, nullptr), 1);
    EXPECT_EQ(clip->getHistory().count(), 0);
    EXPECT_EQ(soxiBits(at("a.wav")), 24);
    EXPECT_EQ(clip->getFrameCount(), 2500);
    EXPECT_EQ(samples24(clip->getClusterObject()), edited);
    // The file itself holds the edit now, and no temporary file is left.
    AudioFile* reread = open("a.wav");
    // The clip's cluster was compared above, but it could still hold the edit in memory. Opening
    // a.wav again proves that the 2500 frames reached the disk.
    EXPECT_EQ(samples24(reread), edited);
    EXPECT_EQ(filesIn(folderText()), (std::vector<std::string>{"a.wav", "insert0.wav", "project"}));
    command->releaseRef();
}

TEST_F(ClipHistoryTest, AWriteProtectedOriginalIsReplacedOnlyWhenTheUserSaysSo)
{
    PAudioClip* clip = wavClip("a.wav", 3000);
    place(clip);
    PAudioReplaceCommand* command = replace(clip, 0, 100, 0);
    clip->addToHistory(command);
    // The read-only mode is what makes the first question a different one from "Replace original
    // or create new file?".
    ASSERT_EQ(::chmod(at("a.wav").c_str(), 0444), 0);
    // "New File", then "Sure": a new file in the pool's folder.
    alertAnswers().push_back(2);
    alertAnswers().push_back(1);
    EXPECT_EQ(clip->flattenEdits(PAudioClip::kFlattenInteractive, nullptr, nullptr), 1);
    ASSERT_GE(alertLog().size(), 2u);
    EXPECT_EQ(alertLog()[0].text, u"The file is write protected! Do you want to replace it anyway?");
    EXPECT_EQ(alertLog()[1].text, u"Are you sure? You can not undo this!");
    const std::string written = nativeOf(clip->getAudioFile()->getPath());
    // No target path was given, so the clip picks the place itself: the new file lands in the
    // project folder and not beside a.wav. Its length is 3000 - 100 = 2900 frames.
    EXPECT_EQ(std::filesystem::path(written).parent_path().string(), at("project"));
    EXPECT_EQ(soxiBits(written), 24);
    EXPECT_EQ(clip->getFrameCount(), 2900);
    // The original is untouched.
    AudioFile* original = open("a.wav");
    EXPECT_EQ(original->getFrameCount(), 3000);
    ::chmod(at("a.wav").c_str(), 0644);
    command->releaseRef();
}

TEST_F(ClipHistoryTest, MinimisingKeepsWhatEventsUseAndMovesThem)
{
    const int64 frames = 48000;
    PAudioClip* clip = wavClip("a.wav", frames);
    place(clip);
    PlayerTesting::PlayerTestTrack* track = addTrack();
    const double rate = 48000.0;
    // The clip lasts one second. The early event uses frames 0 to 1000 and the late one 1000
    // frames from 30000 on, so most of the file is unused.
    MAudioEvent* early = placeEvent(track, clip, 0.0, 1000 / rate, 0.0);
    MAudioEvent* late = placeEvent(track, clip, 1.0, 1000 / rate, 30000 / rate);
    const std::vector<int32> before = samples24(clip->getClusterObject());
    // With true the call answers that there is something to gain but changes nothing, as the
    // unchanged length shows. With false it does the work.
    EXPECT_EQ(clip->minimizeFile(true, nullptr), 1);
    EXPECT_EQ(clip->getFrameCount(), frames);
    ASSERT_EQ(clip->minimizeFile(false, nullptr), 1);

    // Both ranges, one frame longer each, with 0.05 s between them.
    EXPECT_EQ(clip->getFrameCount(), 1001 + 2400 + 1001);
    EXPECT_EQ(soxiBits(at("a.wav")), 24);
    const std::vector<int32> after = samples24(clip->getClusterObject());
    // The samples are interleaved stereo, so 1001 frames are 2002 values. The second range starts
    // at frame 1001 + 2400 = 3401 and must match the old audio from frame 30000.
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 2002, before.begin()));
    EXPECT_TRUE(std::equal(after.begin() + 2 * 3401, after.end(), before.begin() + 2 * 30000));
    MContext* context = MContext::createContext(late->getParentNode());
    ASSERT_NE(context, nullptr);
    // Offsets are kept in seconds, so they are turned into frames and compared with a small
    // tolerance. The late event has to follow its audio from 30000 to 3401, or it would play
    // something else.
    EXPECT_NEAR(context->getEventOffset(late) * rate, 3401.0, 1e-6);
    EXPECT_NEAR(context->getEventOffset(early) * rate, 0.0, 1e-6);
    context->releaseRef();
    EXPECT_EQ(filesIn(folderText()), (std::vector<std::string>{"a.wav", "project"}));
}

TEST_F(ClipHistoryTest, MinimisingAFileEventsUseWhollyWritesNothing)
{
    PAudioClip* clip = wavClip("a.wav", 4800);
    place(clip);
    PlayerTesting::PlayerTestTrack* track = addTrack();
    placeEvent(track, clip, 0.0, 4800 / 48000.0, 0.0);
    const auto size = std::filesystem::file_size(at("a.wav"));
    // The event covers the full 0.1 s, so nothing can be cut. The result is 0, and the user is not
    // told by an alert.
    EXPECT_EQ(clip->minimizeFile(false, nullptr), 0);
    EXPECT_EQ(std::filesystem::file_size(at("a.wav")), size);
    EXPECT_EQ(filesIn(folderText()), (std::vector<std::string>{"a.wav", "project"}));
    EXPECT_TRUE(alertLog().empty());
}

// ---------------------------------------------------------------------------
// Zero crossings

TEST_F(ClipHistoryTest, TheZeroCrossingSearchStopsInSteadyQuietAudio)
{
    // Stereo, steady at 20 on both channels: 50 frames per channel of it.
    PAudioClip* quiet = rawClip("quiet.qraw", std::vector<int16>(2 * 400, 20), 2);
    // There is no change of sign anywhere in this audio. The search gives up and answers the
    // position it was asked about.
    EXPECT_EQ(quiet->findZeroCrossing(200), 200);

    // Blocks of 10 frames at +300 and -300: crossings at the blocks' starts.
    std::vector<int16> square(400);
    for (size_t k = 0; k < square.size(); ++k)
        square[k] = (k / 10) % 2 ? -300 : 300;
    PAudioClip* wave = rawClip("square.qraw", square);
    // Frame 55 lies in the block from 50 to 59. Forward the sign changes at 60, five frames away,
    // and backward at 49, six away, so 60 wins. From 52 the distances are eight and three, and 49
    // wins, the last frame of the previous block.
    EXPECT_EQ(wave->findZeroCrossing(55), 60);
    EXPECT_EQ(wave->findZeroCrossing(52), 49);
    // A zero sample is a crossing at once.
    square[57] = 0;
    PAudioClip* zero = rawClip("zero.qraw", square);
    EXPECT_EQ(zero->findZeroCrossing(55), 57);
    // A position before the clip comes back as it was, not moved to 0.
    EXPECT_EQ(zero->findZeroCrossing(-5), -5);

    // An event snaps a time onto the crossing of its clip.
    place(wave);
    PlayerTesting::PlayerTestTrack* track = addTrack();
    MAudioEvent* event = placeEvent(track, wave, 1.0, 0.005);
    MContext* context = MContext::createContext(event->getParentNode());
    ASSERT_NE(context, nullptr);
    // Through the event interface the editors use.
    MEvent* asked = event;
    // The time is project time: the event starts at 1.0 s, so this is frame 55 of the clip, the
    // case that gave 60 above. The call overwrites the variable with the snapped time.
    double time = 1.0 + 55.0 / 44100.0;
    EXPECT_TRUE(asked->snapToZeroCrossing(context, time));
    EXPECT_NEAR(time, 1.0 + 60.0 / 44100.0, 1e-9);
    context->releaseRef();
}

} // namespace
