#pragma once
// The crossfade editor's drags of its two events: the right event with or
// without its audio, the crossfade region, the left end and the right start,
// the fade-out start and the fade-in end around their splice points, and the
// right event's audio under it. Every crossfade being edited along (the
// candidates) follows the same time delta. The model changes live by
// commands that are not recorded; the release records one "Manipulate
// Crossfade" step whose undo gives every candidate its starting values back.

#include "editors/audio/pcrossfadeeditor.h"
#include "editors/timeview/mtimeview.h"
#include "gui/editing/gmanipulator.h"

#include <vector>

class MCrossfadeEditUnitController;
class MTimeView;

// A crossfade dragged along, with the geometry both events had when the
// drag began (project seconds).
class PCFMoveCandidate : public PCFEditCandidate
{
    CM_DECLARE_CLASS_NO_RECORD(PCFMoveCandidate, PCFEditCandidate)

    PCFMoveCandidate(MContext* context, MAudioEvent* left, MAudioEvent* right);
    PCFMoveCandidate(const PCFMoveCandidate& other) = default;

    double leftStart = 0.0;
    double leftLength = 0.0;
    double leftOffset = 0.0; // the left event's audio before its start
    double leftFadeOut = 0.0;
    double rightStart = 0.0;
    double rightLength = 0.0;
    double rightOffset = 0.0;
    double rightFadeIn = 0.0;
    // The events' lengths, offsets and fade lengths in their own domains.
    double leftEventLength = 0.0;
    double leftEventFadeOut = 0.0;
    double rightEventStart = 0.0;
    double rightEventLength = 0.0;
    double rightEventOffset = 0.0;
    double rightEventFadeIn = 0.0;
};

class MCrossfadeMoveManipulator : public GManipulator
{
    CM_DECLARE_CLASS_IDENTITY(MCrossfadeMoveManipulator, GManipulator)

    // What a drag moves.
    enum Mode : int32
    {
        kMoveRight = 0,       // the right event with its audio
        kMoveRegion = 1,      // the crossfade region (from the left event's square)
        kMoveRegionRight = 2, // the same from the right event's square
        kFadeInEnd = 3,
        kFadeOutStart = 4,
        kSlideRightAudio = 5,
        kRightStart = 6,
        kLeftEnd = 7,
    };

    // `view` may be null for a drag driven by `begin`, `step` and `end`.
    MCrossfadeMoveManipulator(MTimeView* view, const Veltraxon::Point& where, double startSeconds,
                              MCrossfadeEditUnitController* owner, int32 mode);
    MCrossfadeMoveManipulator(const MCrossfadeMoveManipulator&) = delete;
    MCrossfadeMoveManipulator& operator=(const MCrossfadeMoveManipulator&) = delete;
    ~MCrossfadeMoveManipulator() override;
    CmObject* clone() const override { return nullptr; }

    // The mouse loop: begin, a step per new time under the mouse, end.
    bool track() override;

    // The mode a non-symmetric crossfade gives the region modes (1 → 7,
    // 2 → 6); the others stay.
    static int32 effectiveMode(int32 mode, bool symmetric);

    // Takes the candidates and their bounds; false (the drag over, nothing
    // changed) when the bounds contradict each other.
    bool begin();
    // The delta (seconds from the press), limited, applied to every
    // candidate from its starting geometry; the same delta again does nothing.
    void step(double delta);
    // Records the step when anything changed; tells the nodes.
    void end();

    int32 getMode() const { return mode; }
    double getLowerBound() const { return lower; }
    double getUpperBound() const { return upper; }
    // The rooms of the fade-edge modes (3 and 4).
    double getRoomA() const { return roomA; }
    double getRoomB() const { return roomB; }
    int32 countCandidates() const { return static_cast<int32>(candidates.size()); }
    PCFMoveCandidate* getCandidate(int32 index) const { return candidates[static_cast<size_t>(index)]; }
    bool hasChanged() const { return before != nullptr; }

private:
    void collect();
    void computeBounds();
    void recordBefore();
    void apply(PCFMoveCandidate& candidate, double delta);
    void applyFadeEdge(PCFMoveCandidate& candidate, double delta);
    MRoot* getRootOf() const;
    double secondsAt(int32 x) const;

    MTimeView* view;
    double startSeconds;
    MCrossfadeEditUnitController* owner; // not held
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
    int32 mode;
    bool symmetric = false;
    std::vector<PCFMoveCandidate*> candidates; // owned
    double lower = 0.0;
    double upper = 0.0;
    double roomA = 0.0;
    double roomB = 0.0;
    double lastDelta = 0.0;
    MMacroCommand* before = nullptr;
    bool begun = false;
};

// The crossfade editor's event view: the left event in the upper half, the
// right event in the lower half, each over the whole audio of its clip on a
// common time axis, with its fade regions, fade curves and square handles.
class MCrossfadeEventViewer : public MTimeView
{
    CM_DECLARE_CLASS_IDENTITY(MCrossfadeEventViewer, MTimeView)

    static constexpr int32 kHandleSize = 8;
    // How far beside an event a click still hits it.
    static constexpr int32 kHitMargin = 8;
    static constexpr int32 kHandleCount = 5;

    MCrossfadeEventViewer(const Veltraxon::Rect& frame, MContext* context,
                          MCrossfadeEditUnitController* owner);

    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& where) override;
    bool getDrawMargins(int32& left, int32& right) override;
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override;

    // The time axis; the view's time scale unless a test gives its own.
    virtual bool secondsToPixel(double seconds, int32& x) const;
    virtual double pixelToSeconds(int32 x) const;

    // The left or the right event, or null.
    MAudioEvent* hitEvent(const Veltraxon::Point& where);
    // From the clip's content start for the clip's audio, in the event's band.
    bool getClipRect(MAudioEvent* event, URect& rect);
    // Pixels: fade-in end, fade-out start, fade-in splice point, fade-out
    // splice point (-1 for an absent fade).
    bool getFadeMarks(MAudioEvent* event, int32 (&marks)[4]);
    // The five squares; an absent one is empty.
    bool getHandleRects(MAudioEvent* event, URect (&rects)[kHandleCount]);
    // The drag mode a press at the point starts (modifier keys held or
    // not), or -1 for none.
    int32 modeAt(const Veltraxon::Point& where, bool modifier);
    // The standard cursor over the point: 6 over a square, 5 over the right
    // event's body, -1 (the default) elsewhere.
    int32 cursorAt(const Veltraxon::Point& where);

    MCrossfadeEditUnitController* getOwner() const { return owner; }

private:
    void drawOneEvent(UDrawPort& port, MAudioEvent* event, const Veltraxon::Rect& update);

    MCrossfadeEditUnitController* owner; // not held
};
