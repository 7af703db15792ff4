// The audio device on its own: its settings group (defaults, stored values,
// the pre-record milliseconds, multiprocessing by processor count), the busy
// state, the sample rate and its notices, the driver's rate notification, the
// choice of driver with its alert, and the activation that lets the engine run.

#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/drosk/adroskdevicemanager.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/files/audiofileaccessstream.h"
#include "audio/recording/qebrecorder.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/settings/fdefaultpool.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/studio/pstudio.h"
#include "model/root/mproject.h"
#include "platform/audiodriver/nulldevice.h"
#include "preload/preloadtestfakes.h"
#include "support/deckopsrig.h"
#include "support/qebtestchannelunits.h"
#include "support/qebtestdeckguard.h"
#include "support/qebtestdriver.h"
#include "testsupport/testsupport.h"
#include "transport/clock/ttimer.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Veltraxon::String;

namespace
{

// Goes through a String because the conversion to multi-byte text happens in place on a copy. Null
// input becomes an empty text, and a conversion that leaves no text gives an empty string too, so
// the result can be compared and concatenated without a null check.
std::string deckText(const char16* text)
{
    String copy(text ? text : u"");
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// The change notices a deck announces.
class DeckNoticeLog : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    void update(CmObject* /*sender*/, int32 code) override { codes.push_back(code); }
    // Counts how often a code arrived, so a test can tell one notice from two. Tests that expect
    // silence look at the list itself, which also catches codes they did not think of.
    int32 count(int32 code) const
    {
        int32 n = 0;
        for (int32 seen : codes)
            n += seen == code ? 1 : 0;
        return n;
    }
    std::vector<int32> codes;
};

// The application object: the messages it was sent, with a "Rate" when given.
class DeckApplicationLog : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    // Each message adds one entry to both lists, so the same index means the same message, with
    // -1.0 standing for a message without a rate. A test that clears the names alone breaks that
    // pairing and must not read the rates by index afterwards.
    bool notify(FMessage& message) override
    {
        names.emplace_back(message.getName());
        double value = 0.0;
        rates.push_back(message.getFloat("Rate", value) == Veltraxon::kResultOk ? value : -1.0);
        return true;
    }
    std::vector<std::string> names;
    std::vector<double> rates;
};

// The fields a driver would change behind the deck's back.
class DeckProbe : public QebDeck
{
public:
    using QebDeck::idle;
    // Writes the two fields directly instead of calling setSampleRate, so no dependent is told and
    // the deck now disagrees with the driver manager. The next rate notification therefore finds a
    // difference to act on.
    void pretendRate(double rate, double factor)
    {
        sampleRate = rate;
        rateFactor = factor;
    }
};

// Kept in a function because the presenter is a plain function with no object to write to. The
// list lives for the whole program, so SetUp empties it before each test.
std::vector<std::string>& deckAlerts()
{
    static std::vector<std::string> alerts;
    return alerts;
}

// Stands in for the dialog: the text is recorded and 0 returned at once, so no test waits for a
// user.
int32 deckAlertPresenter(const UAlert::Request& request)
{
    deckAlerts().push_back(deckText(request.text));
    return 0;
}

// Fixture for a deck without a mixer device. TearDown uses both the deck and its notice log, so a
// test that releases the deck itself must leave a new one behind with the log attached.
class DeckTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The application is exchanged before the deck is made, so anything the deck sends from
        // its construction on goes to the log and not to the previous application.
        previousApplication = UController::instance().getApplication();
        application = new DeckApplicationLog;
        UController::instance().setApplication(application);
        deckAlerts().clear();
        // Only the multiprocessing test lets the deck switch the program's workers.
        QebDeck::setProcessorCountForTesting(1);
        previousPresenter = UAlert::setPresenter(&deckAlertPresenter);
        deck = new DeckProbe;
        notices = new DeckNoticeLog;
        // Attached after construction, so the log starts empty and holds only what the test itself
        // causes.
        deck->addDependent(notices);
    }

    void TearDown() override
    {
        // The log is detached before its reference is given up, so the deck holds no dependent
        // that has already gone when it is released in turn.
        deck->removeDependent(notices);
        notices->release();
        deck->release();
        QebDeck::setProcessorCountForTesting(0);
        UAlert::setPresenter(previousPresenter);
        // The previous application goes back in before the log is released, so the controller does
        // not keep a pointer to a deleted object.
        UController::instance().setApplication(previousApplication);
        application->release();
    }

    // Passes true so that the group is made when a test has removed it, which allows the
    // dereference. Fetch it anew after removeDefaults; a reference kept from before would belong
    // to the removed group.
    static FDefaults& group() { return *QebDeck::getSettingsGroup(true); }

    // As a member it is constructed before SetUp runs and destroyed after TearDown, so it spans
    // the whole life of the deck.
    QebTestDeckGuard guard;
    DeckProbe* deck = nullptr;
    DeckNoticeLog* notices = nullptr;
    DeckApplicationLog* application = nullptr;
    CmObject* previousApplication = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
};

} // namespace

TEST_F(DeckTest, MakesTheGlobalRecorderAndLetsItGoWithIt)
{
    ASSERT_NE(deck->getRecorder(), nullptr);
    EXPECT_EQ(QEBRecorder::instance(), deck->getRecorder());
    // The cast turns the deck into the interface pointer the recorder was given, since the address
    // of a base can differ from that of the whole object.
    EXPECT_EQ(deck->getRecorder()->getCallback(), static_cast<IQebRecorderCallback*>(deck));
    EXPECT_STREQ(deck->getID().text8(), "Qeb Multitrack");
    // Compares the whole flag word, so a newly added flag that is on by default makes this line
    // fail as well.
    EXPECT_EQ(deck->getFlags(),
              QebDeck::kLatencyCompensation | QebDeck::kHardwareActive | QebDeck::kDiskCheckDue);

    // A copy shares the settings and makes no recorder of its own.
    deck->setRecordShift(77);
    deck->setPreRecordTime(0.75);
    auto* copy = static_cast<QebDeck*>(deck->clone());
    EXPECT_EQ(copy->getRecordShift(), 77);
    EXPECT_EQ(copy->getPreRecordTime(), 0.75);
    EXPECT_EQ(copy->getRecorder(), nullptr);
    copy->release();
    // Checked after the copy has gone: releasing a deck without a recorder must leave the global
    // one in place.
    EXPECT_EQ(QEBRecorder::instance(), deck->getRecorder());

    // Makes this deck the global one first; otherwise the check for a null instance after the
    // release would prove nothing.
    QebDeck::setInstance(deck);
    deck->removeDependent(notices);
    deck->release();
    EXPECT_EQ(QEBRecorder::instance(), nullptr) << "the recorder goes with the deck";
    EXPECT_EQ(QebDeck::instance(), nullptr) << "the global deck goes with the deck";
    // TearDown detaches the log and releases the deck, so a replacement is needed.
    deck = new DeckProbe;
    deck->addDependent(notices);
}

