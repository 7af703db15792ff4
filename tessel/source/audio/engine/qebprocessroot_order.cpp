// The root's processing order and its delay-compensation pass: the parts of
// the root that walk its units.
#include "audio/engine/qebprocessroot.h"

void QebProcessRoot::processUnits() QUIVRA_NONBLOCKING {}

void QebProcessRoot::compensate() {}

void QebProcessRoot::releaseUnitPools() {}

void QebProcessRoot::buildOrder() {}

void QebProcessRoot::releaseBarriers() {}

int32 QebProcessRoot::getThreadCount() const
{
    return 1;
}

void QebProcessRoot::setMultiprocessing(bool) {}

QebMpBarrierProcess* QebProcessRoot::createBarrier()
{
    return nullptr;
}

QebMpBarrierProcess* QebProcessRoot::createTerminator()
{
    return nullptr;
}
