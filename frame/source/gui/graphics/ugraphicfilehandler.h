#pragma once
// Graphic file handlers read pictures from streams into bitmaps and write
// bitmaps to streams, one handler per file format. One program-wide registry,
// made on first use so that handlers may register from any static
// initialiser, maps file types to handlers: it keeps a copy of each type and
// owns each handler until exit. Lookup takes the first registered type that
// matches the asked one. The BMP handler is ours; every other format is the
// platform image handler's (QuartzGraphicHandler), and a catch-all type lets
// the platform recognise a picture by its content.

#include "base/object/cmobject.h"
#include "gui/graphics/urect.h"

#include <vector>

class FFileType;
class FStream;
class UBitmap;
class UView;

class UGraphicFileHandler : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UGraphicFileHandler, CmObject)

    UGraphicFileHandler() = default;
    UGraphicFileHandler(const UGraphicFileHandler& other) = default;

    // Virtual operations in slot order.
    // Reads one picture from the stream's position into the bitmap.
    virtual bool load(UBitmap* bitmap, FStream* stream) = 0;
    virtual bool canSave() const { return false; }
    virtual bool save(UBitmap* /*bitmap*/, FStream* /*stream*/) { return false; }
    // A view with the handler's save options; none here.
    virtual UView* createSettingsView() { return nullptr; }
    // The text of the last failure; none here.
    virtual const char16* getErrorText() { return nullptr; }

    // Registers `handler` for a copy of `type`, taking the handler over. When a
    // matching type is registered already, the handler is released and the
    // answer is false; a null handler is refused too.
    static bool registerHandler(const FFileType& type, UGraphicFileHandler* handler);
    // The handler of the first registered type that matches; null when none.
    // No reference is added.
    static UGraphicFileHandler* findHandler(const FFileType& type);
    // The catch-all picture type "Meta Bitmap Importer" ("****", "image/***"),
    // made on first use.
    static const FFileType& getDefaultFileType();
    // The registered types in registration order, without the catch-all
    // type; with `writableOnly` only those whose handler can save. The BMP
    // handler is registered first. The types live as long as the registry.
    static void collectFileTypes(std::vector<const FFileType*>& list, bool writableOnly);
};

// The description of a picture as a reader finds it, stored under "GFmt".
class UGraphicFormat : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UGraphicFormat, CmObject)

    UGraphicFormat() = default;
    UGraphicFormat(const UGraphicFormat& other) = default;

    UPoint size;
    int32 horizontalResolution = 72; // as the file gives it (BMP: pixels per metre)
    int32 verticalResolution = 72;
    int32 depth = 0; // bits per pixel of the file
    int32 kind = 0;  // 1 below 24 bits, else 2
};
