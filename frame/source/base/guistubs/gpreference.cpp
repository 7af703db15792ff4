/*
 * Holds preference pages and items and files them in a process-wide manager. A value item either
 * keeps tagged switches and reports changes through a callback, or keeps one clamped integer and
 * leaves storage to its handler. The yes/no preference instead moves its owner's flag to and from
 * the defaults pool.
 */
#include "base/guistubs/gpreference.h"

#include "base/settings/fdefaultpool.h"

#include <atomic>

namespace
{
std::atomic<GPreferenceManager*> installedManager{nullptr};
}

UView* GPreference::createView(const URect& /*frame*/)
{
    return nullptr;
}

void GPreferenceValue::addSwitch(int32 tag, const char16* title, bool state)
{
    // A tag stays unique: adding it again keeps the first title and state.
    if (find(tag)) return;
    switches.push_back(Switch{tag, Veltraxon::String(title ? title : u""), state});
}

const GPreferenceValue::Switch* GPreferenceValue::find(int32 tag) const
{
    for (const Switch& entry : switches)
        if (entry.tag == tag) return &entry;
    return nullptr;
}

void GPreferenceValue::setSwitch(int32 tag, bool state)
{
    auto* entry = const_cast<Switch*>(find(tag));
    if (!entry || entry->state == state) return;
    // Stored before the callback, so the callback reads the new state. Setting the same state
    // again ends above without a call.
    entry->state = state;
    if (callback) callback(this, tag);
}

bool GPreferenceValue::getSwitch(int32 tag) const
{
    const Switch* entry = find(tag);
    return entry && entry->state;
}

const char16* GPreferenceValue::getSwitchTitle(int32 tag) const
{
    const Switch* entry = find(tag);
    return entry ? entry->title.text16() : nullptr;
}

// A reversed range collapses to its low end, so 5 to 3 becomes 5 to 5. The present value is then
// clamped again.
void GPreferenceValue::setRange(int32 low, int32 high)
{
    minimum = low;
    maximum = high < low ? low : high;
    setValue(value);
}

void GPreferenceValue::appendText(const char16* text)
{
    texts.emplace_back(text ? text : u"");
    // The list range follows the texts: after the third one it is 0 to 2. Null adds an empty text,
    // so later indexes still match.
    if (kind == kListItem) setRange(0, countTexts() - 1);
}

const char16* GPreferenceValue::getText(int32 index) const
{
    return index >= 0 && index < countTexts() ? texts[static_cast<size_t>(index)].text16() : nullptr;
}

void GPreferenceValue::setValue(int32 newValue)
{
    int32 high = maximum;
    if (kind == kSwitchItem) high = 1;
    int32 low = kind == kSwitchItem ? 0 : minimum;
    value = newValue < low ? low : (newValue > high ? high : newValue);
}

// For a range of 10 to 20, a value of 15 gives 0.5. The test on the bounds avoids dividing by
// zero.
double GPreferenceValue::getNormalized() const
{
    const int32 high = kind == kSwitchItem ? 1 : maximum;
    const int32 low = kind == kSwitchItem ? 0 : minimum;
    return high > low ? static_cast<double>(value - low) / (high - low) : 0.0;
}

void GPreferenceValue::setKey(const char8* group, const char16* key)
{
    keyGroup = group ? group : "";
    keyName = key ? key : u"";
}

// The same handler serves both directions: the last argument is true here, where the owner reads
// the value, and false on loading, where it sets it.
void GPreferenceValue::apply()
{
    if (handler) handler(this, handlerTag, handlerArgument, true);
}

void GPreferenceValue::load()
{
    if (handler) handler(this, handlerTag, handlerArgument, false);
}

GPrefBoolValue::GPrefBoolValue(const char16* title, bool* flag, bool defaultState, const char8* group,
                               const char8* key, const char8* helpTopic)
    : GPreference(title), flag(flag), defaultState(defaultState), group(group ? group : ""),
      key(key ? key : ""), helpTopic(helpTopic ? helpTopic : "")
{
}

void GPrefBoolValue::load()
{
    int32 stored = 0;
    if (FDefaultPool::instance()->getInt(group.text8(), key.text8(), stored) == 1) setValue(stored != 0);
}

void GPrefBoolValue::store()
{
    FDefaultPool::instance()->setInt(group.text8(), key.text8(), getValue() ? 1 : 0);
}

GPreferenceManager::~GPreferenceManager()
{
    GPreferenceManager* self = this;
    // Clears the installed pointer only if it is still this manager; one installed later stays in
    // place.
    installedManager.compare_exchange_strong(self, nullptr);
    for (Entry& entry : entries)
        entry.preference->releaseRef();
}

GPreferenceManager* GPreferenceManager::instance()
{
    return installedManager.load();
}

// Stores the pointer without a reference and does not release the manager it replaces.
void GPreferenceManager::setInstance(GPreferenceManager* manager)
{
    installedManager.store(manager);
}

bool GPreferenceManager::addPreference(GPreference* preference, const char16* const* path,
                                       const char8* sortKey)
{
    if (!preference) return false;
    if (!path)
    {
        preference->releaseRef();
        return false;
    }
    Entry entry{preference, {}, Veltraxon::String(sortKey ? sortKey : "")};
    // A path that starts with its null end gives an empty folder list and is still accepted.
    for (; *path; ++path)
        entry.path.emplace_back(*path);
    entries.push_back(std::move(entry));
    return true;
}
