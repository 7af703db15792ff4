/*
 * Finds records by a linear scan of one vector without locking, so calls that overlap a change
 * must be serialised by the callers; queries create no record.
 */
#include "audio/standins/qebpluginfomanager.h"

QebPlugInfoManager& QebPlugInfoManager::instance()
{
    static QebPlugInfoManager manager;
    return manager;
}

QebPlugInfoManager::Usage* QebPlugInfoManager::find(const Veltraxon::FUID& classId)
{
    for (Usage& usage : usages)
        if (usage.classId == classId) return &usage;
    return nullptr;
}

const QebPlugInfoManager::Usage* QebPlugInfoManager::find(const Veltraxon::FUID& classId) const
{
    for (const Usage& usage : usages)
        if (usage.classId == classId) return &usage;
    return nullptr;
}

int32 QebPlugInfoManager::usageSerial(const Veltraxon::FUID& classId) const
{
    const Usage* usage = find(classId);
    return usage ? usage->serial : 0;
}

int32 QebPlugInfoManager::useCount(const Veltraxon::FUID& classId) const
{
    const Usage* usage = find(classId);
    return usage ? usage->count : 0;
}

void QebPlugInfoManager::addUse(const Veltraxon::FUID& classId)
{
    Usage* usage = find(classId);
    if (!usage)
    {
        // Growing the vector may move its records, so the pointer is taken after the push.
        // Starting from zero, a first use ends at count 1, serial 1.
        usages.push_back({classId, 0, 0});
        usage = &usages.back();
    }
    ++usage->count;
    ++usage->serial;
}

void QebPlugInfoManager::removeUse(const Veltraxon::FUID& classId)
{
    for (auto it = usages.begin(); it != usages.end(); ++it)
        if (it->classId == classId)
        {
            // The serial stays: two adds and one removal leave count 1, serial 2. Erasing
            // invalidates the iterator, hence the immediate return.
            if (--it->count <= 0) usages.erase(it);
            return;
        }
}
