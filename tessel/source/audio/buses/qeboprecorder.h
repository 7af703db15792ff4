#pragma once
// The recorder bus of an input channel: the bus its chain records into and
// the one a recording without an explicit input takes (the mixer's default
// input bus). For now it is a plain bus of the recorder kind; recording grows
// it into the ring of the last seconds of input, stamped with engine
// positions, that the record files are written from.

#include "audio/buses/qebopbus.h"

class QebOpRecorder : public QebOpBus
{
    CM_DECLARE_CLASS_IDENTITY(QebOpRecorder, QebOpBus)
    FClass* classInfo() const override { return &QebOpRecorder::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    explicit QebOpRecorder(const char16* name = nullptr, int32 kind = kRecorder);
};
