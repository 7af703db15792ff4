// The automation recorder: its settings, how it follows a scripted transport,
// the write passes on lanes, the undo step a pass leaves, and snapshots.

#include "model/automation/mautomationrecorder.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "gui/controller/ucontroller.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/streams/fmemorystream.h"
#include "model/automation/mautomationeditmethods.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationsnapshot.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mcommand.h"
#include "support/modeltesting.h"
#include "testsupport/testsupport.h"
#include "transport/time/ttime.h"

#include "mautomationtracktesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace AutomationTesting;
using namespace ModelTesting;

namespace
{

// The recorder is one shared instance, so its settings, passes and notices would carry over from
// test to test. For that reason the fixture resets it both before and after each one.
MAutomationRecorder& recorder()
{
    return MAutomationRecorder::instance();
}

GActionProcessor& history()
{
    return *MCommand::getGlobalHistory();
}

// Scripted milliseconds for the idle timing. The value moves only when a test adds to it and is
// not set back between tests, so the shared recorder does not see time run backwards.
int64 gRecorderClock = 100000;
int64 recorderClock()
{
    return gRecorderClock;
}

// The default for end lets the tests write a plain point as {time, value} and name the third
// member just for end points.
struct Pt
{
    double time;
    float value;
    bool end = false;
};

// Returns copies, so a result shows the lane at the moment of the call and has to be fetched again
// after another write, punch-out or undo. The cast relies on a lane's point list holding nothing
// but MParamEvent objects.
std::vector<Pt> pointsOf(MAutomationTrackEvent* lane)
{
    std::vector<Pt> out;
    MDataNode* list = lane->getPointList();
    for (int32 i = 0; i < list->count(); ++i)
    {
        auto* p = static_cast<MParamEvent*>(list->eventAt(i));
        out.push_back({p->getStart(), p->getParamValue(), p->isEndPoint()});
    }
    return out;
}

// Both limits are exclusive. The caller can tighten the one for time, while the one for the value
// is fixed at 1e-6. The end flag is not compared, so a test that cares about it must look at the
// point itself.
bool hasPoint(const std::vector<Pt>& points, double time, float value, double tolerance = 1e-6)
{
    for (const Pt& p : points)
        if (std::fabs(p.time - time) < tolerance && std::fabs(p.value - value) < 1e-6f) return true;
    return false;
}

class RecorderTest : public ::testing::Test
{
protected:
    // The recorder is reset before the transport and the clock are replaced, and the replaced ones
    // are kept for TearDown. The lock count is taken last, as the base line that every pass has to
    // return to.
    void SetUp() override
    {
        recorder().reset();
        previousTransport = MAutomationRecorder::setTransport(&transport);
        previousClock = UController::setClock(recorderClock);
        track = new MAutomationTrack(nullptr, PConnectionInfo());
        // The device has three parameters, and the tests address them by the tags 100, 101 and
        // 102; value(0) belongs to tag 100. It owns the automation switches, and the write switch
        // is turned on below so that a test can record at once.
        node = std::make_unique<TestDeviceNode>("Device", 3, PDeviceNode::kAutomationOwner);
        ASSERT_TRUE(track->setConnectedObject(node.get()));
        track->setWrite(true);
        history().clear();
        lockBefore = history().getLockCount();
    }
    // The reset comes first because it ends running passes, which still need their lanes and hold
    // locks on the history. Then the lanes leave the track before they are released, and the track
    // drops its device before the node member is destroyed with the fixture.
    void TearDown() override
    {
        recorder().reset();
        EXPECT_EQ(history().getLockCount(), lockBefore) << "every pass gave its lock back";
        history().clear();
        for (MAutomationTrackEvent* lane : lanes)
        {
            track->removeTrackOfTag(lane);
            lane->releaseRef();
        }
        track->resetConnection();
        track->releaseRef();
        MAutomationRecorder::setTransport(previousTransport);
        UController::setClock(previousClock);
    }

    // A lane of the tag whose existing curve ramps through the points.
    MAutomationTrackEvent* lane(int32 tag, const std::vector<Pt>& points,
                                int32 kind = MAutomationTrackEvent::kContinuous)
    {
        // The points are entered twice, as events in the point list and as the lane's curve, so
        // that the lane looks like one with earlier automation. Both must agree, since the tests
        // check the list while the recorder reads the prior value from the curve.
        auto* made = new MAutomationTrackEvent(track, tag);
        made->setValueKind(kind);
        std::vector<PAutomationPoint> curve;
        for (const Pt& p : points)
        {
            Tree::insert(made->getPointList(), new MParamEvent(p.time, p.value, p.end));
            curve.push_back({p.time, p.value, p.end ? PAutomationPoint::kEndPoint : PAutomationPoint::kRamp});
        }
        made->setCurve(makeCurve(static_cast<uint32>(tag), curve));
        track->addTrackOfTag(made);
        // This vector owns the reference from new. A test that releases a lane itself must also
        // take it out of here, or TearDown would release it again.
        lanes.push_back(made);
        return made;
    }

    // isStart is true for a value that begins or continues a pass. A write with false closes the
    // pass behind that value.
    void write(MAutomationTrackEvent* target, double time, float value, bool isStart = true)
    {
        recorder().writeValue(track, target, time, target->getParameterTag(), value, isStart);
    }

