#pragma once
// A level bar in bitmaps: the lit part is cut from the lit bitmap, the rest
// from a background bitmap, both in whole segments; a second value, the
// maximum, shows as one lit segment at its own level. With "manipulate" the
// mouse sets the value. Subclasses (the meters) supply both levels.
//
// The lit bitmap lies at the view's origin at its own size, so every part is
// drawn from the source rectangle equal to its destination; extents are
// measured in the lit bitmap, not in the view.

#include "gui/controls/ucontrol.h"
#include "gui/graphics/urect.h"

class UBitmap;

class UBitmapScale : public UControl
{
    CM_DECLARE_CLASS(UBitmapScale, UControl)

    // Style bits.
    static constexpr int32 kVertical = 0x1;
    static constexpr int32 kManipulate = 0x2;

    // Takes a reference on both bitmaps, which the callers must give.
    UBitmapScale(const Veltraxon::Rect& frame, UValue* value, int32 style, UBitmap* bitmap,
                 UBitmap* background, const UPoint& offset);
    // Either bitmap may be null; follows `maximum` (not counted) when given.
    UBitmapScale(const Veltraxon::Rect& frame, UValue* value, UValue* maximum, int32 style, UBitmap* bitmap,
                 UBitmap* background, const UPoint& offset);
    UBitmapScale();
    UBitmapScale(const UBitmapScale& other);
    UBitmapScale& operator=(const UBitmapScale&) = delete;
    ~UBitmapScale() override;

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    // The wheel is consumed and changes nothing.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    virtual bool isValueEditable() { return (style & kManipulate) != 0; }

    // Operations in slot order.
    virtual float getLevel();
    virtual float getMaximumLevel();

    // The lit width (horizontal) or the top row of the lit part (vertical).
    int32 getLitExtent();
    // The marker for the maximum level now; empty when none shows.
    Veltraxon::Rect maximumMarker();

    void setSegmentSize(int32 size) { segmentSize = size; }
    int32 getSegmentSize() const { return segmentSize; }
    UValue* getMaximumValue() const { return maximumValue; }
    int32 getStyle() const { return style; }
    UBitmap* getBitmap() const { return bitmap; }
    UBitmap* getBackground() const { return backgroundBitmap; }
    // The raw value (minimum subtracted) for a mouse point.
    int32 rawValueAt(const Veltraxon::Point& p);

private:
    int32 roundToSegments(int32 n) const;

    int32 segmentSize = 1;
    UValue* maximumValue = nullptr;
    UBitmap* bitmap = nullptr;
    UBitmap* backgroundBitmap = nullptr;
    UPoint backgroundOffset;
    int32 style = 0;
    int32 litExtent = 0;
    float lastMaximumLevel = 0;
};
