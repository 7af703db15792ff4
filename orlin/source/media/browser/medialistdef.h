#pragma once
// The definition of one media list view: the matrix view asks it how a cell
// of a medium looks (the column's attribute handler draws it), what a click
// on a cell does, how wide a column wants to be and where scrolling stops.
// Clicks are classified by their timing against the last click in the same
// column: a quick second click belongs to a double click, a slower one on
// the same row edits the cell in place, a very slow one on the name only
// announces the selection again, and holding the button on a name starts a
// drag. The times are the GUI controller's clock masked to 31 bits and their
// difference is taken modulo 2^31, so the wrap every 24.8 days does not turn
// a click into a double click.

#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uscrollbar.h"

class FViewNode;
class UBitmapFont;

namespace WzMedia
{

class MediaListController;

class MediaListDef : public UMatrixDef, public IColumnWidth, public IScrollSnapper
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaListDef, UMatrixDef)
    // A plain definition of the same list and click state (also for the
    // bitmap-font variant), not attached to a view.
    CmObject* clone() const override { return new MediaListDef(*this); }

public:
    // Clicks on the same cell this close together belong to a double click.
    static constexpr int32 kDoubleClickTime = 300;
    // A repeated click on a name this late re-announces the selection.
    static constexpr int32 kSlowRepeatTime = 1500;
    // The last click row after all rows were selected: any row counts.
    static constexpr int32 kAllRowsSelected = -2;

    // Holds the controller.
    MediaListDef(MediaListController* controller, int32 listNumber);
    MediaListDef& operator=(const MediaListDef&) = delete;
    ~MediaListDef() override;

    // "editDone": the selection's changed attributes are written. Never
    // handled, so the edit's other listeners hear it too.
    bool notify(FMessage& message) override;
    bool viewAttached() override;
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    // A click, a double click, or Return/Enter on the focus cell.
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;
    void updateColors() override;
    bool rowSelected(int32 row) override;
    bool rowDeselected(int32 row) override;
    void allSelected() override;
    void selectionCleared() override;
    // Return and Enter mark the next cell action as the keyboard's (they
    // stay the view's).
    bool keyDown(const UKeyCode& key) override;
    void beginDraw() override;

    // IColumnWidth: the widest cell of the column's attribute, else its
    // default width; -1 without a list or a handler.
    int32 getColumnWidth(int32 column) override;
    // IScrollSnapper: to a row boundary (1 down, 2 up, 0 the nearer).
    int32 snap(int32 position, int32 mode) override;

    // Applies the skin's colours of the media list.
    void initColors();

    MediaListController* getController() const { return controller; }
    int32 getListNumber() const { return listNumber; }
    // While set, selection callbacks are not mirrored to the other lists.
    void setUpdating(bool state) { updating = state; }
    bool isUpdating() const { return updating; }
    int32 getLastClickRow() const { return lastClickRow; }
    int32 getLastClickColumn() const { return lastClickColumn; }

    // The clock the click timing reads, with the top bit cleared: the
    // server's time of the press being handled, so that clicks handled late
    // are timed as they were made; else the GUI controller's milliseconds.
    // `server` tells which.
    static int32 clickClock(bool& server);
    // `now - then` modulo 2^31 for two clock readings.
    static int32 elapsedSince(int32 then, int32 now);

protected:
    // Holds the controller too.
    MediaListDef(const MediaListDef& other);

    enum class Click
    {
        kFirst,
        kSecond,
        kSlowRepeat,
    };
    // The timing of a click on (column, row), remembering it when it starts
    // a new sequence.
    Click classify(int32 column, int32 row, bool onName);
    bool openSelection();
    bool editCell(const URect& cell, int32 column, int32 row);

private:
    MediaListController* controller;
    int32 listNumber;
    bool keyAction = false;
    bool updating = false;
    bool colorsApplied = false;
    bool clickRemembered = false;
    bool lastClickOnServerClock = false;
    int32 lastClickTime = 0;
    int32 lastClickRow = -1;
    int32 lastClickColumn = -1;
};

// The list drawn in the skin's bitmap fonts: normal, selected, bold normal,
// bold selected. It keeps its base's identity, and its clone is a plain
// definition.
class MediaListBitmapDef : public MediaListDef
{
public:
    enum Font : int32
    {
        kNormal = 0,
        kSelected,
        kBoldNormal,
        kBoldSelected,
        kFontCount,
    };
    // The text drawn in a bold cell starts this far right of its icon's corner.
    static constexpr int32 kIconSpace = 20;

    using MediaListDef::MediaListDef;
    ~MediaListBitmapDef() override;

    // Takes the fonts that the description's "bfontNormal", "bfontSelect",
    // "bfontBoldNormal" and "bfontBoldSelect" name; true only when the
    // description has all four.
    bool init(FViewNode* node);
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    // The height of the bold normal font when bold, else of the normal one.
    int32 textHeight(int32 lineKind, bool bold);
    // Texts are measured in the fonts they are drawn in (the bold normal font
    // when bold, else the normal one), not in the scheme's: a column's
    // handler lays out by this (the rating's stars); 0 without the font.
    int32 getTextWidth(const char16* text, bool bold) override;

    UBitmapFont* getFont(Font which) const { return fonts[which]; }

private:
    void releaseFonts();

    UBitmapFont* fonts[kFontCount] = {};
};

} // namespace WzMedia
