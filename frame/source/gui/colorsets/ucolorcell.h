#pragma once
// The small colour controls: a cell that shows the colour of a colour value
// as a swatch and reports clicks to the value's owner ("ColorCell
// Selected"), and the array of the 33 standard colours in two rows that sets
// an integer value to the clicked colour's index. Skins make cells under the
// control name "colorcell".

#include "gui/controls/ucontrol.h"
#include "gui/graphics/ucolor.h"

class FViewNode;
class IController;
class UColorValue;
class UDrawPort;

class UColorCell : public UControl
{
    CM_DECLARE_CLASS_NO_RECORD(UColorCell, UControl)

    // Style bits, with their description words.
    static constexpr int32 kOffscreen = 0x01;    // "offscreen"
    static constexpr int32 kBorder = 0x02;       // "border"
    static constexpr int32 kOutline = 0x04;      // "outline"
    static constexpr int32 kSelection = 0x08;    // "selection"
    static constexpr int32 kClick = 0x10;        // "click"
    static constexpr int32 kDoubleClick = 0x20;  // "dblclick"
    static constexpr int32 kClickThrough = 0x40; // "clickthrough"

    // Binds the value (a reference is taken).
    UColorCell(const Veltraxon::Rect& frame, UValue* value, int32 style, int32 radius);
    // Over a new colour value of its own holding `color`.
    UColorCell(const Veltraxon::Rect& frame, const UColor& color, int32 style, int32 radius);
    UColorCell(const UColorCell& other) = default;

    void setColor(const UColor& color);
    UColor getColor() const;
    // Redraws at once when it changed.
    void setSelected(bool state);
    bool isSelected() const { return selected; }
    int32 getStyle() const { return style; }
    int32 getRadius() const { return radius; }

    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    // The wheel never changes the colour.
    bool notify(FMessage& message) override;
    bool showsValueInToolTip() override { return false; }

    // The colour "selection" fills with: the skin's "dialogback", else black.
    static const UColor& getSelectionColor();
    static void setSelectionColor(const UColor& color);
    // Reads it from the application's description.
    static void loadSelectionColor();

    // The style words of a description's "style" text.
    static int32 parseStyle(const char* text);
    // The "colorcell" creator.
    static UView* createFromDescription(FViewNode* node, IController* controller);

private:
    void drawCell(UDrawPort& port);

    bool selected = false;
    int32 style;
    int32 radius;
};

class UColorCellArray : public UControl
{
    CM_DECLARE_CLASS_NO_RECORD(UColorCellArray, UControl)

    static constexpr int32 kStandardColorCount = 33;

    UColorCellArray(const Veltraxon::Rect& frame, UValue* value);
    UColorCellArray(const UColorCellArray& other);

    int32 getCellWidth() const { return cellWidth; }
    int32 getRowHeight() const { return rowHeight; }
    // x / cell width, plus 16 in the lower half, set and reported; a cell
    // width of 0 (a control narrower than 17 pixels) sets nothing.
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool showsValueInToolTip() override { return false; }

private:
    void addCells();

    int32 cellWidth;
    int32 rowHeight;
};
