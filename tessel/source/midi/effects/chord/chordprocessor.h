#pragma once
// ChordProcessor, "Tribano": turns each played note into a chord. Every
// trigger key keeps up to eight chord variations (sets of notes); the
// velocity, the interval between two held keys, or nothing picks the one
// that sounds. Chords are written by the editor or learned from live input.
//
// Timed events (playback) and immediate events (live input) come on their
// own threads and each kind keeps its own held keys and sounding chord. The
// chord table, those sets and the learn state shared by every chord effect
// are atomic words, so the GUI thread can edit and reset while notes play.
//
// A note-off releases exactly the notes its note-on sent (remembered per
// kind and key), whatever the table or the modes say by then, and a reset
// ends every remembered note before it empties the table.

#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/presets/upresetlistvalue.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "midi/values/pmidinotevalue.h"
#include "model/devices/events/peventqueue.h"

#include <array>
#include <atomic>

class FMemoryStream;
class FStream;
class PKeyboardView;
class UPresetController;
class UView;

// 128 notes in four atomic words (bit n in word n / 32).
class ChordNoteSet
{
public:
    using Words = std::array<uint32, 4>;
    bool test(int32 note) const;
    void set(int32 note);
    void clear(int32 note);
    void clearAll();
    Words load() const;
    void store(const Words& words);
    Words exchange(const Words& words);
    // Clears the given bits; answers the bits that were set among them.
    Words remove(const Words& bits);
    bool isEmpty() const;
    int32 lowest() const;

private:
    std::array<std::atomic<uint32>, 4> words{};
};

class ChordProcessor : public PMidiEffectBase, public Veltraxon::IPresetStorage
{
    PMIDI_DECLARE_EFFECT(ChordProcessor, PMidiEffectBase)

    enum Tag : int32
    {
        kChordMode = 0x2000,
        kChannel = 0x2001,
        kSwitchMode = 0x2002,
        kChordZones = 0x2003,
        kResetButton = 0x2004,
        kThruMode = 0x2005,
        kVariationLimiter = 0x2006,
        kChordMode1 = 0x2007,
        kSwitchMode1 = 0x200A,
        kVariation1 = 0x200E,
        kLearnMode = 0x2016,
        kFocusAtKbdNum = 0x2017,
        kVelocitySlope = 0x2018,
        kContentScroll = 0x2019,
    };
    enum ChordModeIndex : int32
    {
        kAllNotes = 0,
        kOneOctave = 1,
        kGlobalTranspose = 2,
    };
    enum SwitchModeIndex : int32
    {
        kVelocitySwitch = 0,
        kNoteRangeSwitch = 1,
        kNoSwitch = 2,
    };
    static constexpr int32 kEntries = 1024;
    static const Veltraxon::FUID kClassId;

    ChordProcessor();
    ~ChordProcessor() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;
    bool acceptValueChange(UValue* value, double time) override;
    void update(CmObject* sender, int32 code) override;
    using PMidiEffectBase::update;
    bool hasProperty(const char8* name) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    CmObject* openView(int32 kind, const char16* title) override;
    bool hasInspector() override { return true; }
    // "MsgCloseRequest": the editor closes, its views are forgotten.
    tresult handleMessage(FMessage* message) override;
    // The key last released live becomes the focus key.
    void syncOnGui() override;
    // The editor's keyboards and velocity view by node name; the rest as
    // every effect makes them.
    UView* createSubView(FViewNode* node) override;

    // ----- The editor's views (GUI thread) -----
    enum EditorView : int32
    {
        kTriggerKeyboard = 0,
        kChordKeyboard = 1,
        kMapKeyboard = 2,
        kVelocityView = 3,
        kEditorViewCount = 4,
    };
    // What the velocity view hears (update) when the display sets changed.
    static constexpr int32 kDisplaySetsChanged = 0x7462;
    // The views the editor made for the effect, kept with a reference until
    // the editor closes; the keyboards tell the effect of their changes.
    void keepEditorView(EditorView which, UView* view);
    UView* getEditorView(EditorView which) const { return editorViews[size_t(which)]; }
    void forgetEditorViews();
    // The trigger keyboard's selection: its lowest key is the focus key,
    // whose chord the chord keyboard then shows.
    void triggerKeyboardChanged();
    // The chord keyboard's keys 0-126 become the chord being edited.
    void chordKeyboardChanged();
    // After a mode or variation change, a reset or a load: the trigger
    // keyboard's width, the chord being edited shown again.
    void refreshEditor();
    // The entry the chord keyboard edits: the focus key (All Notes), its
    // pitch class an octave above middle C (One Octave) or middle C (Global
    // Transpose), in the variation "chordZones".
    int32 getEditEntry();

    bool sendEvent(PEvent* event) QUIVRA_NONBLOCKING override;
    bool receiveEvent(PEvent* event) QUIVRA_NONBLOCKING override;

