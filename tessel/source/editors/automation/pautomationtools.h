#pragma once
// The mouse tools of an automation lane (PAutoTrackView): what a press gets,
// how the select tool drags points and segments, how the draw tool records
// through the automation recorder, and the text beside the pointer.
//
// A select-tool drag edits the points in the document while the mouse moves
// and collects every change in one macro, which the release hands to the
// undo history as already performed ("Edit Automation"). Each point gets at
// most one value command and one move command per drag, holding the value
// and position it had before, so undo restores the start of the drag in one
// step whatever path the mouse took.
//
// The drag state is one for the whole program: the modal mouse loop runs one
// gesture at a time, and a start while another drag runs is refused, so a
// second view can never reset a running drag's candidates or lose its macro.

#include "base/containers/cmtlinkedlist.h"
#include "base/object/cmobject.h"
#include "gui/editing/gmanipulator.h"

#include <unordered_set>

class MMacroCommand;
class MParamEvent;
class PAutoTrackView;
class UValue;

// What createManipulator hands to the direct manipulator for trackManipulation
// to read back: the point hit, or the line of the segment hit. The
// manipulator owns it (its "Drag Record" attribute).
class PAutoDragRecord : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PAutoDragRecord, CmObject)

    static constexpr const char8* kAttribute = "Drag Record";

    PAutoDragRecord() = default;
    PAutoDragRecord(const PAutoDragRecord& other) = default;

    // The record a manipulator carries; null without one.
    static PAutoDragRecord* of(GManipulator* manipulator);
    // Attaches the record to the manipulator (which takes it over) and
    // answers the manipulator.
    GManipulator* attachTo(GManipulator* manipulator);

    // Null when a segment was hit.
    MParamEvent* point = nullptr;
    // Segment drags: value = slope x time + offset, in the context's local time.
    double slope = 0.0;
    double offset = 0.0;
    // The time under the mouse at the click; follows the mouse with the line
    // lock.
    double time = 0.0;
};

// The segment of the lane under a view point (hit within 4 pixels, or the
// point lying between the line's heights 4 pixels to either side); fills the
// record's line and time. False when the lane offers no points, the segment
// starts at an end point, or a ramp's ends share one column.
bool findAutomationSegment(PAutoTrackView& view, const Veltraxon::Point& where, PAutoDragRecord& record);

// One point a select-tool drag moves, as it was when the drag started.
struct PAutoManipEditCandidate
{
    MParamEvent* point = nullptr;
    double position = 0.0;
    float value = 0.0f;

    bool operator==(const PAutoManipEditCandidate& other) const { return point == other.point; }
};

// The state of the one select-tool drag (see above).
class PAutoDragState
{
public:
    static constexpr int32 kNoDrag = 0;
    static constexpr int32 kSelectDrag = 2;
    static constexpr double kNoPosition = 1e50;
    static constexpr double kMusicalSpacing = 0.01;
    static constexpr double kLinearSpacing = 1e-10;

    static PAutoDragState& shared();

    PAutoDragState() = default;
    ~PAutoDragState();
    PAutoDragState(const PAutoDragState&) = delete;
    PAutoDragState& operator=(const PAutoDragState&) = delete;

    // Empties the lists, drops a macro still held, no drag.
    void reset();
    bool isRunning() const { return mode != kNoDrag; }
    // The gesture that owns the running drag; null between drags.
    GManipulator* getManipulator() const { return manipulator; }
    PAutoTrackView* getView() const { return view; }
    int32 getMode() const { return mode; }
    MParamEvent* getHotPoint() const { return hotPoint; }
    MMacroCommand* getMacro() const { return macro; }
    int32 countCandidates() const { return candidates.count(); }
    double getSpacing() const { return spacing; }
    bool isLineLocked() const { return lineLock; }

    // The phases of the direct manipulation (1 start, 2 move, 3 end); each
    // answers whether it handled the phase.
    bool begin(PAutoTrackView& lane, GManipulator* gesture, const Veltraxon::Point& where);
    bool move(PAutoTrackView& lane, GManipulator* gesture, const Veltraxon::Point& where);
    bool end(PAutoTrackView& lane, GManipulator* gesture);

private:
    bool hasCandidate(MParamEvent* point) const;
    void addCandidate(MParamEvent* point);

    int32 mode = kNoDrag;
    GManipulator* manipulator = nullptr;
    PAutoTrackView* view = nullptr;
    MParamEvent* hotPoint = nullptr;
    MMacroCommand* macro = nullptr;
    // Points that got their value command, and their move command; and the
    // candidates' points, so that a move of many points looks each up once.
    std::unordered_set<MParamEvent*> valued;
    std::unordered_set<MParamEvent*> moved;
    std::unordered_set<MParamEvent*> candidatePoints;
    CmTLinkedList<PAutoManipEditCandidate> candidates;
    Veltraxon::Point startPoint;
    Veltraxon::Point lastPoint;
    float startValue = 0.0f;
    bool lineLock = false;
    double earliest = kNoPosition;
    double spacing = kLinearSpacing;
};

// The text beside the pointer: "time | value" of the point (or of the mouse
// without one), only the time when the value shows no text. The parameter's
// value is copied on first use, so that showing a value never touches the
// device.
class PAutomationManipStringFeedback : public IStringFeedback
{
public:
    explicit PAutomationManipStringFeedback(MParamEvent* point = nullptr) : point(point) {}
    ~PAutomationManipStringFeedback() override;
    PAutomationManipStringFeedback(const PAutomationManipStringFeedback&) = delete;
    PAutomationManipStringFeedback& operator=(const PAutomationManipStringFeedback&) = delete;

    // False, and the text left alone, for a view that is no automation lane.
    bool getFeedbackString(UView* view, const Veltraxon::Point& point, Veltraxon::String& text) override;

    MParamEvent* getPoint() const { return point; }
    UValue* getValueCopy() const { return value; }

private:
    MParamEvent* point;
    UValue* value = nullptr;
};

// Drawing on a lane, with the draw tool or Option held with the select tool:
// every pixel the mouse reaches is written through the automation recorder,
// which makes the points (and the undo step) as it does for a moved control.
class PAutoDrawManipulator : public GManipulator
{
    CM_DECLARE_CLASS_NO_RECORD(PAutoDrawManipulator, GManipulator)

    // Adds the feedback hook (the hook owns its feedback).
    PAutoDrawManipulator(PAutoTrackView* view, const Veltraxon::Point& where);
    PAutoDrawManipulator(const PAutoDrawManipulator& other) = default;

    bool track() override;
    // The recorder has written the values already.
    bool finish() override { return true; }
};
