// Text another program put on the clipboard, pasted into an edit field: the
// first byte places the selection, the rest is the clipboard's UTF-8 bytes.
// The field must stay one line, never split a surrogate pair at the caret,
// and undo must give back exactly the text it had before the paste.
#include "gui/commands/ukeycode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/text/ueditfield.h"
#include "platform/display/display.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    static Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    display.setClipboardText(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    UEditField field;
    const std::u16string before = u"ab\U0001F3B5cd";
    field.setText(before);
    field.setSelection(data[0] & 0x7, (data[0] >> 3) & 0x7);
    field.doCommand("Paste");
    const std::u16string& text = field.getText();
    for (char16 c : text)
        if (c == u'\n' || c == u'\r') std::abort();
    const int32 caret = field.getCaret();
    if (caret < 0 || caret > static_cast<int32>(text.size())) std::abort();
    if (caret > 0 && caret < static_cast<int32>(text.size()) && text[size_t(caret)] >= 0xDC00 &&
        text[size_t(caret)] <= 0xDFFF && text[size_t(caret - 1)] >= 0xD800 &&
        text[size_t(caret - 1)] <= 0xDBFF)
        std::abort();
    field.handleKey(UKeyCode(0, 1, 0));
    field.handleKey(UKeyCode(0, 11, UKeyCode::kShift));
    field.doCommand("Undo");
    field.doCommand("Undo");
    field.doCommand("Undo");
    if (field.getText() != before) std::abort();
    UPlatformDisplay::set(nullptr);
    return 0;
}
