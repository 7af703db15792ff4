#pragma once
// PMidiArpeggiator, "Sporvin 5": plays the held notes one after another on a
// grid of ticks, by a walk up and down with octave shifts (the classic
// walk), a user order of up to twelve steps, a random choice, or a chord
// template moved to the lowest held key.
//
// Two engines do the work: the slice engine, which the playback slices
// advance over inputQueue, and the live engine, which the transport's
// wake-ups advance over heldQueue (live input while the transport stands).
// Each engine belongs to the thread that advances it; what the GUI thread
// sets (the parameters, the flag word, the order pattern, the chord
// template) is kept in atomics that the engines read, and resets or moves
// asked of an engine from another thread are requests it carries out at its
// next pass. All times are ticks, 480 per quarter note.

#include "base/values/ustringlistvalue.h"
#include "gui/presets/upresetlistvalue.h"
#include "midi/effects/base/effectengine.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "midi/effects/sequences/minisequence.h"
#include "midi/values/pmidinotevalue.h"

#include <array>
#include <atomic>

class FMemoryStream;
class FStream;
class PMidiArpeggiator;
class UPresetController;

// A step of the order pattern: "Off" for 0, the number otherwise.
class ArpTabValue : public UIntValue
{
    CM_DECLARE_CLASS(ArpTabValue, UIntValue)

    ArpTabValue() : UIntValue(0, 8) {}
    ArpTabValue(const ArpTabValue& other) = default;
    void toString(Veltraxon::String& out) const override;
};

class ArpeggiatorEngine : public EffectEngine
{
public:
    static constexpr int32 kMostSorted = 12;
    static constexpr int32 kMostSteps = 999;

    ArpeggiatorEngine(PMidiArpeggiator& owner, bool sliceDriven);
    ~ArpeggiatorEngine() override;

    // Held and sorted notes emptied, the held count 0, a new collection
    // asked; the first reset also places the engine at 0, inactive.
    void reset() QUIVRA_NONBLOCKING;
    // Advances from `from` to `to`, one tick a pass (owner's thread).
    void advance(double from, double to) QUIVRA_NONBLOCKING;
    // From another thread: carried out at the next pass.
    void requestReset() QUIVRA_NONBLOCKING { resetRequested.store(true, std::memory_order_release); }
    void requestPlace(double tick) QUIVRA_NONBLOCKING;
    void requestDeactivate() QUIVRA_NONBLOCKING
    {
        deactivateRequested.store(true, std::memory_order_release);
    }
    void requestCollect() QUIVRA_NONBLOCKING { recollect.store(true, std::memory_order_release); }
    void setRange(int32 low, int32 high) QUIVRA_NONBLOCKING;
    // Carries out what other threads asked for.
    void carryOutRequests() QUIVRA_NONBLOCKING;

    // ----- State, for the effect and its tests (owner's thread) -----
    bool isRunning() const { return running; }
    double getCurrentTick() const { return currentTick; }
    double getNextStepTime() const { return nextStep; }
    int32 getNoteCount() const { return noteCount; }
    int32 getHeldCount() const { return heldCount; }
    int32 getSortedPitch(int32 i) const { return i >= 0 && i < kMostSorted ? sorted[i].pitch : 0; }
    int32 getLowNote() const { return lowNote.load(std::memory_order_relaxed); }
    int32 getHighNote() const { return highNote.load(std::memory_order_relaxed); }
    void place(double tick) QUIVRA_NONBLOCKING
    {
        currentTick = tick;
        nextStep = tick;
    }
    void setInactive() { running = false; }

private:
    void intake() QUIVRA_NONBLOCKING;
    void generate() QUIVRA_NONBLOCKING;
    void collectNormal() QUIVRA_NONBLOCKING;
    void collectChord() QUIVRA_NONBLOCKING;
    void start() QUIVRA_NONBLOCKING;
    // Into the range of low and high note (by octaves), and the sort.
    void fold(NoteVector& note) const QUIVRA_NONBLOCKING;
    void sortNotes() QUIVRA_NONBLOCKING;
    bool nextClassic(int32& pitch, int32& velocity) QUIVRA_NONBLOCKING;
    bool nextOrdered(int32& pitch, int32& velocity) QUIVRA_NONBLOCKING;
    bool nextRandom(int32& pitch, int32& velocity) QUIVRA_NONBLOCKING;
    void turnUp(int32 mode) QUIVRA_NONBLOCKING;
    void turnDown(int32 mode) QUIVRA_NONBLOCKING;
    void moveUp() QUIVRA_NONBLOCKING;
    void moveDown() QUIVRA_NONBLOCKING;
    void putBack(PMidiEvent* event, double end) QUIVRA_NONBLOCKING;
    void handOut(int32 pitch, int32 velocity) QUIVRA_NONBLOCKING;
    void releaseParked(bool send, double bound) QUIVRA_NONBLOCKING;
    static int32 randomBelow(int32 n) QUIVRA_NONBLOCKING;

