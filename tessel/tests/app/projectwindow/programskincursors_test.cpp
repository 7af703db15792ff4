// The cursors of the program's own skin: a cursor file the skin names but
// cannot read would fall back to a numbered cursor without anyone noticing.

#include "base/files/fnpath.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucursor.h"
#include "gui/skin/uiwizard.h"
#include "platform/display/cursor.h"

#include <filesystem>

#include <gtest/gtest.h>

TEST(ProgramSkinCursors, TheScissorsOfTheSplitModifierAreTheSkinsOwnImage)
{
    const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
    UIWizard* wizard = UIWizard::instance();
    UIDescription* before = wizard->peekDescription();
    if (before) before->retain();
    auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
    ASSERT_TRUE(wizard->loadSkin(folder));
    folder->release();

    UCursor* cursor = wizard->peekDescription()->getCursor("curMoveScissors");
    ASSERT_NE(cursor, nullptr);
    const Platform::CursorRecord* image = cursor->getImage();
    ASSERT_NE(image, nullptr);
    // The hot spot is the pivot of the blades, which is drawn black, and
    // the tips of the blades are at the top corners.
    EXPECT_EQ(image->hotH, 5);
    EXPECT_EQ(image->hotV, 5);
    EXPECT_TRUE(image->isShown(5, 5) && image->isBlack(5, 5));
    EXPECT_TRUE(image->isBlack(0, 0));
    EXPECT_TRUE(image->isBlack(10, 0));
    EXPECT_FALSE(image->isShown(15, 15)) << "transparent away from the shape";

    wizard->setDescription(before);
    if (before) before->release();
}
