#include "audio/channels/qebbusvalue.h"

CM_IMPLEMENT_CLASS(QEBBusValue, CmObject, 1);

namespace
{
QEBBusValue::Resolver gResolver = nullptr;
} // namespace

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
    return busId != 0 && gResolver ? gResolver(busId) : nullptr;
}

void QEBBusValue::touch()
{
    changed(kBusChanged);
}
