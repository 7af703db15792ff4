/*
 * Keeps a process-wide table of plug-in classes and turns a class identifier into a device for the
 * model or an operator for the audio engine. Registration refuses empty or taken identifiers, so a
 * lookup has at most one answer, and the creation and category queries go through the same search.
 * A second table maps stored legacy names to identifiers. Tests can save and put back both tables
 * together.
 */
#include "audio/plugins/qebpluginregistry.h"

#include "audio/plugins/qebopeffect.h"
#include "audio/plugins/qebopinstrument.h"
#include "audio/streams/aspeakerarrangement.h"
#include "model/devices/plugins/qebctrleffect.h"

#include <algorithm>
#include <cstring>

namespace
{

// The device types the model tells apart (effect and instrument).
constexpr int32 kEffectType = 2;
constexpr int32 kInstrumentType = 8;

// A registered plug-in: takes any state except one the test class is told
// it cannot read.
class QebRegisteredPlugin : public QebCtrlEffect
{
public:
    QebRegisteredPlugin(int32 type, const char8* id) : QebCtrlEffect(type, id) {}

protected:
    bool acceptsState(const std::vector<uint8>& bytes) const override
    {
        // Only the first byte decides. An empty state is accepted, and the emptiness test must
        // come first because front() on an empty vector is undefined.
        return bytes.empty() || bytes.front() != QebPluginRegistry::kUnreadableStateByte;
    }
};

// A placeholder keeps whatever it is given, untouched.
class QebPlaceholderPlugin : public QebCtrlEffect
{
public:
    QebPlaceholderPlugin(int32 type, const char8* id) : QebCtrlEffect(type, id) {}
};

bool qebRegistryEmpty(const char8* text)
{
    return !text || !*text;
}

} // namespace

QebPluginRegistry& QebPluginRegistry::instance()
{
    static QebPluginRegistry registry;
    return registry;
}

QebPluginRegistry::QebPluginRegistry()
{
    // Runs once, on the first call of instance(), so both test classes are there before a caller
    // can look anything up.
    registerClass(kTestPluginClass, kTestPluginName, false);
    registerClass(kTestInstrumentClass, kTestInstrumentName, true);
}

bool QebPluginRegistry::registerClass(const char8* classId, const char8* name, bool instrument,
                                      const char8* subCategory, int32 inputChannels)
{
    // The first registration wins: a second one under the same identifier returns false and leaves
    // the existing entry as it was.
    if (qebRegistryEmpty(classId) || find(classId)) return false;
    Entry entry;
    entry.classId = classId;
    entry.name = name ? name : classId;
    entry.category = instrument ? "Instrument" : "Fx";
    entry.subCategory = subCategory ? subCategory : "";
    entry.instrument = instrument;
    // Only 1 is kept as mono; 0, 2 or 6 all end up as 2.
    entry.inputChannels = inputChannels == 1 ? 1 : 2;
    entries.push_back(std::move(entry));
    return true;
}

bool QebPluginRegistry::registerPlaceholder(const char8* classId, const char8* name, bool instrument,
                                            const char8* subCategory)
{
    if (qebRegistryEmpty(classId) || find(classId)) return false;
    Entry entry;
    entry.classId = classId;
    // An empty name falls back to the identifier here, while registerClass does so only for a null
    // name.
    entry.name = qebRegistryEmpty(name) ? classId : name;
    entry.category = instrument ? kMissingInstrument : kMissingFx;
    entry.subCategory = subCategory ? subCategory : "";
    entry.instrument = instrument;
    entry.placeholder = true;
    entries.push_back(std::move(entry));
    return true;
}

bool QebPluginRegistry::unregisterClass(const char8* classId)
{
    // The null test has to stand before the comparison, since comparing a std::string with a null
    // pointer is undefined.
    const auto it =
        std::find_if(entries.begin(), entries.end(),
                     [classId](const Entry& entry) { return classId && entry.classId == classId; });
    if (it == entries.end()) return false;
    entries.erase(it);
    return true;
}

// The result points into the vector, so it is valid only until the next registration, removal or
// restoreState. Copy what must live longer.
const QebPluginRegistry::Entry* QebPluginRegistry::find(const char8* classId) const
{
    if (qebRegistryEmpty(classId)) return nullptr;
    for (const Entry& entry : entries)
        if (entry.classId == classId) return &entry;
    return nullptr;
}

const char8* QebPluginRegistry::getCategory(const char8* classId) const
{
    const Entry* entry = find(classId);
    return entry ? entry->category.c_str() : nullptr;
}

bool QebPluginRegistry::isMissing(const char8* classId) const
{
    const Entry* entry = find(classId);
    return entry && entry->category.find("Missing") != std::string::npos;
}

QebCtrlEffect* QebPluginRegistry::createPlugin(const char8* classId) const
{
    const Entry* entry = find(classId);
    if (!entry) return nullptr;
    const int32 type = entry->instrument ? kInstrumentType : kEffectType;
    // The two branches create unrelated pointer types, so one is cast to the common base to give
    // the conditional a single type.
    QebCtrlEffect* plugin =
        entry->placeholder
            ? static_cast<QebCtrlEffect*>(new QebPlaceholderPlugin(type, entry->classId.c_str()))
            : new QebRegisteredPlugin(type, entry->classId.c_str());
    plugin->setClassId(entry->classId.c_str());
    return plugin;
}

QebOperator* QebPluginRegistry::createOperator(const char8* classId) const
{
    const Entry* entry = find(classId);
    if (!entry) return nullptr;
    // A placeholder effect takes this branch too and passes sound through; its inputChannels keeps
    // the default 2, so its input is stereo. Only instruments differ, where a placeholder gets one
    // output at level 0.
    if (!entry->instrument)
    {
        auto* effect = new QebOpEffect(u"plug-in");
        const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        effect->setInputArrangement(
            0, entry->inputChannels == 1 ? ASpeakerArrangement(ASpeakerArrangement::kMono) : stereo);
        effect->setOutputArrangement(0, stereo);
        return effect;
    }
    if (!entry->placeholder) return new QebOpInstrument(2);
    auto* silent = new QebOpInstrument(1);
    silent->setLevel(0, 0.0f);
    return silent;
}

void QebPluginRegistry::registerLegacyIdentifier(const char8* stored, const char8* classId,
                                                 const char8* displayName)
{
    // A known stored name is overwritten in place below, so the table never holds two answers for
    // one name.
    if (qebRegistryEmpty(stored) || qebRegistryEmpty(classId)) return;
    for (LegacyName& known : legacyNames)
        if (known.stored == stored)
        {
            known.classId = classId;
            known.displayName = displayName ? displayName : classId;
            return;
        }
    legacyNames.push_back({stored, classId, displayName ? displayName : classId});
}

bool QebPluginRegistry::legacyIdentifier(const char8* stored, Veltraxon::String& classId,
                                         Veltraxon::String& displayName) const
{
    if (qebRegistryEmpty(stored))
    {
        classId = Veltraxon::String();
        displayName = Veltraxon::String();
        return false;
    }
    for (const LegacyName& known : legacyNames)
        if (known.stored == stored)
        {
            classId = Veltraxon::String(known.classId.c_str());
            displayName = Veltraxon::String(known.displayName.c_str());
            return true;
        }
    classId = Veltraxon::String(stored);
    displayName = Veltraxon::String(stored);
    return false;
}

void QebPluginRegistry::restoreState(const State& state)
{
    // Both tables are replaced, so whatever was registered after the state was saved is gone, and
    // pointers from find no longer hold.
    entries = state.entries;
    legacyNames = state.legacyNames;
}
