#pragma once
// The small views a track's controller builds for its header row when the
// row's description asks for them:
// - MEventContrastNameView, the name field, whose text colour follows the
//   track's selection ("trackNameSelect" / "trackNameNormal");
// - MEventNotepadTipView, the notepad icon, whose tool tip shows the start
//   of the track's notes;
// - PTrackControlAlignView, a container that keeps its controls one track
//   row high, centred, when the row itself is lower;
// - UVuBarScale, a level meter that shows its values on the mixer's meter
//   scale.

#include "gui/controls/ubarscale.h"
#include "gui/text/utextedit.h"
#include "gui/views/uview.h"

class MEvent;
class UColor;

class MEventContrastNameView : public UTextEdit
{
    CM_DECLARE_CLASS(MEventContrastNameView, UTextEdit)

    static constexpr int32 kNameStyle = 0xb82;
    static constexpr int32 kNameFont = 12;

    MEventContrastNameView() = default;
    // Holds one reference to the event.
    MEventContrastNameView(const Veltraxon::Rect& frame, UValue* value, MEvent* event);
    MEventContrastNameView(const MEventContrastNameView& other);
    MEventContrastNameView& operator=(const MEventContrastNameView&) = delete;
    ~MEventContrastNameView() override;

    bool draw(const Veltraxon::Rect& update) override;

    MEvent* getEvent() const { return event; }

    // The two skin colours, each looked up once (white without the skin's).
    static const UColor& selectedColor();
    static const UColor& normalColor();

private:
    MEvent* event = nullptr;
};

class MEventNotepadTipView : public UView
{
    CM_DECLARE_CLASS(MEventNotepadTipView, UView)

    // The tip shows at most this many characters of the notes.
    static constexpr int32 kTipLength = 128;

    MEventNotepadTipView() = default;
    // Holds one reference to the event.
    MEventNotepadTipView(const Veltraxon::Rect& frame, MEvent* event);
    MEventNotepadTipView(const MEventNotepadTipView& other);
    MEventNotepadTipView& operator=(const MEventNotepadTipView&) = delete;
    ~MEventNotepadTipView() override;

    // The tip is taken again every time the pointer comes in, so that it
    // shows the notes as they are now.
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;

    // The notes on one line, else the translated "Notepad is empty".
    void updateTip();
    const Veltraxon::String& getToolTipText() const { return toolTip; }

    MEvent* getEvent() const { return event; }

private:
    MEvent* event = nullptr;
};

class PTrackControlAlignView : public UView
{
    CM_DECLARE_CLASS(PTrackControlAlignView, UView)

    PTrackControlAlignView();
    // The row height is the skin's "trackRowHeight" (0 without one).
    PTrackControlAlignView(const Veltraxon::Rect& frame, int32 attachment);
    // A given row height, for callers that know it already.
    PTrackControlAlignView(const Veltraxon::Rect& frame, int32 attachment, int32 rowHeight);
    PTrackControlAlignView(const PTrackControlAlignView& other);
    PTrackControlAlignView& operator=(const PTrackControlAlignView&) = delete;

    // Children go into the container.
    bool addView(UView* view) override;
    bool removeView(UView* view) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    bool setChildFrame(UView* child, const Veltraxon::Rect& frame, bool redraw) override;

    // Lower than a row: the container keeps the row's height, centred (so
    // its top is 0 or negative); else it fills the view.
    void layout();

    UView* getContainer() const { return container; }
    int32 getRowHeight() const { return rowHeight; }

private:
    void setUp(int32 attachment);

    UView* container = nullptr;
    int32 rowHeight = 0;
};

class UVuBarScale : public UBarScale
{
    CM_DECLARE_CLASS(UVuBarScale, UBarScale)

    UVuBarScale() = default;
    UVuBarScale(const Veltraxon::Rect& frame, int32 style, DrawProc proc, UValue* value, UValue* maximum)
        : UBarScale(frame, style, proc, value, maximum)
    {
    }
    UVuBarScale(const UVuBarScale& other) = default;

    // The float level behind the value (through a proxy) on the meter
    // scale; 0 for a value that is not a float value.
    float getLevel() override;
    float getMaximumLevel() override;

    static float scaledLevel(UValue* value);
};
