#pragma once
// How every event of every event view looks. Event images never pick colours,
// pens, rectangles or bitmaps themselves: for each event they fill a draw
// record on the stack and hand it to the program's one current scheme, and
// they ask the scheme where the handles lie. The base scheme draws a framed
// box with the event's name and up to four mark bitmaps and offers size
// handles only; the application installs its own scheme at start-up through
// `setDefault`. Images ask `getDefault` at every use, so a replacement takes
// effect at the next drawing.
//
// The scheme is no CmObject and is not reference counted: the program owns
// the current instance, and `setDefault` deletes the one it replaces.
// Subclasses rely on the slot order of the virtual operations below.

#include "base/object/cmobject.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/urect.h"

class CmContainer;
class GPrefBoolValue;
class MContext;
class MEvent;
class MEventImage;
class MTimeView;
class UBitmap;
class UDrawPort;

// What the image knows of one event for one drawing.
struct MEventImageDrawRecord
{
    MEventImageDrawRecord() = default;
    MEventImageDrawRecord(const MEventImageDrawRecord&) = default;
    MEventImageDrawRecord& operator=(const MEventImageDrawRecord&) = default;

    MEventImage* image = nullptr;
    // The event's rectangle in the view, at least 1 pixel wide.
    URect eventRect;
    // The scheme's inner rectangle of the event (`getInnerRect`).
    URect innerRect;
    // The visible rectangle handed to the image's drawing.
    URect visibleRect;
    URect updateRect;
    bool selected = false;
    // Under the mouse.
    bool hover = false;
    // Drawn with the muted look. Images set it for events they show muted
    // (outside a part's borders, say) without touching the event's flag.
    bool muted = false;
    // The event's background colour.
    UColor color;
};

class MEventImageScheme
{
public:
    // Size handle edges.
    static constexpr int32 kStartEdge = 1;
    static constexpr int32 kEndEdge = 2;
    // The side of a size handle's square.
    static constexpr int32 kSizeHandleSize = 8;
    // The tag of the "Show Names" preference's change notices.
    static constexpr int32 kShowNamesTag = 123;

    // The mark bitmaps, in the order `collectMarks` lists them.
    enum Mark : int32
    {
        kLockMark = 0,
        kSharedMark,
        kGroupedMark,
        kTransposeLockMark,
        kMarkCount
    };

    MEventImageScheme() = default;
    MEventImageScheme(const MEventImageScheme&) = delete;
    MEventImageScheme& operator=(const MEventImageScheme&) = delete;

    // ----- Virtual operations, in slot order -----
    virtual ~MEventImageScheme();
    // eventRect with its top 2 pixels lower and its bottom 2 pixels higher.
    virtual bool getInnerRect(const URect& eventRect, URect& out);
    // True for every event that is not a container (parts and groups).
    virtual bool usesPlainLabel(MEvent* event);
    // Frames the event rectangle and fills inside it; false when the event is
    // too narrow to have an inside (its frame alone is drawn).
    virtual bool drawBackground(UDrawPort& port, MEventImageDrawRecord& record);
    virtual void drawLabels(UDrawPort& port, MEventImageDrawRecord& record, MEvent* event, MContext* context);
    // Shades where the event overlaps events the view drew before it in the
    // same context; only while the view keeps its overlap list.
    virtual void drawOverlaps(UDrawPort& port, MEventImageDrawRecord& record, MTimeView* view);
    virtual bool wantsOverlapMarking() { return true; }
    // An 8 x 8 square in the bottom corner of the edge (kStartEdge left,
    // kEndEdge right); true only when the event is at least 16 high and more
    // than 16 wide.
    virtual bool getSizeHandleRect(const URect& eventRect, int32 edge, URect& out);
    virtual void drawSizeHandle(UDrawPort& port, const URect& handleRect, int32 edge, bool muted);
    // The base scheme offers no split, repeat, mute, take or name handles.
    virtual bool getSplitHandleRect(const URect& /*eventRect*/, URect& /*out*/) { return false; }
    virtual void drawSplitHandle(UDrawPort& /*port*/, const URect& /*handleRect*/) {}
    virtual bool getRepeatHandleRect(const URect& /*eventRect*/, URect& /*out*/) { return false; }
    virtual void drawRepeatHandle(UDrawPort& /*port*/, const URect& /*handleRect*/) {}
    virtual bool getMuteButtonRect(const URect& /*eventRect*/, URect& /*out*/) { return false; }
    virtual void drawMuteButton(UDrawPort& /*port*/, const URect& /*handleRect*/, bool /*selected*/) {}
    virtual bool getTakeHandleRect(const URect& /*eventRect*/, URect& /*out*/) { return false; }
    virtual void drawTakeHandle(UDrawPort& /*port*/, const URect& /*handleRect*/, bool /*selected*/) {}
    virtual bool getNameRect(const URect& /*eventRect*/, const URect& /*visibleRect*/, URect& /*out*/)
    {
        return false;
    }
    // The skin's "eventBack", else gray50.
    virtual bool getEventBackColor(UColor& out);
    // Adds the mark bitmaps that apply (lock, shared, grouped, transpose
    // lock, in this order; no references added); true when any was added.
    virtual bool collectMarks(MEvent* event, MContext* context, CmContainer& list);
    // Two queries the application's schemes answer in their own way.
    virtual bool isStandardScheme() { return true; }
    virtual bool hasExtendedLook() { return false; }

    // ----- The program-wide scheme -----
    // The current scheme; a base scheme is made on first use.
    static MEventImageScheme* getDefault();
    // Deletes the current scheme and keeps `scheme` (which may be null) in
    // its place; the program owns it from then on.
    static void setDefault(MEventImageScheme* scheme);

    // Whether labels show the events' names ("Show Names" of "Event Image").
    static bool getShowNames();
    // The mark bitmap of a kind; null before start-up made them.
    static UBitmap* getMarkBitmap(Mark mark);

    // Start-up: the "Show Names" preference (when the preference manager
    // exists), then the four mark bitmaps. Idempotent.
    static void initialize();
    // Exit: releases the bitmaps, then deletes the current scheme.
    static void terminate();

    // What a change of the "Show Names" preference does: when `state`
    // differs, takes it, redraws every time edit window and posts one
    // "redrawWindow" to the desktop (none when one waits already).
    static void setShowNames(bool state);
    // The preference start-up made; null without a preference manager.
    static GPrefBoolValue* getShowNamesPreference();

protected:
    // Fills with gray70 where the rectangles of `rects` (URect objects)
    // cover the record's inner rectangle less 2 pixels left and 1 right.
    static void shadeOverlaps(UDrawPort& port, const MEventImageDrawRecord& record, const CmContainer& rects);
};
