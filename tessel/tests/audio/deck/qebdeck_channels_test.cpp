// The audio device's channels and record files: channels made and removed for
// the device model, how many more may be made, the record file format and
// sample width, the record folder from a project, rebased paths, and the
// disk space check that stops a recording when the disk is nearly full.
#include "../support/deckopsrig.h"

#include "audio/files/audiofile.h"
#include "audio/files/formats/aifffilehandler.h"
#include "audio/files/formats/wavefilehandler.h"
#include "audio/preload/qebpreloadthread.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/strings/variant.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/interfaces/iprojectobject.h"
#include "model/root/mroot.h"
#include "testsupport/testsupport.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace
{

using DeckopsChannelsTest = DeckopsRig;

// Makes a folder path from a native string. The caller owns the new object and has to release it;
// the text is made wide first because the path is built from 16-bit characters.
FNPath* deckopsFolderPath(const std::string& native)
{
    Veltraxon::String text(native.c_str());
    text.toWideString();
    return new FNPath(text.text16(), FPath::kFolder);
}

} // namespace

TEST_F(DeckopsChannelsTest, DeviceModelKindsMapOntoMixerKinds)
{
    struct Case
    {
        int32 deviceKind;
        int32 mixerKind; // 0: nothing is made
        const char* className;
    };
    // Kinds 2, 3, 0, 9 and -1 check that values between, below and above the mapped ones are
    // refused without side effects.
    const Case cases[] = {
        {1, PMixerChannel::kDisk, "QEBAudioChannel"},
        {4, PMixerChannel::kSubmixer, "QEBGroupChannel"},
        {5, PMixerChannel::kFxMixer, "QEBFxChannel"},
        {7, PMixerChannel::kSynth, "QEBSynthChannel"},
        {8, PMixerChannel::kInstrument, "QebInstrumentChannel"},
        // Kind 6 maps onto inter-app channels, which the mixer does not make.
        {6, 0, nullptr},
        {2, 0, nullptr},
        {3, 0, nullptr},
        {0, 0, nullptr},
        {9, 0, nullptr},
        {-1, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.deviceKind);
        // Kinds that make nothing have no mixer kind to count, so zero stands in and goes unused.
        const int32 before = c.mixerKind ? mixer->countChannelsOfKind(c.mixerKind) : 0;
        controller.updates.clear();
        // Cleared for every case, or the flag raised by the audio channel of the first row would
        // still be seen in the later ones.
        deck->setFlag(QebDeck::kChannelAdded, false);

        PDeviceNode* made = deck->createChannel(c.deviceKind, nullptr);
        // Checked before the refused kinds leave the loop, so a preload pause must be undone on
        // both paths.
        EXPECT_EQ(QEBPreloadThread::instance().getPauseCount(), 0);
        if (!c.mixerKind)
        {
            EXPECT_EQ(made, nullptr);
            EXPECT_FALSE(deck->hasFlag(QebDeck::kChannelAdded));
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->isA(c.className));
        EXPECT_EQ(mixer->countChannelsOfKind(c.mixerKind), before + 1);
        ASSERT_EQ(controller.updates.size(), 1u);
        EXPECT_EQ(controller.updates[0].first, mixer);
        EXPECT_EQ(controller.updates[0].second, QebProjectWindowHook::kMixerChanged);
        // Only a new audio channel asks the idle pass to size the stream pool.
        EXPECT_EQ(deck->hasFlag(QebDeck::kChannelAdded), c.deviceKind == 1);
    }
    // The device model sees the audio channels only.
    EXPECT_EQ(deck->countChannels(), 1);
    // The group, effect, synth and instrument channels made above exist in the mixer, yet the
    // device counts and lists only the audio one.
    EXPECT_TRUE(deck->getChannel(0)->isA("QEBAudioChannel"));
    EXPECT_EQ(deck->getChannel(1), nullptr);
}

