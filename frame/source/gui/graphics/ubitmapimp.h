#pragma once
// The host object behind the plug-in bitmap interfaces: it owns at most one
// device-independent bitmap, made by `create` or read by `load`; a failed
// one keeps the bitmap it had. Plug-ins make one through the host classes by
// any of three identifiers; the interface query answers the first only.
// GUI thread only.

#include "base/object/cmobject.h"
#include "gui/graphics/ibitmap.h"
#include "gui/graphics/urect.h"

class UColor;

class UBitmapImp : public CmObject, public Veltraxon::IBitmap3
{
public:
    // Creation identifiers; the first is also IBitmap's.
    static const Veltraxon::FUID kClassId2;
    static const Veltraxon::FUID kClassId3;

    UBitmapImp() = default;
    UBitmapImp(const UBitmapImp& other);
    ~UBitmapImp() override;
    CmObject* clone() const override { return new UBitmapImp(*this); }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    int32 load(Veltraxon::FUnknown* path, int16 depth) override;
    int32 getVersion() override { return 3; }
    int32 getInfo(Veltraxon::BitmapInfo* out) override;
    uint8* getRowAddress(int32 row) override;
    int32 getBitmap(UDIBitmap** out) override;
    int32 create(int32 width, int32 height, int16 depth) override;

    UDIBitmap* getDIBitmap() const { return dib; }
    // The colour of a pixel of a 32-bit bitmap: its second, third and fourth
    // bytes are red, green and blue. False, the colour kept, without pixels
    // or outside the bitmap.
    bool getPixelColor(const Veltraxon::Point& point, UColor& colour);

private:
    // Takes the new bitmap when it has pixels; 0, else 1. The caller's
    // reference is released either way.
    int32 adopt(UDIBitmap* made);

    UDIBitmap* dib = nullptr;
};
