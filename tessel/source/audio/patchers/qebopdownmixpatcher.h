#pragma once
// The patcher in front of a channel's downmix operator. Arrangement changes
// propagated along the chain stop here: the channel gives it its arrangement
// once, through the plain patcher's change (`QebOpPatcher::applyArrangement`),
// and it and the sections behind it keep that arrangement whatever the chain
// in front of it does. The downmix itself is the hosted operator's.

#include "audio/patchers/qeboppatcher.h"

class QebOpDownmixPatcher : public QebOpPatcher
{
    CM_DECLARE_CLASS_IDENTITY(QebOpDownmixPatcher, QebOpPatcher)
    FClass* classInfo() const override { return &QebOpDownmixPatcher::classRecord; }
    CmObject* clone() const override;
    static FClass classRecord;

public:
    static constexpr const char16* kName = u"downmix patcher";

    explicit QebOpDownmixPatcher(const char16* name = nullptr) : QebOpPatcher(name) {}

    // Keeps the arrangement the channel gave it.
    bool applyArrangement(const ASpeakerArrangement& arrangement, bool propagate) override;
    // Its block is the plain patcher's.
    bool hasPlainBlock() const QUIVRA_NONBLOCKING override { return typeid(*this) == typeid(QebOpDownmixPatcher); }
};
