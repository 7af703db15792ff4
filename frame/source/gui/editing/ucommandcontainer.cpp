/*
 * Keeps a list of associations, each tying a category and name to a held value, and searches it
 * from the front in either direction: from names to value to step a control, from value to names
 * to build its tool tip. The first match wins, so the order of adding decides between duplicates.
 * A value owned by a GCommand takes that command's names when it is added, and stepping it here is
 * refused.
 */
#include "gui/editing/ucommandcontainer.h"

#include "base/values/uvalue.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/ucontrol.h"

#include <string>

CCommandValueAssociation::CCommandValueAssociation(UValue* value, const char8* category, const char8* name,
                                                   uint32 flags)
    : category(category ? category : ""), name(name ? name : ""), value(value), flags(flags)
{
    if (value)
    {
        value->retain();
        // The command's names replace the ones passed in, so the caller's category and name count
        // only for a value without a GCommand as its owner.
        if (CmObject* attached = value->getOwner(); attached && attached->isA("GCommand"))
        {
            auto* command = static_cast<GCommand*>(attached);
            this->category = command->getCategory();
            this->name = command->getName();
            this->flags |= kOwnCommand;
        }
    }
}

CCommandValueAssociation::CCommandValueAssociation(const CCommandValueAssociation& other)
    : CmObject(other), category(other.category), name(other.name), value(other.value), flags(other.flags)
{
    // The copy needs a reference of its own, because every association's destructor releases one.
    if (value) value->retain();
}

CCommandValueAssociation::~CCommandValueAssociation()
{
    if (value) value->releaseRef();
    value = nullptr;
}

UCommandContainer::UCommandContainer() : associations(0, 10)
{
    associations.ownership = 1;
}

UValue* UCommandContainer::addCommandValue(UValue* value, const char8* category, const char8* name, uint32 flags)
{
    // Existing bindings are not looked up: a second association with the same names is stored, but
    // findAssociation keeps answering the first.
    associations.add(new CCommandValueAssociation(value, category, name, flags));
    return value;
}

CCommandValueAssociation* UCommandContainer::findAssociation(const char8* category, const char8* name) const
{
    if (!category || !name) return nullptr;
    for (int32 i = 0, n = associations.count(); i < n; ++i)
    {
        auto* association = static_cast<CCommandValueAssociation*>(associations.at(i));
        if (association->getCategory() == category && association->getName() == name) return association;
    }
    return nullptr;
}

UValue* UCommandContainer::findCommandValue(const char8* category, const char8* name, uint32& flags)
{
    CCommandValueAssociation* association = findAssociation(category, name);
    // Written on a miss too, so the caller's variable never keeps a stale value.
    flags = association ? association->getFlags() : 0;
    return association ? association->getValue() : nullptr;
}

bool UCommandContainer::getCommandNames(UValue* value, Veltraxon::String& category, Veltraxon::String& name)
{
    if (!value) return false;
    for (int32 i = 0, n = associations.count(); i < n; ++i)
    {
        auto* association = static_cast<CCommandValueAssociation*>(associations.at(i));
        if (association->getValue() != value) continue;
        category = association->getCategory();
        name = association->getName();
        return true;
    }
    return false;
}

bool UCommandContainer::interpretCommand(const char8* category, const char8* name)
{
    uint32 flags = 0;
    UValue* value = findCommandValue(category, name, flags);
    if (!value || (flags & CCommandValueAssociation::kOwnCommand)) return false;
    // With a range of 1 to 3, a value at 2 goes to 3; from 3 the step gives 4, past the maximum,
    // and so lands on 1.
    int32 next = value->getValue() + 1;
    if (next > value->getMax()) next = value->getMin();
    value->setValueAndUpdate(next);
    return true;
}

bool UCommandContainer::getToolTipText(UControl* control, Veltraxon::String& text)
{
    UValue* value = control ? control->getValue() : nullptr;
    Veltraxon::String category;
    Veltraxon::String name;
    if (!getCommandNames(value, category, name)) return false;
    GCommandManager& manager = GCommandManager::instance();
    if (!manager.findCommand(category.text8(), name.text8())) return false;
    Veltraxon::String keys;
    const bool hasKey = manager.getKeyText(category.text8(), name.text8(), keys);
    // A title may have no text; a null pointer must not reach the u16string constructor, so it
    // counts as empty.
    std::u16string result(control->getTitle().text16() ? control->getTitle().text16() : u"");
    result += u"    ";
    result += hasKey && keys.text16() ? keys.text16() : u"!";
    text.assign(result.c_str());
    return true;
}
