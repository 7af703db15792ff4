#pragma once
// MEventImage draws one kind of event in an event view and answers the mouse
// over those events. Every MTimeView holds one image and hands it each event
// it draws, each mouse movement, each press its viewer made no manipulator
// for and each context-menu request. The image draws only what every event
// has (frame, background, range tint, name, marks, handles); what lies inside
// an event is drawContent's, which the images of the audio and MIDI editors
// override.
//
// Looks and geometry are the event image scheme's (MEventImageScheme): the
// image never picks a colour, pen or handle rectangle itself, it asks the
// scheme's current instance at each use, so a replaced scheme takes effect
// at the next drawing. Presses become manipulators of the editing layer or,
// for one-click actions, undoable commands and "Edit" actions to the viewer.
//
// A new event drawn with a drawing tool is sized by a manipulator that runs
// on the program's own event loop; the image holds the view, the context and
// the new event until the release, and inserts nothing when the view has left
// its window by then.

#include "base/object/cmobject.h"
#include "gui/graphics/urect.h"

class CmContainer;
class FMessage;
class GManipulator;
class GSelection;
class GTool;
class MContext;
class MEvent;
class MTimeView;
class UColor;
class UDrawPort;
class UMenu;
class UOverlayDrawing;

class MEventImage : public CmObject
{
    CM_DECLARE_CLASS(MEventImage, CmObject)

    // Options of all event images (eventImageOptions): 0 until the
    // program's start-up ORs in kStartupOptions; the take handle stays off.
    static constexpr uint32 kHoverMarking = 0x01;
    static constexpr uint32 kSplitHandle = 0x02;
    static constexpr uint32 kRepeatHandle = 0x04;
    static constexpr uint32 kMuteButton = 0x08;
    static constexpr uint32 kNameField = 0x10;
    static constexpr uint32 kTakeHandle = 0x20;
    // What the program's start-up switches on.
    static constexpr uint32 kStartupOptions = 0x1f;
    static uint32 eventImageOptions;
    // ORs in the start-up options; the application's start-up calls it.
    static void installStartupOptions();

    // Answers of hitSizeZone.
    static constexpr uint32 kZoneNone = 0;
    static constexpr uint32 kZoneStart = 1;
    static constexpr uint32 kZoneEnd = 2;
    // The handle was moved into the visible part of the view; 5 and 6 also
    // name an edge on the edge of a neighbouring event.
    static constexpr uint32 kZoneMoved = 4;

    // Event flag bits the image tests.
    static constexpr uint32 kEventSelected = 0x1;
    static constexpr uint32 kEventMuted = 0x2;
    static constexpr uint32 kEventNoTakes = 0x8;
    static constexpr uint32 kEventNoSize = 0x40;
    static constexpr uint32 kEventGrouped = 0x400;
    static constexpr uint32 kEventNoButtons = 0x4000;

    // Viewer flags the image reads.
    static constexpr uint32 kViewShowsSelection = 0x20;
    static constexpr uint32 kViewHidesSelection = 0x4000;
    static constexpr uint32 kViewStepMode = 0x20000;
    static constexpr uint32 kViewSorted = 0x40000;

    // Menu tags of the take menu: one item per take from the first tag on
    // (at most kMaxTakes), then "Remove All".
    static constexpr int32 kFirstTakeTag = 100;
    static constexpr int32 kMaxTakes = 51;
    static constexpr int32 kRemoveAllTag = 151;

    // Cursor numbers (resource 1000 + n) and the time-stretch cursor resource.
    static constexpr int32 kCursorHandle = 4;
    static constexpr int32 kCursorSize = 6;
    static constexpr int32 kCursorCreate = 11;
    static constexpr int32 kCursorSplit = 13;
    static constexpr int32 kCursorMute = 17;
    static constexpr int32 kCursorStretchResource = 1027;

    // Size flags of the manipulator that draws a new event: the end edge,
    // the rectangle takes the snapped point.
    static constexpr uint32 kCreationSizeFlags = 0x84;
    // From this many counted events on sizing uses the generic manipulator.
    static constexpr int32 kGenericSizingCount = 10;

    MEventImage();
    explicit MEventImage(MTimeView* view);
    // The same view and hover rectangle; shares the overlay with a reference
    // of its own.
    MEventImage(const MEventImage& other);
    MEventImage& operator=(const MEventImage&) = delete;
    ~MEventImage() override;

