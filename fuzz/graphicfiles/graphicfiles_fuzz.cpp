// Pictures of any kind as they reach the program in a stream: the type is
// detected from the first bytes, the handler of that type (or the catch-all
// handler) reads the picture. Whatever has pixels must save as BMP and read
// back at the same size.
#include "base/streams/fmemorystream.h"
#include "gui/graphics/ubitmapfilehandler.h"
#include "gui/graphics/udibitmap.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 24)) return 0;
    FMemoryStream stream(const_cast<uint8_t*>(data), static_cast<int32>(size));
    auto* bitmap = new UDIBitmap(&stream, 32);
    if (bitmap->getPixels())
    {
        FMemoryStream saved;
        saved.setFileType(UBitmapFileHandler::getBitmapFileType());
        if (!UDIBitmap::save(bitmap, &saved, false, 0)) std::abort();
        saved.rewind();
        auto* again = new UDIBitmap(&saved, 32);
        if (again->getWidth() != bitmap->getWidth() || again->getHeight() != bitmap->getHeight())
            std::abort();
        again->release();
    }
    bitmap->release();
    return 0;
}