    PMidiArpeggiator& owner;
    const bool sliceDriven;
    bool initialised = false;
    bool running = false;
    std::atomic<bool> recollect{true};
    std::atomic<bool> resetRequested{false};
    std::atomic<bool> deactivateRequested{false};
    std::atomic<bool> placeRequested{false};
    std::atomic<double> placeTick{0.0};
    int32 noteCount = 0;
    int32 stepPointer = 0;
    std::array<NoteVector, kMostSorted> sorted;
    double nextStep = 0.0;
    int32 stepIndex = 0;
    int32 heldCount = 0;
    double currentTick = 0.0;
    int32 direction = 0;
    int32 lowIndex = 0;
    int32 highIndex = 127;
    std::atomic<int32> lowNote{0};
    std::atomic<int32> highNote{127};
    std::array<NoteVector, 128> held;
    std::array<double, 128> heldEnd{};
    // Steps made one tick ahead that fall at or after the slice's end: the
    // slice's output stage sends only what is due before its bound, so they
    // wait for the next slice.
    static constexpr int32 kMostParked = 32;
    std::array<PMidiEvent*, kMostParked> parked{};
    int32 parkedCount = 0;
    double sliceEnd = 1.0e300;
};

class PMidiArpeggiator : public PMidiEffect, public Veltraxon::IPresetStorage
{
    PMIDI_DECLARE_EFFECT(PMidiArpeggiator, PMidiEffect)

    enum Tag : int32
    {
        kMute = 0x2000,
        kMode = 0x2001,
        kThreshold = 0x2002,
        kQuantize = 0x2003,
        kLength = 0x2004,
        kLowerLim = 0x2005,
        kUpperLim = 0x2006,
        kNoteMin = 0x2007,
        kNoteMax = 0x2008,
        kRecMode = 0x2009,
        kRange = 0x200A,
        kImmediateRange = 0x200B,
        kUseClassic = 0x200C,
        kPort = 0x200D,
        kChannel = 0x200E,
        kTab1 = 0x200F,
        kTab12 = 0x201A,
        kThru = 0x201B,
        kMode1 = 0x201C,
        kMode5 = 0x2020,
        kReset = 0x2021,
    };
    // Bits of the flag word.
    enum Flag : uint32
    {
        kInvert = 1u << 0,
        kUpOnly = 1u << 1,
        kDownOnly = 1u << 2,
        kSnapStart = 1u << 3,
        kChordMode = 1u << 4,
        kClassicWalk = 1u << 5,
        kReversed = 1u << 6,
        kChangedA = 1u << 7,
        kChangedB = 1u << 8,
        kImmediateRangeBit = 1u << 9,
        kRandom = 1u << 10,
        kModeBits = kInvert | kUpOnly | kDownOnly | kRandom,
    };
    static constexpr uint32 kRecordTag = 0x61727067; // "arpg"
    static constexpr uint32 kRecordVersion = 0x20010801;
    static constexpr int32 kRecordSize = 155;
    static constexpr int32 kNoteValueCount = 18;
    static const Veltraxon::FUID kClassId;

    PMidiArpeggiator();
    ~PMidiArpeggiator() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Device node -----
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;
    UValue* findValueByPath(const char8* path) override;
    bool acceptValueChange(UValue* value, double time) override;
    bool getParameterName(int32 tag, Veltraxon::String& out) override;
    void update(CmObject* sender, int32 code) override;
    using PMidiEffect::update;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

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
    void cycleJump(double cycleEnd, double cycleStart, const Veltraxon::BarBeatPosition& position)
        QUIVRA_NONBLOCKING override;
    void stopped() QUIVRA_NONBLOCKING override;
    void started() override;
    bool applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    void handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING override;
    CmObject* getSliceEngine() override { return &sliceEngine; }
    CmObject* getLiveEngine() override { return &liveEngine; }
    void syncOnGui() override;
    // Kind 1: the editor dialog, or the open one brought to the front.
    CmObject* openView(int32 kind, const char16* title) override;

    // ----- Presets -----
    // "Preset": the controller over the list "Sporvin 5", made on first use.
    virtual CmObject* getPresetController(const char8* name);
    // A new memory stream with the arpeggiator record; null on failure.
    virtual FMemoryStream* storePreset();
    // False unless `stream` is a memory stream.
    virtual bool loadPreset(FStream* stream);
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;