    // ----- Presets -----
    virtual CmObject* getPresetController(const char8* name);
    virtual FMemoryStream* storePreset();
    virtual bool loadPreset(FStream* stream);
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;
    bool writeRecord(FStream& stream);
    bool readRecord(FStream& stream);

    // ----- The table (any thread) -----
    static int32 entryOf(int32 key, int32 variation) { return (key & 127) * 8 + (variation & 7); }
    ChordNoteSet& chordAt(int32 entry) { return table[size_t(entry & (kEntries - 1))]; }
    // Empty entries take the last non-empty one before them of the same key.
    void fillVariations();
    // Held keys, sounding chords, pending ends and the table emptied; the
    // notes still sounding end first.
    void resetChords();
    // The variation "Velocity Switch" picks for a velocity.
    static int32 velocityVariation(int32 velocity, float slope, int32 limiter);
    int32 getFocusKey() const { return focusKey; }
    // The display set of a variation (the focused trigger's chords).
    const ChordNoteSet& getDisplaySet(int32 variation) const { return displaySets[size_t(variation & 7)]; }

    // The learn state every chord effect shares.
    struct SharedLearn
    {
        std::atomic<double> releaseTime{-1.0e9};
        std::atomic<int32> keysDown{0};
        std::atomic<bool> triggerReady{false};
        std::atomic<int32> variation{0};
        std::atomic<int32> triggerKey{-1};
    };
    static SharedLearn& sharedLearn();

private:
    enum Kind
    {
        kTimed = 0,
        kImmediate = 1,
    };
    static const std::vector<PParamInfo>& table_();
    void applyParameter(int32 tag);
    void syncRadios();
    void copyLive();
    bool processNote(PMidiEvent& event) QUIVRA_NONBLOCKING;
    void updateHeld(PMidiEvent& event, Kind kind) QUIVRA_NONBLOCKING;
    void releaseSounding(PMidiEvent& input, Kind kind) QUIVRA_NONBLOCKING;
    void releaseSent(PMidiEvent& input, Kind kind, int32 key) QUIVRA_NONBLOCKING;
    void emit(PMidiEvent& made, Kind kind) QUIVRA_NONBLOCKING;
    void carryOutReset(Kind kind) QUIVRA_NONBLOCKING;
    void learn(PMidiEvent& event) QUIVRA_NONBLOCKING;
    void fillDisplaySets(int32 key);
    void endAllSent();
    PKeyboardView* editorKeyboard(EditorView which) const;
    // The trigger keyboard's key width by chord mode; hidden in "Global
    // Transpose".
    void fitTriggerKeyboard();
    void showEditSet();

    UStringListValue* chordMode;
    PMidiChannelValue channel;
    UStringListValue* switchMode;
    UIntValue chordZones{0, 7};
    UValue resetButton;
    UIntValue thruMode{0, 1};
    UIntValue variationLimiter{1, 8};
    std::array<UValue, 3> chordModeSwitches;
    std::array<UValue, 4> switchModeSwitches;
    std::array<UValue, 8> variationSwitches;
    UValue learnMode;
    UIntValue focusAtKbdNum{0, 8};
    UFloatValue velocitySlope;
    UIntValue contentScroll{0, 1000};
    UStringValue presetName;
    int32 presetIndex = -1;
    bool presetGuard = false;
    bool applying = false;

    std::atomic<int32> liveChordMode{kGlobalTranspose};
    std::atomic<int32> liveSwitchMode{kNoteRangeSwitch};
    std::atomic<int32> liveThru{1};
    std::atomic<int32> liveLimiter{8};
    std::atomic<float> liveSlope{0.5f};
    std::atomic<bool> liveLearn{false};
    std::atomic<int32> liveFocus{0};

    std::array<ChordNoteSet, kEntries> table;
    std::array<ChordNoteSet, 2> held;
    std::array<ChordNoteSet, 2> sounding;
    // Per kind and key: the notes its note-on sent and their channel.
    std::array<std::array<ChordNoteSet, 128>, 2> sent;
    std::array<std::array<std::atomic<uint8>, 128>, 2> sentChannel{};
    std::array<std::atomic<int8>, 128> variationPerKey{};
    std::array<std::atomic<bool>, 2> resetRequested{};
    PEventQueue pendingEnds;
    std::array<ChordNoteSet, 8> displaySets;
    std::array<UView*, kEditorViewCount> editorViews{};
    // Set by the live thread, taken by the GUI thread's pass; -1 none.
    std::atomic<int32> releasedKey{-1};
    int32 focusKey = 60;
    // Learning (input thread).
    ChordNoteSet learnHeld;
    ChordNoteSet learnCollected;
    ChordNoteSet learnReleased;
    ChordNoteSet learnedDisplay;
    std::atomic<bool> learnRestart{true};

    UPresetListValue* presetList = nullptr;
    UPresetController* presetController = nullptr;
};
