/*
 * Runs a multi-line text control in which a text engine holds the live text and selection, and a
 * table of drawn lines maps text offsets to rows. Keys, menu commands and mouse presses change the
 * engine. Text changes then rebuild the line table before the next draw, while selection changes
 * only ask for a redraw. Text comes in from the control's value or its buffer and goes back only
 * on an explicit write-back. A nested content view inside a scroll view paints the rows and turns
 * mouse positions into offsets.
 */
#include "gui/text/utexteditorview.h"

#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uscrollview.h"
#include "gui/windows/uclipboard.h"
#include "platform/fonts/textlayout.h"

#include <algorithm>

namespace
{

// One list shared by all editors in the process. As a function-local static it is built at first
// use, so a command can be registered during static initialisation in another source file.
std::vector<std::pair<std::string, std::string>>& textEditorCommands()
{
    static std::vector<std::pair<std::string, std::string>> commands;
    return commands;
}

// Only asks whether the key is among the bindings of this command; nothing is run here.
bool textEditorKeyBound(const char8* category, const char8* name, const UKeyCode& key)
{
    std::vector<GKeyCommand*> bindings;
    GCommandManager::instance().findKeyCommands(category, name, bindings);
    for (GKeyCommand* binding : bindings)
        if (binding->getKey() == key) return true;
    return false;
}

// The cursor is created at the first call and the same pointer is handed out from then on.
UCursor* textEditorBeamCursor()
{
    constexpr int32 kTextEditorThemeBeam = 4;
    static UCursor* const beam = UCursor::createThemeCursor(kTextEditorThemeBeam);
    return beam;
}

// The binding test comes first, so a key that is not bound to this command never reaches
// handleKey() from here. A bound key that handleKey() turns down gives false, and onKeyDown() goes
// on with it.
bool textEditorRunsCommand(const char8* category, const char8* name, const UKeyCode& key)
{
    return textEditorKeyBound(category, name, key) && GCommandManager::instance().handleKey(key);
}

} // namespace

