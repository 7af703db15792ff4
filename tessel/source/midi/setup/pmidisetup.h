#pragma once
// The MIDI setup: the program's global MIDI settings, one record for the run
// ("MIDI Setup"). It holds the current quantize, the quantize and recording
// options, the chase filter, the input filter and the MIDI file options, and
// the values the MIDI editors share (edit feedback, insert velocity, the step
// input options, the event colour mode), the default controller lanes and the
// controllers the lane menus offer.
//
// Everything lives in the defaults pool ("Defaults.xml"), in the group
// "MIDI Setup": the record reads it when the pool was restored and writes it
// before the pool is saved.
//
// The current quantize is made on first request, by class name through the
// class registry ("MGridQuantize", which the quantize classes register), and
// kept. Opening the quantize panel ("Quantize Setup") and the colour sets go
// through seams that the quantize and colour set layers install; until then
// the command is not available and the lookup finds no set.
//
// GUI thread, except for getQuantize, the input routing and the chase filter,
// which players and the MIDI input read from their threads.

#include "midi/setup/pcontrollerlanesetup.h"
#include "midi/setup/pmidifiltersetup.h"

#include "base/containers/cmbitset.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class FDefaultPool;
class FDefaults;
class GAction;
class UStringListValue;
class UValue;

class PMidiSetup : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PMidiSetup, CmObject)

    static constexpr const char8* kGroup = "MIDI Setup";
    static constexpr const char8* kQuantizeClass = "MGridQuantize";

    // Option word.
    static constexpr uint32 kResetOnStop = 0x8;
    // Recorded parts lose their quantize type and "Unquantized" state.
    static constexpr uint32 kClearRecordedQuantize = 0x100;
    // State flags.
    static constexpr uint32 kMidiThruActive = 0x1;
    static constexpr uint32 kSnapRecordToPart = 0x80;
    // Chase filter: bits of PMidiStatusKind, and this switch.
    static constexpr uint32 kNoFirstPassProgramChase = 0x80;

    static constexpr int32 kDefaultInsertVelocity = 100;
    static constexpr int32 kDefaultRecordCatchRange = 200;
    static constexpr int32 kMaximumRecordCatchRange = 300;

    // "replaceModeInEditors".
    enum ReplaceMode : int32
    {
        kReplaceNone = 0,
        kReplaceController = 1,
        kReplaceAll = 2
    };

    // Options of the quantize panel and the groove quantize, read and written
    // directly by them (ticks, percent).
    struct QuantizeOptions
    {
        int32 nonQuantize = 0;
        int32 randomQuantize = 0;
        float iterativeStrength = 60.0f;
        int32 preQuantize = 0; // an index 0 (off) to 10
        int32 origPosition = 0;
        int32 maxMove = 0;
        int32 positionAmount = 100;
        int32 lengthAmount = 0;
        int32 velocityAmount = 0;
    };

    // Opens the quantize panel on a quantize; false when it could not.
    using QuantizePanelOpener = bool (*)(CmObject* quantize);
    // The colour set of an index (1 channel, 2 pitch, 3 velocity, 4 grid
    // match), no reference added; null when none.
    using ColorSetLookup = CmObject* (*)(int32 index);

    PMidiSetup();
    PMidiSetup(const PMidiSetup&) = delete;
    PMidiSetup& operator=(const PMidiSetup&) = delete;
    ~PMidiSetup() override;
    // The setup is not copied.
    CmObject* clone() const override { return nullptr; }

    // The program's setup, made on first use; start-up makes it.
    static PMidiSetup* instance();

    // ----- Quantize -----
    // The current quantize, made on first request and kept; no reference
    // added. Null while no class of that name is registered.
    CmObject* getQuantize();
    // The current quantize when it is a grid quantize, else null.
    CmObject* getGridQuantize();
    // Takes a reference to the new one (null: made afresh on the next request).
    void setQuantize(CmObject* quantize);
    QuantizeOptions& getQuantizeOptions() { return quantizeOptions; }
    const QuantizeOptions& getQuantizeOptions() const { return quantizeOptions; }
    bool isAutoQuantize() const { return autoQuantize; }
    void setAutoQuantize(bool state) { autoQuantize = state; }

    // ----- Recording and editing -----
    int32 getLegatoOverlap() const { return legatoOverlap; }
    void setLegatoOverlap(int32 ticks) { legatoOverlap = ticks; }
    bool isLegatoBetweenSelected() const { return legatoSelected; }
    void setLegatoBetweenSelected(bool state) { legatoSelected = state; }
    int32 getLengthCorrection() const { return lengthCorrection; }
    void setLengthCorrection(int32 ticks) { lengthCorrection = ticks; }
    // Milliseconds, 0 to 300.
    int32 getRecordCatchRange() const { return recordCatchRange; }
    void setRecordCatchRange(int32 milliseconds);
    int32 getReplaceMode() const { return replaceMode; }
    void setReplaceMode(int32 mode);

    // The option the program's start-up switches on with the global
    // settings; off until then.
    bool hasStartupOption() const { return startupOption; }
    void setStartupOption(bool state) { startupOption = state; }

    uint32 getOptions() const { return options; }
    bool hasOption(uint32 bit) const { return (options & bit) != 0; }
    void setOption(uint32 bit, bool state) { options = state ? options | bit : options & ~bit; }
    uint32 getStateFlags() const { return stateFlags; }
    bool hasStateFlag(uint32 bit) const { return (stateFlags & bit) != 0; }
    void setStateFlag(uint32 bit, bool state) { stateFlags = state ? stateFlags | bit : stateFlags & ~bit; }
    bool isSnapRecordToBars() const { return hasStateFlag(kSnapRecordToPart); }
    // Off: no reset events after recording. An on/off value.
    UValue* getResetEventsValue() const { return resetEvents; }

    // ----- Chase -----
    uint32 getChaseFilter() const { return chaseFilter.load(std::memory_order_relaxed); }
    void setChaseFilter(uint32 word) { chaseFilter.store(word, std::memory_order_relaxed); }
    // True when chasing leaves that kind of message out.
    bool isChaseFiltered(uint8 status) const;
    bool isFirstPassProgramChaseOff() const { return (getChaseFilter() & kNoFirstPassProgramChase) != 0; }

    PMidiFilterSetup& getFilterSetup() { return filterSetup; }
    PMidiFileFilterSetup& getFileFilterSetup() { return fileFilterSetup; }

    // ----- Editor values -----
    // The named values the editors share ("pitchFilter", "onVeloFilter",
    // "offVeloFilter", "insertVelocity", "insertVeloList", "lengthSnap",
    // "editFeedback", "maxFeedbackTime", "moveInsert", "moveInsertMode");
    // no reference added, null when there is none.
    UValue* findValue(const char8* name) const;
    // Takes over the caller's reference; replaces a value of that name.
    void addValue(const char8* name, UValue* value);
    void removeValue(const char8* name);
    // "insertVelocity" as a signed 16-bit number; 100 without the value.
    int16 getInsertVelocity() const;
    bool isEditFeedbackOn() const;
    // Enables the four step input options: the pitch and the two velocity
    // filters, and the insert mode only when asked.
    void enableStepInputOptions(bool state, bool withInsertMode);
    // "Velocity", "Pitch", "Channel", "Part", "GridMatch".
    UStringListValue* getEventColorMode() const { return eventColorMode; }
    CmObject* getColorSet(int32 index) const;
    // Controller numbers 0 to 127 the lane menus offer, edited in place.
    CmBitSet& getMenuControllers() { return menuControllers; }
    PControllerLaneSetup& getDefaultLaneSetup() { return defaultLanes; }

    // Whether an editor takes the MIDI input and whether that is the step input.
    void setInputRouting(bool editorActive, bool stepInput);
    bool isEditorInputActive() const { return editorInput.load(); }
    bool isStepInput() const { return stepInput.load(); }

    // Lane selectors that hear "ControllersSetup Changed" (not held; each
    // removes itself before it goes).
    void addSelectView(CmObject* selector);
    void removeSelectView(CmObject* selector);
    // Sends the message at once to every selector but `except`.
    void notifySelectViews(CmObject* except);

    // ----- Commands -----
    // "Quantize Setup" of the category "MIDI".
    bool notify(FMessage& message) override;
    bool interpret(GAction* action);
    bool canInterpret(GAction* action) const;

    // ----- Storage -----
    void storeTo(FDefaults& group);
    void loadFrom(FDefaults& group);
    void store(FDefaultPool& pool);
    void load(FDefaultPool& pool);

    static void setQuantizePanelOpener(QuantizePanelOpener opener);
    // Opens the quantize panel on a quantize through the installed opener;
    // false without one.
    static bool openQuantizePanel(CmObject* quantize);
    static void setColorSetLookup(ColorSetLookup lookup);
    static void startUp();

private:
    void makeValues();

    std::mutex quantizeLock;
    CmObject* quantize = nullptr;
    QuantizeOptions quantizeOptions;
    bool autoQuantize = false;
    bool startupOption = false;
    int32 legatoOverlap = 0;
    bool legatoSelected = false;
    int32 lengthCorrection = 0;
    int32 recordCatchRange = kDefaultRecordCatchRange;
    int32 replaceMode = kReplaceNone;
    uint32 options = 0;
    uint32 stateFlags = 0;
    std::atomic<uint32> chaseFilter{0};
    UValue* resetEvents = nullptr;
    PMidiFilterSetup filterSetup;
    PMidiFileFilterSetup fileFilterSetup;
    std::vector<std::pair<std::string, UValue*>> values;
    UStringListValue* eventColorMode = nullptr;
    CmBitSet menuControllers{128};
    PControllerLaneSetup defaultLanes;
    std::atomic<bool> editorInput{false};
    std::atomic<bool> stepInput{false};
    std::vector<CmObject*> selectViews;
};
