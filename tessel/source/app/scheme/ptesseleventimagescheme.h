#pragma once
// The program's look of events in the time views: shaded bodies with a
// shader strip from the skin, a dark outline, a name bar in the skin's
// bitmap fonts, bitmap sizers, grip, repeat and mute handles, and overlap
// zones as a tiled strip along the bottom of the contents. Shaded colours
// are computed once per source colour and use and kept in four caches, so
// redrawing many events of one colour costs a lookup each.
//
// The application makes one at start-up and installs it as the time views'
// default scheme; it removes it again when it ends. The play-range track's
// image carries a scheme of its own whose names stay at the event's start.

#include "editors/timeview/meventimagescheme.h"
#include "gui/description/uguidescription.h"

#include <unordered_map>
#include <vector>

class UBitmapFont;

class PTesselEventImageScheme : public MEventImageScheme, public ISkinDependent
{
public:
    // Bitmap drawing modes: tiles and handles blend; glyphs are the fonts'.
    static constexpr int32 kBitmapMode = 3;
    static constexpr int32 kGlyphMode = 4;
    // Events this high (both inclusive) show no handles and no name query.
    static constexpr int32 kNoHandlesFrom = 35;
    static constexpr int32 kNoHandlesTo = 40;
    static constexpr int32 kNameBarHeight = 17;
    static constexpr int32 kMinContentHeight = 11;

    // The shading caches, also the uses of `shadeColor`.
    enum Cache : int32
    {
        kFramePenCache = 0,
        kSelectedBackCache,
        kHoveredBackCache,
        kContentPenCache,
        kCacheCount
    };

    PTesselEventImageScheme();
    PTesselEventImageScheme(const PTesselEventImageScheme& other);
    PTesselEventImageScheme& operator=(const PTesselEventImageScheme&) = delete;
    ~PTesselEventImageScheme() override;

    // ----- MEventImageScheme -----
    // The area below the name bar down to 2 pixels above the bottom; false
    // (and an empty rectangle) when that is under 11 pixels high.
    bool getInnerRect(const URect& eventRect, URect& out) override;
    bool drawBackground(UDrawPort& port, MEventImageDrawRecord& record) override;
    // Outline, grip highlight, selected name bar and the name.
    void drawLabels(UDrawPort& port, MEventImageDrawRecord& record, MEvent* event,
                    MContext* context) override;
    void drawOverlaps(UDrawPort& port, MEventImageDrawRecord& record, MTimeView* view) override;
    bool wantsOverlapMarking() override { return false; }
    bool getSizeHandleRect(const URect& eventRect, int32 edge, URect& out) override;
    void drawSizeHandle(UDrawPort& port, const URect& handleRect, int32 edge, bool muted) override;
    // The grip strip between the two sizers.
    bool getSplitHandleRect(const URect& eventRect, URect& out) override;
    void drawSplitHandle(UDrawPort& port, const URect& handleRect) override;
    bool getRepeatHandleRect(const URect& eventRect, URect& out) override;
    void drawRepeatHandle(UDrawPort& port, const URect& handleRect) override;
    bool getMuteButtonRect(const URect& eventRect, URect& out) override;
    void drawMuteButton(UDrawPort& port, const URect& handleRect, bool selected) override;
    // The stacked-events indicator.
    bool getTakeHandleRect(const URect& eventRect, URect& out) override;
    void drawTakeHandle(UDrawPort& port, const URect& handleRect, bool selected) override;
    bool getNameRect(const URect& eventRect, const URect& visibleRect, URect& out) override;
    // The skin's "eventBack", else gray30.
    bool getEventBackColor(UColor& out) override;
    // The base's mark bitmaps never appear on this scheme's events.
    bool collectMarks(MEvent*, MContext*, CmContainer&) override { return false; }

    // ----- Own operations -----
    // Whether a name slides along to the visible left edge of the view.
    virtual bool keepsNameVisible() { return true; }
    // The skin's bitmaps and fonts, each lookup replacing the last.
    virtual void loadResources();
    void skinChanged() override { loadResources(); }

    // Lightness and saturation of `colour` times the factors (single
    // precision, truncated, at most 255), through the cache of `cache`.
    void shadeColor(UColor& colour, Cache cache, float lightnessFactor, float saturationFactor);
    // The name rectangle without the handle rule: false when 24 or fewer
    // pixels wide.
    static bool nameRectOf(const URect& eventRect, URect& out);
    // Whether an event of this rectangle has handles at all.
    static bool hasHandles(const URect& eventRect);

    // How often a shade was computed rather than found in a cache.
    int32 countShadeComputations() const { return shadeComputations; }
    const std::vector<UBitmap*>& getShaders() const { return shaders; }
    // The shader an event of this height gets: the last one lower than it.
    UBitmap* findShader(int32 eventHeight) const;

    // The application's scheme as the time views' default (a new one).
    static void install();
    // Removes the application's scheme when it is the default.
    static void remove();
    static bool isInstalled();

private:
    void holdBitmap(UBitmap*& slot, UBitmap* bitmap);
    void holdFont(UBitmapFont*& slot, UBitmapFont* font);
    void releaseResources();
    void tile(UDrawPort& port, UBitmap* bitmap, const URect& area, const URect& clip);

    std::vector<UBitmap*> shaders;
    std::unordered_map<uint32, uint32> caches[kCacheCount];
    UBitmapFont* nameFont = nullptr;
    UBitmapFont* selectedNameFont = nullptr;
    UBitmap* sizerLeft = nullptr;
    UBitmap* sizerRight = nullptr;
    UBitmap* muteWhite = nullptr;
    UBitmap* muteBlack = nullptr;
    UBitmap* repeat = nullptr;
    UBitmap* hiliteZone = nullptr;
    UBitmap* overlapZone = nullptr;
    int32 shadeComputations = 0;
};

// The play-range track's scheme: names stay at the event's start.
class PTesselPlayRangeEventImageScheme : public PTesselEventImageScheme
{
public:
    PTesselPlayRangeEventImageScheme() = default;
    PTesselPlayRangeEventImageScheme(const PTesselPlayRangeEventImageScheme& other) = default;
    bool keepsNameVisible() override { return false; }
};