    ScriptedTransport transport;
    IRecorderTransport* previousTransport = nullptr;
    UController::Clock previousClock = nullptr;
    MAutomationTrack* track = nullptr;
    std::unique_ptr<TestDeviceNode> node;
    std::vector<MAutomationTrackEvent*> lanes;
    int32 lockBefore = 0;
};

// ---------------------------------------------------------------------------
// Settings

TEST_F(RecorderTest, WriteModesCycleAndOnlyTheModeIsStoredAndRead)
{
    // After a reset the mode is touch, so three steps pass through latch and crossover and come
    // back to touch. The attribute check below depends on ending there, because touch is the mode
    // that is not stored.
    const int32 modes[] = {MAutomationRecorder::kLatch, MAutomationRecorder::kCrossOver,
                           MAutomationRecorder::kTouch};
    for (int32 mode : modes)
    {
        recorder().nextDropOutMode();
        EXPECT_EQ(recorder().getWriteMode(), mode);
    }

    FAttributes touch;
    recorder().storeAttributes(touch);
    EXPECT_FALSE(touch.hasAttribute("dropOutMode")) << "touch writes no mode";
    EXPECT_FALSE(touch.hasAttribute("fill"));
    EXPECT_FALSE(touch.hasAttribute("previewGrouping"));
    EXPECT_DOUBLE_EQ(touch.getFloatValue("returnTime"), 0.033);
    EXPECT_EQ(touch.getInt64Value("maxSnapShots"), -1);
    EXPECT_TRUE(touch.hasAttribute("reductionLevel"));

    recorder().nextDropOutMode();
    recorder().setFillAlways(MAutomationRecorder::kFillToEnd, true);
    recorder().setTouchCollectAssistant(true);
    FAttributes latch;
    recorder().storeAttributes(latch);
    EXPECT_STREQ(latch.getStringPtr("dropOutMode"), "latch");
    EXPECT_EQ(latch.getInt64Value("fill"), MAutomationRecorder::kFillToEnd);
    EXPECT_EQ(latch.getInt64Value("previewGrouping"), 1);

    const struct
    {
        const char8* text;
        int32 mode;
    } restored[] = {{"xover", MAutomationRecorder::kCrossOver},
                    {"latch", MAutomationRecorder::kLatch},
                    {"touch", MAutomationRecorder::kTouch},
                    {"sideways", MAutomationRecorder::kTouch},
                    {nullptr, MAutomationRecorder::kTouch}};
    for (const auto& c : restored)
    {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        FAttributes list;
        if (c.text) list.setString("dropOutMode", c.text);
        // Steps the mode on before each restore. In the last two rows it moves from touch to
        // latch, so an unknown text or a missing key has to set touch actively rather than just
        // leave the mode alone.
        recorder().nextDropOutMode();
        recorder().restoreAttributes(list);
        EXPECT_EQ(recorder().getWriteMode(), c.mode);
    }
}

TEST_F(RecorderTest, AFillOptionStepsOffOnceAlwaysOffAndAPassEndKeepsOnlyTheAlwaysBits)
{
    // The state reads -1 for armed once, 1 for always and 0 for off. The fourth step leaves the
    // loop option armed once, which the second half of the test needs.
    const int32 steps[] = {-1, 1, 0, -1};
    for (int32 expected : steps)
    {
        recorder().toggleFill(MAutomationRecorder::kFillLoop);
        EXPECT_EQ(recorder().getFillState(MAutomationRecorder::kFillLoop), expected);
    }
    // Loop armed once, to-end always.
    recorder().setFillAlways(MAutomationRecorder::kFillToEnd, true);
    recorder().setFillOnce(MAutomationRecorder::kFillToEnd, true);
    MAutomationTrackEvent* target = lane(100, {});
    transport.running = true;
    write(target, 1.0, 0.4f);
    recorder().punchOutAll();
    // The end of a pass cuts the once bits down to those also set as always. The loop bit was
    // armed once only and disappears, while the to-end bit survives because it is in both masks.
    EXPECT_EQ(recorder().getFillOnce(), MAutomationRecorder::kFillToEnd);
    EXPECT_EQ(recorder().getFillAlways(), MAutomationRecorder::kFillToEnd);
}

TEST_F(RecorderTest, SuspendMasksGoByTheDeviceCategoryOfTheParameter)
{
    recorder().setSuspended(MAutomationRecorder::kAllCategories, true, true);
    // Suspending all categories sets the 16 bits of the mask, which gives 65535.
    EXPECT_EQ(recorder().getReadSuspendMask(), 65535) << "Suspend Reading All";
    MAutomationTrackEvent* target = lane(100, {{0.0, 0.5f}});
    EXPECT_EQ(recorder().getCategory(target), MAutomationRecorder::kOthers) << "no category name";
    EXPECT_TRUE(recorder().isExcludedFromRead(target));
    recorder().setSuspended(MAutomationRecorder::kAllCategories, true, false);
    EXPECT_FALSE(recorder().isExcludedFromRead(target));

    recorder().setSuspended(MAutomationRecorder::kOthers, false, true);
    EXPECT_TRUE(recorder().isExcludedFromWrite(target));
    // The volume bit stays set when the bit for the others is cleared. The lane is writable again,
    // which shows that the test goes by the lane's own category and not by a mask that is merely
    // non-zero.
    recorder().setSuspended(MAutomationRecorder::kVolume, false, true);
    recorder().setSuspended(MAutomationRecorder::kOthers, false, false);
    EXPECT_FALSE(recorder().isExcludedFromWrite(target));

    // Without a device the category is unknown and never suspended.
    auto* orphan = new MAutomationTrackEvent(nullptr, 5);
    recorder().setSuspended(MAutomationRecorder::kAllCategories, false, true);
    EXPECT_EQ(recorder().getCategory(orphan), -1);
    EXPECT_FALSE(recorder().isExcludedFromWrite(orphan));
    orphan->releaseRef();
}

// A node released while active (a device that went away took its track):
// it leaves the list the recorder walks and gives back its activation.
TEST_F(RecorderTest, ANodeReleasedWhileActiveLeavesTheActiveListAndTheRecorder)
{
    // This local node hides the fixture's device node of the same name. refreshContent makes it
    // active, which puts it in the static list and registers the recorder with the transport.
    auto* node = new MAutomationNode;
    node->refreshContent();
    EXPECT_GE(MAutomationNode::getActiveNodes().indexOf(node), 0);
    EXPECT_EQ(transport.listeners, 1);
    // This drops the last reference. The destructor has to undo the activation, because nobody
    // else would take the pointer out of the list or balance the listener count.
    node->releaseRef();
    EXPECT_LT(MAutomationNode::getActiveNodes().indexOf(node), 0);
    EXPECT_EQ(transport.listeners, 0);
    EXPECT_FALSE(UController::instance().isIdleClient(&recorder()));
    // Walks the active nodes: the freed one is not among them.
    recorder().setSuspended(MAutomationRecorder::kAllCategories, true, true);
    recorder().setSuspended(MAutomationRecorder::kAllCategories, true, false);
}

TEST_F(RecorderTest, TheReductionPreferenceShowsTheLevelInFiveHundredths)
{
    // The level is shared by the whole process and not part of the recorder's reset, so the test
    // puts it back itself at the end.
    const double saved = AutomationReduction::getReductionLevel();
    AutomationReduction::setReductionLevel(0.5);
    // The tolerance is the level times 0.05, so 0.5 gives 0.025. The preference counts the same
    // level in 500 steps: 0.5 shows as 250, and 500 means level 1.0 with tolerance 0.05.
    EXPECT_DOUBLE_EQ(AutomationReduction::getTolerance(), 0.025);
    auto* preference = new GPreferenceValue(GPreferenceValue::kSlider, u"Automation Reduction Level",
                                            MAutomationRecorder::applyReductionPreference,
                                            MAutomationRecorder::kReductionTag, new UIntValue(0, 500));
    UValue& item = *preference->getValue();
    EXPECT_EQ(item.getValue(), 250) << "the preference reads the level when it is made";
    const struct
    {
        int32 shown;
        double tolerance;
    } written[] = {{500, 0.05}, {0, 0.0}};
    for (const auto& c : written)
    {
        // A change of the live value writes the level at once.
        item.setValue(c.shown);
        EXPECT_DOUBLE_EQ(AutomationReduction::getTolerance(), c.tolerance);
    }
    // Another tag is not the recorder's.
    UIntValue other(0, 500);
    other.setTag(7);
    other.setValue(250);
    // The handler goes by the tag of the value. With tag 7 the 250 is ignored, and the tolerance
    // stays at the 0.0 left by the last row above.
    MAutomationRecorder::applyReductionPreference(&other, GPreferenceValue::kWriteState);
    EXPECT_DOUBLE_EQ(AutomationReduction::getTolerance(), 0.0);
    preference->releaseRef();
    AutomationReduction::setReductionLevel(saved);
}

TEST_F(RecorderTest, ProjectActivationReadsTheSuspendMasksOfItsRoot)
{
    Tree withTracks;
    // One event is enough to make the project count as having tracks. Such a project answers for
    // its masks even when it stores none, so a mask left from the project before is cleared.
    Tree::insert(withTracks.top, new TimedEvent(0.0, 1.0));
    recorder().setSuspended(0x3, false, true);
    recorder().projectActivated(withTracks.root);
    EXPECT_EQ(recorder().getWriteSuspendMask(), 0) << "a project with tracks and no 'excW' clears the mask";

    Tree empty;
    recorder().setSuspended(0x3, false, true);
    recorder().projectActivated(empty.root);
    EXPECT_EQ(recorder().getWriteSuspendMask(), 0x3) << "an empty project keeps it";

    // Stored masks are taken over from an empty project as well; the rule that it keeps the
    // current mask applies only while it stores nothing.
    empty.root->setInt(MAutomationRecorder::kExcludeWriteId, 0x10);
    empty.root->setInt(MAutomationRecorder::kExcludeReadId, 0x4);
    recorder().projectActivated(empty.root);
    EXPECT_EQ(recorder().getWriteSuspendMask(), 0x10);
    EXPECT_EQ(recorder().getReadSuspendMask(), 0x4);
}

// ---------------------------------------------------------------------------
// Following the transport

TEST_F(RecorderTest, ActivationRegistersTheListenerAndIdleClientOnce)
{
    // Activations are counted. Two calls register one listener, the first deactivation leaves it
    // in place and the second removes it. The third finds the count at zero and must not take it
    // below.
    recorder().activate(true);
    recorder().activate(true);
    EXPECT_EQ(transport.listeners, 1);
    EXPECT_TRUE(UController::instance().isIdleClient(&recorder()));
    recorder().activate(false);
    EXPECT_EQ(transport.listeners, 1);
    recorder().activate(false);
    EXPECT_EQ(transport.listeners, 0);
    EXPECT_FALSE(UController::instance().isIdleClient(&recorder()));
    recorder().activate(false);
    EXPECT_EQ(transport.listeners, 0) << "unbalanced deactivation is ignored";
}

TEST_F(RecorderTest, AStopEndsEveryPassAtTheStopPositionOnTheNextIdle)
{
    MAutomationTrackEvent* a = lane(100, {});
    MAutomationTrackEvent* b = lane(101, {});
    transport.running = true;
    transport.at(1.0);
    write(a, 1.0, 0.2f);
    write(b, 1.0, 0.6f);
    EXPECT_EQ(recorder().countWriting(), 2);
    EXPECT_EQ(history().getLockCount(), lockBefore + 2) << "locked once per running pass";
    transport.at(3.0);
    // One idle call while the transport runs moves the held values along to 3.0, as in normal
    // recording, before the stop arrives at 3.5.
    recorder().onIdle();
    transport.running = false;
    transport.position = 3.5;
    // The notice only stores the position, because passes are ended in the idle call. Until then
    // both lanes keep their write state and their history locks.
    recorder().stop();
    EXPECT_EQ(recorder().countWriting(), 2) << "the notice only stores the stop";
    recorder().onIdle();
    EXPECT_EQ(recorder().countWriting(), 0);
    EXPECT_EQ(a->getWriteState(), nullptr);
    EXPECT_TRUE(hasPoint(pointsOf(a), 3.5, 0.2f)) << "the last value reaches the stop position";
    EXPECT_EQ(history().getLockCount(), lockBefore);
    ASSERT_EQ(history().countUndo(), 1) << "one undo step for both lanes";
    EXPECT_EQ(std::u16string(history().getUndoAction()->getTitle().text16()), u"Write Automation");
    // The idle call has used up the stored stop, and -1 stands for none. A position left here
    // would end the next pass as well.
    EXPECT_DOUBLE_EQ(recorder().getStopPosition(), -1.0);

    // Both lanes were empty before the passes, so one undo of the joined step has to empty both.
    history().undo();
    EXPECT_TRUE(pointsOf(a).empty());
    EXPECT_TRUE(pointsOf(b).empty());
}

// A stop takes back one locate that follows it, since the transport's own move on stopping is no
// reason to chase. A second locate counts, and so does one that came before the stop. A start in
// between does not use up this allowance. The kLocated bit shows the result until the next idle
// call takes it.
TEST_F(RecorderTest, StopLocateAndStartAreTakenUpInTheOrderTheyCame)
{
    const struct
    {
        const char* name;
        std::vector<int> notices; // 0 stop, 1 locate, 2 start
        bool running;
        bool located;
    } cases[] = {
        {"stop then locate does not chase", {0, 1}, false, false},
        {"a locate while stopped chases", {1}, false, true},
        {"locate then stop chases", {1, 0}, false, true},
        {"stop, locate, locate chases", {0, 1, 1}, false, true},
        {"a start between keeps the stop's first locate", {0, 2, 1}, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row begins without notices, so a stop left by one row cannot swallow the locate of
        // the next.
        recorder().reset();
        transport.running = c.running;
        for (int notice : c.notices)
        {
            if (notice == 0) recorder().stop();
            if (notice == 1) recorder().locate(TTime(TTimeDomain::secondsDomain, 4.0));
            if (notice == 2) recorder().start();
        }
        recorder().takeTransportNotices();
        EXPECT_EQ((recorder().getStateWord() & MAutomationRecorder::kLocated) != 0, c.located);
        recorder().onIdle();
        EXPECT_FALSE(recorder().getStateWord() & MAutomationRecorder::kLocated) << "the idle pass took it";
    }
}

TEST_F(RecorderTest, ACycleWrapEndsThePassesWhereTheProjectTimeLeft)
{
    MAutomationTrackEvent* target = lane(100, {});
    transport.running = true;
    transport.at(9.8);
    // Mapping 9.8 first gives the recorder a position from before the wrap.
    recorder().mapTime(9.8);
    write(target, 9.8, 0.7f);
    // The loop 2..10 wraps: running 10.1 is project 2.1.
    transport.offset = 8.0;
    transport.at(10.1);
    TProjectSlice before(9.8, 10.0, 0.0);
    before.flags = TProjectSlice::kEndsLoop;
    TProjectSlice after(2.0, 2.1, 8.0);
    after.flags = TProjectSlice::kStartsLoop;
    transport.slices = {before, after};
    EXPECT_DOUBLE_EQ(recorder().mapTime(10.1), 2.1);
    EXPECT_EQ(target->getWriteState(), nullptr);
    const std::vector<Pt> points = pointsOf(target);
    ASSERT_FALSE(points.empty());
    EXPECT_TRUE(hasPoint(points, 10.0, 0.7f)) << "punched out with fill at the loop end";
    for (const Pt& p : points)
        EXPECT_GE(p.time, 9.7) << "nothing written at the loop start";
    EXPECT_EQ(history().countUndo(), 1);
}

TEST_F(RecorderTest, AutoPunchEndsPassesOnTheFirstIdleAfterTheRightLocator)
{
    // Only the first row punches out. 6.4 is shortly past the right locator, 7.5 is too far past
    // it to be the moment of crossing, 5.9 has not reached it, and equal locators enclose no
    // range.
    const struct
    {
        double left;
        double right;
        double position;
        bool punched;
    } cases[] = {
        {2.0, 6.0, 6.4, true}, {2.0, 6.0, 7.5, false}, {6.0, 6.0, 6.4, false}, {2.0, 6.0, 5.9, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.position);
        recorder().reset();
        // The device has three parameters, so the tag runs through 100, 101 and 102 and then
        // starts again.
        MAutomationTrackEvent* target = lane(100 + static_cast<int32>(lanes.size() % 3), {});
        recorder().setAutoPunch(true);
        transport.left = c.left;
        transport.right = c.right;
        transport.running = true;
        transport.at(3.0);
        write(target, 3.0, 0.5f);
        transport.at(c.position);
        recorder().onIdle();
        EXPECT_EQ(target->getWriteState() == nullptr, c.punched);
        if (c.punched)
        {
            // The pass ends at the locator and not at the position where the idle call noticed it:
            // the point lies at 6.0, not at 6.4.
            EXPECT_TRUE(hasPoint(pointsOf(target), c.right, 0.5f));
        }
        recorder().reset();
        history().clear();
    }
}

TEST_F(RecorderTest, TheIdlePassAdvancesAPassAtMostEveryFiftyMilliseconds)
{
    MAutomationTrackEvent* target = lane(100, {});
    transport.running = true;
    transport.at(1.0);
    write(target, 1.0, 0.3f);
    // The state belongs to the running pass. The pointer may be used only until the pass ends,
    // which happens when the write switch goes off below.
    auto* state = static_cast<MAutomationWriteState*>(target->getWriteState());
    ASSERT_NE(state, nullptr);
    transport.at(1.5);
    gRecorderClock += 100;
    recorder().onIdle();
    ASSERT_NE(state->hold, nullptr) << "the held value follows the transport";
    EXPECT_DOUBLE_EQ(state->hold->getStart(), 1.5);
    // The clock decides here, not the transport position. After 20 ms the move to 1.7 is ignored;
    // after 40 more, 60 ms have gone by since the last advance and the held point moves.
    transport.at(1.7);
    gRecorderClock += 20;
    recorder().onIdle();
    EXPECT_DOUBLE_EQ(state->hold->getStart(), 1.5) << "too soon";
    gRecorderClock += 40;
    recorder().onIdle();
    EXPECT_DOUBLE_EQ(state->hold->getStart(), 1.7);

    // The write switch goes off: the pass ends at the cursor.
    track->setWrite(false);
    transport.at(1.9);
    gRecorderClock += 100;
    recorder().onIdle();
    EXPECT_EQ(target->getWriteState(), nullptr);
    for (const Pt& p : pointsOf(target))
        EXPECT_LE(p.time, 1.9 + 1e-9);
    track->setWrite(true);
}

TEST_F(RecorderTest, ParameterChangesWriteOnlyWhileTheTransportRunsAndTheSwitchIsOn)
{
    MAutomationTrackEvent* target = lane(100, {});
    ReportingValue* value = node->value(0);
    value->beginEdit();
    // The qualified name bypasses any override in ReportingValue, so the value is set quietly and
    // the change reaches the track through the explicit parameterChanged call alone.
    value->UIntValue::setNormalizedValue(0.4f, false);
    EXPECT_TRUE(track->parameterChanged(1.0, node.get(), value));
    EXPECT_FALSE(target->hasPoints()) << "stopped: nothing written";
    EXPECT_EQ(node->accepted.size(), 1u) << "still passed on to the device";
    EXPECT_TRUE(target->getTrackFlags() & MAutomationTrackEvent::kTouched);

    transport.running = true;
    transport.at(2.0);
    value->UIntValue::setNormalizedValue(0.6f, false);
    EXPECT_TRUE(track->parameterChanged(2.0, node.get(), value));
    EXPECT_NE(target->getWriteState(), nullptr);
    // On an empty lane the first value is put 10 ms ahead of the write, at 1.99 for a write at
    // 2.0.
    EXPECT_TRUE(hasPoint(pointsOf(target), 2.0 - 0.01, 0.6f, 1e-9));
    EXPECT_EQ(node->accepted.size(), 2u);

    // Switch off: the change only reaches the device, and the next idle ends the pass.
    track->setWrite(false);
    // With the switch off the value still goes to the device, but no point appears at 2.5. The
    // pass itself stays open until the idle call, which ends it and leaves the undo step.
    value->UIntValue::setNormalizedValue(0.7f, false);
    track->parameterChanged(2.5, node.get(), value);
    EXPECT_FALSE(hasPoint(pointsOf(target), 2.5, 0.7f, 1e-9));
    value->endEdit();
    transport.at(2.6);
    recorder().onIdle();
    EXPECT_EQ(target->getWriteState(), nullptr);
    EXPECT_EQ(history().countUndo(), 1);
    track->setWrite(true);
}

// ---------------------------------------------------------------------------
// The write pass

TEST_F(RecorderTest, PunchInKeepsTheOldCurveUpToTenMillisecondsBefore)
{
    // The old curve gives 0.5 at 5.0. Writing 0.8 is a real jump, so 0.5 is pinned at 4.99 and 0.8
    // follows at 5.0. Writing 0.505 is so close that one point at 4.99 with the new value does for
    // both.
    const struct
    {
        float written;
        std::vector<Pt> expected;
    } cases[] = {{0.8f, {{4.99, 0.5f}, {5.0, 0.8f}}}, {0.505f, {{4.99, 0.505f}}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.written);
        MAutomationTrackEvent* target = lane(100, {{0.0, 0.5f}, {10.0, 0.5f}});
        write(target, 5.0, c.written);
        const std::vector<Pt> points = pointsOf(target);
        for (const Pt& p : c.expected)
            EXPECT_TRUE(hasPoint(points, p.time, p.value, 1e-9)) << p.time << " " << p.value;
        if (c.expected.size() == 1)
        {
            EXPECT_FALSE(hasPoint(points, 5.0, c.written)) << "no second point at the punch-in";
        }
        // The lane is removed by hand so that the next row can use tag 100 again. The pop_back
        // keeps TearDown from releasing it a second time.
        recorder().endPass(target, false);
        history().clear();
        track->removeTrackOfTag(target);
        target->releaseRef();
        lanes.pop_back();
    }
}

TEST_F(RecorderTest, AnEmptyLaneStartsFromVirginTerritoryOrFromThePunchInValue)
{
    // With virgin territories on, the stretch before the punch-in gets an end point at 0, so the
    // lane has a value there but no curve behind that point. With the setting off no such point is
    // made, and valueAt answers from the punch-in value instead.
    recorder().setUseVirginTerritories(true);
    MAutomationTrackEvent* virgin = lane(100, {});
    write(virgin, 2.0, 0.4f);
    std::vector<Pt> points = pointsOf(virgin);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front().time, 0.0);
    EXPECT_FLOAT_EQ(points.front().value, 0.4f);
    EXPECT_TRUE(points.front().end) << "an end point carries the value from 0";
    recorder().endPass(virgin, false);

    recorder().setUseVirginTerritories(false);
    MAutomationTrackEvent* plain = lane(101, {});
    write(plain, 2.0, 0.4f);
    auto* state = static_cast<MAutomationWriteState*>(plain->getWriteState());
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->flags & MAutomationWriteState::kNoPriorPoints);
    double before = 0.0;
    EXPECT_TRUE(recorder().valueAt(plain, 1.0, before));
    EXPECT_DOUBLE_EQ(before, 0.4f) << "the value before the punch-in is its value";
}

