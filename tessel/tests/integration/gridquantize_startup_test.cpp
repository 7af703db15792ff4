// After the start-up records ran, the model's current grid quantize is the
// MIDI setup's, so the audio edits snap to the grid the user set.

#include "base/object/finitializer.h"
#include "midi/setup/pmidisetup.h"
#include "model/quantize/mgridquantize.h"

#include <gtest/gtest.h>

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
    eighths->releaseRef();
    ASSERT_NE(MGridQuantize::getCurrent(), nullptr);
    EXPECT_EQ(MGridQuantize::getCurrent()->getGrid(), 3);
    PMidiSetup::instance()->setQuantize(nullptr);
}
