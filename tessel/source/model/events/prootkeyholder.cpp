/*
 * Keeps one never-destroyed instance and signals its dependents only when the key really changes.
 */
#include "model/events/prootkeyholder.h"

PRootKeyHolder& PRootKeyHolder::instance()
{
    static PRootKeyHolder* holder = new PRootKeyHolder;
    return *holder;
}

void PRootKeyHolder::setRootKey(uint16 key)
{
    if (key == rootKey) return;
    rootKey = key;
    changed(kChanged);
}
