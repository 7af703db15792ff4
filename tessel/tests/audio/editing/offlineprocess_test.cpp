// Offline processes and analyses through the audio edit methods: the span
// each event contributes (range, stretch, clip end), shared material and its
// question, new versions, one undo step, cancelled dialogs, plug-ins that
// are missing or fail on a later event, and the frozen edits' question.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudiocommand.h"
#include "audio/process/pafxprocess.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/settings/fdefaultpool.h"
#include "gui/dialogs/ualert.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "audio/pool/ppool.h"
#include "tessel/tests/audio/process/processtesting.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"
#include "tessel/tests/model/support/testeditunit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// One recorded call: the clip and the span in frames. The pointer is compared and not owned.
struct ProcessEditTarget
{
    PAudioClip* clip;
    int32 start;
    int32 count;
};

// Both directions of talk between a test and the work objects. The tests never hold the process or
// analysis that the interpreter creates, so they set answers here beforehand and read results here
// afterwards.
struct ProcessEditLog
{
    // Spans of more than zero frames handed to the test process, in call order. Its size therefore
    // tells how many events were really given material.
    std::vector<ProcessEditTarget> targets;
    int32 dialogs = 0;
    // What the dialog returns: false stands for a user who cancels.
    bool dialogAnswer = true;
    // The "Create New Version" byte the dialog was offered, what it held,
    // and what the user ticks (-1: left alone).
    bool* newVersionFlag = nullptr;
    bool newVersionShown = false;
    int32 newVersionTick = -1;
    // Spans the test analysis was run on, kept apart from the targets because they are logged on
    // run and not on setTarget.
    std::vector<ProcessEditTarget> analysed;
};

// A function-local static, so the objects built by the registry's factories and the test body
// reach the same log. It outlives a test, which is why SetUp assigns a fresh one.
ProcessEditLog& processEditLog()
{
    static ProcessEditLog log;
    return log;
}

// The "Gain" test process: halves the range, records its targets and answers
// its dialog as the test says.
class EditTestGain : public PGainProcess
{
    CM_DECLARE_CLASS_NO_RECORD(EditTestGain, PGainProcess)

    EditTestGain() : PGainProcess(0.5) { name.assign(u"Gain"); }
    EditTestGain(const EditTestGain& other) = default;

    // The base class gets the target first, so the gain still works on real samples and the tests
    // can check both the span and the sound. Calls with a count of zero are passed on but left out
    // of the log, since they would spoil the number of targets.
    void setTarget(PAudioClip* target, int32 start, int32 count) override
    {
        PGainProcess::setTarget(target, start, count);
        if (count > 0) processEditLog().targets.push_back({target, start, count});
    }
    bool runDialog(int32 /*flags*/) override
    {
        // Stands in for the user. The option's flag is fetched here because it exists while the
        // operation runs. A null pointer means that the option is not offered.
        ProcessEditLog& log = processEditLog();
        ++log.dialogs;
        log.newVersionFlag = PAudioWorkState::getCreateNewVersionFlag();
        if (log.newVersionFlag)
        {
            // The offered value has to be copied before the tick overwrites it. With true offered
            // and a tick of 0, newVersionShown stays true while the flag itself becomes false.
            log.newVersionShown = *log.newVersionFlag;
            if (log.newVersionTick >= 0) *log.newVersionFlag = log.newVersionTick != 0;
        }
        return log.dialogAnswer;
    }
};

// An analysis that leaves the samples alone and reports success, so a test sees exactly which
// clip, start and count the interpreter worked out.
class EditTestAnalysis : public PAudioAnalyze
{
    CM_DECLARE_CLASS_NO_RECORD(EditTestAnalysis, PAudioAnalyze)

    EditTestAnalysis() = default;
    EditTestAnalysis(const EditTestAnalysis& other) = default;

    bool run() override
    {
        processEditLog().analysed.push_back({clip, startFrame, frameCount});
        return true;
    }
};

// Factory for the registry. It ignores both arguments and returns a new object on each call, so
// what has to be remembered between calls must live in the log.
CmObject* createEditTestGain(Veltraxon::FUnknown*, FComponentDescription*)
{
    return new EditTestGain;
}
CmObject* createEditTestAnalysis(Veltraxon::FUnknown*, FComponentDescription*)
{
    return new EditTestAnalysis;
}

