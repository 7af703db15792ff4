#pragma once
// Points the channel model's unit factory and the program's root at a
// test's own for the guard's lifetime, and puts back what was there, also
// when an assertion leaves the test early.

#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"

class QebTestChannelUnits
{
public:
    explicit QebTestChannelUnits(QebProcessRoot& root,
                                 QEBChannel::UnitFactory factory = &QebProcessChannel::makeUnit)
        : previousFactory(QEBChannel::getUnitFactory()), previousRoot(QebProcessRoot::instance())
    {
        QEBChannel::setUnitFactory(factory);
        QebProcessRoot::setInstance(&root);
    }
    ~QebTestChannelUnits()
    {
        QEBChannel::setUnitFactory(previousFactory);
        QebProcessRoot::setInstance(previousRoot);
    }
    QebTestChannelUnits(const QebTestChannelUnits&) = delete;
    QebTestChannelUnits& operator=(const QebTestChannelUnits&) = delete;

private:
    QEBChannel::UnitFactory previousFactory;
    QebProcessRoot* previousRoot;
};
