#pragma once
// The MIDI editor's quantize menu ("quantMenu"): a proxy over the quantize
// selection of the MIDI setup's current quantize while the editor's ruler is
// musical, and over the disabled text "Grid" otherwise, since a quantize grid
// means nothing on a linear ruler. It follows the time scale as it changes.
//
// GUI thread only.

#include "base/values/uvalueproxy.h"

class MQuantizePresetValue;
class PTimeScale;
class UStringValue;

class PMidiEditorQuantizeValue : public UValueProxy
{
    CM_DECLARE_ABSTRACT_CLASS(PMidiEditorQuantizeValue, UValueProxy)

    // A clone is a plain proxy on the same target (the base's).
    // Holds a reference to the scale and listens to it; without one the
    // value stays detached.
    explicit PMidiEditorQuantizeValue(PTimeScale* timeScale = nullptr);
    PMidiEditorQuantizeValue(const PMidiEditorQuantizeValue&) = delete;
    PMidiEditorQuantizeValue& operator=(const PMidiEditorQuantizeValue&) = delete;
    ~PMidiEditorQuantizeValue() override;

    void update(CmObject* sender, int32 code) override;
    using UValueProxy::update;

    MQuantizePresetValue* getQuantizeSelection() const { return quantizeSelection; }
    UStringValue* getGridText() const { return gridText; }

private:
    void chooseTarget();

    MQuantizePresetValue* quantizeSelection = nullptr;
    UStringValue* gridText = nullptr;
    PTimeScale* timeScale = nullptr;
};