// The scrolled text: its lines as the editor laid them out.
class UTextEditorView::Content : public UView
{
public:
    // `editor` is a plain back pointer and is not owned: this view sits inside that editor's
    // scroll view.
    Content(const Veltraxon::Rect& frame, UTextEditorView* editor) : UView(frame), editor(editor) {}
    // Width of the text between two absolute offsets, `to` excluded. An empty or reversed range
    // gives 0, which keeps the substr() length from turning negative and wrapping round.
    int32 widthOf(const std::u16string& text, int32 from, int32 to) const
    {
        if (to <= from) return 0;
        UFont measuring(editor->textFont);
        return measuring.getStringWidth(text.substr(size_t(from), size_t(to - from)).c_str());
    }
    bool draw(const Veltraxon::Rect& update) override
    {
        UDrawPort port(this);
        port.setBrush(UBrush(editor->color));
        port.fillRect(update);
        port.setFont(editor->textFont);
        const std::u16string& text = editor->engine.getText();
        const int32 h = editor->getLineHeight();
        const int32 selectionStart = editor->engine.getSelectionStart();
        const int32 selectionEnd = editor->engine.getSelectionEnd();
        // The caret and the selection highlight exclude each other: with a selection the caret is
        // not drawn at all.
        const bool caret = !editor->engine.hasSelection() && editor->isFocusView();
        int32 y = 0;
        for (const auto& [start, count] : editor->lines)
        {
            // Rows outside the update rectangle are skipped, but `y` still advances below, so the
            // later rows keep their place.
            if (y + h >= update.top && y <= update.bottom)
            {
                // Cuts the selection down to this line. With a line at 10 of length 5 and a
                // selection from 12 to 20, `from` is 12 and `to` is 15; a line outside the
                // selection gets `from` >= `to` and no highlight.
                const int32 from = std::max(selectionStart, start), to = std::min(selectionEnd, start + count);
                if (from < to)
                {
                    const int32 left = 2 + widthOf(text, start, from), right = 2 + widthOf(text, start, to);
                    port.setBrush(UBrush(UColor(uint32(0xB4D5FE))));
                    // Filled before the string is drawn, so that the text lies on top of the
                    // highlight.
                    port.fillRect(Veltraxon::Rect(left, y, right, y + h));
                }
                if (count > 0)
                {
                    const std::u16string line = text.substr(size_t(start), size_t(count));
                    port.drawStringAt(line.c_str(), Veltraxon::Point(2, y + editor->textFont.getSize()));
                }
            }
            y += h;
        }
        if (caret)
        {
            const Veltraxon::Rect at = editor->getCaretRect();
            port.setBrush(UBrush(UColor(0)));
            // getCaretRect() answers with an empty rectangle when it finds no place for the caret.
            if (at.getWidth() > 0) port.fillRect(at);
        }
        return true;
    }
    // A press places the caret (Shift extends the selection); moving with
    // the button held after a press here selects from where it went down.
    bool onMouseDown(const Veltraxon::Point& where) override
    {
        if (UController::instance().getClickButtons() != 1) return false;
        dragging = true;
        editor->moveCaretTo(editor->offsetAt(where),
                            (UController::instance().getModifiers() & UKeyCode::kShift) != 0);
        return true;
    }
    bool onMouseMove(const Veltraxon::Point& where) override
    {
        // Set on each move, before the drag test, so the cursor also changes when no button is
        // down.
        UController::instance().setCursor(textEditorBeamCursor(), editor);
        if (!dragging) return true;
        // A release may have happened without onMouseUp() reaching this view, for instance outside
        // it. Looking at the button itself ends such a drag instead of letting it follow a free
        // mouse.
        if (!(UController::instance().getMouseButtons() & 1))
            dragging = false;
        else
            dragTo(where);
        return true;
    }
    // The window has let go of the button already.
    bool onMouseUp(const Veltraxon::Point& where) override
    {
        // Because the button state no longer shows the press, this calls dragTo() directly; going
        // through onMouseMove() would drop the last stretch of the drag.
        if (dragging) dragTo(where);
        dragging = false;
        return true;
    }
    // A drag that left the text and comes back goes on.
    bool onMouseEnter(const Veltraxon::Point& where) override { return onMouseMove(where); }
    bool onMouseLeave(const Veltraxon::Point&) override
    {
        // `dragging` stays set on purpose of the rule below onMouseUp(): only a release ends the
        // drag.
        UController::instance().setCursor(nullptr, editor);
        return true;
    }
    void dragTo(const Veltraxon::Point& where)
    {
        // Moves within the same character change nothing and cause no redraw.
        if (const int32 offset = editor->offsetAt(where); offset != editor->caretOffset())
            editor->moveCaretTo(offset, true);
    }
    UTextEditorView* editor;
    // True from a press in this view until its release is seen.
    bool dragging = false;
};

UTextEditorView::UTextEditorView(const Veltraxon::Rect& frame, UTextEditorBuffer* buffer, int32 style)
    : UControl(frame, u"", nullptr), style(style)
{
    // The local reference is given up only after setValue() has received the value; releasing it
    // earlier could destroy the value before the control has it.
    UTextEditorValue* value = buffer ? new UTextEditorValue(buffer) : new UTextEditorValue;
    setValue(value);
    // Has to come before initView(), which asks the buffer whether its text is wide and picks the
    // pointer to read accordingly.
    if (buffer) buffer->detectUtf8();
    value->releaseRef();
    initView();
}

UTextEditorView::UTextEditorView(const Veltraxon::Rect& frame, UValue* given, int32 style)
    : UControl(frame, u"", nullptr), style(style)
{
    // A value of another kind is accepted too. It has no buffer, so initView() starts with an
    // empty text, and attached() later brings in the value's string form.
    if (given)
        setValue(given);
    else
    {
        auto* value = new UTextEditorValue;
        setValue(value);
        value->releaseRef();
    }
    initView();
}

// The cast picks the UValue constructor; a bare nullptr would fit the buffer constructor equally
// well and not compile.
UTextEditorView::UTextEditorView(const Veltraxon::Rect& frame, int32 style)
    : UTextEditorView(frame, static_cast<UValue*>(nullptr), style)
{
}

UTextEditorView::UTextEditorView(const UTextEditorView& other)
    : UControl(other), style(other.style), findString(other.findString), findFlags(other.findFlags),
      font(other.font), color(other.color)
{
    initView();
}

UTextEditorView::~UTextEditorView()
{
    // The controller and the buffer both keep a pointer to this view. Each is cleared only if it
    // still names this view, since another editor may have taken the place meanwhile.
    if (UController::instance().getEditView() == this) UController::instance().setEditView(nullptr);
    if (UTextEditorBuffer* buffer = getBuffer())
        if (buffer->getView() == this) buffer->setView(nullptr);
}

