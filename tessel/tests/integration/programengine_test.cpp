// The program's own start-up on the headless display: the application object
// makes the studio and the transport, the layers' records add their devices,
// and the second step starts them, so the engine runs on the device the setup
// names. What the run finds it checks through the program's objects while the
// loop runs; then the shut-down must leave no thread behind.
//
// Each run goes in a process of its own (a child that re-executes this
// program for this test alone): a run consumes the start-up lists and closes
// the defaults pool, and only a fresh process shows that the shut-down stops
// every thread it started and, under the sanitizers, that nothing leaked or
// raced on the way (the child's exit status carries their verdict).

#include "app/ptesselapplication.h"

#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/events/paudiosegment.h"
#include "audio/dsp/basemodule.h"
#include "audio/dsp/optchannelsplitter.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/qebmixerstartup.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/recording/qebtakenameprovider.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "base/threads/fworkerthread.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uicondict.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucarboneventhandler.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/peffectlistvalue.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/mparamevent.h"
#include "model/devices/events/pevent.h"
#include "model/devices/studio/pstudio.h"
#include "model/markers/mmarkerevent.h"
#include "model/tracks/trackloophandler.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/standardfolders.h"
#include "testsupport/jackserver.h"
#include "testsupport/testsupport.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

// What one run expects of the engine.
struct EngineCase
{
    const char16* device; // the driver's device the engine runs on
    double sampleRate;
    // The driver's period: every engine block is one (0: not checked).
    int32 period;
    // What the channel splitter in use answers to getOptimisation: 1 for the
    // module's object, 0 for the program's own (-1: not checked).
    int32 splitter = -1;
};

// What the run found wrong, one line each; empty when all held.
std::string gEngineProblems;

void expectThat(bool holds, const std::string& what)
{
    if (!holds) gEngineProblems += what + "\n";
}

