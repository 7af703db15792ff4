// The GUI description parser over a skin's text: once keeping every section,
// as a skin is loaded, and once keeping the header only, as skins are
// validated. Variants are decided by a wizard with one defined name; the
// full parse's templates then prepare themselves as an installed skin's do.
#include "gui/description/uidescription.h"
#include "gui/description/uiparser.h"
#include "gui/skin/uiwizard.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    static UIWizard* wizard = []
    {
        auto* made = new UIWizard;
        made->defineName("Fuzz");
        return made;
    }();
    for (uint32 mask :
         {static_cast<uint32>(UIParser::kAllSections), static_cast<uint32>(UIParser::kHeaderSection)})
    {
        UIParser parser(reinterpret_cast<const char*>(data), static_cast<int32>(size));
        parser.setSectionMask(mask);
        const bool ok = parser.parse(wizard);
        UIDescription* description = parser.takeDescription(ok && mask == UIParser::kAllSections);
        description->release();
    }
    return 0;
}
