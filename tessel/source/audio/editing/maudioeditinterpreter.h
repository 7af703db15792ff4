#pragma once
// What the audio edit methods (the model's MAudioEditMethods kind) do with
// audio events: the command interpreter of the "Audio", "Hitpoints", "Audio
// Realtime Processing" and "MIDI" actions of the edit units that show audio
// events, the transpose and root-key edits, and the helpers the commands
// share (collecting the events of a command, stepping event values). The
// program's start-up installs the one instance as the kind's operations.
//
// Interpreter answers: 1 handled (available, or done), -1 handled but
// refused (not applicable, failed or cancelled), 0 not handled here.

#include "model/editing/meditmethods.h"

#include <utility>
#include <vector>

class FAttributes;
class GAction;
class MAudioEvent;
class MEditUnit;
class MInterpolator;
class MMacroCommand;
class PAudioClip;

class MAudioEditInterpreter : public MAudioEditOperations
{
public:
    // Bits of `collectAudioEvents`.
    enum CollectFlags : int32
    {
        // The unit's selection must be a selection of events.
        kEventSelectionOnly = 0x2,
        // An empty event selection takes the audio events of the first context.
        kFirstContextWhenEmpty = 0x4,
        // Any event that plays a media descriptor, not only audio events.
        kAnyMediaEvent = 0x8,
    };

    // The events of one command with their contexts (not held), and the
    // range selection they were taken from.
    struct Candidates
    {
        std::vector<std::pair<MEvent*, MContext*>> pairs;
        bool hasRange = false;
        double rangeStart = 0.0;
        double rangeEnd = 0.0;
    };

    int32 interpretCommand(CmObject* editor, GAction* command, bool checkOnly) override;
    // -24 to +24 semitones: a pitch command that keeps the event's cents;
    // outside, `outOfRange` and null.
    MCommand* createTransposeCommand(MEvent* event, MDataNode* node, int32 semitones, bool& outOfRange) override;
    // One root-key command per clip whose key differs. Always true.
    bool setRootKey(MCommandPreparer* preparer, MEvent* event, MContext* context, int16 rootKey) override;
    // ----- Inserting, copying and replacing material (maudioeditmaterial.cpp) -----
    // A clip or a region of one, pooled in the context's project, as a new
    // event (a region's at the time, a clip's without a start); null when
    // the object gives no clip or the pool refuses it.
    MEvent* placeObject(MContext* context, CmObject* object, double time) override;
    // The copies of crossfaded events crossfade among themselves; copies for
    // another project play one pooled copy of each clip. False, the
    // destination emptied, when a clip cannot be pooled.
    bool duplicateObjects(MRoot* root, const CmContainer& source, CmContainer& destination, int32 mode) override;
    // Replaces the event's clip ("Replace Audio"); a shared clip asks whether
    // all its events or only this one change.
    bool dropOnEvent(MContext* context, MEvent* event, CmObject* dropped) override;
    // The event plays a copy of its clip of its own, in the clip's place in the pool.
    bool replaceChildNode(MCommandPreparer* preparer, MContext* context, MEvent* event) override;
    // An audio event without a clip: frames (type 10) at the project's rate,
    // one shared domain updated on every call; otherwise the base.
    const TTimeDomain* getEventDomain(MContext* context, MEvent* event) override;
    // The base test, and for an audio event its clip's media is there.
    bool hasEditableContent(MEvent* event) override;
    // The audio track constructor's acceptance test.
    bool canAccept(CmObject* object, MContext* context) override;
    // An audio track is handed the media attributes of the clip's file.
    void applyClipToTrack(MTrackEvent* track, CmObject* clip) override;
    // An event crossfaded with a right partner that is placed with it takes
    // the room up to the partner's start.
    bool getLengthInContext(MContext* context, MEvent* event, const CmContainer* eventSet,
                            double& length) override;

    // False when nothing was collected.
    static bool collectAudioEvents(MEditUnit* unit, Candidates& out, bool stopAtFirst, int32 flags);
    // Steps "volume", "fadeIn" or "fadeOut" of the selected audio events by
    // the steps through their info-line controller, one undo step; false
    // when the first selected object is no audio event.
    static bool stepEventValue(MEditUnit* unit, bool checkOnly, const char* parameter, int32 steps);

    // After an executed edit ("TestConstraints" to the audio track): fades
    // that no longer fit their event give way to the one the edit changed,
    // fades are cut back to the crossfade region, a crossfade whose partner
    // the edit replaced passes to a replacing event, and crossfades whose
    // events no longer overlap go. The repairs are performed and appended to
    // the action's macro, so undoing the edit undoes them. Always true.
    static bool enforceFadeConstraints(MDataNode* node, GAction* action, MEvent* trackEvent);