// Shared end of the constructors. The value must be set already, and the font has to be applied
// before any text is laid out, because the line table is measured with `textFont`.
void UTextEditorView::initView()
{
    // A size of 0 means that no font was given; a copied view keeps the font it was copied with.
    if (font.getSize() == 0) font = UFont(1, 12);
    applyFont();
    if (UScheme* scheme = UScheme::current()) color = scheme->getColor(28);
    if (UTextEditorBuffer* buffer = getBuffer()) buffer->setView(this);
    setWantsFocus(true);
    // Leaves a margin for the frame that draw() paints. A framed view of 200 by 100 gets a scroll
    // view from (2, 2) to (198, 98).
    const int32 inset = (style & kFramed) ? 2 : 0;
    const Veltraxon::Rect inside(inset, inset, getWidth() - inset, getHeight() - inset);
    content = new Content(Veltraxon::Rect(0, 0, inside.getWidth(), inside.getHeight()), this);
    // Wrapped lines are fitted to the view's width, so a horizontal bar is asked for only without
    // wrapping.
    const uint64 bars = (style & kWrap) ? UScrollView::kVerticalBar
                                        : (UScrollView::kVerticalBar | UScrollView::kHorizontalBar);
    scrollView = new UScrollView(inside, content, bars);
    scrollView->setAttachment(static_cast<uint16>(kAttachAll));
    addView(scrollView);
    // setText() lays out the lines itself. Without a buffer layoutLines() is called directly, so
    // that the table has its one empty line from the start.
    if (UTextEditorBuffer* buffer = getBuffer())
        setText(buffer->isWide() ? static_cast<const void*>(buffer->getText16())
                                 : static_cast<const void*>(buffer->getText8()),
                buffer->getLength(), buffer->isWide());
    else
        layoutLines();
}

// Font size plus 4, so a 12 point font gives rows of 16. The lower bound of 1 keeps the result at
// 5 or more, and offsetAt() can divide by it.
int32 UTextEditorView::getLineHeight() const
{
    return std::max(textFont.getSize(), 1) + 4;
}

// Translates bit by bit, because the two sets of bits are ordered differently. A style of 0x05
// becomes bold and underline together.
uint8 UTextEditorView::faceOfStyle(int16 fontStyle)
{
    static constexpr std::pair<int16, uint8> kFaces[] = {
        {0x01, UTextEngine::kFaceBold},      {0x02, UTextEngine::kFaceItalic},
        {0x04, UTextEngine::kFaceUnderline}, {0x80, UTextEngine::kFaceOutline},
        {0x40, UTextEngine::kFaceShadow},    {0x10, UTextEngine::kFaceCondensed},
        {0x20, UTextEngine::kFaceExtended},
    };
    uint8 face = 0;
    for (const auto& [bit, faceBit] : kFaces)
        if (fontStyle & bit) face = uint8(face | faceBit);
    return face;
}

// `font` is what the caller asked for and `textFont` what is measured and drawn. The second is
// derived from the first by way of the engine's attributes, so every change of `font` needs this
// call, followed by a new layout if text is showing.
void UTextEditorView::applyFont()
{
    UTextEngine::Attributes attributes;
    attributes.fontID = font.getFontID();
    Veltraxon::String name(font.getName());
    name.toWideString();
    if (name.text16()) attributes.fontName.assign(name.text16(), size_t(name.length()));
    // The engine keeps the size as a fixed-point number with 16 fraction bits: 12 becomes 786432,
    // and the division further down gives 12 again.
    attributes.size = font.getSize() * 65536;
    attributes.red = font.getColor().getRed();
    attributes.green = font.getColor().getGreen();
    attributes.blue = font.getColor().getBlue();
    attributes.face = faceOfStyle(font.getStyle());
    engine.setAttributes(attributes);

    const Platform::TextStyle laidOut = UTextEngine::textStyleOf(attributes.face);
    // This local `style` holds font bits and hides the view's own style member until the end of
    // the method. Outline and shadow are not among the bits copied, so they stay in the engine's
    // attributes only.
    int16 style = 0;
    if (laidOut.bold) style = int16(style | UFont::kBold);
    if (laidOut.italic) style = int16(style | UFont::kItalic);
    if (laidOut.underline) style = int16(style | UFont::kUnderline);
    if (laidOut.condensed) style = int16(style | UFont::kCondensed);
    if (laidOut.extended) style = int16(style | UFont::kExtended);
    textFont = UFont(attributes.fontID, attributes.fontName.c_str(), attributes.size / 65536, style);
    textFont.setColor(UColor(attributes.red, attributes.green, attributes.blue));
}

