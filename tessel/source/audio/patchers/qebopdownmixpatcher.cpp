/*
 * Ignores both arguments of an arrangement change and still answers true, so callers see success
 * with nothing altered.
 */
#include "audio/patchers/qebopdownmixpatcher.h"

CM_IMPLEMENT_CLASS(QebOpDownmixPatcher, QebOpPatcher, 1);

CmObject* QebOpDownmixPatcher::clone() const
{
    auto* copy = new QebOpDownmixPatcher;
    copy->setName(name);
    copyRoutingTo(*copy);
    return copy;
}

bool QebOpDownmixPatcher::applyArrangement(const ASpeakerArrangement&, bool)
{
    return true;
}