namespace
{

// A preload pass held inside its first read until the deck's release either
// pauses the preload thread or has finished; it notes which came first and
// whether the recorder was still there then.
struct DeckHeldPass
{
    std::mutex mutex;
    std::condition_variable changed;
    // Set by the pass once it is inside its read. The test thread waits for it before releasing
    // the deck, so the release is sure to meet a running pass.
    bool entered = false;
    // Set by the test thread after the deck's release has returned. It ends the hold when the
    // release never paused the preload thread, so a failure shows as an expectation and not as a
    // hang.
    bool released = false;
    bool sawPause = false;
    QEBRecorder* recorderThen = nullptr;
};

// A pointer at namespace scope because the loader's delay hook takes no argument. It is set before
// the pass thread starts and cleared by the first read.
DeckHeldPass* gDeckHeldPass = nullptr;

void deckHoldFirstRead()
{
    DeckHeldPass* held = gDeckHeldPass;
    if (!held) return;
    // Only the first read is held. Later reads of the same pass find null here and return at once.
    gDeckHeldPass = nullptr;
    std::unique_lock<std::mutex> lock(held->mutex);
    held->entered = true;
    held->changed.notify_all();
    // The pause count rises before the pausing thread waits for this pass;
    // nothing signals it, so it is looked at every millisecond.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Three things end the hold: the release has returned, the preload thread is being paused, or
    // 30 seconds have gone by. The wait gives up the mutex while it sleeps, which lets the test
    // thread set its flag.
    while (!held->released && QEBPreloadThread::instance().getPauseCount() == 0 &&
           std::chrono::steady_clock::now() < deadline)
        held->changed.wait_for(lock, std::chrono::milliseconds(1));
    // Looked at again after the loop, because the loop may also have ended through the flag or the
    // deadline, and then no pause was seen.
    held->sawPause = QEBPreloadThread::instance().getPauseCount() > 0;
    // Taken while the pass is still inside its read, the moment at which a recorder deleted too
    // early would already be missing.
    held->recorderThen = QEBRecorder::instance();
}

} // namespace

TEST_F(DeckTest, ReleasedWithoutDeactivationTheRecorderGoesOnlyWhileNoPreloadPassRuns)
{
    QebProcessRoot root;
    QebTestChannelUnits units(root);
    PreloadFakeTrack track;
    track.loader.readDelay = &deckHoldFirstRead;
    // Gives the pass a buffer to fill, so it calls the loader and arrives in the hook.
    deck->getRecorder()->addTimeBuffer(&track.buffer);
    QEBRecorder* recorder = deck->getRecorder();

    DeckHeldPass held;
    gDeckHeldPass = &held;
    // The pass runs on a thread of its own, because the release on this thread is expected to
    // block until that pass has ended.
    std::thread pass([] { QEBPreloadThread::instance().loadAt(0); });
    {
        // Without this wait the release could be over before the pass began, and the test would
        // show nothing about their order.
        std::unique_lock<std::mutex> lock(held.mutex);
        ASSERT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(30), [&] { return held.entered; }));
    }
    deck->removeDependent(notices);
    // Called without holding the mutex. The held pass has to take it again after each millisecond
    // of waiting, and the release waits for that pass, so holding it here would lock both up.
    deck->release();
    deck = nullptr;
    {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.released = true;
    }
    held.changed.notify_all();
    pass.join();

    EXPECT_TRUE(held.sawPause) << "the release waited for the pass";
    // Compares addresses only. The recorder has been deleted by now, so this pointer must not be
    // followed.
    EXPECT_EQ(held.recorderThen, recorder) << "the recorder was still there while the pass ran";
    EXPECT_EQ(QEBRecorder::instance(), nullptr);
    EXPECT_EQ(QEBPreloadThread::instance().getPauseCount(), 0);
    deck = new DeckProbe;
    deck->addDependent(notices);
}

// The transport tells its listeners on its timer thread: the deck's stop
// changes two bits of the flag word there while the GUI thread changes
// others, and neither side's bits are lost.
TEST_F(DeckTest, TheTransportsStopAndTheGuiThreadChangeTheFlagsSideBySide)
{
    std::atomic<bool> done{false};
    std::thread transportThread(
        [&]
        {
            // Calls stop without a break for as long as the other loop runs, so its changes to the
            // flag word fall between those of this thread as often as possible.
            while (!done.load())
                deck->stop();
        });
    // The last round is i = 19999, which is odd: release hardware is set to false and latency
    // compensation to true. The expectations after the join rest on that, so an even last index
    // would turn them round.
    for (int32 i = 0; i < 20000; ++i)
    {
        deck->setReleaseHardware(i % 2 == 0);
        deck->setLatencyCompensation(i % 2 != 0);
    }
    done.store(true);
    // The flags are read after the join, so no stop is still under way when they are compared.
    transportThread.join();
    EXPECT_FALSE(deck->getReleaseHardware());
    EXPECT_TRUE(deck->getLatencyCompensation());
    // Neither loop sets this bit, so it shows that writing back the word for one flag does not
    // disturb the others.
    EXPECT_TRUE(deck->isHardwareActive());
    EXPECT_FALSE(deck->hasFlag(QebDeck::kRecordingEnded));
}

TEST_F(DeckTest, RestoringTakesEachKeyOrItsDefault)
{
    // Without a group every key takes its default, and the group is made.
    deck->setRecordShift(9);
    deck->setLatencyCompensation(false);
    deck->setReleaseHardware(true);
    deck->setPreRecordTime(3.0);
    // Removed after the setters have moved the values off their defaults, so the defaults seen
    // below come from the restore and are not leftovers.
    FDefaultPool::instance()->removeDefaults(QebDeck::kSettingsGroup);
    deck->restoreSettings();
    EXPECT_NE(QebDeck::getSettingsGroup(false), nullptr);
    EXPECT_EQ(deck->getRecordShift(), 0);
    EXPECT_TRUE(deck->getLatencyCompensation());
    EXPECT_FALSE(deck->getReleaseHardware());
    EXPECT_EQ(deck->getPreRecordTime(), 0.0);
    EXPECT_FALSE(deck->getAudioBoost());
    // The preload time is kept by the recorder, so the restore has to pass it on. It is 2 seconds
    // when no key is stored.
    EXPECT_EQ(deck->getRecorder()->getPreloadTime(), 2.0);

    // A negative shift must come back with its sign, so the value is not treated as unsigned on
    // the way.
    group().setInt(QebDeck::kRecordShiftKey, -128);
    group().setInt(QebDeck::kLatencyCompensationKey, 0);
    group().setInt(QebDeck::kReleaseHardwareKey, 1);
    // The key holds whole milliseconds and the deck works in seconds: 1500 becomes 1.5.
    group().setInt(QebDeck::kPreRecordKey, 1500);
    group().setInt(QebDeck::kAudioBoostKey, 1);
    group().setInt(QebDeck::kPreloadSecondsKey, 4);
    deck->restoreSettings();
    EXPECT_EQ(deck->getRecordShift(), -128);
    EXPECT_FALSE(deck->getLatencyCompensation());
    EXPECT_TRUE(deck->getReleaseHardware());
    EXPECT_EQ(deck->getPreRecordTime(), 1.5);
    EXPECT_TRUE(deck->getAudioBoost());
    EXPECT_EQ(deck->getRecorder()->getPreloadTime(), 4.0);
}

