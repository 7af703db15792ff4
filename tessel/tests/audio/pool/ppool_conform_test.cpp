// Conforming the pool's clips to the project's rate and sample size, and
// making the working directory self-contained for an archive.

#include "audio/pool/ppool.h"
#include "audio/pool/ppoolconvertoptionsdialog.h"

#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/files/audiofile.h"
#include "audio/images/audioimage.h"
#include "audio/streams/audiocluster.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "base/notify/fdependencies.h"
#include "gui/application/gdocument.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tree/gtree.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/project/iaudiosetup.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"

#include "audiotesting.h"
#include "files/formats/formattesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace PoolConformTest
{

// A mono WAV file of `frames` frames at the rate and bits (16 or 24).
std::string conformWave(uint32 frames, uint32 rate, uint32 bits)
{
    std::string bytes;
    auto put = [&bytes](uint32 number, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
    };
    const uint32 width = bits / 8;
    bytes += "RIFF";
    put(36 + frames * width, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * width, 4);
    put(width, 2);
    put(bits, 2);
    bytes += "data";
    put(frames * width, 4);
    for (uint32 i = 0; i < frames; ++i)
        put(i * 37u, static_cast<int>(width));
    return bytes;
}

struct ConformAlerts
{
    static std::vector<std::u16string> texts;
    static std::deque<int32> answers;
    static int32 present(const FAlertRequest& request)
    {
        texts.push_back(request.text ? request.text : u"");
        if (answers.empty()) return 1;
        const int32 answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
std::vector<std::u16string> ConformAlerts::texts;
std::deque<int32> ConformAlerts::answers;

uint64 gConformFree = uint64(1) << 40;
bool conformSpace(FPath*, uint64& volume, uint64& freeBytes)
{
    volume = 0;
    freeBytes = gConformFree;
    return true;
}

struct ConformSetup : IAudioSetup
{
    double rate = 44100.0;
    int32 size = 16;
    double getSampleRate() override { return rate; }
    double getNominalSampleRate() override { return rate; }
    int32 getSampleSize() override { return size; }
    bool applySetup() override { return false; }
};

// The studio's audio device, logging how the pool brackets its file work.
class ConformAudioDevice : public PAudioDevice
{
public:
    ConformAudioDevice() : PAudioDevice("Conform Audio", u"Conform Audio") {}
    void suspendProcessing() override { ++suspends; }
    void resumeProcessing() override { ++resumes; }
    int32 beginExclusive(bool stopTransport) override
    {
        exclusive.push_back(stopTransport);
        return ++depth;
    }
    int32 endExclusive() override
    {
        ++ends;
        return --depth;
    }
    int32 suspends = 0;
    int32 resumes = 0;
    std::vector<bool> exclusive;
    int32 ends = 0;
    int32 depth = 0;
};

// A clock a second later at every reading, so that every block the progress
// is told of runs a GUI pass.
int64 gConformNow = 0;
int64 conformHurriedClock()
{
    return gConformNow += 1000;
}

// The user presses Abort in the progress once this file exists.
std::string gConformAbortWhen;
void conformAbortingPass(bool)
{
    if (gConformAbortWhen.empty() || !std::filesystem::exists(gConformAbortWhen)) return;
    auto* dialog = dynamic_cast<UProgressDialog*>(UController::instance().getExclusiveWindow());
    if (!dialog) return;
    dialog->getDialogController()->findValueByTag(UProcessDialogController::kAbortTag)->changed(1);
    FDependencies::instance()->flushDeferred(nullptr);
}

class PoolConformTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        UPlatformDisplay::set(&display);
        previousQuery = PPool::setDiskSpaceQuery(&conformSpace);
        previousPresenter = UAlert::setPresenter(&ConformAlerts::present);
        ConformAlerts::texts.clear();
        ConformAlerts::answers.clear();
        gConformFree = uint64(1) << 40;
        std::filesystem::create_directories(at("project/Audio"));
        std::filesystem::create_directories(at("outside"));
        root = new MRoot(&document);
        root->setAudioSetup(&setup);
        pool = PPool::of(root);
        auto* folder = new FNPath(FNPath::fromNative(at("project"), FPath::kFolder));
        pool->setWorkingDirectory(folder);
        folder->releaseRef();
        previousPass = UProgressDialog::setGuiPass(&conformAbortingPass);
        gConformAbortWhen.clear();
    }
    void TearDown() override
    {
        UProgressDialog::setGuiPass(previousPass);
        root->setAudioSetup(nullptr);
        root->releaseRef();
        UAlert::setPresenter(previousPresenter);
        PPool::setDiskSpaceQuery(previousQuery);
        UPlatformDisplay::set(nullptr);
        AudioFileTest::TearDown();
    }
    PAudioClip* clipOn(const std::string& name, uint32 rate = 44100, uint32 bits = 16)
    {
        if (!exists(name)) writeFile(name, conformWave(64, rate, bits));
        auto* clip = new PAudioClip(path(name));
        pool->insertMedium(clip);
        clip->releaseRef();
        clip->checkAvailability();
        return clip;
    }
    static std::string nativeOf(FPath* path)
    {
        std::string native;
        auto* file = dynamic_cast<FNPath*>(path);
        return file && file->toNative(native) ? native : std::string();
    }
    std::set<std::string> audioFiles() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(at("project/Audio")))
            names.insert(entry.path().filename().string());
        return names;
    }

    Platform::HeadlessDisplay display;
    GDocument document;
    ConformSetup setup;
    MRoot* root = nullptr;
    PPool* pool = nullptr;
    PPool::DiskSpaceQuery previousQuery = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
    UProgressDialog::GuiPass previousPass = nullptr;
};

