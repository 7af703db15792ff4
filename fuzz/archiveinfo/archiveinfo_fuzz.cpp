// The information file of a content pack ("archive.xml"), which packs bring
// from outside, read into an object that keeps what it is given, then
// written and read again, which must give the same attributes.
#include "media/content/archiveinfo.h"

#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "support/startup.h"

#include <cstdlib>
#include <string>

namespace
{
// Keeps the texts and numbers of the keys a pack's information has.
class ArchiveInfoFuzzPack : public CmObject
{
public:
    bool storeAttributes(FAttributes& attributes) override
    {
        attributes.setWideString("Name", name.c_str());
        attributes.setInt("Version", version);
        return true;
    }
    bool restoreAttributes(FAttributes& attributes) override
    {
        Veltraxon::String text;
        if (attributes.getString("Name", text))
        {
            text.toWideString();
            name = text.text16();
        }
        attributes.getInt64("Version", version);
        return true;
    }
    std::u16string name;
    int64 version = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size > 0x7FFFFFFF) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto* stream = new FMemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
    auto* pack = new ArchiveInfoFuzzPack;
    if (WzMedia::loadArchiveInfo(pack, stream))
    {
        FMemoryStream written;
        if (!WzMedia::saveArchiveInfo(pack, &written)) std::abort();
        written.seek(0, 0, nullptr);
        auto* again = new ArchiveInfoFuzzPack;
        if (!WzMedia::loadArchiveInfo(again, &written)) std::abort();
        if (again->name != pack->name || again->version != pack->version) std::abort();
        again->releaseRef();
    }
    pack->releaseRef();
    stream->releaseRef();
    return 0;
}
