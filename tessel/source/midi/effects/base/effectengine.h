#pragma once
// EffectEngine, the base of the note-generating engines of the arpeggiator
// and the phrase player. Such an effect owns two: a slice engine that the
// playback slices advance, and a live engine that the transport's wake-ups
// advance while the transport stands (live input).

#include "base/object/cmobject.h"

class EffectEngine : public CmObject
{
public:
    EffectEngine() = default;
    EffectEngine(const EffectEngine&) = delete;
    EffectEngine& operator=(const EffectEngine&) = delete;
    ~EffectEngine() override = default;

    // Hooks around an engine's passes; nothing here.
    virtual void beginPass() {}
    virtual void endPass() {}
    virtual void idle() {}
};
