#include "gui/values/uvaluecontainer.h"

#include "base/archive/fattributes.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/values/ucolorvalue.h"

#include <cstring>

UValueContainer::UValueContainer(const UValueContainer& other) : FController(other)
{
    values.reserve(other.values.size());
    for (size_t index = 0; index < other.values.size(); ++index)
    {
        auto* copy = static_cast<UValue*>(other.values[index]->clone());
        if (!copy) continue;
        values.push_back(copy);
        names.push_back(other.names[index]);
    }
}

UValueContainer::~UValueContainer()
{
    removeAllValues();
}

// Adding ----------------------------------------------------------------------

UValue* UValueContainer::addValue(UValue* value, CmObject* controller, int32 tag, const char8* name)
{
    if (!value) return nullptr;
    values.push_back(value);
    names.emplace_back(name ? name : "");
    if (controller)
        value->setController(controller, tag, false);
    else
        value->setTag(tag);
    return value;
}

UValue* UValueContainer::addValue(UValue* value, const char8* name)
{
    if (!value) return nullptr;
    values.push_back(value);
    names.emplace_back(name ? name : "");
    return value;
}

UValue* UValueContainer::addBoolValue(CmObject* controller, int32 tag, const char8* name)
{
    return addValue(new UValue, controller, tag, name);
}

UValue* UValueContainer::addIntValue(int32 minimum, int32 maximum, CmObject* controller, int32 tag,
                                     const char8* name)
{
    return addValue(new UIntValue(minimum, maximum), controller, tag, name);
}

UValue* UValueContainer::addIntDefValue(int32 minimum, int32 maximum, int32 defaultValue,
                                        CmObject* controller, int32 tag, const char8* name)
{
    return addValue(new UIntDefValue(minimum, maximum, defaultValue), controller, tag, name);
}

UValue* UValueContainer::addFloatValue(float minimum, float maximum, CmObject* controller, int32 tag,
                                       const char8* name)
{
    return addValue(new UFloatValue(minimum, maximum), controller, tag, name);
}

UValue* UValueContainer::addFloatDefValue(float minimum, float maximum, float defaultValue,
                                          CmObject* controller, int32 tag, const char8* name)
{
    return addValue(new UFloatDefValue(minimum, maximum, defaultValue), controller, tag, name);
}

UValue* UValueContainer::addStringValue(CmObject* controller, int32 tag, const char8* name)
{
    return addValue(new UStringValue, controller, tag, name);
}

UValue* UValueContainer::addStringListValue(CmObject* controller, int32 tag, const char8* name)
{
    return addValue(new UStringListValue, controller, tag, name);
}

UValue* UValueContainer::addBitmapValue(CmObject* controller, int32 tag, const char8* name)
{
    return addValue(new UBitmapValue, controller, tag, name);
}

UValue* UValueContainer::addValueProxy(CmObject* controller, int32 tag, const char8* name)
{
    return addValue(new UValueProxy, controller, tag, name);
}

UValue* UValueContainer::addAliasValue(CmObject* controller, int32 tag, const char8* name)
{
    return addValue(new UAliasValue, controller, tag, name);
}

UValue* UValueContainer::addCommandValue(const char8* category, const char8* command, const char8* name)
{
    CmObject* target =
        category && command ? GCommandManager::instance().findCommand(category, command) : nullptr;
    return addValue(new UValue, target, 0, name);
}

// Lookup ----------------------------------------------------------------------

UValue* UValueContainer::findValue(const char8* name)
{
    if (!name) return nullptr;
    for (size_t index = 0; index < names.size(); ++index)
    {
        if (names[index].empty() || names[index] != name) continue;
        return index < values.size() ? values[index] : nullptr;
    }
    return nullptr;
}

UValue* UValueContainer::findValueByTag(int32 tag) const
{
    for (UValue* value : values)
        if (value->getTag() == tag) return value;
    return nullptr;
}

UValue* UValueContainer::getValueAt(int32 index) const
{
    if (index < 0 || index >= countValues()) return nullptr;
    return values[static_cast<size_t>(index)];
}

int32 UValueContainer::indexOfValue(const UValue* value) const
{
    for (size_t index = 0; index < values.size(); ++index)
        if (values[index] == value) return static_cast<int32>(index);
    return -1;
}

const char8* UValueContainer::getNameAt(int32 index) const
{
    if (index < 0 || static_cast<size_t>(index) >= names.size()) return nullptr;
    const std::string& name = names[static_cast<size_t>(index)];
    return name.empty() ? nullptr : name.c_str();
}

