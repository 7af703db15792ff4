#include "audio/channels/qebbusvalue.h"

CM_IMPLEMENT_CLASS(QEBBusValue, CmObject, 1);

namespace
{
QEBBusValue::Resolver gResolver = nullptr;
QEBBusValue::Resolver gDefaultResolver = nullptr;
} // namespace

void QEBBusValue::setDefaultResolver(Resolver resolver)
{
    gDefaultResolver = resolver;
}

void QEBBusValue::setResolver(Resolver resolver)
{
    gResolver = resolver;
}

void QEBBusValue::setBusId(int32 id, bool notify)
{
    if (id == busId) return;
    busId = id;
    if (notify) changed(kBusChanged);
}

QebOpBus* QEBBusValue::getBus() const
{
    if (busId == 0) return nullptr;
    if (Resolver resolver = gResolver ? gResolver : gDefaultResolver) return resolver(busId);
    return nullptr;
}

void QEBBusValue::touch()
{
    changed(kBusChanged);
}
