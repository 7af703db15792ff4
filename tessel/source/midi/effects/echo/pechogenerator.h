#pragma once
// PEchoGenerator, "MidiEcho": repeats every note-on a number of times, each
// repeat on a grid after it with its pitch and velocity moved by a step per
// repeat, its spacing scaled by a factor per repeat and a length of its own.
// The note itself and every other event pass at once. It plays in stop, so
// live input is echoed from the wake-ups. Ticks, 480 per quarter note.

#include "gui/presets/upresetlistvalue.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "model/devices/events/peventqueue.h"

#include <array>
#include <atomic>

class FMemoryStream;
class FStream;
class UPresetController;

class PEchoGenerator : public PMidiEffect, public Veltraxon::IPresetStorage
{
    PMIDI_DECLARE_EFFECT(PEchoGenerator, PMidiEffect)

    enum Tag : int32
    {
        kVelocityDecay = 8192,
        kPitchDecay = 8193,
        kRepeatRate = 8194,
        kQuantize = 8195,
        kLength = 8196,
        kEcho = 8197,
        kEchoDecay = 8198,
        kLengthDecay = 8199,
        kChannel = 8200,
    };
    static constexpr int32 kValueCount = 9;
    static constexpr uint32 kMarker = 0x12349998;
    static constexpr uint32 kRecordTag = 0x6563686F; // "echo"
    static constexpr uint32 kVersion = 0x20010801;
    static const Veltraxon::FUID kClassId;

    PEchoGenerator();
    ~PEchoGenerator() override;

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
    bool hasEditor() override { return true; }
    bool hasInspector() override { return true; }

    bool isThruEvent(PMidiEvent* event) QUIVRA_NONBLOCKING override;
    bool processEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    bool processSlice(double from, double to, bool immediate) QUIVRA_NONBLOCKING override;
    void attach(PMidiChannel* owner, int32 index, bool isInsert, bool isSend) override;
    void locate(const Veltraxon::BarBeatPosition& position) override;
    void cycleJump(double cycleEnd, double cycleStart, const Veltraxon::BarBeatPosition& position)
        QUIVRA_NONBLOCKING override;
    void stopped() QUIVRA_NONBLOCKING override;
    void onWakeup(int32 id, double time) override;
    bool applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    void handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    void syncOnGui() override;

    virtual FMemoryStream* storePreset();
    virtual bool loadPreset(FStream* stream);
    virtual CmObject* getPresetController(const char8* name);
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;
    // The 48-byte block: marker, "echo", version, the nine values.
    bool writeBlock(FStream& stream);
    bool readBlock(FStream& stream);

    int32 live(int32 tag) const
    {
        return liveValues[size_t(tag - kVelocityDecay)].load(std::memory_order_relaxed);
    }
    double getGridOrigin() const { return gridOrigin.load(std::memory_order_relaxed); }

private:
    static const std::vector<PParamInfo>& table();
    void copyLive();
    void echo(PMidiEvent& event, bool immediate) QUIVRA_NONBLOCKING;

    std::array<UIntValue, kValueCount> values{
        {{-36, 36}, {-24, 24}, {0, 12}, {1, 240}, {0, 1920}, {12, 960}, {25, 200}, {25, 100}, {-1, 15}}};
    std::array<std::atomic<int32>, kValueCount> liveValues{};
    std::atomic<double> gridOrigin{0.0};
    // Timed repeats beyond the slice being played: the slice's output stage
    // sends only what is due before its bound, so they wait here (slice
    // thread) for the slice they fall in.
    PEventQueue laterRepeats;
    double sliceEnd = 1.0e300;
    std::atomic<bool> dropLaterRequested{false};
    bool automationRegistered = false;
    UPresetListValue* presetList = nullptr;
    UPresetController* presetController = nullptr;
};
