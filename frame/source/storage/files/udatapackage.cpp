#include "storage/files/udatapackage.h"

#include "base/convert/uconverter.h"

CM_IMPLEMENT_CLASS(UDataPackage, CmObject, 0);

namespace
{
constexpr uint16 kSharing = 2;
}

UDataPackage::UDataPackage() : items(0, 10)
{
    items.ownership = kSharing;
}

UDataPackage::UDataPackage(const UDataPackage& other) : CmObject(other), items(0, 10)
{
    items.ownership = kSharing;
    for (int32 index = 0; index < other.items.count(); ++index)
        items.add(other.items.at(index));
}

UDataPackage::~UDataPackage() = default;

void UDataPackage::removeAll()
{
    items.removeAll();
}

bool UDataPackage::add(CmObject* item)
{
    return item && items.add(item);
}

int32 UDataPackage::count() const
{
    return items.count();
}

bool UDataPackage::removeAt(int32 index)
{
    if (index < 0 || index >= items.count()) return false;
    return items.removeAt(index);
}

CmObject* UDataPackage::at(int32 index, const char* className) const
{
    if (index < 0 || index >= items.count()) return nullptr;
    CmObject* item = items.at(index);
    if (!item) return nullptr;
    if (className && !item->isA(className)) return nullptr;
    return item;
}

bool UDataPackage::canProvide(int32 index, const char* className) const
{
    CmObject* item = at(index);
    if (!item || !className) return false;
    return item->isA(className) || UConverter::instance()->canConvert(item, className);
}

CmObject* UDataPackage::getAs(int32 index, const char* className) const
{
    CmObject* item = at(index);
    if (!item || !className) return nullptr;
    if (item->isA(className))
    {
        item->retain();
        return item;
    }
    return UConverter::instance()->convert(item, className);
}

void UDataPackage::resolvePaths()
{
    UConverter* converter = UConverter::instance();
    for (int32 index = 0; index < items.count(); ++index)
    {
        CmObject* item = items.at(index);
        if (!item || !item->isA("FPath")) continue;
        CmObject* made = converter->convert(item, "CmObject");
        if (!made) continue;
        // The array takes its own reference; the converter's goes back.
        items.replaceAt(index, made);
        made->releaseRef();
    }
}
