#pragma once
// The crossfade editor: one non-modal window for the overlap of an audio
// event (the left event) with its next crossfade partner (the right event).
// Its controller offers the lengths, splice fractions, splice points,
// volumes, nudges, symmetry, presets and previews of the crossfade as values
// by name (the skin's "CrossfadeEditControlsSimple" binds them), and every
// change it makes to the crossfade it shows it makes to the crossfades the
// user selected in the project window too (the candidates). Changes go
// through the audio event commands; one user action is one undo step.
//
// There is at most one crossfade editor: `MAudioEditInterpreter::
// openCrossfadeEditor` reaches it through the window manager's factory
// "PCrossfadeEditor", which retargets and raises the open one.

#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/values/fattributelist.h"
#include "editors/controllers/meditunitcontroller.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/windows/udocwindow.h"
#include "gui/windows/uwindowfactory.h"
#include "transport/time/ttime.h"

class FAttributes;
class MAudioEvent;
class MContext;
class MEditContext;
class MFadeCurveController;
class MMacroCommand;
class MTimeEditController;
class MTimeView;
class GSelection;
class UValue;
class UValueContainer;

namespace Veltraxon
{
class IAudioPreviewer;
}

// One crossfade edited together with the one the editor shows. The
// attribute list keeps what a running drag needs (the splice point of the
// side being edited under 1), made on first use; a copy leaves out what was
// set with entry flag 2.
class PCFEditCandidate : public CmObject, public FAttributeList<FIntIDAttribute, uint32, CmArray>
{
    CM_DECLARE_CLASS_NO_RECORD(PCFEditCandidate, CmObject)

    static constexpr uint32 kSplicePointId = 1;

    // Holds the context (a reference); the events are the context's.
    PCFEditCandidate(MContext* context, MAudioEvent* left, MAudioEvent* right);
    PCFEditCandidate(const PCFEditCandidate& other);
    PCFEditCandidate& operator=(const PCFEditCandidate&) = delete;
    ~PCFEditCandidate() override;

    // Same context, left and right event (the same objects).
    bool isEqual(const CmObject* other) const override;

    MContext* getContext() const { return context; }
    MAudioEvent* getLeft() const { return left; }
    MAudioEvent* getRight() const { return right; }

    // The attribute array, made on first use.
    CmArray& getAttributes() { return list(); }
    // Null when nothing was set under `id` (or nothing at all).
    FIntIDAttribute* findAttribute(uint32 id) const { return find(id); }
    // Sets the value under `id`; a new attribute takes the entry flags
    // (1: not archived, 2: not copied).
    bool setValue(uint32 id, double value, int32 flags = 0) { return setFloat(id, value, flags); }
    // 0.0 when nothing was set under `id`.
    double getValue(uint32 id) const;

private:
    MContext* context;
    MAudioEvent* left;
    MAudioEvent* right;
};

class MCrossfadeEditUnitController : public MEditUnitController, public Veltraxon::IPresetStorage
{
    CM_DECLARE_CLASS_IDENTITY(MCrossfadeEditUnitController, MEditUnitController)

    // Value tags, in the table's order.
    enum Tag : int32
    {
        kOk = 1,
        kZoomToFade = 7000,
        kAutoZoomToFade = 7001,
        kPrevFade = 7002,
        kNextFade = 7003,
        kLeftLength = 7004,
        kRightLength = 7005,
        kLeftVolume = 7006,
        kRightVolume = 7007,
        kLeftSlider = 7008,
        kRightSlider = 7009,
        kFadeOutPos = 7010,
        kFadeInPos = 7011,
        kLeftOverlap = 7012,
        kRightOverlap = 7013,
        kNudgeFadeOutLeft = 7014,
        kNudgeFadeOutRight = 7015,
        kNudgeFadeInLeft = 7016,
        kNudgeFadeInRight = 7017,
        kNudgeModeMoveAudio = 7018,
        kNudgeModeMoveFade = 7019,
        kCurvesLinked = 7020,
        kEqualPower = 7021,
        kPreviewFadeOut = 7022,
        kPreviewCrossfade = 7023,
        kPreviewFadeIn = 7024,
        kPreRoll = 7025,
        kUsePreRoll = 7026,
        kPostRoll = 7027,
        kUsePostRoll = 7028,
        kSymmetric = 7029,
        kSpliceOffset = 7030,
        kDataZoom = 7031,
        kAsDefault = 7032,
        kRecallDefault = 7033,
        kSelectionFollows = 7034,
    };
    // Bits of the unit's state word.
    static constexpr int32 kZoomPending = 8;
    static constexpr int32 kFadeOutChangedLast = 16;
    static constexpr int32 kRebuildCandidates = 32;
    // The project root's flag while a drag of the crossfade runs.
    static constexpr uint32 kManipulating = 0x4;
    // The slider: 1 ms at 0 to 100 s at 100000, 20000 steps a decade.
    static constexpr int32 kSliderMaximum = 100000;
    static constexpr double kSliderScale = kSliderMaximum / 5.0;
    static constexpr const char8* kSettingsGroup = "MCrossfadeEditUnitController";
    static constexpr const char8* kWindowName = "Crossfade Editor";

