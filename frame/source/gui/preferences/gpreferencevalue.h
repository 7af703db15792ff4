#pragma once
// Preferences that are one value each: the live value the program uses, the
// default it had at registration (what "Defaults" returns to) and the edit
// copy the editor's control changes until it is applied.

#include "base/values/uvalue.h"
#include "gui/preferences/gpreference.h"

class FNPath;
class UPathSelectorView;

class GPreferenceValue : public GPreference
{
    CM_DECLARE_CLASS(GPreferenceValue, GPreference)

    // How the value is shown; kinds 0 and 2 can be stepped by a key command,
    // kind 6 takes every edit at once.
    enum Kind : int32
    {
        kOnOff = 0,
        kText = 1,
        kChoice = 2,
        kNumber = 3,
        kSlider = 4,
        kFramedSlider = 5,
        kButton = 6,
        kPassword = 7,
    };
    // Direction 0: read the program's state into the value; 1: write the
    // value into the program's state.
    enum Direction : int32
    {
        kReadState = 0,
        kWriteState = 1,
    };
    using Callback = void (*)(UValue* value, int32 direction);

    // The owner tags of the default and the edit copy.
    static constexpr int32 kDefaultTag = 10000;
    static constexpr int32 kEditTag = 20000;

    GPreferenceValue();
    // Takes over `value`; without one a value is made by kind.
    GPreferenceValue(int32 kind, const char16* name, UValue* value = nullptr);
    // The same with a callback, which first reads the program's state; the
    // value is told to the preference under `tag`.
    GPreferenceValue(int32 kind, const char16* name, Callback callback, int32 tag, UValue* value = nullptr);
    GPreferenceValue(const GPreferenceValue& other);
    ~GPreferenceValue() override;

    void update(CmObject* sender, int32 message) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    void revert() override;
    void apply() override;
    UView* createView(const URect& frame) override;
    void closeView() override;
    bool isSection() const override { return true; }
    void setDefaultsLocation(const char8* group, const char8* key) override;
    void save() override;
    void load() override;

    void setCallback(Callback function, int32 tag);
    Callback getCallback() const { return callback; }
    void setUnitText(const char16* text);
    const FString& getUnitText() const { return unitText; }
    // The key command's step: an on/off value toggles, a choice moves on and
    // wraps at its maximum. -1 while an edit copy exists or for other kinds;
    // else the new value.
    int32 step();

    int32 getKind() const { return kind; }
    UValue* getValue() const { return value; }
    UValue* getDefaultValue() const { return defaultValue; }
    UValue* getEditValue() const { return editValue; }
    const FString& getCommandName() const { return commandName; }
    void setCommandName(const char8* text);
    // The category the owning subsystem files the preference under ("Func"
    // for the program's functional switches); empty by default.
    const FString& getCategory() const { return category; }
    void setCategory(const char8* text) { category.assign(text ? text : ""); }

    // The process-wide label width of the rows (80, or 120 for the languages
    // whose names run long); set by the "GPreferenceValue" initializer.
    static int32 getLabelWidth();
    static void setLabelWidth(int32 width);
    // The width for a user interface language index.
    static int32 labelWidthForLanguage(int32 languageIndex);

protected:
    // Made by kind when the caller gives no value.
    static UValue* createValue(int32 kind, const char16* name);
    // The callback with the owner's echo held back while the state is read.
    void readState();
    void makeDefault();

    UValue* defaultValue = nullptr;
    UValue* value = nullptr;
    UValue* editValue = nullptr;
    int32 kind = -1;
    Callback callback = nullptr;
    FString unitText;
    FString commandName;
    FString category;
    bool readingState = false;
};

class GPrefBoolValue : public GPreferenceValue
{
    CM_DECLARE_CLASS(GPrefBoolValue, GPreferenceValue)

    GPrefBoolValue() = default;
    // `variable` is the subsystem's live state, not owned; it must outlive
    // the preference.
    GPrefBoolValue(const char16* name, bool* variable);
    GPrefBoolValue(const GPrefBoolValue& other) = default;

    void update(CmObject* sender, int32 message) override;
    bool storeAttributes(FAttributes& attributes) override;
    // "State" as a flag; a list without it changes nothing.
    bool restoreAttributes(FAttributes& attributes) override;
    UView* createView(const URect& frame) override;
    void setDefaultsLocation(const char8* group, const char8* key) override;
    void save() override;
    // A settings file without the key keeps the live state.
    void load() override;

    bool* getVariable() const { return variable; }
    bool getState() const { return variable && *variable; }
    // The variable and the live value together.
    void setState(bool state);

private:
    bool* variable = nullptr;
};

// A folder setting edited in a path selector.
class GPathPreference : public GPreference
{
    CM_DECLARE_CLASS(GPathPreference, GPreference)

    GPathPreference() = default;
    // Holds a reference to `path` and keeps a copy to revert to.
    GPathPreference(const char16* name, FNPath* path);
    GPathPreference(const GPathPreference& other);
    ~GPathPreference() override;

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    void revert() override;
    void apply() override;
    UView* createView(const URect& frame) override;
    void closeView() override { view = nullptr; }
    bool isSection() const override { return true; }
    void setDefaultsLocation(const char8* group, const char8* key) override;
    void save() override;
    void load() override;

    FNPath* getPath() const { return path; }
    UPathSelectorView* getView() const { return view; }

private:
    FNPath* path = nullptr;
    FNPath* savedPath = nullptr;
    UPathSelectorView* view = nullptr;
};
