#pragma once
// GenericCCPlug, "MidiControl": eight controller rows, each a controller
// number and a value; a row's controller message goes out whenever its value
// changes, when its automation plays and on "Send Settings". With
// "evaluateMidiIn" on, controllers played live set the rows with their
// number (and so record their automation). Every event passes unchanged.
//
// Live input sends the row's controller at once on the input thread; the
// row's value follows in the GUI thread's idle pass, where the change is
// also recorded. A guard of each effect keeps its change handling from
// running inside itself.

#include "midi/effects/builtin/pparaeffects.h"
#include "midi/values/pmidinotevalue.h"

class GenericCCPlug : public PMidiEffectBase
{
    PMIDI_DECLARE_EFFECT(GenericCCPlug, PMidiEffectBase)

    static constexpr int32 kRows = 8;
    static constexpr int32 kFirstValueTag = 8192;
    static constexpr int32 kFirstNumberTag = 8;
    static constexpr int32 kChannelTag = 16;
    static constexpr int32 kEvaluateTag = 17;
    static constexpr int32 kNoValue = -1;

    GenericCCPlug();

    // The channel value is handed out without being bound to the effect.
    UValue* getParameterByTag(int32 tag) override;
    UValue* findValueByPath(const char8* path) override;
    PARA_EFFECT_PARTS()
    void update(CmObject* sender, int32 code) override;
    using PMidiEffectBase::update;
    bool hasProperty(const char8* name) override;
    // "Send Settings" while the slot is on.
    bool notify(FMessage& message) override;

    bool processEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    void sendSettings(double position) override;
    void attach(PMidiChannel* owner, int32 index, bool isInsert, bool isSend) override;
    bool applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    void handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    // The rows live input set: their values follow and the changes are recorded.
    void syncOnGui() override;

    // Row i's controller message with a value at a time (-1: at once);
    // nothing for an off value.
    void sendRow(int32 row, int32 value, double time) QUIVRA_NONBLOCKING;
    PControllerValueAddOff& getRowValue(int32 row) { return values[size_t(row)]; }
    PControllerValue& getRowNumber(int32 row) { return numbers[size_t(row)]; }
    UValue& getEvaluateMidiIn() { return evaluateMidiIn; }

private:
    static const std::vector<PParamInfo>& table();
    void copyLive();

    std::array<PControllerValueAddOff, kRows> values;
    std::array<PControllerValue, kRows> numbers;
    PMidiChannelValue channel;
    UValue evaluateMidiIn;
    std::array<std::atomic<int32>, kRows> liveValues{};
    std::array<std::atomic<int32>, kRows> liveNumbers{};
    std::atomic<bool> liveEvaluate{false};
    // What live input set, waiting for the idle pass: the value (kNoValue
    // when none waits) and the cursor time it came at.
    std::array<std::atomic<int32>, kRows> learned{};
    std::array<std::atomic<double>, kRows> learnedTimes{};
    bool inChange = false;
    bool automationRegistered = false;
};
