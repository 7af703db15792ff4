#pragma once
// PTimeEditController, the controller of every editor with a horizontal time
// axis. It owns the editor's time scale, the horizontal scroll value and the
// two time values of the visible range and keeps them in step: zooming,
// scrolling, zoom to a range, the zoom history, following the transport
// cursor with paging auto-scroll, the snap switch and the mouse time. It
// builds the editor's frame (ruler, lanes, corner views, scroll bar, zoom
// slider) from its edit units (PEditUnitController, one per lane).
//
// Zoom changes come in bursts (key repeats, slider drags): the units are
// refreshed once the burst is over (300 ms after its last step, 200 ms after
// a single request) and one zoom undo entry is recorded per burst. All the
// waits read UController::getSystemTime, so tests drive them with their own
// clock.
//
// The transport reaches the controller on the GUI thread through the display
// registration; its stop notice may come from the transport's own thread,
// so the listener posts the resumption through the messenger, which drops it
// when the controller is gone.

#include "gui/editing/geditcontroller.h"
#include "gui/views/uscrollbar.h"
#include "transport/time/ttime.h"
#include "transportdevices/itransportdisplay.h"

#include <functional>
#include <string>

class PAutoScrollTransportListener;
class PEditUnitController;
class PTimeSnapper;
class GAction;
class FAttributes;
struct GCommandEntry;
class PTimeScale;
class PTimeScaleView;
class PTimeView;
class PZoomHistory;
class TTimeValue;
class UScale;
class UScrollValue;
class UScrollView;
class UValue;

class PTimeEditController : public GEditController, public Veltraxon::ITransportDisplay, public IScrollSnapper
{
    CM_DECLARE_CLASS_IDENTITY(PTimeEditController, GEditController)

    // Value tags.
    static constexpr int32 kScrollTag = 1000;
    static constexpr int32 kRangeTag = 1001;
    static constexpr int32 kAutoScrollTag = 1003;
    static constexpr int32 kSnapTag = 1004;
    static constexpr int32 kEditingModeTag = 1005;
    static constexpr int32 kMouseTimeTag = 1500;
    static constexpr int32 kShowOverviewTag = 1501;
    static constexpr int32 kShowInfoTag = 20000;
    static constexpr int32 kPreviewTag = 20001;
    static constexpr int32 kPreviewLoopTag = 20002;

    // State bits.
    static constexpr uint32 kChangingRange = 0x1;
    static constexpr uint32 kPointFollow = 0x2;
    static constexpr uint32 kNoTransport = 0x4;
    static constexpr uint32 kManipulating = 0x8;
    static constexpr uint32 kPointFollowPlayback = 0x10;
    static constexpr uint32 kAutoScrollSuspended = 0x20;
    static constexpr uint32 kCursorOnly = 0x40;
    static constexpr uint32 kZooming = 0x80;
    static constexpr uint32 kRefreshAfterBurst = 0x100;
    static constexpr uint32 kRefreshSoon = 0x200;
    static constexpr uint32 kNoInfoView = 0x400;
    static constexpr uint32 kSingleUnit = 0x800;
    static constexpr uint32 kResizing = 0x1000;
    static constexpr uint32 kMaximized = 0x2000;
    static constexpr uint32 kZoomPresetButton = 0x4000;
    static constexpr uint32 kDeferredRefresh = 0x8000;
    static constexpr uint32 kZoomEntryRecorded = 0x10000;
    static constexpr uint32 kUserScrolling = 0x20000;
    static constexpr uint32 kSnapTransport = 0x40000;
    static constexpr uint32 kRangeHook = 0x80000;
    static constexpr uint32 kScrollSnapping = 0x100000;
    static constexpr uint32 kCursorHidden = 0x200000;
    static constexpr uint32 kRestoringRange = 0x400000;

    // Milliseconds of the refresh coalescing and of a zoom burst.
    static constexpr int64 kBurstRefreshDelay = 300;
    static constexpr int64 kSingleRefreshDelay = 200;
    static constexpr int64 kZoomBurstLength = 1000;

    PTimeEditController();
    PTimeEditController(const PTimeEditController&) = delete;
    PTimeEditController& operator=(const PTimeEditController&) = delete;
    ~PTimeEditController() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Replaced operations -----
    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    UValue* findValue(const char8* name) override;
    UView* createMainView(const Veltraxon::Rect& rect) override;
    bool setActiveUnit(GEditUnitController* unit) override;
    // "Begin Manipulation" suspends auto-scroll and marks the drag,
    // "End Manipulation" ends the mark.
    void manipulationChanged(bool begins) override;
    // The work view changed size: a new width refits the views.
    void windowSized(const URect& oldSize, const URect& rect) override;
    void activate(bool state) override;
    void setPosition(double seconds) override { displayTransportPosition(seconds); }
    int32 snap(int32 value, int32 direction) override { return snapScrollPosition(value, direction); }

