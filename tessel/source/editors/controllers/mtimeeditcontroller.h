#pragma once
// MTimeEditController, the controller of an event editor window (and of an
// editor embedded in another window): the time edit controller with the list
// of contexts the window edits (the union of its edit unit controllers'
// contexts, the current one first), the editor's switches offered by name
// (solo, part borders, editing the active part only, the track loop, the
// active part), its own undo history filtered from the project's, the
// editor and zoom commands, the track loop that the cursor follows, and bar
// aligned scroll snapping and range rounding.
//
// The first context with a root binds the controller to that root (one
// reference, a dependent) until the list is empty again. The controller is
// a dependent of the global transport from construction on; the transport's
// notices that come from another thread arrive here on the GUI thread
// through the deferred notices of the dependency registry.
//
// The project window's controller derives from it and uses a few plain
// set-up operations (main editor flag, parent controller, the undo history
// and time domain it was given, refresh).

#include "base/containers/cmlinkedlist.h"
#include "editors/timeedit/ptimeeditcontroller.h"

#include <vector>

class GActionProcessor;
class IController;
class MEditContext;
class MEditUnitController;
class MEvent;
class MRoot;
class MSignatureTrackEvent;
class MTempoTrackEvent;
class MTrackEvent;
class TTimeControl;
class UValue;
class UValueProxy;

namespace Veltraxon
{
class ISignatureTrack;
}

class MTimeEditController : public PTimeEditController
{
    CM_DECLARE_CLASS_IDENTITY(MTimeEditController, PTimeEditController)

    // Tags the controller's values report with.
    static constexpr int32 kSoloTag = 1001;
    static constexpr int32 kShowPartBorderTag = 1003;

    MTimeEditController();
    MTimeEditController(const MTimeEditController&) = delete;
    MTimeEditController& operator=(const MTimeEditController&) = delete;
    ~MTimeEditController() override;

    // ----- Contexts -----
    // The context at that position, null out of range.
    virtual MEditContext* getContext(int32 index) const;
    // False when the context is not in the list.
    virtual bool moveContextToFront(MEditContext* context);
    // The union of the active unit's selection ranges, seconds.
    virtual bool getSelectionRange(double& start, double& end);
    // Appends (a reference); the first context with a root binds the root.
    virtual bool addContext(MEditContext* context);
    // False when it was not in the list; the last one releases the root.
    virtual bool removeContext(MEditContext* context);
    // In front of `before`; before the current context it appends. False
    // when `before` is missing or not in the list.
    virtual bool insertContext(MEditContext* context, MEditContext* before);
    // The ruler's linked view: the first linked view of the active unit.
    virtual void updateRulerLink();

    const CmLinkedList& getContexts() const { return contexts; }
    int32 countContexts() const { return contexts.count(); }
    // The root of the first context; null without one.
    MRoot* getRoot() const;
    // Whether some context has the same owner event.
    bool isEditingOwnerOf(MEditContext* context) const;

    // ----- Replaced operations -----
    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    UValue* findValue(const char8* name) override;
    bool getWindowStateKey(Veltraxon::String& name, int32& number) override;
    void addUnit(GEditUnitController* unit) override;
    bool removeUnit(GEditUnitController* unit) override;
    bool setActiveUnit(GEditUnitController* unit) override;
    // The own history, else the first root's, else the base's.
    GActionProcessorBase* getActionProcessor() override;
    void setActionProcessor(GActionProcessorBase* processor) override;
    void activate(bool state) override;
    UView* createView(const char8* name, FViewNode* node) override;
    UView* createInfoView(const Veltraxon::Rect& rect) override;
    // The playing position, wrapped into the track loop while it is active.
    void displayTransportPosition(double seconds) override;
    void loadEditorDefaults(FDefaults* defaults) override;
    void saveEditorDefaults(FDefaults* defaults) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    int32 snapScrollPosition(int32 position, int32 mode) override;

    // Rounds [start, end] (seconds) to bars of the root's signature in the
    // scale's musical display; see roundTicksToBars. False without a musical
    // scale, a root or a signature track.
    virtual bool roundRangeToBars(double& start, double& end, int32 mode, const double* anchor,
                                  bool minimumOnly);
    // The union of the event views' event ranges, seconds.
    virtual bool getDataRange(double& start, double& end);

