#pragma once
// Copies one channel to every channel of its output pin. The patchers grow
// the output one channel at a time (`updateOutputPin`); the first output
// reuses the input buffer where the chain lets it.

#include "audio/engine/qeboperator.h"

class Brisolde;

class QebOpSplitter : public QebOperator
{
    CM_DECLARE_CLASS_IDENTITY(QebOpSplitter, QebOperator)
    FClass* classInfo() const override { return &QebOpSplitter::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    // One input channel, two output channels.
    explicit QebOpSplitter(const char16* name = u"splitter");

    // Only the output pin takes the new arrangement; the input stays one channel.
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    bool process() QUIVRA_NONBLOCKING override;
    bool isInputUsed(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;
    bool isOutputActive(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;

private:
    // Taken at construction: the audio thread does not look it up.
    Brisolde* primitives;
};
