#pragma once
// PSampleEditController, the controller of the sample editor: one audio clip,
// opened through an audio event (or alone). It owns the editor's values (the
// GUI description's controls bind to them by name), builds the waveform view
// "SampleViewer", maps between the clip's own sample timeline and project
// time through the clip's warp scale and the event's stretch factor, and
// keeps the editor's display state (axes, vertical zoom and scroll) in the
// project and in the preference group "SampleEditor".
//
// PSampleEditorConstructor is the editor constructor of audio events; the
// start-up step "PSampleEditController" registers it.

#include "editors/controllers/meditorconstructor.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/sampleeditor/paudiowarptool.h"
#include "gui/tools/gtool.h"
#include "gui/values/uvaluecontainer.h"

#include <vector>

class GActionProcessor;
class MAudioEvent;
class PAudioClip;
class PGridDefinitionTool;
class PRangeSelectTool;
class PSampleViewer;
class TWarpContext;
class UScrollValue;

class PSampleEditController : public MEditUnitController
{
    CM_DECLARE_CLASS_IDENTITY(PSampleEditController, MEditUnitController)
    // Registered by name for archives and window factories; the record's
    // instance has no clip and no context.
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;

    // The values' tags.
    enum Tags : int32
    {
        kVerticalScrollTag = 5002,
        kSyncTempoTag = 5005,
        kBarsTag = 5008,
        kWarpPresetTag = 5010,
        kQuantizeTag = 5011,
        kSwingTag = 5012,
        kSelectWarpToolTag = 5013,
        kUnStretchTag = 5014,
        kIsStretchedTag = 5015,
        kQuantizeModeTag = 5017,
        kTransposeLockTag = 5018,
        kReverseAudioTag = 5019,
    };
    // The "Elements" items of the context menu.
    static constexpr int32 kZeroAxisItem = 5000;
    static constexpr int32 kHalfLevelAxisItem = 5001;
    // The clip's grid number that means "not quantized".
    static constexpr int32 kNoQuantizeGrid = 8;
    static constexpr double kMinVerticalZoom = 0.9;
    static constexpr double kMaxVerticalZoom = 15.0;

    // The clip alone: no event.
    PSampleEditController(PAudioClip* clip, MEditContext* context);
    // The event's clip.
    PSampleEditController(MAudioEvent* event, MEditContext* context);
    PSampleEditController(const PSampleEditController&) = delete;
    PSampleEditController& operator=(const PSampleEditController&) = delete;
    ~PSampleEditController() override;

    // ----- Replaced operations -----
    void update(CmObject* sender, int32 code) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool notify(FMessage& message) override;
    using MEditUnitController::notify;
    UValue* findValue(const char8* name) override;
    bool getWindowStateKey(Veltraxon::String& name, int32& number) override;
    void setTool(GTool* tool) override;
    UView* createViewFromNode(FViewNode* node) override;
    UView* createWorkView(const Veltraxon::Rect& rect, int32 insetLeft, int32 rightX) override;
    bool getContentStart(TTime& time) override;
    bool getContentEnd(TTime& time) override;

    // ----- Own operations -----
    // Writes "Window Zoom Factor" -2.0 into "SampleEditor" and zooms the
    // editor to the event; nothing without an event.
    void zoomToEventOnOpen();
    void saveDefaults();
    // The viewer for the frame (the viewer's rectangle is 0, 0, width,
    // height of it); the caller places it.
    PSampleViewer* makeViewer(const Veltraxon::Rect& frame);
    // Project seconds of a clip position (seconds from the clip's start),
    // and back.
    double clipToProjectTime(double clipSeconds);
    double projectToClipTime(double projectSeconds);
    // False when no conversion applies (the clip has no warp scale and the
    // event's stretch factor is exactly 1.0, or editing mode 1 unforced).
    bool createWarpContext(TWarpContext& context, bool force);
    double clipToProject(double seconds, double origin, bool force);
    double projectToClip(double seconds, double origin, bool force);
    void updateVerticalScrollRange(bool notify);
    void updateZoomRanges();
    bool isEditingModeOne() { return getEditingMode() == 1; }
    bool canWriteClipAttributes() const { return canWriteAttributes; }

    PAudioClip* getClip() const { return clip; }
    MAudioEvent* getAudioEvent() const { return audioEvent; }
    PSampleViewer* getViewer() const { return viewer; }
    UValueContainer& getValues() { return values; }
    UScrollValue* getVerticalScrollValue() const;
    PRangeSelectTool* getRangeTool() const { return rangeTool; }
    PAudioWarpTool* getWarpTool() const { return warpTool; }
    PGridDefinitionTool* getGridTool() const { return gridTool; }
    // The grid that the "quantize" value stands for.
    int32 quantizeGrid();
    // The viewer is going (its destructor tells the controller).
    void viewerGone(PSampleViewer* gone);

    // The start-up step: the constructor into the registry and the
    // "PAudioEditor" defaults where absent.
    static void registerSampleEditor();

private:
    void build(MEditContext* context);
    void buildValues();
    void clipChanged(int32 mask);
    void valueChanged(UValue* value);
    // The clips the values act on: the editor's own clip.
    void collectClips(std::vector<PAudioClip*>& out) const;
    // The per-clip reactions (psampleeditcontroller_edits.cpp); false when
    // the value has none.
    bool applyToClips(UValue* value);
    // "bars": the clip's loop set to whole bars, its events stretched with
    // the new tempo; a tempo outside 10..1000 changes nothing.
    void applyBars(int32 bars);
    // "reverseAudio": the viewer's selection (or the whole clip) reversed
    // into a copy of the clip that replaces the event's clip, one step.
    void reverseAudio();
    int32 interpretAction(FMessage& message, bool queryOnly);
    // The editor follows the clip its event plays (a copy on write gives the
    // event a copy; undo gives the clip back), watching the project's
    // history: psampleeditcontroller_follow.cpp.
    void watchHistory(MEditContext* context);
    void unwatchHistory();
    void followEventClip();
    void fillContextMenu(FMessage& message);
    void zoomToEvent();
    double contextStartSamples() const;

    UValueContainer values;
    PSampleViewer* viewer = nullptr;
    PAudioClip* clip = nullptr;
    MAudioEvent* audioEvent = nullptr;
    PRangeSelectTool* rangeTool = nullptr;
    PAudioWarpTool* warpTool = nullptr;
    PGridDefinitionTool* gridTool = nullptr;
    bool canWriteAttributes = false;
    bool askingOwner = false;
    GActionProcessor* watchedHistory = nullptr; // held while watched
};

class PSampleEditorConstructor : public MTimeEditorConstructor
{
    CM_DECLARE_CLASS_IDENTITY(PSampleEditorConstructor, MTimeEditorConstructor)

    PSampleEditorConstructor();
    PSampleEditorConstructor(const PSampleEditorConstructor& other) = default;
    CmObject* clone() const override { return new PSampleEditorConstructor(*this); }

    // Any audio event.
    bool canEdit(CmObject* object) override;
    // Opens nothing and answers false: the sample editor lives in the
    // project window's editor zone, which asks for its controller
    // (getEditUnitController) and picks the layout by the kind "audio".
    bool openEditors(const CmContainer& contexts, CmContainer& windows) override;

    // One controller for the first context whose event is an audio event.
    static bool createSampleEditors(const CmContainer& contexts, CmContainer& out);
};
