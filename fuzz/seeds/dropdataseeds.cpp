// Seeds of the drop data harness: file lists and texts as our own writer
// and other programs send them, each behind its reader byte.
#include "seeds/seeds.h"

#include "platform/display/dropdata.h"

namespace
{

Seeds::Bytes withReader(uint8_t reader, const std::string& text)
{
    Seeds::Bytes bytes{reader};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

std::vector<Seeds::Seed> dropDataSeeds()
{
    return {
        {"two_files", withReader(0, Platform::DropData::writeUriList({"/home/user/a.wav", "/tmp/b c%.mid"}))},
        {"commented_list", withReader(0, "# from a file manager\nfile://localhost/srv/x.wav\nhttp://e/x\n")},
        {"text", withReader(1, "Gr\xC3\xBC\xC3\x9F"
                               "e \xE2\x99\xAA")},
        {"own_type", withReader(2, Platform::DropData::ownType(0x51505254))},
    };
}

Seeds::Registration registration("dropdata", dropDataSeeds);

} // namespace
