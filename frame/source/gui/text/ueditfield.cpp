#include "gui/text/ueditfield.h"

#include "base/strings/fstring.h"
#include "base/strings/vstring.h"
#include "gui/commands/ukeycode.h"
#include "gui/graphics/udrawport.h"
#include "gui/windows/uclipboard.h"
#include "platform/fonts/textlayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr uint8 kPad0 = 24;

bool isLowSurrogate(char16 c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The character a key types, or 0: a character key, Space, or a key of the
// number pad (which arrive without a character).
char16 typedCharacter(const UKeyCode& key)
{
    if (key.modifiers & (UKeyCode::kCommand | UKeyCode::kControl)) return 0;
    if (key.virtualKey == UKeyCode::kSpace) return u' ';
    if (key.virtualKey >= kPad0 && key.virtualKey <= kPad0 + 9)
        return key.character ? key.character : char16(u'0' + (key.virtualKey - kPad0));
    static constexpr char16 kPadSigns[] = {u'*', u'+', 0, u'-', u'.', u'/'};
    if (key.virtualKey >= kPad0 + 10 && key.virtualKey <= kPad0 + 15)
        return key.character ? key.character : kPadSigns[key.virtualKey - kPad0 - 10];
    // Named keys (Return, Tab, arrows, function keys) type nothing.
    if (key.virtualKey >= 1 && key.virtualKey < UKeyCode::kLetterOffset) return 0;
    if (key.character < 0x20 || key.character == 0x7F) return 0;
    return key.character;
}

} // namespace

void UEditField::setText(const std::u16string& newText)
{
    text = newText;
    caret = anchor = static_cast<int32>(text.size());
    typingRun = false;
}

void UEditField::setSelection(int32 start, int32 end)
{
    const int32 length = static_cast<int32>(text.size());
    if (end < 0 || end > length) end = length;
    start = std::clamp(start, 0, length);
    // Never between the halves of a surrogate pair.
    if (start < length && start > 0 && isLowSurrogate(text[size_t(start)])) start--;
    if (end < length && end > 0 && isLowSurrogate(text[size_t(end)])) end++;
    anchor = start;
    caret = std::max(start, end);
    typingRun = false;
}

void UEditField::pushUndo(bool typing)
{
    redoStack.clear();
    if (typing && typingRun) return;
    undoStack.push_back({text, caret, anchor});
    typingRun = typing;
}

void UEditField::replaceSelection(const std::u16string& with, bool typing)
{
    pushUndo(typing);
    const int32 start = getSelectionStart();
    text.replace(size_t(start), size_t(getSelectionEnd() - start), with);
    caret = anchor = start + static_cast<int32>(with.size());
}

void UEditField::insert(const std::u16string& typed)
{
    // A single line: line breaks become spaces.
    std::u16string line = typed;
    for (char16& c : line)
        if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
    replaceSelection(line, true);
}

int32 UEditField::previousPosition(int32 index) const
{
    if (index <= 0) return 0;
    index--;
    if (index > 0 && isLowSurrogate(text[size_t(index)])) index--;
    return index;
}

int32 UEditField::nextPosition(int32 index) const
{
    const int32 length = static_cast<int32>(text.size());
    if (index >= length) return length;
    index++;
    if (index < length && isLowSurrogate(text[size_t(index)])) index++;
    return index;
}

void UEditField::moveCaret(int32 to, bool extend)
{
    caret = to;
    if (!extend) anchor = to;
    typingRun = false;
}

const char* UEditField::standardCommandOf(const UKeyCode& key)
{
    if (!(key.modifiers & UKeyCode::kCommand)) return nullptr;
    const UKeyCode normal = key.normalized();
    const bool shift = (key.modifiers & UKeyCode::kShift) != 0;
    if (normal.virtualKey < UKeyCode::kLetterOffset) return nullptr;
    switch (char(normal.virtualKey - UKeyCode::kLetterOffset))
    {
    case 'Z':
        return shift ? "Redo" : "Undo";
    case 'Y':
        return "Redo";
    case 'X':
        return "Cut";
    case 'C':
        return "Copy";
    case 'V':
        return "Paste";
    case 'A':
        return "Select All";
    default:
        return nullptr;
    }
}

