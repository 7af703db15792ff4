/*
 * Keeps column lists in the default pool under one shared key and version, with only the group
 * telling them apart; when there is no pool, nothing is stored and copies come back null.
 */
#include "editors/playorder/playordercolumns.h"

#include "base/settings/fdefaultpool.h"
#include "gui/views/ucolumnlist.h"

namespace PlayOrderColumns
{

void storeDefault(const char8* group, UColumnList* defaults)
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool || pool->getObject(group, kKey, "UColumnList", kVersion))
    {
        // The pool does not get the list on this path, so the reference taken over is dropped
        // here.
        if (defaults) defaults->releaseRef();
        return;
    }
    pool->setObject(group, kKey, defaults, kVersion);
}

UColumnList* copyStored(const char8* group)
{
    FDefaultPool* pool = FDefaultPool::instance();
    CmObject* stored = pool ? pool->getObject(group, kKey, "UColumnList", kVersion) : nullptr;
    return stored ? new UColumnList(*static_cast<UColumnList*>(stored)) : nullptr;
}

void storeCurrent(const char8* group, const UColumnList& columns)
{
    if (FDefaultPool* pool = FDefaultPool::instance())
        pool->setObject(group, kKey, new UColumnList(columns), kVersion);
}

} // namespace PlayOrderColumns
