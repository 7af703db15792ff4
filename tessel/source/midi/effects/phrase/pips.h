#pragma once
// PIps, the phrase player: plays its phrase against the held notes through
// two phrase engines (slice and live), with its parameters as values, a
// snapshot of them that the engines read, the stored forms and presets.
// Phrasor, its subclass, is what the effect list offers.
//
// The phrase is published as one reference: a restored or imported phrase is
// built aside and swapped in; an engine holds the reference it took for the
// whole pass, and the phrase it replaced is released on the GUI thread once
// no pass uses it any more.

#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "gui/presets/upresetlistvalue.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "midi/effects/phrase/ipsengine.h"
#include "midi/effects/sequences/minisequence.h"
#include "midi/values/pmidinotevalue.h"

#include <array>
#include <atomic>

class FMemoryStream;
class MMidiPartEvent;
class FStream;
class UPresetController;

// "Off", "Up", "Down", "Up/Down", "Down/Up".
class IPSTransposeValue : public UStringListValue
{
    CM_DECLARE_CLASS(IPSTransposeValue, UStringListValue)
    IPSTransposeValue();
    IPSTransposeValue(const IPSTransposeValue& other) = default;

    // The mode's text for 0 to 4; no text for any other number.
    void valueToString(int32 value, Veltraxon::String& out) override;
};

// A parameter modulator: an oscillator over the phrase length bound to one
// of the effect's parameters. Its settings are stored and restored only.
class IpsModulator
{
public:
    IpsModulator();
    IpsModulator(const IpsModulator&) = delete;
    IpsModulator& operator=(const IpsModulator&) = delete;
    ~IpsModulator();

    void bind(PIps& effect, int32 tag);
    void rebuild();
    // Sets the target to the oscillator's output at a position, through the
    // target's setter (so held inside its range). GUI thread only: the
    // target is one of the effect's values, which the passes read through
    // their live copies.
    void drive(double position);
    void setCycleLength(double ticks) { cycleLength = ticks; }
    void store(FAttributes& attributes) const;
    // False when none of the keys is there.
    bool restore(const FAttributes& attributes);
    bool writeBinary(FStream& stream) const;
    bool readBinary(FStream& stream);

    PIpsPhraseOscillator oscillator;
    double cycleLength = 0.0;
    UValue* target = nullptr;
    UStringListValue* shape = nullptr;
    UIntValue frequency{1, 200};
    PTicksValue quantize{0, 4800000};
    UIntValue amplitude{1, 100};
    int32 parameterTag = 0;
};

// What the engines read, rewritten on the GUI thread after each change.
struct IpsSettings
{
    std::atomic<int32> mute{0}, playMode{5}, sortMode{0}, sortByPitch{1}, hold{0}, loop{0}, restart{0},
        polyphony{0}, quantizeTicks{120}, length{120}, transpose{0}, velocitySource{1}, velocityShift{0},
        velocityFixed{100}, noteLow{1}, noteHigh{127}, transposeMode{0}, transposeStep{12}, octaveRange{2},
        thru{0}, sourceType{3};
    std::atomic<float> scaler{1.0f};
};

class PIps : public PMidiEffect, public Veltraxon::IPresetStorage
{
    PMIDI_DECLARE_COPYABLE_EFFECT(PIps, PMidiEffect)

