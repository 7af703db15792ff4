#pragma once
// PMidiScaleView, the column of piano keys at the left of the key editor's
// note grid: a scroll view whose content is a vertical keyboard exactly as
// tall as the grid, scrolled with it. Its keys show the pitch under the
// mouse in the grid (the editor's mouse note value), and the notes that
// pass through the edited track; Command-click on a key selects every note
// of that pitch in the editor's editable parts. Pressing a key plays its
// note on the track; gliding to another ends the first.
//
// The track calls onMidiEvent on its MIDI input thread while the GUI thread
// reads the notes in onIdle: the incoming notes are two atomic 64-bit words,
// written there and read here, and the keyboard's key states change only on
// the GUI thread.

#include "gui/views/uscrollview.h"
#include "midi/imidieventreceiver.h"

#include <atomic>

class MContext;
class MMidiTrack;
class PKeyEditViewer;
class PKeyboardView;
class PMidiNoteValue;
class UValue;

class PMidiScaleView : public UScrollView, public IMidiEventReceiver
{
    CM_DECLARE_CLASS_IDENTITY(PMidiScaleView, UScrollView)

    // Keyboard styles: vertical with note names, flat in the compact form.
    static constexpr uint16 kCompactKeyboardStyle = 26;
    static constexpr uint16 kPlainKeyboardStyle = 10;
    // The strip along the left edge that zooms the grid.
    static constexpr int32 kZoomStripWidth = 10;
    // The framework's zoom cursor.
    static constexpr int32 kZoomCursor = 5;

    // The keyboard is the grid's height at the zoom, with white keys of 10
    // pixels times the zoom; `viewer` may be null (attachViewer later).
    PMidiScaleView(const Veltraxon::Rect& frame, double zoom, PKeyEditViewer* viewer, bool compact);
    PMidiScaleView(const PMidiScaleView&) = delete;
    PMidiScaleView& operator=(const PMidiScaleView&) = delete;
    ~PMidiScaleView() override;
    CmObject* clone() const override { return nullptr; }

    // The editor's pitch under the mouse (held, depended on; null drops it).
    void setMouseNoteValue(UValue* value);
    UValue* getMouseNoteValue() const { return mouseNoteValue; }
    // Only the first viewer given is taken; the column registers with the
    // MIDI track of its first context.
    void attachViewer(PKeyEditViewer* viewer);
    // The track of the context replaces the column's track.
    void attachTrack(MContext* context);
    MMidiTrack* getTrack() const { return track; }
    PKeyEditViewer* getViewer() const { return viewer; }
    PKeyboardView* getKeyboard() const { return keyboard; }
    // The clicked or highlighted pitch, for display.
    UValue* getPitchNoteValue() const;
    int32 getHighlightedPitch() const { return highlightedPitch; }
    // The keyboard follows the grid's height and white-key height.
    void resizeKeys(int32 height, double whiteKey);

    // The track's notes; any thread.
    int32 onMidiEvent(std::intptr_t source, PMidiEvent* event) override;
    bool isIncomingNoteOn(int32 pitch) const;
    // Shows the incoming notes and the highlighted key on the keys.
    void onIdle(int64 time) override;

    void update(CmObject* sender, int32 message) override;
    using UScrollView::update;

    // A press on the strip along the left edge zooms the grid while the
    // button is held; elsewhere the keys take it.
    bool onMouseDown(const Veltraxon::Point& where) override;
    // The zoom cursor over the strip.
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;
    // The zoom a strip drag sets with the pointer at x (from the column's
    // frame's left edge, `columnWidth` the frame's width):
    // 1 % of the zoom range per pixel beyond the column's edges from the
    // zoom at the press, within the range; inside the column the current
    // zoom stays.
    static double stripZoom(double startZoom, double smallest, double largest, double current, int32 x,
                            int32 columnWidth);

protected:
    // Plays a key's note (one reference stays the caller's) on the context's
    // MIDI track; false when the track has no MIDI output. Editors' tests
    // listen here.
    virtual bool playKeyNote(PMidiEvent* event, MContext* context);

private:
    void setHighlightedPitch(int32 pitch);
    // Scrolls so that the pointer's place on the keys (a part of their
    // height) goes back from `now` to `wanted`.
    void keepKeyUnderMouse(double wanted, double now);
    // A key's note: the track's channel (0 without one), made by the
    // program, at the transport's play position.
    void sendKeyNote(uint8 status, int32 pitch, MContext* context);
    // Replaces the viewer's selection by every note of the pitch.
    void selectPitch(int32 pitch);

    UValue* mouseNoteValue = nullptr;
    PKeyboardView* keyboard = nullptr;
    PKeyEditViewer* viewer = nullptr;
    MMidiTrack* track = nullptr;
    PMidiNoteValue* noteValue = nullptr;
    int32 highlightedPitch = -1;
    // The key whose note-on the column sent last, or -1.
    int32 soundingPitch = -1;
    std::atomic<uint64> incoming[2] = {0, 0};
};
