#include "audio/channels/qebctrleq.h"

#include "audio/operators/qebopeq.h"

QebCtrlEQ::QebCtrlEQ(QebOpEQ* eqOperator) : op(eqOperator)
{
    if (op) op->retain();
    bypass.setFormatter(nullptr, kBypassTag, false);
}

QebCtrlEQ::~QebCtrlEQ()
{
    if (op) op->releaseRef();
}

void QebCtrlEQ::setParameter(float value, int32 tag)
{
    if (!op) return;
    op->setEqParameter(value, tag);
    op->updateBands(-1);
}
