// A plug-in module for the bitmap interface tests: plug-in-side code that
// makes a host bitmap through the host classes and reaches its pixels through
// the interface's slots only. It links nothing of the framework.

#include "base/notify/fhostclasses.h"
#include "gui/graphics/ibitmap.h"

#include <cstring>

using namespace Veltraxon;

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// The interface's identifier is defined in the host; the module keeps a copy.
constexpr FUID kBitmapIid = FUID::fromHex("09DBE9EC892B4721908E53D0941493DF");
} // namespace

QV_EXPORT FUnknown* qvBitmapCreate(IHostClasses* host, const char* hex)
{
    if (!host || !hex || std::strlen(hex) != 32) return nullptr;
    char digits[33];
    std::memcpy(digits, hex, 33);
    void* answer = nullptr;
    if (host->createInstance(FUID::fromHex(digits).toTUID(), &answer) != kResultOk) return nullptr;
    return static_cast<FUnknown*>(answer);
}

// Asks the object for the bitmap interface, makes a w x h picture and paints
// every pixel `argb` through the row addresses. The interface's version, or
// -1 without the interface, -2 when a step fails.
QV_EXPORT int qvBitmapPaint(FUnknown* object, int32 width, int32 height, uint32 argb, BitmapInfo* info)
{
    void* answer = nullptr;
    if (!object || object->queryInterface(kBitmapIid.toTUID(), &answer) != kResultOk || !answer) return -1;
    auto* bitmap = static_cast<IBitmap3*>(answer);
    int result = bitmap->getVersion();
    if (bitmap->create(width, height, 32) != 0 || bitmap->getInfo(info) != 0) result = -2;
    for (int32 y = 0; result > 0 && y < height; ++y)
    {
        uint8* row = bitmap->getRowAddress(y);
        if (!row)
        {
            result = -2;
            break;
        }
        for (int32 x = 0; x < width; ++x, row += 4)
        {
            row[0] = uint8(argb >> 24);
            row[1] = uint8(argb >> 16);
            row[2] = uint8(argb >> 8);
            row[3] = uint8(argb);
        }
    }
    if (result > 0 && bitmap->getRowAddress(height) != nullptr) result = -2;
    bitmap->release();
    return result;
}

QV_EXPORT int qvBitmapRelease(FUnknown* object)
{
    return object ? static_cast<int>(object->release()) : -1;
}
