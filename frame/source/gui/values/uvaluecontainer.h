#pragma once
// UValueContainer, the controller that owns a set of named, tagged values.
//
// Dialogs, panels and windows derive from it: they create their values in
// their constructors with the typed adders and reach them later by tag or by
// name; the views a GUI description builds for the controller find them by
// name through `findValue`. The container holds one reference to each value.
// A value's tag is its own (`UValue::getTag`); several values may share a tag
// or a name, and every lookup answers the first in the order of adding, by a
// linear walk (the lists are short and never indexed). The values can be
// copied to and from a preference group and an attribute list, each under
// its own name.

#include "gui/values/fcontroller.h"

#include <string>
#include <vector>

class FAttributes;
class FDefaults;
class UValue;
class UFloatValue;
class UStringValue;

namespace Veltraxon
{
class String;
}

class UValueContainer : public FController
{
    CM_DECLARE_CLASS_NO_RECORD(UValueContainer, FController)

    UValueContainer() = default;
    // Clones of every value, under the same names, in the same order.
    UValueContainer(const UValueContainer& other);
    UValueContainer& operator=(const UValueContainer&) = delete;
    // Releases every value.
    ~UValueContainer() override;

    // ---- Adding: each appends one value and one name and answers the value.
    // The container takes over the caller's reference (no extra reference is
    // taken). A null value is refused (nothing stored, null answered). With a
    // controller the value reports its edits to it under the tag (not owned);
    // without one only the tag is set.
    UValue* addValue(UValue* value, CmObject* controller, int32 tag, const char8* name);
    // Neither controller nor tag is touched.
    UValue* addValue(UValue* value, const char8* name);
    UValue* addBoolValue(CmObject* controller, int32 tag, const char8* name);
    UValue* addIntValue(int32 minimum, int32 maximum, CmObject* controller, int32 tag, const char8* name);
    UValue* addIntDefValue(int32 minimum, int32 maximum, int32 defaultValue, CmObject* controller, int32 tag,
                           const char8* name);
    UValue* addFloatValue(float minimum, float maximum, CmObject* controller, int32 tag, const char8* name);
    UValue* addFloatDefValue(float minimum, float maximum, float defaultValue, CmObject* controller,
                             int32 tag, const char8* name);
    UValue* addStringValue(CmObject* controller, int32 tag, const char8* name);
    UValue* addStringListValue(CmObject* controller, int32 tag, const char8* name);
    UValue* addBitmapValue(CmObject* controller, int32 tag, const char8* name);
    // Without target.
    UValue* addValueProxy(CmObject* controller, int32 tag, const char8* name);
    UValue* addAliasValue(CmObject* controller, int32 tag, const char8* name);
    // An on/off value whose controller is the command the command manager
    // knows under the category and name (none when it has no such command);
    // tag 0.
    UValue* addCommandValue(const char8* category, const char8* command, const char8* name);

    // ---- Lookup; values carry no extra reference.
    // By name, exactly (byte for byte, whole text); empty names never match.
    UValue* findValue(const char8* name) override;
    // The first value whose own tag is `tag`.
    virtual UValue* findValueByTag(int32 tag) const;
    UValue* getValueAt(int32 index) const;
    int32 countValues() const { return static_cast<int32>(values.size()); }
    int32 indexOfValue(const UValue* value) const;
    // Null outside the range or for an empty name.
    const char8* getNameAt(int32 index) const;
    const char8* getNameOf(const UValue* value) const;
    const char8* getNameOfTag(int32 tag) const;
    // The value with the tag when it is a value proxy.
    UValue* getValueProxy(int32 tag) const;

    // ---- Access by tag or by name; nothing happens when there is no value.
    int32 getIntValueOf(int32 tag) const;
    int32 getIntValueOf(const char8* name);
    void setIntValueOf(int32 tag, int32 number);
    void setIntValueOf(const char8* name, int32 number);
    void editValueOf(int32 tag, int32 number);
    void editValueOf(const char8* name, int32 number);
    void toggleValueOf(int32 tag);
    void toggleValueOf(const char8* name);
    float getNormalizedOf(int32 tag) const;
    void setNormalizedOf(int32 tag, float normalized);
    void setEnabledOf(int32 tag, bool state);
    void setEnabledOf(const char8* name, bool state);
    void toStringOf(int32 tag, Veltraxon::String& out) const;
    void toStringOf(const char8* name, Veltraxon::String& out);
    void fromStringOf(int32 tag, const char16* text);
    void fromStringOf(const char8* name, const char16* text);
    void setTextOf(int32 tag, const char16* text, bool useController);
    // -1.0 by tag and 0.0 by name when there is no float value.
    float getFloatValueOf(int32 tag) const;
    float getFloatValueOf(const char8* name);
    void setFloatValueOf(int32 tag, float number);
    void setFloatValueOf(const char8* name, float number);
    void setStringValueOf(int32 tag, const char16* text);
    void setStringValueOf(const char8* name, const char16* text);

    // ---- Bulk.
    void setAllEnabled(bool state);
    // Releases every value, then forgets the names.
    void removeAllValues();

    // ---- A preference group, each value under its own name.
    // False, changing nothing, when the group lacks the key.
    static bool readValue(UValue* value, FDefaults& group, const char8* key);
    static void writeValue(UValue* value, FDefaults& group, const char8* key);
    // Stops at the first missing key and answers false; later values stay.
    bool readDefaults(FDefaults& group);
    bool writeDefaults(FDefaults& group);
    // Under `key`, or under the name when the key is null.
    bool readValueOf(const char8* name, FDefaults& group, const char8* key = nullptr);
    bool writeValueOf(const char8* name, FDefaults& group, const char8* key = nullptr);

    // ---- An attribute list, each value under its own name; missing keys
    // are skipped.
    bool storeValues(FAttributes& attributes);
    bool restoreValues(FAttributes& attributes);

    // Earlier names, kept for the controllers written against them.
    UValue* getValueByTag(int32 tag) const { return findValueByTag(tag); }
    const char8* getValueName(int32 index) const { return getNameAt(index); }

private:
    static bool isFloat(const UValue* value);
    static bool isString(const UValue* value);

    std::vector<UValue*> values;
    std::vector<std::string> names;
};