TEST_F(DeckTest, StoringWritesThePreRecordTimeInRoundedMilliseconds)
{
    struct Case
    {
        double seconds;
        int32 stored;
    } const cases[] = {{1.5, 1500}, {0.0, 0}, {0.2504, 250}, {0.2506, 251}, {12.0, 12000}};
    // The value is rounded, not cut off: 0.2504 s is 250.4 ms and gives 250, while 0.2506 s is
    // 250.6 ms and gives 251, where cutting off would give 250 for both.
    for (const Case& c : cases)
    {
        deck->setPreRecordTime(c.seconds);
        deck->storeDeviceSettings();
        EXPECT_EQ(group().getInt(QebDeck::kPreRecordKey), c.stored) << c.seconds;
    }

    deck->setRecordShift(300);
    deck->setLatencyCompensation(false);
    deck->setAudioBoost(true);
    deck->storeDeviceSettings();
    EXPECT_EQ(group().getInt(QebDeck::kRecordShiftKey), 300);
    EXPECT_EQ(group().getInt(QebDeck::kLatencyCompensationKey), 0);
    // This test never touches the release flag. It is written all the same, so storing covers
    // unchanged settings too.
    EXPECT_EQ(group().getInt(QebDeck::kReleaseHardwareKey), 0);
    EXPECT_EQ(group().getInt(QebDeck::kAudioBoostKey), 1);
    EXPECT_EQ(group().getInt(QebDeck::kPreloadSecondsKey), 2);

    // Stored and restored, the settings come back as they were.
    auto* other = new DeckProbe;
    other->restoreSettings();
    // The 12 seconds come from the last row of the table, which the deck still held when it stored
    // the second time. Another last row changes this value.
    EXPECT_EQ(other->getPreRecordTime(), 12.0);
    EXPECT_EQ(other->getRecordShift(), 300);
    EXPECT_FALSE(other->getLatencyCompensation());
    other->release();
}

