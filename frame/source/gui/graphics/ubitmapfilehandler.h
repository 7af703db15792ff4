#pragma once
// The program's own handler of Windows bitmap files. It reads uncompressed
// files of 4, 8, 24 and 32 bits per pixel with the 12-, 40- and 64-byte info
// headers (32-bit pixels keep their alpha) and writes any bitmap as an
// uncompressed 24-bit file with the 40-byte header. It is the registry's
// fallback writer, and the platform image handler never takes "bmp".
//
// Every size read from a file is checked before memory is asked for: sizes
// are computed in 64 bits, a palette holds at most 2^depth entries, a side
// at most Platform::Image::kMaxSide pixels, and when the stream can tell its
// length the rows must fit in what is left of it. A negative height marks
// rows stored top-down. A short read leaves the bitmap as it was.

#include "base/strings/vstring.h"
#include "gui/graphics/ugraphicfilehandler.h"

class FAttributes;
class FFileType;

class UBitmapFileHandler : public UGraphicFileHandler
{
    CM_DECLARE_CLASS_NO_RECORD(UBitmapFileHandler, UGraphicFileHandler)

    // Bit 0 of `flags`: the description only, no pixels.
    static constexpr uint8 kDescriptionOnly = 1;

    UBitmapFileHandler() = default;
    UBitmapFileHandler(const UBitmapFileHandler& other) = default;

    bool load(UBitmap* bitmap, FStream* stream) override { return load(bitmap, stream, 32, 0, nullptr); }
    // Pictures are always read at 32 bits; `depth` is not used. With `info`
    // the picture's description (UGraphicFormat) is stored under "GFmt".
    bool load(UBitmap* bitmap, FStream* stream, int32 depth, uint8 flags, FAttributes* info);
    bool canSave() const override { return true; }
    // A full stream or a failed write answers false with an error text.
    bool save(UBitmap* bitmap, FStream* stream) override;
    const char16* getErrorText() override { return errorText.isEmpty() ? nullptr : errorText.text16(); }

    // Registers the BMP file type, its content detector ("BM") and a handler
    // once per process. The program's start-up runs it, and so does every
    // first use of the registry.
    static void registerBitmapHandler();
    // "Bitmap File", "BMP", "bmp", "bmp", "image/bitmap".
    static const FFileType& getBitmapFileType();

private:
    bool fail(const char16* text);

    Veltraxon::String errorText;
};
