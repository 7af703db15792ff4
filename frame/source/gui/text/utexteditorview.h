#pragma once
// The multi-line text editor control, bound to a text editor value. Its
// text engine holds the live text; the view copies the buffer's text in
// when it is attached or the value changes, and back when asked (storing,
// focus-out or removal, as its style says). The text is drawn inside a
// scroll view: wrapped at the view's width with style 0x2, otherwise in
// lines of unlimited width with a horizontal bar.

#include "base/strings/vstring.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/ufont.h"
#include "gui/text/utexteditorbuffer.h"
#include "gui/text/utextengine.h"

#include <string>
#include <utility>
#include <vector>

class UScrollView;
class UKeyCode;

class UTextEditorView : public UControl, public UTextEditorBuffer::View
{
    CM_DECLARE_CLASS_IDENTITY(UTextEditorView, UControl)

    static constexpr int32 kFramed = 0x1;
    static constexpr int32 kWrap = 0x2;
    static constexpr int32 kWriteBackOnRemove = 0x4;
    static constexpr int32 kWriteBackOnFocusOut = 0x8;
    static constexpr int32 kSpellCheck = 0x10; // accepted without effect
    static constexpr int32 kNormalBars = 0x20;
    static constexpr int32 kTypingNotice = 0x40;

    // A value around the buffer (a new one when null).
    UTextEditorView(const Veltraxon::Rect& frame, UTextEditorBuffer* buffer, int32 style);
    // The given value, or a new text editor value when null.
    UTextEditorView(const Veltraxon::Rect& frame, UValue* value, int32 style);
    UTextEditorView(const Veltraxon::Rect& frame, int32 style);
    UTextEditorView(const UTextEditorView& other);
    UTextEditorView& operator=(const UTextEditorView&) = delete;
    ~UTextEditorView() override;
    CmObject* clone() const override { return new UTextEditorView(*this); }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect&) override { return true; }
    bool onKeyDown(const UKeyCode& key) override;
    void onFocusIn() override;
    void onFocusOut() override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    bool removed(UView* parent) override;
    bool attached(UView* parent) override;

    // The buffer's view.
    void setText(const void* text, int32 length, bool wide) override;
    // Switches the buffer to UTF-16 first, so that its stored text keeps
    // every character.
    void readInto(UTextEditorBuffer& buffer) override;
    int32 getSelectionStart() override { return engine.getSelectionStart(); }

    void setCaret(int32 offset) { setSelection(offset, offset); }
    void setSelection(int32 start, int32 end);
    int32 getSelection(int32& start, int32& end);
    void copySelectionInto(UTextEditorBuffer& buffer);
    void setColor(const UColor& newColor) { color = newColor; }
    void setFont(const UFont& newFont);
    UTextEditorBuffer* getBuffer() const;
    bool setBuffer(UTextEditorBuffer* buffer, bool writeBackFirst);
    void updateFromValue();
    void writeBackToValue();
    // Searches after the current selection (at the caret without one); a
    // match is selected.
    bool findText();
    bool findTextWith(const char16* text, int32 flags);
    static void registerCommand(const char8* category, const char8* name);

    int32 getStyle() const { return style; }
    const UTextEngine& getEngine() const { return engine; }
    UScrollView* getScrollView() const { return scrollView; }
    const UFont& getFont() const { return font; }
    // The font the text is laid out and drawn with: the engine's attributes,
    // its face as pango has it.
    const UFont& getTextFont() const { return textFont; }
    // A font's style bits as the engine's face bits (0x08 maps to nothing).
    static uint8 faceOfStyle(int16 fontStyle);
    const UColor& getColor() const { return color; }
    // The lines as drawn: start and length in the text.
    const std::vector<std::pair<int32, int32>>& getLines() const { return lines; }
    int32 getLineHeight() const;
    // The text offset nearest a point of the scrolled text (the scroll
    // view's content coordinates), at a character boundary.
    int32 offsetAt(const Veltraxon::Point& where) const;
    // Where the caret is drawn in the scrolled text; empty with a selection.
    Veltraxon::Rect getCaretRect() const;

private:
    class Content;
    void initView();
    // The font as the engine's attributes for the whole text, and the text
    // font made from them.
    void applyFont();
    void layoutLines();
    // The edit commands of the menu and their keys.
    bool doEditCommand(const char* name);
    void textChanged();
    // The arrow keys: the caret to `offset`, or with `extend` the moving end
    // of the selection, the other end staying where it was.
    void moveCaretTo(int32 offset, bool extend);
    int32 caretOffset() const;
    // The offset one drawn line up (-1) or down (1) from the caret, at the
    // same column where that line is long enough.
    int32 offsetOnNeighbourLine(int32 direction) const;

    int32 style = 0;
    Veltraxon::String findString;
    int32 findFlags = 0;
    UFont font;
    UFont textFont;
    UColor color;
    UTextEngine engine;
    UScrollView* scrollView = nullptr;
    Content* content = nullptr;
    std::vector<std::pair<int32, int32>> lines;
    // Whether the caret is the selection's start (it moved back last).
    bool caretAtStart = false;
};
