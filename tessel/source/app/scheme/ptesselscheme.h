#pragma once
// The application's look: standard controls made from skin bitmaps, frames,
// separators and column headers drawn flat in the application's colours,
// the window background in the user's colour theme ("themeColor"), and the
// application's own metrics. The application installs it as the current
// and default scheme at start-up.

#include "gui/description/uguidescription.h"
#include "gui/schemes/uscheme.h"

class UBitmap;
class UBitmapCollection;
class UBitmapFont;

class PTesselScheme : public UScheme, public ISkinDependent
{
    CM_DECLARE_CLASS(PTesselScheme, UScheme)

    PTesselScheme();
    PTesselScheme(const PTesselScheme& other);
    PTesselScheme& operator=(const PTesselScheme&) = delete;
    ~PTesselScheme() override;

    // Slot 17 ("windowback") follows the named colour "themeColor" of the
    // current scheme at every call; the brush is one process-wide brush
    // recoloured each time.
    const UColor& getColor(int32 index) const override;
    const UBrush& getBrush(int32 index) const override;
    UView* createControl(int32 kind, const URect& rect, const char16* title, int32 style,
                         UValue* value) const override;

    // The sunken two-ring frame; `corner` leaves the scroll bars' corner
    // square out of the bottom edge.
    void drawCornerFrame(UDrawPort* port, const URect& rect, bool corner);
    // The sunken frame is the flat two-ring frame; the raised one stays.
    void drawFrameLines(UDrawPort* port, const URect& rect, bool raised) override;
    void drawSeparator(UDrawPort* port, const URect& rect) override;
    void drawProgress(UDrawPort* port, const URect& rect, float fraction, const char16* text) override;
    void drawHeaderBackground(UDrawPort* port, const URect& rect, int32 state) override;
    void drawHeaderTitle(UDrawPort* port, const URect& rect, const char16* text) override;
    void drawSortMarker(UDrawPort* port, const URect& rect, bool descending) override;

    bool updateColors() override;
    bool updateFonts() override;

    // The skin's "objectSelectColor", header font and sort arrows.
    void loadResources();
    void skinChanged() override { loadResources(); }

    const UColor& getObjectSelectColor() const { return objectSelectColor; }
    UBitmapFont* getHeaderFont() const { return headerFont; }

    // The process-wide skin collections the controls are made from.
    static UBitmapCollection& getScrollBarBitmaps();
    static UBitmapCollection& getTextButtonBitmaps();

private:
    UColor objectSelectColor;
    UBitmapFont* headerFont = nullptr;
    UBitmap* sortArrowIncreasing = nullptr;
    UBitmap* sortArrowDecreasing = nullptr;
};