const char8* UValueContainer::getNameOf(const UValue* value) const
{
    const int32 index = indexOfValue(value);
    return index < 0 ? nullptr : getNameAt(index);
}

const char8* UValueContainer::getNameOfTag(int32 tag) const
{
    for (size_t index = 0; index < values.size(); ++index)
        if (values[index]->getTag() == tag) return getNameAt(static_cast<int32>(index));
    return nullptr;
}

UValue* UValueContainer::getValueProxy(int32 tag) const
{
    UValue* value = findValueByTag(tag);
    return value && value->isA("UValueProxy") ? value : nullptr;
}

// Access by key -----------------------------------------------------------------

bool UValueContainer::isFloat(const UValue* value)
{
    return value && value->isA("UFloatValue");
}

bool UValueContainer::isString(const UValue* value)
{
    return value && value->isA("UStringValue");
}

int32 UValueContainer::getIntValueOf(int32 tag) const
{
    const UValue* value = findValueByTag(tag);
    return value ? value->getValue() : 0;
}

int32 UValueContainer::getIntValueOf(const char8* name)
{
    const UValue* value = findValue(name);
    return value ? value->getValue() : 0;
}

void UValueContainer::setIntValueOf(int32 tag, int32 number)
{
    if (UValue* value = findValueByTag(tag)) value->setValue(number);
}

void UValueContainer::setIntValueOf(const char8* name, int32 number)
{
    if (UValue* value = findValue(name)) value->setValue(number);
}

void UValueContainer::editValueOf(int32 tag, int32 number)
{
    if (UValue* value = findValueByTag(tag)) value->editValue(number);
}

void UValueContainer::editValueOf(const char8* name, int32 number)
{
    if (UValue* value = findValue(name)) value->editValue(number);
}

namespace
{

void toggle(UValue* value)
{
    if (value) value->editValue(value->getValue() == 0 ? 1 : 0);
}

} // namespace

void UValueContainer::toggleValueOf(int32 tag)
{
    toggle(findValueByTag(tag));
}

void UValueContainer::toggleValueOf(const char8* name)
{
    toggle(findValue(name));
}

float UValueContainer::getNormalizedOf(int32 tag) const
{
    const UValue* value = findValueByTag(tag);
    return value ? value->getNormalized() : 0.0f;
}

void UValueContainer::setNormalizedOf(int32 tag, float normalized)
{
    if (UValue* value = findValueByTag(tag)) value->setNormalized(normalized);
}

void UValueContainer::setEnabledOf(int32 tag, bool state)
{
    if (UValue* value = findValueByTag(tag)) value->setEnabled(state);
}

void UValueContainer::setEnabledOf(const char8* name, bool state)
{
    if (UValue* value = findValue(name)) value->setEnabled(state);
}

void UValueContainer::toStringOf(int32 tag, Veltraxon::String& out) const
{
    if (const UValue* value = findValueByTag(tag)) value->toString(out);
}

void UValueContainer::toStringOf(const char8* name, Veltraxon::String& out)
{
    if (const UValue* value = findValue(name)) value->toString(out);
}

void UValueContainer::fromStringOf(int32 tag, const char16* text)
{
    if (UValue* value = findValueByTag(tag)) value->fromString(text);
}

void UValueContainer::fromStringOf(const char8* name, const char16* text)
{
    if (UValue* value = findValue(name)) value->fromString(text);
}

void UValueContainer::setTextOf(int32 tag, const char16* text, bool useController)
{
    if (UValue* value = findValueByTag(tag)) value->setText(text, useController);
}

float UValueContainer::getFloatValueOf(int32 tag) const
{
    const UValue* value = findValueByTag(tag);
    return isFloat(value) ? static_cast<const UFloatValue*>(value)->getFloat() : -1.0f;
}

float UValueContainer::getFloatValueOf(const char8* name)
{
    const UValue* value = findValue(name);
    return isFloat(value) ? static_cast<const UFloatValue*>(value)->getFloat() : 0.0f;
}

void UValueContainer::setFloatValueOf(int32 tag, float number)
{
    UValue* value = findValueByTag(tag);
    if (isFloat(value)) static_cast<UFloatValue*>(value)->setFloat(number);
}

void UValueContainer::setFloatValueOf(const char8* name, float number)
{
    UValue* value = findValue(name);
    if (isFloat(value)) static_cast<UFloatValue*>(value)->setFloat(number);
}