TEST_F(RecorderTest, TwoValuesAtOneTimeGoAMillisecondApartOrReplaceOnASwitch)
{
    // Both lanes had another value before: the punch-in point lies at t.
    MAutomationTrackEvent* fader = lane(100, {{0.0, 0.5f}, {10.0, 0.5f}});
    write(fader, 1.0, 0.2f);
    // Two points at one time would leave their order open, so the second value of a continuous
    // lane moves to 1.001 and both are kept.
    write(fader, 1.0, 0.3f);
    std::vector<Pt> points = pointsOf(fader);
    EXPECT_TRUE(hasPoint(points, 1.0, 0.2f, 1e-9));
    EXPECT_TRUE(hasPoint(points, 1.001, 0.3f, 1e-9));
    recorder().endPass(fader, false);

    MAutomationTrackEvent* button = lane(101, {{0.0, 0.0f}, {10.0, 0.0f}}, MAutomationTrackEvent::kToggle);
    write(button, 1.0, 1.0f);
    write(button, 1.0, 0.0f);
    points = pointsOf(button);
    EXPECT_FALSE(hasPoint(points, 1.0, 1.0f, 1e-9)) << "the first value was replaced";
    EXPECT_TRUE(hasPoint(points, 1.0, 0.0f, 1e-9));
    // The five points lie at 0, 0.99, 1.0, 1.001 and 10. A toggle lane returns after 1 ms, and the
    // second write at 1.0 replaced the first without adding a point.
    EXPECT_EQ(points.size(), 5u) << "the old curve, before it, the value, the return and the old end";
}

