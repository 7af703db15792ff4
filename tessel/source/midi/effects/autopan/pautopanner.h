#pragma once
// PAutoPanner, "AutoPan": writes controller events whose values follow an
// oscillator over musical time (by default controller 10 in a sine over a
// quarter note, a value every 30 ticks). Incoming events pass unchanged.
// The oscillator belongs to the slice thread; the GUI thread's changes reach
// it as a pending copy taken at the next slice.

#include "gui/presets/upresetlistvalue.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "midi/effects/sequences/ppqoscillator.h"
#include "midi/values/pmidinotevalue.h"

#include <array>
#include <atomic>

class FMemoryStream;
class FStream;
class UPresetController;

class PAutoPanner : public PMidiEffect, public Veltraxon::IPresetStorage
{
    PMIDI_DECLARE_EFFECT(PAutoPanner, PMidiEffect)

    enum Tag : int32
    {
        kQuantize = 8192,
        kType = 8193,
        kLength = 8194,
        kPeriod = 8195,
        kMinValue = 8196,
        kMaxValue = 8197,
        kRange = 8198,
        kNumber = 8199,
        kType1 = 8200,
    };
    static constexpr uint32 kMarker = 0x12349998;
    static constexpr uint32 kRecordTag = 0x6170616E; // "apan"
    static constexpr uint32 kVersion = 0x20010801;
    static const Veltraxon::FUID kClassId;

    PAutoPanner();
    ~PAutoPanner() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;
    bool acceptValueChange(UValue* value, double time) override;
    bool getParameterName(int32 tag, Veltraxon::String& out) override;
    void update(CmObject* sender, int32 code) override;
    using PMidiEffect::update;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    CmObject* openView(int32 kind, const char16* title) override;
    bool hasEditor() override { return true; }
    bool hasInspector() override { return true; }

    bool processEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    bool processSlice(double from, double to, bool immediate) QUIVRA_NONBLOCKING override;
    void attach(PMidiChannel* owner, int32 index, bool isInsert, bool isSend) override;
    bool enterFreeRunning() override;
    void locate(const Veltraxon::BarBeatPosition& position) override;
    void cycleJump(double cycleEnd, double cycleStart, const Veltraxon::BarBeatPosition& position)
        QUIVRA_NONBLOCKING override;
    bool applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    void handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    void syncOnGui() override;

    virtual FMemoryStream* storePreset();
    virtual bool loadPreset(FStream* stream);
    virtual CmObject* getPresetController(const char8* name);
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;
    bool writeBlock(FStream& stream);
    bool readBlock(FStream& stream);

    UValue* value(int32 tag);
    double getCursor() const { return cursor; }
    // The oscillator the GUI side keeps (the slice side plays a copy).
    const PpqOscillator& getOscillator() const { return oscillator; }

private:
    void applyChange(int32 tag, bool fromAutomation);
    void publish();
    void followType();
    void requestStart(double ticks);

    UIntValue quantize{12, 240};
    UIntValue type{0, 7};
    UIntValue length{120, 15360};
    UIntValue period{1, 32};
    UIntValue minValue{0, 126};
    UIntValue maxValue{1, 127};
    UIntValue rangeMinMax{1, 128};
    PControllerValue number;
    std::array<UValue, 8> typeButtons;
    PpqOscillator oscillator;
    int32 lastRange = 128;
    bool echo = true;
    bool applying = false;
    // The slice side plays an oscillator of its own, rebuilt from these
    // copies when their version changed.
    PpqOscillator playing;
    std::atomic<int32> liveType{0}, liveLength{480}, liveDensity{30}, liveMin{0}, liveMax{127},
        liveFade{3840};
    std::atomic<uint32> version{1};
    uint32 playedVersion = 0;
    std::atomic<bool> startPending{false};
    std::atomic<double> startAt{0.0};
    std::atomic<int32> liveNumber{10};
    std::atomic<int32> pendingTag{0};
    std::atomic<float> pendingValue{0.0f};
    double cursor = 0.0;
    bool automationRegistered = false;
    UPresetListValue* presetList = nullptr;
    UPresetController* presetController = nullptr;
};
