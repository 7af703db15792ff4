#pragma once
// The plug-in classes the engine can create, by class identifier, until
// plug-in hosting takes the registry over. Each entry has a name, a
// category text ("Fx", "Instrument", or "Missing|Fx" and "Missing|Instrument"
// for placeholders) and a sub-category. One test plug-in class is always
// there. A placeholder stands in for a plug-in that is not installed: it
// keeps the state it is given, so that storing the project again loses
// nothing. Older projects name plug-ins by a legacy identifier; the registry
// turns it into a class identifier and a display name.

#include "base/strings/vstring.h"

#include <string>
#include <vector>

class QebCtrlEffect;
class QebOperator;

class QebPluginRegistry
{
public:
    // The class that is always registered: an effect that plays through and
    // restores any state except one that begins with kUnreadableStateByte.
    static constexpr const char8* kTestPluginClass = "QebTestPlugin";
    static constexpr const char8* kTestPluginName = "Qeb Test Plug-in";
    // The same, registered as an instrument (two stereo outputs).
    static constexpr const char8* kTestInstrumentClass = "QebTestInstrument";
    static constexpr const char8* kTestInstrumentName = "Qeb Test Instrument";
    static constexpr uint8 kUnreadableStateByte = 0xFF;

    static constexpr const char8* kMissingFx = "Missing|Fx";
    static constexpr const char8* kMissingInstrument = "Missing|Instrument";

    struct Entry
    {
        std::string classId;
        std::string name;
        std::string category;
        std::string subCategory;
        bool instrument = false;
        bool placeholder = false;
        // An effect's main input: 1 mono, else stereo.
        int32 inputChannels = 2;
    };

    struct LegacyName
    {
        std::string stored;
        std::string classId;
        std::string displayName;
    };

    static QebPluginRegistry& instance();

    // An entry that creates a working plug-in (the test classes' behaviour);
    // false when the identifier is empty or taken.
    bool registerClass(const char8* classId, const char8* name, bool instrument,
                       const char8* subCategory = nullptr, int32 inputChannels = 2);
    // A placeholder class under "Missing|Fx" or "Missing|Instrument"; false
    // when the identifier is empty or already registered (creating it then
    // makes what is registered).
    bool registerPlaceholder(const char8* classId, const char8* name, bool instrument,
                             const char8* subCategory);
    bool unregisterClass(const char8* classId);

    const Entry* find(const char8* classId) const;
    // The category text, or null for an unknown class.
    const char8* getCategory(const char8* classId) const;
    // Registered under a "Missing" category.
    bool isMissing(const char8* classId) const;

    // A new plug-in device (the caller's reference), or null for an unknown class.
    QebCtrlEffect* createPlugin(const char8* classId) const;
    // A new processing operator for a device of that class (the caller's
    // reference): an effect plays through (stereo out, its input as registered), an instrument plays its test
    // levels, a placeholder instrument plays silence. Null for an unknown class.
    QebOperator* createOperator(const char8* classId) const;

    // Older projects' names for plug-ins.
    void registerLegacyIdentifier(const char8* stored, const char8* classId, const char8* displayName);
    // The class identifier and display name of a stored identifier: true for
    // a known one; otherwise both are the stored text itself (false), and
    // false with both empty for a null or empty text.
    bool legacyIdentifier(const char8* stored, Veltraxon::String& classId,
                          Veltraxon::String& displayName) const;

    // The whole table, for tests that leave the registry as they found it.
    struct State
    {
        std::vector<Entry> entries;
        std::vector<LegacyName> legacyNames;
    };
    State saveState() const { return {entries, legacyNames}; }
    void restoreState(const State& state);

private:
    QebPluginRegistry();
    std::vector<Entry> entries;
    std::vector<LegacyName> legacyNames;
};
