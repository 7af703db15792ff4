#pragma once
// HmtProcessor, "Micro Tuner": retunes the twelve pitch classes by a table
// of offsets in cents, delivered with each note-on to an instrument (the
// note's tuning offset) or as a MIDI Tuning Standard scale/octave tuning
// message (1-byte form), real time or non-real time. The event path reads
// only the cached table, one atomic word per pitch class.

#include "base/values/ustringlistvalue.h"
#include "gui/presets/upresetlistvalue.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "midi/values/pmidinotevalue.h"

#include <array>
#include <atomic>

class FMemoryStream;
class FStream;
class UPresetController;

class Tuning : public CmObject
{
public:
    Tuning();
    Tuning(const Tuning&) = delete;
    Tuning& operator=(const Tuning&) = delete;
    ~Tuning() override;

    UStringListValue* tuningMode;
    UStringListValue* convertMode;
    std::array<UIntValue, 12> offsets{{{-64, 64},
                                       {-64, 64},
                                       {-64, 64},
                                       {-64, 64},
                                       {-64, 64},
                                       {-64, 64},
                                       {-64, 64},
                                       {-64, 64},
                                       {-64, 64},
                                       {-64, 64},
                                       {-64, 64},
                                       {-64, 64}}};
    std::array<std::atomic<int32>, 12> cached{};
    std::atomic<int32> liveTuningMode{7};
    std::atomic<int32> liveConvertMode{0};
    void cache();
};

class HmtProcessor : public PMidiEffect, public Veltraxon::IPresetStorage
{
    PMIDI_DECLARE_EFFECT(HmtProcessor, PMidiEffect)

    enum Tag : int32
    {
        kTuningMode = 8192,
        kConvertMode = 8193,
        kChannel = 8196,
        kPurity = 8197,
        kOffset1 = 8198,
        kOffset12 = 8209,
    };
    static constexpr uint32 kMarker = 0x12349998;
    static constexpr int32 kUserMap = 7;
    static const Veltraxon::FUID kClassId;

    HmtProcessor();
    ~HmtProcessor() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;
    bool acceptValueChange(UValue* value, double time) override;
    bool getParameterName(int32 tag, Veltraxon::String& out) override;
    void update(CmObject* sender, int32 code) override;
    using PMidiEffect::update;
    bool hasProperty(const char8* name) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    CmObject* openView(int32 kind, const char16* title) override;
    // "KeyboardView": the keyboard whose keys play test notes, kept (with a
    // reference) until the editor closes.
    UView* createSubView(FViewNode* node) override;
    tresult handleMessage(FMessage* message) override;
    UView* getTestKeyboard() const { return testKeyboard; }
    bool hasEditor() override { return true; }
    bool hasInspector() override { return true; }

    bool sendEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    bool applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    void handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    void locate(const Veltraxon::BarBeatPosition& position) override;
    void attach(PMidiChannel* owner, int32 index, bool isInsert, bool isSend) override;
    void syncOnGui() override;

    virtual FMemoryStream* storePreset();
    virtual bool loadPreset(FStream* stream);
    virtual CmObject* getPresetController(const char8* name);
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;
    bool writeBlock(FStream& stream);
    // From the channel on (the marker read, or an older stream's base skipped).
    bool readFields(FStream& stream);

    // The 21-byte message of the table, for convert modes 1 and 2; false for 0.
    bool makeTuningMessage(std::array<uint8, 21>& out) const;
    // Sends it at once through output port 0 (convert modes 1 and 2).
    void sendTuningMessage();
    // Test notes of the on-screen keyboard: note-ons k + 64 for the keys down.
    void playTestNotes(const bool* keys, int32 count);
    Tuning& getTuning() { return *tuning; }

private:
    PMidiChannelValue channel;
    UIntValue purity{1, 100};
    Tuning* tuning;
    bool automationRegistered = false;
    UPresetListValue* presetList = nullptr;
    UPresetController* presetController = nullptr;
    UView* testKeyboard = nullptr;
};
