#pragma once
// The text display whose text can be typed in place, the edit cell that does
// the editing for it (and for the value boxes and the time display), and the
// password display that never shows its text.
//
// While the display has the keyboard focus the cell places an edit field
// over the value field; typed text goes into the bound value when editing
// ends (or at every key stroke with the live flag). At most one cell edits at
// a time: a cell that begins to edit first ends the edit that is open.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "gui/graphics/upen.h"
#include "gui/text/ueditfield.h"
#include "gui/text/utextdisplay.h"

#include <memory>

class UKeyCode;
class UValue;

class UTextEditCell : public CmObject
{
    CM_DECLARE_CLASS(UTextEditCell, CmObject)

    // cellFlags.
    static constexpr uint32 kKeepFocus = 0x1;
    static constexpr uint32 kPassword = 0x2;
    static constexpr uint32 kEnding = 0x4;
    static constexpr uint32 kLive = 0x8;
    static constexpr uint32 kResendUnchanged = 0x10;
    static constexpr uint32 kCloseWindow = 0x20;

    explicit UTextEditCell(UTextDisplay* owner = nullptr, UValue* value = nullptr);
    // Copies every field but the open edit.
    UTextEditCell(const UTextEditCell& other);
    UTextEditCell& operator=(const UTextEditCell&) = delete;
    ~UTextEditCell() override;

    void setOwner(UTextDisplay* display) { owner = display; }
    void setValue(UValue* newValue) { value = newValue; }
    UValue* getValue() const { return value; }

    void beginEdit(const UFont& font, const UBrush& brush, int32 alignment);
    void endEdit();
    bool isEditing() const { return field != nullptr; }
    // While editing the text replaces the field's; else the value parses it
    // and the cell keeps the value's own text.
    void setText(const Veltraxon::String& newText);
    // The field's text while editing, else the cell's.
    void getText(Veltraxon::String& out) const;
    const Veltraxon::String& getCellText() const { return text; }
    // The value's text into the cell.
    void syncFromValue();
    bool handleKey(const UKeyCode& key);
    void onKeyUp(const UKeyCode& key);
    void commitIfLive();
    bool notify(FMessage& message) override;
    void invalidateControl();
    // end -1: to the end of the text. Nothing while not editing.
    void setSelection(int32 start, int32 end);
    bool isFull() const;
    void clipToMaxLength();
    void setMaxLength(int32 length) { maxLength = length; }
    int32 getMaxLength() const { return maxLength; }

    uint32 getFlags() const { return cellFlags; }
    void setFlags(uint32 flags) { cellFlags = flags; }
    void changeFlag(uint32 bit, bool state) { cellFlags = state ? (cellFlags | bit) : (cellFlags & ~bit); }
    const UBrush& getControlBrush() const { return controlBrush; }
    // The field while editing, else null.
    UEditField* getField() const { return field.get(); }
    // The cell that edits now, or null.
    static UTextEditCell* getOpenCell();

private:
    void handFocusOn();
    void closeWindowLater();
    std::u16string fieldText() const;

    UTextDisplay* owner = nullptr;
    UValue* value = nullptr;
    UBrush controlBrush;
    std::unique_ptr<UEditField> field;
    uint32 cellFlags = 0;
    Veltraxon::String text;
    int32 maxLength = -1;
    bool endedByReturn = false;
};

class UTextEdit : public UTextDisplay
{
    CM_DECLARE_CLASS(UTextEdit, UTextDisplay)

    // Style bits of their own (with those of the display).
    static constexpr int32 kKeepFocus = 0x100;
    static constexpr int32 kNoFocusStop = 0x800;
    static constexpr int32 kLive = 0x8000;
    static constexpr int32 kResendUnchanged = 0x10000;
    static constexpr int32 kCloseWindow = 0x20000;

    // The value field takes `fieldWidth` pixels of the rectangle beside the
    // title. Without a value the display makes a text value of its own.
    UTextEdit(const Veltraxon::Rect& frame, int32 style, UValue* value, const char16* title,
              int32 fieldWidth);
    // Over a new text value holding `text`.
    UTextEdit(const Veltraxon::Rect& frame, int32 style, const Veltraxon::String& text, const char16* title,
              int32 fieldWidth);
    UTextEdit();
    UTextEdit(const UTextEdit& other);
    ~UTextEdit() override;

    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    // With the button held over the editing field, the selection follows.
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode& key) override;
    void onFocusIn() override;
    void onFocusOut() override;
    void onIdle(int64) override {}
    bool parentMoved() override;
    bool removed(UView* parent) override;
    bool attached(UView* parent) override;
    void setValue(UValue* value) override;
    bool isValueEditable() override { return true; }
    void setStyle(int32 newStyle) override;
    void getText(Veltraxon::String& out) override;
    void setText(const Veltraxon::String& text) override;

    const Veltraxon::String& getEditText() const { return cell.getCellText(); }
    void setSelection(int32 start, int32 end) { cell.setSelection(start, end); }
    UTextEditCell& getCell() { return cell; }
    bool isEditing() const { return cell.isEditing(); }
    // Whether the characters are shown hidden (kept for its callers).
    virtual bool isHidden() const { return false; }
    // The listener that hears the changes of the value (it becomes the
    // value's dependent); not held. Null removes it.
    void setTarget(CmObject* listener);
    CmObject* getTarget() const { return target; }

private:
    void init();

    UTextEditCell cell;
    CmObject* target = nullptr;
    // Where the view stood in its window when the edit began: a move of the
    // window itself (a window manager placing a dialog) leaves it there and
    // keeps the edit with what is typed.
    Veltraxon::Point editOrigin;
};

class UPasswordDisplay : public UTextEdit
{
    CM_DECLARE_CLASS(UPasswordDisplay, UTextEdit)

    UPasswordDisplay(const Veltraxon::Rect& frame, int32 style, UValue* value, const char16* title,
                     int32 fieldWidth);
    UPasswordDisplay(const Veltraxon::Rect& frame, int32 style, const Veltraxon::String& text,
                     const char16* title, int32 fieldWidth);
    UPasswordDisplay() = default;
    UPasswordDisplay(const UPasswordDisplay& other) = default;

    // With style 0x8000 every character reads as "*".
    void getText(Veltraxon::String& out) override;
    // Draws the masked text.
    void drawText(UDrawPort& port, const URect& rect) override;
    // The tool tip of style 0x1000 shows the masked text, never the clear one.
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool isHidden() const override { return true; }
};