// The studio with the test's audio device for one test.
struct ConformStudio
{
    ConformStudio() : device(*new ConformAudioDevice)
    {
        studio = PStudio::instance();
        own = !studio;
        if (own) studio = new PStudio;
        // The studio takes the reference over.
        studio->addDevice(&device, 0);
    }
    ~ConformStudio()
    {
        studio->removeDevice(&device);
        if (own) studio->releaseRef();
    }
    ConformStudio(const ConformStudio&) = delete;
    ConformStudio& operator=(const ConformStudio&) = delete;
    PStudio* studio = nullptr;
    bool own = false;
    ConformAudioDevice& device;
};

TEST_F(PoolConformTest, OnlyClipsOffTheProjectsRateOrBelowItsSizeAreConformed)
{
    struct Case
    {
        const char* what;
        uint32 rate, bits;
        double projectRate;
        int32 projectSize;
        bool convertSampleSize;
        bool conformed;
    };
    const Case cases[] = {
        {"24-bit clip, 16-bit project", 44100, 24, 44100.0, 16, true, false},
        {"16-bit clip, 24-bit project, size kept", 44100, 16, 44100.0, 24, false, false},
        {"16-bit clip, 24-bit project, size converted", 44100, 16, 44100.0, 24, true, true},
        {"48 kHz clip, 44.1 kHz project", 48000, 16, 44100.0, 16, false, true},
    };
    int32 n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (PMediaDescriptor* medium : pool->getMedia())
            pool->removeFromTree(medium);
        setup.rate = c.projectRate;
        setup.size = c.projectSize;
        const std::string name = "outside/take" + std::to_string(n++) + ".wav";
        PAudioClip* clip = clipOn(name, c.rate, c.bits);
        ConformAlerts::texts.clear();
        EXPECT_TRUE(pool->conformFiles(nullptr, c.convertSampleSize, false));
        AudioCluster* cluster = clip->getClusterObject();
        ASSERT_NE(cluster, nullptr);
        if (!c.conformed)
        {
            EXPECT_EQ(nativeOf(clip->getPath()), at(name));
            EXPECT_EQ(ConformAlerts::texts, std::vector<std::u16string>{u"Files conform"});
            continue;
        }
        EXPECT_EQ(std::filesystem::path(nativeOf(clip->getPath())).parent_path().string(), at("project/Audio"))
            << "written into the Audio folder";
        EXPECT_TRUE(exists(name)) << "a source outside the Audio folder stays";
        EXPECT_EQ(cluster->getSampleRate(), static_cast<float>(c.projectRate));
        EXPECT_EQ(cluster->getSampleSize(), c.convertSampleSize ? c.projectSize : static_cast<int32>(c.bits));
        EXPECT_NE(clip->getMediaFlags() & 0x4, 0u) << "a file the pool made";
        EXPECT_TRUE(ConformAlerts::texts.empty()) << "outside the Audio folder nothing is asked";
    }
}

TEST_F(PoolConformTest, SilentConformingReplacesUniqueSourcesInsideTheAudioFolder)
{
    setup.rate = 44100.0;
    PAudioClip* inside = clipOn("project/Audio/in.wav", 48000);
    PAudioClip* outside = clipOn("outside/out.wav", 48000);
    EXPECT_TRUE(pool->conformFiles(nullptr, true, true));
    EXPECT_TRUE(ConformAlerts::texts.empty()) << "silent asks nothing";
    EXPECT_EQ(nativeOf(inside->getPath()), at("project/Audio/in.wav")) << "the new file took the old name";
    EXPECT_EQ(inside->getClusterObject()->getSampleRate(), 44100.0f);
    EXPECT_EQ(nativeOf(outside->getPath()), at("project/Audio/out.wav"));
    EXPECT_TRUE(exists("outside/out.wav"));
    EXPECT_EQ(audioFiles(), (std::set<std::string>{"in.wav", "out.wav"}));
}

TEST_F(PoolConformTest, ANewProjectRateConformsTheClipsTheSetupNamesWithoutAsking)
{
    PAudioClip* named = clipOn("project/Audio/named.wav", 44100);
    PAudioClip* other = clipOn("project/Audio/other.wav", 44100);
    setup.rate = 48000.0;
    CmLinkedList clips;
    clips.ownership = 0;
    clips.add(named);
    pool->convertSampleRate(clips, 48000.0);
    EXPECT_TRUE(ConformAlerts::texts.empty());
    EXPECT_EQ(named->getClusterObject()->getSampleRate(), 48000.0f);
    EXPECT_EQ(nativeOf(named->getPath()), at("project/Audio/named.wav")) << "the unique source replaced";
    EXPECT_EQ(other->getClusterObject()->getSampleRate(), 44100.0f) << "only the clips named";
    EXPECT_EQ(audioFiles(), (std::set<std::string>{"named.wav", "other.wav"}));
    ASSERT_EQ(pool->getRateConversions().size(), 1u);
}

