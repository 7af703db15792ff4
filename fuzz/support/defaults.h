#pragma once
// Asks a defaults pool for every value of every group in every form the
// program's components ask in, so that what reading made is really used
// (objects of any class, texts read as numbers, numbers as texts).

#include "base/containers/cmorderedarray.h"
#include "base/settings/fdefaultpool.h"
#include "support/attributes.h"

#include <string>
#include <vector>

namespace Fuzzing
{

inline void askAll(FDefaultPool& pool)
{
    for (int32 g = 0; g < pool.countGroups(); ++g)
    {
        FDefaults* group = pool.groupAt(g);
        if (!group) continue;
        std::vector<std::string> keys;
        if (CmOrderedArray* values = group->getValues().getArray())
            for (int32 i = 0; i < values->count(); ++i)
                if (auto* entry = static_cast<FStringIDAttribute*>(values->at(i)))
                    keys.emplace_back(entry->getKey().text8() ? entry->getKey().text8() : "");
        for (const std::string& key : keys)
        {
            const char8* name = key.c_str();
            int32 number = 0;
            int64 wide = 0;
            double real = 0;
            group->getInt(name, number);
            group->getInt64(name, wide);
            group->getFloat(name, real);
            group->getWideString(name);
            group->getString8(name);
            group->getInterface(name);
            if (CmObject* object = group->getObject(name))
                if (object->isA("FAttributes")) touchAll(*static_cast<FAttributes*>(object));
        }
    }
}

} // namespace Fuzzing
