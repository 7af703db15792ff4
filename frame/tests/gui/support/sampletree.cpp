/*
 * Paints a fixed set of views through drawing ports and nests them into one window. Each draw
 * opens a port on its own view and fills the background first, so that later shapes and text lie
 * on top. A panel then goes on to the base class draw, while the meters return without it.
 * Positions inside draw count from the view's own origin, so a view's place in its parent does not
 * enter into them.
 */
#include "frame/tests/gui/support/sampletree.h"

#include "gui/graphics/udrawport.h"

using Veltraxon::Point;
using Veltraxon::Rect;

namespace GuiTesting
{

SampleView::SampleView(const Rect& frame, const char16* title, int colorIndex, int fontSize, int align)
    : UView(frame, title), colorIndex(colorIndex), fontSize(fontSize), align(align)
{
}

bool SampleView::draw(const Rect& update)
{
    {
        // The block destroys the port before UView::draw runs, so this function holds no port of
        // its own during the base class's part.
        UDrawPort port(this);
        Rect all(0, 0, getWidth(), getHeight());
        port.setFillColor(colorIndex);
        port.fillRect(all);
        port.setPenColor(UColor::kBlack);
        port.drawRect(all);
        UFont font;
        font.setSize(fontSize);
        port.setFont(font);
        port.drawString(getTitle().text16(), all, align, 6);
    }
    return UView::draw(update);
}

namespace
{

// A row of level meters: rounded bars, a dotted zero line and a shadowed knob.
class Meters : public UView
{
public:
    using UView::UView;
    bool draw(const Rect&) override
    {
        UDrawPort port(this);
        port.setFillColor(UColor::kGray80);
        port.fillRect(Rect(0, 0, getWidth(), getHeight()));
        // Bars are 16 wide, 22 apart and end 8 above the bottom. In the 150 x 110 view made below,
        // the orange one with level 80 covers x 52 to 68 and y 22 to 102.
        const int levels[] = {60, 35, 80, 20};
        for (int i = 0; i < 4; ++i)
        {
            port.setFillColor(i == 2 ? UColor::kOrange : UColor::kGreen);
            port.fillRoundRect(Rect(8 + i * 22, getHeight() - 8 - levels[i], 24 + i * 22, getHeight() - 8),
                               3);
        }
        UPen dotted(UColor::kWhite);
        dotted.style = 1;
        port.setPen(dotted);
        port.moveTo(Point(4, 30));
        port.lineTo(Point(getWidth() - 4, 30));
        UShadow shadow(UPoint(2, 2), UColor(UColor::kBlack), 0.0f, 0.5f);
        port.setShadow(&shadow);
        port.setFillColor(28); // light orange
        port.fillOval(Rect(getWidth() - 30, 8, getWidth() - 10, 28));
        // The port was given the address of a local that is declared after it and so destroyed
        // before it; detach it while it still exists.
        port.setShadow(nullptr);
        return true;
    }
};

} // namespace

UWindow* makeSampleWindow()
{
    auto* window = new UWindow(Rect(40, 30, 360, 230), u"Sample");
    window->setBackgroundBrush(UBrush(UColor::kGray20));
    auto* left = new SampleView(Rect(10, 10, 150, 190), u"Inputs", UColor::kGray5, 12, 0x11);
    window->addView(left);
    left->addView(new SampleView(Rect(10, 30, 130, 60), u"Audio 1", 19));
    left->addView(new SampleView(Rect(10, 70, 130, 100), u"Audio 2", 16));
    left->addView(new SampleView(Rect(10, 110, 130, 170), u"Grüße 12 dB", 25, 13));
    auto* meters = new Meters(Rect(160, 10, 310, 120));
    window->addView(meters);
    window->addView(new SampleView(Rect(160, 130, 310, 190), u"Master Out", UColor::kGold, 12));
    return window;
}

} // namespace GuiTesting
