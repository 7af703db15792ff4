#pragma once
// Stands in for the editing layer's preferences until it exists: the base of
// preference pages and the preference manager that files them under a path of
// folder names. The manager here only records what it was given; the editing
// layer's classes take these names over.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <vector>

class UView;
class URect;

class GPreference : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GPreference, CmObject)

    explicit GPreference(const char16* title = nullptr) : name(title ? title : u"") {}

    const Veltraxon::String& getName() const { return name; }
    // The subject: a second text beside the title ("a language").
    void setSubject(const char8* text) { subject = text ? text : ""; }
    const Veltraxon::String& getSubject() const { return subject; }

    // Virtual operations that a page fills, in slot order (the dependent hook
    // `update` is CmObject's). The base does nothing.
    virtual void resetToDefaults() {}
    virtual void apply() {}
    // The view that edits the page inside `frame`; the caller takes over its
    // reference. None in the base.
    virtual UView* createView(const URect& frame);
    virtual void store() {}
    virtual void load() {}
    // True when the page is shown as a section of its folder's page.
    virtual bool isSection() const { return false; }

private:
    Veltraxon::String name;
    Veltraxon::String subject;
};

// A preference page of switches, each with a tag and a title, and one change
// callback that hears the item and the tag of every switch that changes. The
// owner sets the switches from its own state when it registers the item.
//
// Made with a kind, it is instead one item holding one integer value (a
// switch, a list index or a number in a range) whose owner keeps the setting
// itself: the item handler hears (item, tag, argument, applied) with applied
// set when the page is applied (the owner reads the value) and clear when the
// page loads (the owner sets the value).
class GPreferenceValue : public GPreference
{
    CM_DECLARE_CLASS_NO_RECORD(GPreferenceValue, GPreference)

    using Callback = void (*)(GPreferenceValue* item, int32 tag);
    using ItemHandler = void (*)(GPreferenceValue* item, int32 tag, void* argument, bool applied);

    enum Kind : int32
    {
        kSwitchItem = 0,
        kListItem = 2,
        kNumberItem = 3,
        kRangeItem = 4,
    };

    explicit GPreferenceValue(const char16* title = nullptr, Callback callback = nullptr)
        : GPreference(title), callback(callback)
    {
    }
    GPreferenceValue(int32 kind, const char16* title, ItemHandler handler, int32 tag, void* argument)
        : GPreference(title), kind(kind), handler(handler), handlerTag(tag), handlerArgument(argument)
    {
    }

    // ----- The item form -----
    // -1 for a page of switches.
    int32 getKind() const { return kind; }
    // Values outside are clamped into it; a switch is 0 to 1, a list 0 to
    // the last text.
    void setRange(int32 minimum, int32 maximum);
    int32 getMinimum() const { return minimum; }
    int32 getMaximum() const { return maximum; }
    void appendText(const char16* text);
    int32 countTexts() const { return static_cast<int32>(texts.size()); }
    const char16* getText(int32 index) const;
    void setValue(int32 value);
    int32 getValue() const { return value; }
    // 0 to 1 over the range; 0 for an empty range.
    double getNormalized() const;
    void setCategory(const char8* text) { category = text ? text : ""; }
    const Veltraxon::String& getCategory() const { return category; }
    void setKey(const char8* group, const char16* key);
    const Veltraxon::String& getKeyGroup() const { return keyGroup; }
    const Veltraxon::String& getKeyName() const { return keyName; }
    // Tell the handler (applied, then loaded).
    void apply() override;
    void load() override;

    // A switch that is not there yet; the callback is not told.
    void addSwitch(int32 tag, const char16* title, bool state);
    // Stores the state and tells the callback when it differs; a tag without a
    // switch is ignored.
    void setSwitch(int32 tag, bool state);
    // False for a tag without a switch.
    bool getSwitch(int32 tag) const;
    bool hasSwitch(int32 tag) const { return find(tag) != nullptr; }
    int32 countSwitches() const { return static_cast<int32>(switches.size()); }
    // The title of a switch; null for a tag without one.
    const char16* getSwitchTitle(int32 tag) const;

private:
    struct Switch
    {
        int32 tag;
        Veltraxon::String title;
        bool state;
    };
    const Switch* find(int32 tag) const;

    Callback callback = nullptr;
    std::vector<Switch> switches;

    int32 kind = -1;
    ItemHandler handler = nullptr;
    int32 handlerTag = 0;
    void* handlerArgument = nullptr;
    int32 minimum = 0;
    int32 maximum = 0;
    int32 value = 0;
    std::vector<Veltraxon::String> texts;
    Veltraxon::String category;
    Veltraxon::String keyGroup;
    Veltraxon::String keyName;
};

// One yes/no preference bound to a flag of its owner. The flag itself is the
// setting the program reads; the preference moves it to and from the defaults
// pool under (group, key), so that it outlives the run.
class GPrefBoolValue : public GPreference
{
    CM_DECLARE_CLASS_NO_RECORD(GPrefBoolValue, GPreference)

    // `flag` is not owned and must outlive the preference; `defaultState` is
    // what resetToDefaults restores. The texts are copied.
    GPrefBoolValue(const char16* title, bool* flag, bool defaultState, const char8* group, const char8* key,
                   const char8* helpTopic = nullptr);
    GPrefBoolValue(const GPrefBoolValue& other) = default;

    bool getValue() const { return flag && *flag; }
    void setValue(bool state)
    {
        if (flag) *flag = state;
    }
    bool getDefault() const { return defaultState; }

    void resetToDefaults() override { setValue(defaultState); }
    // The flag from the pool; left as it is when the pool has no such entry.
    void load() override;
    // The flag into the pool (1 or 0).
    void store() override;

    const Veltraxon::String& getGroup() const { return group; }
    const Veltraxon::String& getKey() const { return key; }
    const Veltraxon::String& getHelpTopic() const { return helpTopic; }

private:
    bool* flag;
    bool defaultState;
    Veltraxon::String group;
    Veltraxon::String key;
    Veltraxon::String helpTopic;
};

class GPreferenceManager : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(GPreferenceManager, CmObject)

    GPreferenceManager() = default;
    GPreferenceManager(const GPreferenceManager&) = delete;
    GPreferenceManager& operator=(const GPreferenceManager&) = delete;
    // Releases the preferences it was given.
    ~GPreferenceManager() override;
    CmObject* clone() const override { return nullptr; }

    // The process-wide manager, or null: users test it first and skip their
    // registrations without one. Not held.
    static GPreferenceManager* instance();
    static void setInstance(GPreferenceManager* manager);

    // Takes over the caller's reference to `preference`. `path` is an array of
    // folder names ending with a null element; `sortKey` may be null. False,
    // with the preference released, for a null preference or path.
    bool addPreference(GPreference* preference, const char16* const* path, const char8* sortKey = nullptr);

    struct Entry
    {
        GPreference* preference;
        std::vector<Veltraxon::String> path;
        Veltraxon::String sortKey;
    };
    const std::vector<Entry>& getEntries() const { return entries; }

private:
    std::vector<Entry> entries;
};