TEST_F(RecorderTest, AHoldPointIsDiscardedOrCommittedByItsDistance)
{
    const struct
    {
        double held;
        bool committed;
    } cases[] = {{0.08, false}, {0.2, true}};
    // The held value is fixed 50 ms before the new one if the distance allows it. At 0.2 the point
    // is committed at 0.15 behind the current one; at 0.08 it is thrown away, and the curve goes
    // straight to the new value.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.held);
        MAutomationTrackEvent* target = lane(100 + static_cast<int32>(lanes.size()), {});
        write(target, 1.0, 0.3f);
        auto* state = static_cast<MAutomationWriteState*>(target->getWriteState());
        // Read from the state instead of assuming 1.0, because the punch-in point of an empty lane
        // lies 10 ms before the write.
        const double current = state->current->getStart();
        recorder().advance(target, current + c.held, false);
        ASSERT_NE(state->hold, nullptr);
        write(target, current + c.held, 0.6f);
        EXPECT_EQ(state->hold, nullptr);
        EXPECT_EQ(hasPoint(pointsOf(target), current + c.held - 0.05, 0.3f, 1e-9), c.committed);
        recorder().endPass(target, false);
    }
}

TEST_F(RecorderTest, TheReturnDistanceDependsOnTheValueKind)
{
    MAutomationTrackEvent* fader = lane(100, {});
    MAutomationTrackEvent* button = lane(101, {}, MAutomationTrackEvent::kToggle);
    // A continuous lane takes 33 ms to get back to the old curve and a toggle lane 1 ms. The last
    // argument turns the direction round, which gives 0.967 for the same time. The lead before a
    // point is 10 ms.
    EXPECT_DOUBLE_EQ(recorder().returnPosition(fader, 1.0, false), 1.033);
    EXPECT_DOUBLE_EQ(recorder().returnPosition(fader, 1.0, true), 1.0 - 0.033);
    EXPECT_DOUBLE_EQ(recorder().returnPosition(button, 1.0, false), 1.001);
    EXPECT_DOUBLE_EQ(recorder().timeBefore(button, 1.0), 0.99);
}