TEST_F(PoolConformTest, ASourceTwoClipsShareIsNeverReplaced)
{
    PAudioClip* first = clipOn("project/Audio/shared.wav", 48000);
    auto* second = new PAudioClip(path("project/Audio/shared.wav"));
    pool->insertMedium(second);
    second->releaseRef();
    second->checkAvailability();
    EXPECT_TRUE(pool->conformFiles(nullptr, true, true));
    EXPECT_TRUE(exists("project/Audio/shared.wav")) << "the second clip once the first had moved was no owner";
    for (PAudioClip* clip : {first, second})
    {
        EXPECT_EQ(clip->getClusterObject()->getSampleRate(), 44100.0f);
        EXPECT_NE(nativeOf(clip->getPath()), at("project/Audio/shared.wav"));
        EXPECT_NE(clip->getMediaFlags() & 0x4, 0u);
    }
    EXPECT_EQ(audioFiles().size(), 3u);
}

TEST_F(PoolConformTest, KeepingTheSourcesAsksFirstAndNothingToDoSaysSo)
{
    EXPECT_TRUE(pool->conformFiles(nullptr, true, false));
    EXPECT_EQ(ConformAlerts::texts, std::vector<std::u16string>{u"There are no files for converting!"});

    PAudioClip* inside = clipOn("project/Audio/in.wav", 48000);
    ConformAlerts::texts.clear();
    ConformAlerts::answers = {3}; // Cancel
    EXPECT_FALSE(pool->conformFiles(nullptr, true, false));
    EXPECT_EQ(ConformAlerts::texts,
              std::vector<std::u16string>{u"Do you want to keep the source files in the pool directory?"});
    EXPECT_EQ(audioFiles(), std::set<std::string>{"in.wav"}) << "nothing written";

    ConformAlerts::answers = {1}; // Keep
    EXPECT_TRUE(pool->conformFiles(nullptr, true, false));
    EXPECT_EQ(nativeOf(inside->getPath()), at("project/Audio/in-01.wav"));
    EXPECT_EQ(audioFiles(), (std::set<std::string>{"in.wav", "in-01.wav"}));

    gConformFree = 0;
    clipOn("outside/more.wav", 22050);
    ConformAlerts::texts.clear();
    EXPECT_FALSE(pool->conformFiles(nullptr, true, false));
    EXPECT_EQ(ConformAlerts::texts,
              std::vector<std::u16string>{u"Not enough space on disk available for converting!"});

    PPool rootless;
    EXPECT_FALSE(rootless.conformFiles(nullptr, true, true)) << "a pool without a project";
}

TEST_F(PoolConformTest, PreparingTheArchiveCopiesOnlyWhatLiesOutsideAndOutsideTheTrash)
{
    clipOn("project/Audio/in.wav");
    EXPECT_TRUE(pool->prepareArchive());
    EXPECT_EQ(ConformAlerts::texts, std::vector<std::u16string>{u"Pool is ready for archive!"});
    EXPECT_EQ(audioFiles(), std::set<std::string>{"in.wav"}) << "nothing copied";

    PAudioClip* outside = clipOn("outside/out.wav");
    PAudioClip* trashed = clipOn("outside/trashed.wav");
    pool->moveEntryToTrash(trashed);
    ConformAlerts::texts.clear();
    EXPECT_TRUE(pool->prepareArchive());
    EXPECT_EQ(ConformAlerts::texts, (std::vector<std::u16string>{
                                        u"External files will be copied into the working directory!",
                                        u"Pool is ready for archive!"}));
    EXPECT_EQ(nativeOf(outside->getPath()), at("project/Audio/out.wav"));
    EXPECT_EQ(readFile("project/Audio/out.wav"), readFile("outside/out.wav"));
    EXPECT_EQ(nativeOf(trashed->getPath()), at("outside/trashed.wav")) << "the trash is never copied";
    EXPECT_EQ(audioFiles(), (std::set<std::string>{"in.wav", "out.wav"}));

    clipOn("outside/big.wav");
    gConformFree = 0;
    ConformAlerts::texts.clear();
    EXPECT_FALSE(pool->prepareArchive());
    EXPECT_EQ(ConformAlerts::texts, std::vector<std::u16string>{
                                        u"Not enough disk space available for copying all files !\n\nAction cancelled!"});
    EXPECT_FALSE(exists("project/Audio/big.wav"));
}

// A copy gives media new paths that only a save keeps: the pool, and so the
// project, counts as modified and the media tree's dependents hear of it.
// With nothing copied neither happens.
TEST_F(PoolConformTest, PreparingTheArchiveMarksThePoolModifiedOnlyWhenItCopied)
{
    struct TreeListener : CmObject
    {
        CmObject* clone() const override { return nullptr; }
        void update(CmObject*, int32 code) override
        {
            if (code == 1) ++heard;
        }
        int32 heard = 0;
    } listener;
    struct Case
    {
        const char* what;
        const char* file;
        std::deque<int32> answers;
        bool copied;
    };
    const Case cases[] = {
        {"inside already", "project/Audio/inside.wav", {}, false},
        {"outside, the copy cancelled", "outside/kept.wav", {2}, false},
        {"outside, copied", "outside/copied.wav", {1}, true},
    };
    GTree* tree = pool->getMediaTree();
    ASSERT_NE(tree, nullptr);
    tree->addDependent(&listener);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (PMediaDescriptor* medium : pool->getMedia())
            pool->removeFromTree(medium);
        PAudioClip* clip = clipOn(c.file);
        root->clearModified();
        ASSERT_FALSE(root->isModified());
        FDependencies::instance()->flushDeferred(nullptr);
        listener.heard = 0;
        ConformAlerts::answers = c.answers;
        EXPECT_EQ(pool->prepareArchive(), c.copied || c.answers.empty());
        FDependencies::instance()->flushDeferred(nullptr);
        EXPECT_EQ(nativeOf(clip->getPath()) == at(c.file), !c.copied);
        EXPECT_EQ(pool->isModified(), c.copied);
        EXPECT_EQ(root->isModified(), c.copied) << "a quit asks to save";
        EXPECT_EQ(listener.heard > 0, c.copied);
    }
    tree->removeDependent(&listener);
}

