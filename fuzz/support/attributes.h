#pragma once
// Asks an attribute tree for everything it holds, so that the objects an
// archive made lazily are really made (and their readers run).

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/values/fattributevalue.h"

#include <string>
#include <vector>

namespace Fuzzing {

inline void touchAll(FAttributes& list, int depth = 0)
{
    if (depth > 8) return;
    std::vector<std::string> keys;
    CmArray& entries = list.getList();
    for (int32 i = 0; i < entries.count(); ++i)
        if (auto* entry = static_cast<FStringIDAttribute*>(entries.at(i)))
            keys.emplace_back(entry->getKey().text8() ? entry->getKey().text8() : "");
    for (const std::string& key : keys)
    {
        (void)list.getXmlObject(key.c_str());
        while (CmObject* item = list.nextListObject(key.c_str()))
            item->releaseRef();
        if (FAttributes* sub = list.getSubAttributes(key.c_str())) touchAll(*sub, depth + 1);
        if (FAttributes* state = list.getInstanceAttributes(key.c_str())) touchAll(*state, depth + 1);
    }
}

} // namespace Fuzzing