    static constexpr int32 kFirstTag = 0x2000;
    // The note values of the phrase player's lists: 32nd triplet to whole
    // note, each as triplet, straight, dotted (no dotted whole), then
    // "Off(Source)"; null after the last.
    static constexpr int32 kNoteValueCount = 18;
    static const char16* const* noteValueTexts();
    static constexpr int32 kTagCount = 0x2C;
    enum Tag : int32
    {
        kMute = 0x2000,
        kPlayMode = 0x2001,
        kOrderingMode = 0x2002,
        kHold = 0x2003,
        kLoop = 0x2004,
        kThru = 0x2005,
        kQuantize = 0x2006,
        kLength = 0x2007,
        kPhraseLength = 0x2008,
        kNoteLow = 0x2009,
        kNoteHigh = 0x200a,
        kRestart = 0x200b,
        kScaler = 0x200c,
        kTranspose = 0x200d,
        kVelocityShift = 0x200e,
        kVelocityFixed = 0x200f,
        kSourceType = 0x2010,
        kVelocitySource = 0x2011,
        kDensity = 0x2012,
        kVelocityOsc = 0x2013,
        kNoteOsc = 0x2014,
        kPositionOsc = 0x2015,
        kMod1Tag = 0x2016,
        kMod1OscType = 0x2017,
        kMod1Frequency = 0x2018,
        kMod1Quantize = 0x2019,
        kMod1Amplitude = 0x201a,
        kMod2OscType = 0x201b,
        kMod2Tag = 0x201c,
        kMod2Frequency = 0x201d,
        kMod2Quantize = 0x201e,
        kMod2Amplitude = 0x201f,
        kMidiChannel = 0x2020,
        kOctaveRange = 0x2021,
        kTransposeStep = 0x2022,
        kPolyphony = 0x2023,
        kArpeggiatorMode = 0x2024,
        kVelocityOscFrequency = 0x2025,
        kPitchOscFrequency = 0x2026,
        kPositionOscFrequency = 0x2027,
        kPhraseName = 0x2028,
        kPhraseInfo1 = 0x2029,
        kPhraseInfo2 = 0x202a,
        kSortByPitch = 0x202b,
    };

    PIps();
    // Values, modulators and phrase of its own with the source's settings,
    // and engines of its own, made fresh by the set-up: the source's hold
    // what its passes are playing.
    PIps(const PIps& other);
    PIps& operator=(const PIps&) = delete;
    ~PIps() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Device node -----
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;
    UValue* getParameterByTag(int32 tag) override;
    bool acceptValueChange(UValue* value, double time) override;
    void update(CmObject* sender, int32 code) override;
    using PMidiEffect::update;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    bool notify(FMessage& message) override;

    // ----- Effect -----
    bool isThruEvent(PMidiEvent* event) QUIVRA_NONBLOCKING override;
    bool processEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    bool receiveEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    void attach(PMidiChannel* owner, int32 index, bool isInsert, bool isSend) override;
    bool processSlice(double from, double to, bool immediate) QUIVRA_NONBLOCKING override;
    void onWakeup(int32 id, double time) override;
    bool enterFreeRunning() override;
    bool addTransportOffset() override;
    void locate(const Veltraxon::BarBeatPosition& position) override;
    void cycleJump(double cycleEnd, double cycleStart,
                   const Veltraxon::BarBeatPosition& position) QUIVRA_NONBLOCKING override;
    void stopped() QUIVRA_NONBLOCKING override;
    void started() override;
    // Drives the two modulators at the position the playback last reached.
    void syncOnGui() override;
    // Kind 1: the phrase window, or the open one brought to the front.
    CmObject* openView(int32 kind, const char16* title) override;
    CmObject* getSliceEngine() override { return sliceEngine; }
    CmObject* getLiveEngine() override { return liveEngine; }

    // ----- Added operations, in slot order -----
    virtual CmObject* getPresetController(const char8* name);
    virtual FMemoryStream* storePreset();
    virtual bool loadPreset(FStream* stream);
    virtual void syncControls() {}
    virtual void updateSettings();
    virtual void updateSetting(int32 tag, UValue* value);
    virtual void initialize();
    virtual void phraseChanged();
    // Plays the engine's pass; Phrasor chooses between phrase and pattern.
    virtual void playEngine(IPSEngine& engine, double from, double to) QUIVRA_NONBLOCKING;

    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;
    bool writeIpsState(FArchive& archive);
    bool readIpsState(FArchive& archive);

