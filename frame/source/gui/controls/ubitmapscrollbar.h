#pragma once
// A scroll bar drawn from the bitmaps of a skin's collection: two arrows
// (each holding its normal and pressed state), a track and a thumb of two
// caps and a middle piece. It steps its value by lines and pages with
// auto-repeat (once at once, again after 500 ms, then every 20 ms), lets the
// thumb be dragged, tells its window when scrolling starts and ends, and
// answers the wheel. Paging stops under the mouse and the thumb follows it
// from there.
//
// A collection shorter than the bar expects draws nothing for the missing
// pieces and counts their sizes as 0; the bar still scrolls.

#include "gui/controls/ucontrol.h"

class UBitmap;
class UBitmapCollection;
class UDrawPort;

class UBitmapScrollBar : public UControl
{
    CM_DECLARE_CLASS(UBitmapScrollBar, UControl)

    // Style bits.
    static constexpr int32 kVertical = 0x1;
    static constexpr int32 kEndPieces = 0x2;
    static constexpr int32 kTrackUnderThumb = 0x4;
    static constexpr int32 kNoArrows = 0x8;

    // Pressed parts.
    enum Part : int32
    {
        kNone = 0,
        kDecrementArrow = 1,
        kIncrementArrow = 2,
        kPageDecrement = 3,
        kPageIncrement = 4,
        kThumb = 5,
    };
    static constexpr int64 kFirstRepeat = 500;
    static constexpr int64 kRepeat = 20;

    // Without a value a scroll value of its own is bound. Takes a reference
    // to the collection.
    UBitmapScrollBar(const Veltraxon::Rect& frame, UBitmapCollection* bitmaps, int32 style, UValue* value,
                     bool stretch, int32 minThumbMiddle, int32 transferMode);
    UBitmapScrollBar();
    UBitmapScrollBar(const UBitmapScrollBar& other);
    UBitmapScrollBar& operator=(const UBitmapScrollBar&) = delete;
    ~UBitmapScrollBar() override;

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    URect& updateSizeRect(URect& out) override;

    // Operations in slot order.
    virtual int32 getRange();
    virtual int32 getStyle() { return style; }

    // Draws the bar through `port`.
    void drawInto(UDrawPort& port, const Veltraxon::Rect& update);
    // The thumb for the value now; the whole view when there is no room.
    Veltraxon::Rect getThumbRect();

    bool hasNoRoom() const { return noRoom; }
    bool isCompressed() const { return compressed; }
    int32 getTrackLength() const { return trackLength; }
    int32 getThumbLength() const { return thumbLength; }
    int32 getCapLength() const { return capLength; }
    int32 getThickness() const { return thickness; }
    int32 getLineStep() const { return lineStep; }
    int32 getPageStep() const { return pageStep; }
    int32 getPressedPart() const { return pressedPart; }

private:
    UBitmap* piece(int32 index) const;
    int32 barLength() const;
    void drawArrow(UDrawPort& port, const Veltraxon::Rect& r, bool decrement);
    void drawTrack(UDrawPort& port, const Veltraxon::Rect& thumb, bool before, bool whole);
    void drawThumb(UDrawPort& port, const Veltraxon::Rect& thumb);
    void drawPiece(UDrawPort& port, UBitmap* bitmap, const Veltraxon::Rect& r);

    bool tile = false;
    bool noRoom = false;
    bool compressed = false;
    bool vertical = false;
    int32 trackLength = 1;
    int32 minThumbMiddle = 0;
    int32 transferMode = 4;
    int32 pressedPart = kNone;
    UBitmapCollection* bitmapCollection = nullptr;
    int32 range = 1;
    int32 lineStep = 1;
    int32 pageStep = 5;
    int32 thumbLength = 0;
    int16 capLength = 0;
    int16 thickness = 0;
    int32 style = 0;
};
