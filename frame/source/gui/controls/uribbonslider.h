#pragma once
// Two small variants of the slider that keep its geometry, input and redraw.
// The ribbon slider shows its value as a frame of a film strip covering the
// whole control (the frames may run through the strip several times over the
// range), with an optional overlay picture at the handle. The volume slider
// is a horizontal slider of fixed style: the volume wedge, a small handle and
// jump clicks whatever the program's slider mode.

#include "gui/controls/uslider.h"

class UBitmap;
class UFilmStrip;

class URibbonSlider : public USlider
{
    CM_DECLARE_CLASS(URibbonSlider, USlider)

    // Takes a reference to the strip and to the overlay when given.
    URibbonSlider(const Veltraxon::Rect& frame, int16 style, UValue* value, UFilmStrip* ribbon,
                  int32 repeatCount, UBitmap* overlay);
    URibbonSlider();
    URibbonSlider(const URibbonSlider& other);
    URibbonSlider& operator=(const URibbonSlider&) = delete;
    ~URibbonSlider() override;

    // The whole frame for the value, whatever the update rectangle.
    void drawTrack(UDrawPort& port, const Veltraxon::Rect& update, bool immediate) override;
    void drawHandle(UDrawPort& port, const Veltraxon::Rect& handle, bool immediate) override;

    // The strip position for a normalized value: the fractional part of
    // repeatCount x n when the strip repeats.
    float ribbonPosition(float normalized) const;

    UFilmStrip* getRibbon() const { return ribbon; }
    UBitmap* getOverlay() const { return overlayBitmap; }
    int32 getRepeatCount() const { return repeatCount; }

private:
    UFilmStrip* ribbon = nullptr;
    UBitmap* overlayBitmap = nullptr;
    int32 repeatCount = 0;
};

class UVolumeSlider : public USlider
{
    CM_DECLARE_CLASS(UVolumeSlider, USlider)

    static constexpr int32 kVolumeStyle = kHorizontal | kHorizontalSmall | kJump | kVolume;

    UVolumeSlider(const Veltraxon::Rect& frame, UValue* value);
    UVolumeSlider() = default;
    UVolumeSlider(const UVolumeSlider& other) = default;
};
