#pragma once
// PKeyEditViewer, the note grid of the key editor: a MIDI viewer whose value
// axis is the pitch, laid out like a piano keyboard on its side so that each
// note is a bar on the row of its key. 128 pitches take 75 white keys of 10
// pixels times the vertical zoom, pitch 0 at the bottom; black keys sit on
// the boundary between two white keys, so E-F and B-C are a white key apart
// and the other neighbours half of one.
//
// It draws the rows (black-key bands, a line below each C and a lighter one
// between E and F), gives each note its bar (half a white key high, centred
// on its row) drawn by the note image, keeps the piano key column beside it
// informed, and writes a note with an Option-click of the select tool.
//
// GUI thread only.

#include "editors/midi/pmidiviewer.h"

class PMidiScaleView;
class UColor;

class PKeyEditViewer : public PMidiViewer
{
    CM_DECLARE_CLASS_IDENTITY(PKeyEditViewer, PMidiViewer)

    // The grid's height at zoom 1, and the white keys it holds.
    static constexpr int32 kGridHeight = 750;
    static constexpr int32 kWhiteKeys = 75;
    static constexpr double kWhiteKeyPixels = 10.0;
    // The smallest vertical zoom, whatever the visible height.
    static constexpr double kSmallestZoom = 0.8;
    // Each 16-bit channel of the line between E and F is this much lighter.
    static constexpr int32 kSecondLineLift = 2560;

    // Installs the note image and takes the MIDI setup's length snap.
    PKeyEditViewer(const Veltraxon::Rect& frame, const CmContainer& contexts);
    PKeyEditViewer(const PKeyEditViewer&) = delete;
    PKeyEditViewer& operator=(const PKeyEditViewer&) = delete;
    ~PKeyEditViewer() override;

    // The column beside the grid (not held; null until the editor sets it).
    void setPianoKeyColumn(PMidiScaleView* column) { pianoKeyColumn = column; }
    PMidiScaleView* getPianoKeyColumn() const { return pianoKeyColumn; }

    // The geometry: the vertical zoom (the value scale's, else 1), the white
    // key's height and the grid's.
    double getVerticalZoom() const;
    double getWhiteKeyHeight() const { return kWhiteKeyPixels * getVerticalZoom(); }
    int32 getGridHeight() const;
    // The pitch of the row at y (0 below the grid, 127 above the top row).
    int32 pitchAtY(int32 y) const;
    // The y of the middle of a pitch's row.
    int32 yOfPitch(int32 pitch) const;
    // The display name of the pitch at y.
    bool getPitchName(int32 y, Veltraxon::String& text) const;
    // During a drag: the pitch under the mouse into the editor's mouse note
    // value, the key column told at once, then the hover feedback.
    void updateDragHover(const Veltraxon::Point& where);
    // The drag's label at the dragged outline's top: the time, then " / "
    // and the pitch of the row there, with the change of pitch (" (+2)")
    // for a drag of this viewer's selection.
    bool getDropLabel(const Veltraxon::Point& where, UDragPack* pack, Veltraxon::String& text) override;

    // The grid's two colours from the skin ("editBlackNoteColor",
    // "editHGridColor"), with their fallbacks.
    static UColor blackKeyColor();
    static UColor lineColor();

    // ----- Replaced operations -----
    bool valueAtY(const int32& y, int32& value) override;
    void yOfValue(int32 value, int32& y) override;
    UValue* getPitchNoteValue() override;
    bool getEventRect(MEvent* event, MContext* context, URect& rect) override;
    void drawBackground(UDrawPort& port, const Veltraxon::Rect& rect) override;
    using PMidiViewer::drawBackground;
    // Keeps the zoom from making the grid shorter than the visible height.
    bool onSize(const Veltraxon::Rect& oldContent) override;
    // A zoom change (or a new scale) resizes the grid.
    void update(CmObject* sender, int32 message) override;
    bool setValueScale(UScale* scale) override;
    // Option-click with the select tool inserts a note; the curve tool in
    // its freehand mode paints notes.
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& where) override;
    // The freehand stroke, one "Paint Events" action: with snapping on (and
    // no Option) one grid-long note per grid position, else one note per
    // pitch stretched along the stroke; a note already starting there at
    // that pitch is kept.
    void directManipulate(GManipulator* manipulator, const Veltraxon::Point& where) override;
    bool setCurrentContext(MContext* context) override;
    // "CurveManipulation" paints notes along the drawn shape; "CanInterpret"
    // only says it would.
    bool notify(FMessage& message) override;
    using PMidiViewer::notify;

    // The note an Option-click inserts at the point as "Insert Note"; null
    // when there is no first context or an event lies there. Public for the
    // editors' tests.
    MMidiNote* insertNoteAt(const Veltraxon::Point& where);
    // The drag after an Option-click: the new note's end follows the mouse
    // until the button goes up.
    void stretchInsertedNote(MMidiNote* note, const Veltraxon::Point& where);

private:
    // The notes along a curve manipulator's shape as one "Paint Events"
    // action; -1 without a curve or a part to paint into.
    int32 paintCurve(GAction* action);
    // Paints the columns from the stored point to `where`.
    void paintSegment(const Veltraxon::Point& where);
    MMidiNote* newPaintedNote(MContext* context, double start, int32 pitch);
    // Limits the smallest zoom to the visible height.
    void limitZoom();
    // Resizes the grid (and the key column) to the zoom.
    void resizeToZoom();

    PMidiScaleView* pianoKeyColumn = nullptr;
    double shownZoom = 1.0;
};
