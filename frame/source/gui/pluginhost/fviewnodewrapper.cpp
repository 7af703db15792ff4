#include "gui/pluginhost/fviewnodewrapper.h"

#include "base/containers/cmarray.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/fviewnode.h"

#include <cstdlib>

using namespace Veltraxon;

FViewNodeWrapper::FViewNodeWrapper(FViewNode* node) : node(node) {}

FViewNodeWrapper::~FViewNodeWrapper()
{
    if (attributes) attributes->releaseRef();
}

tresult FViewNodeWrapper::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IViewNode::iid.toTUID()))
    {
        addRef();
        *obj = static_cast<IViewNode*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 FViewNodeWrapper::addRef()
{
    return uint32(++references);
}

uint32 FViewNodeWrapper::release()
{
    const int32 left = --references;
    if (left == 0) delete this;
    return uint32(left);
}

const char16* FViewNodeWrapper::getName()
{
    name = String();
    if (node) name.fromUtf8(node->getName().c_str());
    return name.text16();
}

const char16* FViewNodeWrapper::getTitle()
{
    title = node ? node->getTitle() : String();
    return title.text16();
}

const char16* FViewNodeWrapper::getTooltip()
{
    tooltip = node ? node->getTooltip() : String();
    return tooltip.text16();
}

const char8* FViewNodeWrapper::getAttribute(const char8* attributeName)
{
    if (!node || !attributeName) return nullptr;
    if (attributes) attributes->releaseRef();
    attributes = newAttributeList();
    node->writeAttributes(*attributes);
    return getAttributeText(*attributes, attributeName);
}

int32 FViewNodeWrapper::getIntAttribute(const char8* attributeName, int32 defaultValue)
{
    const char8* text = getAttribute(attributeName);
    if (!text) return defaultValue;
    const long long number = text[0] == '#' ? std::strtoll(text + 1, nullptr, 16) : std::strtoll(text, nullptr, 10);
    return int32(uint32(uint64(number)));
}

int32 FViewNodeWrapper::getPropertyCount()
{
    return node ? node->countProperties(nullptr) : 0;
}

const char8* FViewNodeWrapper::getPropertyName(int32 index)
{
    return node ? node->getPropertyName(index) : nullptr;
}

const char8* FViewNodeWrapper::getPropertyValue(int32 index)
{
    return node ? node->getPropertyValue(index) : nullptr;
}

const char8* FViewNodeWrapper::getTagAttribute(const char8* attributeName)
{
    return node && attributeName ? node->getAttribute(attributeName) : nullptr;
}
