// The info line of automation points: relative edits in the parameter's own
// units over every selected point, end-point marks, and the parameter's name.

#include "model/automation/mparameventcontroller.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/values/uvalue.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mcommand.h"
#include "support/modeltesting.h"

#include "mautomationtracktesting.h"

#include <gtest/gtest.h>

#include <string>

using namespace AutomationTesting;
using namespace ModelTesting;

namespace
{

// Plain values 0 to 100, named parameters.
class PercentDevice : public TestDeviceNode
{
public:
    PercentDevice() : TestDeviceNode("Device", 2, PDeviceNode::kAutomationOwner) {}
    double normalizedToPlain(int32 /*tag*/, double value) override { return value * 100.0; }
    double plainToNormalized(int32 /*tag*/, double value) override { return value / 100.0; }
    // Tag 101 is refused here, and the controller must then show its own text instead of a name.
    bool getParameterName(int32 tag, Veltraxon::String& out) override
    {
        if (tag != 100) return false;
        out.assign(u"Level");
        return true;
    }
};

class ParamControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        track = new MAutomationTrack(nullptr, PConnectionInfo());
        ASSERT_TRUE(track->setConnectedObject(&device));
        MCommand::getGlobalHistory()->clear();
    }
    void TearDown() override
    {
        // The history goes first, while the points its commands work on still exist. Each lane
        // then leaves the track before its reference is dropped, and the track lets go of the
        // device before it is released itself.
        MCommand::getGlobalHistory()->clear();
        for (MAutomationTrackEvent* lane : lanes)
        {
            track->removeTrackOfTag(lane);
            lane->releaseRef();
        }
        track->resetConnection();
        track->releaseRef();
    }
    // Makes a lane with points at 1.0, 2.0, 3.0 and so on and returns them in that order. The
    // point list owns them, so the pointers are good until TearDown releases the lane.
    std::vector<MEvent*> lane(int32 tag, const std::vector<std::pair<float, bool>>& values)
    {
        auto* made = new MAutomationTrackEvent(track, tag);
        track->addTrackOfTag(made);
        lanes.push_back(made);
        std::vector<MEvent*> out;
        double time = 1.0;
        for (const auto& [value, end] : values)
        {
            auto* point = new MParamEvent(time, value, end);
            Tree::insert(made->getPointList(), point);
            out.push_back(point);
            time += 1.0;
        }
        return out;
    }
    static float valueOf(MEvent* event) { return static_cast<MParamEvent*>(event)->getParamValue(); }

    PercentDevice device;
    MAutomationTrack* track = nullptr;
    std::vector<MAutomationTrackEvent*> lanes;
};

TEST_F(ParamControllerTest, ARelativeEditKeepsEveryPointInsideTheRange)
{
    const std::vector<MEvent*> selection = lane(100, {{0.1f, false}, {0.5f, false}, {0.9f, false}});
    auto* controller = new MParamEventController(selection, nullptr);
    UValue* value = controller->getValue("value");
    ASSERT_NE(value, nullptr);
    // With several points selected the controller shows the first one's value, and an edit is
    // measured from there.
    EXPECT_FLOAT_EQ(value->getNormalized(), 0.1f);
    // The first would become 30: delta 20, cut to 10 by the point at 90. The
    // value's change runs the edit.
    value->setNormalizedValue(0.3f, true);
    EXPECT_NEAR(valueOf(selection[0]), 0.2f, 1e-6);
    EXPECT_NEAR(valueOf(selection[1]), 0.6f, 1e-6);
    EXPECT_NEAR(valueOf(selection[2]), 1.0f, 1e-6);
    GActionProcessor* history = MCommand::getGlobalHistory();
    // Three points moved, yet there is one undo step for the whole selection.
    ASSERT_EQ(history->countUndo(), 1);
    EXPECT_EQ(std::u16string(history->getUndoAction()->getTitle().text16()), u"Set Automation Value");

    // No change: no command, the history untouched.
    value->setNormalizedValue(0.2f, true);
    EXPECT_EQ(history->countUndo(), 1);
    // The first point already stands at 0.2, so the difference is 0. Called directly, the edit
    // reports with false that it had nothing to do.
    EXPECT_FALSE(controller->applyPointValue());
    controller->releaseRef();
}

TEST_F(ParamControllerTest, TheEndPointSwitchChangesOnlyThePointsThatDiffer)
{
    const std::vector<MEvent*> selection = lane(100, {{0.1f, true}, {0.5f, false}, {0.9f, false}});
    auto* controller = new MParamEventController(selection, nullptr);
    UValue* mark = controller->getValue("isEndPoint");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->getValue(), 1);
    // The switch already shows 1, taken from the first point. Setting 1 again still has to run the
    // edit, because the other two points differ.
    mark->setValue(1);
    for (MEvent* event : selection)
        EXPECT_TRUE(static_cast<MParamEvent*>(event)->isEndPoint());
    GActionProcessor* history = MCommand::getGlobalHistory();
    ASSERT_EQ(history->countUndo(), 1);
    EXPECT_EQ(std::u16string(history->getUndoAction()->getTitle().text16()),
              u"Set Automation Terminator State");
    history->undo();
    // The command left this point out, so undoing it cannot clear a mark that was there before the
    // edit.
    EXPECT_TRUE(static_cast<MParamEvent*>(selection[0])->isEndPoint()) << "it was one before";
    EXPECT_FALSE(static_cast<MParamEvent*>(selection[1])->isEndPoint());
    controller->releaseRef();
}

TEST_F(ParamControllerTest, TheNameComesFromTheDeviceOrSaysThereIsNoObject)
{
    const struct
    {
        int32 tag;
        const char16* name;
    } cases[] = {{100, u"Level"}, {101, u"No Automation Object"}};
    for (const auto& c : cases)
    {
        // Each case adds a lane of its own to the track; all of them stay until TearDown.
        auto* controller = new MParamEventController(lane(c.tag, {{0.5f, false}}), nullptr);
        auto* name = static_cast<UStringValue*>(controller->getValue("type"));
        ASSERT_NE(name, nullptr);
        Veltraxon::String text(name->getString());
        // text16 is read after the conversion, so the comparison works on wide text whatever form
        // the string arrived in.
        text.toWideString();
        EXPECT_EQ(std::u16string(text.text16()), c.name);
        EXPECT_EQ(std::string(controller->getTemplateName()), "AutomationInfoView");
        EXPECT_FALSE(controller->getFlag("toggleType")) << "a float value of 0 to 1";
        controller->releaseRef();
    }
}

} // namespace
