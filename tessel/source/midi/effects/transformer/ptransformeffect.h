#pragma once
// PTransformEffect, "Transformer": runs one logical-editor preset on the
// events as they arrive. A matching event is deleted, transformed, or
// transformed besides the unchanged one, as the preset's function says; a
// live note-off leaves with the note number its note-on left with. The editor
// changes the effect's preset on the GUI thread; the events run a published
// copy of it, renewed whenever the preset announces a change.

#include "midi/effects/base/pmidieffectbase.h"
#include "midi/logical/logicallivepreset.h"
#include "midi/logical/logicalpreset.h"

#include <array>
#include <atomic>

class PTransformEffect : public PMidiEffectBase
{
    PMIDI_DECLARE_EFFECT(PTransformEffect, PMidiEffectBase)

    static const Veltraxon::FUID kClassId;

    PTransformEffect();
    ~PTransformEffect() override;

    bool sendEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    CmObject* openView(int32 kind, const char16* title) override;
    bool hasEditor() override { return true; }

    // A fresh history state for the preset (the running copy's at its next
    // event).
    virtual void resetHistory();
    // The GUI thread's preset; a change reaches the events once announced
    // (`changed`) or published.
    logicalPreset& getPreset() { return *preset; }
    void publishPreset();
    void update(CmObject* sender, int32 message) override;

private:
    logicalPreset* preset;
    LogicalLivePreset live;
    // Taken by whichever of player and input runs the live preset.
    std::atomic_flag presetTurn = ATOMIC_FLAG_INIT;
    // Per channel and note: what the last live note-on became.
    std::array<std::atomic<uint8>, 2048> pitchMap{};
};
