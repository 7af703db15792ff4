#pragma once
// Sums every channel of its input pin into its one output channel. The
// patchers grow the input one channel at a time (`updateInputPin`).

#include "audio/engine/qeboperator.h"

class Brisolde;

class QebOpMerger : public QebOperator
{
    CM_DECLARE_CLASS_IDENTITY(QebOpMerger, QebOperator)
    FClass* classInfo() const override { return &QebOpMerger::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    // Two input channels, one output channel.
    explicit QebOpMerger(const char16* name = u"merger");

    // Only the input pin takes the new arrangement; the output stays one channel.
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    bool process() QUIVRA_NONBLOCKING override;
    bool isInputUsed(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;
    bool isOutputActive(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;

private:
    // Taken at construction: the audio thread does not look it up.
    Brisolde* primitives;
};