    MCrossfadeEditUnitController(MAudioEvent* left, MEditContext* context);
    MCrossfadeEditUnitController(const MCrossfadeEditUnitController&) = delete;
    MCrossfadeEditUnitController& operator=(const MCrossfadeEditUnitController&) = delete;
    ~MCrossfadeEditUnitController() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Entry points of the opener -----
    // The window's crossfade controller edits that left event.
    static bool isEditing(UWindow* window, MAudioEvent* left);
    // setCrossfade (left, context, true) on the window's crossfade controller.
    static bool retargetWindow(UWindow* window, MAudioEvent* left, MEditContext* context);
    // The window's crossfade controller, or null.
    static MCrossfadeEditUnitController* of(UWindow* window);

    // ----- Replaced operations -----
    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    using MEditUnitController::notify;
    UValue* findValue(const char8* name) override;
    CmObject* findSubController(const char8* name) override;
    bool getSizeLimits(int32& height, int32& width) override;
    UView* createToolbar(CmObject* context) override;
    bool getTitle(Veltraxon::String& title) override;
    bool getWindowStateKey(Veltraxon::String& name, int32& number) override;
    UView* createMainView(const Veltraxon::Rect& frame) override;
    // The skin's "CrossfadeEventView" is the main view (the event view in
    // its time-edit frame); other nodes as the base makes them.
    UView* createViewFromNode(FViewNode* node) override;
    // The time axis: from the project's start past both clips' audio and
    // the margin of the zoom to the crossfade.
    bool getContentStart(TTime& time) override;
    bool getContentEnd(TTime& time) override;
    bool synchronizeContexts() override;

    // ----- Own operations -----
    // "Crossfade: left -> partner".
    void buildCrossfadeTitle(Veltraxon::String& title) const;
    // The fade-out's splice point (project seconds); false without a pair.
    bool getSplicePointTime(double& seconds) const;
    // A null event or context empties the editor.
    void setCrossfade(MAudioEvent* left, MEditContext* context, bool alwaysZoom);
    bool isEditingEvent(const MAudioEvent* event) const { return event && event == leftEvent; }
    // After model changes: follows replaced events, empties on a vanished pair.
    void validateEvents();
    void refresh();
    void rebuildCandidates();
    void zoomToFade(bool force, bool onlyIfHidden);
    void requestAutoZoom();
    void navigate(int32 tag);
    void startPreview(int32 tag);
    // The window whose controller hosts this one, or null.
    UWindow* findWindow();
    // The remembered focus view of every crossfade editor ("leftLength").
    static UView* getFocusView();
    static void clearFocusView();
    UView* verifyView(UView* view, FViewNode* node) override;

    // ----- Edit operations -----
    // (splice point, largest span) of one side, fade-out for kLeftLength.
    bool fadeLengthLimit(PCFEditCandidate& candidate, bool fadeOutSide, double& splicePoint,
                         double& largestSpan) const;
    void setFadeLength(int32 tag);
    void dragFadeLengthSlider(int32 tag);
    void setSplicePosition(int32 tag);
    void nudgeFade(int32 tag);
    void moveFade(int32 tag, double delta);
    void setOverlap(int32 tag);
    void setSpliceOffset();
    void setVolume(int32 tag);
    void setSymmetric(bool on);
    // "SetCurve" and "SetCurves"; true when handled.
    bool setCurves(FMessage& message);
    // A copy of the default preset, applied as "Apply Crossfade Preset".
    bool applyPreset(FAttributes* preset);
    // The main crossfade's preset (one reference), or null.
    FAttributes* getPreset() const;

    // IPresetStorage
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;

    // ----- Curve panels (pcrossfadeeditor_curves.cpp) -----
    // "fadeOutCurve" / "fadeInCurve", made once; null for other names.
    MFadeCurveController* curveSubController(const char8* name);
    MFadeCurveController* getCurveController(bool fadeOut) const;
    // Hands changed fade curves to the panels; with `force` (or a change)
    // "equalPower" and "curvesLinked" follow the curves and the panels are
    // linked while either holds.
    void refreshCurves(bool force);
    void setCurvesLinked(bool on);
    void setEqualPowerCurves(bool on);
    bool isEqualPower() const;
    bool curvesMirrored() const;

