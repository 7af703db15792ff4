#include "base/guistubs/gpreference.h"

#include <atomic>

namespace
{
std::atomic<GPreferenceManager*> installedManager{nullptr};
}

UView* GPreference::createView(const URect& /*frame*/)
{
    return nullptr;
}

GPreferenceManager::~GPreferenceManager()
{
    GPreferenceManager* self = this;
    installedManager.compare_exchange_strong(self, nullptr);
    for (Entry& entry : entries)
        entry.preference->releaseRef();
}

GPreferenceManager* GPreferenceManager::instance()
{
    return installedManager.load();
}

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
    for (; *path; ++path)
        entry.path.emplace_back(*path);
    entries.push_back(std::move(entry));
    return true;
}
