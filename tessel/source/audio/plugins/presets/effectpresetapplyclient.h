#pragma once
// EffectPresetApplyClient, made for one run of the preset browser: every
// preset the user selects is loaded into the plug-in at once, and the state
// the plug-in had when the browse began (component, controller and program
// name) comes back unless a preset is chosen in the end. The reset runs
// when the client goes while it is still marked applied.

#include "audio/plugins/presets/mediadialogs.h"
#include "base/strings/vstring.h"

class FMemoryStream;
class QebAudioComponent;
class QebCtrlInternalEffect;
class QebEditController;
class UStringValue;

class EffectPresetApplyClient final : public WzMedia::ISelectMediaClient
{
public:
    // Saves the states of the device's instances and its program name now.
    explicit EffectPresetApplyClient(QebCtrlInternalEffect& device);
    EffectPresetApplyClient(const EffectPresetApplyClient&) = delete;
    EffectPresetApplyClient& operator=(const EffectPresetApplyClient&) = delete;
    ~EffectPresetApplyClient();

    // Marks applied and loads the preset (a native path; others are ignored).
    void apply(FPath* path) override;
    // After an apply: the saved states and name back into the plug-in; 1
    // when they went back.
    uint8 reset() override;
    bool isApplied() const { return applied; }
    void clearApplied() { applied = false; }
    const std::string& lastSelected() const { return selected; }

private:
    bool applied = false;
    QebCtrlInternalEffect& device;
    QebAudioComponent* component;
    QebEditController* controller;
    UStringValue* programName;
    FMemoryStream* componentState;
    FMemoryStream* controllerState;
    Veltraxon::String savedName;
    std::string savedPreset;
    std::string selected;
};
