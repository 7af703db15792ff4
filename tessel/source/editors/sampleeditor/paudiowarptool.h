#pragma once
// PAudioWarpTool, the free warp tool of the sample editor: a click on the
// waveform pins the audio there with a warp tab and a drag moves that spot in
// time; in the editor's ruler (which gets its own copy of the tool) the tabs
// are drawn as markers and can be slid along the audio or deleted. What the
// tool changes lives in the clip's warp scale; the manipulations themselves
// are in pwarpmanipulators.h.
//
// The options are one word shared by every warp tool of the process; the
// hover flags are the tool's own.

#include "editors/timescale/ptimescaleview.h"
#include "gui/tools/gtool.h"
#include "gui/views/utransparentwindow.h"
#include "transport/time/ttime.h"

class PAudioClip;
class PAudioWarpScale;
class PSampleViewer;
class TWarpContext;
class PTimeView;
class UDrawDevice;
class UView;
class UDrawPort;

class PAudioWarpTool : public GTool, public ITimeScaleHook
{
    CM_DECLARE_CLASS_NO_RECORD(PAudioWarpTool, GTool)

    // The option word's flags.
    static constexpr uint32 kShowRatios = 0x1;
    static constexpr uint32 kShowDragTime = 0x2;
    static constexpr uint32 kAlwaysSnap = 0x4;
    static constexpr uint32 kCopyOnWrite = 0x8;
    static constexpr uint32 kRulerDeletes = 0x10;

    // The hover flags.
    static constexpr uint32 kOverRuler = 0x8;
    static constexpr uint32 kOverTab = 0x10;
    static constexpr uint32 kDeleteKeys = 0x20;

    // A tab is hit closer than this, in pixels.
    static constexpr int32 kTabReach = 12;

    // The edit-modifier group and its option.
    static const char* getModifierGroupName() { return "Audio Warp Tool"; }
    static const char* getDeleteTabModifierName() { return "Delete Tab"; }

    // Sets showRatios and showDragTime and clears the others.
    explicit PAudioWarpTool(GViewer* viewer = nullptr);
    // The options stay as they are.
    PAudioWarpTool(const PAudioWarpTool& other);
    PAudioWarpTool& operator=(const PAudioWarpTool&) = delete;
    ~PAudioWarpTool() override;

    // ----- Tool operations -----
    GManipulator* createManipulator(GViewer* viewer, const Veltraxon::Point& where) override;
    void setViewer(GViewer* newViewer) override;
    void mouseMoved(const Veltraxon::Point& where, bool inside) override;
    UCursor* getCursor(const Veltraxon::Point& where) override;
    // "bmTimeStrechTool" of the skin.
    UBitmap* getIcon() override;
    // The translated "Warp Samples".
    const char16* getTitle() override;
    const char8* getName() const override { return "Free Warp Tool"; }

    // ----- ITimeScaleHook: the tab markers in a ruler -----
    void draw(UDrawPort& port, PTimeScaleView& ruler) override { drawTimeScale(port, ruler); }
    bool getColour(UColor&, int32) override { return false; }
    bool onMouseMove(PTimeScaleView&, const Veltraxon::Point&) override { return false; }
    bool onMouseDown(PTimeScaleView&, const Veltraxon::Point&) override { return false; }
    void attach(PTimeScaleView&) override {}
    void detach(PTimeScaleView&) override {}
    void drawTimeScale(UDrawPort& port, PTimeScaleView& ruler);

    // ----- Own operations -----
    // A line in standard colour 27 over the view at every tab, called by the
    // sample viewer while it draws, with its warp context.
    void drawWarpTabs(UDrawDevice& port, PTimeView& view, const TWarpContext& context);
    // The editor's clip: null unless the view's edit controller holds one.
    PAudioClip* getClip() const;
    // The clip's "Warpscale" when it is a warp scale.
    PAudioWarpScale* getWarpScale() const;
    // The view when it is a sample viewer, else the first one of the view's
    // edit controller.
    PSampleViewer* getSampleViewer() const;
    uint32 getHoverState() const { return hoverState; }
    // The ruler's own hook while this tool sits in a ruler; not owned.
    ITimeScaleHook* getSavedHook() const { return savedHook; }
    // The hover marker and text.
    UOverlayDrawing& getOverlay() { return overlay; }

    // Shared by every warp tool of the program.
    static uint32 getModeWord() { return modeWord; }
    static void setModeBits(uint32 bits, bool state)
    {
        modeWord = state ? (modeWord | bits) : (modeWord & ~bits);
    }
    static bool hasMode(uint32 bit) { return (modeWord & bit) != 0; }

    // The start-up step "PAudioWarpTool": the group "Audio Warp Tool" with
    // "Delete Tab" on shift, when the pool has no such group.
    static void registerModifiers();
    // The hover text of a time: in the view's display format, for a musical
    // one " / " and the seconds, over a tab " " and "(on warp tab)".
    static void hoverText(const TTime& time, const TTimeDomain& display, bool onTab, Veltraxon::String& out);

private:
    void setHover(uint32 bit, bool state) { hoverState = state ? (hoverState | bit) : (hoverState & ~bit); }
    void updateOverlay(const Veltraxon::Point& where, bool inside);
    void eraseOverlay();

    UOverlayDrawing overlay;
    ITimeScaleHook* savedHook = nullptr;
    PTimeScaleView* installedRuler = nullptr;
    uint32 hoverState = 0;
    TTime tabTime;
    UView* overlayView = nullptr;
    bool overlayShown = false;
    static inline uint32 modeWord = 0;
};
