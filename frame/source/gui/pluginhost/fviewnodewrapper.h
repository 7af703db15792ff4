#pragma once
// A node of the GUI description handed to a plug-in for one view-creation
// call (`IViewNode`). The wrapper counts its own references and is deleted
// by the last release; the texts it hands out live as long as it does.

#include "gui/pluginhost/iplugbinding.h"
#include "base/strings/vstring.h"

#include <atomic>

class CmArray;
class FViewNode;

class FViewNodeWrapper final : public Veltraxon::IViewNode
{
public:
    // The node is not owned; it outlives the wrapper.
    explicit FViewNodeWrapper(FViewNode* node);
    FViewNodeWrapper(const FViewNodeWrapper&) = delete;
    FViewNodeWrapper& operator=(const FViewNodeWrapper&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    const char16* getName() override;
    const char16* getTitle() override;
    const char16* getTooltip() override;
    const char8* getAttribute(const char8* name) override;
    int32 getIntAttribute(const char8* name, int32 defaultValue) override;
    int32 getPropertyCount() override;
    const char8* getPropertyName(int32 index) override;
    const char8* getPropertyValue(int32 index) override;
    const char8* getTagAttribute(const char8* name) override;

    FViewNode* getNode() const { return node; }

private:
    ~FViewNodeWrapper();

    std::atomic<int32> references{1};
    FViewNode* node;
    Veltraxon::String name, title, tooltip;
    // The node's attributes as the last getAttribute wrote them.
    CmArray* attributes = nullptr;
};