// A plug-in device that loads as often as the test allows.
int32& processEditLoadsLeft()
{
    // Returned by reference: a test sets the number of loads, and the device's constructor counts
    // it down.
    static int32 left = 0;
    return left;
}

// Whether a device is loaded is settled once, in its constructor, and does not change later. A
// test can thus let the first device work and a later one fail within the same operation.
class EditFxDevice : public QebCtrlEffect
{
public:
    // With one load left, the first device starts loaded and lowers the count to 0, and the next
    // one finds 0 and stays unloaded. An unloaded device does not touch the count, so it cannot go
    // below zero here.
    EditFxDevice() : loaded(processEditLoadsLeft() > 0)
    {
        if (loaded) --processEditLoadsLeft();
        // Halves the signal like the Gain process, so both kinds of processing turn 0.25 into
        // 0.125.
        effect.gain = 0.5f;
        const ASpeakerArrangement mono(ASpeakerArrangement::kMono);
        effect.setInputCount(1);
        effect.setOutputCount(1);
        effect.setInputArrangement(0, mono);
        effect.setOutputArrangement(0, mono);
    }
    bool isLoaded() const override { return loaded; }
    // Null for a device that failed to load. Otherwise the pointer leads into this object and is
    // valid as long as the device lives. The cast is needed because the method is const while the
    // operator is handed out as changeable.
    QebOpEffect* getOperator() const override
    {
        return loaded ? const_cast<QebOpTestEffect*>(&effect) : nullptr;
    }
    bool unloadPlugin() override { return true; }
    // Saving and restoring report success without touching the stream, so state handling cannot be
    // the cause of a failure in these tests.
    bool saveComponentState(Veltraxon::IBStream* /*stream*/) override { return true; }
    bool restoreComponentState(Veltraxon::IBStream* /*stream*/) override { return true; }

    QebOpTestEffect effect;
    bool loaded;
};

CmObject* createEditFxDevice(Veltraxon::FUnknown*, FComponentDescription*)
{
    return new EditFxDevice;
}

// 32 hexadecimal digits and the terminating zero. The same id registers the device, names its
// stored defaults and is passed as the action's name.
constexpr char kEditFxId[33] = "45444954465850524F43455353303032";
// The same digits in 16-bit characters, for searching the alert's text. The two constants must be
// changed together.
constexpr const char16* kEditFxId16 = u"45444954465850524F43455353303032";

// Answers questions from a queue and ticks the check box on request.
struct ProcessEditAlerts
{
    // The questions and messages shown, oldest first. Their number proves whether a question was
    // asked at all.
    std::vector<std::u16string> texts;
    // Button numbers still to be given, taken from the front. In these tests 1 goes on with the
    // existing material, 2 makes a new version or file, and 3 cancels.
    std::vector<int32> answers;
    // Ticks the check box of the alerts that have one, as long as it is true.
    bool tick = false;
};

ProcessEditAlerts& processEditAlerts()
{
    static ProcessEditAlerts alerts;
    return alerts;
}

// Replaces the alert on screen. The text is logged even when no answer is queued, so an unexpected
// question shows up in texts. An empty queue answers 0, which none of the tests uses as a choice.
int32 processEditAnswer(const FAlertRequest& request)
{
    ProcessEditAlerts& alerts = processEditAlerts();
    alerts.texts.emplace_back(request.text ? request.text : u"");
    // An alert without a check box passes a null pointer here, so the pointer is tested before it
    // is written.
    if (request.checked && alerts.tick) *request.checked = true;
    if (alerts.answers.empty()) return 0;
    const int32 answer = alerts.answers.front();
    alerts.answers.erase(alerts.answers.begin());
    return answer;
}

} // namespace

