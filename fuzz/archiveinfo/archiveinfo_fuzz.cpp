// The description of a content library ("archive.xml"), which archives bring
// from outside, read into a description, then written and read again, which
// must give the same texts.
#include "media/content/archiveinfo.h"

#include "base/streams/fmemorystream.h"
#include "support/startup.h"

#include <cstdlib>
#include <string>

namespace
{
// Every field as UTF-8, in stored order.
std::string archiveInfoFuzzTexts(WzMedia::ArchiveInfo& info)
{
    std::string all;
    for (FString* field :
         {&info.formatVersion, &info.identifier, &info.edition, &info.shortName, &info.longName,
          &info.shortFamilyName, &info.longFamilyName, &info.manufacturer, &info.website, &info.comment,
          &info.optional, &info.karnboxVersion, &info.binaryFlags})
    {
        Veltraxon::String text(*field);
        text.toMultiByte(65001);
        all += text.text8() ? text.text8() : "";
        all += '\n';
    }
    return all;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size > 0x7FFFFFFF) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto* stream = new FMemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
    auto* info = new WzMedia::ArchiveInfo;
    if (info->loadFromStream(stream))
    {
        info->isValid();
        FMemoryStream written;
        if (!info->saveToStream(&written)) std::abort();
        written.seek(0, 0, nullptr);
        auto* again = new WzMedia::ArchiveInfo;
        if (!again->loadFromStream(&written)) std::abort();
        if (archiveInfoFuzzTexts(*again) != archiveInfoFuzzTexts(*info)) std::abort();
        again->releaseRef();
    }
    info->releaseRef();
    stream->releaseRef();
    return 0;
}
