#pragma once
// The chain display of the play-order page: the current chain as a row of
// letters, one per step, inside a horizontal scroll view whose value counts
// cells. It marks the step playback starts from ("activeZone"), shows the
// caret ("insertPosition") as two triangles between letters, takes clicks,
// caret tracking, letter drags and drops of ranges, and keeps the playing
// letter in sight while the transport runs, pausing that for three seconds
// after the user touched it.
//
// Twenty-five cells fill the visible width: a cell is the enclosing view's
// width / 25 pixels (none when that is 0; then no x names a cell).

#include "gui/controls/ucontrol.h"

class PPlayOrderController;
class UBitmap;
class UBitmapFont;
class UDrawPort;
class UTimer;

class PPlayOrderStringControl : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(PPlayOrderStringControl, UControl)

public:
    static constexpr int32 kVisibleCells = 25;
    static constexpr uint32 kFollowPauseMilliseconds = 3000;

    // Bound to the chain text; holds and watches the other two values.
    PPlayOrderStringControl(const Veltraxon::Rect& frame, const char16* title, UValue* activeZone,
                            UValue* string, UValue* insertPosition);
    PPlayOrderStringControl(const PPlayOrderStringControl&) = delete;
    PPlayOrderStringControl& operator=(const PPlayOrderStringControl&) = delete;
    ~PPlayOrderStringControl() override;
    CmObject* clone() const override { return nullptr; }

    // The enclosing scroll view's horizontal value; held and watched.
    void setScrollValue(UValue* value);
    UValue* getScrollValue() const { return scrollValue; }
    // The content spans at least the visible width, and 9 pixels more when
    // it is wider, so the last letter clears the edge.
    void setContentWidth(int32 width);
    // Keeps the cell inside the visible cells: one to the left of sight
    // shows as the seventh cell, one to the right as the twentieth.
    void scrollCellIntoView(int32 cell);
    int32 getCellWidth() const;
    bool isFollowPaused() const { return interacting; }
    bool isFollowTimerRunning() const { return followTimer != nullptr; }
    int32 getDraggedCell() const { return draggedCell; }

    // Drawing and geometry, in slot order. Letters outside `area` (local
    // coordinates) are passed over: a long chain draws only what shows.
    virtual bool drawLetters(UDrawPort& port, const Veltraxon::Rect& area);
    virtual void drawInsertMarker(UDrawPort& port, int32 boundary);
    virtual bool isInLetterBand(const Veltraxon::Point& where);
    // The nearest cell boundary.
    virtual int32 insertIndexAt(int32 x);
    // The 1-based cell under x; 0 when there are no cells.
    virtual int32 cellIndexAt(int32 x);

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    // "Timer": following resumes.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& area) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseUp(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode&) override { return false; }
    void onFocusIn() override;
    void onFocusOut() override;
    void onIdle(int64 time) override;
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* pack) override;
    bool onDragOver(const Veltraxon::Point& where, UDragPack* pack) override;
    int32 onDrop(const Veltraxon::Point& where, UDragPack* pack) override;

    // Whether a pack carries ranges: one selection list starting with a
    // range, or a transfer matrix whose arranger track holds one.
    static bool acceptsPack(UDragPack* pack);

protected:
    UValue* getActiveZone() const { return activeZone; }
    UValue* getInsertPosition() const { return insertPosition; }
    const char16* chainText() const;
    int32 letterCount() const;
    // The caret's owner, when it is the pad controller.
    PPlayOrderController* owner() const;

private:
    bool overText(const Veltraxon::Point& where);
    void moveCaretTo(int32 boundary);
    void trackCaret(const Veltraxon::Point& where);
    void startDrag(const Veltraxon::Point& where);
    void restartFollowTimer();
    void stopFollowTimer();
    void redrawAll();

    UValue* activeZone = nullptr;     // held
    UValue* insertPosition = nullptr; // held
    UValue* scrollValue = nullptr;    // held
    UTimer* followTimer = nullptr;
    int32 draggedCell = -1;
    int32 dragStartX = 0;
    bool interacting = false;
    bool clickPending = false;
};

// The same display drawn with three bitmap fonts and a line bitmap of the
// skin. Its letters start at (17, 17) and its cells are found 4 pixels to the
// right of the plain display's.
class PPlayOrderBitmapStringControl : public PPlayOrderStringControl
{
    CM_DECLARE_CLASS_IDENTITY(PPlayOrderBitmapStringControl, PPlayOrderStringControl)

public:
    using PPlayOrderStringControl::PPlayOrderStringControl;
    ~PPlayOrderBitmapStringControl() override;

    // Each held; all four are set by the creator.
    void setResources(UBitmapFont* normal, UBitmapFont* dimmed, UBitmapFont* active, UBitmap* line);

    bool drawLetters(UDrawPort& port, const Veltraxon::Rect& area) override;
    void drawInsertMarker(UDrawPort& port, int32 boundary) override;
    bool isInLetterBand(const Veltraxon::Point& where) override;
    int32 insertIndexAt(int32 x) override;
    int32 cellIndexAt(int32 x) override;

private:
    UBitmapFont* normalFont = nullptr;
    UBitmapFont* dimmedFont = nullptr;
    UBitmapFont* activeFont = nullptr;
    UBitmap* lineBitmap = nullptr;
};