    // The arpeggiator record alone, after the base's (binary form, presets).
    bool writeRecord(FStream& stream);
    // Reads a record; one whose tag or version is not ours is stepped back
    // over (8 bytes) and leaves everything as it was.
    bool readRecord(FStream& stream);

    // ----- What the engines read (any thread) -----
    uint32 getFlags() const { return flags.load(std::memory_order_relaxed); }
    void setFlags(uint32 value) { flags.store(value, std::memory_order_relaxed); }
    // 0 "Normal", 1 "Invert", 2 "Up Only", 3 "Down Only", 4 "Random".
    static int32 modeOfFlags(uint32 flags);
    int32 getQuantizeTicks() const { return quantizeTicks.load(std::memory_order_relaxed); }
    int32 getLengthTicks() const { return lengthTicks.load(std::memory_order_relaxed); }
    int32 getLastVelocity() const { return lastVelocity.load(std::memory_order_relaxed); }
    void setLastVelocity(int32 v) { lastVelocity.store(int16(v), std::memory_order_relaxed); }
    int32 getChordNote(int32 i) const { return chord[size_t(i)].load(std::memory_order_relaxed); }
    uint16 getOrderEntry(int32 i) const { return order[size_t(i)].load(std::memory_order_relaxed); }
    int32 getOrderLength() const { return orderLength.load(std::memory_order_relaxed); }
    // Reverses the first order-length entries.
    void reverseOrder();
    int32 getLiveThreshold() const { return liveThreshold.load(std::memory_order_relaxed); }
    int32 getLiveRange() const { return liveRange.load(std::memory_order_relaxed); }
    int32 getLiveLowerLim() const { return liveLowerLim.load(std::memory_order_relaxed); }
    int32 getLiveUpperLim() const { return liveUpperLim.load(std::memory_order_relaxed); }
    bool isMuteOn() const { return liveMute.load(std::memory_order_relaxed); }
    bool isThruOn() const { return liveThru.load(std::memory_order_relaxed); }
    static int32 noteValueTicks(int32 index);
    ArpeggiatorEngine& getSlice() { return sliceEngine; }
    ArpeggiatorEngine& getLive() { return liveEngine; }
    // The chord template from the keys that are on (ascending, at most 12).
    void setChordFromKeys(const bool* keys, int32 count);

    // For the engines: the queues and the base's helpers they use.
    PEventQueue& sliceInput() { return inputQueue; }
    PEventQueue& liveInput() { return heldQueue; }
    using PMidiEffectBase::nextDueInput;
    using PMidiEffectBase::queueOutput;
    using PMidiEffectBase::scheduleOutput;

private:
    static const std::vector<PParamInfo>& table();
    void applyParameter(int32 tag);
    void refreshControls();
    void selectModeSwitch(int32 mode);
    void copyLive();
    void rebuildOrderFromTabs();
    void syncTabsFromOrder();
    void setModeBits(int32 mode);
    int32 tagOf(const UValue* value) const;

    UValue mute;
    UStringListValue* mode;
    UIntValue threshold{1, 12};
    UStringListValue* quantize;
    UStringListValue* length;
    PMidiNoteValue lowerLim{1, 127};
    PMidiNoteValue upperLim{1, 127};
    PMidiNoteValue noteMin{1, 127};
    PMidiNoteValue noteMax{1, 127};
    UValue recMode;
    UIntValue range{6, 116};
    UValue immediateRange;
    UValue useClassic;
    PMidiChannelValue channel;
    std::array<ArpTabValue, 12> tabs;
    UValue thru;
    std::array<UValue, 5> modeSwitches;
    UValue resetSwitch;
    int32 currentSwitch = -1;
    bool applying = false;

    std::atomic<uint32> flags{0x84};
    std::atomic<int32> quantizeTicks{120};
    std::atomic<int32> lengthTicks{120};
    std::atomic<int16> lastVelocity{64};
    std::array<std::atomic<int8>, 13> chord{};
    std::array<std::atomic<uint16>, 12> order{};
    std::atomic<int16> orderLength{4};
    std::atomic<int32> liveThreshold{1};
    std::atomic<int32> liveRange{12};
    std::atomic<int32> liveLowerLim{1};
    std::atomic<int32> liveUpperLim{127};
    std::atomic<bool> liveMute{false};
    std::atomic<bool> liveThru{false};
    double keptSliceEnd = 0.0;

    UPresetListValue* presetList = nullptr;
    UPresetController* presetController = nullptr;
    ArpeggiatorEngine sliceEngine;
    ArpeggiatorEngine liveEngine;
};
