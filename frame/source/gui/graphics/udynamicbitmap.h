#pragma once
// A nine-part bitmap: it wraps a delegate with a centre rectangle and, drawn
// into a destination of any size, keeps the delegate's four corners at their
// size while the four edges and the centre are stretched (or repeated, by the
// flags) to fill the rest. Skins make their frames, bars and buttons of any
// size from one small picture this way.

#include "gui/graphics/ubitmap.h"

class UDynamicBitmap : public UDelegatedBitmap
{
    CM_DECLARE_CLASS_NO_RECORD(UDynamicBitmap, UDelegatedBitmap)

    // Flag bits: the left and right edges and the centre repeat along y
    // instead of stretching; the top and bottom edges and the centre repeat
    // along x.
    static constexpr int32 kRepeatVertically = 1;
    static constexpr int32 kRepeatHorizontally = 2;

    // Takes a reference to `delegate`, which must not be null; `centre` is in
    // the delegate's coordinates.
    UDynamicBitmap(UBitmap* delegate, int32 flags, const URect& centre);
    UDynamicBitmap(const UDynamicBitmap& other) = default;

    const URect& getCentre() const { return centre; }
    int32 getFlags() const { return flags; }
    bool repeatsHorizontally() const { return repeatHorizontally; }
    bool repeatsVertically() const { return repeatVertically; }

    // The nine-part drawing of `src` of the delegate into `dst`.
    bool draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode) override;
    bool pixelsChanged(const UPoint&) override { return false; }

private:
    URect centre;
    int32 flags;
    bool repeatHorizontally;
    bool repeatVertically;
};
