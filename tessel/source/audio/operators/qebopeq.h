#pragma once
// QebOpEQ: the channel's four-band equaliser. Each band is an MEqFilter that
// designs biquad coefficients; every channel runs through the active bands in
// band order, each with a filter state of its own per channel.
//
// Parameters arrive on the GUI thread while the audio thread filters, so the
// two sides share nothing but atomics:
// - the bands themselves belong to the GUI side. `updateBands` designs them
//   and publishes the coefficients of all four into a spare set, handed over
//   by one atomic index swap (three sets: one read by the audio thread, one
//   waiting, one being written), so a block never sees half a new band;
// - bypass, the bands' on switches and their gains are atomic requests. A
//   band switched off is skipped from the next block on; one switched on
//   waits for its coefficients;
// - clearing filter states (bypass on, a band's switch or type changed,
//   `setBand`, `resetBands`) is asked for by flags that the audio thread
//   carries out at the start of its next block, so the states are only ever
//   written by the thread that filters.
// - automation plays on the audio thread, where nothing may wait for the GUI
//   side: `postAutomation` puts a value into a fixed ring read by `process`,
//   which applies it over the published band settings on filters of the audio
//   side's own, designs them there and filters with those coefficients until
//   the GUI side sets that parameter again.
// The change count rises, with release, after the values it announces.
// Every one of these writers moves the operator's edit count as well, so
// that a block which found nothing to do marks itself idle and the chain
// skips the EQ until the next write (QebOperator::blockIsIdle).

#include "audio/dsp/meqfilter.h"
#include "audio/engine/qeboperator.h"
#include "audio/operators/qebinplacesets.h"

#include <atomic>
#include <vector>

class Brisolde;
class Tarnwick;