TEST_F(PoolConformTest, AClipsWaveformComesBackFromTheImageCache)
{
    PAudioClip* clip = clipOn("project/Audio/in.wav");
    PAudioImage* image = clip->getImage(true);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->getData()->build(false, 0, 0, nullptr));
    ASSERT_TRUE(image->isReady());
    const FNPath project = FNPath::fromNative(at("project/Song.veltraxon-project"), FPath::kFile);
    EXPECT_TRUE(pool->writeImageCache(project, PPool::getCacheFileType()));
    ASSERT_TRUE(exists("project/Song.pch"));

    GDocument otherDocument;
    auto* otherRoot = new MRoot(&otherDocument);
    PPool* other = PPool::of(otherRoot);
    auto* reopened = new PAudioClip(path("project/Audio/in.wav"));
    other->insertMedium(reopened);
    reopened->releaseRef();
    EXPECT_TRUE(other->readImageCache(project, PPool::getCacheFileType()));
    ASSERT_NE(reopened->getImage(), nullptr);
    EXPECT_TRUE(reopened->getImage()->isReady()) << "no rebuild needed";
    EXPECT_EQ(reopened->getImage()->getData()->getEntryCount(), image->getData()->getEntryCount());
    otherRoot->releaseRef();
}

TEST_F(PoolConformTest, TheTransportStopsOnlyWhenMoreThanTenClipsTakeTheirNewFiles)
{
    ConformStudio studio;
    struct Case
    {
        int32 clips;
        bool stops;
    };
    int32 n = 0;
    for (const Case c : {Case{10, false}, Case{11, true}})
    {
        SCOPED_TRACE(c.clips);
        for (PMediaDescriptor* medium : pool->getMedia())
            pool->removeFromTree(medium);
        for (int32 i = 0; i < c.clips; ++i)
            clipOn("outside/take" + std::to_string(n++) + ".wav", 48000);
        studio.device.exclusive.clear();
        studio.device.ends = 0;
        const int32 suspendsBefore = studio.device.suspends;
        const int32 resumesBefore = studio.device.resumes;
        EXPECT_TRUE(pool->conformFiles(nullptr, true, true));
        EXPECT_EQ(studio.device.suspends - suspendsBefore, studio.device.resumes - resumesBefore);
        EXPECT_GT(studio.device.suspends, suspendsBefore);
        EXPECT_EQ(studio.device.exclusive, c.stops ? std::vector<bool>{true} : std::vector<bool>{});
        EXPECT_EQ(studio.device.ends, c.stops ? 1 : 0) << "the transport starts again afterwards";
        EXPECT_EQ(studio.device.depth, 0);
    }
}

TEST_F(PoolConformTest, OnlyTheOutermostSuspendDecidesWhetherTheTransportStops)
{
    ConformStudio studio;
    ConformAudioDevice& device = studio.device;
    PPool::suspendAudio(false);
    PPool::suspendAudio(true);
    PPool::resumeAudio();
    PPool::resumeAudio();
    EXPECT_TRUE(device.exclusive.empty()) << "a nested suspend only counts";
    EXPECT_EQ(device.suspends, 2);
    EXPECT_EQ(device.resumes, 2);

    PPool::suspendAudio(true);
    PPool::suspendAudio(false);
    PPool::resumeAudio();
    EXPECT_EQ(device.ends, 0) << "still suspended by the outer call";
    PPool::resumeAudio();
    EXPECT_EQ(device.exclusive, std::vector<bool>{true});
    EXPECT_EQ(device.ends, 1);
    PPool::resumeAudio();
    EXPECT_EQ(device.ends, 1) << "a resume without its suspend ends nothing";
}