// Rebuilds the whole table from the engine's text. An entry never includes the newline that ends
// it: "ab\ncd" gives (0, 2) and (3, 2). Empty text gives the single line (0, 0).
void UTextEditorView::layoutLines()
{
    lines.clear();
    const std::u16string& text = engine.getText();
    UFont measuring(textFont);
    // The 4 is the margin of 2 on either side of the text, which is drawn from x = 2. The lower
    // bound of 1 keeps a very narrow view from asking for a zero or negative wrap width.
    const int32 width = std::max(scrollView ? scrollView->getClientRect().getWidth() - 4 : 0, 1);
    int32 widest = 0;
    size_t start = 0;
    while (true)
    {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        // Wrapping breaks between words as pango lays out the paragraph at
        // the view's width.
        size_t lineStart = start;
        if ((style & kWrap) && end > start)
            if (Platform::TextLayout* layout = measuring.getTextLayout())
            {
                const std::vector<int32_t> starts =
                    layout->wrapParagraph(text.data() + start, int32_t(end - start), double(width));
                // The starts are relative to the paragraph, and the first is skipped because
                // `lineStart` already stands there. For a paragraph at 10 with starts 0, 6 and 11
                // the loop adds (10, 6) and (16, 5), and the rest from 21 is added after it.
                for (size_t i = 1; i < starts.size(); ++i)
                {
                    const size_t next = start + size_t(starts[i]);
                    lines.emplace_back(int32(lineStart), int32(next - lineStart));
                    lineStart = next;
                }
            }
        const std::u16string last = text.substr(lineStart, end - lineStart);
        widest = std::max(widest, measuring.getStringWidth(last.c_str()));
        lines.emplace_back(int32(lineStart), int32(end - lineStart));
        // Tested after adding the line, so text ending in a newline gets one more, empty line:
        // "ab\n" gives (0, 2) and (3, 0), and the caret has a row to stand on.
        if (end >= text.size()) break;
        start = end + 1;
    }
    // The table is complete at this point; only the sizing below needs the two views.
    if (!content || !scrollView) return;
    const URect client = scrollView->getClientRect();
    // The content is at least as large as the visible area, so clicks below or beside a short text
    // still land on it.
    const int32 contentWidth = (style & kWrap) ? client.getWidth() : std::max(client.getWidth(), widest + 4);
    const int32 contentHeight = std::max(client.getHeight(), int32(lines.size()) * getLineHeight());
    content->setFrameRect(Veltraxon::Rect(0, 0, contentWidth, contentHeight), false);
    scrollView->updateScrollBars();
    content->invalidate();
}

// Belongs after every change of the engine's text. The table holds offsets into that text, and
// draw() cutting with stale ones could run past the end, where substr() throws.
void UTextEditorView::textChanged()
{
    layoutLines();
    invalidate();
}

// `length` counts UTF-16 units for wide text and bytes for narrow text. Null or a length of 0 or
// less empties the editor. The buffer itself is not touched.
void UTextEditorView::setText(const void* text, int32 length, bool wide)
{
    std::u16string units;
    if (text && length > 0)
    {
        if (wide)
            units.assign(static_cast<const char16*>(text), size_t(length));
        else
        {
            Veltraxon::String narrow;
            narrow.assign(static_cast<const char8*>(text), length);
            narrow.toWideString();
            if (narrow.text16()) units.assign(narrow.text16(), size_t(narrow.length()));
        }
    }
    engine.setText(units);
    textChanged();
}

void UTextEditorView::readInto(UTextEditorBuffer& buffer)
{
    buffer.resetText(true);
    const std::u16string& text = engine.getText();
    // For empty text the reset above is all that is done.
    if (!text.empty()) buffer.setText16(text.c_str(), int32(text.size()));
}

void UTextEditorView::setSelection(int32 start, int32 end)
{
    engine.setSelection(start, end);
    // After a selection set from outside, the end counts as the caret, so Shift with an arrow key
    // moves the end and holds the start.
    caretAtStart = false;
    invalidate();
}

