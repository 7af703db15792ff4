// After the start-up records ran, the model's current grid quantize is the
// MIDI setup's, so the audio edits snap to the grid the user set.

#include "base/object/finitializer.h"
#include "midi/setup/pmidisetup.h"
#include "midi/logical/logicalsettings.h"
#include "model/quantize/mgridquantize.h"
#include "model/quantize/mquantizepattern.h"
#include "model/quantize/pmidilengthsnap.h"

#include <gtest/gtest.h>

// Checks that the model's quantize accessors answer from the MIDI setup once the start-up lists
// have run. The tests compare what the model returns with the setup's own objects, then change the
// setup and read the change back through the model. The setup is a shared instance, so the tests
// that alter it put it back at their end.
TEST(GridQuantizeStartUp, TheAudioEditsSnapToTheMidiSetupsGrid)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    MGridQuantize* current = MGridQuantize::getCurrent();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(static_cast<CmObject*>(current), PMidiSetup::instance()->getGridQuantize());

    // A new quantize of the setup is the one answered from then on.
    auto* eighths = new MGridQuantize;
    eighths->setGrid(3);
    PMidiSetup::instance()->setQuantize(eighths);
    // The test gives up its own reference here, so the checks below rely on the setup keeping the
    // quantize alive.
    eighths->releaseRef();
    ASSERT_NE(MGridQuantize::getCurrent(), nullptr);
    EXPECT_EQ(MGridQuantize::getCurrent()->getGrid(), 3);
    PMidiSetup::instance()->setQuantize(nullptr);
}

TEST(GridQuantizeStartUp, TheLengthSnapAndTheGrooveFollowTheMidiSetup)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    EXPECT_EQ(static_cast<CmObject*>(MMidiQuantize::getCurrentQuantize()), PMidiSetup::instance()->getQuantize());
    PMidiLengthSnap snap;
    // The snap was given no quantize, so it has to find the current one by itself.
    EXPECT_EQ(snap.getQuantize(), MMidiQuantize::getCurrentQuantize());

    PMidiSetup::QuantizeOptions& options = PMidiSetup::instance()->getQuantizeOptions();
    // "options" refers to the live setup while "saved" is a copy, which is what makes the restore
    // at the end work.
    const PMidiSetup::QuantizeOptions saved = options;
    options.maxMove = 77;
    options.velocityAmount = 33;
    options.preQuantize = 4;
    // Read after the three writes; their values differ, so a mixed-up field would show.
    const MQuantizePattern::GrooveOptions groove = MQuantizePattern::getGrooveOptions();
    EXPECT_EQ(groove.maxMove, 77);
    EXPECT_EQ(groove.velocityAmount, 33);
    EXPECT_EQ(groove.preQuantize, 4);
    options = saved;
}

TEST(GridQuantizeStartUp, TheLogicalEditorsTablesAreBuiltByTheStartUp)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    EXPECT_TRUE(LogicalSettings::areTablesBuilt());
    Veltraxon::String text;
    LogicalSettings::lookup(200, false, text);
    EXPECT_EQ(std::u16string(text.text16()), u"Equal");
    EXPECT_NE(LogicalSettings::instance(), nullptr);
    EXPECT_NE(LogPresetMenu::find(u"Process Logical Preset"), nullptr);
}
