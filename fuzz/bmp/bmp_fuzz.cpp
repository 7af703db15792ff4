// BMP files as other programs write them: the description alone, then the
// whole picture. Whatever loads must save, and the saved file must load again
// at the same size.
#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "gui/graphics/ubitmapfilehandler.h"
#include "gui/graphics/udibitmap.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 24)) return 0;
    UBitmapFileHandler handler;
    {
        FMemoryStream stream(const_cast<uint8_t*>(data), static_cast<int32>(size));
        auto* info = new FAttributes;
        handler.load(nullptr, &stream, 32, UBitmapFileHandler::kDescriptionOnly, info);
        info->release();
    }
    FMemoryStream stream(const_cast<uint8_t*>(data), static_cast<int32>(size));
    auto* bitmap = new UDIBitmap;
    if (handler.load(bitmap, &stream))
    {
        FMemoryStream saved;
        if (!handler.save(bitmap, &saved)) std::abort();
        saved.rewind();
        auto* again = new UDIBitmap;
        if (!handler.load(again, &saved) || again->getWidth() != bitmap->getWidth() ||
            again->getHeight() != bitmap->getHeight())
            std::abort();
        again->release();
    }
    bitmap->release();
    return 0;
}
