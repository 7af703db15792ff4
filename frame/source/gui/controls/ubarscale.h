#pragma once
// A level bar painted by its creator: the scale works out the rectangles of
// the lit part, the unlit rest and a marker for a second value (the maximum)
// and hands each, with a part code, to a drawing procedure. It takes no
// input. Subclasses (the meters) supply both levels.

#include "gui/controls/ucontrol.h"

class UDrawPort;
class URect;

class UBarScale : public UControl
{
    CM_DECLARE_CLASS(UBarScale, UControl)

    // Style bits the scale reads; the procedure may read others.
    static constexpr int32 kVertical = 0x2;
    static constexpr int32 kCentred = 0x4;

    // Part codes.
    static constexpr int32 kPartRest = 0;
    static constexpr int32 kPartLit = 1;
    static constexpr int32 kPartBackground = 2;
    // The marker is this thick whatever the view's size.
    static constexpr int32 kMarkerThickness = 2;

    using DrawProc = void (*)(int32 part, UBarScale* scale, UDrawPort& port, const URect& rect);

    // Follows `maximum` (not counted) when given.
    UBarScale(const Veltraxon::Rect& frame, int32 style, DrawProc proc, UValue* value, UValue* maximum);
    UBarScale();
    UBarScale(const UBarScale& other);
    UBarScale& operator=(const UBarScale&) = delete;
    ~UBarScale() override;

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    // The wheel is consumed and changes nothing.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    virtual bool isValueEditable() { return false; }

    // Operations in slot order.
    virtual float getLevel();
    virtual float getMaximumLevel();

    UValue* getMaximumValue() const { return maximumValue; }
    int32 getStyle() const { return style; }

private:
    void paint(UDrawPort& port, int32 part, const Veltraxon::Rect& r);

    UValue* maximumValue = nullptr;
    int32 style = 0;
    DrawProc drawProc = nullptr;
};
