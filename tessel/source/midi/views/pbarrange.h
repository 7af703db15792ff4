#pragma once
// PBarRange: a length, or a range, within a bar-sized span of ticks, shown
// as a filled bar over a ruler that subdivides the bar. The bound value is
// the end; an optional start value makes it a range. Style bit 0 frames the
// control inside a 2-pixel margin, bit 3 adds a menu of spans ("1/4 Bar",
// "Bar", "2 Bars", "4 Bars") at its right end. Mode 4 spans one bar of a
// signature the program sets. Ticks are 480 to the quarter note.

#include "gui/controls/ucontrol.h"
#include "gui/graphics/ucolor.h"

class UDrawPort;
class UStringListValue;

class PBarRange : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(PBarRange, UControl)

    static constexpr int32 kFramed = 0x1;
    static constexpr int32 kModeMenu = 0x8;
    static constexpr int32 kMenuTag = 100;
    static constexpr int32 kQuarterBar = 0;
    static constexpr int32 kBar = 1;
    static constexpr int32 kTwoBars = 2;
    static constexpr int32 kFourBars = 3;
    static constexpr int32 kSignatureBar = 4;
    static constexpr int32 kMinimumLabelWidth = 40;

    // Bound to the end value; the start value is not held.
    PBarRange(const URect& frame, int32 styleFlags, UValue* endValue, int32 mode, UValue* startValue);
    // The start value shared; a menu of its own.
    PBarRange(const PBarRange& other);
    PBarRange& operator=(const PBarRange&) = delete;
    ~PBarRange() override;
    CmObject* clone() const override { return new PBarRange(*this); }

    // Takes a mode and a signature when any of them differs: the values'
    // maxima become the new span and the bar redraws.
    void setRange(int32 mode, int32 numerator, int32 denominator);
    int32 getSpan() const { return spanOf(mode, numerator, denominator); }
    int32 getMode() const { return mode; }
    int32 getLabelWidth() const { return labelWidth; }
    UValue* getStartValue() const { return startValue; }
    UStringListValue* getModeValue() const { return modeValue; }
    // From the standard colour table.
    void setBackgroundColor(int32 standardColour);
    void setRangeColor(int32 standardColour);
    // The bar area: the size rectangle less the menu.
    URect getBarArea() const;

    // The control's picture in any rectangle (list cells): both values'
    // maxima become one bar of the signature first.
    static void drawRange(const URect& rect, UDrawPort& port, UValue* endValue, UValue* startValue,
                          int32 numerator, int32 denominator);
    static int32 spanOf(int32 mode, int32 numerator, int32 denominator);

    void update(CmObject* sender, int32 message) override;
    using UControl::update;
    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    URect& updateSizeRect(URect& out) override;

private:
    void setUp();
    void addModeMenu();
    void takeSpan();
    static void drawBar(UDrawPort& port, const URect& area, UValue* endValue, UValue* startValue,
                        int32 numerator, int32 denominator, const UColor& range, const UColor& background);

    UColor rangeColor;
    UColor backgroundColor;
    int32 styleFlags;
    int32 mode;
    int32 labelWidth = kMinimumLabelWidth;
    UValue* startValue;
    int32 numerator = 4;
    int32 denominator = 4;
    UStringListValue* modeValue = nullptr;
};
