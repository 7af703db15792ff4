/*
 * Files instrument names with their categories as pairs in one process-wide list, which
 * registration, lookup and counting scan from the front.
 */
#include "model/devices/nodes/pinstrumentcategories.h"

#include <utility>
#include <vector>

namespace
{

std::vector<std::pair<std::u16string, std::u16string>>& instrumentCategoryList()
{
    // Built on the first call, so a registration made during static initialization already finds a
    // constructed list.
    static std::vector<std::pair<std::u16string, std::u16string>> list;
    return list;
}

} // namespace

bool PInstrumentCategories::registerInstrument(const char16* name, const char16* category)
{
    if (!name || !*name || !category || !*category) return false;
    // An empty answer can stand for "not filed" because the check above keeps empty categories out
    // of the list.
    if (!findCategory(name).empty()) return false;
    instrumentCategoryList().emplace_back(name, category);
    return true;
}

std::u16string PInstrumentCategories::findCategory(const char16* name)
{
    if (!name) return {};
    for (const auto& entry : instrumentCategoryList())
        if (entry.first == name) return entry.second;
    return {};
}

int32 PInstrumentCategories::countInstruments(const char16* category)
{
    int32 count = 0;
    for (const auto& entry : instrumentCategoryList())
        if (category && entry.second == category) ++count;
    return count;
}

void PInstrumentCategories::removeAll()
{
    instrumentCategoryList().clear();
}
