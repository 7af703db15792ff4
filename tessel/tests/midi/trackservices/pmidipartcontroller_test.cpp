/*
 * Checks the commands that change a MIDI part's root key, quantize and swing, and the info line
 * fields that issue them. The first test runs commands by hand through MCommand::perform and
 * performUndo. The later ones edit a controller's named values, and the edit travels from the
 * field to the selected parts and ends as an action in the root's undo history. PartInfoProject
 * builds the arrangement they share. A field is set to notify immediately before it is edited,
 * since the parts are read right after the edit.
 */
#include "midi/trackservices/pmidipartcontroller.h"

#include "../model/midiparttesting.h"
#include "tessel/tests/model/support/testeditunit.h"

#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentregistry.h"
#include "base/values/uvalue.h"
#include "model/contexts/mcontext.h"

#include "midi/model/mmidipartevent.h"
#include "model/quantize/mgridquantize.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace MidiPartTesting;

// Each command sets its value, undo brings the old one back; a part without
// quantize settings stays untouched.
TEST(MidiPartController, RootKeyQuantizeAndSwingCommandsUndo)
{
    PartTree tree;
    auto* part = new MMidiPartEvent;
    insert(tree.lane, part);
    MGridQuantize* settings = part->getQuantize();
    ASSERT_NE(settings, nullptr);
    const int16 grid = settings->getGrid();
    const int16 type = settings->getType();
    const double swing = settings->getSwing();

    // A fresh part holds -1 as its root key, so undo has to bring back -1 and not 0, which would
    // be a key as well.
    MCommand* rootKey = PMidiPartController::makeRootKeyCommand(part, tree.lane, 4);
    MCommand::perform(rootKey);
    EXPECT_EQ(part->getRootKey(), 4);
    MCommand::performUndo(rootKey);
    EXPECT_EQ(part->getRootKey(), -1);
    rootKey->releaseRef();

    // Starting from the part's own grid makes the new one differ whatever the default is. The sum
    // is an int, hence the cast back to int16.
    MCommand* quantize = PMidiPartController::makeQuantizeCommand(part, tree.lane, int16(grid + 2),
                                                                  MGridQuantize::kTriplet, 5);
    MCommand::perform(quantize);
    EXPECT_EQ(settings->getGrid(), grid + 2);
    EXPECT_EQ(settings->getType(), MGridQuantize::kTriplet);
    EXPECT_EQ(settings->getTuplet(), 5);
    MCommand::performUndo(quantize);
    EXPECT_EQ(settings->getGrid(), grid);
    EXPECT_EQ(settings->getType(), type);
    // The same command object is performed again after its undo, so it must keep the new values as
    // well as the old ones.
    MCommand::perform(quantize);
    EXPECT_EQ(settings->getGrid(), grid + 2);
    quantize->releaseRef();

    MCommand* swung = PMidiPartController::makeSwingCommand(part, tree.lane, 0.4);
    MCommand::perform(swung);
    EXPECT_DOUBLE_EQ(settings->getSwing(), 0.4);
    MCommand::performUndo(swung);
    EXPECT_DOUBLE_EQ(settings->getSwing(), swing);
    swung->releaseRef();

    // Without a part there is no command at all, so a caller has to test the result before
    // performing it.
    EXPECT_EQ(PMidiPartController::makeSwingCommand(nullptr, tree.lane, 0.4), nullptr);
}

// ---------------------------------------------------------------------------
// The info line of MIDI parts

namespace
{

// Two MIDI parts in an arrangement whose edit unit shows them selected.
struct PartInfoProject
{
    PartInfoProject() : unit(tree.root)
    {
        // The root gets the address of a fixture member, so the destructor takes it back out.
        tree.root->tempo = &tempo;
        // A clock that moves on, so that no two edits unite.
        tree.root->testHistory->setClock(+[]
                                         {
                                             // The counter is static because a function pointer
                                             // can carry no captures. It runs on through all
                                             // projects of the process and adds 10000 at each
                                             // reading.
                                             static int64 now = 0;
                                             return now += 10000;
                                         });
        for (int i = 0; i < 2; ++i)
        {
            auto* part = new MMidiPartEvent(u"Part", TTimeDomain());
            part->setLength(4.0);
            insert(tree.lane, part);
            parts.push_back(part);
        }
        context = MContext::createContext(tree.lane);
        unit.firstContext = context;
    }
    ~PartInfoProject()
    {
        // Gives back the reference from createContext while the tree is still there; members are
        // destroyed after this body.
        context->releaseRef();
        tree.root->tempo = nullptr;
    }
    // A copy would release the same context a second time, and its root would point to the tempo
    // of the first.
    PartInfoProject(const PartInfoProject&) = delete;
    PartInfoProject& operator=(const PartInfoProject&) = delete;