class OfflineProcessEdit : public ProcessTesting::ProcessTest
{
protected:
    // The registry outlives the suite, and the test framework may call this more than once in a
    // process, for example when tests are repeated. The static flag prevents registering the same
    // components twice.
    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (registered) return;
        registered = true;
        FComponentRegistry* registry = FComponentRegistry::instance();
        // The name is the one that run("Process", "Gain") asks for. The action's category
        // "Process" leads to components registered as "Audio Process", and "Analyze" likewise to
        // "Audio Analyze".
        registry->registerComponent("Audio Process", "Gain", FComponentDescription::kManyInstances,
                                    createEditTestGain);
        registry->registerComponent("Audio Analyze", "Edit Test Analysis",
                                    FComponentDescription::kManyInstances, createEditTestAnalysis);
        // The plug-in is found by its id and not by its name, so the id goes to the registry in
        // its binary form as well.
        const Veltraxon::FUID uid = Veltraxon::FUID::fromHex(kEditFxId);
        registry->registerComponent("Audio Module Class", "Edit Fx Device",
                                    FComponentDescription::kManyInstances, createEditFxDevice,
                                    reinterpret_cast<const char*>(uid.toTUID()));
    }
    void SetUp() override
    {
        ProcessTest::SetUp();
        // Operations, alert presenter and dialog runner are global hooks. The former values are
        // kept so that TearDown can put them back for other suites.
        previousOperations = MAudioEditMethods::setOperations(&MAudioEditInterpreter::getInstance());
        previousAlert = UAlert::setPresenter(&processEditAnswer);
        // The works run with the settings they have: the process dialog that
        // start-up installs has tests of its own, and headless it would give
        // up at once.
        previousDialogRunner = PAudioWork::setDialogRunner(nullptr);
        processEditLog() = ProcessEditLog();
        processEditAlerts() = ProcessEditAlerts();
        // No device loads unless a test grants it.
        processEditLoadsLeft() = 0;
        // Mode 0 asks the user, 1 assumes new versions and 2 assumes skipping. The value is
        // static, so one test's choice would otherwise silence the questions of the next.
        MAudioEditInterpreter::setNewVersionMode(0);
        track = addTrack();
        context = new MContext(root, track->getChildNode());
        unit.root = root;
        unit.firstContext = context;
        history = MCommand::historyOf(root);
        // Setting up the track and context must not count as an undo step, because the tests check
        // that a second undo fails.
        history->clear();
    }
    // The history goes first, while the context and operations its steps may refer to are still in
    // place. The base fixture is torn down last.
    void TearDown() override
    {
        history->clear();
        MAudioEditInterpreter::setNewVersionMode(0);
        context->releaseRef();
        UAlert::setPresenter(previousAlert);
        PAudioWork::setDialogRunner(previousDialogRunner);
        MAudioEditMethods::setOperations(previousOperations);
        // Drops the defaults kept under the plug-in's id, so settings from one run do not reach
        // the next test.
        FDefaultPool::instance()->removeDefaults((std::string("AudioProcess\\") + kEditFxId).c_str());
        ProcessTest::TearDown();
    }

    // Tests read 0.25 from such a clip before processing, so 0.125 means halved exactly once and
    // 0.0625 would mean halved twice.
    PAudioClip* constantClip(const std::string& name, int64 frames)
    {
        PAudioClip* clip = floatClip(name, frames, 1, true);
        place(clip);
        return clip;
    }
    // The history keeps the action of a recorded step.
    int32 run(const char* category, const char* name, bool checkOnly = false)
    {
        auto* action = new GAction(category, name);
        // The answers the tests rely on: 1 for done or possible, 0 for an action that is not
        // handled or had nothing to do, and -1 for refused, failed or cancelled.
        const int32 answer = MAudioEditMethods::getInstance().interpretCommand(&unit, action, checkOnly);
        action->releaseRef();
        return answer;
    }
    static float sampleAt(PAudioClip* clip, int64 frame)
    {
        // The index is not checked, so the frame must lie inside the clip. One value per frame is
        // assumed, which holds for the one-channel clips made here.
        return framesOf(clip)[static_cast<size_t>(frame)];
    }

    PlayerTesting::PlayerTestTrack* track = nullptr;
    MContext* context = nullptr;
    ModelTesting::TestEditUnit unit;
    GActionProcessor* history = nullptr;
    MAudioEditOperations* previousOperations = nullptr;
    UAlert::Presenter previousAlert = nullptr;
    PAudioWork::DialogRunner previousDialogRunner = nullptr;
};