TEST_F(RecorderTest, WritingRejoinsTheCurveOrEndsWhereTheCurveHasNoValue)
{
    // Inside prior automation: a return point at the return distance.
    MAutomationTrackEvent* inside = lane(100, {{0.0, 0.5f}, {10.0, 0.5f}});
    write(inside, 5.0, 0.8f);
    auto* state = static_cast<MAutomationWriteState*>(inside->getWriteState());
    ASSERT_NE(state->returnPoint, nullptr);
    EXPECT_NEAR(state->returnPoint->getStart(), 5.033, 1e-9);
    // The return point takes its value from the prior curve at its own time, so the written
    // stretch joins the old automation without a jump.
    EXPECT_FLOAT_EQ(state->returnPoint->getParamValue(), 0.5f);
    recorder().endPass(inside, false);

    // Past the end of the prior automation, behind its end point: no return,
    // and the written automation ends with the newest point.
    MAutomationTrackEvent* past = lane(101, {{0.0, 0.5f}, {2.0, 0.5f, true}});
    write(past, 5.0, 0.8f);
    state = static_cast<MAutomationWriteState*>(past->getWriteState());
    EXPECT_EQ(state->returnPoint, nullptr);
    EXPECT_TRUE(state->current->isEndPoint());
    recorder().endPass(past, false);
}

