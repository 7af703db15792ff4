#pragma once
// The functions of the "MIDI" menu and the machinery they share. The edit
// methods of the MIDI kinds live in the model, which cannot see MIDI events;
// this layer installs itself behind them at start-up (MMidiEditOperations),
// and the dispatch below turns an action into the function that carries it
// out.
//
// Every function acts on what the user means: the parts selected in the
// arrangement, the parts open in a MIDI editor, or the notes selected in
// either, limited by a range selection. collectMidiParts answers that as a
// candidate list (each part with the context it is seen under, a part taken
// once however many part events share its node) and a bit per candidate that
// limits it to its selected events. A function then walks the notes of each
// candidate, collects its commands in one command preparer and commits them
// as one undoable action under its title; nothing collected, no undo entry.
//
// In check mode a function only answers whether it could run. Positions the
// grid sees are project ticks (480 to the quarter note), converted through
// each part's context, so parts in seconds and in musical time alike work.
// GUI thread only.

#include "model/editing/meditmethods.h"

class CmBitSet;
class MContext;
class MEditCandidateList;
class MEditUnit;
class MEventFilter;
class MMidiPartEvent;
class PMidiLengthSnap;
class MScaleProcessor;
struct PTransposeSettings;

class MMidiEditFunctions : public MMidiEditOperations
{
public:
    // Answers of the dispatch.
    enum Answer : int32
    {
        kNotHandled = 0,
        kDone = 1,
        kDidNothing = 5,
        kRefused = -1,
    };

    static MMidiEditFunctions& getInstance();
    // Start-up: installs the functions behind the MIDI kinds.
    static bool install();

    int32 interpretCommand(CmObject* editor, GAction* action, bool checkOnly) override;
    // Sizes a part with time stretch: a shared node is first copied.
    bool sizeStretched(MEvent* event, MContext* context, MMacroCommand* macro, double time,
                       bool fromStart) override;
    // A part named after the context's track, in the context's domain, with
    // the transpose track's root key; null without a track.
    MEvent* createEvent(MContext* context, bool flag) override;
    // Transposes a MIDI part by the semitones.
    MCommand* createTransposeCommand(MEvent* event, MDataNode* node, int32 semitones,
                                     bool& outOfRange) override;
    // A root key command for a MIDI part whose key differs; always true.
    bool setRootKey(MCommandPreparer* preparer, MEvent* event, MContext* context, int16 rootKey) override;
    // A range copied from a MIDI track: a new part named after the context's
    // track, at the time, holding copies of the events and reaching to the
    // latest end (a note's end, any other event's start + 0.5). Null for
    // anything else.
    MEvent* placeObject(MContext* context, CmObject* object, double time) override;

    // ----- Machinery -----
    static bool hasMidiEventsToProcess(MEditUnit* unit, MEventFilter* partFilter);
    // Fills the list (which should hold its contexts) and one flag per entry;
    // `fromContexts` tells whether the editor's contexts were the source.
    static bool collectMidiParts(MEditUnit* unit, MEditCandidateList& candidates, CmBitSet& selectedOnly,
                                 bool* fromContexts, MEventFilter* partFilter);
    // The action's "Length Snap", else the MIDI setup's; the caller owns a
    // new one (null when there is none).
    static PMidiLengthSnap* getLengthSnap(MEditUnit* unit, GAction* action);

    // ----- Functions (true: ran or could run) -----
    static bool quantize(MEditUnit* unit, GAction* action, bool checkOnly, bool iterative);
    static bool autoQuantize(MEditUnit* unit, GAction* action, bool checkOnly);
    // The logical editor: its window, a stored preset by the action's name,
    // and its current preset over the candidates (commit "Logical Preset").
    static bool openLogicalEditor(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool processLogicalPreset(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool applyLogicalPreset(MEditUnit* unit, GAction* action, bool checkOnly);
    // The first selected part of an instrument track as a MIDI loop file.
    static bool exportMidiLoop(MEditUnit* unit, GAction* action, bool checkOnly);
    // Controllers to automation of the part's track ("extract MIDI").
    static bool extractMidiAutomation(MEditUnit* unit, GAction* action, bool checkOnly);
    // The track loop written out as events; the order of events mirrored.
    static bool repeatLoop(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool reverse(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool quantizeLengths(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool quantizeEnds(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool undoQuantize(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool freezeQuantize(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool legato(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool legatoSliding(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool fixedLengths(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool deleteDoubles(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool deleteControllers(MEditUnit* unit, GAction* action, bool checkOnly, bool continuousOnly);
    static bool deleteOverlaps(MEditUnit* unit, GAction* action, bool checkOnly, bool mono);
    static bool deleteNotes(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool thinOut(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool restrictPolyphony(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool pedalsToNoteLength(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool fixedVelocity(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool transpose(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool velocity(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool dissolvePart(MEditUnit* unit, GAction* action, bool checkOnly);

    // The pitch Transpose gives a note: moved, corrected by the prepared
    // processor, folded into the range; always within 0-127.
    static int32 transposedPitch(const PTransposeSettings& settings, MScaleProcessor* processor, int32 pitch);
    // The velocity a note gets from a type and its two values, given the
    // average of the notes taken and the shift to the part's average.
    static int32 velocityOf(int32 type, int32 value1, int32 value2, double averageSelected, int32 shift,
                            int32 velocity);

    // The voices prompt of Restrict Polyphony ("Allow", "Voices"): the
    // number, or 0 when cancelled. Without a prompt of its own it asks through
    // the common text prompt; text that is no whole number cancels.
    using NumberPrompt = int32 (*)(const char16* title, const char16* label, int32 value, int32 minimum,
                                   int32 maximum);
    static NumberPrompt setNumberPrompt(NumberPrompt prompt);
    static int32 askNumber(const char16* title, const char16* label, int32 value, int32 minimum,
                           int32 maximum);

    // What a function of a row counts as: the rows of the menu in dispatch
    // order, for the menu itself.
    struct MenuEntry
    {
        const char8* category;
        const char8* name;
    };
    static const MenuEntry* getMenuEntries(int32& count);
};
