#include "gui/guistubs/ustringlist.h"

#include "base/containers/cmcontainer.h"
#include "base/strings/fstring.h"

#include <memory>

void UStringList::addString(const char* text)
{
    strings.emplace_back(text ? text : "");
    refreshCount++;
}

void UStringList::setStrings(const CmContainer& source)
{
    strings.clear();
    std::unique_ptr<CmIterator> iterator(source.newIterator());
    while (iterator && !iterator->done())
    {
        CmObject* element = iterator->next();
        if (element && element->isA("CmString")) strings.emplace_back(*static_cast<CmString*>(element));
    }
    refreshCount++;
}

const Veltraxon::String& UStringList::getString(int32 index) const
{
    static const Veltraxon::String empty;
    if (index < 0 || index >= countStrings()) return empty;
    return strings[static_cast<size_t>(index)];
}