    // ----- Virtual operations, in slot order -----
    virtual bool setVisibleRange(TTime left, TTime right, bool redraw, bool withMargin, int32 hookArg);
    virtual bool zoomBy(TTime anchor, double factor, bool redraw, bool centre, int32 hookArg);
    virtual bool setZoom(TTime anchor, double zoom, bool redraw, bool centre, int32 hookArg);
    virtual bool zoomAroundFocus(double zoom, bool redraw, int32 hookArg);
    virtual bool zoomStep(bool in);
    virtual bool getVisibleRange(TTime& left, TTime& right);
    virtual bool adjustVisibleRange(TTime& left, TTime& right, int32 hookArg, TTime* anchor, bool restoring);
    virtual TTimeValue* getLeftTimeValue() const { return leftTimeValue; }
    virtual TTimeValue* getRightTimeValue() const { return rightTimeValue; }
    virtual bool getStart(TTime& time);
    virtual bool getEnd(TTime& time);
    virtual void refreshViews(bool invalidate);
    virtual bool fitToView();
    virtual bool getScaleRange(TTime& start, TTime& end);
    virtual void setScaleEditing(bool begin);
    virtual bool isBusy() const { return (flags & (kZooming | kChangingRange)) != 0; }
    virtual void setAutoScroll(bool state);
    virtual UValue* getAutoScrollValue() const { return autoScrollValue; }
    virtual void setMouseTimeEnabled(bool state);
    // The editors' snapper derives from PTimeSnapper.
    virtual PTimeSnapper* getSnapper() const { return snapper; }
    virtual void setSnapper(PTimeSnapper* newSnapper);
    virtual UView* createInfoView(const Veltraxon::Rect&) { return nullptr; }
    virtual bool reservedQuery() { return false; }
    virtual void displayTransportPosition(double seconds);
    virtual void onIdle(int64 now);
    virtual void showCursorTime(const TTime& time);
    // The defaults of an editor's settings group, written where a key is
    // absent; with flag 1 also the time scale's snap defaults.
    static void setDefaultEditorAttributes(FDefaults* defaults, int32 flags);
    virtual void loadEditorDefaults(FDefaults* defaults);
    virtual void saveEditorDefaults(FDefaults* defaults);
    virtual void setZoomFactor(const TTime& factor);
    virtual int32 snapScrollPosition(int32 position, int32 /*direction*/) { return position; }

    // ----- Plain operations -----
    PTimeScale* getTimeScale() const { return timeScale; }
    void setTimeScale(PTimeScale* scale);
    bool isSnapOn() const;
    UValue* getSnapValue() const { return snapValue; }
    bool isMouseTimeEnabled() const;
    const TTime& getMouseTime() const;
    TTimeValue* getMouseTimeValue() const { return mouseTime; }
    // The info line's display of the time under the mouse ("mouseTimeValue"); null until a display asked for it.
    TTimeValue* getMouseTimeDisplay() const { return mouseTimeDisplay; }
    void setMouseTime(const TTime& time);
    UScrollValue* getScrollValue() const { return scrollValue; }
    void pushZoomHistory();
    // Notes the visible range for "Zoom Last" (kept when it is the one noted).
    void noteRangeForZoomLast();
    PZoomHistory* getZoomHistory() const { return zoomHistory; }
    PAutoScrollTransportListener* getAutoScrollListener() const { return autoScrollListener; }
    UValue* getShowInfoValue();
    UValue* getShowOverviewValue();
    void setPointFollow(bool state) { setFlagBit(kPointFollow, state); }
    void setPointFollowPlayback(bool state);
    void setRestoringRange(bool state) { setFlagBit(kRestoringRange, state); }
    void setFollowTransport(bool state);
    void requestRefresh();
    void suspendAutoScroll(bool suspend);
    void pushTrackZoom();
    bool zoomLast(bool query);
    bool zoomFull();
    bool zoomToLocators();
    void updateScaleRange();
    void updateDisplayInterval();
    void captureZoomState(TTime& left, TTime& right, UScale*& verticalZoom);
    void restoreZoomState(const TTime& left, const TTime& right, UScale* verticalZoom);
    static void redrawAllEditors();

    // ----- Frame (built by createMainView) -----
    UView* createRuler(const Veltraxon::Rect& rect, int32 rulerFlags);
    UScrollView* embedTimeView(GEditUnitController* unit, UView* parent, PTimeView* view,
                               const Veltraxon::Rect& rect, int32 embedFlags);
    bool applyWorkAreaInsets(int32 left, int32 right, CmObject* sender);
    PTimeScaleView* getRuler() const { return ruler; }
    UView* getFrameView() const { return frameView; }
    UView* getScrollBarArea() const { return scrollBarArea; }
    UView* getZoomSlider() const { return zoomSlider; }
    UView* getInfoView() const { return infoView; }
    UView* getCornerView(int32 which) const;
    int32 getInsetLeft() const { return insetLeft; }
    int32 getInsetRight() const { return insetRight; }

