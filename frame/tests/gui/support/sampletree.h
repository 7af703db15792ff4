#pragma once
// A small window tree that the drawing tests and the benchmark share: panels
// that fill, frame and label themselves through ports, nested with borders,
// a shadow and a dotted line, so that one picture exercises the whole path
// from the drawing walk to the pixels.

#include "gui/views/uwindow.h"

namespace GuiTesting
{

// A view that fills its area with a colour, frames it and centres its title.
class SampleView : public UView
{
public:
    // `align` as drawString takes it (0 centres).
    SampleView(const Veltraxon::Rect& frame, const char16* title, int colorIndex, int fontSize = 11,
               int align = 0);
    bool draw(const Veltraxon::Rect& update) override;

private:
    int colorIndex;
    int fontSize;
    int align;
};

// The window of the drawing tests: 320 x 200 at (40, 30).
UWindow* makeSampleWindow();

} // namespace GuiTesting
