// The info line of transpose events: what the value shows, which entries it
// refuses (alone and as a step of several events), the one undo step an edit
// makes and how edits of one event unite, and the locked track.

#include "model/tempo/mtransposeeventcontroller.h"

#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "model/contexts/mcontext.h"
#include "model/tempo/mtransposetrackevent.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ModelTesting;

namespace
{

// A project with a transpose track of events at 0, 960 and 1920, and the
// context of the track's events.
struct TransposeInfoLine : TempoProject
{
    // The value at index i lands at i * 960 and stays reachable as events[i], so the tests address
    // events by their place in the list: {0, 20, 7} puts 20 at 960.
    explicit TransposeInfoLine(std::vector<int16> values)
    {
        track = new MTransposeTrackEvent(root, u"Transpose Track");
        Tree::insert(root->getChildNode(), track);
        double position = 0.0;
        for (int16 value : values)
        {
            auto* event = new MTransposeEvent(value);
            event->setStart(position);
            position += 960.0;
            MAccessor* accessor = track->getChildNode()->createAccessor(MAccessor::kWrite);
            // Checked with EXPECT because the fatal ASSERT macros of gtest contain a return that
            // does not compile in a constructor.
            EXPECT_TRUE(accessor->insert(event));
            accessor->releaseRef();
            events.push_back(event);
        }
        rootContext = new MContext(root);
        context = new MContext(*rootContext, track);
    }
    ~TransposeInfoLine()
    {
        // Released in reverse order of creation, since context was built from rootContext. This
        // body runs before the base destructor, so the project still exists when the contexts go.
        context->releaseRef();
        rootContext->releaseRef();
    }
    // Reads the events themselves, in the order of construction and whether selected or not, so
    // one comparison also shows that unselected events kept their values.
    std::vector<int16> values() const
    {
        std::vector<int16> out;
        for (MTransposeEvent* event : events)
            out.push_back(event->getTransposeValue());
        return out;
    }
    GActionProcessor* history() const { return root->getActionHistory(); }

    MTransposeTrackEvent* track = nullptr;
    std::vector<MTransposeEvent*> events;
    MContext* rootContext = nullptr;
    MContext* context = nullptr;
};

} // namespace

TEST(TransposeEventController, OneEventTakesEveryValueOfItsRangeAndRefusesTheRest)
{
    struct Case
    {
        int32 entered;
        bool refused;
    };
    // Both limits belong to the range: 24 and -24 are taken, 25 and -25 refused. Zero is in the
    // list as an ordinary value, which must also replace the 5.
    for (const Case& c :
         {Case{30, true}, Case{25, true}, Case{24, false}, Case{-24, false}, Case{-25, true}, Case{0, false}})
    {
        SCOPED_TRACE(c.entered);
        // A new project for each case, so that the event starts at 5 and the undo count at zero.
        TransposeInfoLine line({5});
        auto* controller = new MTransposeEventController({line.events[0]}, line.context);
        UValue* value = controller->getValue("value");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->getValue(), 5);
        EXPECT_EQ(value->getMin(), -24);
        EXPECT_EQ(value->getMax(), 24);

        // The caller's out-of-range flag, asked directly: a plain value of
        // its own range carries any number.
        UIntValue entered(-100, 100);
        entered.setValue(c.entered);
        bool refused = false, performed = false;
        // The command is only made and released, never run, so the value and the undo count
        // checked further down come from applyValue alone. With no reference event, the entered
        // number is taken as the new value itself.
        MCommand* command =
            controller->makeCommand(MTransposeEventController::kValueTag, line.events[0], line.context,
                                    &entered, refused, performed, nullptr, nullptr, false);
        EXPECT_EQ(refused, c.refused);
        // A refusal gives both the flag and a null command; an accepted value gives a command that
        // the caller must release.
        EXPECT_EQ(command == nullptr, c.refused);
        if (command) command->releaseRef();
        // The same entry goes through the whole edit. Entering 24 answers true, leaves {24} and
        // one undo step; entering 30 answers false, leaves {5} and no step.
        EXPECT_EQ(controller->applyValue(MTransposeEventController::kValueTag, &entered, false,
                                         controller->getActionText(MTransposeEventController::kValueTag)),
                  !c.refused);
        EXPECT_EQ(line.values(), (std::vector<int16>{int16(c.refused ? 5 : c.entered)}));
        EXPECT_EQ(line.history()->countUndo(), c.refused ? 0 : 1);
        controller->releaseRef();
    }
}