    // The caller owns the controller and releases it before the project goes, since it was given
    // pointers to the project's parts and edit unit.
    PMidiPartController* selectAll()
    {
        auto* controller = new PMidiPartController;
        controller->setSelection(&parts, &unit);
        return controller;
    }
    // The cast is unchecked; it holds because the constructor puts nothing but MMidiPartEvent into
    // the list.
    MMidiPartEvent* part(int i) const { return static_cast<MMidiPartEvent*>(parts[static_cast<size_t>(i)]); }
    int32 undoCount() const { return tree.root->testHistory->countUndo(); }
    std::u16string lastUndo() const
    {
        return std::u16string(tree.root->testHistory->getUndoAction()->getTitle().text16());
    }

    // Declaration order matters here: tempo comes before tree and so outlives it, and unit is
    // built from tree.root and so comes after tree.
    FixedTempo tempo{120.0};
    PartTree tree;
    std::vector<MEvent*> parts;
    MContext* context = nullptr;
    ModelTesting::TestEditUnit unit;
};

} // namespace

// The controllers of a MIDI part are this one, with its own view.
TEST(MidiPartInfoLine, TheMidiPartsControllersAreRegisteredWithTheirView)
{
    ASSERT_TRUE(PMidiPartController::registerControllers());
    auto* part = new MMidiPartEvent(u"Part", TTimeDomain());
    for (const char* category : {"EventController", "MultiEventController"})
    {
        SCOPED_TRACE(category);
        CmObject* made = FComponentRegistry::instance()->createComponentByClass(part, category);
        ASSERT_NE(made, nullptr);
        // Asserted rather than expected, because the static_cast below relies on it.
        ASSERT_TRUE(made->isA("PMidiPartController"));
        auto* controller = static_cast<PMidiPartController*>(made);
        EXPECT_STREQ(controller->getViewName().text8(), "MidiPartInfoView");
        // The same class serves both categories; the one made for several events is in selection
        // mode.
        EXPECT_EQ(controller->isSelectionMode(), std::string(category) == "MultiEventController");
        made->releaseRef();
    }
    part->releaseRef();
}

// Each of the part's own fields sets every selected part in one undo step
// under its title; "Free" frees the grid and a grid entry quantizes again.
TEST(MidiPartInfoLine, RootKeyQuantizeAndSwingGoToEverySelectedPart)
{
    struct Case
    {
        const char* field;
        int32 typed;
        const char16* title;
        std::function<bool(MMidiPartEvent*)> holds;
    };
    // What is typed is not what the part stores: quantize entry 3 gives grid 5, and a swing of 40
    // is a percentage stored as 0.4.
    const Case cases[] = {
        {"rootkey", 4, u"Root Key", [](MMidiPartEvent* p) { return p->getRootKey() == 4; }},
        {"quantize", 3, u"Quantize",
         [](MMidiPartEvent* p) { return p->getQuantize()->getGrid() == 5 && !p->getQuantize()->isUnquantized(); }},
        {"quantize", PMidiPartController::kFreeQuantize, u"Quantize",
         [](MMidiPartEvent* p) { return p->getQuantize()->isUnquantized(); }},
        {"swing", 40, u"Swing", [](MMidiPartEvent* p) { return p->getQuantize()->getSwing() == 0.4; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.typed));
        // A new project for each case keeps the undo count at exactly 1 for the edit under test.
        PartInfoProject project;
        PMidiPartController* controller = project.selectAll();
        UValue* field = controller->getValue(c.field);
        ASSERT_NE(field, nullptr);
        EXPECT_FALSE(field->isDisplayOnly()) << "the field takes edits";
        field->setImmediateNotify(true);
        field->editValue(c.typed);
        EXPECT_TRUE(c.holds(project.part(0)));
        EXPECT_TRUE(c.holds(project.part(1)));
        // Asserted, as lastUndo reads the top action without checking that there is one.
        ASSERT_EQ(project.undoCount(), 1);
        EXPECT_EQ(project.lastUndo(), c.title);
        EXPECT_EQ(field->getValue(), c.typed) << "the field shows what the parts hold";
        project.tree.root->testHistory->undo();
        EXPECT_FALSE(c.holds(project.part(0))) << "undone";
        controller->releaseRef();
    }
}

// A locked part keeps its grid and swing while the others change; an
// unchanged value makes no undo step.
TEST(MidiPartInfoLine, ALockedPartKeepsItsGridAndAnUnchangedValueChangesNothing)
{
    PartInfoProject project;
    project.part(1)->setLockFlag(MEvent::kLocked, true);
    PMidiPartController* controller = project.selectAll();
    UValue* swing = controller->getValue("swing");
    ASSERT_NE(swing, nullptr);
    const double before = project.part(1)->getQuantize()->getSwing();
    swing->setImmediateNotify(true);
    swing->editValue(70);
    // 70 in the field is 0.7 in the unlocked part.
    EXPECT_DOUBLE_EQ(project.part(0)->getQuantize()->getSwing(), 0.7);
    EXPECT_DOUBLE_EQ(project.part(1)->getQuantize()->getSwing(), before);
    EXPECT_EQ(project.undoCount(), 1);

    UValue* quantize = controller->getValue("quantize");
    quantize->setImmediateNotify(true);
    // Writes the field's own value back, so the count must stay at the one step the swing edit
    // made.
    quantize->editValue(quantize->getValue());
    EXPECT_EQ(project.undoCount(), 1) << "nothing to change";
    controller->releaseRef();
}