TEST_F(DeckTest, MultiprocessingIsOnUnlessStoredOffAndIsLeftAloneOnOneProcessor)
{
    QebProcessRoot root;
    QebTestDriver driver;
    root.setDriverHost(&driver);
    QebTestChannelUnits units(root);

    struct Case
    {
        // Each row gives the state of the workers before the restore, the stored key, and then
        // what the root and the group must hold afterwards.
        const char* name;
        int32 processors;
        int32 stored; // -1: no key
        bool before;
        bool after;
        int32 written; // -1: no key written
    } const cases[] = {
        {"absent switches it on", 4, -1, false, true, 1},
        {"present 0 switches it off", 4, 0, true, false, 0},
        {"present 1 keeps it on", 4, 1, true, true, 1},
        {"one processor reads nothing", 1, 0, true, true, -1},
        {"one processor, absent", 1, -1, false, false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Sets the starting state on the root directly, so what changes afterwards is the doing of
        // the restore.
        root.setMultiprocessing(c.before);
        // The root can stay without workers although they were asked for. The rows that begin with
        // workers cannot be set up then, and the skip ends the whole test.
        if (c.before && !root.isMultiprocessing()) GTEST_SKIP() << "this machine runs no workers";
        // Each row starts with a new group, so a key written by an earlier row is not read as the
        // stored value of this one.
        FDefaultPool::instance()->removeDefaults(QebDeck::kSettingsGroup);
        if (c.stored >= 0) group().setInt(QebDeck::kMultiProcessingKey, c.stored);
        QebDeck::setProcessorCountForTesting(c.processors);
        deck->restoreSettings();
        EXPECT_EQ(root.isMultiprocessing(), c.after);

        // The key is taken out before storing, so a value found afterwards must come from the
        // store and not from the setup of the row.
        group().removeValue(QebDeck::kMultiProcessingKey);
        deck->storeDeviceSettings();
        int32 written = -1;
        // The variable keeps its -1 when the group has no such key, which is how the rows with one
        // processor show that nothing was written.
        group().getInt(QebDeck::kMultiProcessingKey, written);
        EXPECT_EQ(written, c.written);
    }
    // Switches the workers off while the root still exists, then carries out the resumes still
    // pending, so the root is not left with either when it goes out of scope.
    root.setMultiprocessing(false);
    root.flushPendingResumes();
}

TEST_F(DeckTest, BusyAnswersTwoOnlyWhenBothValuesAreSet)
{
    struct Case
    {
        int32 first;
        int32 second;
        int32 answer;
        int32 kept;
    } const cases[] = {{1, 1, 2, 1}, {0, 1, 0, 1}, {1, 0, 0, 0}, {3, 7, 2, 3}, {0, 0, 0, 0}};
    // A value that meets a busy deck is refused with 2 and the old one is kept: 3 then 7 answers 2
    // and leaves 3. Zero is always taken, so 1 then 0 answers 0 and leaves the deck free.
    for (const Case& c : cases)
    {
        // Zero is accepted in any state, so this frees the deck from the previous row, and the
        // first value of the row must then be answered with 0.
        deck->setBusy(0);
        EXPECT_EQ(deck->setBusy(c.first), 0);
        EXPECT_EQ(deck->setBusy(c.second), c.answer) << c.first << " then " << c.second;
        EXPECT_EQ(deck->getBusy(), c.kept);
    }
    // The same through the host interface.
    deck->setBusy(1);
    void* face = nullptr;
    ASSERT_EQ(deck->queryInterface(Veltraxon::IAudioDevice::iid, &face), Veltraxon::kResultOk);
    // A cast from a void pointer adjusts nothing, so the type named here must be the very
    // interface that was asked for.
    auto* audioDevice = static_cast<Veltraxon::IAudioDevice*>(face);
    // The deck still holds the 1 set above, so a second value through the interface is refused
    // just as in the table.
    EXPECT_EQ(audioDevice->setBusy(5), 2);
    // The successful query handed out a reference, which has to be given back or the deck would
    // outlive its release in TearDown.
    audioDevice->release();
}

TEST_F(DeckTest, ARateIsSetOnceAnnouncedAndNeverAtOrBelowZero)
{
    // No driver manager: the deck keeps what it is given.
    PDroskManager* previousManager = PDroskManager::setInstance(nullptr);
    // A rate of zero or below is refused with false, and both the old rate and the silence towards
    // the dependents are kept.
    EXPECT_FALSE(deck->setSampleRate(0.0, 1.0));
    EXPECT_FALSE(deck->setSampleRate(-48000.0, 1.0));
    EXPECT_EQ(deck->getSampleRate(), 44100.0);
    EXPECT_TRUE(notices->codes.empty());

    EXPECT_TRUE(deck->setSampleRate(48000.0, 1.0));
    EXPECT_EQ(notices->count(QebDeck::kSampleRateChanged), 1);
    EXPECT_TRUE(deck->hasFlag(QebDeck::kDiskCheckDue));
    EXPECT_EQ(deck->getEffectiveRate(), 48000.0);
    // 1.5 samples round up to 2; the converter follows the rate.
    EXPECT_EQ(deck->toSamples(TTime(TTimeDomain::kSamples, 48000.0, 1.5)), 2);
    // Half a second at 48000 Hz is 24000 samples, so the converter has taken up the new rate and
    // does not still count at 44100.
    EXPECT_EQ(deck->toSamples(TTime(TTimeDomain::secondsDomain, 0.5)), 24000);

    EXPECT_TRUE(deck->setSampleRate(48000.0, 1.0));
    EXPECT_EQ(notices->count(QebDeck::kSampleRateChanged), 1) << "the same rate and factor announce nothing";

    // A factor alone changes the effective rate but not the rate.
    EXPECT_TRUE(deck->setSampleRate(48000.0, 0.5));
    EXPECT_EQ(notices->count(QebDeck::kSampleRateChanged), 1);
    EXPECT_EQ(deck->getRateFactor(), 0.5);
    // The effective rate is rate times factor, 48000 * 0.5 = 24000. The conversion on the next
    // line follows this product: one second is now 24000 samples.
    EXPECT_EQ(deck->getEffectiveRate(), 24000.0);
    EXPECT_EQ(deck->toSamples(TTime(TTimeDomain::secondsDomain, 1.0)), 24000);
    PDroskManager::setInstance(previousManager);
}

TEST_F(DeckTest, TheDriversRateChangeIsTakenAndToldToTheApplication)
{
    auto* manager = new PDroskManager(nullptr); // no component: 44100 Hz
    PDroskManager* previousManager = PDroskManager::setInstance(manager);

    FMessage message(QebDeck::kSampleRateChangedMessage);
    // Deck and manager both stand at 44100 Hz, so the notification brings nothing new and nobody
    // is told.
    deck->notify(message);
    EXPECT_TRUE(application->names.empty()) << "the driver runs at the deck's rate";
    EXPECT_TRUE(notices->codes.empty());

    // Makes the deck believe in 96000 Hz while the manager says 44100, the same difference a
    // driver leaves when it changes its rate by itself.
    deck->pretendRate(96000.0, 1.0);
    // The message carries no rate. The deck has to ask the manager for it, which is why the same
    // message object can be sent twice.
    deck->notify(message);
    EXPECT_EQ(deck->getSampleRate(), 44100.0);
    EXPECT_EQ(notices->count(QebDeck::kSampleRateChanged), 1);
    // An assertion, because the lines below index the lists and must not run when they are empty.
    ASSERT_EQ(application->names.size(), 1u);
    EXPECT_EQ(application->names[0], "Sample Rate Changed");
    EXPECT_EQ(application->rates[0], 44100.0);

    // The previous manager goes back in before this one is released, so the global pointer does
    // not refer to a deleted object.
    PDroskManager::setInstance(previousManager);
    manager->release();
}

TEST_F(DeckTest, AFailedDriverChangeShowsTheDriversTextOrOurOwn)
{
    Platform::Audio::NullBackend backend;
    // Declared after the backend and therefore destroyed before it, so the scope does not refer to
    // a backend that has gone.
    Platform::Audio::ScopedBackends scope{{&backend}};
    ADroskDeviceManager::registerComponent();
    PDroskManager* bare = new PDroskManager(nullptr);
    PDroskManager* withDriver = PDroskManager::createWithDriver();
    PDroskManager* previousManager = PDroskManager::setInstance(bare);

    struct Case
    {
        const char* name;
        PDroskManager* manager;
        const char16* driver;
        bool showErrors;
        // 0 means that the wanted device is open, newly or already; 1 means that the change
        // failed, whether or not an alert was shown.
        int32 answer;
        bool ourText; // else the driver's text
        int32 alerts;
    } const cases[] = {
        {"no text: ours with the name", bare, u"Card 7", true, 1, true, 1},
        {"errors not shown", bare, u"Card 7", false, 1, true, 0},
        {"no text and no name", bare, u"", true, 1, true, 0},
        {"the driver's own text", withDriver, u"No Such Card", true, 1, false, 1},
        {"a device that opens", withDriver, u"Null Device", true, 0, false, 0},
        {"the current device again", withDriver, u"Null Device", true, 0, false, 0},
    };
    // The order of the rows matters: the last one selects the device that the row before it
    // opened, which is what makes it the current one.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PDroskManager::setInstance(c.manager);
        deckAlerts().clear();
        application->names.clear();
        EXPECT_EQ(deck->selectDriver(c.driver, c.showErrors), c.answer);
        ASSERT_EQ(static_cast<int32>(deckAlerts().size()), c.alerts);
        // Rows without an alert stop here, so what the application was told is not checked for
        // them. For the device that opens, this is made up for after the loop.
        if (c.alerts == 0) continue;
        if (c.ourText)
            EXPECT_EQ(deckAlerts()[0],
                      "Audio Engine Error: Could not activate Ubra Driver " + deckText(c.driver) + ".");
        else
            EXPECT_EQ(deckAlerts()[0].find("Audio Engine Error"), std::string::npos);
        // A change that failed must not be announced to the application as a new driver.
        EXPECT_TRUE(application->names.empty());
    }
    // Only the change that opened a device told the application.
    PDroskManager::setInstance(withDriver);
    application->names.clear();
    // Opening with a null name leaves the loop's device no longer current, so the next selection
    // really opens it and is announced once.
    withDriver->openDevice(nullptr, true, nullptr);
    EXPECT_EQ(deck->selectDriver(u"Null Device", true), 0);
    ASSERT_EQ(application->names.size(), 1u);
    EXPECT_EQ(application->names[0], "NewUbraDriver");
    EXPECT_EQ(deck->selectDriver(u"Null Device", true), 0);
    EXPECT_EQ(application->names.size(), 1u) << "the current driver is not opened again";

    PDroskManager::setInstance(previousManager);
    // The ports are deactivated before the last reference goes, so the manager is not released
    // with a device still at work.
    withDriver->deactivatePorts();
    withDriver->release();
    bare->release();
}