    // ----- State -----
    MAudioEvent* getLeftEvent() const { return leftEvent; }
    MAudioEvent* getRightEvent() const { return rightEvent; }
    MContext* getEditContext() const;
    const CmLinkedList& getEditCandidates() const { return editCandidates; }
    const CmLinkedList& getTrackCandidates() const { return trackCandidates; }
    using MEditUnitController::getValue;
    UValue* getValue(int32 tag) const;
    UValueContainer* getValues() const { return values; }
    Veltraxon::IAudioPreviewer* getPreviewer() const { return previewer; }
    double getPreviewStart() const { return previewStart; }
    int32 getPreviewTag() const { return previewTag; }

    // Fade spans and splice points of a pair, project seconds.
    static double fadeOutSpan(MContext* context, MAudioEvent* left);
    static double fadeInSpan(MContext* context, MAudioEvent* right);
    // 0 for a span of 0 or less; 1 ms → 0, 100 s → 100000.
    static int32 sliderPosition(double span);
    static double sliderSpan(int32 position);

private:
    void createValues();
    void readSettings();
    void writeSettings();
    void refreshValues(bool curves);
    void collectCandidates(CmLinkedList& list, bool onePerTrack);
    void setAllEnabled(bool enabled);
    void bindLengthValues();
    void pushMacro(MMacroCommand* macro, const char16* title);
    void executeMacro(MMacroCommand* macro, const char16* title);
    void endManipulation();
    void previewerChanged();
    // With the selection following: the crossfades on the tracks next to
    // the found one's that meet it in time.
    void selectNeighbourCrossfades(MTimeView& view, GSelection& selection, MContext* context,
                                   MAudioEvent* found);
    // The time values show the hosting time scale's display format; checked
    // in the idle pass, since the scale goes before its units do.
    void followDisplayFormat();
    // The roll in seconds when its switch is on, else 0.
    double rollSeconds(int32 useTag, int32 rollTag) const;

    MAudioEvent* leftEvent = nullptr;
    MAudioEvent* rightEvent = nullptr;
    CmLinkedList editCandidates;  // owns
    CmLinkedList trackCandidates; // owns
    UValueContainer* values = nullptr;
    CmObject* fadeOutCurveController = nullptr;
    CmObject* fadeInCurveController = nullptr;
    CmObject* presetController = nullptr;
    Veltraxon::IAudioPreviewer* previewer = nullptr;
    double previewStart = 0.0;
    int32 previewTag = 0;
    bool refreshing = false;
    TTimeDomain shownDomain;
    bool shownDomainSet = false;
};

class PCrossfadeEditor : public UDocWindow
{
    CM_DECLARE_CLASS_IDENTITY(PCrossfadeEditor, UDocWindow)

    static constexpr int32 kStyle = 8410;

    PCrossfadeEditor(MAudioEvent* left, MEditContext* context);
    PCrossfadeEditor(const PCrossfadeEditor&) = delete;
    PCrossfadeEditor& operator=(const PCrossfadeEditor&) = delete;
    ~PCrossfadeEditor() override;

    bool notify(FMessage& message) override;

    MTimeEditController* getEditController() const { return editController; }
    MCrossfadeEditUnitController* getCrossfadeController() const { return crossfadeController; }

    // The open crossfade editor of the desktop, or null.
    static PCrossfadeEditor* findOpen();
    // The opener's rule: nothing without a next partner; the open editor is
    // retargeted (unless it shows the event) and raised; else a new one.
    static PCrossfadeEditor* open(MAudioEvent* left, MContext* context);

private:
    MTimeEditController* editController = nullptr;
    MCrossfadeEditUnitController* crossfadeController = nullptr;
};

// "PCrossfadeEditor" of the window manager; the context is an
// MFadeEditorTarget (the left event and its context).
class PCrossfadeEditorFactory : public UWindowFactory
{
    CM_DECLARE_CLASS_IDENTITY(PCrossfadeEditorFactory, UWindowFactory)

    static PCrossfadeEditorFactory& instance();

    const char8* getID() override { return "PCrossfadeEditor"; }
    bool ownsWindow(UWindow* window) override;
    bool ownsWindowForContext(UWindow* window, CmObject* context) override;
    UWindow* createWindow(CmObject* context) override;
    UWindow* openWindow(FAttributes* state, CmObject* context) override;
};