TEST_F(PoolConformTest, ACancelledConformDeletesWhatItWroteAndChangesNoClip)
{
    setup.rate = 44100.0;
    PAudioClip* first = clipOn("outside/first.wav", 48000);
    writeFile("outside/second.wav", conformWave(400'000, 48000, 16));
    PAudioClip* second = clipOn("outside/second.wav", 48000);
    gConformAbortWhen = at("project/Audio/second.wav");
    const UController::Clock savedClock = UController::setClock(&conformHurriedClock);
    EXPECT_FALSE(pool->conformFiles(nullptr, true, false));
    UController::setClock(savedClock);
    EXPECT_TRUE(audioFiles().empty()) << "the finished and the half-written file are deleted";
    EXPECT_EQ(nativeOf(first->getPath()), at("outside/first.wav"));
    EXPECT_EQ(nativeOf(second->getPath()), at("outside/second.wav"));
    EXPECT_EQ(first->getClusterObject()->getSampleRate(), 48000.0f);
    EXPECT_EQ(first->getMediaFlags() & 0x4, 0u);
    EXPECT_TRUE(ConformAlerts::texts.empty()) << "a cancel reports nothing";
    EXPECT_EQ(UController::instance().getExclusiveWindow(), nullptr);
}

TEST_F(PoolConformTest, ACancelledArchiveStopsAfterTheCurrentMediumWithoutClosingMessage)
{
    PAudioClip* first = clipOn("outside/first.wav");
    writeFile("outside/second.wav", conformWave(4'000'000, 44100, 16));
    PAudioClip* second = clipOn("outside/second.wav");
    PAudioClip* third = clipOn("outside/third.wav");
    gConformAbortWhen = at("project/Audio/second.wav");
    const UController::Clock savedClock = UController::setClock(&conformHurriedClock);
    EXPECT_TRUE(pool->prepareArchive());
    UController::setClock(savedClock);
    EXPECT_EQ(ConformAlerts::texts,
              std::vector<std::u16string>{u"External files will be copied into the working directory!"})
        << "no closing message";
    EXPECT_EQ(nativeOf(first->getPath()), at("project/Audio/first.wav")) << "done before the cancel";
    EXPECT_EQ(nativeOf(second->getPath()), at("outside/second.wav"));
    EXPECT_EQ(nativeOf(third->getPath()), at("outside/third.wav")) << "not reached";
    EXPECT_EQ(audioFiles(), std::set<std::string>{"first.wav"}) << "the copy broken off leaves nothing";
    EXPECT_EQ(UController::instance().getExclusiveWindow(), nullptr);
}

// The user's choices in "Convert Options" for the conversions of one test.
struct ConvertUser
{
    explicit ConvertUser(PPool::ConvertChoices given, bool confirms = true)
    {
        choices = given;
        confirm = confirms;
        runs = 0;
        previous = PPool::setConvertOptionsAsker(&ask);
    }
    ~ConvertUser() { PPool::setConvertOptionsAsker(previous); }
    ConvertUser(const ConvertUser&) = delete;
    ConvertUser& operator=(const ConvertUser&) = delete;
    static bool ask(PPool::ConvertChoices& out)
    {
        ++runs;
        if (confirm) out = choices;
        return confirm;
    }
    static PPool::ConvertChoices choices;
    static bool confirm;
    static int32 runs;
    PPool::ConvertOptionsAsker previous = nullptr;
};
PPool::ConvertChoices ConvertUser::choices;
bool ConvertUser::confirm = true;
int32 ConvertUser::runs = 0;

PPool::ConvertChoices convertTo(double rate, int32 option)
{
    PPool::ConvertChoices choices;
    choices.sampleRate = rate;
    choices.replaceOption = option;
    return choices;
}

TEST_F(PoolConformTest, ConvertingMakesNewClipsOrLetsTheClipsTakeTheNewFiles)
{
    struct Case
    {
        const char* what;
        int32 option;
        // The clip plays the new file; the pool gains a clip; the old file stays.
        bool clipTakes, newClip, oldStays;
        std::vector<std::u16string> asked;
    };
    const Case cases[] = {
        {"New Files", PPoolConvertOptionsDialog::kNewFiles, false, true, true, {}},
        {"Replace Files", PPoolConvertOptionsDialog::kReplaceFiles, true, false, false,
         {u"Warning: You can not undo this!"}},
        {"New + Replace in Pool", PPoolConvertOptionsDialog::kNewAndReplaceInPool, true, false, true,
         {u"Warning: You can not undo this!"}},
    };
    int32 n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (PMediaDescriptor* medium : pool->getMedia())
            pool->removeFromTree(medium);
        const std::string name = "take" + std::to_string(n++);
        PAudioClip* clip = clipOn("project/Audio/" + name + ".wav", 44100);
        clip->setHistoryNumber(3);
        ConvertUser user(convertTo(22050.0, c.option));
        ConformAlerts::texts.clear();
        EXPECT_TRUE(pool->convertFiles(nullptr));
        EXPECT_EQ(ConvertUser::runs, 1);
        EXPECT_EQ(ConformAlerts::texts, c.asked);
        EXPECT_EQ(clip->getClusterObject()->getSampleRate(), c.clipTakes ? 22050.0f : 44100.0f);
        EXPECT_EQ(pool->countMedia(), c.newClip ? 2 : 1);
        EXPECT_EQ(exists("project/Audio/" + name + ".wav"), true) << "a replaced file keeps its name";
        if (c.option == PPoolConvertOptionsDialog::kReplaceFiles)
        {
            EXPECT_EQ(nativeOf(clip->getPath()), at("project/Audio/" + name + ".wav"));
            EXPECT_FALSE(exists("project/Audio/" + name + "-01.wav")) << "renamed over the old one";
            EXPECT_EQ(clip->getMediaFlags() & 0x4, 0u);
        }
        if (c.option == PPoolConvertOptionsDialog::kNewAndReplaceInPool)
        {
            EXPECT_EQ(nativeOf(clip->getPath()), at("project/Audio/" + name + "-01.wav"));
            EXPECT_NE(clip->getMediaFlags() & 0x4, 0u);
            EXPECT_EQ(clip->getHistoryNumber(), 0);
        }
        if (c.newClip)
        {
            auto* made = dynamic_cast<PAudioClip*>(pool->getMediumAt(1));
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(nativeOf(made->getPath()), at("project/Audio/" + name + "-01.wav"));
            EXPECT_EQ(made->getClusterObject()->getSampleRate(), 22050.0f);
            EXPECT_NE(made->getMediaFlags() & 0x4, 0u);
            EXPECT_EQ(nativeOf(clip->getPath()), at("project/Audio/" + name + ".wav")) << "the old clip stays";
        }
        std::set<std::string> own;
        for (const std::string& file : audioFiles())
            if (file.rfind(name, 0) == 0) own.insert(file);
        EXPECT_EQ(own.size(), c.oldStays ? 2u : 1u);
    }
}

TEST_F(PoolConformTest, ConvertingLeavesClipsThatHaveTheChosenAttributesAndAsksFirst)
{
    {
        ConvertUser user(convertTo(22050.0, 0));
        EXPECT_TRUE(pool->convertFiles(nullptr));
        EXPECT_EQ(ConformAlerts::texts, std::vector<std::u16string>{u"There is no file to convert!"});
        EXPECT_EQ(ConvertUser::runs, 0) << "nothing to ask for";
    }
    clipOn("project/Audio/low.wav", 22050);
    {
        ConvertUser user(convertTo(22050.0, 0));
        ConformAlerts::texts.clear();
        EXPECT_TRUE(pool->convertFiles(nullptr));
        EXPECT_EQ(ConformAlerts::texts, std::vector<std::u16string>{u"All files have the specified attributes!"});
    }
    {
        ConvertUser user(convertTo(44100.0, 0), false);
        ConformAlerts::texts.clear();
        EXPECT_FALSE(pool->convertFiles(nullptr)) << "the options cancelled";
        EXPECT_TRUE(ConformAlerts::texts.empty());
    }
    {
        ConvertUser user(convertTo(44100.0, PPoolConvertOptionsDialog::kReplaceFiles));
        ConformAlerts::texts.clear();
        ConformAlerts::answers = {2}; // Cancel
        EXPECT_FALSE(pool->convertFiles(nullptr));
        EXPECT_EQ(ConformAlerts::texts, std::vector<std::u16string>{u"Warning: You can not undo this!"});
    }
    {
        gConformFree = 0;
        ConvertUser user(convertTo(44100.0, 0));
        ConformAlerts::texts.clear();
        EXPECT_FALSE(pool->convertFiles(nullptr));
        EXPECT_EQ(ConformAlerts::texts,
                  std::vector<std::u16string>{u"Not enough space on disk available for converting!"});
    }
    EXPECT_EQ(audioFiles(), std::set<std::string>{"low.wav"}) << "nothing written";
}

TEST_F(PoolConformTest, ReplacingAFileWithTwoEditVersionsAsksOnceAndCreatesNewFiles)
{
    PAudioClip* first = clipOn("project/Audio/shared.wav", 44100);
    auto* second = new PAudioClip(path("project/Audio/shared.wav"));
    pool->insertMedium(second);
    second->releaseRef();
    second->checkAvailability();
    PAudioClip* alone = clipOn("project/Audio/alone.wav", 44100);
    ASSERT_FALSE(pool->isFileUnique(first));
    {
        ConvertUser user(convertTo(22050.0, PPoolConvertOptionsDialog::kReplaceFiles));
        ConformAlerts::answers = {1}; // Cancel
        EXPECT_FALSE(pool->convertFiles(nullptr));
        EXPECT_EQ(ConformAlerts::texts,
                  std::vector<std::u16string>{u"A file can not be replaced if it has multiple edit versions!\n"
                                              u"Instead, new files can be created and replaced in the pool!"});
        EXPECT_EQ(audioFiles(), (std::set<std::string>{"shared.wav", "alone.wav"}));
    }
    ConvertUser user(convertTo(22050.0, PPoolConvertOptionsDialog::kReplaceFiles));
    ConformAlerts::texts.clear();
    ConformAlerts::answers = {2, 1}; // Create New, Proceed
    EXPECT_TRUE(pool->convertFiles(nullptr));
    EXPECT_EQ(ConformAlerts::texts.size(), 2u) << "asked once for the two clips on the file";
    for (PAudioClip* clip : {first, second})
    {
        EXPECT_EQ(clip->getClusterObject()->getSampleRate(), 22050.0f);
        EXPECT_NE(clip->getMediaFlags() & 0x4, 0u) << "a file the pool made";
        EXPECT_NE(nativeOf(clip->getPath()), at("project/Audio/shared.wav"));
    }
    EXPECT_TRUE(exists("project/Audio/shared.wav")) << "the shared source stays";
    EXPECT_EQ(nativeOf(alone->getPath()), at("project/Audio/alone.wav")) << "a unique one is replaced";
    EXPECT_EQ(audioFiles().size(), 4u);
}

// A mono 16-bit WAV of a sine at the rate.
std::string sineWave(uint32 frames, uint32 rate, double frequency)
{
    std::string bytes = conformWave(frames, rate, 16);
    for (uint32 i = 0; i < frames; ++i)
    {
        const auto sample = static_cast<int16>(std::lround(16384.0 * std::sin(2.0 * M_PI * frequency * i / rate)));
        bytes[44 + 2 * i] = static_cast<char>(sample & 0xFF);
        bytes[45 + 2 * i] = static_cast<char>((sample >> 8) & 0xFF);
    }
    return bytes;
}

TEST_F(PoolConformTest, AConvertedRateMatchesTheReferenceAndKeepsItsOriginOnWholeFrames)
{
    writeFile("outside/sine.wav", sineWave(44100, 44100, 1000.0));
    PAudioClip* clip = clipOn("outside/sine.wav", 44100);
    // An origin between two frames of the new rate.
    const double origin = 12.0 + 0.3 / 48000.0;
    clip->getClusterObject()->getAudioFile()->setOriginTime(origin);
    ConvertUser user(convertTo(48000.0, PPoolConvertOptionsDialog::kNewAndReplaceInPool));
    ASSERT_TRUE(pool->convertFiles(nullptr));
    AudioFile* converted = clip->getClusterObject()->getAudioFile();
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->getSampleRate(), 48000.0f);
    EXPECT_DOUBLE_EQ(converted->getOriginTime(), 12.0);
    EXPECT_DOUBLE_EQ(converted->getOriginTime() * 48000.0, std::round(converted->getOriginTime() * 48000.0));

    const std::string file = nativeOf(clip->getPath());
    ASSERT_TRUE(FormatTesting::havePythonSoundfile(at("")));
    const std::string script =
        "import sys, numpy, soundfile\n"
        "data, rate = soundfile.read(sys.argv[1], dtype='float64')\n"
        "n = numpy.arange(len(data))\n"
        "reference = 0.5 * numpy.sin(2 * numpy.pi * 1000.0 * n / rate)\n"
        "print(rate, len(data), numpy.max(numpy.abs(data - reference)[200:-200]))\n";
    const FormatTesting::RunResult result = FormatTesting::run({"/usr/bin/python3", "-c", script, file}, at(""));
    ASSERT_EQ(result.status, 0) << result.err;
    std::istringstream read(result.out);
    int rate = 0, frames = 0;
    double worst = 1.0;
    read >> rate >> frames >> worst;
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(frames, 48000);
    EXPECT_LT(worst, 2e-3) << "the sine resampled";
}