    // ----- Crossfade settings and fitting (maudioeditcrossfades.cpp) -----
    // Times in seconds unless said otherwise. A settings record holds the
    // lists "FadeOut" and "FadeIn" ("Curve", "Splice", "Length"), "Symmetric"
    // and "PointOffset" (in splice point minus out splice point).
    static constexpr double kDefaultCrossfadeLength = 0.03;
    // Stores a copy as "Crossfade Preset" of "Crossfade Settings".
    static bool storeCrossfadePreset(const FAttributes& settings);
    // The stored record (no reference added), or null.
    static FAttributes* loadCrossfadePreset();
    // A new record describing the pair's crossfade; one reference for the caller.
    static FAttributes* getCrossfadeSettings(MContext* context, MAudioEvent* left, MAudioEvent* right);
    // A macro, partly performed already, that gives the pair the settings;
    // null when the settings or the events do not allow it.
    static MMacroCommand* applyCrossfadeSettings(FAttributes* settings, MContext* context, MAudioEvent* left,
                                                 MAudioEvent* right);
    // The longer of the preset's fade lengths, else the default length.
    static double getPresetCrossfadeLength();
    // New copies of the preset's curves, else of the default fade curves.
    static MInterpolator* getPresetFadeOutCurve();
    static MInterpolator* getPresetFadeInCurve();
    // Fits a crossfade of the wanted length into the pair's material: the
    // new end of the left and start of the right event; `length` may be
    // shortened. False when the material of the two does not meet.
    static bool fitCrossfade(MAudioEvent* left, MAudioEvent* right, MContext* context, double& length,
                             double& leftEnd, double& rightStart);
    // Both fades of the crossfade that starts at `left` span the overlap
    // (set directly: the caller records the change).
    static void fitFadesToOverlap(MContext* context, MAudioEvent* left);
    // 50 frames at the project's rate.
    static double getMinimumCrossfadeLength(MRoot* root);

    // ----- The "Crossfade" command (maudioeditcrossfadecommand.cpp) -----
    struct CrossfadePair
    {
        MContext* context;
        MAudioEvent* left;
        MAudioEvent* right;
    };
    struct CrossfadeCandidates
    {
        // Overlapping by at least the minimum, neither on top inside the other.
        std::vector<CrossfadePair> overlapping;
        // The right one lies on top, strictly inside the left one.
        std::vector<CrossfadePair> contained;
        // Less than 0.1 s apart with material that reaches across.
        std::vector<CrossfadePair> adjacent;
        // Pairs crossfaded already.
        std::vector<CrossfadePair> crossfaded;
        int32 notPaired = 0;
    };
    // The pairs of one track's selected events, in their order.
    static void classifyCrossfades(MContext* context, const std::vector<MAudioEvent*>& events,
                                   CrossfadeCandidates& candidates, bool checkOnly);
    // Crossfades the selected events as one undo step "Crossfade"; with
    // only crossfaded events selected the crossfade editor opens instead.
    static bool crossfade(MEditUnit* unit, GAction* action, bool checkOnly);
    // The crossfade editor ("PCrossfadeEditor" of the window manager) for the
    // event and its right partner; false without a partner.
    static bool openCrossfadeEditor(MAudioEvent* event, MContext* context, CmObject* windowOwner);

    // ----- Fade commands (maudioeditfadecommands.cpp) -----
    enum FadeKind : int32
    {
        kFadeInKind = 0,
        kFadeOutKind = 1,
    };
    // "Fade In to Cursor" and "Fade Out to Cursor".
    static bool fadeToCursor(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool adjustFadesToRange(MEditUnit* unit, GAction* action, bool checkOnly);
    // The action holds "Fade Out" or "Fade In", and may hold "Event", "Curve"
    // and "Length" (a time).
    static bool applyFadeCurve(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool removeFades(MEditUnit* unit, GAction* action, bool checkOnly);
    static bool openFadeEditors(MEditUnit* unit, GAction* action, bool checkOnly);
    // The fade editor ("PFadeEditor" of the window manager) for one fade of
    // the event; the factory finds an open one (brought to the front, or
    // showing this event now) or makes it. A window that was not open before
    // is added to `opened` when given (no reference). False without the
    // factory.
    static bool openFadeEditor(MAudioEvent* event, MContext* context, int32 kind, CmContainer* opened = nullptr);

    // ----- After freezing time stretch and transpose -----
    // Adapts the event to its frozen clip (the caller has prepared the clip
    // replacement): no offset, its place kept in seconds in the clip's
    // domain, no snap point, neutral pitch and stretch.
    static void rebaseFrozenEvent(MCommandPreparer* preparer, PAudioClip* newClip, MAudioEvent* event,
                                  MContext* context);

    // ----- Freezing, bouncing and tempo from events (maudioedit_freeze.cpp,
    // maudioedit_bounce.cpp, maudioedit_tempo.cpp) -----
    // "Freeze Timestretch and Transpose": 1 done (in check mode: a selected
    // event qualifies), 0 nothing done or cancelled.
    static int32 freezeTimeStretch(MEditUnit* unit, GAction* action, bool checkOnly);
    // Whether the two events render the same audio: same clip, factors,
    // offset and length, and for a musical clip the same tempo course.
    static bool rendersEqually(MAudioEvent* a, MContext* ca, MAudioEvent* b, MContext* cb);
    // "Bounce": 1 when a track was bounced (in check mode: qualifies), else 0.
    static int32 bounceSelection(MEditUnit* unit, GAction* action, bool checkOnly);
    // "Set Tempo From Event".
    static bool setTempoFromEvents(MEditUnit* unit, GAction* action, bool checkOnly);

    // "New Version Mode": what processing does with a clip that other events
    // share (0 "Open Options Dialog", 1 "Assume New Versions", 2 "Assume
    // Skipping"); 0 until the value exists.
    static int32 getNewVersionMode();
    static void setNewVersionMode(int32 mode);
    // "Playback Toggle triggers Local Preview".
    static bool isLocalPreviewToggle();
    // The two preferences, under "Editing"/"Audio" and "Transport"; nothing
    // without a preference manager.
    static bool registerPreferences();

    static MAudioEditInterpreter& getInstance();
    // The start-up step ("MAudioEditMethods"): the operations of the
    // audio kind and the preferences.
    static bool install();
};
