// The audio clip commands: replacing frames and running offline processes,
// their undo and redo, what they tell the clip, and their archived forms.

#include "audio/events/paudiocommand.h"
#include "audio/events/paudioeditdata.h"
#include "audio/process/paudioprocess.h"
#include "audio/streams/audiocluster.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "cliptesting.h"
#include "eventtesting.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace
{

// A clip that writes down what its commands tell it.
class NoticeClip : public PAudioClip
{
public:
    explicit NoticeClip(AudioFile* file) : PAudioClip(file) {}
    // The notice is noted down before the base class handles it, so the list shows what the
    // command said even if the base call returns false.
    bool framesReplaced(int64 start, int64 count) override
    {
        notices.push_back("replaced " + std::to_string(start) + " " + std::to_string(count));
        return PAudioClip::framesReplaced(start, count);
    }
    // A removal arrives here too, as a negative count: "inserted 50 -100" means that 100 frames
    // went away at frame 50.
    bool framesInserted(int64 start, int64 count) override
    {
        notices.push_back("inserted " + std::to_string(start) + " " + std::to_string(count));
        return PAudioClip::framesInserted(start, count);
    }
    // Notices in the order they came; tests clear the list between perform and undo so that each
    // direction is checked alone.
    std::vector<std::string> notices;
};

// A gain that counts its runs; it can fail or move its range.
class CountingProcess : public PGainProcess
{
public:
    // The counter belongs to the caller and is kept as a pointer, so it must outlive every run of
    // the process.
    explicit CountingProcess(double gain, int32* runs) : PGainProcess(gain), runs(runs) {}
    bool processToEditFile(FPath* folder) override
    {
        // Counted before the failure exit, so a failing run counts as well.
        ++*runs;
        if (fail) return false;
        const bool done = PGainProcess::processToEditFile(folder);
        // The range shifts only after the gain has done its work and the result still says
        // success, so the command has to notice the move by itself.
        if (move) startFrame += 1;
        return done;
    }
    int32* runs;
    bool fail = false;
    bool move = false;
};

// Records of older versions, made on first use so that the registry keeps
// finding the program's own records of the names.
FClass& oldProcessRecord()
{
    // The record bears the name of the program's class; the last argument is the version, 1 here
    // and 0 for the replace command below.
    static FClass record(
        "PAudioProcessCommand", &PAudioCommand::classRecord,
        []() -> CmObject* { return new PAudioProcessCommand; }, sizeof(PAudioProcessCommand), 1);
    return record;
}

FClass& oldReplaceRecord()
{
    static FClass record(
        "PAudioReplaceCommand", &PAudioCommand::classRecord,
        []() -> CmObject* { return new PAudioReplaceCommand; }, sizeof(PAudioReplaceCommand), 0);
    return record;
}

// A process command as version 1 wrote it: the processed audio after the block.
class VersionOneProcess : public PAudioProcessCommand
{
public:
    using PAudioProcessCommand::PAudioProcessCommand;
    // Returning the old record makes the object pass for a version 1 command when it is written,
    // while its data still comes from the current class.
    FClass* classInfo() const override { return &oldProcessRecord(); }
    bool writeBinary(FArchive& archive) override
    {
        // An empty cluster stands in for the processed audio. It is written only if the base part
        // succeeded, and is released here either way.
        auto* dropped = new AudioCluster;
        const bool written =
            PAudioProcessCommand::writeBinary(archive) && archive.writeObject(dropped, false);
        dropped->releaseRef();
        return written;
    }
};

// A replace command as version 0 wrote it: the two counts the other way round.
class VersionZeroReplace : public PAudioReplaceCommand
{
public:
    // The counts are handed to the base class swapped, so its normal writing puts them out in the
    // old order. With remove 30 and insert 40 the base holds 40 frames to replace and 30 to
    // insert, and a reader that knows version 0 must come back with 30 and 40.
    VersionZeroReplace(int32 remove, int32 insert) : PAudioReplaceCommand(nullptr, 7, insert, remove, nullptr)
    {
    }
    FClass* classInfo() const override { return &oldReplaceRecord(); }
};

// Sample values tell where a frame came from: a value below 10000 is the clip's own and equals its
// original frame number, while 10000 and up is replacement audio. This holds as long as test clips
// stay shorter than 10000 frames.
class AudioCommandTest : public ClipTesting::ClipProjectTest
{
protected:
    // A clip whose sample k is k.
    NoticeClip* countingClip(int32 frames)
    {
        std::vector<int16> samples(static_cast<size_t>(frames));
        std::iota(samples.begin(), samples.end(), int16(0));
        auto* clip = new NoticeClip(rawFile16("clip.qraw", samples));
        // The clip is entered in the fixture's list, and the tests do not release it themselves.
        clips.push_back(clip);
        return clip;
    }

    // A stream of `frames` frames whose sample k is 10000 + k.
    AudioStream* replacement(int32 frames)
    {
        std::vector<int16> samples(static_cast<size_t>(frames));
        std::iota(samples.begin(), samples.end(), int16(10000));
        // The running number gives each replacement a file name of its own, so a second one in the
        // same test does not overwrite the first.
        AudioFile* file = rawFile16("new" + std::to_string(made++) + ".qraw", samples);
        // The reference taken here goes out with the stream; callers pass it straight to a
        // PAudioReplaceCommand and do not release it.
        file->retain();
        return file;
    }

    // Reads the clip through its cluster, so the result shows the edits made so far and not just
    // the file it was built from.
    static std::vector<int16> samplesOf(PAudioClip* clip)
    {
        AudioCluster* cluster = clip->getClusterObject();
        AudioAccessor reader(cluster, AudioCoding::kRead, 1);
        // One int16 for each frame: the buffer is large enough for mono clips only.
        std::vector<int16> out(static_cast<size_t>(cluster->getFrameCount()));
        reader.setPosition(0);
        // A short read fails the test but does not stop it; the samples that were not read stay
        // zero.
        EXPECT_EQ(reader.readFrames(static_cast<int32>(out.size()), out.data()),
                  static_cast<int32>(out.size()));
        return out;
    }

    static std::vector<int16> counting(int32 from, int32 count)
    {
        std::vector<int16> out(static_cast<size_t>(count));
        std::iota(out.begin(), out.end(), static_cast<int16>(from));
        return out;
    }

    // The range must lie inside the vector, since nothing checks it: from 150 and count 250 needs
    // at least 400 samples.
    static std::vector<int16> part(const std::vector<int16>& all, size_t from, size_t count)
    {
        return std::vector<int16>(all.begin() + static_cast<std::ptrdiff_t>(from),
                                  all.begin() + static_cast<std::ptrdiff_t>(from + count));
    }

    int32 made = 0;
};

TEST_F(AudioCommandTest, AnEqualReplacementIsOneReplacedNotice)
{
    NoticeClip* clip = countingClip(400);
    // Start 50, 100 frames out and 100 in. Equal counts move nothing behind the range, so a single
    // notice is enough and the inserted total is 0.
    auto* command = new PAudioReplaceCommand(clip, 50, 100, 100, replacement(100));
    MCommand::perform(command);
    EXPECT_EQ(clip->notices, (std::vector<std::string>{"replaced 50 100"}));
    EXPECT_EQ(clip->getFrameCount(), 400);
    EXPECT_EQ(command->getInsertedFrames(), 0);
    const std::vector<int16> done = samplesOf(clip);
    EXPECT_EQ(part(done, 50, 100), counting(10000, 100));
    EXPECT_EQ(part(done, 150, 250), counting(150, 250));
    EXPECT_EQ(clip->getEditFlags() & PAudioClip::kClipBeingEdited, 0);

    clip->notices.clear();
    MCommand::performUndo(command);
    EXPECT_EQ(clip->notices, (std::vector<std::string>{"replaced 50 100"}));
    EXPECT_EQ(samplesOf(clip), counting(0, 400));
    command->releaseRef();
}

TEST_F(AudioCommandTest, ALongerReplacementIsARemovalAndAnInsertionEachWay)
{
    NoticeClip* clip = countingClip(400);
    auto* command = new PAudioReplaceCommand(clip, 50, 100, 150, replacement(150));
    MCommand::perform(command);
    // The removal is told first, then the insertion, both at frame 50. The length goes from 400 to
    // 300 to 450, a net gain of 50.
    EXPECT_EQ(clip->notices, (std::vector<std::string>{"inserted 50 -100", "inserted 50 150"}));
    EXPECT_EQ(command->getInsertedFrames(), 50);
    EXPECT_EQ(clip->getFrameCount(), 450);
    // The old frame 150 now sits at 200, and the 250 frames behind the range follow it unchanged.
    EXPECT_EQ(part(samplesOf(clip), 200, 250), counting(150, 250));

    clip->notices.clear();
    MCommand::performUndo(command);
    EXPECT_EQ(clip->notices, (std::vector<std::string>{"inserted 50 -150", "inserted 50 100"}));
    // After the undo the count describes the undo itself: 100 frames came back and 150 left, which
    // makes -50.
    EXPECT_EQ(command->getInsertedFrames(), -50);
    EXPECT_EQ(samplesOf(clip), counting(0, 400));

    // Redo keeps the undo audio it has.
    AudioCluster* kept = command->getUndoAudio();
    // The redo is called directly on the command. Comparing the pointers shows that no second
    // cluster was made for the undo audio.
    command->redoIt();
    EXPECT_EQ(command->getUndoAudio(), kept);
    EXPECT_EQ(clip->getFrameCount(), 450);
    command->releaseRef();
}

TEST_F(AudioCommandTest, AnInsertionAloneTakesNoUndoAudioAndUndoesOnlyItsFrames)
{
    NoticeClip* clip = countingClip(100);
    auto* command = new PAudioReplaceCommand(clip, 10, 0, 20, replacement(20));
    // With no frames to remove there is nothing to save, so the undo data counts as usable before
    // the command has even run.
    EXPECT_TRUE(command->isUndoDataUsable());
    MCommand::perform(command);
    EXPECT_EQ(command->getUndoAudio(), nullptr);
    EXPECT_EQ(clip->notices, (std::vector<std::string>{"inserted 10 20"}));
    EXPECT_EQ(clip->getFrameCount(), 120);
    clip->notices.clear();
    MCommand::performUndo(command);
    // One notice only: the undo does not announce an insertion of zero frames.
    EXPECT_EQ(clip->notices, (std::vector<std::string>{"inserted 10 -20"}));
    EXPECT_EQ(samplesOf(clip), counting(0, 100));
    command->releaseRef();
}

TEST_F(AudioCommandTest, UndoWithoutUndoAudioRebuildsFromTheSource)
{
    NoticeClip* clip = countingClip(300);
    auto* command = new PAudioReplaceCommand(clip, 120, 100, 40, replacement(40));
    MCommand::perform(command);
    // This takes away the saved frames 120 to 219, so the undo has to get them back another way.
    // The command reports its undo data as unusable, yet the undo must still restore all 300
    // samples.
    command->dropUndoAudio();
    EXPECT_FALSE(command->isUndoDataUsable());
    MCommand::performUndo(command);
    EXPECT_EQ(samplesOf(clip), counting(0, 300));
    command->releaseRef();
}

TEST_F(AudioCommandTest, AProcessRunsOnceAndRedoUsesWhatItMade)
{
    NoticeClip* clip = countingClip(200);
    place(clip);
    int32 runs = 0;
    auto* process = new CountingProcess(2.0, &runs);
    // Covers frames 20 to 69, the same range the loop below doubles; the largest result is 138, so
    // no sample clips.
    process->setTarget(clip, 20, 50);
    auto* command = new PAudioProcessCommand(process);
    // The command keeps the process alive from here on, and the test needs its own reference no
    // longer.
    process->releaseRef();
    MCommand::perform(command);
    ASSERT_FALSE(command->hasFailed());
    EXPECT_TRUE(command->isUndoable());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(clip->notices, (std::vector<std::string>{"replaced 20 50"}));
    std::vector<int16> doubled = counting(0, 200);
    for (size_t k = 20; k < 70; ++k)
        doubled[k] = static_cast<int16>(2 * k);
    EXPECT_EQ(samplesOf(clip), doubled);
    // The result went to the pool's "Edits" folder.
    EXPECT_TRUE(std::filesystem::exists(at("project/Edits")));

    MCommand::performUndo(command);
    EXPECT_EQ(samplesOf(clip), counting(0, 200));
    ASSERT_NE(command->getProcessedAudio(), nullptr);
    command->setState(MCommand::kCommandUndone);
    command->redoIt();
    // The count is still 1: the redo put back the processed audio the command had kept instead of
    // running the gain again.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(samplesOf(clip), doubled);
    FString name;
    command->getName(name);
    EXPECT_EQ(std::u16string(name.text16()), u"Gain");
    command->releaseRef();
}

TEST_F(AudioCommandTest, AFailedOrMovedProcessMarksTheCommandFailed)
{
    NoticeClip* clip = countingClip(200);
    struct Case
    {
        const char* name;
        bool inPool;
        bool fail;
        bool move;
    };
    // The cases share one clip, so their order matters. The first places it in the pool, the
    // second finds it there, and the last takes the pool away.
    for (const Case& item : {Case{"failing", true, true, false}, Case{"moving", true, false, true},
                             Case{"without a pool", false, false, false}})
    {
        if (item.inPool && !clip->getPool()) place(clip);
        if (!item.inPool)
        {
            clip->setPool(nullptr);
        }
        int32 runs = 0;
        auto* process = new CountingProcess(0.5, &runs);
        process->fail = item.fail;
        process->move = item.move;
        process->setTarget(clip, 0, 10);
        auto* command = new PAudioProcessCommand(process);
        process->releaseRef();
        MCommand::perform(command);
        EXPECT_TRUE(command->hasFailed()) << item.name;
        EXPECT_FALSE(command->isUndoable()) << item.name;
        // A failed command must also leave the clip free for the next edit, with the flag cleared
        // on every path.
        EXPECT_EQ(clip->getEditFlags() & PAudioClip::kClipBeingEdited, 0) << item.name;
        command->releaseRef();
    }
    // No process at all changes nothing and is not kept.
    auto* empty = new PAudioProcessCommand;
    MCommand::perform(empty);
    EXPECT_FALSE(empty->isUndoable());
    // Having no process is not a failure, but it leaves nothing to undo either.
    EXPECT_FALSE(empty->hasFailed());
    empty->releaseRef();
}

TEST_F(AudioCommandTest, OlderRecordsReadAsTheyWereWritten)
{
    NoticeClip* clip = countingClip(10);
    auto* process = new PGainProcess(0.25);
    process->setTarget(clip, 2, 3);
    auto* old = new VersionOneProcess(process);
    process->releaseRef();
    auto* zero = new VersionZeroReplace(30, 40);
    // Written last as a check on the position: if either older command is read with too many or
    // too few bytes, this cluster is not found where it should be.
    auto* marker = new AudioCluster;

    FMemoryStream bytes;
    {
        // The block ends the writer's life before the stream is rewound and read.
        FNewArchive writer(&bytes, true);
        ASSERT_TRUE(writer.writeObject(old, false));
        ASSERT_TRUE(writer.writeObject(zero, false));
        ASSERT_TRUE(writer.writeObject(marker, false));
    }
    old->releaseRef();
    zero->releaseRef();
    marker->releaseRef();
    bytes.rewind();
    FNewArchive reader(&bytes, false);
    auto* readProcess = static_cast<PAudioProcessCommand*>(reader.readObject("PAudioProcessCommand", false));
    ASSERT_NE(readProcess, nullptr);
    ASSERT_NE(readProcess->getProcess(), nullptr);
    EXPECT_DOUBLE_EQ(static_cast<PGainProcess*>(readProcess->getProcess())->getGain(), 0.25);
    EXPECT_EQ(readProcess->getStartFrame(), 2);
    // The trailing cluster is read past but not taken over as processed audio.
    EXPECT_EQ(readProcess->getProcessedAudio(), nullptr);
    readProcess->releaseRef();
    auto* readReplace = static_cast<PAudioReplaceCommand*>(reader.readObject("PAudioReplaceCommand", false));
    ASSERT_NE(readReplace, nullptr);
    // The counts are back in their proper places, although the old record stored them the other
    // way round.
    EXPECT_EQ(readReplace->getFrames(), 30);
    EXPECT_EQ(readReplace->getFramesToInsert(), 40);
    readReplace->releaseRef();
    // What follows is read in its place.
    CmObject* after = reader.readObject("AudioCluster", false);
    EXPECT_NE(after, nullptr);
    // The expectation above does not end the test, so a null result has to be skipped here.
    if (after) after->releaseRef();
}

TEST_F(AudioCommandTest, TheProcessBlockTravelsInBothArchives)
{
    NoticeClip* clip = countingClip(10);
    auto* process = new PGainProcess(3.0);
    process->setTarget(clip, 1, 4);
    auto* command = new PAudioProcessCommand(process);
    process->releaseRef();

    FAttributes list;
    ASSERT_TRUE(command->storeAttributes(list));
    ASSERT_GT(list.getBinarySize("Process"), 4u);
    // A big-endian byte count of the name with its zero.
    const auto* block = static_cast<const uint8*>(list.getBinaryPtr("Process"));
    // The count 5 is the four letters of "Gain" plus the zero; with the four count bytes that
    // makes the nine compared here. The process object follows them.
    EXPECT_EQ((std::vector<uint8>(block, block + 9)),
              (std::vector<uint8>{0, 0, 0, 5, 'G', 'a', 'i', 'n', 0}));
    PAudioProcessCommand restored;
    ASSERT_TRUE(restored.restoreAttributes(list));
    FString name;
    restored.getName(name);
    EXPECT_EQ(std::u16string(name.text16()), u"Gain");
    ASSERT_NE(restored.getProcess(), nullptr);
    EXPECT_DOUBLE_EQ(static_cast<PGainProcess*>(restored.getProcess())->getGain(), 3.0);

    auto* binary =
        EventTesting::readBack<PAudioProcessCommand>(EventTesting::bytesOf(command), "PAudioProcessCommand");
    ASSERT_NE(binary, nullptr);
    ASSERT_NE(binary->getProcess(), nullptr);
    EXPECT_EQ(binary->getFrames(), 4);
    binary->releaseRef();
    command->releaseRef();

    FAttributes none;
    PAudioProcessCommand withoutBlock;
    // A missing "Process" entry makes the restore fail, unlike a damaged one, which is accepted
    // and then yields no process.
    EXPECT_FALSE(withoutBlock.restoreAttributes(none));
}

TEST_F(AudioCommandTest, ADamagedBlockGivesNoProcessAndStays)
{
    // Each block breaks at another point. The first claims 2147483647 bytes with two present; in
    // the third the two counted bytes are 'G' and 'a', so the zero lies outside the name; the last
    // has a valid name followed by four bytes that form no object.
    const std::vector<std::vector<uint8>> blocks = {
        {0x7F, 0xFF, 0xFF, 0xFF, 'G', 0}, // a count beyond the block
        {0, 0, 0, 3, 'G', 'a', 'i'},      // a count past the bytes there
        {0, 0, 0, 2, 'G', 'a', 0},        // a name without its zero
        {0, 0, 0, 2, 'G', 0, 1, 2, 3, 4}, // a name and no object
    };
    for (const auto& bytes : blocks)
    {
        FAttributes list;
        list.setBinary("Process", bytes.data(), static_cast<uint32>(bytes.size()));
        PAudioProcessCommand command;
        ASSERT_TRUE(command.restoreAttributes(list));
        EXPECT_EQ(command.getProcess(), nullptr);
        // Asked a second time on purpose: a decoding that failed once must give the same answer
        // again.
        EXPECT_EQ(command.getProcess(), nullptr);
        // The command lives on the stack here, so it is performed without ever being released.
        MCommand::perform(&command);
        EXPECT_FALSE(command.isUndoable());
    }
}

TEST_F(AudioCommandTest, AClipKeepsItsHistoryInItsBinaryForm)
{
    NoticeClip* clip = countingClip(300);
    auto* command = new PAudioReplaceCommand(clip, 10, 20, 5, replacement(5));
    command->setName(u"Cut");
    MCommand::perform(command);
    clip->addToHistory(command);
    command->releaseRef();

    FMemoryStream bytes;
    {
        FNewArchive writer(&bytes, true);
        // NoticeClip has no class record of its own, so it is written as a PAudioClip and read
        // back under that name.
        ASSERT_TRUE(writer.writeObject(clip, false));
    }
    bytes.rewind();
    FNewArchive reader(&bytes, false);
    auto* read = static_cast<PAudioClip*>(reader.readObject("PAudioClip", false));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->getHistory().count(), 1);
    auto* entry = static_cast<PAudioEditData*>(read->getHistory().at(0));
    ASSERT_NE(entry->getCommand(), nullptr);
    // The command must point to the clip that was just read, not to the one it was made for.
    EXPECT_EQ(entry->getCommand()->getClip(), read);
    EXPECT_EQ(entry->getPosition(), 10);
    FString name;
    entry->getCommand()->getName(name);
    EXPECT_EQ(std::u16string(name.text16()), u"Cut");
    // 300 frames less 20 plus 5: the edited length survives along with the history.
    EXPECT_EQ(read->getFrameCount(), 285);
    read->releaseRef();
}

} // namespace
