#pragma once
// Passes its input pin through to its output pin unchanged, channel by
// channel: what a chain keeps in place of an operator it bypasses. Output
// channels without an input channel are silent.

#include "audio/engine/qeboperator.h"

class Brisolde;

class QebOpBypass : public QebOperator
{
    CM_DECLARE_CLASS_IDENTITY(QebOpBypass, QebOperator)
    FClass* classInfo() const override { return &QebOpBypass::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    // Stereo in, stereo out.
    explicit QebOpBypass(const char16* name = u"bypass");

    // Both pins take the arrangements.
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    bool process() QUIVRA_NONBLOCKING override;

private:
    // Taken at construction: the audio thread does not look it up.
    Brisolde* primitives;
};