TEST_F(OfflineProcessEdit, TwoEventsOfOneClipAskOnceAndSkipTheDoubleOrMakeNewVersions)
{
    // Skip Doubles: the clip is processed once, over the first event's span.
    PAudioClip* clip = constantClip("doubles.qraw", 44100);
    // Offset 0.1 s and length 0.25 s at 44100 Hz give frames 4410 to 15435. The second event plays
    // 22050 to 33075. Frame 10000 thus belongs to the first event alone and frame 30000 to the
    // second alone.
    MAudioEvent* first = placeEvent(track, clip, 0.0, 0.25, 0.1);
    MAudioEvent* second = placeEvent(track, clip, 1.0, 0.25, 0.5);
    unit.selected = {first, second};
    processEditAlerts().answers = {1};
    EXPECT_EQ(run("Process", "Gain"), 1);
    ASSERT_EQ(processEditAlerts().texts.size(), 1u);
    EXPECT_EQ(processEditAlerts().texts[0],
              u"You have selected events for processing that refer to the same audio material!");
    ASSERT_EQ(processEditLog().targets.size(), 1u);
    EXPECT_EQ(processEditLog().targets[0].start, 4410);
    EXPECT_EQ(processEditLog().targets[0].count, 11025);
    EXPECT_EQ(processEditLog().dialogs, 1);
    EXPECT_FLOAT_EQ(sampleAt(clip, 10000), 0.125f);
    // Still 0.25: the second event was skipped as a double, although its span does not overlap the
    // first one's.
    EXPECT_FLOAT_EQ(sampleAt(clip, 30000), 0.25f);
    ASSERT_TRUE(history->undo());
    EXPECT_FLOAT_EQ(sampleAt(clip, 10000), 0.25f);
    EXPECT_FALSE(history->undo()) << "one step";

    // New Version: each event is processed into a clip of its own.
    history->clear();
    // Both logs are emptied so that the counts below belong to the second run.
    processEditLog() = ProcessEditLog();
    processEditAlerts() = ProcessEditAlerts();
    processEditAlerts().answers = {2};
    EXPECT_EQ(run("Process", "Gain"), 1);
    EXPECT_EQ(processEditAlerts().texts.size(), 1u);
    ASSERT_EQ(processEditLog().targets.size(), 2u);
    PAudioClip* firstNew = first->getAudioClip();
    PAudioClip* secondNew = second->getAudioClip();
    EXPECT_NE(firstNew, clip);
    EXPECT_NE(secondNew, clip);
    EXPECT_NE(firstNew, secondNew);
    // The new clips keep the frame positions of the source, so the same frame numbers can be used
    // for checking them.
    EXPECT_FLOAT_EQ(sampleAt(firstNew, 10000), 0.125f);
    EXPECT_FLOAT_EQ(sampleAt(secondNew, 30000), 0.125f);
    EXPECT_FLOAT_EQ(sampleAt(clip, 10000), 0.25f) << "the original stays";
    EXPECT_FLOAT_EQ(sampleAt(clip, 30000), 0.25f);
    // One undo has to take back the processing and the exchange of clips together. Otherwise the
    // events would point at clips whose processing is gone.
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(first->getAudioClip(), clip);
    EXPECT_EQ(second->getAudioClip(), clip);
    EXPECT_FALSE(history->undo()) << "processing and replacements are one step";
}

TEST_F(OfflineProcessEdit, MaterialSharedWithAnUnselectedEventAsksAndContinuesInPlace)
{
    PAudioClip* clip = constantClip("shared.qraw", 44100);
    // Plays frames 0 to 22050. The event placed next shares the clip but stays unselected, and
    // that alone raises the question.
    MAudioEvent* selected = placeEvent(track, clip, 0.0, 0.5);
    placeEvent(track, clip, 2.0, 0.5);
    unit.selected = {selected};
    processEditAlerts().answers = {1};
    EXPECT_EQ(run("Process", "Gain"), 1);
    ASSERT_EQ(processEditAlerts().texts.size(), 1u);
    EXPECT_EQ(processEditAlerts().texts[0],
              u"The project contains events that use the same audio material as the selected!\nPress \"New "
              u"version\" if processing should apply\nonly to selected events!");
    EXPECT_EQ(selected->getAudioClip(), clip);
    EXPECT_FLOAT_EQ(sampleAt(clip, 10000), 0.125f);

    // Cancel: nothing at all.
    history->clear();
    processEditAlerts().answers = {3};
    // Clearing the history forgets the first run without undoing it, so this value is 0.125 and
    // not 0.25. A run that ignored the cancel would halve it again.
    const float before = sampleAt(clip, 10000);
    EXPECT_EQ(run("Process", "Gain"), -1);
    EXPECT_FLOAT_EQ(sampleAt(clip, 10000), before);
    EXPECT_FALSE(history->undo());
}