    // ----- The values -----
    UValue* getSoloValue();
    UValue* getShowPartBorderValue();
    UValue* getEditActiveOnlyValue();
    UValueProxy* getContextListValue();
    UValue* getLoopValue();
    TTimeValue* getLoopLeftValue();
    TTimeValue* getLoopRightValue();
    // Without making them.
    UValue* peekSoloValue() const { return soloValue; }
    UValue* peekShowPartBorderValue() const { return showPartBorderValue; }
    UValue* peekEditActiveOnlyValue() const { return editActiveOnlyValue; }

    // ----- The track loop -----
    void updateTrackLoop();
    // Every distinct track of the contexts hears that an editor opened or
    // closed.
    void setTracksEditorOpen(bool open);
    // The first context's track; null without one.
    MTrackEvent* getFirstTrack() const;
    // A filtered view of the root's history as the own history.
    void installActionFilter();

    // ----- The project window's set-up -----
    void setMainEditor(bool state) { mainEditor = state; }
    bool isMainEditor() const { return mainEditor; }
    // Not held: the parent outlives the editor.
    void setParentController(IController* parent) { parentController = parent; }
    IController* getParentController() const { return parentController; }
    // The undo history the editor works on (held).
    void setUndoHistory(GActionProcessor* history);
    GActionProcessor* getUndoHistory();
    // The project's tempo and signature tracks as the time domain (not held).
    void setTimeDomain(MTempoTrackEvent* tempo, MSignatureTrackEvent* signature);
    MTempoTrackEvent* getTempoTrack() const { return tempoTrack; }
    MSignatureTrackEvent* getSignatureTrack() const { return signatureTrack; }
    // The controller's own set-up once the domain is known: the time scale
    // counts in those tracks from then on (a musical display moves onto
    // them); counted.
    void setUp();
    int32 getSetUpCount() const { return setUpCount; }
    // Refreshes the editor's views; counted.
    void refresh();
    int32 getRefreshCount() const { return refreshCount; }

    // ----- Process-wide editing settings -----
    static bool isLinkEditors();
    static void setLinkEditors(bool state);
    static bool isDeleteOverlaps();
    static void setDeleteOverlaps(bool state);
    static bool isPartNameToTrack();
    // The flags to the model, the "Open/Close Editor" command, the defaults
    // of the group "MTimeEditController" and the three preferences; once.
    static void registerEditorSettings();

    // ----- Bar arithmetic in ticks (1920 to a whole note) -----
    // Mode 1 the bar's start, 2 the next bar's start, 0 the nearer (the next
    // one on a tie), any other mode the position unchanged. False when no
    // bar holds the position.
    static bool snapTicksToBar(Veltraxon::ISignatureTrack& signature, double ticks, int32 mode,
                               double& result);
    // The range rounding of roundRangeToBars on ticks; `cursor` decides the
    // bar of mode 1. An anchor with a width of 0 or less counts as none.
    static bool roundTicksToBars(Veltraxon::ISignatureTrack& signature, double& start, double& end,
                                 int32 mode, const double* anchor, bool minimumOnly, double cursor);

    // Time relative to the controller's scale range and back.
    static void toAbsoluteTime(PTimeEditController* controller, const TTime& time, TTime& result);
    static void toRelativeTime(PTimeEditController* controller, const TTime& time, TTime& result);

protected:
    // The root sent a change.
    virtual void projectChanged();

private:
    void bindRoot(MEditContext* context);
    void contextAdded(MEditContext* context);
    int32 interpretEditorAction(GAction& action, FMessage& message, bool queryOnly);
    bool hasParentWindow();
    // Shows the range as a zoom command: the zoom before goes into the zoom
    // history and is kept for "Zoom Last"; one redraw at the end.
    void zoomToRecorded(const TTime& start, const TTime& end, bool withMargin);
    void setRulerLoop(bool on);
    template <typename Visit>
    void forEachEditUnit(Visit visit);

    CmLinkedList contexts; // ownership 2
    UValue* soloValue = nullptr;
    UValue* showPartBorderValue = nullptr;
    UValueProxy* contextListValue = nullptr;
    UValue* loopValue = nullptr;
    TTimeControl* loopLeftControl = nullptr;
    TTimeControl* loopRightControl = nullptr;
    TTimeValue* loopLeftValue = nullptr;
    TTimeValue* loopRightValue = nullptr;
    UValue* editActiveOnlyValue = nullptr;
    MRoot* root = nullptr;
    GActionProcessorBase* ownProcessor = nullptr; // held by the base
    CmObject* transport = nullptr;

    IController* parentController = nullptr;
    MTempoTrackEvent* tempoTrack = nullptr;
    MSignatureTrackEvent* signatureTrack = nullptr;
    int32 setUpCount = 0;
    int32 refreshCount = 0;
    bool mainEditor = false;
};
