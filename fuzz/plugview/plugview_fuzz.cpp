// Building a plug-in's view from the description a plug-in hands over: the
// size it reports, the template name and the text come from the input, and
// the same bytes serve as every file the description asks for. The first
// four bytes are the reported size (little-endian; 0 means the text's own),
// the next 128 the template name (unterminated if the input says so), the
// rest the description text.
#include "gui/pluginhost/iplugbinding.h"
#include "gui/pluginhost/uplugincontroller.h"
#include "gui/views/uview.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

using namespace Veltraxon;

class FuzzPlugIn : public IPlugGuiDescription
{
public:
    struct Files : IPlugFileAccess
    {
        explicit Files(FuzzPlugIn& owner) : owner(owner) {}
        tresult queryInterface(const TUID iid, void** obj) override { return owner.queryInterface(iid, obj); }
        uint32 addRef() override { return 1; }
        uint32 release() override { return 1; }
        tresult reservedFileAccessSlot0() override { return kResultFalse; }
        tresult reservedFileAccessSlot1() override { return kResultFalse; }
        tresult readFile(const char8*, void* buffer, int32* size) override
        {
            if (!size) return kResultFalse;
            if (!buffer)
            {
                *size = int32(owner.text.size());
                return kResultOk;
            }
            const size_t n = std::min(size_t(*size > 0 ? *size : 0), owner.text.size());
            std::memcpy(buffer, owner.text.data(), n);
            *size = int32(n);
            return kResultOk;
        }
        FuzzPlugIn& owner;
    };

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IPlugGuiDescription::iid.toTUID()))
            *obj = static_cast<IPlugGuiDescription*>(this);
        else if (iidEqual(iid, IPlugFileAccess::iid.toTUID()))
            *obj = static_cast<IPlugFileAccess*>(&files);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult getController(const char8*, FUnknown** controller) override
    {
        *controller = nullptr;
        return kResultOk;
    }
    tresult getDescription(const char8*, char8* templateName, char8* xml, int32* size) override
    {
        if (templateName) std::memcpy(templateName, name, sizeof(name));
        if (!xml)
        {
            if (size) *size = reported ? reported : int32(text.size());
            return kResultOk;
        }
        // The host's buffer holds what this plug-in reported, never more.
        const int32 room = reported ? reported : int32(text.size());
        std::memcpy(xml, text.data(), std::min(size_t(room > 0 ? room : 0), text.size()));
        return kResultOk;
    }

    int32 reported = 0;
    char8 name[128] = {};
    std::string text;
    Files files{*this};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 + 128 || size > (1u << 20)) return 0;
    FuzzPlugIn plugIn;
    uint32 reported = 0;
    std::memcpy(&reported, data, 4);
    // Sizes past the text would make this plug-in read beyond the input.
    plugIn.reported = int32(reported) > int32(size - 132) ? int32(size - 132) : int32(reported);
    std::memcpy(plugIn.name, data + 4, 128);
    plugIn.text.assign(reinterpret_cast<const char*>(data + 132), size - 132);
    if (UView* view = UPluginController::createPlugView(static_cast<IPlugGuiDescription*>(&plugIn), "editor", nullptr))
        view->release();
    return 0;
}
