// The old text form of plug-in identifiers that older projects store: an
// identifier in either byte order and the plug-in's name from index 34 on.
#include "model/devices/plugins/qebctrleffect.h"
#include "support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string text = Fuzzing::text16(data, size);
    Veltraxon::FUID uid;
    Veltraxon::String name;
    QebCtrlEffect::classIdFromText(text.c_str(), uid, name);
    return 0;
}