bool UEditField::copySelection()
{
    if (masked || !hasSelection()) return false;
    const int32 start = getSelectionStart();
    auto* part = new CmString(text.c_str() + start, getSelectionEnd() - start, false);
    // What the clipboard held before goes, objects included.
    UClipboard::getInstance()->clear();
    const bool copied = UClipboard::setData(part, UClipboard::kUnicodeText);
    part->releaseRef();
    return copied;
}

bool UEditField::paste()
{
    CmObject* read = UClipboard::getData(UClipboard::kUnicodeText);
    if (!read) return false;
    const char16* pasted = static_cast<CmString*>(read)->text16();
    insert(std::u16string(pasted ? pasted : u""));
    read->releaseRef();
    typingRun = false;
    return true;
}

bool UEditField::doCommand(const char* name)
{
    if (!name) return false;
    if (std::strcmp(name, "Undo") == 0)
    {
        if (undoStack.empty()) return true;
        redoStack.push_back({text, caret, anchor});
        const State& back = undoStack.back();
        text = back.text;
        caret = back.caret;
        anchor = back.anchor;
        undoStack.pop_back();
        typingRun = false;
        return true;
    }
    if (std::strcmp(name, "Redo") == 0)
    {
        if (redoStack.empty()) return true;
        undoStack.push_back({text, caret, anchor});
        const State& next = redoStack.back();
        text = next.text;
        caret = next.caret;
        anchor = next.anchor;
        redoStack.pop_back();
        typingRun = false;
        return true;
    }
    if (std::strcmp(name, "Copy") == 0) return copySelection();
    if (std::strcmp(name, "Cut") == 0)
    {
        if (!copySelection()) return false;
        replaceSelection(u"", false);
        return true;
    }
    if (std::strcmp(name, "Paste") == 0) return paste();
    if (std::strcmp(name, "Delete") == 0)
    {
        if (hasSelection()) replaceSelection(u"", false);
        return true;
    }
    if (std::strcmp(name, "Select All") == 0)
    {
        selectAll();
        return true;
    }
    return false;
}

bool UEditField::handleKey(const UKeyCode& key)
{
    if (const char* command = standardCommandOf(key))
    {
        doCommand(command);
        return true;
    }
    const bool extend = (key.modifiers & UKeyCode::kShift) != 0;
    switch (key.virtualKey)
    {
    case UKeyCode::kBackspace:
        if (!hasSelection()) anchor = previousPosition(caret);
        if (hasSelection()) replaceSelection(u"", false);
        return true;
    case UKeyCode::kDelete:
        if (!hasSelection()) anchor = nextPosition(caret);
        if (hasSelection()) replaceSelection(u"", false);
        return true;
    case UKeyCode::kLeft:
        if (hasSelection() && !extend)
            moveCaret(getSelectionStart(), false);
        else
            moveCaret(visualNeighbour(caret, -1), extend);
        return true;
    case UKeyCode::kRight:
        if (hasSelection() && !extend)
            moveCaret(getSelectionEnd(), false);
        else
            moveCaret(visualNeighbour(caret, 1), extend);
        return true;
    case UKeyCode::kHome:
        moveCaret(0, extend);
        return true;
    case UKeyCode::kEnd:
        moveCaret(static_cast<int32>(text.size()), extend);
        return true;
    default:
        break;
    }
    const char16 typed = typedCharacter(key);
    if (!typed) return false;
    insert(std::u16string(1, typed));
    return true;
}

std::u16string UEditField::getShownText() const
{
    if (!masked) return text;
    size_t count = 0;
    for (char16 c : text)
        if (!isLowSurrogate(c)) count++;
    return std::u16string(count, kMaskCharacter);
}

void UEditField::setLook(const UFont& newFont, const UBrush& newBrush, int32 newAlignment)
{
    font = newFont;
    brush = newBrush;
    alignment = newAlignment;
}

namespace
{

// The shown position of a text position: a masked field shows one mask
// character per character.
int32 shownIndex(const std::u16string& text, bool masked, int32 index)
{
    if (!masked) return index;
    int32 shown = 0;
    for (int32 i = 0; i < index && i < static_cast<int32>(text.size()); ++i)
        if (!isLowSurrogate(text[size_t(i)])) shown++;
    return shown;
}

double measure(UFont& font, const std::u16string& shown, int32 count)
{
    if (count <= 0) return 0;
    if (Platform::TextLayout* layout = font.getTextLayout()) return layout->measure(shown.c_str(), count);
    return 0;
}

} // namespace