TEST_F(PoolConformTest, ACancelledConversionDeletesWhatItWroteAndChangesNoClip)
{
    ConformStudio studio;
    PAudioClip* first = clipOn("project/Audio/first.wav", 44100);
    writeFile("project/Audio/second.wav", conformWave(400'000, 44100, 16));
    PAudioClip* second = clipOn("project/Audio/second.wav", 44100);
    gConformAbortWhen = at("project/Audio/second-01.wav");
    ConvertUser user(convertTo(22050.0, PPoolConvertOptionsDialog::kNewAndReplaceInPool));
    const UController::Clock savedClock = UController::setClock(&conformHurriedClock);
    EXPECT_FALSE(pool->convertFiles(nullptr));
    UController::setClock(savedClock);
    EXPECT_EQ(audioFiles(), (std::set<std::string>{"first.wav", "second.wav"})) << "both new files deleted";
    for (PAudioClip* clip : {first, second})
    {
        EXPECT_EQ(clip->getClusterObject()->getSampleRate(), 44100.0f);
        EXPECT_EQ(clip->getMediaFlags() & 0x4, 0u);
    }
    EXPECT_EQ(nativeOf(first->getPath()), at("project/Audio/first.wav"));
    EXPECT_EQ(ConformAlerts::texts, std::vector<std::u16string>{u"Warning: You can not undo this!"})
        << "nothing reported after the cancel";
    EXPECT_EQ(studio.device.suspends, studio.device.resumes) << "the engine runs again";
    EXPECT_EQ(UController::instance().getExclusiveWindow(), nullptr);
}

// A medium of the video class the archive asks about.
class PVideoClip : public PMediaDescriptor
{
    CM_DECLARE_CLASS_NO_RECORD(PVideoClip, PMediaDescriptor)

public:
    PVideoClip() = default;
    PVideoClip(const PVideoClip&) = default;
};

TEST_F(PoolConformTest, TheAnswerToTheVideoQuestionHoldsForEveryVideoClip)
{
    struct Case
    {
        const char* what;
        int32 answer;
        bool copied;
    };
    int32 n = 0;
    for (const Case c : {Case{"No", 2, false}, Case{"Copy", 1, true}})
    {
        SCOPED_TRACE(c.what);
        for (PMediaDescriptor* medium : pool->getMedia())
            pool->removeFromTree(medium);
        std::vector<PVideoClip*> videos;
        for (int32 i = 0; i < 2; ++i)
        {
            const std::string name = "outside/film" + std::to_string(n++) + ".mov";
            writeFile(name, "frames");
            auto* video = new PVideoClip;
            video->setPath(path(name), 0);
            pool->insertMedium(video);
            video->releaseRef();
            video->checkAvailability();
            videos.push_back(video);
        }
        PAudioClip* audio = clipOn("outside/sound" + std::to_string(n) + ".wav");
        ConformAlerts::texts.clear();
        ConformAlerts::answers = {c.answer};
        EXPECT_TRUE(pool->prepareArchive());
        EXPECT_EQ(ConformAlerts::texts, (std::vector<std::u16string>{u"Do you want to copy video files too?",
                                                                     u"Pool is ready for archive!"}))
            << "asked once, no further confirmation";
        for (PVideoClip* video : videos)
        {
            const std::string folder = std::filesystem::path(nativeOf(video->getPath(0))).parent_path().string();
            EXPECT_EQ(folder, c.copied ? at("project") : at("outside")) << "video goes to the working directory";
        }
        EXPECT_EQ(std::filesystem::path(nativeOf(audio->getPath())).parent_path().string(), at("project/Audio"));
    }
}

TEST_F(PoolConformTest, ConvertingIntoAnotherFileTypeNamesTheNewFileByIt)
{
    CmLinkedList types;
    AudioFile::addFileTypes(types, AMetaHandler::kWritable, AMetaHandler::kCompressed);
    FFileType* aiff = nullptr;
    FFileType* wave = nullptr;
    for (int32 i = 0; i < types.count(); ++i)
    {
        auto* type = static_cast<FFileType*>(types.at(i));
        const std::u16string extension = type->getDosType().text16();
        if (extension == u"aif" || extension == u"aiff") aiff = aiff ? aiff : type;
        if (extension == u"wav") wave = wave ? wave : type;
    }
    ASSERT_NE(aiff, nullptr);
    ASSERT_NE(wave, nullptr);
    PAudioClip* clip = clipOn("project/Audio/take.wav", 44100);
    {
        PPool::ConvertChoices same;
        same.fileType = wave;
        ConvertUser user(same);
        EXPECT_TRUE(pool->convertFiles(nullptr));
        EXPECT_EQ(ConformAlerts::texts, std::vector<std::u16string>{u"All files have the specified attributes!"});
    }
    PPool::ConvertChoices other;
    other.fileType = aiff;
    other.replaceOption = PPoolConvertOptionsDialog::kReplaceFiles;
    ConvertUser user(other);
    ConformAlerts::texts.clear();
    ASSERT_TRUE(pool->convertFiles(nullptr));
    const std::string converted = nativeOf(clip->getPath());
    EXPECT_EQ(std::filesystem::path(converted).stem().string(), "take");
    EXPECT_EQ(std::filesystem::path(converted).extension().string(), "." + std::string(aiff->getDosType().text8()));
    EXPECT_EQ(readFile(std::filesystem::path(converted).lexically_relative(at("")).string()).substr(0, 4), "FORM");
    EXPECT_FALSE(exists("project/Audio/take.wav")) << "the unique source replaced";
    EXPECT_EQ(audioFiles().size(), 1u);
}

TEST_F(PoolConformTest, FailedClipsKeepTheirFilesAndAreReportedBySuccessOrNone)
{
    // A WAV file of a coding with no codec here: its frames cannot be read.
    std::string coded = conformWave(64, 48000, 16);
    coded[20] = 0x55;
    coded[21] = 0;
    writeFile("outside/coded.wav", coded);
    struct Case
    {
        const char* what;
        bool withGoodClip;
        std::u16string message;
    };
    const Case cases[] = {
        {"one converted", true, u"Error: Some files could not be converted!"},
        {"none converted", false, u"Conversion failed!"},
    };
    int32 n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (PMediaDescriptor* medium : pool->getMedia())
            pool->removeFromTree(medium);
        PAudioClip* bad = clipOn("outside/coded.wav", 48000);
        PAudioClip* good = c.withGoodClip ? clipOn("outside/good" + std::to_string(n++) + ".wav", 48000) : nullptr;
        ConformAlerts::texts.clear();
        EXPECT_TRUE(pool->conformFiles(nullptr, true, false));
        EXPECT_EQ(ConformAlerts::texts, std::vector<std::u16string>{c.message});
        EXPECT_EQ(nativeOf(bad->getPath()), at("outside/coded.wav")) << "a failed clip keeps its file";
        EXPECT_EQ(bad->getMediaFlags() & 0x4, 0u);
        EXPECT_FALSE(exists("project/Audio/coded.wav")) << "its broken-off file is deleted";
        if (good) EXPECT_EQ(good->getClusterObject()->getSampleRate(), 44100.0f);
    }
}

TEST_F(PoolConformTest, ConvertingChangesTheChannelsAndTheSampleWidthAsChosen)
{
    struct Case
    {
        const char* what;
        int32 channels, width;
        int32 expectChannels, expectWidth;
    };
    const Case cases[] = {
        {"mono to stereo", 2, -1, 2, 16},
        {"16 to 24 bits", -1, 24, 1, 24},
        {"16 to 32-bit float", -1, 32, 1, 32},
    };
    int32 n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PAudioClip* clip = clipOn("project/Audio/mono" + std::to_string(n++) + ".wav", 44100);
        const int64 frames = clip->getClusterObject()->getFrameCount();
        PPool::ConvertChoices choices;
        choices.channels = c.channels;
        choices.sampleWidth = c.width;
        choices.replaceOption = PPoolConvertOptionsDialog::kNewAndReplaceInPool;
        ConvertUser user(choices);
        ASSERT_TRUE(pool->convertFiles(nullptr));
        AudioCluster* cluster = clip->getClusterObject();
        EXPECT_EQ(cluster->getChannels(), c.expectChannels);
        EXPECT_EQ(cluster->getSampleSize(), c.expectWidth);
        EXPECT_EQ(cluster->getFrameCount(), frames) << "every frame written";
        for (PMediaDescriptor* medium : pool->getMedia())
            pool->removeFromTree(medium);
    }
}

