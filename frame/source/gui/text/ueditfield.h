#pragma once
// The single-line text field the edit cell places over a display while it
// edits: the text, the caret and the selection, typing, the edit commands
// (undo, redo, cut, copy, paste, select all) and masking for passwords. It is
// no view: the display that owns the cell draws it in its field and hands it
// its keys and clicks. Positions are in 16-bit units and never split a
// surrogate pair.

#include "base/object/ftypes.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"

#include <string>
#include <utility>
#include <vector>

class UDrawPort;
class UKeyCode;

class UEditField
{
public:
    // The character a masked field shows for each character.
    static constexpr char16 kMaskCharacter = u'*';

    UEditField() = default;

    // Replaces the whole text (not undoable); the caret goes to the end.
    void setText(const std::u16string& text);
    const std::u16string& getText() const { return text; }

    // A masked field shows kMaskCharacter for every character and never puts
    // its text on the clipboard.
    void setMasked(bool state) { masked = state; }
    bool isMasked() const { return masked; }

    // Selects from `start` to `end` (-1: the end of the text), clamped.
    void setSelection(int32 start, int32 end);
    void selectAll() { setSelection(0, -1); }
    int32 getSelectionStart() const { return anchor < caret ? anchor : caret; }
    int32 getSelectionEnd() const { return anchor < caret ? caret : anchor; }
    int32 getCaret() const { return caret; }
    bool hasSelection() const { return anchor != caret; }

    // Replaces the selection by `typed` (an undo step; consecutive typing is
    // one step).
    void insert(const std::u16string& typed);

    // The edit commands by their key-command names: "Undo", "Redo", "Cut",
    // "Copy", "Paste", "Delete", "Select All". False for other names, and
    // for Copy and Cut in a masked field.
    bool doCommand(const char* name);
    // The edit command a key stands for in the standard bindings (Command+Z
    // "Undo", Command+Shift+Z and Command+Y "Redo", Command+X, C, V, A), or
    // null.
    static const char* standardCommandOf(const UKeyCode& key);
    bool canUndo() const { return !undoStack.empty(); }
    bool canRedo() const { return !redoStack.empty(); }

    // Typing and caret keys: characters, Space, the number pad, Backspace,
    // Del, Left, Right, Home, End (Shift extends the selection), and the
    // standard edit commands. False for any other key.
    bool handleKey(const UKeyCode& key);

    // What the field shows: the text, or the mask.
    std::u16string getShownText() const;

    // Layout in the field's rectangle: the shown text starts at the left
    // edge plus kInset, centred or right-aligned by `alignment` (1 left,
    // 2 right, else centred) when it fits.
    static constexpr int32 kInset = 2;
    void setLook(const UFont& font, const UBrush& brush, int32 alignment);
    void setRect(const URect& rect) { area = rect; }
    const URect& getRect() const { return area; }
    // The x of a position's caret, and the position nearest an x
    // (hit-testing), in the text as shown: right-to-left runs stand in their
    // visual order, and Left and Right move the caret on screen.
    int32 xOfIndex(int32 index);
    int32 indexAtX(int32 x);
    // The selection as x spans, left to right: a selection across runs of
    // both directions shows as several.
    std::vector<std::pair<int32, int32>> getSelectionSpans();
    // A click puts the caret (with Shift it extends the selection); a drag
    // extends it.
    void click(int32 x, bool extend);
    void drag(int32 x);

    void draw(UDrawPort& port);

private:
    struct State
    {
        std::u16string text;
        int32 caret;
        int32 anchor;
    };
    void pushUndo(bool typing);
    void replaceSelection(const std::u16string& with, bool typing);
    int32 previousPosition(int32 index) const;
    int32 nextPosition(int32 index) const;
    int32 visualNeighbour(int32 index, int32 direction);
    int32 textIndexOfShown(int32 shown) const;
    void moveCaret(int32 to, bool extend);
    int32 textStartX();
    bool copySelection();
    bool paste();

    std::u16string text;
    int32 caret = 0;
    int32 anchor = 0;
    bool masked = false;
    bool typingRun = false;
    std::vector<State> undoStack;
    std::vector<State> redoStack;
    UFont font;
    UBrush brush;
    int32 alignment = 1;
    URect area;
};
