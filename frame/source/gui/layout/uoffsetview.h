#pragma once
// Two controls that place their content by the normalised position of one
// value per axis, without using the control's own value.
//
// UOffsetView slides all its children together: at 0 their bounding box
// lies against the left (top) edge, at 1 against the right (bottom) one,
// like a window onto content of another size driven by sliders.
//
// UStretchView stretches its first child between a minimum fraction of the
// room it has and all of it, towards one side or around the centre, for each
// axis. The minimum fraction is given, or (0) the value's minimum over its
// maximum.
//
// Both are built by the GUI description's named creators "uoffsetview" and
// "ustretchview" (gui/skin/uiwizard.cpp).

#include "gui/controls/ucontrol.h"

class UOffsetView : public UControl
{
    CM_DECLARE_CLASS_NO_RECORD(UOffsetView, UControl)

    static constexpr int32 kInvertX = 0x1; // "invert-xvalue"
    static constexpr int32 kInvertY = 0x2; // "invert-yvalue"

    // Each value given is held and followed; null leaves that axis alone.
    UOffsetView(const Veltraxon::Rect& frame, UValue* xValue, UValue* yValue, int32 style);
    UOffsetView(const UOffsetView& other);
    UOffsetView& operator=(const UOffsetView&) = delete;
    ~UOffsetView() override;

    // A change (1) of either value lays out again.
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    bool removed(UView* parent) override;
    bool attached(UView* parent) override;

    void layout();
    // The style bits of the words of a "style" text.
    static int32 styleFromText(const char* text);

    UValue* getXValue() const { return xValue; }
    UValue* getYValue() const { return yValue; }
    int32 getStyle() const { return style; }

private:
    UValue* xValue = nullptr;
    UValue* yValue = nullptr;
    int32 style = 0;
};

class UStretchView : public UControl
{
    CM_DECLARE_CLASS_NO_RECORD(UStretchView, UControl)

    static constexpr int32 kInvertX = 0x1;       // "invert-xvalue"
    static constexpr int32 kInvertY = 0x2;       // "invert-yvalue"
    static constexpr int32 kStretchLeft = 0x10;  // "stretch-left"
    static constexpr int32 kStretchTop = 0x20;   // "stretch-top"
    static constexpr int32 kStretchRight = 0x40; // "stretch-right"
    static constexpr int32 kStretchBottom = 0x80;
    static constexpr int32 kStretchAll = 0xF0;

    // `xMin`, `yMin`: the smallest fraction of the room (0..1); 0 takes the
    // value's minimum over its maximum.
    UStretchView(const Veltraxon::Rect& frame, UValue* xValue, UValue* yValue, int32 style, float xMin,
                 float yMin);
    UStretchView(const UStretchView& other);
    UStretchView& operator=(const UStretchView&) = delete;
    ~UStretchView() override;

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    bool removed(UView* parent) override;
    bool attached(UView* parent) override;

    void layout();
    static int32 styleFromText(const char* text);
    // The smallest fraction the axis stretches to now.
    float getMinimumFraction(bool vertical) const;

    UValue* getXValue() const { return xValue; }
    UValue* getYValue() const { return yValue; }
    int32 getStyle() const { return style; }

private:
    UValue* xValue = nullptr;
    UValue* yValue = nullptr;
    float xMin = 0;
    float yMin = 0;
    int32 style = 0;
};