int32 UEditField::textStartX()
{
    const std::u16string shown = getShownText();
    const int32 width =
        static_cast<int32>(std::lround(measure(font, shown, static_cast<int32>(shown.size()))));
    const int32 room = area.getWidth() - 2 * kInset;
    if (width >= room || alignment == 1) return area.left + kInset;
    if (alignment == 2) return area.right - kInset - width;
    return area.left + kInset + (room - width) / 2;
}

int32 UEditField::xOfIndex(int32 index)
{
    const std::u16string shown = getShownText();
    const int32 at = shownIndex(text, masked, std::clamp(index, 0, static_cast<int32>(text.size())));
    if (Platform::TextLayout* layout = font.getTextLayout())
        return textStartX() + static_cast<int32>(std::lround(
                                  layout->caretX(shown.c_str(), static_cast<int32>(shown.size()), at)));
    return textStartX();
}

int32 UEditField::textIndexOfShown(int32 shown) const
{
    if (!masked) return shown;
    // One mask character per character: the shown position counts characters.
    int32 index = 0;
    for (int32 i = 0; i < shown && index < static_cast<int32>(text.size()); ++i)
        index = nextPosition(index);
    return index;
}

int32 UEditField::visualNeighbour(int32 index, int32 direction)
{
    Platform::TextLayout* layout = masked ? nullptr : font.getTextLayout();
    // A masked text is all mask characters, so screen order is text order.
    if (!layout) return direction < 0 ? previousPosition(index) : nextPosition(index);
    return layout->moveVisually(text.c_str(), static_cast<int32>(text.size()), index, direction);
}

int32 UEditField::indexAtX(int32 x)
{
    const std::u16string shown = getShownText();
    if (Platform::TextLayout* layout = font.getTextLayout())
        return textIndexOfShown(
            layout->indexAtX(shown.c_str(), static_cast<int32>(shown.size()), double(x - textStartX())));
    return 0;
}

std::vector<std::pair<int32, int32>> UEditField::getSelectionSpans()
{
    std::vector<std::pair<int32, int32>> spans;
    if (!hasSelection()) return spans;
    Platform::TextLayout* layout = font.getTextLayout();
    if (!layout) return spans;
    const std::u16string shown = getShownText();
    const int32 start = textStartX();
    for (const auto& [left, right] : layout->spansOf(shown.c_str(), static_cast<int32>(shown.size()),
                                                     shownIndex(text, masked, getSelectionStart()),
                                                     shownIndex(text, masked, getSelectionEnd())))
        spans.emplace_back(start + static_cast<int32>(std::lround(left)),
                           start + static_cast<int32>(std::lround(right)));
    return spans;
}

void UEditField::click(int32 x, bool extend)
{
    moveCaret(indexAtX(x), extend);
}

void UEditField::drag(int32 x)
{
    moveCaret(indexAtX(x), true);
}

void UEditField::draw(UDrawPort& port)
{
    port.setBrush(brush);
    port.fillRect(area);
    const std::u16string shown = getShownText();
    if (hasSelection())
    {
        const UBrush highlight{UColor(UColor::kGray70)};
        port.setBrush(highlight);
        for (const auto& [left, right] : getSelectionSpans())
            port.fillRect(URect(left, area.top + 1, right, area.bottom - 1));
    }
    UFont drawn(font);
    drawn.setMode(0);
    port.setFont(drawn);
    double baseline = font.getSize();
    if (Platform::TextLayout* layout = font.getTextLayout()) baseline = layout->getBaseline();
    const int32 top = area.top + (area.getHeight() - font.getSize()) / 2;
    port.drawStringAt(shown.c_str(), Veltraxon::Point(textStartX(), top + static_cast<int32>(baseline)));
    if (!hasSelection())
    {
        UPen pen(font.getColor());
        pen.width = 1;
        port.setPen(pen);
        const int32 x = xOfIndex(caret);
        port.moveTo(Veltraxon::Point(x, area.top + 1));
        port.lineTo(Veltraxon::Point(x, area.bottom - 2));
    }
}
