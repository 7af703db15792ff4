// After the start-up records ran, the program's default palettes are in the
// defaults pool, a time editor snaps through a snapper of its own, and an
// editor's info line shows a range selection through the selection's own
// line.

#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "editors/info/pselectioninfoview.h"
#include "editors/range/prangeselectionview.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/colorsets/ucolorset.h"
#include "model/project/pcolorcontroller.h"

#include <gtest/gtest.h>

TEST(TimeViewsStartUp, TheDefaultPalettesAreInTheDefaultsPool)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    for (const char8* name : {"Event Colors", "Score Colors", "Symbol Colors"})
    {
        auto* palette = static_cast<UColorSet*>(
            FDefaultPool::instance()->getObject(PColorController::kPoolGroup, name, "UColorSet"));
        ASSERT_NE(palette, nullptr) << name;
        EXPECT_EQ(palette->countColors(), 16) << name;
    }
    EXPECT_NE(PColorController::instance().getStandardColors(), nullptr);
}

TEST(TimeViewsStartUp, ATimeEditorSnapsThroughItsOwnSnapper)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    auto* controller = new PTimeEditController;
    EXPECT_NE(dynamic_cast<PSnapper*>(controller->getSnapper()), nullptr);
    controller->releaseRef();
}

TEST(TimeViewsStartUp, TheInfoLineShowsARangeSelectionThroughItsOwnLine)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    EXPECT_EQ(PSelectionInfoView::getObjectViewMaker(), &PRangeSelectionView::createForObject);
}