TEST_F(DeckTest, ExternalSyncHandsTheDriversSyncClockToTheProcessTimer)
{
    Platform::Audio::NullBackend backend;
    Platform::Audio::NullDeviceSettings coded;
    // The second device differs from the null device in its time-code input, which decides whether
    // there is a clock to follow.
    coded.name = "Deck Time Code";
    coded.timeCodeInput = true;
    backend.addDevice(coded);
    Platform::Audio::ScopedBackends scope{{&backend}};
    ADroskDeviceManager::registerComponent();
    FHostClasses::runRegistrars();
    PDroskManager* manager = PDroskManager::createWithDriver();
    PDroskManager* previousManager = PDroskManager::setInstance(manager);
    QebProcessTimer& timer = QebProcessTimer::instance();
    // The process timer is a single object for the whole program, so a clock left by another test
    // would spoil the checks for null below.
    ASSERT_EQ(timer.getSyncClock(), nullptr);

    // A device without a time-code input gives nothing to follow.
    ASSERT_NE(manager->openDevice(u"Null Device", true, nullptr), nullptr);
    FMessage activate(QebDeck::kSyncActivate);
    deck->notify(activate);
    EXPECT_FALSE(deck->hasFlag(QebDeck::kSyncActive));
    EXPECT_EQ(timer.getSyncClock(), nullptr);

    ASSERT_NE(manager->openDevice(u"Deck Time Code", true, nullptr), nullptr);
    deck->notify(activate);
    EXPECT_TRUE(deck->hasFlag(QebDeck::kSyncActive));
    EXPECT_NE(timer.getSyncClock(), nullptr);
    // The device reports whether its time code is being read. True here shows that the connection
    // goes all the way to the driver and not just that a clock object exists.
    EXPECT_TRUE(backend.findDevice("Deck Time Code")->sendTimeCode(48000, true, 0, 0, 0));

    FMessage deactivate(QebDeck::kSyncDeactivate);
    deck->notify(deactivate);
    EXPECT_FALSE(deck->hasFlag(QebDeck::kSyncActive));
    // The timer has to let go of the clock before the manager is released below, since that clock
    // came from the manager's driver.
    EXPECT_EQ(timer.getSyncClock(), nullptr);
    EXPECT_FALSE(backend.findDevice("Deck Time Code")->sendTimeCode(48000, true, 0, 0, 0))
        << "the driver's time code is no longer read";

    PDroskManager::setInstance(previousManager);
    manager->deactivatePorts();
    manager->release();
}

TEST_F(DeckTest, AudioBoostTellsEveryStudioDeviceToUpdateItsPriority)
{
    // A device of the studio that keeps the priority levels it was told.
    class DeckPriorityProbe : public PDevice
    {
    public:
        DeckPriorityProbe() : PDevice("deck priority probe") {}
        bool notify(FMessage& message) override
        {
            // Other messages are accepted but not noted, so the list grows by one for each
            // priority update and by nothing else.
            if (message.isMessage("UpdatePriority")) levels.push_back(message.getInt("level"));
            return true;
        }
        std::vector<int64> levels;
    };
    ASSERT_EQ(PStudio::instance(), nullptr);
    auto* studio = new PStudio;
    auto* probe = new DeckPriorityProbe;
    ASSERT_TRUE(studio->addDevice(probe, 0));

    deck->setAudioBoost(true);
    EXPECT_TRUE(deck->getAudioBoost());
    // Switching the boost on sends each device one message with level 1.
    EXPECT_EQ(probe->levels, std::vector<int64>{1});

    // Restored without the key, only the priorities are brought up to date.
    FDefaultPool::instance()->removeDefaults(QebDeck::kSettingsGroup);
    // With no key stored the boost keeps its present value instead of returning to a default, so
    // it stays on here. The devices are told again all the same, which makes the second message.
    deck->restoreSettings();
    EXPECT_TRUE(deck->getAudioBoost());
    EXPECT_EQ(probe->levels.size(), 2u);
    group().setInt(QebDeck::kAudioBoostKey, 0);
    // A stored 0 does switch the boost off, and the change brings the third message.
    deck->restoreSettings();
    EXPECT_FALSE(deck->getAudioBoost());
    EXPECT_EQ(probe->levels.size(), 3u);

    studio->removeAllDevices();
    studio->releaseRef();
}

TEST_F(DeckTest, ActivationLetsTheEngineRunAndDeactivationUndoesTheRegistrations)
{
    QebProcessRoot root;
    QebTestDriver driver;
    root.setDriverHost(&driver);
    QebTestChannelUnits units(root);
    PDroskManager* previousManager = PDroskManager::setInstance(nullptr);
    // No workers, whose switching on would add a resume of its own.
    QebDeck::setProcessorCountForTesting(1);
    // The root starts out suspended once. The activation has to supply the matching resume, and
    // the counts below are reckoned from this 1.
    ASSERT_EQ(root.getSuspendCount(), 1);

    ASSERT_TRUE(deck->activatePorts());
    EXPECT_TRUE(UController::instance().isIdleClient(deck));
    // The resume is only queued by the activation, so the suspend count does not drop until the
    // pending ones are flushed.
    EXPECT_EQ(root.getPendingResumes(), 1);
    root.flushPendingResumes();
    EXPECT_EQ(root.getSuspendCount(), 0) << "the activation's resume brings the root to 0";
    EXPECT_NE(QebDeck::getSettingsGroup(false), nullptr) << "activation restores the settings";

    ASSERT_TRUE(deck->deactivatePorts());
    // The controller must forget the deck here; otherwise it would still hold it as an idle client
    // after TearDown has released it.
    EXPECT_FALSE(UController::instance().isIdleClient(deck));
    // Deactivation opens the root's update bracket.
    root.flushPendingResumes();
    PDroskManager::setInstance(previousManager);
}

TEST_F(DeckTest, IdleClearsTheChannelAndVolumeFlags)
{
    // There is no mixer device in this fixture, so the flags have to be cleared even when there is
    // nothing to refresh.
    deck->setFlag(QebDeck::kRefreshVolume, true);
    deck->setFlag(QebDeck::kChannelAdded, true);
    FMessage idle(QebDeck::kIdle);
    EXPECT_TRUE(deck->notify(idle));
    EXPECT_FALSE(deck->hasFlag(QebDeck::kRefreshVolume));
    EXPECT_FALSE(deck->hasFlag(QebDeck::kChannelAdded));
}

// The pool holds (channels + 1) * 4 blocks: 2 channels give 12 and 5 give 24. A negative count is
// treated as none, so -3 gives the same 4 blocks as 0.
TEST(DeckStreamPool, IsSizedToFourBlocksForEveryChannelAndOneMore)
{
    struct Case
    {
        int32 channels;
        int32 blocks;
    } const cases[] = {{2, 12}, {5, 24}, {0, 4}, {-3, 4}, {1, 8}};
    for (const Case& c : cases)
    {
        AudioBlockCache::sizePool(c.channels);
        EXPECT_EQ(AudioBlockCache::countPooledBuffers(), c.blocks) << c.channels;
    }
}

TEST_F(DeckTest, TheHostClassesAnswerTheDeckOnlyWhileThereIsOne)
{
    FHostClasses::runRegistrars();
    // The classes look up the global deck at each request, so with none set the answer is null and
    // not the deck of an earlier request.
    QebDeck::setInstance(nullptr);
    EXPECT_EQ(FHostClasses::getInstance(Veltraxon::IAudioDevice::iid), nullptr);
    EXPECT_EQ(FHostClasses::getInstance(Veltraxon::IAudioDeviceManager::iid), nullptr);
    QebDeck::setInstance(deck);
    // The deck reaches FUnknown through more than one interface, so the cast has to name the
    // interface first. Each identifier must give the pointer that belongs to its own interface.
    EXPECT_EQ(FHostClasses::getInstance(Veltraxon::IAudioDevice::iid),
              static_cast<Veltraxon::FUnknown*>(static_cast<Veltraxon::IAudioDevice*>(deck)));
    EXPECT_EQ(FHostClasses::getInstance(Veltraxon::IAudioDeviceManager::iid),
              static_cast<Veltraxon::FUnknown*>(static_cast<Veltraxon::IAudioDeviceManager*>(deck)));
    QebDeck::setInstance(nullptr);
}

