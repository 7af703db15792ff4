#pragma once
// PMidiContextGate, "Context Gate": keeps the notes it receives and plays
// its own once a context is complete: in poly mode a recognised chord or a
// number of held notes, in mono mode notes on a trigger channel or in a key
// range. What it opened sounds on (latched) until a later context replaces
// it, the gate time passes without note input, a learned reset event comes
// or the user presses panic. Its view shows the chord or the gated notes.
//
// Threads. Each note table has one owner: the live table (input flagged
// immediate) belongs to the wake-up pass, which takes the held live input,
// and the playback table to the slice pass. Input only queues, and what other
// threads ask of the tables (reset, panic, the gate time's flush, a reset
// event seen on the other side) are flags the owner carries out at its next
// pass. What the passes show (chord, gated notes, learned event) is kept in
// atomics and given to the text values in the GUI thread's idle pass.

#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "gui/presets/upresetlistvalue.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "midi/effects/gate/pgatenotestate.h"
#include "midi/values/pmidinotevalue.h"
#include "model/devices/events/peventqueue.h"

#include <array>
#include <atomic>

class FMemoryStream;
class FStream;
class UPresetController;

class PMidiContextGate : public PMidiEffect, public Veltraxon::IPresetStorage
{
    PMIDI_DECLARE_COPYABLE_EFFECT(PMidiContextGate, PMidiEffect)

    enum Tag : int32
    {
        kReset = 0x2000,
        kMinimumPolyPhony = 0x2001,
        kLearnMode = 0x2002,
        kPanic = 0x2003,
        kGlobalModePoly = 0x2004,
        kGlobalModeMono = 0x2005,
        kKeyRangeLeftPoly = 0x2006,
        kKeyRangeRightPoly = 0x2007,
        kPolyTriggerModeChord = 0x2008,
        kPolyTriggerModeVoice = 0x2009,
        kOrderingMode = 0x200a,
        kChordMode = 0x200b,
        kMinimumVelocity = 0x200c,
        kMonoWaitModeChannel = 0x200d,
        kMonoWaitModeRange = 0x200e,
        kKeyRangeLeftMono = 0x200f,
        kKeyRangeRightMono = 0x2010,
        kMonoChannel = 0x2011,
        kChordDisplay = 0x2012,
        kGateTime = 0x2013,
        kResetNoteString = 0x2014,
    };
    static constexpr int32 kFieldCount = 21;
    static constexpr double kWakeupTicks = 15.0;
    static constexpr uint8 kReleaseVelocity = 120;
    static const Veltraxon::FUID kClassId;

    PMidiContextGate();
    // The same parameter values and reset event; the note tables too when no
    // channel plays the source (its passes own them), else empty ones.
    PMidiContextGate(const PMidiContextGate& other);
    PMidiContextGate& operator=(const PMidiContextGate&) = delete;
    ~PMidiContextGate() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // "Reset MIDI" resets the gate (its notes end) before it travels on.
    bool notify(FMessage& message) override;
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

    // Every event but note-on and note-off.
    bool isThruEvent(PMidiEvent* event) QUIVRA_NONBLOCKING override;
    // Queues MIDI input for the pass that owns its table; nothing passes.
    bool processEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    // The slice pass (playback table) or, immediate, the wake-up pass (live).
    bool processSlice(double from, double to, bool immediate) QUIVRA_NONBLOCKING override;
    void attach(PMidiChannel* owner, int32 index, bool isInsert, bool isSend) override;
    void onWakeup(int32 id, double time) override;
    void syncOnGui() override;

    // Both tables emptied (the playback table's notes end); any thread.
    void reset();
    // The gate time's test at a play position (seconds); the wake-up pass.
    void checkGateTime(double playPosition) QUIVRA_NONBLOCKING;

    // ----- Presets -----
    virtual CmObject* getPresetController(const char8* name);
    virtual FMemoryStream* storePreset();
    // A memory stream only (read from its start); false for anything else.
    virtual bool loadPreset(FStream* stream);
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;
    bool writeFields(FStream& stream);
    bool readFields(FStream& stream);