TEST_F(OfflineProcessEdit, EachEventContributesTheClipFramesItPlays)
{
    // Times are in seconds, first and count in clip frames. For the range over the middle, 1.25 s
    // lies 0.25 s into the event, plus the offset of 0.25 s gives 0.5 s or frame 22050, and 0.25 s
    // of range gives 11025 frames. At stretch 2 an event of 0.5 s uses 0.25 s of material, again
    // 11025 frames.
    struct Case
    {
        const char* name;
        double start, length, offset, stretch;
        bool range;
        double rangeStart, rangeEnd;
        int32 first, count;
    };
    // Events of a one-second clip at 44.1 kHz.
    const Case cases[] = {
        {"whole event", 1.0, 0.75, 0.25, 1.0, false, 0, 0, 11025, 33075},
        {"a range over its middle", 1.0, 0.75, 0.25, 1.0, true, 1.25, 1.5, 22050, 11025},
        {"a range over its end", 1.0, 0.75, 0.0, 1.0, true, 1.5, 3.0, 22050, 11025},
        {"a range over its start", 1.0, 0.75, 0.0, 1.0, true, 0.0, 1.25, 0, 11025},
        {"a range around it", 1.0, 0.75, 0.0, 1.0, true, 0.5, 2.0, 0, 33075},
        {"stretched twice as long", 1.0, 0.5, 0.0, 2.0, false, 0, 0, 0, 11025},
        {"past the clip's end", 1.0, 0.5, 0.75, 1.0, false, 0, 0, 33075, 44100 - 33075},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new clip under its own name for each case. Events of earlier cases stay on the track,
        // and sharing their clip would bring up the question about common material.
        PAudioClip* clip = constantClip(std::string("span") + std::to_string(&c - cases) + ".qraw", 44100);
        MAudioEvent* event = placeEvent(track, clip, c.start, c.length, c.offset);
        if (c.stretch != 1.0) event->setStretchFactor(c.stretch);
        unit.selected = {event};
        // Set in every case, also to false, because the unit keeps its values from one case to the
        // next.
        unit.hasRange = c.range;
        unit.rangeStart = c.rangeStart;
        unit.rangeEnd = c.rangeEnd;
        processEditLog() = ProcessEditLog();
        EXPECT_EQ(run("Process", "Gain"), 1);
        ASSERT_EQ(processEditLog().targets.size(), 1u);
        EXPECT_EQ(processEditLog().targets[0].start, c.first);
        EXPECT_EQ(processEditLog().targets[0].count, c.count);
    }
}

TEST_F(OfflineProcessEdit, TheCheckBoxAnswersTheNextQuestions)
{
    PAudioClip* clip = constantClip("tick.qraw", 44100);
    MAudioEvent* first = placeEvent(track, clip, 0.0, 0.25);
    MAudioEvent* second = placeEvent(track, clip, 1.0, 0.25, 0.5);
    unit.selected = {first, second};
    processEditAlerts().answers = {1};
    processEditAlerts().tick = true;
    EXPECT_EQ(run("Process", "Gain"), 1);
    // The tick turns the answer "skip" into the stored mode, which later runs use in place of a
    // question.
    EXPECT_EQ(MAudioEditInterpreter::getNewVersionMode(), 2) << "assume skipping";
    processEditAlerts().texts.clear();
    processEditLog() = ProcessEditLog();
    // The answer queue is empty by now, so if a question did come up, its text would be logged and
    // it would be answered with 0.
    EXPECT_EQ(run("Process", "Gain"), 1);
    EXPECT_TRUE(processEditAlerts().texts.empty());
    EXPECT_EQ(processEditLog().targets.size(), 1u) << "skipped as answered";
    EXPECT_EQ(first->getAudioClip(), clip);
}

