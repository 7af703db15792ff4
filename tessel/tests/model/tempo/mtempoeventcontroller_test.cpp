/*
 * Drives the controller that edits the tempo and function of one or more selected tempo events. A
 * test takes a value object from the controller, changes it and hands it back to applyValue(),
 * which either changes the whole selection in one undo step or refuses and leaves the map alone.
 * The fixture supplies three events of 100, 120 and 140 BPM, the last one reached by a ramp. The
 * last test checks that tempo events find this controller through the component registry.
 */
#include "model/tempo/mtempoeventcontroller.h"

#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/values/ufloatvalue.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ModelTesting;

namespace
{

struct InfoLine
{
    InfoLine()
    {
        project.setMap({{0, 100.f, 0}, {960, 120.f, 0}, {1920, 140.f, 1}});
        context = new MContext(project.root, project.tempoNode());
    }
    // The context goes first, while the project member is still alive.
    ~InfoLine() { context->releaseRef(); }
    InfoLine(const InfoLine&) = delete;
    InfoLine& operator=(const InfoLine&) = delete;

    MTempoEvent* at(int32 index) const { return project.tempo()->eventAt(index); }
    // To a thousandth of a BPM: tempi travel as single-precision seconds.
    std::vector<double> tempi() const
    {
        std::vector<double> out;
        for (int32 i = 0; i < project.tempo()->countEvents(); ++i)
            out.push_back(std::round(at(i)->getBpm() * 1000.0) / 1000.0);
        return out;
    }

    TempoProject project;
    MContext* context;
};

} // namespace

TEST(TempoEventController, RelativeChangesMoveEverySelectedTempoByTheReferencesStep)
{
    InfoLine line;
    // The reference is the first of the selection: the 120 BPM event.
    auto* controller = new MTempoEventController({line.at(1), line.at(0), line.at(2)}, line.context);
    // The value is not released by these tests; they release just the controller.
    auto* tempo = static_cast<UFloatValue*>(controller->getValue("tempo"));
    ASSERT_NE(tempo, nullptr);
    EXPECT_FLOAT_EQ(tempo->getFloat(), 120.f);
    EXPECT_EQ(controller->getValue("nothing"), nullptr);

    tempo->setFloat(130.f);
    // The step is a difference in BPM, not a ratio: 130 - 120 = +10 goes to each event, so 100
    // becomes 110 and not 108.3.
    ASSERT_TRUE(controller->applyValue(MTempoEventController::kTempoTag, tempo, true, u"Tempo"));
    EXPECT_EQ(line.tempi(), (std::vector<double>{110, 130, 150}));
    EXPECT_EQ(line.project.root->getActionHistory()->countUndo(), 1);
    ASSERT_TRUE(line.project.root->getActionHistory()->undo());
    EXPECT_EQ(line.tempi(), (std::vector<double>{100, 120, 140}));
    controller->releaseRef();
}

TEST(TempoEventController, OutOfRangeValuesAreRefusedAndChangeNothing)
{
    InfoLine line;
    auto* single = new MTempoEventController({line.at(2)}, line.context);
    auto* tempo = static_cast<UFloatValue*>(single->getValue("tempo"));
    UValue* function = single->getValue("function");
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->getValue(), 1);

    const struct
    {
        int32 tag;
        bool refused;
        // One column serves both tags: a tempo for kTempoTag, and for kFunctionTag 0 for a jump or
        // anything else for a ramp. 300 is already out of range, 299 is still accepted.
        float entered;
    } cases[] = {{MTempoEventController::kTempoTag, true, 300.f},
                 {MTempoEventController::kTempoTag, false, 299.f},
                 {MTempoEventController::kFunctionTag, false, 0.f}};
    for (const auto& c : cases)
    {
        bool refused = false;
        bool performed = false;
        tempo->setFloat(c.entered);
        function->setValue(static_cast<int32>(c.entered) == 0 ? 0 : 1);
        UValue* value = c.tag == MTempoEventController::kTempoTag ? static_cast<UValue*>(tempo) : function;
        // Either `refused` is set and null comes back, or a command comes back that the caller
        // must release. It is not carried out here, which is why the event still has 140 BPM
        // below.
        MCommand* command = single->makeCommand(c.tag, line.at(2), line.context, value, refused, performed,
                                                nullptr, nullptr, false);
        EXPECT_EQ(refused, c.refused) << c.entered;
        EXPECT_EQ(command == nullptr, c.refused) << c.entered;
        if (command) command->releaseRef();
    }
    tempo->setFloat(300.f);
    EXPECT_FALSE(single->applyValue(MTempoEventController::kTempoTag, tempo, false, u"Tempo"));
    EXPECT_FLOAT_EQ(line.at(2)->getBpm(), 140.f);

    // Relative steps that leave the range are refused for the whole selection.
    auto* several = new MTempoEventController({line.at(0), line.at(2)}, line.context);
    auto* step = static_cast<UFloatValue*>(several->getValue("tempo"));
    step->setFloat(261.f); // 140 + 161 reaches 301
    EXPECT_FALSE(several->applyValue(MTempoEventController::kTempoTag, step, true, u"Tempo"));
    EXPECT_EQ(line.tempi(), (std::vector<double>{100, 120, 140}));
    single->releaseRef();
    several->releaseRef();
}

TEST(TempoEventController, RegisteredForSingleAndMultipleTempoEvents)
{
    // The registry has to be filled before getController() can find the class.
    FInitializer::runAll();
    InfoLine line;
    CmObject* made = line.at(0)->getController();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("MTempoEventController"));
    made->releaseRef();
    FComponentRegistry* registry = FComponentRegistry::instance();
    for (const char* category : {"EventController", "MultiEventController"})
    {
        FComponentDescription* description = registry->findDescription(category, "MTempoEvent");
        ASSERT_NE(description, nullptr) << category;
    }
}