// ---------------------------------------------------------------------------
// With a mixer device: the driver's messages, the pre-record bracket and the
// idle duties.

namespace
{

class DeckWithMixerTest : public DeckopsRig
{
protected:
    void SetUp() override
    {
        DeckopsRig::SetUp();
        previousApplication = UController::instance().getApplication();
        application = new DeckApplicationLog;
        UController::instance().setApplication(application);
    }
    void TearDown() override
    {
        UController::instance().setApplication(previousApplication);
        application->release();
        // The reset test leaves this state on the root, where it makes the engine skip blocks, so
        // it is taken back before the rig is torn down.
        root->setDeviceReset(false);
        DeckopsRig::TearDown();
    }

    DeckApplicationLog* application = nullptr;
    CmObject* previousApplication = nullptr;
};

} // namespace

TEST_F(DeckWithMixerTest, TheDriversMessagesReachTheMixerDeviceAndTheRoot)
{
    // Each of the two messages must cause exactly one update. The count is taken afresh for each,
    // so the second is not measured against the first.
    for (const char8* name : {QebDeck::kDriverStopped, QebDeck::kBlockSizeChanged})
    {
        const int32 before = mixer->getIOUpdateCount();
        FMessage message(name);
        EXPECT_TRUE(deck->notify(message));
        EXPECT_EQ(mixer->getIOUpdateCount(), before + 1) << name;
    }

    // The mixer must not need an update yet, or the check after the reset message would hold
    // without the deck doing anything.
    ASSERT_FALSE(mixer->isIOUpdateNeeded());
    FMessage reset(QebDeck::kDeviceWasReset);
    deck->notify(reset);
    EXPECT_TRUE(root->isDeviceReset()) << "blocks are skipped until the engine restarts";
    EXPECT_TRUE(mixer->isIOUpdateNeeded());
    ASSERT_EQ(application->names.size(), 1u);
    EXPECT_EQ(application->names[0], "deviceWasReset");

    // A message of no concern to the deck changes nothing of the engine.
    const int32 before = mixer->getIOUpdateCount();
    FMessage other("someOtherMessage");
    deck->notify(other);
    EXPECT_EQ(mixer->getIOUpdateCount(), before);
    EXPECT_EQ(application->names.size(), 1u);
}

TEST_F(DeckWithMixerTest, APreRecordChangeRebuildsInsideOneEngineSuspension)
{
    // Counted from what is already pending, because the rig may have left resumes of its own.
    const int32 pending = root->getPendingResumes();
    deck->setPreRecordTime(1.5);
    EXPECT_EQ(deck->getPreRecordTime(), 1.5);
    EXPECT_EQ(root->getPendingResumes(), pending + 1);
    deck->setPreRecordTime(1.5);
    EXPECT_EQ(root->getPendingResumes(), pending + 1) << "an unchanged time suspends nothing";
}

TEST_F(DeckWithMixerTest, IdleSizesTheStreamPoolOnceAfterAudioChannelsWereAdded)
{
    ASSERT_NE(makeAudioChannel(), nullptr);
    ASSERT_NE(makeAudioChannel(), nullptr);
    EXPECT_TRUE(deck->hasFlag(QebDeck::kChannelAdded));
    // Brings the pool down to 4 blocks first, so the 12 seen after the idle call, (2 + 1) * 4 for
    // two channels, can only come from the deck.
    AudioBlockCache::sizePool(0);
    FMessage idle(QebDeck::kIdle);
    deck->notify(idle);
    EXPECT_FALSE(deck->hasFlag(QebDeck::kChannelAdded));
    EXPECT_EQ(AudioBlockCache::countPooledBuffers(), 12);
    // Without a new channel the next pass leaves the pool alone.
    AudioBlockCache::sizePool(0);
    // The flag was cleared by the first call, so this one must not size the pool again and the 4
    // blocks stay.
    deck->notify(idle);
    EXPECT_EQ(AudioBlockCache::countPooledBuffers(), 4);
}

namespace
{

// A reference clock a fixed 100 s ahead of the transport.
class DeckShiftedClock : public CmObject, public Veltraxon::IRefClock
{
public:
    CmObject* clone() const override { return nullptr; }
    // Offers no interface at all and clears the result, so a caller that ignores the return code
    // still sees null.
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // Both bases declare reference counting. Passing it on to CmObject keeps a single count, which
    // the tests read through getRefCount.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // Accepted without effect, so the distance to the transport stays at 100 s whatever reference
    // is set.
    tresult setReference(double, double) override { return Veltraxon::kResultOk; }
    // The exact inverse of the function below: 12.5 s of running time is 112.5 on this clock, and
    // 112.5 leads back to 12.5.
    double toTransportTime(double clock) override { return clock - 100.0; }
    double toClockTime(double running) override { return running + 100.0; }
};

// Drives a transport's commands by hand: a timer that only moves when told.
class DeckManualTimer : public TTimer
{
public:
    // Reports success but starts no thread, so the transport moves only when a test calls tick,
    // and always on the test's own thread.
    bool start() override { return true; }
    bool stop() override { return true; }
    double getSystemTime() override { return now; }
    double now = 1000.0;
};

struct DeckManualClock
{
    // The timer is declared before the transport pointer and so is fully made when the body hands
    // its address to the transport.
    explicit DeckManualClock(TGTransport* driven) : transport(driven) { transport->startClock(&timer); }
    // Runs before the timer member is destroyed, so the transport stops using it in time. The
    // transport itself is not owned and must outlive this object.
    ~DeckManualClock() { transport->stopClock(); }
    // The transport keeps the address of the timer inside this object, so a copy would leave it
    // tied to the wrong one.
    DeckManualClock(const DeckManualClock&) = delete;
    DeckManualClock& operator=(const DeckManualClock&) = delete;
    // Lets queued commands and a pending start take effect.
    void settle()
    {
        // The first tick takes up the queued command. A start then waits for its latency, so the
        // time is moved 1 ms past it and a second tick lets it happen.
        transport->tick();
        timer.now += transport->getStartLatency() + 0.001;
        transport->tick();
    }
    void play()
    {
        transport->start();
        settle();
    }
    void stop()
    {
        transport->stop();
        settle();
    }
    DeckManualTimer timer;
    TGTransport* transport;
};

bool deckTransportRunsOnTheProcessTimer(TGTransport* transport)
{
    Veltraxon::IRefClock* clock = transport->acquireRefClock();
    const bool ours = clock == static_cast<Veltraxon::IRefClock*>(&QebProcessTimer::instance());
    // Acquiring the clock handed out a reference. It is given back after the comparison, because
    // the tests count the references on their clocks.
    if (clock) clock->release();
    return ours;
}

} // namespace