TEST_F(OfflineProcessEdit, TheNewVersionOptionLivesOnlyWhileItsOperationRunsAndItsTickDecides)
{
    // The fields are the dialog's answer, the tick, and the expected result, number of targets and
    // stored mode. Unticking gives one target instead of two and changes mode 1 to 2, while
    // cancelling leaves the mode at 1.
    struct Case
    {
        const char* name;
        bool answer;
        int32 tick;
        int32 result;
        size_t targets;
        int32 modeAfter;
    };
    for (const Case& c : {Case{"kept", true, -1, 1, 2, 1}, Case{"unticked", true, 0, 1, 1, 2},
                          Case{"cancelled", false, -1, -1, 0, 1}})
    {
        SCOPED_TRACE(c.name);
        PAudioClip* clip = constantClip(std::string("version-") + c.name + ".qraw", 44100);
        MAudioEvent* first = placeEvent(track, clip, 0.0, 0.25);
        MAudioEvent* second = placeEvent(track, clip, 1.0, 0.25, 0.5);
        unit.selected = {first, second};
        // The stored choice of new versions replaces the question, so the choice can still be
        // changed in the process dialog.
        MAudioEditInterpreter::setNewVersionMode(1);
        processEditLog() = ProcessEditLog();
        processEditLog().dialogAnswer = c.answer;
        processEditLog().newVersionTick = c.tick;
        EXPECT_EQ(run("Process", "Gain"), c.result);
        // Compared with null and not read: the operation has ended, and the flag it pointed to is
        // withdrawn.
        EXPECT_NE(processEditLog().newVersionFlag, nullptr) << "the dialog offers the option";
        EXPECT_TRUE(processEditLog().newVersionShown) << "switched on as the stored choice";
        if (c.answer)
            EXPECT_EQ(processEditLog().targets.size(), c.targets) << "new versions process each event";
        else
            EXPECT_FLOAT_EQ(sampleAt(clip, 1000), 0.25f) << "nothing is processed";
        EXPECT_EQ(MAudioEditInterpreter::getNewVersionMode(), c.modeAfter);
        EXPECT_EQ(PAudioWorkState::getCreateNewVersionFlag(), nullptr) << "withdrawn on every way out";
        history->clear();
    }
    // Without shared material no option is offered.
    PAudioClip* alone = constantClip("alone.qraw", 44100);
    // The last case leaves mode 1 in force, so the missing option comes from the unshared clip and
    // not from the mode.
    unit.selected = {placeEvent(track, alone, 0.0, 0.25)};
    processEditLog() = ProcessEditLog();
    EXPECT_EQ(run("Process", "Gain"), 1);
    EXPECT_EQ(processEditLog().newVersionFlag, nullptr);
}

TEST_F(OfflineProcessEdit, ACancelledDialogPerformsNothing)
{
    PAudioClip* clip = constantClip("cancel.qraw", 44100);
    MAudioEvent* event = placeEvent(track, clip, 0.0, 0.5);
    unit.selected = {event};
    processEditLog().dialogAnswer = false;
    EXPECT_EQ(run("Process", "Gain"), -1);
    EXPECT_FLOAT_EQ(sampleAt(clip, 1000), 0.25f);
    EXPECT_FALSE(history->undo());
    // Cancelling must also leave no edit file behind, not just unchanged samples.
    EXPECT_EQ(editFileCount(), 0);
}

TEST_F(OfflineProcessEdit, AnalysisOfAtMostOneFrameTakesTheWholeClip)
{
    PAudioClip* clip = constantClip("analyse.qraw", 30000);
    // A length of 1/44100 s is a single frame, and the offset of 0.1 s is frame 4410. The count is
    // then replaced by the clip's full 30000 frames, while the start stays at the event's frame.
    MAudioEvent* event = placeEvent(track, clip, 0.0, 1.0 / 44100.0, 0.1);
    unit.selected = {event};
    EXPECT_EQ(run("Analyze", "Edit Test Analysis"), 1);
    ASSERT_EQ(processEditLog().analysed.size(), 1u);
    EXPECT_EQ(processEditLog().analysed[0].start, 4410);
    EXPECT_EQ(processEditLog().analysed[0].count, 30000);
    EXPECT_EQ(run("Analyze", "No Such Analysis"), -1);
}