int32 UTextEditorView::getSelection(int32& start, int32& end)
{
    start = engine.getSelectionStart();
    end = engine.getSelectionEnd();
    return 0;
}

// Appends rather than replaces: a buffer with "ab" and a selection "cd" ends up with "abcd". The
// old text is fetched before resetText() for that reason.
void UTextEditorView::copySelectionInto(UTextEditorBuffer& buffer)
{
    const std::u16string selected = engine.getSelectedText();
    Veltraxon::String text;
    buffer.getText(text);
    text.toWideString();
    std::u16string all(text.text16() ? text.text16() : u"");
    all += selected;
    buffer.resetText(true);
    if (!all.empty()) buffer.setText16(all.c_str(), int32(all.size()));
}

void UTextEditorView::setFont(const UFont& newFont)
{
    font = newFont;
    applyFont();
    textChanged();
}

// Null either because the value is of another kind or because it has no buffer; callers have to
// expect both.
UTextEditorBuffer* UTextEditorView::getBuffer() const
{
    auto* value = dynamic_cast<UTextEditorValue*>(getValue());
    return value ? value->getBuffer() : nullptr;
}

bool UTextEditorView::setBuffer(UTextEditorBuffer* buffer, bool writeBackFirst)
{
    auto* value = dynamic_cast<UTextEditorValue*>(getValue());
    if (!value) return false;
    // Must happen while the value still holds the old buffer, or the edits would go into the new
    // one.
    if (writeBackFirst) writeBackToValue();
    // Another view may have attached itself to the old buffer since, and then its pointer is left
    // alone.
    if (UTextEditorBuffer* old = value->getBuffer())
        if (old->getView() == this) old->setView(nullptr);
    value->setBuffer(buffer);
    if (buffer) buffer->setView(this);
    updateFromValue();
    return true;
}

// Replaces the engine's text with the value's, dropping edits that were not written back. A text
// editor value is read through its buffer, another value through its string form, and no value at
// all empties the view.
void UTextEditorView::updateFromValue()
{
    UValue* value = getValue();
    if (auto* editorValue = dynamic_cast<UTextEditorValue*>(value))
    {
        if (UTextEditorBuffer* buffer = editorValue->getBuffer())
        {
            buffer->detectUtf8();
            setText(buffer->isWide() ? static_cast<const void*>(buffer->getText16())
                                     : static_cast<const void*>(buffer->getText8()),
                    buffer->getLength(), buffer->isWide());
            // Comes after setText(), since the stored cursor is an offset into the new text.
            setCaret(buffer->getCursor());
        }
        return;
    }
    if (!value)
    {
        setText(nullptr, 0, false);
        return;
    }
    Veltraxon::String text;
    value->toString(text);
    text.toWideString();
    setText(text.text16(), text.text16() ? text.length() : 0, true);
}

void UTextEditorView::writeBackToValue()
{
    UValue* value = getValue();
    if (auto* editorValue = dynamic_cast<UTextEditorValue*>(value))
    {
        if (UTextEditorBuffer* buffer = editorValue->getBuffer())
        {
            readInto(*buffer);
            // Only the start of the selection is kept: 3 to 7 is stored as a cursor at 3.
            buffer->setCursor(engine.getSelectionStart());
            // Last, so that whoever reacts to the update finds the new text and cursor in the
            // buffer. This view's own update() may be among them and reads both back.
            editorValue->update();
        }
        return;
    }
    if (value) value->fromString(engine.getText().c_str());
}

bool UTextEditorView::findText()
{
    findString.toWideString();
    // An empty search string is no match, and the selection stays as it is.
    if (findString.isEmpty() || !findString.text16()) return false;
    int32 start = 0, end = 0;
    const std::u16string needle(findString.text16(), size_t(findString.length()));
    // After the current selection: a repeated search moves on to the next
    // match instead of finding the selected one again.
    if (!engine.find(needle, findFlags, engine.getSelectionEnd(), start, end)) return false;
    setSelection(start, end);
    const int32 line = [&]
    {
        int32 index = 0;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].first <= start) index = int32(i);
        return index;
    }();
    if (scrollView) scrollView->scrollTo(0, line * getLineHeight());
    return true;
}

// The text and flags are stored, so a later findText() repeats the same search. Null counts as
// empty and finds nothing.
bool UTextEditorView::findTextWith(const char16* text, int32 flags)
{
    findString.assign(text ? text : u"");
    findFlags = flags;
    return findText();
}

