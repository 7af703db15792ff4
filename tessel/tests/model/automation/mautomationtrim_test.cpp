// Trim lanes: the control's distance from its centre shifts the existing
// automation in the parameter's plain units, ends at a zero crossing when
// asked, is clipped into range, and leaves trim while a project is stored.

#include "model/automation/mautomationrecorder.h"

#include "base/actions/gactionprocessor.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmacrocommand.h"
#include "support/modeltesting.h"

#include "mautomationtracktesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace AutomationTesting;
using namespace ModelTesting;

namespace
{

// A volume in decibels: plain = 20 log10(normalised), the category "volume".
class VolumeDevice : public TestDeviceNode
{
public:
    VolumeDevice() : TestDeviceNode("Channel", 2, PDeviceNode::kAutomationOwner) {}
    double normalizedToPlain(int32 /*tag*/, double value) override
    {
        // The floor of 1e-6 keeps zero away from the logarithm, so a normalised 0 reads as -120
        // dB.
        return 20.0 * std::log10(std::max(value, 1e-6));
    }
    double plainToNormalized(int32 /*tag*/, double value) override { return std::pow(10.0, value / 20.0); }
    // Tag 100 is the volume; the second parameter, 101, has an empty category.
    FString getParameterCategory(int32 tag) override { return FString(tag == 100 ? "volume" : ""); }
    bool isWriteEnabled() const override { return true; }
};

class TrimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder is one instance shared by all tests, so state left by an earlier test is
        // dropped before the transport is exchanged.
        MAutomationRecorder::instance().reset();
        // The scripted transport is a member of the fixture and dies with it, so the former one is
        // kept for TearDown to put back.
        previous = MAutomationRecorder::setTransport(&transport);
        track = new MAutomationTrack(nullptr, PConnectionInfo());
        ASSERT_TRUE(track->setConnectedObject(&device));
        node = new MAutomationNode(track);
        // From here the track lives through the node, and the raw pointer is good for as long as
        // the node is.
        track->releaseRef();
        track->setWrite(true);
        lane = node->createTrackEvent(100, &device);
        ASSERT_NE(lane, nullptr);
        // Clears what the setup may have recorded, so that countUndo in a test counts that test's
        // own steps.
        MCommand::getGlobalHistory()->clear();
    }
    void TearDown() override
    {
        // The recorder and the history are emptied while the lane and its points still exist, and
        // the node is released after that.
        MAutomationRecorder::instance().reset();
        MCommand::getGlobalHistory()->clear();
        node->invalidateContexts();
        node->releaseRef();
        MAutomationRecorder::setTransport(previous);
    }
    // Writes the same points twice: as events in the lane's point list, which the edits change,
    // and as the curve the lane plays. Values are taken as given, so a test can place a point
    // above 1.
    void points(const std::vector<std::pair<double, float>>& list)
    {
        std::vector<PAutomationPoint> curve;
        for (const auto& [time, value] : list)
        {
            Tree::insert(lane->getPointList(), new MParamEvent(time, value, false));
            curve.push_back({time, value, PAutomationPoint::kRamp});
        }
        lane->setCurve(makeCurve(100, curve));
    }
    float valueAt(double time)
    {
        MDataNode* list = lane->getPointList();
        for (int32 i = 0; i < list->count(); ++i)
        {
            auto* p = static_cast<MParamEvent*>(list->eventAt(i));
            if (std::fabs(p->getStart() - time) < 1e-6) return p->getParamValue();
        }
        // No normalised value is negative, so a missing point fails the caller's comparison
        // instead of passing for a real value.
        return -1.0f;
    }

    ScriptedTransport transport;
    IRecorderTransport* previous = nullptr;
    VolumeDevice device;
    MAutomationTrack* track = nullptr;
    MAutomationNode* node = nullptr;
    MAutomationTrackEvent* lane = nullptr;
};

TEST_F(TrimTest, ALaneEntersTrimAtTheCentreAndLeavesWithItsOldValue)
{
    ReportingValue* volume = device.value(0);
    // The qualified call sets the control without telling the automation link, so no edit is
    // reported before trim begins.
    volume->UIntValue::setNormalizedValue(0.3f, false);
    MAutomationRecorder::instance().setTrim(lane, true);
    EXPECT_TRUE(lane->getTrackFlags() & MAutomationTrackEvent::kTrim);
    EXPECT_TRUE(volume->getFlags() & UValue::kState4);
    // Entering trim moves the control from 0.3 to the centre, since its distance from 0.5 now
    // stands for the shift. The 0.3 has to be remembered for the way out.
    EXPECT_NEAR(volume->getNormalized(), 0.5f, 0.01f);
    MAutomationRecorder::instance().setTrim(lane, false);
    EXPECT_FALSE(lane->getTrackFlags() & MAutomationTrackEvent::kTrim);
    EXPECT_FALSE(volume->getFlags() & UValue::kState4);
    EXPECT_NEAR(volume->getNormalized(), 0.3f, 0.01f) << "no automation to follow: the old value back";

    // A switch never trims.
    volume->setKind(1);
    MAutomationRecorder::instance().setTrim(lane, true);
    EXPECT_FALSE(lane->getTrackFlags() & MAutomationTrackEvent::kTrim);
    volume->setKind(2);
}

