#include "base/convert/utextfilter.h"

#include "base/streams/fstream.h"
#include "base/strings/fstring.h"

UTextFilter::UTextFilter(FStream* stream) : UFileFilter(stream, "CmString", textFileType()) {}

const FFileType& UTextFilter::textFileType()
{
    static const FFileType type(u"Text File", u"TEXT", u"txt", u"txt", u"text/plain");
    return type;
}

bool UTextFilter::importObject(CmObject* /*object*/)
{
    return false;
}

bool UTextFilter::canImport()
{
    return true;
}

bool UTextFilter::canExport()
{
    return true;
}

bool UTextFilter::exportObject(CmObject* object)
{
    if (!object || !object->isA("CmString") || !stream) return false;
    auto* string = static_cast<CmString*>(object);
    const char16* text = string->text16();
    // Text that does not widen stays 8-bit and has no 16-bit form to write.
    if (!string->isWide() || string->isEmpty()) return false;
    const int64 bytes = 2 * static_cast<int64>(string->length()) + 2;
    return stream->writeRaw(text, bytes) == bytes;
}