// Adds a command whose key onKeyDown() tries before typing, in every editor. A command registered
// twice is listed twice. Null becomes "", as a std::string cannot be made from a null pointer.
void UTextEditorView::registerCommand(const char8* category, const char8* name)
{
    textEditorCommands().emplace_back(category ? category : "", name ? name : "");
}

void UTextEditorView::update(CmObject* sender, int32 message)
{
    // The test for a null sender matters when the view has no value: two null pointers would
    // otherwise compare equal.
    if (sender && sender == getValue() && message == 1)
    {
        updateFromValue();
        return;
    }
    UControl::update(sender, message);
}

// Shared by the menu and the keys. Commands are told apart by their exact name, and the layout is
// redone at the end whichever one ran.
bool UTextEditorView::doEditCommand(const char* name)
{
    const std::string command(name);
    if (command == "Undo")
        engine.undo();
    else if (command == "Redo")
        engine.redo();
    else if (command == "Cut" || command == "Copy")
    {
        // Without a selection the clipboard keeps what it had.
        if (engine.hasSelection())
        {
            const std::u16string selected = engine.getSelectedText();
            auto* part = new CmString(selected.c_str(), int32(selected.size()), false);
            UClipboard::getInstance()->clear();
            UClipboard::setData(part, UClipboard::kUnicodeText);
            part->releaseRef();
            // The text has been copied out by now, so it can be removed from the engine.
            if (command == "Cut") engine.clear();
        }
    }
    else if (command == "Paste")
    {
        if (CmObject* pasted = UClipboard::getData(UClipboard::kUnicodeText))
        {
            Veltraxon::String text(*static_cast<CmString*>(pasted));
            text.toWideString();
            if (text.text16()) engine.replaceSelection(std::u16string(text.text16(), size_t(text.length())));
            // The clipboard's object is released only after its text has been copied into `text`.
            pasted->releaseRef();
        }
    }
    else if (command == "Clear")
        engine.clear();
    else if (command == "Select All")
        engine.selectAll();
    textChanged();
    return true;
}

namespace
{

// Gives the key back if it is an arrow key and 0 if not. The range test relies on the four arrow
// codes lying between kLeft and kDown.
int32 textEditorMoveKey(uint8 virtualKey)
{
    return virtualKey >= UKeyCode::kLeft && virtualKey <= UKeyCode::kDown ? virtualKey : 0;
}

// One character back or on: a surrogate pair counts as one.
int32 textEditorPreviousOffset(const std::u16string& text, int32 offset)
{
    if (offset <= 0) return 0;
    --offset;
    // In "a" followed by one surrogate pair, stepping back from 3 first gives 2, the low half, and
    // then 1. The test for `offset` > 0 protects the read of the unit before it.
    if (offset > 0 && (text[size_t(offset)] & 0xFC00) == 0xDC00 &&
        (text[size_t(offset - 1)] & 0xFC00) == 0xD800)
        --offset;
    return offset;
}

int32 textEditorNextOffset(const std::u16string& text, int32 offset)
{
    const int32 size = int32(text.size());
    if (offset >= size) return size;
    ++offset;
    // The same pair going forward: from 1 the step to 2 would land between the halves, so it goes
    // on to 3.
    if (offset < size && (text[size_t(offset - 1)] & 0xFC00) == 0xD800 &&
        (text[size_t(offset)] & 0xFC00) == 0xDC00)
        ++offset;
    return offset;
}

} // namespace

int32 UTextEditorView::caretOffset() const
{
    return caretAtStart ? engine.getSelectionStart() : engine.getSelectionEnd();
}

// With `extend`, the end opposite the caret is the fixed one. From a caret at 5, Shift+Left
// selects 4 to 5 with the caret at the start; Shift+Right then holds 5 and brings the caret back
// to it. Without `extend` the selection collapses to `offset`.
void UTextEditorView::moveCaretTo(int32 offset, bool extend)
{
    if (extend)
    {
        const int32 fixed = caretAtStart ? engine.getSelectionEnd() : engine.getSelectionStart();
        engine.setSelection(fixed, offset);
        // Decided anew at each move, so the caret can cross the fixed end and go on extending on
        // the other side.
        caretAtStart = offset < fixed;
    }
    else
    {
        engine.setSelection(offset, offset);
        caretAtStart = false;
    }
    invalidate();
}

