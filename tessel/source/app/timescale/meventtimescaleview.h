#pragma once
// The child events of one event as bars inside a ruler: a hook of the ruler
// (PTimeScaleView::setHook) that draws them after the ruler and takes the
// mouse over them first. The user creates an event with option in empty
// space, moves and resizes events by their bodies and bottom-corner handles,
// and deletes one with option on its body. A drag changes the model live
// outside the history, puts the event back on release and records the result
// as one undoable step.
//
// PPlayOrderView is the play-order track's: ranges in their colours with
// their names, a double click hands a range to the transport, and a range
// dragged out of the ruler and dropped where nothing takes it is deleted.

#include "base/object/cmobject.h"
#include "editors/timescale/ptimescaleview.h"
#include "gui/graphics/urect.h"

class MContext;
class MEvent;
class UDrawPort;

class MEventTimeScaleView : public CmObject, public ITimeScaleHook
{
    CM_DECLARE_CLASS_IDENTITY(MEventTimeScaleView, CmObject)

public:
    // Behaviour bits of `flags`.
    static constexpr uint32 kMovable = 2;
    static constexpr uint32 kSizable = 4;
    static constexpr uint32 kCreates = 8;
    static constexpr uint32 kDragsOut = 16;
    static constexpr uint32 kDoubleClicks = 32;
    static constexpr uint32 kDefaultFlags = kMovable | kSizable | kCreates | kDragsOut;
    // Rows taken off the ruler's top and bottom, and the handles' side.
    static constexpr int32 kInset = 5;
    static constexpr int32 kHandleSize = 8;
    // How far beyond the ruler a body drag turns into drag and drop.
    static constexpr int32 kDragOutDistance = 10;
    // Cursors of the shared catalogue.
    static constexpr int32 kCursorMove = 5;
    static constexpr int32 kCursorSize = 6;
    static constexpr int32 kCursorCreate = 11;
    static constexpr int32 kCursorDelete = 12;

    // Takes over the caller's reference of the context.
    MEventTimeScaleView(MEvent* ownerEvent, MContext* context);
    // The same fields with a reference of its own to the context; the copy
    // follows no node.
    MEventTimeScaleView(const MEventTimeScaleView& other);
    MEventTimeScaleView& operator=(const MEventTimeScaleView&) = delete;
    ~MEventTimeScaleView() override;
    CmObject* clone() const override { return new MEventTimeScaleView(*this); }

    // ----- Own virtual operations -----
    virtual void drawEvent(UDrawPort& port, const URect& rect, MEvent* event, MContext* context);
    virtual bool getEventRect(PTimeScaleView& ruler, MEvent* event, URect& rect);
    virtual void getHandleRects(MEvent* event, const URect& eventRect, URect& left, URect& right);
    virtual URect getEventArea(PTimeScaleView& ruler);
    // Stops following the old context's node and releases the context, then
    // takes the new ones (the context's reference handed over).
    virtual void setContext(MEvent* ownerEvent, MContext* context);
    virtual bool doubleClickAction(MEvent* event, const Veltraxon::Point& click, MContext* context);
    // After a drag and drop of an event ended with `dropResult`.
    virtual void dropFinished(MEvent* event, MContext* context, PTimeScaleView& ruler, int32 dropResult);

    // ----- ITimeScaleHook -----
    void draw(UDrawPort& port, PTimeScaleView& ruler) override;
    bool getColour(UColor&, int32) override { return false; }
    bool onMouseMove(PTimeScaleView& ruler, const Veltraxon::Point& where) override;
    bool onMouseDown(PTimeScaleView& ruler, const Veltraxon::Point& where) override;
    void attach(PTimeScaleView& view) override { ruler = &view; }
    void detach(PTimeScaleView&) override { ruler = nullptr; }

    // Redraws the ruler when the context's node changed.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // The first child event whose span holds the time at the point, when the
    // point lies in its rectangle; null otherwise.
    MEvent* findEventAt(PTimeScaleView& ruler, const Veltraxon::Point& point, URect* rectOut = nullptr);

    MEvent* getOwnerEvent() const { return ownerEvent; }
    MContext* getContext() const { return context; }
    PTimeScaleView* getRuler() const { return ruler; }
    uint32 getFlags() const { return flags; }
    void setFlags(uint32 value) { flags = value; }

protected:
    // Removes the event as one undoable "Delete" and redraws the ruler now.
    void deleteEvent(MEvent* event, PTimeScaleView& ruler);

private:
    void dragEvent(PTimeScaleView& ruler, MEvent* event, const URect& eventRect,
                   const Veltraxon::Point& click, bool sizeStart, bool sizeEnd, bool created, bool snap,
                   const double limits[4]);
    void dragAndDrop(PTimeScaleView& ruler, MEvent* event, const URect& eventRect);

    MEvent* ownerEvent = nullptr;
    MContext* context = nullptr;
    PTimeScaleView* ruler = nullptr;
    uint32 flags = kDefaultFlags;
};

class PPlayOrderView : public MEventTimeScaleView
{
public:
    static constexpr int32 kRangeInset = 5;

    PPlayOrderView(MEvent* ownerEvent, MContext* context);
    PPlayOrderView(const PPlayOrderView& other) = default;
    CmObject* clone() const override { return new PPlayOrderView(*this); }

    // Only play ranges, in their colours at 70 %, with their names.
    void drawEvent(UDrawPort& port, const URect& rect, MEvent* event, MContext* context) override;
    bool getEventRect(PTimeScaleView& ruler, MEvent* event, URect& rect) override;
    // Shift: locate to the start; else the locators to the range, with
    // command also cycle playback from the left locator.
    bool doubleClickAction(MEvent* event, const Veltraxon::Point& click, MContext* context) override;
    // A drop nobody took deletes the range.
    void dropFinished(MEvent* event, MContext* context, PTimeScaleView& ruler, int32 dropResult) override;
};