    // ----- State -----
    uint32 getStateFlags() const { return flags; }
    void setStateFlags(uint32 bits) { flags = bits; }
    int32 getCursorPixel() const { return cursorPixel; }
    int32 getMouseTimePixel() const { return mouseTimePixel; }
    const TTime& getCursorTime() const { return cursorTime; }
    // The editor's insert cursor; the time views' "Move Insert Cursor To
    // Part Start" sets it.
    const TTime& getInsertCursor() const { return insertCursor; }
    void setInsertCursor(const TTime& time) { insertCursor = time; }
    // Scales of editors with a local time show their own offset.
    bool usesLocalTime() const { return localTime; }
    void setLocalTime(bool state) { localTime = state; }
    // The two controller switches that a time view's idle pass consults.
    bool allowsAutoSelectWhileDragging() const { return true; }
    bool suppressesIdleUpdate() const { return false; }
    // Whether the transport display is registered.
    bool isFollowingTransport() const { return displayRegistered; }

    // The preference "Stationary Cursors" (off).
    // ----- Editor commands and stored state -----
    // The 21 commands of "Edit", "Zoom" and "Nudge" this controller answers.
    static const GCommandEntry* getCommandTable();
    static int32 countCommands();
    // The table with the command manager, and the three preferences; once.
    static void registerCommands();
    // 1 done (or available with `checkOnly`), -1 not available, 0 unknown
    // here (the base class's).
    int32 interpretCommand(GAction& action, bool checkOnly);
    // The project state: the controller's keys only while the window
    // manager keeps editor states with the project.
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // The text of the last transient message the commands showed.
    const std::u16string& getLastMessage() const { return lastMessage; }
    static bool isColorizeEventBackground();
    // A different value invalidates every time view on the desktop.
    static void applyColorizeEventBackground(bool state);
    static bool isQuickZoom();
    static void registerPreferences();
    static constexpr int32 kMessageMilliseconds = 2200;

    static bool isStationaryCursors();
    static void setStationaryCursors(bool state);
    static int64 getLastZoomTime();

    // ----- What the units are asked -----
    void forEachTimeUnit(const std::function<void(PEditUnitController&)>& visit);
    void forEachTimeView(const std::function<void(PTimeView&)>& visit);

private:
    void setFlagBit(uint32 bit, bool state) { flags = state ? (flags | bit) : (flags & ~bit); }
    // The cycle one snap step back or forward, its length kept.
    void nudgeLoopRange(bool forward);
    // A transient message: the title, and ": " and the detail when given.
    void showMessage(const char16* title, const char16* detail);
    void followTransport();
    void onScrolled();
    void setScrollPosition(int32 position);
    bool rulerVisibleRect(URect& rect);
    UScrollView* rulerScrollView() const;
    int32 visibleWidth();
    void refreshUnits();
    void redrawFirstUnitWindow();
    void moveCursors(int32 x, bool redraw);
    void movePositionLines(int32 x, bool redraw);
    void showPanel(UView* panel, bool show, bool isInfo);
    UView* buildScrollBarArea(const Veltraxon::Rect& rect);

    int32 cursorPixel = -1000;
    TTime cursorTime;
    TTime insertCursor;
    int32 mouseTimePixel = -1000;
    TTimeValue* mouseTime = nullptr;
    UValue* autoScrollValue = nullptr;
    PAutoScrollTransportListener* autoScrollListener = nullptr;
    UValue* snapValue = nullptr;
    UValue* showInfoValue = nullptr;
    UValue* showOverviewValue = nullptr;
    UValue* previewValue = nullptr;
    UValue* previewLoopValue = nullptr;
    TTimeValue* mouseTimeDisplay = nullptr;
    PTimeScale* timeScale = nullptr;
    PTimeScaleView* ruler = nullptr;
    PTimeSnapper* snapper = nullptr;
    UScrollValue* scrollValue = nullptr;
    TTimeValue* leftTimeValue = nullptr;
    TTimeValue* rightTimeValue = nullptr;
    UView* zoomSlider = nullptr;
    TTime previousLeft;
    TTime previousRight;
    PZoomHistory* zoomHistory = nullptr;
    UView* overviewView = nullptr;
    std::u16string lastMessage;
    UView* infoView = nullptr;
    // Where the panels start: below the unit's tool bar, when it has one.
    int32 toolbarBottom = 0;
    UView* frameView = nullptr;
    UView* scrollBarArea = nullptr;
    UView* topRightView = nullptr;
    UView* bottomRightView = nullptr;
    UView* topLeftView = nullptr;
    UView* bottomLeftView = nullptr;
    int32 insetLeft = 0;
    int32 insetRight = 0;
    uint32 flags = 0;
    bool localTime = false;
    bool displayRegistered = false;
    int64 lastZoomStepTime = 0;
};