int32 UTextEditorView::offsetAt(const Veltraxon::Point& where) const
{
    if (lines.empty()) return 0;
    // Above the first line is the first line, below the last the last.
    const int32 line = std::clamp(where.y < 0 ? 0 : where.y / getLineHeight(), 0, int32(lines.size()) - 1);
    const auto [start, count] = lines[size_t(line)];
    if (count == 0) return start;
    UFont measuring(textFont);
    Platform::TextLayout* layout = measuring.getTextLayout();
    if (!layout) return start;
    // The layout sees only this line, so its index is added to the line's start. The 2 is the left
    // margin used for drawing.
    return start + layout->indexAtX(engine.getText().data() + start, count, double(where.x - 2));
}

Veltraxon::Rect UTextEditorView::getCaretRect() const
{
    if (engine.hasSelection()) return Veltraxon::Rect();
    const int32 caret = engine.getSelectionStart();
    const int32 h = getLineHeight();
    int32 y = 0;
    for (const auto& [start, count] : lines)
    {
        // The end is included, so the caret fits after the last character and on an empty line. In
        // "ab\ncd" offset 2 is on the first line and 3 on the second, as the newline lies between
        // them.
        if (caret >= start && caret <= start + count)
        {
            UFont measuring(textFont);
            const std::u16string before = engine.getText().substr(size_t(start), size_t(caret - start));
            const int32 x = 2 + (before.empty() ? 0 : measuring.getStringWidth(before.c_str()));
            return Veltraxon::Rect(x, y + 1, x + 1, y + h - 1);
        }
        y += h;
    }
    return Veltraxon::Rect();
}

// The column is counted in UTF-16 units, not in pixels, and is taken afresh from the caret each
// time. With lines (0, 10), (11, 3) and (15, 8), going down from 8 gives 14, and once more gives
// 18.
int32 UTextEditorView::offsetOnNeighbourLine(int32 direction) const
{
    const int32 caret = caretOffset();
    if (lines.empty()) return caret;
    // The last drawn line that starts at or before the caret holds it.
    size_t line = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].first <= caret) line = i;
    // Up on the first line goes to the start of the text, down on the last line to its end.
    if (direction < 0 && line == 0) return 0;
    if (direction > 0 && line + 1 >= lines.size()) return engine.length();
    const size_t target = direction < 0 ? line - 1 : line + 1;
    const int32 column = caret - lines[line].first;
    int32 offset = lines[target].first + std::min(column, lines[target].second);
    // Not between the two halves of a surrogate pair.
    const std::u16string& text = engine.getText();
    if (offset > 0 && offset < int32(text.size()) && (text[size_t(offset)] & 0xFC00) == 0xDC00) --offset;
    return offset;
}