std::string engineText(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// The names of the process's threads.
std::multiset<std::string> engineThreads()
{
    std::multiset<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/task", error))
    {
        std::string name = QuivraTesting::readFile(entry.path() / "comm");
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        names.insert(name);
    }
    return names;
}

// One job on the program's worker thread.
class EngineJob final : public FWorkClass
{
public:
    explicit EngineJob(std::atomic<bool>& ran) : ran(ran) {}
    void work(uint32) override { ran.store(true); }
    void destroy() override { delete this; }

private:
    std::atomic<bool>& ran;
};

// A studio's naming scheme for takes.
class SceneTakeNames final : public IQebTakeNameProvider
{
public:
    bool getTakeName(const char16* baseName, int32 counter, Veltraxon::String& name) override
    {
        name.printf(u"Scene4-%s-T%d", baseName, counter);
        return true;
    }
};

// A take a channel of the program prepares is named by the provider set on
// the program's deck.
void checkTheDeckNamesTakes()
{
    QebDeck* deck = QebDeck::instance();
    if (!deck) return;
    std::string temp;
    Platform::getStandardFolder(Platform::kTemporaryFolder, temp);
    const fs::path folderPath = fs::path(temp) / ("programengine-takes-" + std::to_string(getpid()));
    fs::create_directories(folderPath);
    auto* folder = new FNPath(FNPath::fromNative(folderPath.string(), FPath::kFolder));
    auto* channel = new QEBAudioChannel(u"Keys", nullptr, 2);
    channel->setRecordFolder(folder);
    SceneTakeNames names;
    deck->setTakeNameProvider(&names);
    const bool prepared = channel->prepareRecordFile() && channel->getPreparedTake();
    const std::string path = prepared ? channel->getPreparedTake()->path : std::string();
    expectThat(path.ends_with("/Scene4-Keys-T1.wav"),
               "a provider set on the program's deck names the take, not \"" + path + "\"");
    channel->discardTakeFile(true);
    deck->setTakeNameProvider(nullptr);
    channel->releaseRef();
    folder->releaseRef();
    std::error_code error;
    fs::remove_all(folderPath, error);
}

// A MIDI channel on a track's automation: the lanes written for its volume
// and its mute reach the channel when the player plays the slice.
void checkAMidiChannelPlaysItsLanes()
{
    expectThat(PMidiChannel::getAutomationReader() != nullptr,
               "the MIDI channels' automation reader is installed");
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return;
    auto* channel = new PMidiChannel;
    auto* automation = new MAutomationNode(nullptr, PConnectionInfo("MIDI 01"));
    expectThat(automation->connectDevice(channel), "the track's automation connects to its MIDI channel");
    // The lanes change at the second beat: 0.75 volume and mute from there.
    for (const auto& [tag, before, after] :
         {std::tuple{PMidiChannel::kVolumeTag, 0.25f, 0.75f}, std::tuple{PMidiChannel::kMuteTag, 0.0f, 1.0f}})
    {
        MAutomationTrackEvent* lane = automation->createTrackEvent(tag, channel);
        MAccessor* points =
            lane && lane->getPointList() ? lane->getPointList()->createAccessor(MAccessor::kWrite) : nullptr;
        if (!points)
        {
            expectThat(false, "the automation makes a lane for tag " + std::to_string(tag));
            continue;
        }
        points->insert(new MParamEvent(0.0, before));
        points->insert(new MParamEvent(transport->ppqToSeconds(480.0), after));
        points->release();
        lane->updateCurve();
    }
    automation->setReadEnable(true);

    PMidiSliceRecord slice;
    slice.start = 480.0;
    slice.end = 960.0;
    slice.bound = slice.end;
    channel->playSlice(slice);
    float volume = -1.0f;
    expectThat(channel->getPlayedValue(PMidiChannel::kVolumeTag, volume) && volume == 0.75f,
               "a volume lane reaches the MIDI channel when its slice plays: " + std::to_string(volume));
    expectThat(channel->isMuted(), "a mute lane mutes the MIDI channel when its slice plays");

    automation->resetConnections();
    automation->release();
    channel->releaseRef();
}

// The MIDI effects are offered: the slots' list names the built-in effects
// after "No Effect", the option menu of the skins' element is there, and a
// new MIDI channel gets its Track FX in insert 0.
void checkTheMidiEffectsAreOffered()
{
    PEffectListValue::rebuild();
    std::set<std::u16string> offered;
    for (int32 i = 0; i < PEffectListValue::countEntries(); ++i)
        offered.insert(PEffectListValue::entryAt(i));
    const char16* first = PEffectListValue::countEntries() > 0 ? PEffectListValue::entryAt(0) : nullptr;
    expectThat(first && std::u16string(first) == u"No Effect", "the effect list begins with \"No Effect\"");
    for (const char16* name :
         {u"Track FX", u"Note 2 CC", u"Density", u"Quantizer", u"Compressor", u"MidiControl", u"Sporvin 5",
          u"Tribano", u"Sporvin QV", u"MidiEcho", u"AutoPan", u"Micro Tuner", u"Transformer",
          u"Context Gate"})
        expectThat(offered.count(name) == 1, "the effect list offers " + engineText(Veltraxon::String(name)));
    expectThat(UIWizard::findControlClass("MidiEffectMenuControl") == &MidiEffectMenuControl::create,
               "the skins' effect menu element makes the effect menu");

    expectThat(PMidiEffectBase::getAutomationReader() != nullptr,
               "the MIDI effects' automation reader is installed");
    expectThat(PMidiEffectBase::getPluginHostMaker() != nullptr, "MIDI effect plug-ins get their host");

    auto* channel = new PMidiChannel;
    channel->update();
    IMidiSlotEffect* trackFx = channel->getTrackParaEffect();
    expectThat(trackFx && trackFx == channel->getInsert(0),
               "a new MIDI channel has its Track FX in insert 0");
    channel->releaseRef();
}

// What is checked at once when the second step has started the devices.
void checkTheStartedProgram(const EngineCase& expected)
{
    PStudio* studio = PStudio::instance();
    expectThat(studio != nullptr, "the application made the studio");
    if (!studio) return;
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    expectThat(mixer && studio->findDeviceOfClass("QEBMixerDevice") == mixer,
               "the mixer device is in the studio");
    expectThat(QebDeck::instance() && studio->findDeviceOfClass("QebDeck") == QebDeck::instance(),
               "the deck is in the studio");
    expectThat(QEBChannel::getUnitFactory() == &QebProcessChannel::makeUnit, "channels get their units");
    expectThat(mixer && mixer->defaultOutputChannel() && mixer->defaultOutputChannel()->getUnit(),
               "the default output has its unit");
    PDroskManager* manager = PDroskManager::instance();
    PDroskDevice* device = manager ? manager->getCurrentDevice() : nullptr;
    expectThat(device &&
                   engineText(device->getDeviceName()) == engineText(Veltraxon::String(expected.device)),
               "the driver opened " + engineText(Veltraxon::String(expected.device)) + ", not " +
                   (device ? engineText(device->getDeviceName()) : std::string("none")));
    expectThat(manager && manager->isStarted(), "the driver runs");
    QebDeck* deck = QebDeck::instance();
    expectThat(deck && deck->getSampleRate() == expected.sampleRate,
               "the audio device runs at " + std::to_string(expected.sampleRate) + ", not " +
                   std::to_string(deck ? deck->getSampleRate() : 0.0));
    expectThat(TGTransport::getGlobal() && TGTransport::getGlobal()->getSampleRate() == expected.sampleRate,
               "the transport follows the device's rate");
    if (expected.splitter >= 0)
    {
        // The engine start filled the splitter's slot, and every operator
        // reads it.
        BaseModule* splitter = QebMixerStartup::getModule(QebMixerStartup::kChannelSplitter);
        const int32 inUse = splitter ? splitter->getOptimisation() : -1;
        expectThat(inUse == expected.splitter, "the splitter in use answers " + std::to_string(expected.splitter) +
                                                   ", not " + std::to_string(inUse));
        expectThat(&OptChannelSplitter::instance() == splitter, "the operators split through the slot's object");
        std::printf("the splitter in use answers %d\n", inUse);
        std::fflush(stdout);
    }

    // The favourites and browsers ask the dictionary for a folder's icon.
    expectThat(UIconDict::getCurrent() != nullptr, "the application made the icon dictionary");
    std::string temp;
    Platform::getStandardFolder(Platform::kTemporaryFolder, temp);
    FNPath folder = FNPath::fromNative(temp, FPath::kFolder);
    UBitmap* icon = UIconDict::iconFor(&folder, 0);
    expectThat(icon && UIconDict::getCurrent() && icon == UIconDict::getCurrent()->getFolderIcon(),
               "a folder's icon comes from the dictionary");
    if (icon) icon->release();

    // A played event tells plug-ins the project object it came from.
    auto* marker = new MMarkerEvent;
    auto* played = new PEvent;
    played->setSource(static_cast<MEvent*>(marker));
    expectThat(played->getPlaybackInterface()->getSourceObject() == marker->getObjectPart(),
               "a played event answers its source's project object");
    played->releaseRef();
    marker->releaseRef();

    // A track's loop changes what its playback reads: the audio track
    // builds its playlist anew (here: empty, for a track without events).
    auto* track = new MAudioTrackEvent(nullptr, PConnectionInfo(), u"Audio");
    if (MAudioTrack* data = track->getAudioTrack())
    {
        auto* stale = new PAudioSegment;
        {
            FGuard guard(data->getPlaylistLock());
            data->addSegment(stale);
        }
        stale->releaseRef();
        track->getLoopHandler()->setLoopEnd(4.0);
        expectThat(data->countSegments() == 0, "a loop change rebuilds the audio track's playlist");
    }
    track->releaseRef();

    // An automation track on a plug-in's device: the device's automation
    // client follows the track's write switch.
    auto* effect = new QebCtrlInternalEffect;
    auto* lanes = new MAutomationTrack(nullptr, PConnectionInfo());
    lanes->setConnectedObject(effect);
    lanes->setWrite(true);
    IQebAutomationClient* client = effect->getAutomationClient();
    expectThat(client && client->isWriting(), "a plug-in's automation client writes with its track");
    lanes->resetConnection();
    expectThat(client && !client->isWriting(), "without its track the client writes nothing");
    lanes->releaseRef();
    effect->releaseRef();

    checkTheDeckNamesTakes();
    checkAMidiChannelPlaysItsLanes();
    checkTheMidiEffectsAreOffered();
}

// Steps through the running program from a timer of the event loop, then
// quits. A timer of its own, not an idle client or a posted message: the idle
// pass holds the idle lock and a delivery the messenger's lock, and the
// transport's operations take its listener lock, which comes before both.
class EngineProbe final
{
    using Clock = std::chrono::steady_clock;

public:
    static constexpr int64 kPeriodNs = 10000000;

    explicit EngineProbe(const EngineCase& expected) : expected(expected) {}
    ~EngineProbe() { stopTimer(); }
    EngineProbe(const EngineProbe&) = delete;
    EngineProbe& operator=(const EngineProbe&) = delete;

    void start()
    {
        loop = UCarbonEventHandler::instance().getEventLoop();
        expectThat(loop != nullptr, "the program runs an event loop");
        if (!loop) return;
        timer = loop->addTimer(
            kPeriodNs, [this] { step(); }, kPeriodNs);
        deadline = Clock::now() + std::chrono::seconds(20);
    }

private:
    enum Step
    {
        kWaitForBlocks,
        kCountBlocks,
        kPunchIn,
        kPunchOut,
        kPlay,
        kStop,
        kWorker,
        kDone,
    };

    void step()
    {
        QebProcessRoot* root = QebProcessRoot::instance();
        TGTransport* transport = TGTransport::getGlobal();
        TransportDevice* transportDevice = TransportDevice::getInstance();
        UValue* prerolling = transportDevice ? transportDevice->findValueByPath("prerolling") : nullptr;
        if (!root || !transport || !prerolling)
        {
            expectThat(false, "the engine's root, the transport and its device exist");
            finish();
            return;
        }
        if (Clock::now() > deadline)
        {
            static const char* const waits[] = {
                "the engine processes blocks",  "the engine keeps processing blocks",
                "the transport punches in",     "a punch out clears \"prerolling\"",
                "the transport runs",           "the transport stops",
                "the worker thread runs a job", "",
            };
            expectThat(false, std::string(waits[current]) + ": not within 20 s");
            finish();
            return;
        }
        switch (current)
        {
        case kWaitForBlocks:
            if (root->isSuspended() || root->getEnginePosition() <= 0) return;
            firstPosition = root->getEnginePosition();
            next(kCountBlocks);
            return;
        case kCountBlocks:
        {
            const int64 position = root->getEnginePosition();
            if (expected.period > 0)
                expectThat(position % expected.period == 0,
                           "the engine's blocks are the driver's period: at " + std::to_string(position));
            if (position < firstPosition + 8 * std::max<int64>(expected.period, 64)) return;
            // The transport clears the pre-roll switch when it punches in.
            setPrerolling(*prerolling);
            transport->queuePunchIn();
            expectThat(readPrerolling(*prerolling) == 0, "a punch in clears \"prerolling\"");
            next(kPunchIn);
            return;
        }
        case kPunchIn:
            if (!transport->isRecording()) return;
            setPrerolling(*prerolling);
            transport->queuePunchOut();
            next(kPunchOut);
            return;
        case kPunchOut:
            // The tick ends the recording first, then clears the switch.
            if (transport->isRecording() || readPrerolling(*prerolling) != 0) return;
            transport->start();
            next(kPlay);
            return;
        case kPlay:
            if (transport->getRunPhase() != TGTransport::kRunning || transport->getPositionSeconds() <= 0.05)
                return;
            transport->stop();
            next(kStop);
            return;
        case kStop:
            if (transport->getRunPhase() != TGTransport::kStopped) return;
            if (FWorkerThread* worker = FWorkerThread::getDefaultWorker())
                expectThat(worker->addJob(new EngineJob(jobRan), 0), "the worker takes a job");
            else
                expectThat(false, "the application made the worker thread");
            next(kWorker);
            return;
        case kWorker:
            if (!jobRan.load()) return;
            finish();
            return;
        case kDone:
            return;
        }
    }

    // The transport's tick touches the switch under the GUI's idle lock.
    static void setPrerolling(UValue& value)
    {
        FGuard guard(UController::instance().getIdleLock());
        value.setValue(1);
    }
    static int32 readPrerolling(UValue& value)
    {
        FGuard guard(UController::instance().getIdleLock());
        return value.getValue();
    }

    void next(Step step)
    {
        current = step;
        deadline = Clock::now() + std::chrono::seconds(20);
    }

    void stopTimer()
    {
        if (loop && timer) loop->cancelTimer(timer);
        timer = 0;
    }

    void finish()
    {
        current = kDone;
        stopTimer();
        UController::instance().setQuitRequested(true);
    }

    const EngineCase expected;
    Platform::EventLoop* loop = nullptr;
    Platform::EventLoop::TimerId timer = 0;
    Step current = kWaitForBlocks;
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    int64 firstPosition = 0;
    std::atomic<bool> jobRan{false};
};

class EngineApplication final : public PTesselApplication
{
public:
    explicit EngineApplication(const EngineCase& expected) : expected(expected), probe(expected) {}

    void startUp() override
    {
        PTesselApplication::startUp();
        checkTheStartedProgram(expected);
        probe.start();
    }

private:
    const EngineCase expected;
    EngineProbe probe;
};

// The program on the headless display, from its start to its end; the
// problems are printed for the parent and make the exit status.
[[noreturn]] void runTheProgram(const EngineCase& expected, const std::function<std::string()>& prepare)
{
    std::string problem = prepare ? prepare() : std::string();
    // What the test itself started (a JACK client's threads) is not the
    // program's, nor is the thread a sanitizer starts with the first thread.
    std::thread([] {}).join();
    const std::multiset<std::string> threadsBefore = engineThreads();
    expectThat(problem.empty(), problem);
    if (problem.empty())
    {
        Platform::HeadlessDisplay display;
        UPlatformDisplay::set(&display);
        {
            Platform::EventLoop loop(&display);
            UCarbonEventHandler::instance().setEventLoop(&loop);
            auto* application = new EngineApplication(expected);
            application->run();
            expectThat(!application->isStartFailed(), "the start did not fail");
            application->releaseRef();
            UCarbonEventHandler::instance().setEventLoop(nullptr);
        }
        UPlatformDisplay::set(nullptr);
        expectThat(PStudio::instance() == nullptr, "the studio went with the application");
        expectThat(TGTransport::getGlobal() == nullptr, "the transport went with the application");
        expectThat(QEBMixerDevice::getInstance() == nullptr, "the mixer device went with the studio");
        expectThat(QebDeck::instance() == nullptr, "the deck went with the studio");
        expectThat(UIconDict::getCurrent() == nullptr, "the icon dictionary went with the application");
        expectThat(FWorkerThread::getDefaultWorker() == nullptr, "the worker thread was stopped");
        std::multiset<std::string> left = engineThreads();
        for (const std::string& name : threadsBefore)
            if (auto at = left.find(name); at != left.end()) left.erase(at);
        for (const std::string& name : left)
            expectThat(false, "the thread \"" + name + "\" still runs after the shut-down");
    }
    std::fputs(gEngineProblems.c_str(), stderr);
    std::fflush(stderr);
    // Through exit, so that the leak check runs.
    std::exit(gEngineProblems.empty() ? 0 : 1);
}

// The user's folders in a place of the test's own.
class ProgramEngine : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        folders.set(Platform::kSettingsFolder, temp.at("settings"));
        folders.set(Platform::kUserDataFolder, temp.at("data"));
        fs::create_directories(temp.at("settings"));
        // The program starts into a new project below Documents in the home.
        home.set("HOME", temp.at("home").c_str());
        fs::create_directories(temp.at("home"));
    }

    // The device setup the program reads at its start: "Defaults.xml" in the
    // settings folder, written as the program writes it.
    static std::string writeDeviceSetup(const char16* deviceName)
    {
        FDefaultPool setup;
        FDefaults* group = setup.getDefaults(PDroskManager::kGroup);
        if (!group) return "no settings group";
        group->setWideString(PDroskManager::kDeviceNameKey, deviceName);
        FDefaultPool::SaveFunction save = FDefaultPool::getSaveFunction();
        if (!save || !save(FDefaultPool::kFileName, FDefaultPool::kRootElement, &setup))
            return "the device setup could not be written";
        return "";
    }

    QuivraTesting::TempFolder temp{"programengine"};
    QuivraTesting::ScopedStandardFolders folders;
    QuivraTesting::ScopedEnvironment home;
};

