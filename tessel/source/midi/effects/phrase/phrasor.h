#pragma once
// Phrasor, "Sporvin QV": the phrase player as the effect list offers it. Its
// notes come from the phrase or from one of five standard patterns that walk
// the held notes, and groups of switches show the source, the transpose
// mode, the velocity source and the ordering as exclusive buttons.

#include "midi/effects/phrase/pips.h"

class Phrasor : public PIps
{
    PMIDI_DECLARE_COPYABLE_EFFECT(Phrasor, PIps)

    static constexpr int32 kUsePhrase = 4000;
    static constexpr int32 kStd1 = 4001;
    static constexpr int32 kArpMode1 = 4006;
    static constexpr int32 kTransposeOff = 4009;
    static constexpr int32 kVelocityPhrase = 4014;
    static constexpr int32 kSortFirstTag = 4017;
    static constexpr int32 kTransposeModeTag = 4023;
    static constexpr int32 kSwitchCount = 23;
    static const Veltraxon::FUID kClassId;

    Phrasor();
    // As a PIps copy; the switches follow the copied lists.
    Phrasor(const Phrasor& other);
    Phrasor& operator=(const Phrasor&) = delete;

    UValue* getParameterByTag(int32 tag) override;
    UValue* findValueByPath(const char8* path) override;
    bool getParameterName(int32 tag, Veltraxon::String& out) override;
    bool acceptValueChange(UValue* value, double time) override;
    CmObject* openView(int32 kind, const char16* title) override;
    void handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    CmObject* getPresetController(const char8* name) override;
    void syncControls() override;
    void initialize() override;
    void phraseChanged() override;
    void playEngine(IPSEngine& engine, double from, double to) QUIVRA_NONBLOCKING override;

    bool usesPhrase() const;

private:
    void applySwitch(int32 tag);
    void selectIn(int32 group, int32 index);

    std::array<UValue, kSwitchCount> switches;
    // The switch on in each group (source, arpeggiator mode, transpose mode,
    // velocity source, ordering); -1 for none.
    std::array<int32, 5> current{-1, -1, -1, -1, -1};
};