    // ----- Virtual operations, in slot order -----
    // "MenuSelect" of the take menus; anything else answers false.
    bool notify(FMessage& message) override;
    virtual void draw(MEvent* event, MContext* context, UDrawPort& port, const Veltraxon::Rect& eventRect,
                      const Veltraxon::Rect& updateRect, const Veltraxon::Rect& visibleRect);
    // Nothing here: the images of other editors draw the inside of an event.
    virtual void drawContent(MEvent* event, MContext* context, UDrawPort& port,
                             const Veltraxon::Rect& innerRect, const Veltraxon::Rect& updateRect,
                             const Veltraxon::Rect& visibleRect);
    // A press: one reference for the caller, or null.
    virtual GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& point);
    // A new event drawn with a drawing tool.
    virtual GManipulator* createEventAt(GTool* tool, const Veltraxon::Point& point);
    virtual bool mouseMoved(const Veltraxon::Point& point);
    virtual bool mouseExited();
    virtual bool handleStep(int32 /*value*/, bool /*flag*/) { return false; }
    // Sends one "Edit"/"Split" action to the viewer of the view's selection.
    virtual void split(MEvent* event, const Veltraxon::Point& point, int32 ignored, bool fromHandle);
    // 2 when the take menu was appended to the menu, else 0.
    virtual int32 addToContextMenu(UMenu* menu, int32 ignored, MEvent* event);
    virtual bool updateCursor(const Veltraxon::Point& point);
    // Edge 1 start, 2 end.
    virtual bool canSizeEdge(MEvent* /*event*/, int32 /*edge*/) { return true; }
    virtual uint32 getSizeZoneAt(const Veltraxon::Point& point);
    virtual bool getSizeHandleRect(const Veltraxon::Rect& eventRect, int32 edge, URect& out);
    virtual GManipulator* createSizeManipulator(GTool* tool, const Veltraxon::Point& point);
    virtual uint32 hitSizeZone(MContext* context, MEvent* event, const Veltraxon::Point& point,
                               URect* eventRectOut);
    // The time limits (seconds) of the selection for a drag of the start
    // (edge bit 1) or the end.
    virtual bool getSizeLimits(double& minTime, double& maxTime, GSelection* selection, uint32 edgeFlags);
    virtual bool getSplitHandleRect(const Veltraxon::Rect& eventRect, URect& out);
    virtual bool drawSplitHandle(UDrawPort& port, MEvent* event, const Veltraxon::Rect& eventRect,
                                 const Veltraxon::Rect& visibleRect);
    virtual bool hasRepeatHandle() { return true; }
    virtual bool hitRepeatHandle(const Veltraxon::Point& point, MEvent* event, MContext* context);
    virtual bool hitMuteButton(const Veltraxon::Point& point, MEvent* event, MContext* context);
    virtual bool hitTakeHandle(const Veltraxon::Point& point, MEvent* event, MContext* context);
    // The scheme's name rectangle within the visible part of the view.
    virtual bool getNameRect(const Veltraxon::Rect& eventRect, URect& out);

    // ----- Plain operations -----
    bool isHoverRect(const Veltraxon::Rect& rect) const;
    bool hitSplitHandle(const Veltraxon::Point& point, MEvent* event, MContext* context);
    bool hitNameField(const Veltraxon::Point& point, MEvent* event, MContext* context);
    bool showSplitLine(const Veltraxon::Point& point, MEvent* event, MContext* context);
    // True when the hover rectangle changed (and was redrawn).
    bool updateHoverRect(const Veltraxon::Point& point);
    void drawSizeHandles(UDrawPort& port, MEvent* event, const Veltraxon::Rect& eventRect,
                         const Veltraxon::Rect& visibleRect, uint32 edgeMask);
    void drawRepeatHandle(UDrawPort& port, const Veltraxon::Rect& eventRect,
                          const Veltraxon::Rect& visibleRect);
    void drawMuteButton(UDrawPort& port, const Veltraxon::Rect& eventRect, const Veltraxon::Rect& visibleRect,
                        bool selected);
    void drawTakeHandle(UDrawPort& port, const Veltraxon::Rect& eventRect, const Veltraxon::Rect& visibleRect,
                        bool selected);
    // At least two objects in the rectangle narrowed by 2 pixels.
    bool hasStackedTakes(MEvent* event, const Veltraxon::Rect& rect);
    // The events under the event (the one in front left out), or null; one
    // reference for the caller.
    UMenu* buildTakeMenu(MEvent* event, MContext* context, bool withRemoveAll);
    bool showTakeMenu(MEvent* event, MContext* context);
    // The answer of a "MenuSelect": 1 a take brought to front, 0 takes
    // removed, -1 anything else.
    int32 interpretMenuSelect(FMessage& message);
    // Places a new event from the start to the end (seconds; the end only
    // for events with a size), gives it the node's next priority and inserts
    // it as "Create Event"; it becomes the selection. The caller keeps its
    // reference.
    bool insertNewEvent(MContext* context, MEvent* event, double startSeconds, double endSeconds);
    bool bringToFront(MEvent* event, MContext* context);
    bool toggleMute(MEvent* event, MContext* context);
    bool editNameInPlace(MEvent* event, MContext* context);
    // Shared colour records of the program, refreshed at each call.
    const UColor& getEventColor(MEvent* event, MContext* context);
    const UColor& getPlainColor(MEvent* event, MContext* context);
    // The colour the event has of its own or from the owners of its
    // contexts; false when none gives one.
    static bool findEventColour(MEvent* event, MContext* context, UColor& out);
    void drawRangeTint(UDrawPort& port, const Veltraxon::Rect& rect, const Veltraxon::Rect& clipRect);

    MTimeView* getView() const { return view; }
    void setView(MTimeView* newView) { view = newView; }
    const URect& getHoverRect() const { return hoverRect; }
    UOverlayDrawing* getOverlay() const { return overlay; }

protected:
    // Redraws one or two rectangles of the view inside one window update.
    void redrawRects(const Veltraxon::Rect& first, const Veltraxon::Rect* second);
    // The first context's new event, sized by the drag when it has a size.
    GManipulator* createSizedEvent(GTool* tool, const Veltraxon::Point& point, MContext* context,
                                   MEvent* event);
    GManipulator* createBetweenLocators(GTool* tool, const Veltraxon::Point& point);

private:
    UOverlayDrawing* overlay = nullptr;
    MTimeView* view = nullptr;
    URect hoverRect;
};
