#pragma once
// A manipulator carries one mouse gesture in a viewer from the press to the
// release (a rubber band, a resize, a free drag). The viewer's tool (or the
// viewer) makes it at the press; the viewer runs `track`, lets the
// interpreter, itself or the tool finish it, deletes it and announces
// "ManipulatorFinished". While it runs it reports the phase of the gesture to
// its hooks (1 begin, 2 move, 3 end), which add feedback without the
// manipulator knowing them.
//
// Tracking loops read the pointer and the buttons from the display each pass
// (a release that went to another window still ends the gesture) and run the
// idle step in between, which also refreshes the modifier keys held.

#include "base/containers/cmarray.h"
#include "base/containers/cmorderedarray.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "base/values/fattributelist.h"
#include "base/values/fattributevalue.h"
#include "gui/graphics/urect.h"
#include "gui/views/utransparentwindow.h"

class GManipulator;
class GViewer;
class UDrawPort;
class UView;

// Decides the result of a finished gesture instead of the viewer and the tool.
class GInterpreter
{
public:
    virtual bool interpret(GManipulator* manipulator) = 0;

protected:
    ~GInterpreter() = default;
};

// Sees a manipulation; reads the manipulator's phase to know the moment.
class GManipulationHook : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GManipulationHook, CmObject)

    GManipulationHook() = default;
    GManipulationHook(const GManipulationHook& other) = default;

    // `point` is the mouse in the manipulator's viewer coordinates.
    virtual void onManipulation(GManipulator* manipulator, const Veltraxon::Point& point);
};

// Where a text feedback hook gets its text: the editors' time, length and
// value feedbacks.
class IStringFeedback
{
public:
    virtual ~IStringFeedback() = default;
    // The text for the mouse point (the view's coordinates); false: none.
    virtual bool getFeedbackString(UView* view, const Veltraxon::Point& point, Veltraxon::String& text) = 0;
};

// A small framed text beside the pointer while a gesture runs: white with a
// black frame, its top-left corner 15 pixels right of and one text line plus
// 2 pixels below the mouse, on the overlay of the viewer's window. Each move
// erases the previous box first and the end of the gesture erases it.
// Manipulators hide it before they scroll (phase 3) and show it again
// afterwards (phase 2).
class GStringFeedbackManipHook : public GManipulationHook
{
    CM_DECLARE_CLASS_NO_RECORD(GStringFeedbackManipHook, GManipulationHook)

    // With `ownsSource` the hook deletes the source with itself.
    explicit GStringFeedbackManipHook(IStringFeedback* source = nullptr, bool ownsSource = false);
    // Shares the source but never owns it: only one of the two may delete it.
    GStringFeedbackManipHook(const GStringFeedbackManipHook& other);
    GStringFeedbackManipHook& operator=(const GStringFeedbackManipHook&) = delete;
    ~GStringFeedbackManipHook() override;

    void onManipulation(GManipulator* manipulator, const Veltraxon::Point& point) override;

    IStringFeedback* getSource() const { return source; }
    bool ownsTheSource() const { return ownsSource; }
    // In window coordinates; empty while nothing is shown.
    const URect& getDrawnRect() const { return drawnRect; }

private:
    IStringFeedback* source = nullptr;
    bool ownsSource = false;
    URect drawnRect;
};

// Shows the cross-hair cursor while the manipulation runs.
class GCrossHairCursorManipHook : public GManipulationHook
{
    CM_DECLARE_CLASS_NO_RECORD(GCrossHairCursorManipHook, GManipulationHook)

    GCrossHairCursorManipHook() = default;
    GCrossHairCursorManipHook(const GCrossHairCursorManipHook& other) = default;
    // Defined with the viewer's cross-hair control (gviewer_crosshair.cpp).
    void onManipulation(GManipulator* manipulator, const Veltraxon::Point& point) override;
};

class GManipulator : public CmObject, public FAttributeList<FStringIDAttribute, const char8*, CmOrderedArray>
{
    CM_DECLARE_CLASS_NO_RECORD(GManipulator, CmObject)

    // Option bits.
    static constexpr uint16 kTellController = 0x1;

    // Phase 0, options 0.
    GManipulator();
    // Phase 1; the edit controller hears of the gesture (option 0x1).
    GManipulator(GViewer* viewer, const Veltraxon::Point& startPoint, int32 tag);
    // Copies of the attributes and of the hooks; the same viewer and
    // interpreter (neither is held).
    GManipulator(const GManipulator& other);
    GManipulator& operator=(const GManipulator&) = delete;
    ~GManipulator() override;

    // ----- Virtual operations, in slot order -----
    // The whole gesture until the button is released; false: cancelled.
    virtual bool track() { return true; }
    // The interpreter's answer when there is one; false otherwise.
    virtual bool finish();
    virtual GViewer* getViewer() const { return viewer; }
    virtual void setViewer(GViewer* newViewer) { viewer = newViewer; }
    virtual bool isSnapping() { return true; }

