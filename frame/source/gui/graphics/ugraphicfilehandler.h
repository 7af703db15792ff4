#pragma once
// Graphic file handlers read pictures from streams into bitmaps and write
// bitmaps to streams, one handler per file format; this stands in until the
// GUI layer exists. One program-wide registry, made on first use so that
// handlers may register from any static initialiser, maps file types to
// handlers: it keeps a copy of each type and owns each handler until exit.
// Lookup takes the first registered type that matches the asked one.

#include "base/object/cmobject.h"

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
};