bool UTextEditorView::onKeyDown(const UKeyCode& key)
{
    // Commands bound to keys come before typing.
    if (textEditorRunsCommand("Edit", "Find", key) || textEditorRunsCommand("Edit", "Find Next", key) ||
        textEditorRunsCommand("File", "Save", key))
        return true;
    // A registered command that is bound but not handled lets the loop go on, and in the end the
    // key can still be typed.
    for (const auto& [category, name] : textEditorCommands())
        if (textEditorRunsCommand(category.c_str(), name.c_str(), key)) return true;
    // Sent before the key is acted on, so the receiver still sees the text as it was. Arrow keys
    // and edit shortcuts cause the notice too, as they are sorted out only below.
    if ((style & kTypingNotice) && getValue())
        if (CmObject* owner = getValue()->getOwner())
        {
            FMessage typing("TextEditTyping");
            typing.setObject("View", this, 0);
            owner->notify(typing);
        }
    static const char* const kEditCommands[] = {"Undo", "Redo", "Copy", "Paste", "Cut", "Select All"};
    for (const char* name : kEditCommands)
        if (textEditorKeyBound("Edit", name, key)) return doEditCommand(name);
    // No binding: the key goes to the text engine, and the answer stays false
    // so the framework treats it as past its key handling.
    if (key.modifiers & (UKeyCode::kCommand | UKeyCode::kControl)) return false;
    if (const int32 moved = textEditorMoveKey(key.virtualKey))
    {
        const bool extend = (key.modifiers & UKeyCode::kShift) != 0;
        const int32 caret = caretOffset();
        const std::u16string& text = engine.getText();
        int32 target = caret;
        // With a selection from 3 to 7, Left goes to 3 and Right to 7, not one character beyond.
        // With Shift the selection is extended instead.
        if ((moved == UKeyCode::kLeft || moved == UKeyCode::kRight) && engine.hasSelection() && !extend)
            target = moved == UKeyCode::kLeft ? engine.getSelectionStart() : engine.getSelectionEnd();
        else if (moved == UKeyCode::kLeft)
            target = textEditorPreviousOffset(text, caret);
        else if (moved == UKeyCode::kRight)
            target = textEditorNextOffset(text, caret);
        else
            target = offsetOnNeighbourLine(moved == UKeyCode::kUp ? -1 : 1);
        moveCaretTo(target, extend);
        // The key has been used although the answer is false; this mark on the key tells the
        // framework so. No new layout is needed, since the text is unchanged.
        key.setPastFramework();
        return false;
    }
    if (key.virtualKey == UKeyCode::kBackspace)
        engine.deleteBackward();
    else if (key.virtualKey == UKeyCode::kDelete)
        engine.deleteForward();
    else if (key.virtualKey == UKeyCode::kReturn || key.virtualKey == UKeyCode::kEnter)
        engine.typeText(u"\n");
    else if (key.virtualKey == UKeyCode::kSpace)
        engine.typeText(u" ");
    else if (key.character >= 0x20 && key.character != 0x7F)
        engine.typeText(std::u16string(1, key.character));
    else
        return false;
    key.setPastFramework();
    textChanged();
    return false;
}

bool UTextEditorView::notify(FMessage& message)
{
    if (message.isMessage("MenuCanSelect"))
    {
        const int32 tag = int32(message.getInt("Tag"));
        // These commands are offered whatever the selection or the clipboard holds.
        if (tag >= 8 && tag <= 15) return true;
        return UControl::notify(message);
    }
    if (message.isMessage("MenuSelect"))
    {
        static const char* const kByTag[] = {"Undo", "Redo", "Cut", "Copy", "Paste", "Clear", "Select All"};
        const int32 tag = int32(message.getInt("Tag"));
        // Tag 8 is entry 0, "Undo", and tag 14 is entry 6, "Select All". Tag 15 has no entry: it
        // drops the selection and puts the caret at the start.
        if (tag >= 8 && tag <= 14)
            doEditCommand(kByTag[tag - 8]);
        else if (tag == 15)
            setSelection(0, 0);
        return true;
    }
    return UControl::notify(message);
}

bool UTextEditorView::draw(const Veltraxon::Rect& update)
{
    UView::draw(update);
    if (!(style & kFramed)) return true;
    UDrawPort port(this);
    UPen pen{UColor(0)};
    // The pen is 2 wide to go with the margin of 2 that initView() leaves around the scroll view.
    pen.setWidth(2);
    port.setPen(pen);
    port.drawRect(URect(1, 1, getWidth() - 1, getHeight() - 1));
    return true;
}

void UTextEditorView::onFocusIn()
{
    UControl::onFocusIn();
    UController::instance().setEditView(this);
    invalidate(); // the caret shows
}

void UTextEditorView::onFocusOut()
{
    // Writes the edits back before the base class deals with the loss of focus.
    if (style & kWriteBackOnFocusOut) writeBackToValue();
    UControl::onFocusOut();
    if (UController::instance().getEditView() == this) UController::instance().setEditView(nullptr);
}

bool UTextEditorView::onSize(const Veltraxon::Rect& oldContent)
{
    const bool result = UControl::onSize(oldContent);
    // A mere move leaves the lines valid. The base class goes first, because layoutLines() reads
    // the scroll view's client area.
    if (oldContent.getWidth() != getWidth() || oldContent.getHeight() != getHeight()) layoutLines();
    return result;
}

bool UTextEditorView::attached(UView* parent)
{
    // Loads the text on each attachment, so changes made to the value in the meantime show up.
    updateFromValue();
    return UControl::attached(parent);
}

bool UTextEditorView::removed(UView* parent)
{
    // The last chance to store edits on removal: a later attached() loads from the value again.
    if (style & kWriteBackOnRemove) writeBackToValue();
    if (UController::instance().getEditView() == this) UController::instance().setEditView(nullptr);
    return UControl::removed(parent);
}
