#pragma once
// The bitmap interfaces that plug-ins and scripts reach pictures through: one
// chain, IBitmap3 extending IBitmap2 extending IBitmap. Slots follow the
// plug-in layout. Results: 0 success, 1 failure, 2 invalid argument.
//
// BitmapInfo carries two addresses; they are pointer-sized here (40 bytes in
// all on x86-64), so that a 64-bit address reaches the plug-in whole.

#include "base/object/funknown.h"

class UDIBitmap;

namespace Veltraxon
{

struct BitmapInfo
{
    int32 width;
    int32 height;
    int32 depth;
    void* handle; // the bitmap's platform image
    void* pixels; // the first pixel row
    int32 rowBytes;
};

class IBitmap : public FUnknown
{
public:
    // 3: reads the picture file that `path` (an IPath) names.
    virtual int32 load(FUnknown* path, int16 depth) = 0;
    // 4: 3.
    virtual int32 getVersion() = 0;
    // 5: without a bitmap the record is all zeros (result 0).
    virtual int32 getInfo(BitmapInfo* out) = 0;
    // 6: null without a bitmap or outside 0 ... height - 1.
    virtual uint8* getRowAddress(int32 row) = 0;

    static const FUID iid;

protected:
    ~IBitmap() = default;
};

class IBitmap2 : public IBitmap
{
public:
    // 7: the bitmap with a new reference for the caller; null and 1 without.
    virtual int32 getBitmap(::UDIBitmap** out) = 0;

protected:
    ~IBitmap2() = default;
};

class IBitmap3 : public IBitmap2
{
public:
    // 8: a new cleared bitmap; a width or height below 1 is refused (2).
    virtual int32 create(int32 width, int32 height, int16 depth) = 0;

protected:
    ~IBitmap3() = default;
};

} // namespace Veltraxon