TEST(TransposeEventController, SeveralEventsMoveByTheShownEventsStepOrNotAtAll)
{
    // The shown event (the first selected) is at 0, the other at +20.
    TransposeInfoLine line({0, 20, 7});
    auto* controller = new MTransposeEventController({line.events[0], line.events[1]}, line.context);
    UValue* value = controller->getValue("value");
    ASSERT_NE(value, nullptr);

    // +10 takes the second event to +30: the whole edit is refused and the
    // field shows the shown event again.
    value->editValue(10);
    EXPECT_EQ(line.values(), (std::vector<int16>{0, 20, 7}));
    EXPECT_EQ(value->getValue(), 0);
    EXPECT_EQ(line.history()->countUndo(), 0);

    // +4 fits both: one step for the selection, the unselected event stays.
    value->editValue(4);
    // The step is 4 - 0 = 4, so the second event goes to 20 + 4 = 24, exactly the upper limit and
    // still accepted.
    EXPECT_EQ(line.values(), (std::vector<int16>{4, 24, 7}));
    // Fatal on failure, because the next line reads the title of that undo action.
    ASSERT_EQ(line.history()->countUndo(), 1);
    EXPECT_EQ(std::u16string(line.history()->getUndoAction()->getTitle().text16()), u"Set Transpose");
    ASSERT_TRUE(line.history()->undo());
    EXPECT_EQ(line.values(), (std::vector<int16>{0, 20, 7}));

    // The reference given directly: an event that is the reference takes
    // the value as entered.
    UIntValue entered(-100, 100);
    entered.setValue(-3);
    bool refused = false, performed = false;
    // The third event holds 7 and is both target and reference. The result has to be the entered
    // -3, not 7 - 3 = 4.
    MCommand* own =
        controller->makeCommand(MTransposeEventController::kValueTag, line.events[2], line.context, &entered,
                                refused, performed, line.events[2], line.context, true);
    ASSERT_NE(own, nullptr);
    // Run by hand instead of through an edit of the value, so the test keeps its reference and
    // releases it afterwards.
    own->doIt();
    EXPECT_EQ(line.events[2]->getTransposeValue(), -3);
    own->releaseRef();
    controller->releaseRef();
}

TEST(TransposeEventController, EditsOfOneEventUniteIntoOneStep)
{
    TransposeInfoLine line({0, 2});
    // This constructor takes one event and no context, so setContext has to come before the value
    // is edited.
    auto* controller = new MTransposeEventController(line.events[0]);
    controller->setContext(line.context);
    UValue* value = controller->getValue("value");
    for (int32 entered : {3, 5, 7})
        value->editValue(entered);
    EXPECT_EQ(line.values(), (std::vector<int16>{7, 2}));
    EXPECT_EQ(line.history()->countUndo(), 1);
    // One undo goes back to the 0 held before the first entry, not to the 5 held before the last;
    // the neighbour at 2 is never touched.
    ASSERT_TRUE(line.history()->undo());
    EXPECT_EQ(line.values(), (std::vector<int16>{0, 2}));
    controller->releaseRef();
}

TEST(TransposeEventController, ALockedTrackShowsTheValueButTakesNoEdit)
{
    TransposeInfoLine line({6});
    // Locked before the controller is built, so the value has to come up disabled from the start.
    line.track->setTrackLocked(true);
    auto* controller = new MTransposeEventController({line.events[0]}, line.context);
    UValue* value = controller->getValue("value");
    EXPECT_EQ(value->getValue(), 6);
    EXPECT_FALSE(value->isEnabled());
    UIntValue entered(-100, 100);
    entered.setValue(2);
    bool refused = false, performed = false;
    EXPECT_EQ(controller->makeCommand(MTransposeEventController::kValueTag, line.events[0], line.context,
                                      &entered, refused, performed, nullptr, nullptr, false),
              nullptr);
    // Null without the refused flag tells a locked track from an entry out of range; the entered 2
    // would have been a valid value.
    EXPECT_FALSE(refused);
    line.track->setTrackLocked(false);
    // The controller is told to refresh after the unlocking; the test does not rely on the value
    // enabling itself.
    controller->updateValue(MEventInfoController::kUpdateAllTag, line.events[0], line.context);
    EXPECT_TRUE(value->isEnabled());
    controller->releaseRef();
}

TEST(TransposeEventController, TheRegistrationsGiveTheInfoLineOfTransposeEvents)
{
    // Has to run before the registry is asked, so that the controller registrations are in place.
    FInitializer::runAll();
    TransposeInfoLine line({1});
    FComponentRegistry* registry = FComponentRegistry::instance();
    CmObject* single = registry->createComponent(static_cast<CmObject*>(line.events[0]), "EventController",
                                                 "MTransposeEvent");
    ASSERT_NE(single, nullptr);
    // Fatal on failure, because the static_cast that follows makes no check of its own.
    ASSERT_TRUE(single->isA("MTransposeEventController"));
    auto* bound = static_cast<MTransposeEventController*>(single);
    EXPECT_EQ(bound->getEvent(), line.events[0]);
    EXPECT_FALSE(bound->isSelectionMode());
    EXPECT_EQ(std::string(bound->getViewName().text8()), "TransposeInfoView");
    single->releaseRef();

    // The same event and class name as before; the category alone decides that the controller
    // works on a selection.
    CmObject* multi = registry->createComponent(static_cast<CmObject*>(line.events[0]),
                                                "MultiEventController", "MTransposeEvent");
    ASSERT_NE(multi, nullptr);
    EXPECT_TRUE(static_cast<MTransposeEventController*>(multi)->isSelectionMode());
    multi->releaseRef();

    // Not for other events.
    MTransposeTrackEvent other(line.root, u"Other");
    // Category and name are those that succeeded above, so the null answer depends on the object
    // handed in, here a track instead of one of its events.
    EXPECT_EQ(registry->createComponent(static_cast<CmObject*>(&other), "EventController", "MTransposeEvent"),
              nullptr);
}