TEST_F(ProgramEngine, WithoutASetupTheEngineRunsOnTheNullDeviceAndTheShutDownStopsEverything)
{
    // No splitter module lies beside the test programs.
    const EngineCase expected{u"Null Device", 44100.0, 0, 0};
    EXPECT_EXIT(runTheProgram(expected, nullptr), testing::ExitedWithCode(0), "");
}

TEST_F(ProgramEngine, ASetupNamingADeviceThatIsGoneFallsBackToTheNullDevice)
{
    const EngineCase expected{u"Null Device", 44100.0, 0};
    EXPECT_EXIT(runTheProgram(expected, [] { return writeDeviceSetup(u"Card Unplugged Long Ago"); }),
                testing::ExitedWithCode(0), "");
}

// The private server of the test at 48000 Hz and 256 frames: the setup names
// it, the start-up's request for 44100 Hz is refused, and every engine block
// is one period of the server.
TEST_F(ProgramEngine, ASetupNamingJackRunsTheEngineOnTheServersPeriod)
{
    const EngineCase expected{u"Jack: system", 48000.0, 256};
    EXPECT_EXIT(runTheProgram(expected,
                              []
                              {
                                  static QuivraTesting::JackServer server;
                                  static QuivraTesting::ScopedEnvironment environment;
                                  std::string problem = server.start(48000, 256);
                                  if (!problem.empty()) return "the JACK server did not start: " + problem;
                                  environment.set("JACK_DEFAULT_SERVER", server.getName().c_str());
                                  environment.set("JACK_NO_START_SERVER", "1");
                                  return writeDeviceSetup(u"Jack: system");
                              }),
                testing::ExitedWithCode(0), "");
}