    // The tables as the passes leave them (tests read them between passes).
    const PGateNoteState& getLiveTable() const { return liveTable; }
    const PGateNoteState& getPlaybackTable() const { return playbackTable; }
    UIntValue& getTransposeMono() { return transposeMono; }
    UIntValue& getVelocityShiftMono() { return velocityShiftMono; }
    double getLastInputTime() const { return lastInputTime.load(std::memory_order_relaxed); }

private:
    static const std::vector<PParamInfo>& table();
    void copyLive();
    void applyParameter(int32 tag);
    void updateEnabledStates();
    int32 liveInt(int32 tag) const { return liveInts[size_t(tag - kReset)].load(std::memory_order_relaxed); }
    // One input event in the pass that owns `table`.
    void gateInput(PMidiEvent& event, PGateNoteState& table) QUIVRA_NONBLOCKING;
    // A playback note's end, from the delayed queue.
    void delayedRelease(PMidiEvent& event) QUIVRA_NONBLOCKING;
    void evaluate(PGateNoteState& table, int32 minimum, double time, bool flush, bool voice,
                  bool chord) QUIVRA_NONBLOCKING;
    void flush(PGateNoteState& table) QUIVRA_NONBLOCKING;
    void emit(PGateNoteState& table, uint8 status, int32 channel, int32 key, int32 velocity,
              double time) QUIVRA_NONBLOCKING;
    void showTable(const PGateNoteState& table) QUIVRA_NONBLOCKING;
    // Input that passes an inactive gate unchanged.
    void passOn(PMidiEvent& event, bool live) QUIVRA_NONBLOCKING;
    UValue* valueOf(int32 tag);
    void carryOutLive() QUIVRA_NONBLOCKING;
    void carryOutPlayback() QUIVRA_NONBLOCKING;
    double playPosition() const QUIVRA_NONBLOCKING;

    UPresetController* presetController = nullptr;
    UPresetListValue* presetList = nullptr;
    PGateNoteState liveTable;
    PGateNoteState playbackTable;
    UIntValue resetValue{1, 127};
    UIntValue minimumPolyPhony{1, 7};
    UValue learnMode;
    UValue panic;
    UValue globalModePoly;
    UValue globalModeMono;
    PMidiNoteValue keyRangeLeftPoly;
    PMidiNoteValue keyRangeRightPoly;
    UValue polyTriggerModeChord;
    UValue polyTriggerModeVoice;
    UStringListValue* orderingMode;
    UStringListValue* chordMode;
    UIntValue minimumVelocity{1, 127};
    UValue monoWaitModeChannel;
    UValue monoWaitModeRange;
    PMidiNoteValue keyRangeLeftMono;
    PMidiNoteValue keyRangeRightMono;
    PMidiChannelValue monoChannel;
    // Status (without channel), data1 and data2 of the learned reset event,
    // and its channel: bits 0-7, 8-15, 16-23, 24-31.
    std::atomic<uint32> resetEvent{0};
    UStringValue chordDisplay;
    UStringValue resetNoteString;
    std::atomic<double> lastInputTime{0.0};
    UFloatValue gateTime{0.0f, 500.0f};
    UIntValue transposeMono{-100, 100};
    UIntValue velocityShiftMono{-100, 100};

    // What the passes read of the values (tags 0x2000-0x2011).
    std::array<std::atomic<int32>, 0x12> liveInts{};
    std::atomic<float> liveGateTime{6.0f};
    // Requests to the owners of the tables.
    std::atomic<bool> resetLiveRequested{false};
    std::atomic<bool> resetPlaybackRequested{false};
    std::atomic<bool> panicRequested{false};
    std::atomic<bool> flushLiveRequested{false};
    std::atomic<bool> flushPlaybackRequested{false};
    // Ends of playback notes (slice pass), owned by the queue.
    PEventQueue delayedEnds;
    // Time of the events the slice pass makes with no time of their own.
    double passTime = 0.0;
    // What the view shows, from the last pass that looked at note input: a
    // chord (root, result index, extensions; bit 31 set) or the gated notes.
    std::atomic<uint32> shownChord{0};
    std::atomic<bool> showingChord{false};
    std::array<std::atomic<int8>, 16 * 12> shownNotes{};
    std::atomic<bool> displayPending{false};
    std::atomic<bool> learnedPending{false};
};