bool gConformWritable = true;
bool conformWritable(FPath*)
{
    return gConformWritable;
}

TEST_F(PoolConformTest, ReplacingWritesBesideAWritableSourceElseIntoTheAudioFolder)
{
    const PPool::WritableQuery previous = PPool::setWritableQuery(&conformWritable);
    struct Case
    {
        bool writable;
        const char* folder;
    };
    int32 n = 0;
    for (const Case c : {Case{true, "outside"}, Case{false, "project/Audio"}})
    {
        SCOPED_TRACE(c.folder);
        gConformWritable = c.writable;
        for (PMediaDescriptor* medium : pool->getMedia())
            pool->removeFromTree(medium);
        const std::string name = "take" + std::to_string(n++) + ".wav";
        PAudioClip* clip = clipOn("outside/" + name, 44100);
        ConvertUser user(convertTo(22050.0, PPoolConvertOptionsDialog::kReplaceFiles));
        EXPECT_TRUE(pool->convertFiles(nullptr));
        EXPECT_EQ(nativeOf(clip->getPath()), at(std::string(c.folder) + "/" + name));
        EXPECT_EQ(clip->getClusterObject()->getSampleRate(), 22050.0f);
    }
    PPool::setWritableQuery(previous);
}

} // namespace PoolConformTest
