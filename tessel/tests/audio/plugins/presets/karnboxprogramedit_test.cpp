// The program name field drawn headless: unframed, as the description makes
// it, an empty name outlines the field over its whole width so that the
// place to click shows; a name is drawn as the display draws it, no outline.

#include "audio/plugins/presets/karnboxprogramedit.h"

#include "base/values/uvalue.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/imageio/image.h"

#include <gtest/gtest.h>

namespace
{

constexpr int32 kProgramNameWindowWidth = 200;
constexpr int32 kProgramNameWindowHeight = 40;
// Where the description's row puts the field.
const URect kProgramNameField(56, 10, 180, 26);

class ProgramNameFieldTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        name = new UStringValue;
        window = new UWindow(URect(0, 0, kProgramNameWindowWidth, kProgramNameWindowHeight), u"program name");
        field = new KarnboxProgramEdit(kProgramNameField, 0x800, name, nullptr, KarnboxProgramEdit::kLeft);
        window->addView(field);
        window->show();
        window->setUpdateLocked(false);
    }
    void TearDown() override
    {
        window->hide();
        window->releaseRef();
        name->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    Platform::Image draw()
    {
        Platform::Image image;
        window->invalidate();
        window->updateNow(false);
        if (Platform::Surface* surface = window->getBackBuffer())
        {
            surface->flush();
            surface->toImage(image);
        }
        return image;
    }
    // Whether an outline runs round the field near its edges: on its middle
    // row and near its right end, the first and last pixels that are not the
    // window's ground lie within the field's outer three pixels.
    static bool programNameOutlined(const Platform::Image& image)
    {
        const URect& f = kProgramNameField;
        const uint32_t ground = image.getPixel(f.left - 4, f.top + 4);
        auto inked = [&](int32 x, int32 y) { return image.getPixel(x, y) != ground; };
        int32 left = -1, right = -1, top = -1, bottom = -1;
        const int32 row = (f.top + f.bottom) / 2, column = f.right - 8;
        for (int32 x = f.left; x < f.right; ++x)
            if (inked(x, row)) (left < 0 ? left : right) = x;
        for (int32 y = f.top; y < f.bottom; ++y)
            if (inked(column, y)) (top < 0 ? top : bottom) = y;
        return left >= 0 && left < f.left + 3 && right >= f.right - 3 && top >= 0 && top < f.top + 3 &&
               bottom >= f.bottom - 3;
    }
    // Whether anything but the ground shows in the field's last quarter, which
    // a short name leaves alone.
    static bool programNameEndBlank(const Platform::Image& image)
    {
        const URect& f = kProgramNameField;
        const uint32_t ground = image.getPixel(f.left - 4, f.top + 4);
        for (int32 y = f.top; y < f.bottom; ++y)
            for (int32 x = f.right - f.getWidth() / 4; x < f.right; ++x)
                if (image.getPixel(x, y) != ground) return false;
        return true;
    }

    Platform::HeadlessDisplay display{{{24, 32, {0, 0, kProgramNameWindowWidth, kProgramNameWindowHeight}}}};
    UStringValue* name = nullptr;
    UWindow* window = nullptr;
    KarnboxProgramEdit* field = nullptr;
};

TEST_F(ProgramNameFieldTest, AnEmptyNameOutlinesItsWholeFieldAndANamedOneDoesNot)
{
    EXPECT_EQ(field->getFrameRect(), kProgramNameField) << "the place to click keeps its width";
    const Platform::Image empty = draw();
    ASSERT_FALSE(empty.isEmpty());
    EXPECT_TRUE(programNameOutlined(empty)) << "the empty field shows where it lies";

    name->setString(u"Warm Room");
    const Platform::Image named = draw();
    EXPECT_FALSE(programNameOutlined(named));
    EXPECT_TRUE(programNameEndBlank(named)) << "a named field draws as the display does: unframed";
    EXPECT_NE(named.getPixel(kProgramNameField.left + 8, kProgramNameField.top + 8),
              empty.getPixel(kProgramNameField.left + 8, kProgramNameField.top + 8))
        << "the name is drawn";

    // Emptied again, the outline comes back; a field the description does
    // not draw ("nodraw") stays blank.
    name->setString(u"");
    EXPECT_TRUE(programNameOutlined(draw()));
    field->setStyle(0x800 | UTextDisplay::kNoField);
    EXPECT_TRUE(programNameEndBlank(draw()));
}

} // namespace
