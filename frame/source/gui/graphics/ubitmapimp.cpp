/*
 * Gives plug-ins a reference-counted object around one UDIBitmap and registers its maker with the
 * host classes. Both load and create build a new bitmap and pass it to adopt, the one place where
 * the held bitmap is replaced. Copies share the bitmap through its reference count instead of
 * duplicating pixels. The int32 methods that can fail answer 0 for success, 1 when the work gave
 * no result and 2 for an unusable argument.
 */
#include "gui/graphics/ubitmapimp.h"
#include "gui/graphics/ucolor.h"

#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/notify/fhostclasses.h"
#include "gui/graphics/udibitmap.h"

#include <cstring>
#include <memory>
#include <new>

QUIVRA_DEFINE_IID(Veltraxon::IBitmap, "09DBE9EC892B4721908E53D0941493DF");
// Constant initialisation makes both identifiers ready before the registration below runs.
constinit const Veltraxon::FUID UBitmapImp::kClassId2 =
    Veltraxon::FUID::fromHex("69D88FB6BF9E4275BDEDF5FC15555752");
constinit const Veltraxon::FUID UBitmapImp::kClassId3 =
    Veltraxon::FUID::fromHex("19DDF4ED887C490698E2504FC57AD925");

namespace
{

// A new object without a bitmap; the caller receives the interface face's
// only reference.
Veltraxon::FUnknown* newBitmapImp()
{
    // A failed allocation gives a null pointer instead of an exception.
    auto* made = new (std::nothrow) UBitmapImp;
    return made ? static_cast<Veltraxon::IBitmap3*>(made) : nullptr;
}

const bool hostClassesRegistered =
    (FHostClasses::addRegistrar(
         []
         {
             FHostClasses::registerClass(Veltraxon::IBitmap::iid, &newBitmapImp);
             FHostClasses::registerClass(UBitmapImp::kClassId2, &newBitmapImp);
             FHostClasses::registerClass(UBitmapImp::kClassId3, &newBitmapImp);
         }),
     true);

} // namespace

// The extra reference balances the release in the destructor; without it the shared bitmap would
// be released once too often.
UBitmapImp::UBitmapImp(const UBitmapImp& other) : CmObject(other), Veltraxon::IBitmap3(), dib(other.dib)
{
    if (dib) dib->retain();
}

UBitmapImp::~UBitmapImp()
{
    if (dib) dib->release();
}

Veltraxon::tresult UBitmapImp::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IBitmap::iid))
    {
        // The reference is counted for the caller, and the cast selects the interface base, whose
        // address can differ from that of the object.
        addRef();
        *obj = static_cast<Veltraxon::IBitmap3*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

int32 UBitmapImp::adopt(UDIBitmap* made)
{
    const bool ok = made && made->getPixels();
    if (ok)
    {
        // The new bitmap starts with the caller's reference. This one is for the member, so the
        // release at the end leaves exactly the member's own.
        made->retain();
        if (dib) dib->release();
        dib = made;
    }
    if (made) made->release();
    return ok ? 0 : 1;
}

int32 UBitmapImp::load(Veltraxon::FUnknown* path, int16 depth)
{
    if (!path) return 2;
    // The plug-in's object is asked for the path interface rather than taken
    // for one.
    Veltraxon::IPath* file = nullptr;
    if (path->queryInterface(Veltraxon::IPath::iid, reinterpret_cast<void**>(&file)) !=
            Veltraxon::kResultOk ||
        !file)
        return 2;
    // getPath takes no size: room for the longest path a file can have, and
    // whatever was written, the text ends inside the buffer.
    constexpr size_t kRoom = 4096;
    auto buffer = std::make_unique<char16[]>(kRoom);
    const Veltraxon::tresult answered = file->getPath(buffer.get());
    // The text is already in the buffer, so the interface is given back before any of the later
    // returns.
    file->release();
    if (answered != Veltraxon::kResultOk) return 1;
    buffer[kRoom - 1] = 0;
    // The buffer starts zeroed, so an object that reports success but writes nothing is caught
    // here.
    if (!buffer[0]) return 1;
    // The bitmap keeps the path as its source.
    auto* native = new FNPath(buffer.get(), FPath::kFile);
    const int32 result = adopt(new UDIBitmap(native, depth));
    native->release();
    return result;
}

int32 UBitmapImp::getInfo(Veltraxon::BitmapInfo* out)
{
    if (!out) return 2;
    // Cleared first, so without a bitmap the caller gets zeros and still a success.
    std::memset(out, 0, sizeof(*out));
    if (!dib) return 0;
    out->width = dib->getWidth();
    out->height = dib->getHeight();
    out->depth = dib->getDepth();
    out->handle = dib->getBits();
    // Handed out without a reference: a later load or create may release the bitmap behind these
    // pointers.
    out->pixels = dib->getPixels();
    out->rowBytes = dib->getRowBytes();
    return 0;
}

uint8* UBitmapImp::getRowAddress(int32 row)
{
    // Rows outside the bitmap answer null, which getPixelColor relies on for its check of y.
    if (!dib || !dib->getPixels() || row < 0 || row >= dib->getHeight()) return nullptr;
    return dib->getPixels() + size_t(row) * size_t(dib->getRowBytes());
}

bool UBitmapImp::getPixelColor(const Veltraxon::Point& point, UColor& colour)
{
    if (!dib || dib->getDepth() != 32 || point.x < 0 || point.x >= dib->getWidth()) return false;
    const uint8* row = getRowAddress(point.y);
    if (!row) return false;
    const uint8* pixel = row + size_t(point.x) * 4;
    // Bytes become the high half of 16-bit channels: 0xFF gives 0xFF00.
    colour.setChannels(static_cast<uint16>(pixel[1] << 8), static_cast<uint16>(pixel[2] << 8),
                       static_cast<uint16>(pixel[3] << 8));
    return true;
}

// On success the caller owns a reference and must release it; without a bitmap `out` is set to
// null.
int32 UBitmapImp::getBitmap(UDIBitmap** out)
{
    if (!out) return 2;
    *out = dib;
    if (!dib) return 1;
    dib->retain();
    return 0;
}

int32 UBitmapImp::create(int32 width, int32 height, int16 depth)
{
    if (width < 1 || height < 1) return 2;
    return adopt(new UDIBitmap(UPoint(width, height), depth));
}
