#pragma once
// The cross-hair cursor: a vertical line across the whole visible height of a
// view and a horizontal one across its visible width, crossing at the mouse,
// each over a band of the mask colour so that it reads over any content.
// Editors show it while a tool that wants it is active and during gestures;
// the viewers of one editor mirror it (GViewer), so that a time position can
// be compared across views.
//
// The cursor draws nothing by itself: it marks its line areas invalid and the
// view's drawing calls `draw` with the update rectangle. A move erases only
// the line that moves; the line that stays is repaired where the erased strip
// of the moving one crossed it, never redrawn whole.
//
// One set of global settings (enabled, mask width and colour, line colour and
// style) serves every cursor; a cursor takes them once, in `applySettings`.
// They live in the group "UCrossHairCursor" of the default settings.

#include "base/object/cmobject.h"
#include "base/values/uvalue.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/urect.h"
#include "gui/views/uview.h"

class UView;

class UCrossHairCursor : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UCrossHairCursor, CmObject)

    // The settings group and its keys, and the attribute keys of presets.
    static constexpr const char8* kPreferenceGroup = "UCrossHairCursor";
    static constexpr const char8* kShowKey = "Show Cursor";
    static constexpr const char8* kMaskWidthKey = "Mask Width";
    static constexpr const char8* kMaskColorKey = "Mask Color";
    static constexpr const char8* kLineColorKey = "Line Color";
    static constexpr const char8* kLineStyleKey = "Line Style";
    static constexpr const char8* kEnabledAttribute = "Enabled";
    static constexpr const char8* kMaskWidthAttribute = "MaskWidth";
    static constexpr const char8* kMaskColorAttribute = "UserMaskColor";
    static constexpr const char8* kLineColorAttribute = "UserLineColor";
    static constexpr const char8* kLineStyleAttribute = "LineStyle";

    // `state` bit 0, `keepLines` bits.
    static constexpr uint32 kShown = 0x1;
    static constexpr uint32 kKeepHorizontal = 0x1;
    static constexpr uint32 kKeepVertical = 0x2;
    // `invalidate` mode bits.
    static constexpr int32 kSkipHorizontal = 0x1;
    static constexpr int32 kSkipVertical = 0x2;
    static constexpr int32 kNoUpdate = 0x4;

    // The global settings; colours as 0xRRGGBB.
    struct Settings
    {
        bool enabled = false;
        int32 maskWidth = 2;
        uint32 maskColor = 0xFFFFFF;
        uint32 lineColor = 0x000000;
        int32 lineStyle = 2;
    };
    static Settings& settings();
    static bool isEnabled() { return settings().enabled; }
    static void setEnabled(bool state) { settings().enabled = state; }
    // Writes the five settings as integers into the group (made when missing).
    static void saveSettings();
    // Reads each key the group has; a missing key keeps the setting.
    static void loadSettings();
    // True when `area` overlaps either line; touching at an edge counts.
    static bool linesOverlap(const URect lines[2], const URect& area);

    // The view is not held.
    UCrossHairCursor(UView* view, bool verticalOnly);
    UCrossHairCursor(const UCrossHairCursor&) = delete;
    UCrossHairCursor& operator=(const UCrossHairCursor&) = delete;
    CmObject* clone() const override { return nullptr; }

    // ----- Virtual operations, in slot order -----
    // Pen, brush and mask width from the global settings.
    virtual void applySettings();
    virtual void show();
    virtual void hide();
    virtual void moveTo(const Veltraxon::Point& point);
    virtual void draw(const Veltraxon::Rect& updateRect);
    // [0] the horizontal line's area, [1] the vertical line's, each with its
    // mask, in the view's coordinates; the horizontal one empty when
    // vertical only.
    virtual void getLineRects(URect rects[2]);
    virtual void invalidate(int32 mode);

    bool isShown() const { return (state & kShown) != 0; }
    bool isVerticalOnly() const { return (verticalOnly & 1) != 0; }
    const UPoint& getPosition() const { return position; }
    UView* getView() const { return view; }
    const UPen& getPen() const { return pen; }
    const UBrush& getBrush() const { return brush; }
    int32 getMaskWidth() const { return maskWidth; }

private:
    UPoint position;
    UView* view;
    uint32 state = 0;
    uint32 keepLines = 0;
    uint32 verticalOnly;
    UPen pen;
    UBrush brush;
    int32 maskWidth = 0;
};

// Lets any view carry a cross-hair that follows the mouse.
class UCrossHairMover
{
public:
    UCrossHairMover() = default;
    UCrossHairMover(const UCrossHairMover&) = delete;
    UCrossHairMover& operator=(const UCrossHairMover&) = delete;
    // Releases the cursor.
    virtual ~UCrossHairMover();
    // The cursor's draw (named apart from UView::draw, which a view that
    // carries the mover has too).
    virtual void drawCursor(const Veltraxon::Rect& updateRect);
    virtual void mouseMoved(const Veltraxon::Point& point);
    virtual void mouseOver(const Veltraxon::Point& point);
    virtual void mouseLeft();
    // Derived views snap the point; unchanged here.
    virtual Veltraxon::Point adjustPoint(const Veltraxon::Point& point) { return point; }

    UCrossHairCursor* getCursor() const { return cursor; }

protected:
    UCrossHairCursor* cursor = nullptr; // one reference
};

// A plain view with a cross-hair that follows the mouse over it.
class UCrossHairView : public UView, public UCrossHairMover
{
    CM_DECLARE_CLASS_IDENTITY(UCrossHairView, UView)

    explicit UCrossHairView(const Veltraxon::Rect& frame);
    UCrossHairView(const UCrossHairView&) = delete;
    CmObject* clone() const override { return nullptr; }

    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;
};

// The mask-width control's value: it shows the width as the pixel width of
// the band, 2 * value - 1 (1, 3 or 5).
class CCursorWidthValue : public UIntValue
{
    CM_DECLARE_CLASS_IDENTITY(CCursorWidthValue, UIntValue)

    CCursorWidthValue() : UIntValue(1, 3) {}
    CCursorWidthValue(const CCursorWidthValue& other) = default;
    CmObject* clone() const override { return new CCursorWidthValue(*this); }

    void toString(Veltraxon::String& text) const override;
    // A number n sets (n - 1) / 2 + 1; any other text sets 1.
    void fromString(const char16* text) override;
};
