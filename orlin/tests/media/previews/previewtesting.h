#pragma once
// What the preview tests share: a medium of one media type.

#include "audio/media/pattributes.h"
#include "base/strings/variant.h"

namespace PreviewTesting
{

// A medium of one media type.
class FakeMedium : public CmObject, public WzMedia::IMedium
{
public:
    explicit FakeMedium(const char* type) : attributes(new WzMedia::PAttributes)
    {
        if (type) attributes->setAttribute("MediaType", Variant(type), 0);
    }
    ~FakeMedium() override { attributes->releaseRef(); }
    FakeMedium(const FakeMedium&) = delete;
    CmObject* clone() const override { return nullptr; }
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IMedium::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IMedium*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    WzMedia::IAttributes* getInfo() override { return attributes; }
    bool saveInfo() override { return false; }
    bool setChunkEnabled(const char*, bool) override { return false; }
    bool canWrite() override { return false; }
    bool isAvailable() override { return true; }

private:
    WzMedia::PAttributes* attributes;
};

} // namespace PreviewTesting