TEST_F(OfflineProcessEdit, CheckModeRefusesAMissingPlugInAndUneditableClips)
{
    PAudioClip* clip = constantClip("check.qraw", 44100);
    MAudioEvent* event = placeEvent(track, clip, 0.0, 0.5);
    unit.selected = {event};
    EXPECT_EQ(run("Process", "Gain", true), 1);
    // An id that was not registered is refused in check mode, before any device is created for
    // processing.
    EXPECT_EQ(run("Process Plugin", "00000000000000000000000000000042", true), -1);
    EXPECT_EQ(run("Audio Realtime Processing", "Gain", true), 0) << "not a work category";
    unit.selected.clear();
    EXPECT_EQ(run("Process", "Gain", true), -1);
    // Check mode answers without handing a span to the process, even where it says 1.
    EXPECT_TRUE(processEditLog().targets.empty());
}

TEST_F(OfflineProcessEdit, APlugInFailingOnALaterEventKeepsTheEarlierWorkAsOneUndoStep)
{
    PAudioClip* good = constantClip("fx1.qraw", 44100);
    PAudioClip* later = constantClip("fx2.qraw", 44100);
    MAudioEvent* first = placeEvent(track, good, 0.0, 0.5);
    MAudioEvent* second = placeEvent(track, later, 1.0, 0.5);
    unit.selected = {first, second};
    // One load for two events: the first gets a working device, the second does not. The clips
    // differ, so no question about shared material comes in between.
    processEditLoadsLeft() = 1;
    // The answer is -1 although the first event has been changed, so a caller cannot take -1 as
    // proof that nothing happened.
    EXPECT_EQ(run("Process Plugin", "45444954465850524F43455353303032"), -1);
    EXPECT_FLOAT_EQ(sampleAt(good, 10000), 0.125f) << "the first event was processed";
    EXPECT_FLOAT_EQ(sampleAt(later, 10000), 0.25f);
    ASSERT_FALSE(processEditAlerts().texts.empty()) << "the plug-in's error is shown";
    // The last text is the one checked, since other messages may have come before it.
    EXPECT_NE(processEditAlerts().texts.back().find(kEditFxId16), std::u16string::npos);
    ASSERT_TRUE(history->undo()) << "recorded, not left without an undo record";
    EXPECT_FLOAT_EQ(sampleAt(good, 10000), 0.25f);
    EXPECT_FALSE(history->undo());
}

TEST_F(OfflineProcessEdit, FreezingEditsAsksWhetherToReplaceAndCancelKeepsTheHistory)
{
    PAudioClip* clip = constantClip("freeze.qraw", 44100);
    MAudioEvent* event = placeEvent(track, clip, 0.0, 0.5);
    unit.selected = {event};
    EXPECT_EQ(run("Audio", "Freeze Edits", true), -1) << "nothing processed yet";
    // A processed edit in the clip's history.
    auto* gain = new PGainProcess(0.5);
    // The event's 0.5 s are 22050 frames, so the processed part covers what the event plays.
    gain->setTarget(clip, 0, 22050);
    auto* command = new PAudioProcessCommand(gain);
    // The command holds a reference of its own by now, so the local one can go before the command
    // is performed.
    gain->releaseRef();
    MCommand::perform(command);
    // Freezing looks at the clip's own history, which is separate from the project's undo history.
    // Without this call the clip would count as unprocessed.
    clip->addToHistory(command);
    command->releaseRef();
    ASSERT_GT(clip->getHistory().count(), 0);
    EXPECT_EQ(run("Audio", "Freeze Edits", true), 1);

    processEditAlerts().answers = {3};
    EXPECT_EQ(run("Audio", "Freeze Edits"), -1);
    ASSERT_EQ(processEditAlerts().texts.size(), 1u);
    EXPECT_EQ(processEditAlerts().texts[0], u"Replace original or create new file?");
    EXPECT_GT(clip->getHistory().count(), 0);

    processEditAlerts().answers = {2};
    EXPECT_EQ(run("Audio", "Freeze Edits"), 1);
    EXPECT_EQ(clip->getHistory().count(), 0) << "flattened into a new file";
    // The history is gone but the sound is still the processed one: freezing writes the result
    // down and does not revert it.
    EXPECT_FLOAT_EQ(sampleAt(clip, 10000), 0.125f);
    EXPECT_TRUE(MAudioEditInterpreter::freezeEdits({})) << "nothing to freeze";
}