    // Takes over the caller's reference; null is refused. The hooks go with
    // the manipulator, whichever constructor made it.
    void addHook(GManipulationHook* hook);
    int32 countHooks() const { return hooks.count(); }
    GManipulationHook* getHook(int32 index) const { return static_cast<GManipulationHook*>(hooks.at(index)); }
    // Sets the phase; the viewer hears manipulationProgress first when asked.
    void notifyHooks(const Veltraxon::Point& point, int32 newPhase, bool informViewer);
    // Only the text-label hooks, with phase 2 (visible) or 3; the phase is
    // put back afterwards.
    void notifyFeedbackHooks(bool visible, const Veltraxon::Point& point);
    // A port on the overlay over `view` (the viewer when null), for the
    // caller to release.
    UDrawPort* getDrawDevice(UView* view);
    // Erases `rect` on the overlay, on the screen at once.
    void eraseOverlay(const Veltraxon::Rect& rect, UView* view);

    GInterpreter* getInterpreter() const { return interpreter; }
    void setInterpreter(GInterpreter* object) { interpreter = object; }
    int32 getTag() const { return tag; }
    void setTag(int32 value) { tag = value; }
    const UPoint& getStartPoint() const { return startPoint; }
    void setStartPoint(const Veltraxon::Point& point) { startPoint = point; }
    int32 getPhase() const { return phase; }
    void setPhase(int32 value) { phase = value; }
    uint16 getOptions() const { return options; }
    void setOptions(uint16 bits) { options = bits; }
    UOverlayDrawing& getOverlay() { return overlay; }

    // ----- The tracking loops' view of the input -----
    // A button is held: the display's pointer when it can say.
    static bool isMouseStillDown();
    // The pointer in `view`'s coordinates.
    static Veltraxon::Point getMouseIn(UView* view);
    // One pass: drawing, the pointer's events, the idle step and the
    // modifier keys held; false when the program is to quit.
    static bool trackingPass();
    // The modifier keys held now (1 Shift, 2 Option, 4 Command, 8 Control).
    static int32 getHeldModifiers();
    // The platform's cancel keys wait in the queue.
    static bool isCancelPending();

    // The passes of a drag loop: `for (DragPasses passes; passes.next();)`
    // with the pointer read in the body. The button is asked before the
    // pointer, and the pass that finds it released is the last one, so a
    // drag released between two passes, or before the press was handled at
    // all (a busy program), still takes the pointer where the button went up.
    // In that last pass getMouseIn answers where the button went up, as the
    // release told it, not where the pointer went since (a quick hand on to
    // a menu while the program was busy).
    class DragPasses
    {
    public:
        DragPasses();
        ~DragPasses();
        DragPasses(const DragPasses&) = delete;
        DragPasses& operator=(const DragPasses&) = delete;
        // False once the gesture is over, or when the program is to quit.
        bool next();
        // The button is up: this is the last pass.
        bool isReleased() const { return released; }

    private:
        bool released = false;
        // The press this drag began with.
        uint64_t press = 0;
    };

protected:
    GViewer* viewer = nullptr;
    GInterpreter* interpreter = nullptr;
    int32 tag = 0;
    UPoint startPoint;
    CmArray hooks;
    int32 phase = 0;
    uint16 options = 0;
    UOverlayDrawing overlay;
};

// A click that needs no gesture: it consumes the press or lets it pass.
class GNullManipulator : public GManipulator, public GInterpreter
{
    CM_DECLARE_CLASS_NO_RECORD(GNullManipulator, GManipulator)

    explicit GNullManipulator(bool consume);
    GNullManipulator(const GNullManipulator& other);

    bool finish() override { return isConsuming(); }
    virtual bool isConsuming() const { return phase != 0; }
    bool interpret(GManipulator*) override { return isConsuming(); }
};

// A free drag that reports every point to the viewer's directManipulate.
class GDirectManipulator : public GManipulator
{
    CM_DECLARE_CLASS_NO_RECORD(GDirectManipulator, GManipulator)

    // Drag flags.
    static constexpr uint32 kScroll = 0x1;
    static constexpr uint32 kFreeY = 0x2;
    static constexpr uint32 kFreeX = 0x4;
    static constexpr uint32 kSnap = 0x8;
    static constexpr uint32 kConstrain = 0x10;

    GDirectManipulator() = default;
    GDirectManipulator(GViewer* viewer, const Veltraxon::Point& startPoint, uint32 dragFlags, void* client);
    GDirectManipulator(const GDirectManipulator& other) = default;

    bool track() override;

    void* getClient() const { return client; }
    uint32 getDragFlags() const { return dragFlags; }
    const UPoint& getOffset() const { return offset; }
    void setOffset(const Veltraxon::Point& point) { offset = point; }

private:
    void* client = nullptr;
    uint32 dragFlags = 0;
    UPoint offset;
};
