#pragma once
// UValueContainer, a controller that holds named, tagged values, standing in
// until the value layer exists: dialogs and panels look their values up by
// name (the controller's value lookup) or by tag, and the names can be listed.

#include "gui/guistubs/fcontroller.h"

#include <string>
#include <vector>

class UValue;

class UValueContainer : public FController
{
    CM_DECLARE_CLASS_NO_RECORD(UValueContainer, FController)

    UValueContainer() = default;
    // Each value copied, under the same name and tag, without owner.
    UValueContainer(const UValueContainer& other);
    UValueContainer& operator=(const UValueContainer&) = delete;
    ~UValueContainer() override;

    // Takes over the caller's reference to the value; with an owner the value
    // is bound to it under the tag (not owned). False for a null value or a
    // name already taken.
    bool addValue(UValue* value, CmObject* owner, int32 tag, const char8* name);
    // By name, exactly; null when none.
    UValue* findValue(const char8* name) override;
    // Null when no value has the tag.
    UValue* getValueByTag(int32 tag) const;
    int32 countValues() const { return static_cast<int32>(entries.size()); }
    // Null outside 0..count - 1.
    const char8* getValueName(int32 index) const;
    UValue* getValueAt(int32 index) const;

private:
    struct Entry
    {
        UValue* value;
        int32 tag;
        std::string name;
    };
    std::vector<Entry> entries;
};
