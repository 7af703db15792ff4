#pragma once
// The text engine of the multi-line editor: one UTF-16 document with a
// selection and an undo stack. Edits replace the selection; each edit is
// one step that undo takes back and redo does again. The search runs with
// ICU's collation-based string search, ignoring case unless asked, and for
// whole words only on word boundaries. Font, size, colour and face are
// attributes of the whole text; the face maps onto what pango lays out.

#include "base/object/ftypes.h"
#include "platform/fonts/textlayout.h"

#include <string>
#include <vector>

class UTextEngine
{
public:
    static constexpr int32 kMatchCase = 0x1;
    static constexpr int32 kWholeWord = 0x2;

    // The face bits of the whole text.
    static constexpr uint8 kFaceBold = 0x01;
    static constexpr uint8 kFaceItalic = 0x02;
    static constexpr uint8 kFaceUnderline = 0x04;
    static constexpr uint8 kFaceOutline = 0x08;
    static constexpr uint8 kFaceShadow = 0x10;
    static constexpr uint8 kFaceCondensed = 0x20;
    static constexpr uint8 kFaceExtended = 0x40;

    struct Attributes
    {
        uint32 fontID = 0; // the font table's reference, 0 for none
        std::u16string fontName;
        int32 size = 12 << 16; // 16.16 fixed point
        uint16 red = 0, green = 0, blue = 0;
        uint8 face = 0;
        bool operator==(const Attributes&) const = default;
    };
    void setAttributes(const Attributes& newAttributes) { attributes = newAttributes; }
    const Attributes& getAttributes() const { return attributes; }
    // What pango is asked to lay the face out with. Outline and shadow have
    // no pango form: they draw plain.
    static Platform::TextStyle textStyleOf(uint8 face);

    // Replaces the whole text; the caret goes to 0 and the undo stack is
    // emptied (a new document, not an edit).
    void setText(const std::u16string& text);
    const std::u16string& getText() const { return text; }
    int32 length() const { return int32(text.size()); }

    // Clamped to the text and put in order.
    void setSelection(int32 start, int32 end);
    int32 getSelectionStart() const { return selectionStart; }
    int32 getSelectionEnd() const { return selectionEnd; }
    bool hasSelection() const { return selectionEnd > selectionStart; }
    std::u16string getSelectedText() const;

    // The selection becomes `replacement` (typing, paste); the caret follows
    // it. An edit that changes nothing makes no undo step.
    void replaceSelection(const std::u16string& replacement);
    // Typed text replaces the selection like `replaceSelection`, but a run
    // of typing at the caret is one undo step; moving the selection or any
    // other edit ends the run.
    void typeText(const std::u16string& typed);
    // Backspace: removes the selection, else the character before the caret.
    void deleteBackward();
    // Delete: removes the selection, else the character after the caret.
    void deleteForward();
    // Removes the selection; nothing without one.
    void clear();
    void selectAll() { setSelection(0, length()); }

    bool canUndo() const { return !undoSteps.empty(); }
    bool canRedo() const { return !redoSteps.empty(); }
    bool undo();
    bool redo();

    // Looks for `needle` from `from` to the end of the text; on a match
    // answers true and gives its range. An empty needle finds nothing.
    bool find(const std::u16string& needle, int32 flags, int32 from, int32& matchStart,
              int32& matchEnd) const;

private:
    struct Step
    {
        int32 at;
        std::u16string removed;
        std::u16string inserted;
        int32 selectionStart, selectionEnd; // before the edit
    };
    void apply(const Step& step, bool forward);

    std::u16string text;
    Attributes attributes;
    int32 selectionStart = 0;
    int32 selectionEnd = 0;
    std::vector<Step> undoSteps;
    std::vector<Step> redoSteps;
    bool typingRun = false;
};