TEST_F(RecorderTest, FillToEndWithFillToPunchReplacesEverythingFromThePunchIn)
{
    MAutomationTrackEvent* target = lane(100, {{0.0, 0.2f}, {4.0, 0.9f}, {8.0, 0.1f}, {12.0, 0.6f}});
    recorder().setFillOnce(MAutomationRecorder::kFillToEnd | MAutomationRecorder::kFillToPunch, true);
    write(target, 3.0, 0.5f);
    // Passing false ends the pass, and that applies the fill and joins everything into the one
    // undo step checked below.
    write(target, 3.5, 0.5f, false);
    const std::vector<Pt> points = pointsOf(target);
    for (const Pt& p : points)
        if (p.time > 3.0 - 0.01 + 1e-9)
        {
            EXPECT_FLOAT_EQ(p.value, 0.5f) << p.time;
        }
    EXPECT_TRUE(hasPoint(points, 0.0, 0.2f)) << "before the punch-in nothing changes";
    EXPECT_EQ(history().countUndo(), 1);
    history().undo();
    const std::vector<Pt> back = pointsOf(target);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_TRUE(hasPoint(back, 8.0, 0.1f));
}

TEST_F(RecorderTest, AFillShorterThanTenMillisecondsMakesNothing)
{
    MAutomationTrackEvent* target = lane(100, {{0.0, 0.2f}});
    // A range of 5 ms gives null, so callers have to check the result. For a longer range the
    // caller owns the returned command and must release it.
    EXPECT_EQ(recorder().buildFillCommand(target, 1.0, 1.005, 0.5), nullptr);
    MMacroCommand* fill = recorder().buildFillCommand(target, 1.0, 2.0, 0.5);
    ASSERT_NE(fill, nullptr);
    fill->releaseRef();
}

TEST_F(RecorderTest, EndingWhileTheFaderIsHeldHoldsTheLaneButNotForASwitch)
{
    const struct
    {
        int32 valueKind;
        bool held;
    } cases[] = {{2, true}, {1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.valueKind);
        MAutomationTrackEvent* target = lane(100, {});
        ReportingValue* value = node->value(0);
        value->setKind(c.valueKind);
        // An edit that has begun and not ended stands for a fader still in the user's hand. A
        // value of kind 2 then keeps the lane held after the pass, while kind 1 is a switch, which
        // has no position to hold.
        value->beginEdit();
        transport.running = true;
        write(target, 1.0, 0.4f);
        recorder().endPass(target, true);
        EXPECT_EQ((target->getTrackFlags() & MAutomationRecorder::kHeld) != 0, c.held);
        value->endEdit();
        transport.running = false;
        history().clear();
        track->removeTrackOfTag(target);
        target->releaseRef();
        lanes.pop_back();
    }
}

TEST_F(RecorderTest, ALongPassShowsTheBusyCursorWhileItIsFinished)
{
    std::vector<Pt> many;
    for (int32 i = 0; i < 300; ++i)
        many.push_back({i * 0.1, (i % 2) ? 0.2f : 0.8f});
    MAutomationTrackEvent* target = lane(100, many);
    write(target, 5.0, 0.5f);
    recorder().endPass(target, true);
    EXPECT_EQ(recorder().countBusyPasses(), 1);
}

TEST_F(RecorderTest, APassWithoutCommandsLeavesNoUndoStep)
{
    MAutomationTrackEvent* target = lane(100, {});
    write(target, 1.0, 0.4f);
    auto* state = static_cast<MAutomationWriteState*>(target->getWriteState());
    ASSERT_NE(state, nullptr);
    // Ended by its caller: the commands are not joined.
    recorder().writeValueAt(target, 1.5, 0.4f, false, true);
    EXPECT_EQ(target->getWriteState(), nullptr);
    EXPECT_EQ(history().countUndo(), 0);
}

TEST_F(RecorderTest, RemovingALaneEndsItsPass)
{
    MAutomationTrackEvent* target = lane(100, {});
    write(target, 1.0, 0.4f);
    target->setFloat(MAutomationRecorder::kOldValueId, 0.25);
    // Removal has to end the pass and drop the stored old value, because the recorder could no
    // longer reach the lane through its track.
    track->removeTrackOfTag(target);
    EXPECT_EQ(target->getWriteState(), nullptr);
    EXPECT_EQ(recorder().countWriting(), 0);
    EXPECT_EQ(target->find(MAutomationRecorder::kOldValueId), nullptr);
    // Registered again so that TearDown finds the lane on the track as it does for the others.
    track->addTrackOfTag(target);
}

