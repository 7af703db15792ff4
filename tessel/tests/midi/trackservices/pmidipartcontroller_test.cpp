#include "midi/trackservices/pmidipartcontroller.h"

#include "../model/midiparttesting.h"

#include "midi/model/mmidipartevent.h"
#include "model/quantize/mgridquantize.h"

#include <gtest/gtest.h>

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

    MCommand* rootKey = PMidiPartController::makeRootKeyCommand(part, tree.lane, 4);
    MCommand::perform(rootKey);
    EXPECT_EQ(part->getRootKey(), 4);
    MCommand::performUndo(rootKey);
    EXPECT_EQ(part->getRootKey(), -1);
    rootKey->releaseRef();

    MCommand* quantize = PMidiPartController::makeQuantizeCommand(part, tree.lane, int16(grid + 2),
                                                                  MGridQuantize::kTriplet, 5);
    MCommand::perform(quantize);
    EXPECT_EQ(settings->getGrid(), grid + 2);
    EXPECT_EQ(settings->getType(), MGridQuantize::kTriplet);
    EXPECT_EQ(settings->getTuplet(), 5);
    MCommand::performUndo(quantize);
    EXPECT_EQ(settings->getGrid(), grid);
    EXPECT_EQ(settings->getType(), type);
    MCommand::perform(quantize);
    EXPECT_EQ(settings->getGrid(), grid + 2);
    quantize->releaseRef();

    MCommand* swung = PMidiPartController::makeSwingCommand(part, tree.lane, 0.4);
    MCommand::perform(swung);
    EXPECT_DOUBLE_EQ(settings->getSwing(), 0.4);
    MCommand::performUndo(swung);
    EXPECT_DOUBLE_EQ(settings->getSwing(), swing);
    swung->releaseRef();

    EXPECT_EQ(PMidiPartController::makeSwingCommand(nullptr, tree.lane, 0.4), nullptr);
}
