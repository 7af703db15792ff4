#pragma once
// The graphic file handler for every picture format of the platform's image
// reader and writer (platform/imageio). At start-up one handler per readable
// format is registered, with a file type made from the format's extension,
// MIME type, type code and description; handlers of writable formats can also
// save. A last handler without a format serves the catch-all picture type and
// lets the reader recognise the format from the data.
//
// Streams reach the platform through two small adapters: a byte source that
// reads from the stream and rewinds to the position it was made at, and a byte
// sink that writes to the stream. Each holds one reference to its stream for
// one load or save.

#include "gui/graphics/ugraphicfilehandler.h"

#include <vector>

namespace Platform
{
struct ImageFormat;
}

class QuartzGraphicHandler : public UGraphicFileHandler
{
    CM_DECLARE_CLASS(QuartzGraphicHandler, UGraphicFileHandler)

    // `typeIdentifier` names a platform format and is not owned (the platform's
    // format texts live for the whole run); null makes the catch-all handler.
    explicit QuartzGraphicHandler(const char* typeIdentifier = nullptr);
    QuartzGraphicHandler(const QuartzGraphicHandler& other) = default;

    bool load(UBitmap* bitmap, FStream* stream) override;
    bool canSave() const override { return savable; }
    bool save(UBitmap* bitmap, FStream* stream) override;

    const char* getTypeIdentifier() const { return typeIdentifier; }
    void setCanSave(bool state) { savable = state; }

    // Registers a file type and a handler for each readable format (skipping
    // formats without extension, MIME type and type code, and "bmp"), marks
    // those that are also writable, and registers the catch-all handler when
    // `withDefault` is set. Answers the number of handlers registered. The
    // program's start-up runs it once with the platform's lists.
    static int32 registerFormats(const std::vector<Platform::ImageFormat>& readable,
                                 const std::vector<Platform::ImageFormat>& writable, bool withDefault);

private:
    const char* typeIdentifier;
    bool savable = false; // the platform can also write the format
};
