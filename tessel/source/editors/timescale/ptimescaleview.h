#pragma once
// PTimeScaleView, the ruler above an editor's event area: the time scale's
// ticks and labels, the cycle (or a given loop range) with its two handles,
// and the mouse: a click locates, a drag near the top edits the locators or
// starts a new cycle, a shift-drag zooms, a right click opens the display
// format menu. Editors build it through PTimeEditController::createRuler.
//
// A hook (ITimeScaleHook) lets a viewer or tool draw over the ruler and take
// its pointer first.

#include "editors/timeview/ptimeview.h"
#include "gui/graphics/ucolor.h"

#include <string>

class PTimeScaleView;
class TTimeValue;
class UBitmapFont;

class ITimeScaleHook
{
public:
    virtual void draw(UDrawPort& port, PTimeScaleView& view) = 0;
    // which 0 background, 1 cycle band.
    virtual bool getColour(UColor& colour, int32 which) = 0;
    // (-1, -1): the pointer left the ruler.
    virtual bool onMouseMove(PTimeScaleView& view, const Veltraxon::Point& where) = 0;
    virtual bool onMouseDown(PTimeScaleView& view, const Veltraxon::Point& where) = 0;
    virtual void attach(PTimeScaleView& view) = 0;
    virtual void detach(PTimeScaleView& view) = 0;

protected:
    ~ITimeScaleHook() = default;
};

class PTimeScaleView : public PTimeView
{
    CM_DECLARE_CLASS(PTimeScaleView, PTimeView)

    // Bits of the viewer's flag word.
    static constexpr uint32 kShownFlag128 = 128;
    static constexpr uint32 kTransparent = 4096;
    static constexpr uint32 kOverLeftHandle = 8192;
    static constexpr uint32 kOverRightHandle = 16384;
    static constexpr uint32 kInCreateZone = 32768;
    static constexpr uint32 kInMoveZone = 65536;
    static constexpr uint32 kForegroundSet = 131072;
    static constexpr uint32 kShowsTransportCycle = 262144;
    static constexpr uint32 kShowsLoopRange = 524288;
    static constexpr uint32 kHookHasPointer = 1048576;
    static constexpr uint32 kDrawsTicks = 2097152;
    static constexpr uint32 kNoRightClickMenu = 4194304;
    static constexpr uint32 kHoverBits = kOverLeftHandle | kOverRightHandle | kInCreateZone | kInMoveZone;

    // Standard cursors of the zones.
    static constexpr int32 kCreateCursor = 11;
    static constexpr int32 kHandleCursor = 4;
    static constexpr int32 kMoveCursor = 5;

    PTimeScaleView();
    explicit PTimeScaleView(const Veltraxon::Rect& frame);
    PTimeScaleView(const PTimeScaleView& other);
    ~PTimeScaleView() override;

    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    // The hook first, then a tool of the viewer that takes the press, then
    // the ruler's own click handling.
    bool onMouseDown(const Veltraxon::Point& where) override;
    // A ruler whose scale follows a parent handles the click at once and
    // answers a manipulator that does nothing; others ask the viewer's own.
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& where) override;
    // A ruler has no selection.
    GSelection* createSelection() override { return nullptr; }
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;
    // A modifier pressed or let go re-decides the hover zone (shift drops
    // it); the key is not taken.
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode& key) override;
    bool setTimeScale(PTimeScale* scale) override;
    bool fitWidthToTimeScale() override;

    virtual void drawLabel(UDrawPort& port, const char16* text, const Veltraxon::Point& where);

    void showTransportCycle(bool state);
    void setLoopRange(TTimeValue* left, TTimeValue* right);
    void setShownValues(TTimeValue* left, TTimeValue* right);
    TTimeValue* getLeftValue() const { return cycleLeftValue; }
    TTimeValue* getRightValue() const { return cycleRightValue; }
    void setHook(ITimeScaleHook* newHook);
    ITimeScaleHook* getHook() const { return hook; }
    void setForegroundColour(const UColor& colour);
    const UColor& getForegroundColour() const { return foregroundColour; }

    // The hover decision for a point (without a hook or tool): the zone bits
    // and the cursor id (0 for the default one).
    uint32 hoverZone(const Veltraxon::Point& where, int32 modifiers, int32& cursorId);
    // The click handling after hook and tool; answers whether it handled it.
    bool handleClick(const Veltraxon::Point& where, int32 buttons, int32 modifiers);

    // The label shortening of the linear displays.
    static void shortenLabel(std::u16string& text, int32 type, bool subframesShown);
    // The tick colour of a level on a background.
    static int32 tickColourIndex(const UColor& background, int32 level);
    // The bottom row of a tick of `level` in a ruler of `height`.
    static int32 tickBottom(int32 height, int32 level) { return (level + 1) * ((height - 1) / 8) - 2; }

    static bool isZoomWhileLocating();
    static void setZoomWhileLocating(bool state);
    static void registerPreferences();

private:
    void construct();
    bool showsBand() const;
    bool bandPixels(int32& left, int32& right);
    void drawTick(UDrawPort& port, int32 x, int32 level, int32& previous, const UColor& background);
    void drawLinear(UDrawPort& port, const URect& update, const UColor& background);
    bool drawMusical(UDrawPort& port, const URect& update, const UColor& background);
    TTime toProject(const TTime& local);
    TTime toLocal(const TTime& project);
    bool pointerTime(int32 x, bool snap, TTime& out);

    UColor foregroundColour;
    TTimeValue* cycleLeftValue = nullptr;
    TTimeValue* cycleRightValue = nullptr;
    ITimeScaleHook* hook = nullptr;
    int32 shownCursor = 0;
};

// The ruler drawing its labels with two bitmap fonts of the skin: the large
// one when the port's font is above the threshold between their heights.
class PTimeScaleBitmapFontView : public PTimeScaleView
{
    CM_DECLARE_CLASS(PTimeScaleBitmapFontView, PTimeScaleView)

    PTimeScaleBitmapFontView() = default;
    // The fonts are not owned.
    PTimeScaleBitmapFontView(const Veltraxon::Rect& frame, UBitmapFont* small, UBitmapFont* large);
    PTimeScaleBitmapFontView(const PTimeScaleBitmapFontView& other) = default;

    void drawLabel(UDrawPort& port, const char16* text, const Veltraxon::Point& where) override;
    int32 getSizeThreshold() const { return sizeThreshold; }
    // The font a label is drawn with at a port font size.
    UBitmapFont* fontFor(int32 portFontSize) const { return portFontSize > sizeThreshold ? font1 : font0; }

private:
    UBitmapFont* font0 = nullptr;
    UBitmapFont* font1 = nullptr;
    Veltraxon::Point textPosition;
    int32 sizeThreshold = 0;
};