TEST_F(DeckWithMixerTest, TheTransportGetsItsClockBackWhenTheDeckGoes)
{
    TGTransport* global = makeTransport();
    auto* shifted = new DeckShiftedClock;
    global->setRefClock(shifted);
    // Shows that the shifted clock is in use before a deck comes: 12.5 + 100 = 112.5. The same
    // number is expected again once the deck has gone.
    ASSERT_EQ(global->runningToClockTime(12.5), 112.5);

    auto* made = new DeckopsDeck;
    EXPECT_TRUE(deckTransportRunsOnTheProcessTimer(global));
    made->releaseRef();
    EXPECT_FALSE(deckTransportRunsOnTheProcessTimer(global));
    EXPECT_EQ(global->runningToClockTime(12.5), 112.5) << "the clock the deck replaced is back";
    EXPECT_EQ(shifted->getRefCount(), 2) << "held by its maker and the transport, by nobody else";

    // A clock set after the deck came stays when the deck goes.
    made = new DeckopsDeck;
    auto* later = new DeckShiftedClock;
    global->setRefClock(later);
    made->releaseRef();
    // The two references are the test's own and the transport's, so the going deck has not
    // replaced a clock that was set after it came.
    EXPECT_EQ(later->getRefCount(), 2);
    EXPECT_EQ(shifted->getRefCount(), 1) << "the deck let go of the clock it had replaced";

    // Takes the transport's reference off the later clock, so the releases below give up the last
    // one on each of the two.
    global->setRefClock(nullptr);
    later->releaseRef();
    shifted->releaseRef();
    // The decks made here have come and gone, so the recorder of the rig's deck is put back as the
    // global one.
    QEBRecorder::setInstance(deck->getRecorder());
}

TEST_F(DeckWithMixerTest, IdleChecksTheDiskWhenDueAndEvery15SecondsWhileRecordRuns)
{
    QuivraTesting::TempFolder temp;
    Veltraxon::String text(temp.get().string().c_str());
    text.toWideString();
    auto* folder = new FNPath(text.text16(), FPath::kFolder);
    deck->setRecordFolder(folder);
    folder->releaseRef();
    // The key is built from the folder as the deck returns it, so the amount, 2^30 bytes, is found
    // when the deck asks about that folder.
    disks.freeBytes[DeckopsDiskSpace::key(deck->getRecordFolder())] = 1ull << 30;
    FMessage idle(QebDeck::kIdle);

    // Due: checked at once, whatever the transport does.
    deck->setFlag(QebDeck::kDiskCheckDue, true);
    // Differences in the number of queries are compared, since setting the folder may already have
    // asked.
    int32 queries = disks.queries;
    deck->notify(idle);
    EXPECT_EQ(disks.queries, queries + 1);
    EXPECT_FALSE(deck->hasFlag(QebDeck::kDiskCheckDue));
    EXPECT_GT(deck->getLastDiskCheck(), 0);

    // Just checked: neither a standing nor a recording transport checks again.
    DeckManualClock clock(makeTransport());
    TGTransport* global = clock.transport;
    queries = disks.queries;
    deck->notify(idle);
    clock.play();
    // Record is engaged on the running transport, so the only thing left that can hold back a
    // check is the time since the last one.
    ASSERT_TRUE(global->punchIn(1.0));
    ASSERT_EQ(global->getRunPhase(), TGTransport::kRunning);
    ASSERT_TRUE(global->isRecording());
    deck->notify(idle);
    EXPECT_EQ(disks.queries, queries) << "less than 15 s since the last check";

    // A device that has never checked (last check at tick 0, long ago) does so
    // only while the transport runs with record engaged.
    auto* fresh = new DeckopsDeck;
    fresh->setRecordFolder(deck->getRecordFolder());
    // Clears the flag that asks for a check at once, so only the interval and the state of the
    // transport decide.
    fresh->setFlag(QebDeck::kDiskCheckDue, false);
    // With the last check at tick 0, the time since then is the system time itself. It must have
    // reached the interval, or the deck would rightly not check.
    ASSERT_GE(UController::getSystemTime(), QebDeck::kDiskCheckIntervalMs) << "the machine has just started";
    queries = disks.queries;
    fresh->notify(idle);
    EXPECT_EQ(disks.queries, queries + 1);
    fresh->notify(idle);
    EXPECT_EQ(disks.queries, queries + 1) << "and then not for another 15 s";
    fresh->releaseRef();

    // The deck before this has just checked and would stay quiet for 15 s in any case. A new one,
    // whose interval is long over, shows that it is the transport that holds the check back.
    fresh = new DeckopsDeck;
    fresh->setRecordFolder(deck->getRecordFolder());
    fresh->setFlag(QebDeck::kDiskCheckDue, false);
    global->punchOut(2.0);
    queries = disks.queries;
    fresh->notify(idle);
    EXPECT_EQ(disks.queries, queries) << "running without record engaged";
    // Turns the condition round for the last step: record is engaged again, but the transport
    // stands.
    clock.stop();
    ASSERT_TRUE(global->punchIn(3.0));
    fresh->notify(idle);
    EXPECT_EQ(disks.queries, queries) << "record engaged on a standing transport";
    global->punchOut(3.0);
    fresh->releaseRef();
    QEBRecorder::setInstance(deck->getRecorder());
}

TEST_F(DeckWithMixerTest, ReleasingTheHardwareTakesThePreviewBackFromItsHolder)
{
    auto* preview = new QEBPreviewAudioChannel(nullptr, mixer);
    mixer->setPreviewChannel(preview);
    preview->releaseRef();
    // Gives the mixer an output before the preview channel is asked for.
    ASSERT_NE(mixer->createOutputBus(u"Deck Out", ASpeakerArrangement::kStereo, false), nullptr);
    DeckNoticeLog holder;
    // The row without the flag comes first: the holder keeps the preview and hears nothing. With
    // the flag it loses the preview and receives exactly one notice.
    for (const bool releaseFlag : {false, true})
    {
        SCOPED_TRACE(releaseFlag);
        holder.codes.clear();
        deck->setReleaseHardware(releaseFlag);
        deck->setHardwareActive(true);
        ASSERT_EQ(mixer->acquirePreviewChannel(&holder, false), preview);
        deck->setHardwareActive(false);
        // Without the flag the hardware is not given up: the preview plays on.
        EXPECT_EQ(mixer->isPreviewActive(), !releaseFlag);
        EXPECT_EQ(holder.codes,
                  releaseFlag ? std::vector<int32>{QEBMixerDevice::kPreviewTakenBack} : std::vector<int32>{});
        // Returns the preview in the row where the holder still has it, so the next row can
        // acquire it again.
        mixer->releasePreviewChannel(&holder);
        deck->setHardwareActive(true);
    }
}

