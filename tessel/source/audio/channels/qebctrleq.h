#pragma once
// The four-band equaliser of a mixer channel, a device named "EQ": band on,
// type, gain, frequency and Q of four bands, a volume, a bypass and a few
// command switches as tagged device parameters, and the engine's EQ operator
// that filters in the channel's chain. Every change reaches the operator
// through its own operations (atomic requests and the coefficient swap, see
// qebopeq.h), never by writing its fields; the operator applies them on the
// audio thread.
//
// The channel EQ uses bands 1, 2 and 4: band 3 is in the data, parameters
// and engine, but the device answers "hasEQ3" false, and reset and the
// attribute restore switch it off.

#include "audio/channels/qebeqvalues.h"
#include "gui/presets/upresetlistvalue.h"
#include "model/devices/nodes/pdevice.h"
#include "platform/threads/nonblocking.h"

#include <atomic>

class FArchive;
class QebOpEQ;
class FViewNode;
class UView;

class QebCtrlEQ : public PDevice, public Veltraxon::IPresetStorage
{
    CM_DECLARE_CLASS(QebCtrlEQ, PDevice)

public:
    static constexpr int32 kResetTag = 4096;
    static constexpr int32 kVolumeTag = 4097;
    static constexpr int32 kUnusedTag = 4098;
    static constexpr int32 kBypassTag = 4099;
    static constexpr int32 kOnTag = 4119;
    static constexpr int32 kTypeTag = 4123;
    static constexpr int32 kGainTag = 4127;
    static constexpr int32 kFrequencyTag = 4131;
    static constexpr int32 kQTag = 4135;
    static constexpr int32 kActiveTag = 14135;
    static constexpr int32 kInverseTag = 14136;
    static constexpr int32 kResetWarnTag = 14139;
    static constexpr int32 kStorePresetTag = 14140;
    // The operator's output gain.
    static constexpr int32 kOutputGainTag = 1025;
    static constexpr int32 kTableRows = 29;
    static constexpr int32 kPublished = 27;
    static constexpr int32 kNewestBinaryVersion = 1000;

    struct DefaultBand
    {
        int32 type;
        bool enabled;
        float gain;
        float frequency;
        // Normalised Q (0.33 + 35.67 × n is 1.0 for the middle bands).
        float q;
    };
    // Low shelf, two peaks (the upper one off) and a high shelf, all flat.
    // The engine operator's own reset reads it too.
    static constexpr DefaultBand kDefaultBands[4] = {
        {3, true, 0.0f, 250.0f, 0.0f},
        {1, true, 0.0f, 800.0f, 0.018783291801810265f},
        {1, false, 0.0f, 2000.0f, 0.018783291801810265f},
        {2, true, 0.0f, 3000.0f, 0.0f},
    };

    // Makes its own operator.
    QebCtrlEQ();
    // Takes a reference to the operator (null: makes its own).
    explicit QebCtrlEQ(QebOpEQ* op);
    // Copies every value; the copy makes its own operator.
    QebCtrlEQ(const QebCtrlEQ& other);
    QebCtrlEQ& operator=(const QebCtrlEQ&) = delete;
    ~QebCtrlEQ() override;

    QebOpEQ* getOperator() const { return op; }

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // The preset store asks for the current settings (the source is this EQ).
    CmObject* createPresetObject(CmObject* /*source*/) override { return createPresetData(); }
    bool applyPresetObject(CmObject* /*context*/, CmObject* preset) override
    {
        return applyPresetData(preset);
    }

    // ----- Device node operations -----
    void update(CmObject* sender, int32 code) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    int32 countParameters() override { return kPublished; }
    int32 getParameterTag(int32 index) override;
    UValue* getParameterByTag(int32 tag) override;
    // The device node's edit hook: hands the change to the engine.
    bool acceptValueChange(UValue* value, double time) override;
    void setParameterNormalized(int32 tag, float normalized) override;
    // "preset": the choice over the pool's list "QebEqPreset", made on first
    // use; every other path goes to the node.
    UValue* findValueByPath(const char8* path) override;
    UPresetListValue* getPresetValue() const { return presetValue; }
    // "hasEQ<n>": false for band 3 and above 4.
    bool hasProperty(const char8* name) override;
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;
    // The EQ displays of the elements "ChannelEQDisplay", "InspectorEqDisplay"
    // and "MixerPanelEqDisplay"; none for "eqPresetOptionMenu".
    UView* createSubView(FViewNode* node) override;

    // ----- Own operations -----
    void reset();
    // The EQ part of the oldest binary channel form, which the channel reads.
    // Values are stored as their numbers: 32-bit integers, a 32-bit float for
    // frequencies.
    bool readLegacy(FArchive& archive);
    // One parameter to the operator, unchanged, and its bands designed again.
    void setParameter(float value, int32 tag);
    // An automation link is there to play.
    bool hasAutomationPlayback() const QUIVRA_NONBLOCKING
    {
        return playback.load(std::memory_order_acquire) != nullptr;
    }
    // Audio thread, after the channel's own automation: the automated band
    // and bypass values at `toTime`, in the operator's units, into the
    // operator's automation ring. The device's values stay the user's.
    void playAutomation(double fromTime, double toTime) QUIVRA_NONBLOCKING;
    // Kept for the audio thread as well.
    void setAutomationLink(IDeviceAutomation* link) override;
    void sendToEngine(float value, int32 tag) { setParameter(value, tag); }
    void updateActive();
    bool isInactive() const { return active.getValue() == 0; }
    // The attribute list of the current settings, objects resolved.
    FAttributes* createPresetData();
    // A QEBEqPreset or an attribute list; false for anything else.
    bool applyPresetData(CmObject* preset);

    // Turns the older presets ("QEBEqPreset") into the current list
    // ("QebEqPreset") through a scratch EQ, then drops the older list. The
    // post-initialiser "QebCtrlEQ" runs it once the preset pool is loaded.
    static void convertOldPresets();

    UValue& getBypassValue() { return bypass; }
    UValue& getBandOn(int32 band) { return bandOn[band & 3]; }
    QebEqTypeValue& getBandType(int32 band) { return bandType[band & 3]; }
    QEBGainValue& getBandGain(int32 band) { return bandGain[band & 3]; }
    QEBFreqValue& getBandFreq(int32 band) { return bandFreq[band & 3]; }
    QEBQValue& getBandQ(int32 band) { return bandQ[band & 3]; }
    QEBGainValue& getVolume() { return volume; }
    UValue& getActive() { return active; }
    UValue& getInverse() { return inverse; }
    UValue& getResetWarn() { return resetWarn; }
    UValue& getResetValue() { return resetValue; }

private:
    void setUp();
    bool restoreBands(FAttributes& attributes, bool fromProject);
    void sendBand(int32 band);
    // The band's Q in the engine's unit.
    float engineQ(int32 band) const;

    UValue storePreset;
    UValue resetValue;
    UValue resetWarn;
    QEBGainValue volume;
    QebEqTypeValue bandType[4];
    UValue bandOn[4];
    QEBGainValue bandGain[4];
    QEBFreqValue bandFreq[4];
    QEBQValue bandQ[4];
    UValue bypass;
    UValue active;
    UValue inverse;
    QebOpEQ* op = nullptr;
    UPresetListValue* presetValue = nullptr;
    std::atomic<IDeviceAutomation*> playback{nullptr};
};
