#pragma once
// The edit history dialog: the actions of a history as one list, the ones that
// can be redone above (the furthest redo at the top), the performed ones below
// (the oldest at the bottom), and a marker line between them. Moving the
// marker up redoes actions, moving it down undoes them, one action per row,
// through the history's own undo and redo, so documents change at once and the
// rows stay in step with the stacks.
//
// With R actions to redo and U to undo there are R + U rows: row r < R is the
// redo stack's element R - 1 - r, row r >= R the undo stack's element r - R.
// The marker position p is the last row above the marker (-1 to R + U - 1);
// the history's state is p = R - 1.
//
// The history opens the dialog through GActionProcessor::setHistoryDialog;
// the program's start-up installs `GActionStackDialog::run` there.

#include "gui/dialogs/umodaldialog.h"
#include "gui/views/umatrixview.h"

class CmStack;
class GAction;
class GActionProcessor;

class GActionStackDef : public UMatrixDef
{
    CM_DECLARE_CLASS_NO_RECORD(GActionStackDef, UMatrixDef)

    // Colours of performed and undone rows, and of the marker's pen.
    static constexpr int32 kPerformedColor = 4;
    static constexpr int32 kUndoneColor = 7;
    static constexpr int32 kMarkerColor = 18;
    static constexpr int32 kMarkerWidth = 2;

    // Nothing is held; the position starts at the history's state.
    GActionStackDef(GActionProcessor* history, const CmStack* undoStack, const CmStack* redoStack);
    GActionStackDef(const GActionStackDef& other) = default;

    // The row's action; null outside the stacks.
    GAction* getAction(int32 row) const;
    // Clamps to -1 .. rows - 1 and steps the history there (only while the
    // definition has a view with its row scale), then redraws the band
    // between the old and the new marker.
    void setPosition(int32 newPosition);
    // Follows the mouse while its button is held.
    void trackMarker();

    bool drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row) override;

    int32 getPosition() const { return position; }
    int32 countRows() const;
    GActionProcessor* getHistory() const { return history; }

private:
    void redrawBand(int32 oldPosition, int32 newPosition);

    int32 position = -1;
    GActionProcessor* history = nullptr;
    const CmStack* undoStack = nullptr;
    const CmStack* redoStack = nullptr;
};

// The history list: a matrix view whose presses move the marker and whose
// keys step it.
class UStackView : public UMatrixView
{
    CM_DECLARE_CLASS_IDENTITY(UStackView, UMatrixView)

    static constexpr int32 kPageRows = 10;

    using UMatrixView::UMatrixView;
    CmObject* clone() const override { return nullptr; }

    bool onMouseDown(const Veltraxon::Point& where) override;
    // End, Home, Up, Down, PgUp and PgDown; other keys are not handled.
    bool onKeyDown(const UKeyCode& key) override;
};

class GActionStackView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(GActionStackView, UView)

    static constexpr int32 kWidth = 350;
    static constexpr int32 kHeight = 320;
    static constexpr uint64 kListStyle = 27;
    static constexpr int32 kHeaderHeight = 16;

    GActionStackView(GActionProcessor* history, const CmStack* undoStack, const CmStack* redoStack);
    GActionStackView(const GActionStackView&) = delete;
    CmObject* clone() const override { return nullptr; }

    GActionStackDef* getDefinition() const { return def; }
    UStackView* getList() const { return list; }

private:
    GActionStackDef* def = nullptr; // adopted by the list
    UStackView* list = nullptr;
};

class GActionStackDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(GActionStackDialog, UModalDialog)

    GActionStackDialog(GActionProcessor* history, const CmStack* undoStack, const CmStack* redoStack);
    GActionStackDialog(const GActionStackDialog&) = delete;
    // Clears the closing switch the dialog set.
    ~GActionStackDialog() override;
    CmObject* clone() const override { return nullptr; }

    // The OK button (a value with tag 1) closes the dialog.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // The "History" command of "Edit" closes the dialog.
    bool notify(FMessage& message) override;
    using CmObject::notify;

    GActionStackView* getStackView() const { return stackView; }
    GActionProcessor* getHistory() const { return history; }
    const CmStack* getUndoStack() const { return undoStack; }
    const CmStack* getRedoStack() const { return redoStack; }

    // What the history opens: the dialog on its stacks, run modally.
    static void run(GActionProcessor& history);
    // Installs `run` behind GActionProcessor::setHistoryDialog.
    static void install();

private:
    GActionProcessor* history;
    const CmStack* undoStack;
    const CmStack* redoStack;
    GActionStackView* stackView = nullptr;
};
