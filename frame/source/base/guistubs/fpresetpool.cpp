#include "base/guistubs/fpresetpool.h"

FPresetList::FPresetList(const char8* listID, const char16* listName)
    : id(listID ? listID : ""), name(listName ? listName : u"")
{
}

FPresetList::~FPresetList()
{
    for (Entry& entry : entries)
        entry.object->releaseRef();
    for (FPresetList* list : subLists)
        list->releaseRef();
}

const char16* FPresetList::getPresetName(int32 index) const
{
    if (index < 0 || index >= countPresets()) return nullptr;
    return entries[static_cast<size_t>(index)].name.text16();
}

CmObject* FPresetList::getPresetObject(int32 index) const
{
    if (index < 0 || index >= countPresets()) return nullptr;
    return entries[static_cast<size_t>(index)].object;
}

bool FPresetList::isRemovable(int32 index) const
{
    return index >= 0 && index < countPresets() && entries[static_cast<size_t>(index)].removable;
}

bool FPresetList::addPreset(const char16* presetName, CmObject* object, bool removable)
{
    if (!object) return false;
    FString text(presetName ? presetName : u"");
    text.toWideString();
    entries.push_back({text, object, removable});
    return true;
}

bool FPresetList::removePreset(int32 index)
{
    if (!isRemovable(index)) return false;
    CmObject* object = entries[static_cast<size_t>(index)].object;
    entries.erase(entries.begin() + index);
    object->releaseRef();
    return true;
}

FPresetList* FPresetList::getSubList(int32 index) const
{
    if (index < 0 || index >= countSubLists()) return nullptr;
    return subLists[static_cast<size_t>(index)];
}

FPresetList* FPresetList::addSubList(const char16* listName)
{
    auto* list = new FPresetList(id.text8(), listName);
    subLists.push_back(list);
    return list;
}

FPresetPool& FPresetPool::instance()
{
    static FPresetPool pool;
    return pool;
}

FPresetPool::~FPresetPool()
{
    for (FPresetList* list : lists)
        list->releaseRef();
}

FPresetList* FPresetPool::findList(const char8* id, int32 mode)
{
    if (!id) return nullptr;
    for (FPresetList* list : lists)
        if (list->getID() == id) return list;
    if (mode != kCreate) return nullptr;
    auto* list = new FPresetList(id, nullptr);
    lists.push_back(list);
    return list;
}

bool FPresetPool::removeList(const char8* id)
{
    if (!id) return false;
    for (auto it = lists.begin(); it != lists.end(); ++it)
        if ((*it)->getID() == id)
        {
            FPresetList* list = *it;
            lists.erase(it);
            list->releaseRef();
            return true;
        }
    return false;
}