class QebOpEQ : public QebOperator
{
    CM_DECLARE_CLASS_IDENTITY(QebOpEQ, QebOperator)
    FClass* classInfo() const override { return &QebOpEQ::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    static constexpr int32 kBandCount = 4;
    // Parameter tags of the channel EQ device; the band tags count up from
    // the first band's.
    static constexpr int32 kTagBypass = 4099;
    static constexpr int32 kTagEnabled = 4119;
    static constexpr int32 kTagType = 4123;
    static constexpr int32 kTagGain = 4127;
    static constexpr int32 kTagFrequency = 4131;
    static constexpr int32 kTagQ = 4135;
    // The linear output gain after the bands (not applied while bypassed).
    static constexpr int32 kTagOutputGain = 1025;

    explicit QebOpEQ(const char16* name = nullptr);
    ~QebOpEQ() override;

    // The node's prepare, then every band takes the node's rate (and is
    // designed again for it).
    void prepare() override;
    // While enabled: clears every filter state, then the node's start.
    void start() override;
    bool process() QUIVRA_NONBLOCKING override;
    // Both pins take the union of the two; the states follow its channels.
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    void markChanged() override;
    bool takeChanged() override;
    bool isInputUsed(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;
    bool isOutputActive(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;

    // Bypass off, the default table of the channel EQ with flat gains, the
    // limits and the node's rate on every band, states cleared; then designs.
    virtual void resetBands();

    // GUI thread: a parameter by tag; other tags change nothing. Designs
    // nothing: `updateBands` follows.
    void setEqParameter(float value, int32 tag);
    // Sets all five values of a band and clears its states.
    void setBand(int32 band, int32 type, bool enabled, float gain, float frequency, float q);
    // Designs one band, or all four when negative, and publishes them.
    void updateBands(int32 band);

    // Audio thread (automation playback): a value in `setEqParameter`'s units
    // for bypass and the band tags, applied from the next block on. False
    // when the tag is none of those, the value is not finite or the ring is
    // full (the playback sends again with the next block).
    bool postAutomation(float value, int32 tag) QUIVRA_NONBLOCKING;
    static constexpr int32 kAutomationRing = 64;

    bool isBypassed() const { return bypassRequested.load(std::memory_order_acquire); }
    bool isBandEnabled(int32 band) const;
    float getBandGain(int32 band) const;
    float getOutputGain() const { return outputGain.load(std::memory_order_acquire); }
    // The GUI side's band; null outside 0 to 3.
    const MEqFilter* getBand(int32 band) const;
    uint32 getChangeCount() const { return changeCount.load(std::memory_order_acquire); }
    // Channels that have filter states.
    int32 getStateChannelCount() const { return stateChannels; }
    // Audio side: whether a band still rings above `threshold` after the
    // last block, so a channel whose input fell silent lets it decay before
    // it rests.
    bool isRinging() const QUIVRA_NONBLOCKING { return ringing; }
    // About -140 dB: above the floor the filters' anti-denormal offset keeps
    // in their states for good, far below what anyone hears.
    static constexpr float kRingThreshold = 1.0e-7f;

private:
    // Renews the in-place test of a block.
    void tablesChanged() override;
    struct BandCoefficients
    {
        float b0 = 1.0f;
        float b1 = 0.0f;
        float b2 = 0.0f;
        float a1 = 0.0f;
        float a2 = 0.0f;
        bool active = false;
    };
    // A band's settings as the GUI side had them when it published, for the
    // audio side's automated filters.
    struct BandSettings
    {
        int32 type = 0;
        float gain = 0.0f;
        float frequency = 1000.0f;
        float width = 0.0f;
        double sampleRate = 0.0;
        double minQ = 0.0;
        double qScale = 1.0;
        double minGain = -24.0;
        double maxGain = 24.0;
    };
    struct CoefficientSet
    {
        BandCoefficients bands[kBandCount];
        BandSettings settings[kBandCount];
    };
    struct AutomationRequest
    {
        int32 tag = 0;
        float value = 0.0f;
    };
    // What automation holds of one band, audio side only.
    struct AutomatedBand
    {
        // Bits kAutomated* of the parameters that automation has set.
        uint32 overridden = 0;
        bool enabled = false;
        int32 type = 0;
        float gain = 0.0f;
        float frequency = 0.0f;
        float width = 0.0f;
        BandCoefficients coefficients;
    };
    static constexpr uint32 kAutomatedOn = 1u << 0;
    static constexpr uint32 kAutomatedType = 1u << 1;
    static constexpr uint32 kAutomatedGain = 1u << 2;
    static constexpr uint32 kAutomatedFrequency = 1u << 3;
    static constexpr uint32 kAutomatedWidth = 1u << 4;
    // Bit of the bypass in `automationClears`; the bands use 5 bits each
    // from bit 0 on.
    static constexpr uint32 kAutomatedBypassClear = 1u << 31;
    // The set index in the hand-over slot carries this bit until the audio
    // thread takes it.
    static constexpr uint8 kFreshSet = 4;
    static constexpr uint32 kAllBands = (1u << kBandCount) - 1u;

    void publish();
    void requestClear(uint32 bands);
    // GUI side: the parameters' automated values give way to the GUI's.
    void releaseAutomation(uint32 clears);
    // Audio side: the ring into the automated bands; designs what changed.
    // False when there was nothing to take, so no band changed.
    bool applyAutomation(const CoefficientSet& set, bool freshSet) QUIVRA_NONBLOCKING;
    void designAutomated(int32 band, const BandSettings& settings) QUIVRA_NONBLOCKING;
    void clearStates(uint32 bands) QUIVRA_NONBLOCKING;
    // True when a fresh set was taken.
    bool takeCoefficients() QUIVRA_NONBLOCKING;
    // Whether the block runs bypassed: automation's switch over the GUI's.
    bool blockBypassed() const QUIVRA_NONBLOCKING
    {
        return automatedBypass >= 0 ? automatedBypass != 0 : bypassRequested.load(std::memory_order_relaxed);
    }
    void filterChannel(int32 channel, const BandCoefficients* const* use,
                       const bool* active) QUIVRA_NONBLOCKING;
    bool statesAbove(int32 channels, const bool* active, float threshold) QUIVRA_NONBLOCKING;
    float* stateOf(int32 channel, int32 band) QUIVRA_NONBLOCKING
    {
        return states.data() + (static_cast<size_t>(channel) * kBandCount + static_cast<size_t>(band)) * 4;
    }

    // What every block reads, on a cache line of its own (the shared ones
    // among them are described below).
    // The sets in which no output channel needs a write at unity gain.
    alignas(64) QebInPlaceSets inPlaceSets;
    std::atomic<uint32> clearRequests{0};
    std::atomic<uint32> ringHead{0};
    std::atomic<uint32> ringTail{0};
    std::atomic<uint32> automationClears{0};
    std::atomic<float> outputGain{1.0f};
    std::atomic<uint8> handOver{1};
    std::atomic<bool> bypassRequested{false};
    uint8 readerSet = 2;
    int8 automatedBypass = -1; // -1: the GUI side's bypass
    // Bits of the bands whose coefficients in use (published or automated)
    // are active, renewed whenever either changes: with none, a block need
    // not look at the bands' switches.
    uint8 activeCoefficients = 0;
    bool coefficientsKnown = false;
    bool ringing = false;

    // GUI side.
    MEqFilter bands[kBandCount] = {{2, 2}, {2, 2}, {2, 2}, {2, 2}};
    CoefficientSet latest;
    uint8 writerSet = 0;

    // Shared: the sets handed over, the requests (clears, bypass, switches,
    // gains, output gain), the change count, and the automation ring with
    // its single producer (automation playback) and single consumer
    // (`process`), and the automation clears.
    CoefficientSet sets[3];
    std::atomic<bool> enabledRequested[kBandCount] = {};
    std::atomic<float> gainRequested[kBandCount] = {};
    std::atomic<uint32> changeCount{0};
    std::atomic<uint32> takenCount{0};
    AutomationRequest ring[kAutomationRing];

    // The process-wide primitives and biquad, taken once.
    Brisolde& primitives;
    Tarnwick& dsp;

    // Audio side (with readerSet and automatedBypass above); reallocated
    // only while the graph is changed.
    std::vector<float> states;
    int32 stateChannels = 0;
    AutomatedBand automated[kBandCount];
    MEqFilter automatedFilters[kBandCount] = {{2, 2}, {2, 2}, {2, 2}, {2, 2}};
};
