#include "frame/tests/gui/support/controlspanel.h"

#include "base/values/uvalue.h"
#include "gui/controls/uswitch.h"
#include "gui/graphics/udibitmap.h"
#include "gui/text/utextdisplay.h"

using Veltraxon::Rect;

namespace GuiTesting
{

namespace
{

// A film strip of `frames` frames 24 x 16, frame i a distinct colour with a
// white mark of i + 1 pixels in its top left row, so that the picture shows
// which frame each switch draws.
UDIBitmap* indexedStrip(int32 frames)
{
    static const uint8 colours[6][3] = {{60, 60, 60},  {200, 40, 40},  {40, 160, 40},
                                        {40, 40, 200}, {200, 200, 40}, {160, 40, 160}};
    auto* strip = new UDIBitmap(UPoint(24, 16 * frames), 24);
    for (int32 i = 0; i < frames; ++i)
        for (int32 y = 0; y < 16; ++y)
            for (int32 x = 0; x < 24; ++x)
            {
                uint8* p = strip->getPixel(x, 16 * i + y);
                const bool mark = y == 2 && x >= 2 && x < 2 + 2 * (i + 1) && (x % 2 == 0);
                p[0] = 255;
                for (int c = 0; c < 3; ++c)
                    p[1 + c] = mark ? 255 : colours[i % 6][c];
            }
    strip->pixelsModified();
    return strip;
}

} // namespace

UWindow* makeControlsPanel(int left, int top)
{
    auto* window = new UWindow(Rect(left, top, left + 240, top + 120), u"controls");
    // Switches in a row: push, onoff off / on, onoff on disabled, rollover
    // onoff on and hovered, multiple at 2 of 0..2.
    struct Placed
    {
        int32 style;
        int32 max, number;
        bool enabled, hover;
        int32 frames;
    };
    const Placed row[] = {
        {0, 1, 0, true, false, 2},
        {1, 1, 0, true, false, 4},
        {1, 1, 1, true, false, 4},
        {1, 1, 1, false, false, 4},
        {1 | USwitchBase::kRollover, 1, 1, true, true, 6},
        {8, 2, 1, true, false, 4},
    };
    int32 x = 8;
    for (const Placed& p : row)
    {
        auto* value = new UIntValue(0, p.max);
        value->setValue(p.number);
        value->setEnabled(p.enabled);
        UDIBitmap* strip = indexedStrip(p.frames);
        auto* sw = new USwitch(Rect(x, 8, x, 8), value, strip, p.style);
        strip->releaseRef();
        value->releaseRef();
        if (p.hover) sw->setHighlight(true);
        window->addView(sw);
        x += 36;
    }
    // Text displays: plain, framed with a title at the right, LED, title left.
    auto* gain = new UStringValue(u"-6.0");
    auto* plain = new UTextDisplay(Rect(8, 40, 80, 58), 0, gain, nullptr, -1);
    plain->setUnitText(Veltraxon::String(u"dB"));
    window->addView(plain);
    auto* framed = new UTextDisplay(Rect(100, 40, 230, 60), 0x1, gain, u"Gain", 60);
    window->addView(framed);
    auto* led = new UTextDisplay(Rect(8, 70, 80, 88), 0x21, gain, nullptr, -1);
    window->addView(led);
    auto* titledLeft = new UTextDisplay(Rect(100, 70, 230, 90), 0x5, gain, u"Pan", 60);
    window->addView(titledLeft);
    auto* name = new UStringValue(u"A rather long channel name");
    auto* cut = new UTextDisplay(Rect(8, 96, 120, 114), 0x80, name, nullptr, -1);
    window->addView(cut);
    gain->releaseRef();
    name->releaseRef();

    return window;
}

} // namespace GuiTesting