// The outside check: numpy interpolates the points a running pass left; at
// every written time it gives the written value, and after the return the
// prior curve.
TEST_F(RecorderTest, APassLeavesItsValuesAtTheWrittenTimesByNumpy)
{
    MAutomationTrackEvent* target = lane(100, {{0.0, 0.5f}, {10.0, 0.5f}});
    transport.running = true;
    std::vector<std::pair<double, float>> written;
    // Eleven writes from 2.0 to 3.0 switch between 0.2 and 0.8. The clock moves 60 ms per step,
    // above the 50 ms limit, so each idle call really advances the pass. The last write passes
    // false and ends it.
    for (int32 i = 0; i <= 10; ++i)
    {
        const double time = 2.0 + i * 0.1;
        const float value = (i % 2) ? 0.8f : 0.2f;
        transport.at(time);
        gRecorderClock += 60;
        recorder().onIdle();
        write(target, time, value, i < 10);
        written.push_back({time, value});
    }
    ASSERT_EQ(target->getWriteState(), nullptr);
    const std::vector<Pt> points = pointsOf(target);

    QuivraTesting::TempFolder folder("recordernumpy");
    ASSERT_FALSE(folder.path.empty());
    {
        std::ofstream data(folder.at("pass.txt"));
        // Seventeen digits carry a double through text without loss, so the outside check sees the
        // same times and values.
        data.precision(17);
        for (const Pt& p : points)
            data << p.time << " ";
        data << "\n";
        for (const Pt& p : points)
            data << p.value << " ";
        data << "\n";
        for (const auto& w : written)
            data << w.first << " ";
        // The extra time 3.2 lies 0.2 behind the last write, well past the return distance of
        // 0.033, so the old curve with its 0.5 must be back there.
        data << 3.2 << "\n";
        std::ofstream script(folder.at("check.py"));
        script << "import sys, numpy\n"
                  "lines = open(sys.argv[1]).read().split('\\n')\n"
                  "xs = numpy.array([float(v) for v in lines[0].split()])\n"
                  "ys = numpy.array([float(v) for v in lines[1].split()])\n"
                  "ts = numpy.array([float(v) for v in lines[2].split()])\n"
                  "print(' '.join(repr(float(v)) for v in numpy.interp(ts, xs, ys)))\n";
    }
    // The scope above has closed both files, so their contents are on disk before the interpreter
    // reads them. The quotes keep a path with spaces in one piece.
    const std::string command =
        "/usr/bin/python3 '" + folder.at("check.py") + "' '" + folder.at("pass.txt") + "'";
    std::string output;
    ASSERT_EQ(QuivraTesting::runCommand(command, output), 0) << "numpy is needed (python3-numpy): " << output;
    std::istringstream values(output);
    for (const auto& w : written)
    {
        double expected = 0.0;
        ASSERT_TRUE(values >> expected);
        EXPECT_NEAR(expected, w.second, 1e-6) << "at " << w.first;
    }
    double after = 0.0;
    ASSERT_TRUE(values >> after);
    EXPECT_NEAR(after, 0.5, 1e-6) << "the prior curve after the return";
}

// ---------------------------------------------------------------------------
// Preview

TEST_F(RecorderTest, AStoppedPreviewPunchWritesEachValueOverTheFillRangeAsOneStep)
{
    MAutomationTrackEvent* first = lane(100, {});
    MAutomationTrackEvent* second = lane(101, {});
    auto snapshots = new MAutomationSnapshotSet;
    recorder().setSnapshotSet(snapshots);
    // The test gives up its reference but goes on using the pointer below, which works because the
    // recorder holds its own.
    snapshots->releaseRef();
    recorder().setPreviewMode(true);
    recorder().setFillOnce(MAutomationRecorder::kFillLoop, true);
    transport.left = 2.0;
    transport.right = 6.0;
    transport.position = 3.0;
    node->value(0)->UIntValue::setNormalizedValue(0.25f, false);
    node->value(1)->UIntValue::setNormalizedValue(0.75f, false);
    // In preview mode a parameter change puts its lane into the preview list instead of writing,
    // so both lanes are collected here without a point.
    track->parameterChanged(3.0, node.get(), node->value(0));
    track->parameterChanged(3.0, node.get(), node->value(1));
    EXPECT_TRUE(first->getTrackFlags() & MAutomationTrackEvent::kInPreview);
    ASSERT_EQ(recorder().getPreviewTracks().size(), 2u);
    EXPECT_FALSE(first->hasPoints()) << "nothing written before the punch";

    // The loop fill spans the locators 2.0 and 6.0, so each lane gets its value at both ends
    // although the transport stands at 3.0. The punch also leaves preview mode and takes one
    // snapshot.
    EXPECT_TRUE(recorder().punchPreview(-1.0));
    EXPECT_FALSE(recorder().isPreviewMode());
    EXPECT_TRUE(recorder().getPreviewTracks().empty());
    EXPECT_FALSE(first->getTrackFlags() & MAutomationTrackEvent::kInPreview);
    EXPECT_TRUE(hasPoint(pointsOf(first), 2.0, 0.25f));
    EXPECT_TRUE(hasPoint(pointsOf(first), 6.0, 0.25f));
    EXPECT_TRUE(hasPoint(pointsOf(second), 2.0, 0.75f));
    EXPECT_EQ(history().countUndo(), 1);
    ASSERT_EQ(snapshots->count(), 1);
    EXPECT_EQ(std::u16string(snapshots->at(0)->getName().text16()), u"Punch 1");
    history().undo();
    EXPECT_FALSE(first->hasPoints());
    EXPECT_FALSE(second->hasPoints());
}