    // ----- The phrase -----
    // Swaps a new phrase in (the effect takes the caller's reference).
    void setPhrase(MiniSequence* phrase);
    // The published phrase for one engine pass; give it back with
    // `endPhraseUse`. Null without a phrase.
    MiniSequence* beginPhraseUse() QUIVRA_NONBLOCKING;
    void endPhraseUse() QUIVRA_NONBLOCKING { phraseUsers.fetch_sub(1, std::memory_order_acq_rel); }
    MiniSequence* getPhrase() const { return phrase.load(std::memory_order_acquire); }
    // Record numbers, input indices by first appearance and by pitch rank;
    // answers the number of distinct pitches.
    static int32 analysePhrase(MiniSequence& phrase);
    static MiniSequence* makeDefaultPhrase();

    // A MIDI part becomes the phrase: step links, chord marks, controller
    // records and the phrase texts. False, with nothing changed, when the
    // part has no note at or after its offset.
    bool importPhrase(MMidiPartEvent* part);
    // The same with the signature at the part's start given.
    bool importPhrase(MMidiPartEvent* part, int32 numerator, int32 denominator);

    const IpsSettings& getSettings() const { return settings; }
    int32 getSortMode() const { return sortMode.load(std::memory_order_relaxed); }
    int32 getQuantizeTicks() const { return quantizeTicks.load(std::memory_order_relaxed); }
    int32 getLowestPitch() const { return lowestPitch.load(std::memory_order_relaxed); }
    int32 getDistinctPitchCount() const { return distinctPitchCount; }
    int32 getPhraseStepCount() const { return phraseStepCount; }
    double getPhraseLength() const { return phraseLength; }
    int32 getPositionOscType() const { return positionOscType; }
    IPSEngine& getSlice() { return *sliceEngine; }
    IPSEngine& getLive() { return *liveEngine; }
    IpsModulator& getModulator(int32 i) { return i == 0 ? modulator1 : modulator2; }
    UValue* getTransposeMode() { return &transposeMode; }
    bool isRestoring() const { return restoring.load(std::memory_order_acquire); }

    // For the engines.
    PEventQueue& sliceInput() { return inputQueue; }
    PEventQueue& liveInput() { return heldQueue; }
    using PMidiEffectBase::nextDueInput;
    using PMidiEffectBase::queueOutput;
    using PMidiEffectBase::scheduleOutput;

protected:
    // The copy's part of PIps, in the constructor of the class copied.
    void takeSettingsOf(const PIps& other);
    UValue* valueOf(int32 tag) const;
    static const std::vector<PParamInfo>& table();
    void applyParameter(int32 tag);
    void setOscillator(int32 which, int32 type);
    void releaseRetired();

    std::array<UValue*, kTagCount> values{};
    IPSTransposeValue transposeMode;
    UIntValue phraseLengthFlag{0, 1};
    IpsSettings settings;
    std::atomic<int32> sortMode{0};
    std::atomic<int32> quantizeTicks{120};
    std::atomic<int32> lowestPitch{0};
    int32 playMode = 5;
    int32 velocityOscType = 0;
    int32 noteOscType = 0;
    int32 positionOscType = 1;
    int32 phraseKey = 0;
    IpsModulator modulator1;
    IpsModulator modulator2;
    // Where the playback's last pass ended, for the modulators; their targets
    // are values of the GUI thread, driven there (negative: not played yet).
    std::atomic<double> modulationPosition{-1.0};
    double phraseLength = 1920.0;
    int32 distinctPitchCount = 0;
    int32 phraseStepCount = 0;
    double locateOrigin = 0.0;
    IPSEngine* sliceEngine = nullptr;
    IPSEngine* liveEngine = nullptr;
    std::atomic<MiniSequence*> phrase{nullptr};
    std::atomic<int32> phraseUsers{0};
    std::vector<MiniSequence*> retired;
    bool initialized = false;
    std::atomic<bool> restoring{false};
    bool presetLoadSuppressed = false;
    bool applying = false;
    bool registered = false;
    int32 presetIndex = -1;
    UPresetListValue* presetList = nullptr;
    UPresetController* presetController = nullptr;
    double liveRelocatePosition = 0.0;
};