// The program in a folder of its own (this program, linked, beside links to
// everything else of its folder), once with the splitter module beside it and
// once without: the engine splits through the module, or through the
// program's own splitter with nothing said.
TEST_F(ProgramEngine, TheSplitterModuleBesideTheProgramIsTheOneInUseAndWithoutItTheProgramsOwnIs)
{
    if (const char* asked = std::getenv("QUIVRA_ENGINE_SPLITTER"))
        runTheProgram(EngineCase{u"Null Device", 44100.0, 0, std::atoi(asked)}, nullptr);

    const fs::path program = fs::read_symlink("/proc/self/exe");
    const fs::path module = fs::absolute(QuivraTesting::besideProgram(QUIVRA_VELMORA_FOLDER)) / "velmora.bundle";
    ASSERT_TRUE(fs::exists(module / "Contents/x86_64-linux/velmora.so")) << module;
    const std::string filter = std::string("--gtest_filter=ProgramEngine.") +
                               testing::UnitTest::GetInstance()->current_test_info()->name();
    for (const bool beside : {true, false})
    {
        SCOPED_TRACE(beside ? "with the module" : "without the module");
        const fs::path folder = temp.at(beside ? "with" : "without");
        fs::create_directories(folder);
        for (const fs::directory_entry& entry : fs::directory_iterator(program.parent_path()))
            if (entry.path().filename() != program.filename() && entry.path().filename() != "velmora.bundle")
                fs::create_symlink(entry.path(), folder / entry.path().filename());
        const fs::path copy = folder / program.filename();
        std::error_code linked;
        fs::create_hard_link(program, copy, linked);
        if (linked) fs::copy_file(program, copy);
        if (beside) fs::copy(module, folder / "velmora.bundle", fs::copy_options::recursive);

        // The child's environment: this one's without the shard settings
        // (which could leave its one test out), with the case.
        std::vector<std::string> environment;
        for (char** at = environ; *at; ++at)
            if (!std::string(*at).starts_with("GTEST_")) environment.emplace_back(*at);
        environment.push_back(std::string("QUIVRA_ENGINE_SPLITTER=") + (beside ? "1" : "0"));
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string path = copy.string(), filterArgument = filter;
        char* argv[] = {path.data(), filterArgument.data(), nullptr};
        const std::string outPath = (folder / "out.txt").string(), errPath = (folder / "err.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = 0;
        const int started = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(started, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string out = QuivraTesting::readFile(outPath), err = QuivraTesting::readFile(errPath);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << err;
        EXPECT_EQ(err, "") << "nothing is said either way";
        EXPECT_NE(out.find(std::string("the splitter in use answers ") + (beside ? "1" : "0")), std::string::npos)
            << out;
    }
}

} // namespace
