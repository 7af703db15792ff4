#pragma once
// The standard tools' manipulators: the rubber band that selects what it
// catches, the edge drag that sizes objects and the line drawn from the
// press to the mouse. The real edit stays the viewer's: the gesture ends in a
// change of its selection or in an edit action ("Size", "LineManipulation")
// sent to its notify inside an "Interpret" message. The frames and the line
// are rubber bands on the overlay over the viewer's window, so the viewer's
// pixels are never touched while the mouse is held.

#include "base/containers/cmarray.h"
#include "gui/editing/gmanipulator.h"

#include <vector>

class URubberBand;

class GSelectManipulator : public GManipulator
{
    CM_DECLARE_CLASS_IDENTITY(GSelectManipulator, GManipulator)

    GSelectManipulator(GViewer* viewer, const Veltraxon::Point& startPoint, int32 tag = 0);
    GSelectManipulator(const GSelectManipulator& other);
    GSelectManipulator& operator=(const GSelectManipulator&) = delete;
    ~GSelectManipulator() override;
    CmObject* clone() const override { return new GSelectManipulator(*this); }

    bool track() override;
    // The caught objects join the selection (with Command they toggle).
    bool finish() override;
    // The band's rectangle; nothing without a band.
    virtual void getRect(URect& rect);

    URubberBand* getBand() const { return band; }

private:
    URubberBand* band = nullptr;
};

class GSizeManipulator : public GManipulator
{
    CM_DECLARE_CLASS_IDENTITY(GSizeManipulator, GManipulator)

    // Size flags.
    static constexpr uint32 kLeft = 0x1;
    static constexpr uint32 kTop = 0x2;
    static constexpr uint32 kRight = 0x4;
    static constexpr uint32 kBottom = 0x8;
    static constexpr uint32 kSelection = 0x10;   // every selected object
    static constexpr uint32 kAlternative = 0x20;
    static constexpr uint32 kNoSnapping = 0x40;
    static constexpr uint32 kSnappedRect = 0x80; // the rectangle takes the snapped, limited point
    static constexpr uint32 kCancelable = 0x100;

    GSizeManipulator();
    // `limit` bounds the moving horizontal position (left and right used).
    GSizeManipulator(GViewer* viewer, const Veltraxon::Point& startPoint, uint32 sizeFlags, const URect& oldRect,
                     const URect& limit, CmObject* object);
    GSizeManipulator(const GSizeManipulator& other);
    GSizeManipulator& operator=(const GSizeManipulator&) = delete;
    CmObject* clone() const override { return new GSizeManipulator(*this); }

    bool track() override;
    // Sends "Size" unless the rectangle stayed as it was.
    bool finish() override;
    // False with 0x40, and while "Disable Snapping" of "Size Objects" is held.
    bool isSnapping() override;
    virtual void getNewRect(URect& rect);
    virtual void getOldRect(URect& rect);

    // Not held.
    void addAdditionalObject(CmObject* other) { additionalObjects.add(other); }
    void setCommonLimit(const Veltraxon::Rect& rect) { commonLimit = rect; }
    // New left - old left when the left edge moves, else the same of the
    // right edge, else 0.
    int32 getHorizontalDelta();
    void setOffset(const Veltraxon::Point& point) { offset = point; }
    uint32 getSizeFlags() const { return sizeFlags; }
    void setSizeFlags(uint32 bits) { sizeFlags = bits; }
    const URect& getLimit() const { return limit; }
    CmObject* getObject() const { return object; }
    const CmArray& getAdditionalObjects() const { return additionalObjects; }
    // The bands while `track` runs (the first over the main object); none
    // before and after.
    int32 countBands() const { return bands.count(); }
    URubberBand* getBand(int32 index) const;

    // Whether the "Common Position" keys of "Size Objects" are held.
    static bool isCommonPositionHeld();

private:
    uint32 sizeFlags = 0;
    UPoint offset;
    UPoint anchor;
    URect oldRect;
    URect newRect;
    URect limit;
    URect commonLimit;
    CmObject* object = nullptr;
    CmArray additionalObjects;
    CmArray bands;                          // owning, during track only
    std::vector<int32> bandOffsets;         // R.left - oldRect.left (or right) per band
};

class GLineManipulator : public GManipulator
{
    CM_DECLARE_CLASS_IDENTITY(GLineManipulator, GManipulator)

    GLineManipulator(GViewer* viewer, const Veltraxon::Point& startPoint);
    GLineManipulator(const GLineManipulator& other) = default;
    CmObject* clone() const override { return new GLineManipulator(*this); }

    bool track() override;
    // Sends "LineManipulation" with "Start" left of "End"; nothing for a
    // line without length.
    bool finish() override;
    // A derived manipulator keeps the line vertical.
    virtual bool isVerticalOnly() { return false; }

    const UPoint& getEndPoint() const { return endPoint; }
    void setOffset(const Veltraxon::Point& point) { offset = point; }
    void setLimit(const Veltraxon::Rect& rect) { limit = rect; }
    const UPoint& getOffset() const { return offset; }
    const URect& getLimit() const { return limit; }

protected:
    // Derived lines that run their own drag move the current point.
    void setEndPoint(const Veltraxon::Point& point) { endPoint = point; }

private:
    UPoint endPoint;
    UPoint offset;
    URect limit;
};
