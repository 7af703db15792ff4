// A stored media address (the url column, which any program may have
// written) turned back into a path, against a register with a few volumes;
// a path that results gives its address again. The first byte chooses a
// file or a folder path; the rest is the address as UTF-8 (bytes that are
// none stand for themselves).
#include "media/database/mediabase.h"
#include "media/database/mediabaseurl.h"

#include "platform/text/textcodec.h"
#include "support/startup.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    WzMedia::MediaBase* base = WzMedia::MediaBase::instance();
    WzMedia::VolumesManager* volumes = base ? base->getVolumes() : nullptr;
    if (!volumes || size == 0 || size > 4096) return 0;
    static const bool registered = [volumes] {
        for (const char* root : {"/", "/Volumes/Samples", "/mnt/usb"})
            volumes->getVolume(FNPath::fromNative(root, FPath::kFolder), true);
        return true;
    }();
    (void)registered;

    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::u16string text;
    if (!Platform::decodeText(Platform::TextEncoding::Utf8, bytes.data(), bytes.size(), text))
    {
        text.clear();
        for (unsigned char c : bytes) text += static_cast<char16_t>(c);
    }
    WzMedia::MediaBaseUrl url(text.c_str());
    url.depth();
    if (FNPath* path = url.toPath((data[0] & 1) != 0, volumes))
    {
        WzMedia::MediaBaseUrl again(*path, volumes);
        again.depth();
        path->release();
    }
    return 0;
}
