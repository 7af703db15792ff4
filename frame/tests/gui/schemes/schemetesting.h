#pragma once
// What the scheme tests share: a shown headless window with one view over it
// that tests draw into through a port, reading the pixels back; and themes
// that answer chosen values.

#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"

#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "platform/imageio/image.h"
#include "platform/theme/theme.h"

#include <gtest/gtest.h>

#include <functional>

namespace SchemeTesting
{

class Canvas : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Veltraxon::Rect(0, 0, 240, 160), u"schemes");
        window->show();
        view = new UView(Veltraxon::Rect(0, 0, 240, 160));
        window->addView(view);
        clear();
    }
    void TearDown() override
    {
        window->release();
        UPlatformDisplay::set(nullptr);
    }
    void clear(uint32_t native = 0xFFFFFFFF) { window->getBackBuffer()->fill(native); }
    void draw(const std::function<void(UDrawPort&)>& paint)
    {
        UDrawPort port(view);
        paint(port);
    }
    // 0xRRGGBB of a pixel.
    uint32_t pixel(int32_t x, int32_t y) const { return window->getBackBuffer()->getPixel(x, y) & 0xFFFFFF; }
    Platform::Image image(int32_t width, int32_t height) const
    {
        Platform::Image all;
        window->getBackBuffer()->toImage(all);
        Platform::Image part;
        part.allocate(width, height);
        for (int32_t y = 0; y < height; ++y)
            std::copy_n(all.getRow(y), width * 4, part.getRow(y));
        return part;
    }
    // The bounding box of the pixels that are not white in a rectangle.
    Veltraxon::Rect inked(const Veltraxon::Rect& in) const
    {
        Veltraxon::Rect box(30000, 30000, -30000, -30000);
        for (int32_t y = in.top; y < in.bottom; ++y)
            for (int32_t x = in.left; x < in.right; ++x)
                if (pixel(x, y) != 0xFFFFFF)
                {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box;
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UView* view = nullptr;
};

// A theme that answers only what a test gives it.
class ChosenTheme : public Platform::Theme
{
public:
    int scrollBarWidth = -1;
    int tabHeight = -1;
    bool getMetric(int metric, int& value) const override
    {
        int chosen = metric == kMetricScrollBarWidth   ? scrollBarWidth
                     : metric == kMetricLargeTabHeight ? tabHeight
                                                       : -1;
        if (chosen < 0) return false;
        value = chosen;
        return true;
    }
};

// Installs a theme for a scope.
class ThemeScope
{
public:
    explicit ThemeScope(const Platform::Theme& theme) : before(Platform::Theme::setCurrent(&theme)) {}
    ~ThemeScope() { Platform::Theme::setCurrent(before); }

private:
    const Platform::Theme* before;
};

} // namespace SchemeTesting