TEST_F(DeckopsChannelsTest, ATracksOwnChannelAskedByItsChannelIdIsMadeAsThatKind)
{
    // The device model (a track owning its channel) asks through the plain
    // device with the connection's channel ID and track number: the audio
    // device answers as for the kind, the track number carrying nothing.
    PDevice& device = *deck;
    struct Case
    {
        int32 channelId;
        int32 trackNumber;
        const char* className; // null: nothing is made
    };
    // Kind 1 comes twice with different track numbers, so a track number that changed the outcome
    // would show.
    const Case cases[] = {
        {1, 0, "QEBAudioChannel"}, {1, 7, "QEBAudioChannel"}, {4, 3, "QEBGroupChannel"}, {2, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channelId);
        // Taken anew for each case, as the channels made by earlier rows stay in the mixer.
        const int32 before = deck->countChannels();
        PDeviceNode* made = device.createChannel(c.channelId, c.trackNumber);
        if (!c.className)
        {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->isA(c.className));
        EXPECT_EQ(deck->countChannels(), before + (c.channelId == 1 ? 1 : 0));
    }
}

TEST_F(DeckopsChannelsTest, RemainingChannelsCountDownFromEachKindsLimit)
{
    // Three audio channels, then one each of the effect, group and synth kinds, so that every
    // answer below differs from the untouched limit.
    for (int32 i = 0; i < 3; ++i)
        makeAudioChannel();
    ASSERT_NE(deck->createChannel(5, nullptr), nullptr);
    ASSERT_NE(deck->createChannel(4, nullptr), nullptr);
    ASSERT_NE(deck->createChannel(7, nullptr), nullptr);

    struct Case
    {
        int32 kind;
        int32 remaining;
    };
    // Three of 500 audio channels are used, which leaves 497; one of 500 synth channels leaves
    // 499, and one of two effect channels leaves 1. Groups answer -1 even with one made, so that
    // is no count. Kind 8 answers 0, although createChannel makes an instrument channel for it.
    const Case cases[] = {
        {1, 497}, {7, 499}, {5, 1}, {4, -1}, {6, 0}, {2, 0}, {3, 0}, {8, 0}, {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deck->remainingChannels(c.kind), c.remaining) << "kind " << c.kind;
}

TEST_F(DeckopsChannelsTest, RemovingAnArmedChannelDisarmsItAndTakesItOutOfTheMixer)
{
    QEBAudioChannel* keep = makeAudioChannel();
    QEBAudioChannel* armed = makeAudioChannel();
    ASSERT_NE(armed, nullptr);
    armed->setRecordEnable(1);
    // Drops what arming and creating the channels reported, so the counts below belong to the
    // removal alone.
    controller.updates.clear();
    deckNotices.codes.clear();

    EXPECT_TRUE(deck->removeChannel(armed));
    EXPECT_EQ(deck->countChannels(), 1);
    EXPECT_EQ(deck->getChannel(0), keep);
    EXPECT_EQ(mixer->countChannels(), 1);
    ASSERT_EQ(controller.updates.size(), 1u);
    EXPECT_EQ(controller.updates[0].first, mixer);
    // The recorder heard of the disarming and told the device.
    EXPECT_EQ(deckNotices.count(QebDeck::kRecordEnableChanged), 1);
    EXPECT_EQ(QEBPreloadThread::instance().getPauseCount(), 0);

    // Nothing, or nothing of this mixer, is refused untouched.
    PDeviceNode plain("plain");
    // Built for this mixer but not added to it, so the channel is still the test's to release.
    auto* loose = new QEBAudioChannel(u"Loose", mixer);
    loose->setRecordEnable(1);
    controller.updates.clear();
    EXPECT_FALSE(deck->removeChannel(nullptr));
    EXPECT_FALSE(deck->removeChannel(&plain));
    EXPECT_FALSE(deck->removeChannel(loose));
    EXPECT_EQ(loose->getRecordEnable(), 1) << "a channel not removed stays armed";
    // A refused removal must not announce a mixer change either.
    EXPECT_TRUE(controller.updates.empty());
    EXPECT_EQ(deck->countChannels(), 1);
    loose->releaseRef();
    EXPECT_EQ(QEBPreloadThread::instance().getPauseCount(), 0);
}

TEST_F(DeckopsChannelsTest, RecordFileFormatIndexTakesOnlyAnotherListedFormat)
{
    FInitializer::runAll();
    CmArray formats;
    deck->listRecordFileFormats(formats);
    const int32 count = formats.count();
    // The steps below need index 1 to exist as another format than the current one at index 0.
    ASSERT_GE(count, 2) << "the plain writable formats are registered";
    // Plain writable formats only: wave is listed, compressed AIFF is not.
    EXPECT_GE(formats.indexOfIdentical(&WaveFileHandler::getFileType()), 0);
    EXPECT_LT(formats.indexOfIdentical(&AIFFFileHandler::getAIFCType()), 0);
    EXPECT_EQ(deck->getRecordFileFormat(), formats.at(0));

    struct Case
    {
        int32 index;
        bool taken;
    };
    // The order matters: 0 is refused because it is already chosen, and the second 1 because the
    // row before has just taken it. The rows with count and above lie past the end of the list.
    const Case cases[] = {{0, false}, {-1, false}, {count, false}, {count + 5, false}, {1, true}, {1, false}};
    for (const Case& c : cases)
    {
        const int32 before = deck->getRecordFileFormatIndex();
        EXPECT_EQ(deck->setRecordFileFormatIndex(c.index), c.taken) << "index " << c.index;
        EXPECT_EQ(deck->getRecordFileFormatIndex(), c.taken ? c.index : before);
    }
    EXPECT_EQ(deck->getRecordFileFormat(), formats.at(1));
    formats.removeAll();
}

TEST_F(DeckopsChannelsTest, ASampleWidthChangeMakesTheDiskCheckDueAndIsAnnounced)
{
    // A fresh device already has its check due, so the flag is cleared first to show that the
    // width change sets it.
    deck->setFlag(QebDeck::kDiskCheckDue, false);
    deck->setRecordSampleWidth(24);
    EXPECT_EQ(deck->getRecordSampleWidth(), 24);
    EXPECT_TRUE(deck->hasFlag(QebDeck::kDiskCheckDue));
    EXPECT_EQ(deckNotices.count(QebDeck::kRecordSampleWidthChanged), 1);

    // The same width again changes nothing.
    deck->setFlag(QebDeck::kDiskCheckDue, false);
    // Setting the value it already has must neither make the check due nor send a second notice.
    deck->setRecordSampleWidth(24);
    EXPECT_FALSE(deck->hasFlag(QebDeck::kDiskCheckDue));
    EXPECT_EQ(deckNotices.count(QebDeck::kRecordSampleWidthChanged), 1);
}

TEST_F(DeckopsChannelsTest, TheRecordFolderIsTheAudioFolderOfTheFolderGiven)
{
    ASSERT_NE(FNFileSystem::instance(), nullptr);
    QuivraTesting::TempFolder temp;
    const std::filesystem::path project = temp.get() / "project";
    std::filesystem::create_directories(project);
    FNPath* projectFolder = deckopsFolderPath(project.string());

    // Not a folder: nothing happens.
    deck->setRecordFolder(nullptr);
    // The mixer is a valid object of another type, so the device must look at the type and not
    // just for null.
    deck->setRecordFolder(mixer);
    EXPECT_EQ(deck->getRecordFolder(), nullptr);

    // The "Audio" folder is made when missing.
    deck->setFlag(QebDeck::kDiskCheckDue, false);
    // The folder handed over is the project's; the device adds "Audio" below it and creates that
    // directory.
    deck->setRecordFolder(projectFolder);
    ASSERT_NE(deck->getRecordFolder(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(project / "Audio"));
    EXPECT_EQ(DeckopsDiskSpace::key(deck->getRecordFolder()), (project / "Audio").string());
    EXPECT_TRUE(deck->hasFlag(QebDeck::kDiskCheckDue));

    // A folder where none can be made leaves the old one.
    FNPath* taken = deck->getRecordFolder();
    const std::filesystem::path blocked = temp.get() / "blocked";
    std::filesystem::create_directories(blocked);
    {
        // The inner block closes the stream, so the plain file is on disk before a folder is asked
        // for beneath it.
        std::ofstream file(blocked / "Audio");
        file << "a file, not a folder";
    }
    // The path runs through that plain file, so no directory can be made there and creating
    // "Audio" fails.
    FNPath* blockedFolder = deckopsFolderPath((blocked / "Audio" / "inner").string());
    deck->setRecordFolder(blockedFolder);
    // Compares pointers: the very same path object must stay in place, not an equal new one.
    EXPECT_EQ(deck->getRecordFolder(), taken);

    projectFolder->releaseRef();
    blockedFolder->releaseRef();
}

// Three channels cover the three outcomes: a folder below the old one moves, a folder elsewhere
// stays, and a channel without a folder does not gain one.
TEST_F(DeckopsChannelsTest, RelocatingRebasesChannelFoldersInsideTheOldFolderOnly)
{
    QEBAudioChannel* inside = makeAudioChannel();
    QEBAudioChannel* outside = makeAudioChannel();
    QEBAudioChannel* none = makeAudioChannel();
    ASSERT_NE(none, nullptr);
    FNPath* insideFolder = deckopsFolderPath("/old/project/Audio/Takes");
    FNPath* outsideFolder = deckopsFolderPath("/elsewhere/Audio");
    inside->setRecordFolder(insideFolder);
    outside->setRecordFolder(outsideFolder);

    FNPath* oldFolder = deckopsFolderPath("/old/project");
    FNPath* newFolder = deckopsFolderPath("/new/place/project");
    deck->relocatePaths(*oldFolder, *newFolder);
    // Only the leading "/old/project" is replaced; the rest, "/Audio/Takes", is kept.
    EXPECT_EQ(DeckopsDiskSpace::key(inside->getRecordFolder()), "/new/place/project/Audio/Takes");
    EXPECT_EQ(DeckopsDiskSpace::key(outside->getRecordFolder()), "/elsewhere/Audio");
    EXPECT_EQ(none->getRecordFolder(), nullptr);

    for (FNPath* path : {insideFolder, outsideFolder, oldFolder, newFolder})
        path->releaseRef();
}

// Minutes of recording the free space gives: channels x width each, at the
// effective rate.
TEST_F(DeckopsChannelsTest, TheDiskCheckReportsTheMinutesTheLeastFreeFolderLasts)
{
    FNPath* deviceFolder = deckopsFolderPath("/deckops/device/Audio");
    FNPath* ownFolder = deckopsFolderPath("/deckops/own/Audio");
    {
        // The real directory is needed just long enough for the device to make its "Audio" folder.
        // Afterwards the path serves as a key into the fake disk's table, so it may vanish with
        // this block.
        QuivraTesting::TempFolder temp;
        const std::filesystem::path project = temp.get();
        FNPath* folder = deckopsFolderPath(project.string());
        deck->setRecordFolder(folder);
        folder->releaseRef();
        ASSERT_NE(deck->getRecordFolder(), nullptr);
        // From here on the device's folder is the one the fake disk knows.
        deviceFolder->releaseRef();
        // Takes over the device's own path object. The placeholder was released above, and the
        // retain below balances the release at the end of the test.
        deviceFolder = deck->getRecordFolder();
        deviceFolder->retain();
    }
    const std::string deviceKey = DeckopsDiskSpace::key(deviceFolder);
    const std::string ownKey = DeckopsDiskSpace::key(ownFolder);

    // 44100 Hz, 16 bits: one mono minute is 5292000 bytes.
    const uint64 monoMinute = 44100ull * 60ull * 2ull;
    struct Case
    {
        const char* name;
        std::vector<int32> armed; // arrangement types of armed channels
        std::vector<int32> idle;  // arrangement types of channels not armed
        bool ownFolderForFirst;   // the first armed channel records elsewhere
        // Free bytes the fake disk reports; ownFree is read only when the first channel has its
        // own folder.
        uint64 deviceFree, ownFree;
        int32 minutes;
    };
    // Minutes are the free bytes divided by the bytes a minute needs, per folder, and the smallest
    // wins. In the case with two folders the stereo channel gets 30 / 2 = 15 minutes on the device
    // folder and the mono one 4 / 1 = 4 on its own, so 4 is reported.
    const Case cases[] = {
        {"nothing armed: the widest channel on the device folder",
         {},
         {ASpeakerArrangement::kStereo, ASpeakerArrangement::kMono},
         false,
         20 * monoMinute,
         0,
         10},
        {"nothing armed, no channels: one channel", {}, {}, false, 20 * monoMinute, 0, 20},
        {"two armed mono share the device folder",
         {ASpeakerArrangement::kMono, ASpeakerArrangement::kMono},
         {},
         false,
         20 * monoMinute,
         0,
         10},
        {"idle channels do not count when some are armed",
         {ASpeakerArrangement::kMono},
         {ASpeakerArrangement::k51},
         false,
         20 * monoMinute,
         0,
         20},
        {"the smaller of two folders wins",
         {ASpeakerArrangement::kMono, ASpeakerArrangement::kStereo},
         {},
         true,
         30 * monoMinute,
         4 * monoMinute,
         4},
        {"a part minute counts as none", {ASpeakerArrangement::kMono}, {}, false, monoMinute - 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh channels for every case.
        while (deck->countChannels() > 0)
            ASSERT_TRUE(deck->removeChannel(deck->getChannel(0)));
        // Emptied so that the free space of the second folder does not linger from an earlier
        // case.
        disks.freeBytes.clear();
        disks.freeBytes[deviceKey] = c.deviceFree;
        if (c.ownFolderForFirst) disks.freeBytes[ownKey] = c.ownFree;
        for (size_t i = 0; i < c.armed.size(); ++i)
        {
            QEBAudioChannel* channel = makeAudioChannel();
            giveInput(channel, c.armed[i]);
            channel->setRecordEnable(1);
            // Only the first armed channel moves; the others keep using the device's folder.
            if (i == 0 && c.ownFolderForFirst) channel->setRecordFolder(ownFolder);
        }
        for (int32 type : c.idle)
            giveInput(makeAudioChannel(), type);
        // A channel without an input bus plays no part.
        makeAudioChannel()->setRecordEnable(1);

        // Set by hand so that the check below can be seen to clear it, whatever the setup above
        // left behind.
        deck->setFlag(QebDeck::kDiskCheckDue, true);
        deck->checkDiskSpace();
        EXPECT_EQ(deck->getRemainingRecordTime(), c.minutes);
        EXPECT_FALSE(deck->hasFlag(QebDeck::kDiskCheckDue));
        EXPECT_GT(deck->getLastDiskCheck(), 0);
        EXPECT_TRUE(alerts().empty()) << "nothing records";
    }
    ownFolder->releaseRef();
    deviceFolder->releaseRef();
}

TEST_F(DeckopsChannelsTest, TheDiskCheckAnnouncesOnlyChangesAndNeedsAFolderAndAnAnswer)
{
    // Without a record folder nothing is checked.
    deck->checkDiskSpace();
    EXPECT_EQ(disks.queries, 0);
    // A check that could not be made stays due, so it is tried again once there is a folder.
    EXPECT_TRUE(deck->hasFlag(QebDeck::kDiskCheckDue));

    QuivraTesting::TempFolder temp;
    FNPath* folder = deckopsFolderPath(temp.get().string());
    deck->setRecordFolder(folder);
    folder->releaseRef();
    const std::string key = DeckopsDiskSpace::key(deck->getRecordFolder());

    // A volume that cannot tell its free space leaves the time as it was.
    deck->checkDiskSpace();
    // The disk was asked, so the unchanged time comes from the missing answer and not from a
    // skipped check.
    EXPECT_EQ(disks.queries, 1);
    EXPECT_EQ(deck->getRemainingRecordTime(), 0);
    EXPECT_EQ(deckNotices.count(QebDeck::kRemainingRecordTimeChanged), 0);

    // Seven mono minutes at 16 bits. No channel exists here, so the check reckons with one.
    disks.freeBytes[key] = 44100ull * 60ull * 2ull * 7ull;
    deck->checkDiskSpace();
    EXPECT_EQ(deck->getRemainingRecordTime(), 7);
    EXPECT_EQ(deckNotices.count(QebDeck::kRemainingRecordTimeChanged), 1);
    // The check runs again but finds the same seven minutes, so no further notice goes out.
    deck->checkDiskSpace();
    EXPECT_EQ(deckNotices.count(QebDeck::kRemainingRecordTimeChanged), 1);

    // 32-bit samples take twice the room of 16-bit ones.
    deck->setRecordSampleWidth(32);
    deck->checkDiskSpace();
    // The room for seven minutes now lasts 3.5, and the part minute is dropped.
    EXPECT_EQ(deck->getRemainingRecordTime(), 3);
    EXPECT_EQ(deckNotices.count(QebDeck::kRemainingRecordTimeChanged), 2);
}

TEST_F(DeckopsChannelsTest, ANearlyFullDiskStopsTheRecordingWithAnAlert)
{
    QuivraTesting::TempFolder temp;
    FNPath* folder = deckopsFolderPath(temp.get().string());
    deck->setRecordFolder(folder);
    folder->releaseRef();
    // 10485760 bytes. Two mono channels at 16 bits need 2 * 5292000 = 10584000 a minute, so
    // slightly less than one minute is left and the time comes out as 0.
    disks.freeBytes[DeckopsDiskSpace::key(deck->getRecordFolder())] = 10ull * 1024ull * 1024ull;

    std::vector<QEBAudioChannel*> channels;
    for (int32 i = 0; i < 2; ++i)
    {
        QEBAudioChannel* channel = makeAudioChannel();
        giveInput(channel, ASpeakerArrangement::kMono, true);
        channel->setRecordEnable(1);
        // The recorder has to be told of the arming before the punch in, as this is where the take
        // is prepared.
        ASSERT_TRUE(deck->getRecorder()->recordEnableChanged(channel)) << "its take is prepared";
        channels.push_back(channel);
    }

    // Not recording: the time is reported, nothing is stopped or shown.
    deck->checkDiskSpace();
    // Zero minutes alone raise no alert; the recorder must also be running.
    EXPECT_EQ(deck->getRemainingRecordTime(), 0);
    EXPECT_TRUE(alerts().empty());

    // Recording with record engaged on the transport: stopped, and shown.
    TGTransport* transport = makeTransport();
    // The transport is punched in before the recorder, so record is already engaged when the
    // recording starts.
    ASSERT_TRUE(transport->punchIn(1.0));
    QEBRecorder* recorder = deck->getRecorder();
    ASSERT_NE(recorder, nullptr);
    recorder->punchIn(1.0);
    ASSERT_TRUE(recorder->isRecording());
    deck->checkDiskSpace();
    // One call of the check both ends the recording and queues the alert.
    EXPECT_FALSE(recorder->isRecording());
    for (QEBAudioChannel* channel : channels)
        EXPECT_TRUE(!channel->isRecording() || channel->isPunchOutPending());
    ASSERT_EQ(alerts().size(), 1u);
    // Compared with the translated text, so the test holds in whichever language is active.
    EXPECT_EQ(alerts()[0], std::u16string(UTranslator::global()->translate(QebDeck::kDiskFullText)));
    EXPECT_TRUE(deck->hasFlag(QebDeck::kRecordingEnded));
    // Takes the transport out of record, which the disk check is not shown to do.
    transport->punchOut(2.0);
}

TEST_F(DeckopsChannelsTest, ArmedChannelsPrepareTakesThatFollowTheRecordSettings)
{
    FInitializer::runAll();
    QEBAudioChannel* armed = makeAudioChannel();
    QEBAudioChannel* idle = makeAudioChannel();
    ASSERT_NE(idle, nullptr);
    giveInput(armed, ASpeakerArrangement::kMono, true);
    giveInput(idle, ASpeakerArrangement::kMono, true);
    armed->setRecordEnable(1);

    deck->prepareRecordFiles();
    ASSERT_TRUE(armed->hasPreparedFile());
    EXPECT_FALSE(idle->hasPreparedFile());
    // Kept as the starting point, since only the steps from one take to the next matter and not
    // the first number itself.
    const int32 firstTake = armed->getPreparedTake()->number;
    EXPECT_EQ(armed->getPreparedTake()->sampleWidth, 16);

    // Every change of the settings gives the prepared take a successor with
    // the new ones; a channel without one stays without.
    struct Change
    {
        const char* name;
        std::function<void()> apply;
        int32 width;
        int32 format;
    };
    // The changes add up: the second row still expects 24 bits from the first. A failed ASSERT
    // inside the lambda leaves just the lambda, and the checks after apply() still run.
    const Change changes[] = {
        {"sample width", [this] { deck->setRecordSampleWidth(24); }, 24, 0},
        {"file format", [this] { ASSERT_TRUE(deck->setRecordFileFormatIndex(1)); }, 24, 1},
    };
    int32 takes = firstTake;
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        change.apply();
        ASSERT_TRUE(armed->hasPreparedFile());
        // Goes up by exactly one per change, so a setting that renewed the take twice or not at
        // all would fail.
        EXPECT_EQ(armed->getPreparedTake()->number, ++takes);
        EXPECT_EQ(armed->getPreparedTake()->sampleWidth, change.width);
        EXPECT_EQ(armed->getPreparedTake()->formatIndex, change.format);
        EXPECT_FALSE(idle->hasPreparedFile());
    }

    // A new record folder renews too.
    QuivraTesting::TempFolder temp;
    FNPath* folder = deckopsFolderPath(temp.get().string());
    deck->setRecordFolder(folder);
    folder->releaseRef();
    // The idle channel plays no part here; the armed one gets a new take because the folder its
    // file would go to has changed.
    EXPECT_EQ(armed->getPreparedTake()->number, ++takes);

    deck->closeRecordFiles();
    // Closing drops the prepared file but does not disarm the channel, which is why reopening can
    // find it again.
    EXPECT_FALSE(armed->hasPreparedFile());
    // Let go for a while (a pack of the project folder), then the armed
    // channel can record again.
    deck->reopenRecordFiles();
    ASSERT_TRUE(armed->hasPreparedFile());
    // Reopening makes a fresh take with the next number and does not bring the closed one back.
    EXPECT_EQ(armed->getPreparedTake()->number, ++takes);
    EXPECT_FALSE(idle->hasPreparedFile());
}

TEST_F(DeckopsChannelsTest, RemovingARecordingChannelPunchesItOutFirst)
{
    TGTransport* transport = makeTransport();
    QEBAudioChannel* channel = makeAudioChannel();
    giveInput(channel, ASpeakerArrangement::kMono, true);
    channel->setRecordEnable(1);
    QEBRecorder* recorder = deck->getRecorder();
    ASSERT_TRUE(recorder->recordEnableChanged(channel));
    ASSERT_TRUE(transport->punchIn(0.5));
    recorder->punchIn(0.5);
    ASSERT_TRUE(recorder->isRecording());
    // Arming the channel was announced too; clearing leaves only what the removal sends.
    deckNotices.codes.clear();

    EXPECT_TRUE(deck->removeChannel(channel));
    EXPECT_EQ(deck->countChannels(), 0);
    // The removed channel was the sole one recording, so the whole recorder stops and the device
    // is flagged as ended.
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(deck->hasFlag(QebDeck::kRecordingEnded));
    // Exactly one notice: punching out and disarming must not each send their own.
    EXPECT_EQ(deckNotices.count(QebDeck::kRecordEnableChanged), 1);
    transport->punchOut(1.0);
}

// Inside an open record enable group a removed channel's punches would wait
// for the group's end and then act on the channel no mixer holds any more.
TEST_F(DeckopsChannelsTest, RemovingAChannelInsideARecordGroupLeavesNoTaskForIt)
{
    TGTransport* transport = makeTransport();
    QEBRecorder* recorder = deck->getRecorder();
    ASSERT_NE(recorder, nullptr);
    ASSERT_TRUE(transport->punchIn(0.5));

    // Punched in before the group: removal disarms it, a punch out.
    QEBAudioChannel* recording = makeAudioChannel();
    giveInput(recording, ASpeakerArrangement::kMono, true);
    recording->setRecordEnable(1);
    ASSERT_TRUE(recorder->recordEnableChanged(recording));
    // Done while no group is open, so the punch takes effect at once and leaves no task behind.
    recorder->punchIn(0.5);
    ASSERT_TRUE(recording->isRecording());

    // Armed inside the group: a punch in waits for the group's end.
    QEBAudioChannel* waiting = makeAudioChannel();
    giveInput(waiting, ASpeakerArrangement::kMono, true);
    QEBAudioChannel* staying = makeAudioChannel();
    giveInput(staying, ASpeakerArrangement::kMono, true);

    // From here until the group is closed, arming a channel while recording queues its punch in
    // instead of carrying it out.
    ASSERT_TRUE(recorder->recordEnableGroup(true));
    for (QEBAudioChannel* channel : {waiting, staying})
    {
        channel->setRecordEnable(1);
        ASSERT_TRUE(recorder->recordEnableChanged(channel));
        ASSERT_TRUE(channel->isPunchInPending());
    }
    // One task each for the waiting and the staying channel; the recording one has none.
    ASSERT_EQ(recorder->countPendingTasks(), 2);

    struct Removal
    {
        const char* what;
        QEBAudioChannel* channel;
    };
    // Both removals must leave one task. The first drops the waiting channel's own, from two to
    // one; the second must add no punch out to the queue, so the count stays at one.
    for (const Removal& r :
         {Removal{"a waiting punch in", waiting}, Removal{"a recording channel", recording}})
    {
        SCOPED_TRACE(r.what);
        // Without this reference the removal could free the channel before the checks below read
        // it. It is given back at the end of the test.
        r.channel->addRef(); // looked at after the mixer let it go
        EXPECT_TRUE(deck->removeChannel(r.channel));
        EXPECT_EQ(recorder->countPendingTasks(), 1) << "only the staying channel's punch in is left";
        EXPECT_FALSE(r.channel->isPunchInPending());
        EXPECT_FALSE(r.channel->isRecording()) << "its take is finished now, not at the group's end";
    }

    // Closing the group carries out what is still queued, which is the staying channel's punch in
    // alone.
    EXPECT_TRUE(recorder->recordEnableGroup(false));
    EXPECT_EQ(recorder->countPendingTasks(), 0);
    EXPECT_TRUE(staying->isRecording()) << "the group still punches in what stays";
    EXPECT_FALSE(waiting->isRecording());
    EXPECT_FALSE(recording->isRecording());
    // The staying channel is still recording, so recorder and transport are both punched out
    // before the test ends.
    recorder->punchOut(1.0);
    transport->punchOut(1.0);
    waiting->releaseRef();
    recording->releaseRef();
}

TEST_F(DeckopsChannelsTest, AProjectBecomingCurrentGivesItsAudioFolderUnlessItIsEditLocked)
{
    QuivraTesting::TempFolder temp;
    FNPath* folder = deckopsFolderPath(temp.get().string());
    auto* project = new MRoot;
    // The working directory is what the device takes as the project folder, with "Audio" added
    // below it.
    project->setWorkingDirectory(folder);

    deck->projectActivated(project);
    ASSERT_NE(deck->getRecordFolder(), nullptr);
    EXPECT_EQ(DeckopsDiskSpace::key(deck->getRecordFolder()), (temp.get() / "Audio").string());

    // A project locked against edits records nowhere.
    Veltraxon::IProjectObject* object = nullptr;
    // The interface comes with a reference of its own, released as soon as the attribute is set.
    ASSERT_EQ(project->queryInterface(Veltraxon::IProjectObject::iid, reinterpret_cast<void**>(&object)),
              Veltraxon::kResultOk);
    ::Variant locked(static_cast<int64>(1));
    ASSERT_EQ(object->setAttribute("editLock", locked, false), Veltraxon::kResultOk);
    object->release();
    // Activating the same project again is enough: the lock is read at that moment, and the folder
    // given before is taken away, not kept.
    deck->projectActivated(project);
    EXPECT_EQ(deck->getRecordFolder(), nullptr);

    project->releaseRef();
    folder->releaseRef();
}

TEST_F(DeckopsChannelsTest, WithoutInstalledAnswersTheNativeFileSystemTellsTheFreeSpace)
{
    // Null takes the fake disk out and answers what was installed before, so that it can be put
    // back at the end.
    IQebDiskSpace* installed = QEBDriveChannelAssoc::installDiskSpace(nullptr);
    EXPECT_EQ(installed, &disks);
    QuivraTesting::TempFolder temp;
    FNPath* folder = deckopsFolderPath(temp.get().string());
    IQebDiskSpace& native = QEBDriveChannelAssoc::diskSpace();
    EXPECT_NE(&native, &disks);
    EXPECT_TRUE(native.knowsVolume(folder));
    uint64 freeBytes = 0;
    EXPECT_TRUE(native.getFreeSpace(folder, freeBytes));
    EXPECT_GT(freeBytes, 0u);

    // The record that groups channels by folder holds the folder and knows
    // an equal path for the same folder.
    auto* drive = new QEBDriveChannelAssoc(folder, 2);
    FNPath* same = deckopsFolderPath(temp.get().string());
    FNPath* other = deckopsFolderPath((temp.get() / "other").string());
    EXPECT_TRUE(drive->isFolder(folder));
    // A different object with the same text, so folders are compared by path and not by pointer.
    EXPECT_TRUE(drive->isFolder(same));
    EXPECT_FALSE(drive->isFolder(other));
    EXPECT_FALSE(drive->isFolder(nullptr));
    drive->addChannels(3);
    EXPECT_EQ(drive->getChannels(), 5);
    EXPECT_STREQ(drive->className(), "QEBDriveChannelAssoc");
    drive->releaseRef();
    for (FNPath* path : {folder, same, other})
        path->releaseRef();
    // Puts the fake disk back; the installed answers are shared by the whole process and would
    // otherwise stay changed after this test.
    QEBDriveChannelAssoc::installDiskSpace(installed);
}
