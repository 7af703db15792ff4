#pragma once
// A shown window on the headless display for the switch-side controls: the
// fake clock and scripted timeline of the tracking loops, the pointer placed
// in a view's coordinates, pixels of the back buffer, and the ink a drawing
// left in a view. A recording scheme and theme log what the controls ask
// them to draw.

#include "base/strings/utf8text.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "platform/theme/theme.h"

#include "controltracking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ControlTesting
{

constexpr uint32 kPaper = 0xFFFFFFFF;

inline std::string utf8(const Veltraxon::String& text)
{
    return utf8Of(text);
}

// The scheme's frame kinds, button frames and crosses, in order, with the
// rectangles; drawing goes on as the scheme draws.
class RecordingScheme : public UScheme
{
public:
    bool drawElement(UDrawPort* port, const URect& rect, int32 element, const char16* text) override
    {
        log.push_back("frame " + std::to_string(element));
        rects.push_back(rect);
        return UScheme::drawElement(port, rect, element, text);
    }
    void drawButtonFrame(UDrawPort* port, const URect& rect, bool pressed) override
    {
        log.push_back(pressed ? "button pressed" : "button raised");
        rects.push_back(rect);
        UScheme::drawButtonFrame(port, rect, pressed);
    }
    void drawCross(UDrawPort* port, const URect& rect, const UColor& color) override
    {
        log.push_back("cross");
        rects.push_back(rect);
        UScheme::drawCross(port, rect, color);
    }
    void clear()
    {
        log.clear();
        rects.clear();
    }
    std::vector<std::string> log;
    std::vector<URect> rects;
};

// The buttons the controls ask the theme for; the painter draws them.
class RecordingTheme : public Platform::Theme
{
public:
    bool drawButton(Platform::GraphicsContext& context, const Platform::ThemeButton& button, double x,
                    double y, double width, double height) const override
    {
        buttons.push_back(button);
        boxes.push_back(Veltraxon::Rect(int32(x), int32(y), int32(x + width), int32(y + height)));
        return Platform::Theme::drawButton(context, button, x, y, width, height);
    }
    mutable std::vector<Platform::ThemeButton> buttons;
    mutable std::vector<Veltraxon::Rect> boxes;
};

class ControlWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        scheme.retain(); // lives in the fixture
        scheme.updateColors();
        scheme.updateFonts();
        UScheme::setCurrent(&scheme);
        oldTheme = Platform::Theme::setCurrent(&theme);
        window = new UWindow(Veltraxon::Rect(0, 0, 320, 240), u"controls");
        window->show();
        fakeNow = 1000;
        oldClock = UController::setClock(fakeClock);
        controller().addIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setModifiers(0);
        controller().setDoubleClickState(0);
    }
    void TearDown() override
    {
        controller().removeIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setModifiers(0);
        controller().setFocusView(nullptr);
        controller().setDoubleClickState(-1);
        UController::setClock(oldClock);
        window->hide();
        window->releaseRef();
        Platform::Theme::setCurrent(oldTheme);
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
    }
    static UController& controller() { return UController::instance(); }

    void pointerAt(UView* view, Veltraxon::Point p)
    {
        view->localToGlobal(p);
        controller().setMousePosition(p.x, p.y);
    }
    // A press held until the pass `passes`, the pointer at `inside` of the
    // view until then (`outside` from the pass `leaveAt` on, back at
    // `backAt`).
    void press(UView* view, int passes, int leaveAt = 0, int backAt = 0)
    {
        pointerAt(view, Veltraxon::Point(2, 2));
        controller().setMouseButtons(1);
        timeline.passes = 0;
        timeline.step = [=, this](int pass)
        {
            if (leaveAt && pass == leaveAt) pointerAt(view, Veltraxon::Point(-50, -50));
            if (backAt && pass == backAt) pointerAt(view, Veltraxon::Point(2, 2));
            if (pass >= passes) controller().setMouseButtons(0);
        };
    }
    uint32 pixelOf(UView* view, Veltraxon::Point p)
    {
        view->toWindowCoords(p);
        return window->getBackBuffer()->getPixel(p.x, p.y);
    }
    // Draws the view on paper.
    void drawOnPaper(UView* view)
    {
        window->getBackBuffer()->fill(kPaper);
        view->draw(Veltraxon::Rect(0, 0, view->getWidth(), view->getHeight()));
    }
    // The bounding box of what is not `background` inside `area` of the view.
    Veltraxon::Rect inkIn(UView* view, Veltraxon::Rect area, uint32 background = kPaper)
    {
        Veltraxon::Rect ink(area.right, area.bottom, area.left, area.top);
        bool any = false;
        for (int32 y = area.top; y < area.bottom; ++y)
            for (int32 x = area.left; x < area.right; ++x)
                if (pixelOf(view, Veltraxon::Point(x, y)) != background)
                {
                    any = true;
                    ink.left = std::min(ink.left, x);
                    ink.top = std::min(ink.top, y);
                    ink.right = std::max(ink.right, x + 1);
                    ink.bottom = std::max(ink.bottom, y + 1);
                }
        return any ? ink : Veltraxon::Rect();
    }
    Veltraxon::Rect ink(UView* view)
    {
        return inkIn(view, Veltraxon::Rect(0, 0, view->getWidth(), view->getHeight()));
    }

    Platform::HeadlessDisplay display;
    RecordingScheme scheme;
    RecordingTheme theme;
    const Platform::Theme* oldTheme = nullptr;
    UWindow* window = nullptr;
    Timeline timeline;
    UController::Clock oldClock = nullptr;
};

} // namespace ControlTesting