void UValueContainer::setStringValueOf(int32 tag, const char16* text)
{
    UValue* value = findValueByTag(tag);
    if (isString(value)) static_cast<UStringValue*>(value)->setString(text);
}

void UValueContainer::setStringValueOf(const char8* name, const char16* text)
{
    UValue* value = findValue(name);
    if (isString(value)) static_cast<UStringValue*>(value)->setString(text);
}

// Bulk ----------------------------------------------------------------------------

void UValueContainer::setAllEnabled(bool state)
{
    for (UValue* value : values)
        value->setEnabled(state);
}

void UValueContainer::removeAllValues()
{
    std::vector<UValue*> released;
    released.swap(values);
    for (UValue* value : released)
        value->releaseRef();
    names.clear();
}

// Preference groups ---------------------------------------------------------------

namespace
{

bool validKey(const char8* key)
{
    return key && *key;
}

} // namespace

bool UValueContainer::readValue(UValue* value, FDefaults& group, const char8* key)
{
    if (!value || !validKey(key)) return false;
    if (isString(value))
    {
        const char16* text = group.getWideString(key);
        if (!text) return false;
        value->fromString(text);
        return true;
    }
    if (isFloat(value))
    {
        double number = 0.0;
        if (!group.getFloat(key, number)) return false;
        static_cast<UFloatValue*>(value)->editFloat(static_cast<float>(number));
        return true;
    }
    int32 number = 0;
    if (!group.getInt(key, number)) return false;
    value->editValue(number);
    return true;
}

void UValueContainer::writeValue(UValue* value, FDefaults& group, const char8* key)
{
    if (!value || !validKey(key)) return;
    if (isString(value))
    {
        Veltraxon::String text(static_cast<UStringValue*>(value)->getString());
        text.toWideString();
        group.setWideString(key, text.text16());
    }
    else if (isFloat(value))
        group.setFloat(key, static_cast<double>(static_cast<UFloatValue*>(value)->getFloat()));
    else
        group.setInt(key, value->getValue());
}

bool UValueContainer::readDefaults(FDefaults& group)
{
    for (size_t index = 0; index < values.size(); ++index)
        if (!readValue(values[index], group, names[index].c_str())) return false;
    return true;
}

bool UValueContainer::writeDefaults(FDefaults& group)
{
    for (size_t index = 0; index < values.size(); ++index)
        writeValue(values[index], group, names[index].c_str());
    return true;
}

bool UValueContainer::readValueOf(const char8* name, FDefaults& group, const char8* key)
{
    if (!name) return false;
    const char8* usedKey = key ? key : name;
    if (!validKey(usedKey)) return false;
    UValue* value = findValue(name);
    return value && readValue(value, group, usedKey);
}

bool UValueContainer::writeValueOf(const char8* name, FDefaults& group, const char8* key)
{
    if (!name) return false;
    const char8* usedKey = key ? key : name;
    if (!validKey(usedKey)) return false;
    UValue* value = findValue(name);
    if (!value) return false;
    writeValue(value, group, usedKey);
    return true;
}

// Attribute lists -------------------------------------------------------------------

bool UValueContainer::storeValues(FAttributes& attributes)
{
    for (size_t index = 0; index < values.size(); ++index)
    {
        UValue* value = values[index];
        const char8* key = names[index].c_str();
        if (isString(value))
        {
            Veltraxon::String text(static_cast<UStringValue*>(value)->getString());
            text.toWideString();
            attributes.setWideString(key, text.text16());
        }
        else if (isFloat(value))
            attributes.setFloat(key, static_cast<double>(static_cast<UFloatValue*>(value)->getFloat()));
        else
            attributes.setInt(key, static_cast<int64>(value->getValue()));
    }
    return true;
}

bool UValueContainer::restoreValues(FAttributes& attributes)
{
    for (size_t index = 0; index < values.size(); ++index)
    {
        UValue* value = values[index];
        const char8* key = names[index].c_str();
        if (isString(value))
        {
            if (const char16* text = attributes.getWideStringPtr(key)) value->fromString(text);
        }
        else if (isFloat(value))
        {
            double number = 0.0;
            if (attributes.getFloat(key, number))
                static_cast<UFloatValue*>(value)->editFloat(static_cast<float>(number));
        }
        else
        {
            int32 number = 0;
            if (attributes.getInt(key, number)) value->editValue(number);
        }
    }
    return true;
}