TEST_F(TrimTest, StoringAProjectTakesLanesOutOfTrimUntilTheNextIdle)
{
    node->setAutomationMode(MAutomationNode::kTrimMode);
    node->refreshContent();
    // This is the value that projectWillSave must bring back, so it is set before updateTrimTracks
    // centres the control.
    device.value(0)->UIntValue::setNormalizedValue(0.3f, false);
    MAutomationRecorder& recorder = MAutomationRecorder::instance();
    recorder.updateTrimTracks();
    ASSERT_EQ(recorder.getTrimTracks().size(), 1u);
    recorder.projectWillSave(nullptr);
    EXPECT_TRUE(recorder.getTrimTracks().empty());
    EXPECT_NEAR(device.value(0)->getNormalized(), 0.3f, 0.01f) << "the true value is stored";
    EXPECT_TRUE(recorder.isTrimUpdatePending());
    // The pending update is carried out here: the lane goes back into trim and its control back to
    // the centre.
    recorder.onIdle();
    EXPECT_EQ(recorder.getTrimTracks().size(), 1u);
    EXPECT_NEAR(device.value(0)->getNormalized(), 0.5f, 0.01f);
}

TEST_F(TrimTest, AStoppedTrimBetweenEqualLocatorsOnlyCentresTheControl)
{
    points({{0.0, 0.5f}, {4.0, 0.5f}});
    MAutomationRecorder::instance().setTrim(lane, true);
    // Equal locators span no time, so the control's move to 0.7 has nothing to shift. trimRange
    // returns false, centres the control and leaves no write state open.
    transport.left = transport.right = 2.0;
    device.value(0)->UIntValue::setNormalizedValue(0.7f, false);
    EXPECT_FALSE(MAutomationRecorder::instance().trimRange(lane, device.value(0), true));
    EXPECT_NEAR(device.value(0)->getNormalized(), 0.5f, 0.01f);
    EXPECT_EQ(lane->getWriteState(), nullptr);
}

TEST_F(TrimTest, TrimmingUpByThreeDecibelsMovesLaterPointsByThreeDecibels)
{
    points({{0.0, 0.25f}, {4.0, 0.25f}, {6.0, 0.5f}});
    MAutomationRecorder& recorder = MAutomationRecorder::instance();
    recorder.setTrim(lane, true);
    transport.running = true;
    // Three decibels above the centre is 0.5 * 1.4125 = 0.706, which the parameter holds as 0.71.
    // The real shift is therefore 20 log10(0.71 / 0.5), about 3.046 dB, and the points are checked
    // against that rather than against 3.
    const auto up = static_cast<float>(0.5 * std::pow(10.0, 3.0 / 20.0));
    device.value(0)->UIntValue::setNormalizedValue(up, false);
    // The pass starts at 2.0, between the points at 0.0 and 4.0. The later ones are scaled by
    // 1.42: 0.25 becomes 0.355 and 0.5 becomes 0.71.
    ASSERT_TRUE(recorder.writeTrim(lane, 2.0, device.value(0), true, false));
    auto decibels = [&](float v) { return 20.0 * std::log10(v); };
    // About 3 dB: the parameter holds whole percent.
    const double shift = decibels(device.value(0)->getNormalized()) - decibels(0.5f);
    EXPECT_NEAR(shift, 3.0, 0.05);
    EXPECT_NEAR(decibels(valueAt(4.0)) - decibels(0.25f), shift, 1e-4);
    EXPECT_NEAR(decibels(valueAt(6.0)) - decibels(0.5f), shift, 1e-4);
    EXPECT_NEAR(valueAt(0.0), 0.25f, 1e-6) << "before the trim nothing moves";

    // Crossing zero with cross asked for ends the pass.
    device.value(0)->UIntValue::setNormalizedValue(0.4f, false);
    // The control was above the centre at 0.71 and is now below it at 0.4, so its distance has
    // changed sign. The last argument asks for the pass to end there, and both writes together
    // leave one undo step.
    EXPECT_TRUE(recorder.writeTrim(lane, 3.0, device.value(0), true, true));
    EXPECT_EQ(lane->getWriteState(), nullptr);
    EXPECT_EQ(MCommand::getGlobalHistory()->countUndo(), 1);
    MCommand::getGlobalHistory()->undo();
    EXPECT_NEAR(valueAt(4.0), 0.25f, 1e-6) << "undo gives the old curve back";
    EXPECT_NEAR(valueAt(6.0), 0.5f, 1e-6);
}

TEST_F(TrimTest, PointsPushedOutOfRangeAreClippedWithExactCrossings)
{
    points({{0.0, 0.5f}, {1.0, 1.2f}, {2.0, 1.2f}, {3.0, 0.5f}});
    // clipTrimmedCurve hands back a command that the caller performs and releases, or null when no
    // point needs clipping.
    MMacroCommand* clip = MAutomationRecorder::instance().clipTrimmedCurve(lane, 0.0);
    ASSERT_NE(clip, nullptr);
    MCommand::perform(clip);
    // The curve climbs from 0.5 to 1.2 within one unit of time, so it meets 1.0 after 0.5 / 0.7,
    // about 0.714. The way down mirrors this, at about 2.286. Without points at these crossings,
    // pulling 1.2 down to 1.0 would also change the slope of both ramps.
    const double in = 0.5 / 0.7;
    EXPECT_NEAR(valueAt(in), 1.0f, 1e-6) << "crossing on the way up";
    EXPECT_NEAR(valueAt(3.0 - in), 1.0f, 1e-6) << "crossing on the way down";
    EXPECT_NEAR(valueAt(1.0), 1.0f, 1e-6);
    EXPECT_NEAR(valueAt(2.0), 1.0f, 1e-6);
    clip->releaseRef();
    EXPECT_EQ(MAutomationRecorder::instance().clipTrimmedCurve(lane, 0.0), nullptr) << "all inside now";
}

} // namespace
