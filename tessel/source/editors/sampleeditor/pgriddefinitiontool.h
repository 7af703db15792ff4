#pragma once
// PGridDefinitionTool, the sample editor's tool that fits a clip's grid to
// the played audio: it shows the clip's grid lines over the waveform, a drag
// moves one grid line to the beat it belongs to, and a double-click removes
// such an edit. Every change goes through the grid commands, so it can be
// undone. The tool draws as a layer of the sample viewer, also while another
// tool is chosen (then only lines of the detail colour).
//
// Positions: a click is read in ticks of the clip's grid (480 to the quarter
// note); a dragged line follows the mouse in seconds of the clip's audio, the
// grid's unit. Grid seconds count from the first downbeat, so the clip's
// seconds less the grid's upbeat.

#include "gui/graphics/ucolor.h"
#include "gui/graphics/urect.h"
#include "gui/tools/gtool.h"
#include "gui/tools/idrawlayer.h"

class FAttributes;
class PAudioClip;
class PGridDefinition;
class PSampleViewer;
class UView;

class PGridDefinitionTool : public GTool, public IDrawLayer
{
    CM_DECLARE_CLASS_NO_RECORD(PGridDefinitionTool, GTool)

    // The hover states.
    enum HoverState : int16
    {
        kNoHover = 0,
        kHovering = 1,
        kButtonHeld = 2,
    };

    // The edit-modifier group and its options.
    static constexpr const char8* kModifierGroup = "Define Audio Grid";
    static constexpr const char8* kAdjustGroove = "Adjust Groove";
    static constexpr const char8* kAdjustLastBar = "Adjust Last Bar";
    // The label box's width until a view is attached, and its height.
    static constexpr int32 kDefaultLabelWidth = 130;
    static constexpr int32 kLabelHeight = 15;

    explicit PGridDefinitionTool(GViewer* viewer = nullptr);
    // The rectangles, label width, hover state, text and colour; a drag in
    // progress stays with the original.
    PGridDefinitionTool(const PGridDefinitionTool& other);
    PGridDefinitionTool& operator=(const PGridDefinitionTool&) = delete;

    // ----- Tool operations -----
    GManipulator* createManipulator(GViewer* viewer, const Veltraxon::Point& where) override;
    void setViewer(GViewer* newViewer) override;
    void mouseMoved(const Veltraxon::Point& where, bool inside) override;
    UCursor* getCursor(const Veltraxon::Point& where) override;
    UBitmap* getIcon() override;
    const char16* getTitle() override;
    const char8* getName() const override { return "Audio Tempo Definition"; }
    const char16* getToolTip();

    // ----- Draw layer -----
    void drawLayer(GViewer& viewer, UDrawDevice& port, const Veltraxon::Rect& update, int32 pass) override;
    // Pass 0: the grid lines; pass 1: the feedback line.
    void drawGrid(PSampleViewer& viewer, UDrawDevice& port, const Veltraxon::Rect& update);
    void drawFeedback(PSampleViewer& viewer, UDrawDevice& port);

    // ----- The parts of the tool's work -----
    // The finest level (6 down to 2) whose unit is larger than the ticks 8
    // pixels cover; 0 (bars) when none is.
    static int32 displayLevelFor(double ticksPerEightPixels);
    // Of a viewer over its clip's grid: from its width and the ticks at its
    // two edges.
    static int32 displayLevel(PSampleViewer& viewer, PGridDefinition& grid);
    // A position snapped for a click: to the nearer end of its bar with
    // `lastBar`, else to the nearest line of the level (the earlier on a tie).
    static double snapPosition(PGridDefinition& grid, double ticks, int32 level, bool lastBar);
    // The times a line may be dragged between: half-way towards the 1/128
    // positions next to its neighbours.
    static void dragLimits(PGridDefinition& grid, int64 index, int32 level, double& lower, double& upper);
    // Ticks of the grid at a viewer's x, and back; false without a clip or
    // grid.
    static bool pixelToTicks(PSampleViewer& viewer, int32 x, double& ticks);
    static bool ticksToPixel(PSampleViewer& viewer, double ticks, int32& x);
    // Grid seconds at a viewer's x (through the viewer's snapping with this
    // tool).
    bool pixelToGridSeconds(PSampleViewer& viewer, int32 x, double& seconds);

    // A drag of the line at `ticks`, in steps: begin keeps the grid's state
    // and the warp scale, each move sets the line's time (clamped), end puts
    // the grid back and records the move as one "Adjust Beat Position" when
    // the line moved.
    bool beginDrag(PSampleViewer& viewer, PAudioClip& clip, PGridDefinition& grid, double ticks);
    void dragTo(double seconds);
    bool endDrag();
    bool isDragging() const { return drag.grid != nullptr; }
    double getDragLower() const { return drag.lower; }
    double getDragUpper() const { return drag.upper; }
    // "Remove Beat Edit" at a snapped position with a mark; true when a
    // command ran.
    static bool removeBeatEdit(PAudioClip& clip, PGridDefinition& grid, double ticks, int32 level);

    const URect& getFeedbackLine() const { return feedbackLine; }
    const URect& getFeedbackLabel() const { return feedbackLabel; }
    int32 getLabelWidth() const { return labelWidth; }
    int16 getHoverState() const { return hoverState; }
    const Veltraxon::String& getLabelText() const { return labelText; }

    // The start-up step "PGridDefinitionTool": the group "Define Audio Grid"
    // with "Adjust Groove" on the command key and "Adjust Last Bar" on the
    // option key, when the pool has no such group.
    static void registerModifiers();

private:
    struct Drag
    {
        PSampleViewer* viewer = nullptr;
        PAudioClip* clip = nullptr;
        PGridDefinition* grid = nullptr;
        FAttributes* state = nullptr;
        CmObject* warpCopy = nullptr;
        int64 index = 0;
        int32 level = 0;
        double startTime = 0.0;
        double time = 0.0;
        double lower = 0.0;
        double upper = 0.0;
        int32 rootFlagsBefore = 0;
    };

    void dragGridLine(PSampleViewer& viewer, PAudioClip& clip, PGridDefinition& grid, double ticks);
    void redrawFeedback(UView* view, const URect& before);

    URect feedbackLine;
    URect feedbackLabel;
    int32 labelWidth = kDefaultLabelWidth;
    int16 hoverState = kNoHover;
    Veltraxon::String labelText;
    UColor labelColor;
    Drag drag;
};