TEST_F(RecorderTest, PreviewRefusesLanesExcludedFromWritingAndNeedsPreviewMode)
{
    MAutomationTrackEvent* target = lane(100, {});
    EXPECT_FALSE(recorder().setPreview(target, true)) << "not in preview mode";
    recorder().setPreviewMode(true);
    recorder().setSuspended(MAutomationRecorder::kOthers, false, true);
    EXPECT_FALSE(recorder().setPreview(target, true));
    recorder().setSuspended(MAutomationRecorder::kOthers, false, false);
    // Set before the preview starts, because 0.3 is what setPreview stores as the old value. The
    // later 0.9 is the previewed one.
    node->value(0)->UIntValue::setNormalizedValue(0.3f, false);
    EXPECT_TRUE(recorder().setPreview(target, true));
    EXPECT_NE(target->find(MAutomationRecorder::kOldValueId), nullptr);

    // Suspending gives the old value back while the preview keeps the new one.
    node->value(0)->UIntValue::setNormalizedValue(0.9f, false);
    EXPECT_TRUE(recorder().setPreviewSuspended(true));
    // While the preview is suspended, this call puts the stored 0.3 back on the parameter. The 0.9
    // is kept aside and returns when the suspension ends.
    recorder().followPreviews(0.0);
    EXPECT_NEAR(node->value(0)->getNormalized(), 0.3f, 0.01f);
    EXPECT_TRUE(recorder().setPreviewSuspended(false));
    EXPECT_NEAR(node->value(0)->getNormalized(), 0.9f, 0.01f);

    // Leaving preview mode restores the value before it.
    recorder().setPreviewMode(false);
    EXPECT_NEAR(node->value(0)->getNormalized(), 0.3f, 0.01f);
    EXPECT_EQ(target->find(MAutomationRecorder::kOldValueId), nullptr);
    EXPECT_FALSE(recorder().punchPreview(-1.0)) << "no preview mode";
}

// ---------------------------------------------------------------------------
// Snapshots

std::u16string nameOf(MAutomationSnapshot* shot)
{
    return std::u16string(shot->getName().text16());
}

// New snapshots go to the front, so index 0 is the latest. The counter holds the number of the
// next punch: it starts at 1 and stands at 4 after three.
TEST(MAutomationSnapshotSet, PunchesAreNamedFromTheCounterNewestFirst)
{
    MAutomationSnapshotSet set;
    for (int32 i = 0; i < 3; ++i)
        set.addPunchSnapshot(new FAttributes, -1);
    ASSERT_EQ(set.count(), 3);
    EXPECT_EQ(nameOf(set.at(0)), u"Punch 3");
    EXPECT_EQ(nameOf(set.at(2)), u"Punch 1");
    EXPECT_EQ(set.getCounter(), 4);
    EXPECT_TRUE(set.at(0)->hasTime());
}

// Trimming removes the oldest unprotected snapshots until the maximum is met. With Punch 1
// protected and a maximum of 2, Punch 2 and Punch 3 go. Protected ones count towards the maximum.
// Zero and negative maxima mean no limit, which fits the stored default of -1.
TEST(MAutomationSnapshotSet, TrimKeepsProtectedSnapshotsAndIgnoresNonPositiveMaxima)
{
    const struct
    {
        int32 maximum;
        bool lastProtected;
        std::vector<const char16*> left;
    } cases[] = {
        {2, false, {u"Punch 4", u"Punch 3"}},
        {2, true, {u"Punch 4", u"Punch 1"}},
        {-1, false, {u"Punch 4", u"Punch 3", u"Punch 2", u"Punch 1"}},
        {0, false, {u"Punch 4", u"Punch 3", u"Punch 2", u"Punch 1"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.maximum);
        MAutomationSnapshotSet set;
        for (int32 i = 0; i < 4; ++i)
            set.addPunchSnapshot(nullptr, -1);
        // Index 3 is the oldest of the four, Punch 1, which would otherwise be the first to go.
        if (c.lastProtected) set.at(3)->setFlags(MAutomationSnapshot::kProtected);
        set.trim(c.maximum);
        std::vector<std::u16string> names;
        for (int32 i = 0; i < set.count(); ++i)
            names.push_back(nameOf(set.at(i)));
        ASSERT_EQ(names.size(), c.left.size());
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(names[i], c.left[i]);
    }
}

TEST(MAutomationSnapshotSet, StoresAndRestoresItsSnapshots)
{
    MAutomationSnapshotSet set;
    auto* data = new FAttributes;
    data->setInt("tag", 7);
    // Added first, so after the second punch the snapshot with data is at index 1 and the one
    // without at index 0.
    set.addPunchSnapshot(data, -1);
    set.addPunchSnapshot(nullptr, -1);
    FAttributes list;
    set.storeAttributes(list);
    EXPECT_EQ(list.getInt64Value("counter"), 3);

    FAttributes plain;
    set.at(0)->storeAttributes(plain);
    EXPECT_FALSE(plain.hasAttribute("data")) << "no data, no key";
    EXPECT_FALSE(plain.hasAttribute("flags")) << "flags 0, no key";

    MAutomationSnapshotSet back;
    back.restoreAttributes(list);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(nameOf(back.at(1)), u"Punch 1");
    ASSERT_NE(back.at(1)->getData(), nullptr);
    EXPECT_EQ(back.at(1)->getData()->getInt64Value("tag"), 7);
    EXPECT_EQ(back.getCounter(), 3);

    // The binary form carries the same.
    {
        FMemoryStream stream;
        {
            FNewArchive writer(&stream, true);
            ASSERT_TRUE(writer.writeObject(&set, true));
        }
        stream.rewind();
        FNewArchive reader(&stream, false);
        CmObject* read = reader.readObject("MAutomationSnapshotSet", true);
        ASSERT_NE(read, nullptr);
        auto* back = static_cast<MAutomationSnapshotSet*>(read);
        ASSERT_EQ(back->count(), 2);
        EXPECT_EQ(nameOf(back->at(0)), u"Punch 2");
        EXPECT_EQ(back->getCounter(), 3);
        read->release();
    }

    // Without "counter" it follows the count.
    FAttributes noCounter;
    for (int32 i = 0; i < 5; ++i)
    {
        MAutomationSnapshot shot;
        shot.setName(u"x");
        // The snapshot is a local of the loop, so the list gets a clone that outlives the round.
        noCounter.addListObject("shot", shot.clone(), true);
    }
    MAutomationSnapshotSet five;
    five.restoreAttributes(noCounter);
    EXPECT_EQ(five.count(), 5);
    // Without a stored counter the next number is the count plus one, here 5 + 1 = 6, so a new
    // punch does not repeat a number already reached by the count.
    EXPECT_EQ(five.getCounter(), 6);
}

} // namespace