TEST_F(DeckWithMixerTest, ReleasingTheHardwareStopsARunningTransportAndTakingItBackRestartsIt)
{
    DeckManualClock clock(makeTransport());
    TGTransport* global = clock.transport;
    struct Case
    {
        const char* name;
        bool releaseFlag;
        bool running;
        bool runningWhileReleased;
        bool runningAfter;
    } const cases[] = {
        {"running transport", true, true, false, true},
        {"standing transport", true, false, false, false},
        {"without the flag only the state is kept", false, true, true, true},
    };
    // Taking the hardware back restarts only a transport that was running when it was released, so
    // the deck has to remember this. The standing row would fail if it started the transport every
    // time.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        deck->setReleaseHardware(c.releaseFlag);
        if (c.running)
        {
            clock.play();
        }
        deck->setHardwareActive(false);
        // The stop is queued like any other command, so the phase is not read until the clock has
        // been moved on.
        clock.settle();
        EXPECT_FALSE(deck->isHardwareActive());
        EXPECT_EQ(global->getRunPhase() == TGTransport::kRunning, c.runningWhileReleased);
        // Releasing twice changes nothing more.
        deck->setHardwareActive(false);
        clock.settle();
        EXPECT_EQ(global->getRunPhase() == TGTransport::kRunning, c.runningWhileReleased);
        deck->setHardwareActive(true);
        clock.settle();
        EXPECT_TRUE(deck->isHardwareActive());
        EXPECT_EQ(global->getRunPhase() == TGTransport::kRunning, c.runningAfter);
        // Two of the rows end with a running transport, so it is stopped here and each row starts
        // from a standing one.
        clock.stop();
    }
}

TEST_F(DeckWithMixerTest, ARateChangeSizesTheChannelsWindowsSoThatAPassAtTheNewRateComesToRest)
{
    // No driver manager: the deck takes the rates it is given, as it takes a
    // new driver's.
    PDroskManager* previousManager = PDroskManager::setInstance(nullptr);
    PreloadFakeLoader loader;
    QEBAudioChannel* channel = makeAudioChannel();
    ASSERT_NE(channel, nullptr);
    channel->setPlaybackLoader(&loader);
    QEBTimeBuffer* buffer = channel->getTimeBuffer();
    ASSERT_NE(deck->getRecorder(), nullptr);
    const double seconds = deck->getRecorder()->getPreloadTime();

    PreloadFakeHost host;
    host.preloadTime.store(seconds);
    host.atRest.store(true);
    host.setBuffers({buffer});
    // A preloader of its own on a fake host. The passes are called directly from this thread, so
    // their number and order are fixed.
    QEBPreloadThread preloader(&host);
    struct Case
    {
        const char* name;
        double rate;
        double factor;
    } const cases[] = {
        {"a faster driver", 48000.0, 1.0},
        {"back to the first rate", 44100.0, 1.0},
        {"a pull factor alone", 44100.0, 0.5},
        {"a faster driver with the factor", 48000.0, 0.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        deck->setSampleRate(c.rate, c.factor);
        const double effective = c.rate * c.factor;
        ASSERT_EQ(deck->getEffectiveRate(), effective);
        // The window covers the preload time at the effective rate. With 2 s of preload, 48000 *
        // 0.5 gives 48000 frames and 44100 * 1.0 gives 88200, so the row with the factor alone has
        // to change it too.
        EXPECT_EQ(buffer->getCapacity(), static_cast<int32>(std::floor(seconds * effective)));

        // The engine's rate is the effective one: a load fills the window,
        // the position stays in it, and the next pass finds nothing to do.
        host.rate.store(effective);
        // Fills the window at the present position, so the pass that follows is measured on a full
        // one. A task found by that pass would mean that the window and the engine's rate do not
        // fit each other.
        preloader.loadAt(host.position.load());
        preloader.pass(-1, QEBPreloadThread::kPlay, false);
        EXPECT_EQ(preloader.getLastTaskCount(), 0);
        EXPECT_TRUE(preloader.wasLastPassAtRest());
        std::vector<float> left(512), right(512);
        float* blocks[] = {left.data(), right.data()};
        const int64 at = host.position.load();
        EXPECT_TRUE(buffer->read(at, at + 512, blocks));
        // The fake loader's samples carry their own position as their value, so the first one
        // tells whether the data read belongs to the place asked for.
        EXPECT_EQ(left[0], static_cast<float>(at));
    }
    // The loader is a local object while the channel belongs to the mixer, so the channel must let
    // go of it before the function ends.
    channel->setPlaybackLoader(nullptr);
    PDroskManager::setInstance(previousManager);
}

TEST_F(DeckWithMixerTest, ASwitchWhileTheDriverRunsToADeviceOfAnotherRateGivesTheDeckAndTheWindowsThatRate)
{
    // A JACK server keeps its own rate; the null device takes the project's.
    Platform::Audio::NullBackend backend;
    Platform::Audio::NullDeviceSettings server;
    server.name = "Fixed Rate Server";
    server.sampleRate = 48000.0;
    // With a single supported rate the device cannot follow the project, so the deck has to give
    // way.
    server.supportedRates = {48000.0};
    backend.addDevice(server);
    Platform::Audio::ScopedBackends scope{{&backend}};
    ADroskDeviceManager::registerComponent();
    PDroskManager* manager = PDroskManager::createWithDriver();
    PDroskManager* previousManager = PDroskManager::setInstance(manager);
    // Through this the manager tells the deck about changes of the driver. Without it the deck
    // would have no word of a rate that changes during the switch.
    manager->setListener(deck);
    ASSERT_NE(manager->openDevice(u"Null Device", true, nullptr), nullptr);
    // The switch is to happen with the driver at work, so the ports are active before the first
    // selection.
    ASSERT_TRUE(manager->activatePorts());
    ASSERT_TRUE(manager->isStarted());
    deck->setSampleRate(44100.0, 1.0);
    QEBAudioChannel* channel = makeAudioChannel();
    ASSERT_NE(channel, nullptr);
    const double seconds = deck->getRecorder()->getPreloadTime();
    // Fixes the starting point: with 2 s of preload the window holds 88200 frames at 44100 Hz and
    // has to grow to 96000 at 48000 Hz.
    ASSERT_EQ(channel->getTimeBuffer()->getCapacity(), static_cast<int32>(seconds * 44100.0));

    struct Case
    {
        const char16* driver;
        double rate;
    } const cases[] = {
        {u"Fixed Rate Server", 48000.0},
        // The null device takes the rate in force, which stays.
        {u"Null Device", 48000.0},
    };
    // The second row builds on the first. The rate in force is 48000 by then, and going back to
    // the null device must not bring back 44100.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(deckText(c.driver));
        ASSERT_EQ(deck->selectDriver(c.driver, false), 0);
        // The driver was running before the switch and must be running after it without a further
        // activation.
        EXPECT_TRUE(manager->isStarted());
        EXPECT_EQ(manager->getSampleRate(), c.rate);
        EXPECT_EQ(deck->getSampleRate(), c.rate);
        EXPECT_EQ(deck->getEffectiveRate(), c.rate);
        EXPECT_EQ(channel->getTimeBuffer()->getCapacity(), static_cast<int32>(seconds * c.rate));
    }
    // The listener is removed before the ports are deactivated, so the deck is not told about the
    // shutdown of a manager that is about to go.
    manager->setListener(nullptr);
    manager->deactivatePorts();
    PDroskManager::setInstance(previousManager);
    manager->release();
}
