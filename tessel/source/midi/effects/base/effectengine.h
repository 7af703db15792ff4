#pragma once
// EffectEngine, the base of the note-generating engines of the arpeggiator
// and the phrase player. Such an effect owns two: a slice engine that the
// playback slices advance, and a live engine that the transport's wake-ups
// advance while the transport stands (live input).

#include "base/object/cmobject.h"
#include "platform/threads/nonblocking.h"

class EffectEngine : public CmObject
{
public:
    EffectEngine() = default;
    EffectEngine(const EffectEngine&) = delete;
    EffectEngine& operator=(const EffectEngine&) = delete;
    ~EffectEngine() override = default;

    // Hooks around an engine's passes (the playback or wake-up thread);
    // nothing here.
    virtual void beginPass() QUIVRA_NONBLOCKING {}
    virtual void endPass() QUIVRA_NONBLOCKING {}
    virtual void idle() {}
};
