/*
 * Shows a time value as a row of numeric fields and lets the user edit it by keys, mouse, wheel,
 * clipboard, drag and drop, a text editor or a pop-up. The control keeps its own copy of the
 * fields in format: typing changes only that copy, and onFocusOut hands it to the value, while
 * steps write to the value at once and read the result back. Layout runs from the right edge to
 * the left with cached digit widths, and drawing and hit testing share the same slot widths. The
 * edited field and the open pop-up are program-wide state, so one control at a time can use them.
 * Value changes return through update, which redraws only the changed fields where the layout
 * allows it.
 */
#include "transportdevices/ttimecontrol.h"

#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/controls/uvaluebox.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/udrawport.h"
#include "gui/text/ueditfield.h"
#include "gui/text/utextedit.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uclipboard.h"
#include "gui/windows/udesktop.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// The one field being edited in the whole program.
int32 gTimeControlEditedField = 0;

// The open pop-up editor: its window, the copy of the value it edits and the
// control that opened it.
UWindow* gTimeControlPopup = nullptr;
// Together with the owner below, this lets update tell a change of the pop-up's copy from a change
// of the control's own value.
TTimeValue* gTimeControlPopupValue = nullptr;
// Cleared by the destructor of the owner, so no pointer to a destroyed control stays here while
// the pop-up is open.
TTimeControl* gTimeControlPopupOwner = nullptr;

// The separator characters of every format, collected once.
const std::vector<char16>& timeControlSeparators()
{
    // Built on the first call and kept, since measuring each new font walks this list.
    static const std::vector<char16> all = []
    {
        std::vector<char16> found;
        for (int32 format = 0; format < 16; ++format)
        {
            TTimeFields fields(format);
            for (int32 i = 0; i < fields.getFieldCount(); ++i)
            {
                const char* separator = fields.getSeparator(i);
                if (!separator || !*separator) continue;
                const char16 c = static_cast<char16>(static_cast<unsigned char>(*separator));
                // Many formats can share a separator; each character is kept once, so it takes one
                // slot in the metrics.
                bool known = false;
                for (char16 k : found) known = known || k == c;
                if (!known) found.push_back(c);
            }
        }
        return found;
    }();
    return all;
}

struct TimeControlFontCache
{
    std::vector<TFontSizeCache*> entries;
    // Runs when the static cache is destroyed at program end; until then entries stay, which keeps
    // the references handed out by lookup valid.
    ~TimeControlFontCache()
    {
        for (TFontSizeCache* entry : entries) entry->releaseRef();
    }
};

TimeControlFontCache& timeControlFontCache()
{
    static TimeControlFontCache cache;
    return cache;
}

// Measuring a run of characters and dividing by its length keeps fractions that one rounded width
// would lose: 30 digits in 215 pixels give about 7.17 each.
double timeControlAverageWidth(UFont& font, const char16* text, int32 copies)
{
    return static_cast<double>(font.getStringWidth(text)) / copies;
}

// The separator written before the field, as one character (0 for none).
char16 separatorBefore(const TTimeFields& fields, int32 index)
{
    if (index <= 0) return 0;
    // A separator is stored with the field in front of it, so the one before field 2 is found at
    // index 1.
    const char* separator = fields.getSeparator(index - 1);
    return separator && *separator ? static_cast<char16>(static_cast<unsigned char>(*separator)) : 0;
}

// Widths of the slots of a row of fields.
int32 slotWidth(const TTimeFields& fields, const TDigitMetrics& metrics, int32 index, int32 first)
{
    const int32 digits = fields.getFieldWidth(index);
    // The leading slot has no separator but one spare cell for the minus sign. With cells of 7
    // pixels and a separator of 3.5, a two-digit field takes 21 pixels in front and 17 elsewhere,
    // since fractions are cut off.
    if (index == first) return static_cast<int32>((digits + 1) * metrics.cellWidth);
    return static_cast<int32>(digits * metrics.cellWidth +
                              metrics.separatorWidth(separatorBefore(fields, index)));
}

// Stricter than timeValue: clipboard, pop-up and drag and drop need a TTimeValue, while a control
// may also hold another TTimeValueBase, for which this gives null.
TTimeValue* asTimeValue(UValue* value)
{
    return value && value->isA("TTimeValue") ? static_cast<TTimeValue*>(value) : nullptr;
}

constexpr int32 kTimeControlLeftButton = 1;
constexpr int32 kTimeControlRightButton = 4;

// The creator is registered with the description's control classes.
FInitializer gTimeControlRegistration(&TTimeControl::registerCreator, "TTimeControl");

} // namespace

// ------------------------------------------------------------- metrics

double TDigitMetrics::separatorWidth(char16 character) const
{
    for (const Separator& entry : separators)
        if (entry.character != 0 && entry.character == character) return entry.width;
    // A character without an entry, including 0 for no separator, takes the width of the first
    // one, so the slot still has a gap.
    return separators[0].width;
}

// Finds the metrics by font size, style and name, or measures them once. The reference points into
// a separately allocated entry, so it stays valid when the list grows.
const TDigitMetrics& TFontSizeCache::lookup(const UFont& font)
{
    auto& cache = timeControlFontCache();
    for (TFontSizeCache* entry : cache.entries)
        if (entry->fontSize == font.getSize() && entry->fontStyle == font.getStyle() &&
            entry->fontName == font.getName().text16())
            return entry->metrics;
    auto* entry = new TFontSizeCache;
    entry->fontName = font.getName();
    entry->fontSize = font.getSize();
    entry->fontStyle = font.getStyle();
    UFont measuring(font);
    entry->metrics.cellWidth = timeControlAverageWidth(measuring, u"032345678903234567890323456789", 30);
    int32 slot = 0;
    for (char16 c : timeControlSeparators())
    {
        // The metrics have a fixed number of slots; further separators are not measured and fall
        // back to the first width.
        if (slot >= TDigitMetrics::kSeparators) break;
        char16 text[31];
        for (int32 k = 0; k < 30; ++k) text[k] = c;
        text[30] = 0;
        entry->metrics.separators[slot].character = c;
        entry->metrics.separators[slot].width = timeControlAverageWidth(measuring, text, 30);
        ++slot;
    }
    cache.entries.push_back(entry);
    return entry->metrics;
}

int32 TFontSizeCache::countEntries()
{
    return static_cast<int32>(timeControlFontCache().entries.size());
}

// ------------------------------------------------------------- creation

TTimeControl::TTimeControl(const Rect& rect, int32 newStyle, TTimeValueBase* value, const char16* title,
                           int32 displayWidth)
    : UTextDisplay(rect, newStyle, value, title, displayWidth)
{
    setAlignment(2);
    setWantsFocus(!isDisplayOnly());
    // Remembered so that update can notice when the value is switched on or off, which needs a
    // full redraw.
    lastEnabled = getValue() && getValue()->isEnabled();
    // Widths and fields must both be filled here, since the first draw uses these copies and does
    // not ask the value again.
    measure();
    readFields();
}

// The copy starts with no editing state and no text editor, even when the original is being
// edited.
TTimeControl::TTimeControl(const TTimeControl& other)
    : UTextDisplay(other), format(other.format), state(0), metrics(other.metrics), lastEnabled(other.lastEnabled)
{
}

TTimeControl::~TTimeControl()
{
    if (gTimeControlPopupOwner == this) gTimeControlPopupOwner = nullptr;
    // Ends an open text edit while the control it belongs to still exists.
    if (textEditor) textEditor->endEdit();
}

bool TTimeControl::hasTextEditor() const
{
    return textEditor && textEditor->isEditing();
}

// The text editor is made on first use and kept. Editing begins before the focus is set, so that
// onFocusIn finds an open text editor and does not start field editing as well.
void TTimeControl::openTextEditor()
{
    if (!textEditor) textEditor = std::make_unique<UTextEditCell>(this, getValue());
    textEditor->setValue(getValue());
    textEditor->beginEdit(getTextFont(), getFillBrush(), getAlignment());
    if (UWindow* window = getWindow()) window->setFocus(this);
}

UView* TTimeControl::create(FViewNode* node, IController* controller)
{
    if (!node || !controller) return nullptr;
    const char8* path = node->getAttribute("value");
    // Without a value attribute the node's own name serves as the path to the value.
    if (!path) path = node->getName().c_str();
    UValue* value = path && *path ? controller->getValue(path) : nullptr;
    // Gives no control unless the path leads to a time value, so the cast below holds.
    if (!value || !value->isA("TTimeValueBase")) return nullptr;
    int32 bits = node->getStyle();
    if (const char8* text = node->getAttribute("style"))
    {
        // The words are searched anywhere in the attribute and added to the style bits of the
        // node, so several can be combined.
        if (std::strstr(text, "display-only")) bits |= kDisplayOnly;
        if (std::strstr(text, "close-window")) bits |= kCloseWindow;
    }
    int32 displayWidth = -1;
    if (const char8* width = node->getAttribute("displaywidth")) displayWidth = std::atoi(width);
    auto* control = new TTimeControl(node->getRect(), bits, static_cast<TTimeValueBase*>(value),
                                     node->getTitle().isEmpty() ? nullptr : node->getTitle().text16(),
                                     displayWidth);
    // Overrides the right alignment set by the constructor; an attribute with none of these words
    // leaves it as it is.
    if (const char8* just = node->getAttribute("just"))
    {
        if (std::strstr(just, "left"))
            control->setAlignment(1);
        else if (std::strstr(just, "right"))
            control->setAlignment(2);
        else if (std::strstr(just, "center"))
            control->setAlignment(0);
    }
    return control;
}

void TTimeControl::registerCreator()
{
    UControlClass::registerCreator("TimeControl", &TTimeControl::create);
}

TTimeValueBase* TTimeControl::timeValue() const
{
    UValue* v = getValue();
    return v && v->isA("TTimeValueBase") ? static_cast<TTimeValueBase*>(v) : nullptr;
}

// The shared test before focus, keys, mouse, wheel and drop may change anything. It is asked anew
// each time, because the value can be disabled or replaced meanwhile.
bool TTimeControl::canEdit() const
{
    UValue* v = getValue();
    return !isDisplayOnly() && v && v->isEnabled() && timeValue();
}

void TTimeControl::measure()
{
    // This is a copy of the cached widths, so each change of font has to measure again, as setFont
    // does.
    metrics = TFontSizeCache::lookup(const_cast<TTimeControl*>(this)->getTextFont());
}

void TTimeControl::readFields()
{
    if (TTimeValueBase* v = timeValue()) v->getFields(format);
}

void TTimeControl::setFont(const UFont& font)
{
    UTextDisplay::setFont(font);
    measure();
}

void TTimeControl::setValue(UValue* value)
{
    UTextDisplay::setValue(value);
    // An open text editor must follow to the new value, or it would go on editing the old one.
    if (textEditor) textEditor->setValue(getValue());
    readFields();
}

bool TTimeControl::attached(UView* parent)
{
    const bool answer = UTextDisplay::attached(parent);
    // The value may have changed before the control was attached, so its fields are read again.
    readFields();
    return answer;
}

bool TTimeControl::removed(UView* parent)
{
    // An edit still open is committed before the view leaves its parent, so typed digits are not
    // lost.
    if (isFocusView() && isEditingTime()) leaveEditing(true);
    return UTextDisplay::removed(parent);
}

void TTimeControl::getText(Veltraxon::String& out)
{
    UValue* v = getValue();
    // Only a disabled value with this style shows the placeholder; otherwise the value formats
    // itself.
    if (!v->isEnabled() && (style & kPlaceholderWhenDisabled))
    {
        out.assign(u"--:--:--");
        return;
    }
    v->toString(out);
}

void TTimeControl::setText(const Veltraxon::String& text)
{
    if (getValue()->isEnabled()) UTextDisplay::setText(text);
}

// ------------------------------------------------------------- fields

void TTimeControl::shownRange(int32& first, int32& last) const
{
    format.getShownRange(false, first, last);
    // A leading field that is normally hidden becomes visible while it is edited. If fields 1 to 3
    // are shown and field 0 is edited, the range is 0 to 3. The value -1, set briefly in
    // onFocusIn, must not widen it.
    if (isEditingTime() && gTimeControlEditedField < first && gTimeControlEditedField >= 0)
        first = gTimeControlEditedField;
}

void TTimeControl::editableRange(int32& first, int32& last) const
{
    // This range can begin earlier than the shown one, so keys and clicks can reach a hidden
    // leading field.
    format.getShownRange(true, first, last);
}

int32 TTimeControl::getEditedField()
{
    return gTimeControlEditedField;
}

UWindow* TTimeControl::getOpenPopup()
{
    return gTimeControlPopup;
}

void TTimeControl::openPopup()
{
    TTimeValue* v = asTimeValue(getValue());
    // One pop-up at a time in the whole program, as its state is global; a disabled value or one
    // that is no TTimeValue opens none.
    if (gTimeControlPopup || !v || !v->isEnabled()) return;
    // A copy of the value with its range and flags; it reports back here.
    auto* copy = new TTimeValue(*v);
    copy->setImmediateNotify(true);
    // Makes a change of the copy arrive in update, which passes the time on to the real value and
    // closes the pop-up.
    copy->addDependent(this);
    Point corner(0, 0);
    localToGlobal(corner);
    const Rect area(corner.x - 3, corner.y - 25, corner.x - 3 + frame.getWidth(), corner.y - 25 + frame.getHeight());
    // A dialog that stays where it is put, over the control.
    auto* popup = new UModalDialog(area, UModalDialog::kKeepsPosition, nullptr);
    popup->setPosition(Point(area.left, area.top));
    // The inner editor works on the copy and loses kCloseWindow, because update of the opening
    // control does the closing.
    auto* editor = new TTimeControl(Rect(0, 0, frame.getWidth(), frame.getHeight()), style & ~kCloseWindow, copy,
                                    nullptr, getFieldWidth());
    editor->setFont(textFont);
    editor->setBackgroundBrush(getFillBrush());
    popup->addView(editor);
    // These must be set before the modal loop starts, since update compares against them while it
    // runs.
    gTimeControlPopup = popup;
    gTimeControlPopupValue = copy;
    gTimeControlPopupOwner = this;
    // The loop handles arbitrary events, and the control and its window are both used again after
    // it returns.
    ControlTracking::Hold hold(this);
    UWindow* own = getWindow();
    ControlTracking::Hold holdWindow(own);
    popup->runModal();
    // Cleared at once after the loop, so that another pop-up can open and late messages from the
    // copy are no longer taken as its result.
    gTimeControlPopup = nullptr;
    gTimeControlPopupValue = nullptr;
    gTimeControlPopupOwner = nullptr;
    // The dialog may already have been closed by update or by a key, so it is closed here only if
    // it still stands.
    if (!popup->isDisposed()) popup->close();
    popup->releaseRef();
    // The control stops listening before its reference to the copy is given up.
    copy->removeDependent(this);
    copy->releaseRef();
    if (own && !own->isDisposed()) UDesktop::setActiveWindow(own);
}

int32 TTimeControl::fieldWidth(int32 index) const
{
    int32 first = 0;
    int32 last = -1;
    shownRange(first, last);
    // A hidden field in front of the shown range is measured as if it were leading, with the spare
    // cell for the sign.
    return slotWidth(format, metrics, index, index < first ? index : first);
}

// Adds up slot widths from the right edge until the field is reached. In a width of 100 with
// kInset the last slot of 17 pixels spans 82 to 99, and the next of 17 spans 65 to 82. A field
// outside the shown range gives an empty rectangle.
URect TTimeControl::fieldRect(int32 index) const
{
    int32 first = 0;
    int32 last = -1;
    shownRange(first, last);
    if (index < first || index > last) return URect();
    int32 right = getWidth();
    if (style & kInset) right -= 1;
    for (int32 i = last; i >= first; --i)
    {
        const int32 left = right - slotWidth(format, metrics, i, first);
        if (i == index) return URect(left, 0, right, getHeight());
        right = left;
    }
    return URect();
}

// Walks the same slots as fieldRect, but over the editable range. A point beyond the right edge
// gives the last field, and one left of all slots gives the first, so a click always finds a
// field.
int32 TTimeControl::fieldAt(const Point& where) const
{
    int32 first = 0;
    int32 last = -1;
    editableRange(first, last);
    int32 shownFirst = 0;
    int32 shownLast = -1;
    shownRange(shownFirst, shownLast);
    int32 right = getWidth();
    if (style & kInset) right -= 1;
    for (int32 i = last; i > first; --i)
    {
        // For a field before the shown range the minimum is the field itself, so its slot gets the
        // leading width.
        const int32 left = right - slotWidth(format, metrics, i, std::min(i, shownFirst));
        if (left < where.x) return i;
        right = left;
    }
    return first;
}

void TTimeControl::selectField(int32 index)
{
    int32 first = 0;
    int32 last = -1;
    editableRange(first, last);
    // A format without editable fields leaves the selection as it was.
    if (last < first) return;
    // Out-of-range requests stop at the ends, so the arrow keys can ask for one more or one less
    // without checking.
    index = std::max(first, std::min(last, index));
    // Selecting the same field again keeps the digit count, so typing goes on; a new field starts
    // at zero and its first digit replaces the old content.
    if (index != gTimeControlEditedField)
    {
        gTimeControlEditedField = index;
        if (index != 0) state &= ~kBeganInFirstField;
        typedDigits = 0;
    }
    if (isEditingTime()) invalidate();
}

// Adds delta to one field and gives the result to the value at once. It starts from format and not
// from the value, so digits typed but not yet committed are kept.
void TTimeControl::stepField(int32 field, int32 delta, bool notify)
{
    TTimeValueBase* v = timeValue();
    if (delta == 0 || !v || !v->isEnabled() || isDisplayOnly()) return;
    TTimeFields copy(format);
    copy.addToField(field, delta);
    // With kNoZones the value is set without notification, whatever the caller asked for.
    v->setFields(copy, notify && !(state & kNoZones));
    // Read back because the value may not take the step as given, for instance at the end of its
    // range.
    v->getFields(format);
    invalidate();
}

// ------------------------------------------------------------- drawing

void TTimeControl::drawFields(UDrawDevice& port, const URect& area, const TTimeFields& fields,
                              const TDigitMetrics& metrics, int32 edited, uint32 onlyMask,
                              const UColor* background, const UColor* ink)
{
    int32 first = 0;
    int32 last = -1;
    // The static drawing code has no control to ask, so it finds the shown range itself and widens
    // it for an edited hidden field, as shownRange does.
    fields.getShownRange(false, first, last);
    if (edited >= 0 && edited < first) first = edited;
    if (last < first) return;
    UFont font(port.getFont());
    font.setMode(0);
    int32 right = area.right;
    for (int32 i = last; i >= first; --i)
    {
        const int32 left = right - slotWidth(fields, metrics, i, first);
        const URect slot(left, area.top, right, area.bottom);
        // A mask of 0 draws everything; otherwise bit i stands for field i, so a mask of 4 draws
        // field 2 alone.
        const bool draw = onlyMask == 0 || (onlyMask & (1u << i)) != 0;
        if (draw)
        {
            const bool inverted = i == edited;
            // A partial redraw has to erase the old digits itself, and the edited field is filled
            // in the ink colour with its digits in the background colour. Without a background
            // nothing is filled or inverted.
            if ((onlyMask != 0 || inverted) && background)
            {
                UBrush brush(inverted && ink ? *ink : *background);
                port.setBrush(brush);
                port.fillRect(slot);
            }
            UFont drawn(font);
            if (inverted && background) drawn.setColor(*background);
            port.setFont(drawn);
            char text[40];
            const long long shown = static_cast<long long>(fields.getField(i));
            // Samples are printed as one total with at least four digits, so 42 appears as 0042.
            if (fields.getFormat() == TTimeDomain::kSamples)
                std::snprintf(text, sizeof text, "%04lld", static_cast<long long>(fields.getTotal()));
            else if (i > first)
            {
                char pattern[16];
                // Builds the format for the field: a width of 2 gives %02lld, which prints 7 as
                // 07. The leading field below is printed without zeros in front.
                std::snprintf(pattern, sizeof pattern, "%%0%dlld", static_cast<int>(fields.getFieldWidth(i)));
                std::snprintf(text, sizeof text, pattern, shown);
            }
            else
                std::snprintf(text, sizeof text, "%lld", shown);
            const int32 length = static_cast<int32>(std::strlen(text));
            for (int32 k = 0; k < length; ++k)
            {
                // Each digit gets its own cell, placed from the right edge in fractions and
                // rounded only at the end, so digits do not jump as their values change. With the
                // edge at 100 and cells of 7, three digits start at 79, 86 and 93.
                const double cellRight = right - (length - 1 - k) * metrics.cellWidth;
                const URect cell(static_cast<int32>(cellRight - metrics.cellWidth), area.top,
                                 static_cast<int32>(cellRight), area.bottom);
                const char16 c[2] = {static_cast<char16>(text[k]), 0};
                port.drawString(c, cell, 0, 0);
            }
            // The sign is drawn apart from the digits, half a cell further left: two digits of 7
            // pixels ending at 100 put it at 82. The test of the first character avoids a second
            // minus when the number was printed with one.
            if (i == first && fields.isNegativeShown() && text[0] != '-')
            {
                const double leftmost = right - length * metrics.cellWidth - metrics.cellWidth / 2;
                const URect cell(static_cast<int32>(leftmost), area.top,
                                 static_cast<int32>(leftmost + metrics.cellWidth), area.bottom);
                port.drawString(u"-", cell, 0, 0);
            }
            port.setFont(font);
        }
        if (i > first && draw)
        {
            const char16 separator = separatorBefore(fields, i);
            if (separator)
            {
                const int32 width = static_cast<int32>(metrics.separatorWidth(separator));
                const char16 c[2] = {separator, 0};
                port.drawString(c, URect(left, area.top, left + std::max(width, 1), area.bottom), 0, 0);
            }
        }
        // Also moves on past fields that were not drawn, so a partial redraw puts each field where
        // a full one does.
        right = left;
    }
}

// Draws a value without any control, so the fields are read here on each call and no field is
// shown as edited.
void TTimeControl::drawTime(UDrawDevice& port, const Rect& rect, TTimeValueBase* value, int32 style)
{
    if (!value) return;
    TTimeFields fields;
    value->getFields(fields);
    UFont font(port.getFont());
    const TDigitMetrics& metrics = TFontSizeCache::lookup(font);
    font.setStyle(0);
    port.setFont(font);
    URect area(rect);
    if (style & kInset)
    {
        area.left += 1;
        area.right -= 1;
    }
    // With this style a raw value of 0 stands for automatic and is shown as a word instead of a
    // time.
    if ((style & kShowAuto) && value->getValue() == 0)
    {
        port.drawString(u"Auto", area, 2, 0);
        return;
    }
    drawFields(port, area, fields, metrics, -1, 0, nullptr, nullptr);
}

bool TTimeControl::draw(const Rect& update)
{
    // An open text editor covers the control, so its field is drawn instead of the time.
    if (hasTextEditor())
    {
        UDrawPort port(this);
        textEditor->getField()->draw(port);
        return true;
    }
    // The mask is set only while update redraws changed slots. Those draws go straight to the
    // fields and skip the drawing of the base class.
    if (redrawMask == 0) return UTextDisplay::draw(update);
    UDrawPort port(this);
    drawText(port, URect(0, 0, getWidth(), getHeight()));
    return true;
}

void TTimeControl::drawText(UDrawPort& port, const URect& rect)
{
    applyTextFont(port);
    UFont font(port.getFont());
    font.setStyle(0);
    font.setMode(0);
    port.setFont(font);
    URect area(rect);
    if (style & kInset)
    {
        area.left += 1;
        area.right -= 1;
    }
    UValue* v = getValue();
    if (!v->isEnabled() && (style & kPlaceholderWhenDisabled))
    {
        Veltraxon::String text;
        getText(text);
        port.drawString(text.text16(), area, 2, 0);
        return;
    }
    if ((style & kShowAuto) && v->getValue() == 0)
    {
        port.drawString(u"Auto", area, 2, 0);
        return;
    }
    const UColor background = getFillBrush().color;
    const UColor ink = font.getColor();
    // Without editing the index is -1, which matches no field, so nothing is shown inverted.
    const int32 edited = isEditingTime() ? gTimeControlEditedField : -1;
    drawFields(port, area, format, metrics, edited, redrawMask, &background, &ink);
}

bool TTimeControl::redrawRect(const Rect& r)
{
    // With this style the area is only marked for a later redraw by the window; a hidden control
    // answers false.
    if (style & kRedrawThroughWindow)
    {
        if (!isVisible()) return false;
        invalidRect(r);
        return true;
    }
    return UTextDisplay::redrawRect(r);
}

// ------------------------------------------------------------- changes

void TTimeControl::update(CmObject* subject, int32 message)
{
    // The null test matters, as the pop-up's value is null whenever no pop-up is open.
    if (subject && subject == gTimeControlPopupValue && gTimeControlPopupOwner == this)
    {
        if (message == UValue::kChanged)
        {
            // The pop-up's time, in this value's domain, and the pop-up closes.
            if (TTimeValue* own = asTimeValue(getValue())) own->setTime(gTimeControlPopupValue->getTime(), true);
            readFields();
            invalidate();
            if (gTimeControlPopup && !gTimeControlPopup->isDisposed()) gTimeControlPopup->close();
        }
        // The copy is not this control's own value, so the base class is not told about it.
        return;
    }
    UValue* v = getValue();
    if (subject && subject == v && message == UValue::kChanged && timeValue())
    {
        const bool enabled = v->isEnabled();
        const bool enabledChanged = enabled != lastEnabled;
        lastEnabled = enabled;
        // Redrawing single slots needs a plain time on a visible control. The automatic text,
        // deferred drawing and a change between enabled and disabled go through the full update at
        // the end.
        if (!(style & kShowAuto) && !isDeferredDrawing() && !enabledChanged && isVisible())
        {
            TTimeFields fresh;
            timeValue()->getFields(fresh);
            int32 oldFirst = 0, oldLast = -1, newFirst = 0, newLast = -1;
            format.getShownRange(false, oldFirst, oldLast);
            fresh.getShownRange(false, newFirst, newLast);
            // Slots keep their places only if format and shown range are the same. When the hours
            // appear, for example, everything has to be drawn anew.
            if (oldFirst == newFirst && oldLast == newLast && format.getFormat() == fresh.getFormat())
            {
                uint32 mask = 0;
                for (int32 i = newFirst; i <= newLast; ++i)
                    if (format.getField(i) != fresh.getField(i)) mask |= 1u << i;
                // The sign belongs to the leading slot, so a change of sign redraws that one even
                // when its number is the same.
                if (format.isNegativeShown() != fresh.isNegativeShown() && newFirst >= 0) mask |= 1u << newFirst;
                // Samples show the total in place of the first field, so any change of the total
                // marks field 0.
                if (fresh.getFormat() == TTimeDomain::kSamples && format.getTotal() != fresh.getTotal())
                    mask |= 1u;
                // The new fields must be in place before the redraw, because drawText draws
                // format. If nothing visible changed, the work ends here.
                format = fresh;
                if (mask == 0) return;
                URect dirty;
                bool any = false;
                for (int32 i = newFirst; i <= newLast; ++i)
                    if (mask & (1u << i))
                    {
                        const URect slot = fieldRect(i);
                        if (!any)
                            dirty = slot;
                        else
                            dirty = URect(std::min(dirty.left, slot.left), 0, std::max(dirty.right, slot.right),
                                          getHeight());
                        any = true;
                    }
                redrawMask = mask;
                // Separate slots are redrawn one by one, so nothing between them is touched.
                for (int32 i = newFirst; i <= newLast; ++i)
                    if (mask & (1u << i)) UTextDisplay::redrawRect(fieldRect(i));
                // Reset right after the slots are drawn; a mask left behind would make later full
                // draws skip fields.
                redrawMask = 0;
                return;
            }
            format = fresh;
        }
        else
            readFields();
    }
    UTextDisplay::update(subject, message);
}

// ------------------------------------------------------------- focus

void TTimeControl::onFocusIn()
{
    TTimeValueBase* v = timeValue();
    // With a text editor open the focus belongs to it, and field editing must not start beside it.
    if (!canEdit() || !v || hasTextEditor()) return;
    readFields();
    int32 field = 0;
    const int32 f = format.getFormat();
    // These formats start in field 2 if it holds at least 1, otherwise in field 3; the others
    // start in field 0.
    if ((f >= 1 && f <= 7) || (f >= 11 && f <= 15)) field = format.getField(2) >= 1 ? 2 : 3;
    state &= ~kChosenByMouse;
    if (UController::instance().getMouseButtons() != 0)
    {
        field = fieldAt(ControlTracking::mouseIn(this));
        // Tells onMouseDown that this click has already chosen the field.
        state |= kChosenByMouse;
    }
    state |= kEditing;
    // Paired with endEdit in onFocusOut.
    v->beginEdit();
    typedDigits = 0;
    // No field has this index, so selectField sees a change and sets up the new selection even if
    // the same field was edited last time.
    gTimeControlEditedField = -1;
    selectField(field);
    typedDigits = 0;
    // Noted for the Return key, which clears the following fields of format 0 after a number typed
    // in the first one.
    if (gTimeControlEditedField == 0)
        state |= kBeganInFirstField;
    else
        state &= ~kBeganInFirstField;
    invalidate();
}

void TTimeControl::onFocusOut()
{
    if (hasTextEditor())
    {
        // The cell hands the typed text to the value as it closes.
        textEditor->endEdit();
        readFields();
        invalidate();
        return;
    }
    if (!isEditingTime()) return;
    TTimeValueBase* v = timeValue();
    // Cleared before the focus is touched below, so a nested call of this method finds no edit and
    // returns instead of committing twice.
    state &= ~(kEditing | kChosenByMouse);
    if (v) v->endEdit();
    // Only an edit that ends here releases the window's focus, not one that moves it on.
    if (UController::instance().getFocusView() == this)
        if (UWindow* window = getWindow()) window->setFocus(nullptr);
    // A cancelled edit writes nothing. Otherwise the typed fields go to the value and are read
    // back, since it may have adjusted them.
    if (v && !(state & kCancelling))
    {
        v->setFields(format, true);
        v->getFields(format);
    }
    changed(1);
    invalidate();
}

// Ends field editing from inside the control. The cancel flag has to stay set until the focus has
// moved, because onFocusOut reads it to decide whether to commit.
void TTimeControl::leaveEditing(bool commit)
{
    if (!commit) state |= kCancelling;
    if (UController::instance().getFocusView() == this) UController::instance().setFocusView(nullptr);
    // Moving the focus may have ended the edit already; this covers the case where the control was
    // editing without being the focus view.
    if (isEditingTime()) onFocusOut();
    state &= ~kCancelling;
}

void TTimeControl::closeIfStyled()
{
    if (!(style & kCloseWindow)) return;
    // The closing is deferred, as the key handler that asks for it is still running inside that
    // window.
    if (UWindow* window = getWindow()) UWindow::deferClose(window);
}

// ------------------------------------------------------------- keys

void TTimeControl::typeDigit(int32 digit)
{
    const int32 field = gTimeControlEditedField;
    const bool whole = format.getFormat() == TTimeDomain::kSamples;
    char text[48] = {};
    // The first digit after a selection replaces the content; later ones are appended to the
    // number that stands there.
    if (typedDigits > 0)
        std::snprintf(text, sizeof text, "%lld",
                      static_cast<long long>(whole ? format.getTotal() : format.getField(field)));
    size_t length = std::strlen(text);
    if (length + 1 < sizeof text)
    {
        text[length] = static_cast<char>('0' + digit);
        text[++length] = 0;
    }
    ++typedDigits;
    const size_t width = static_cast<size_t>(format.getFieldWidth(field));
    // Keeps only the last digits that fit: in a field of width 2, typing 5 after 12 makes 125,
    // which becomes 25.
    const char* counted = length > width ? text + (length - width) : text;
    const long long number = std::strtoll(counted, nullptr, 10);
    if (whole)
        format.setTotal(number);
    else
        format.setField(field, number);
    // A full field passes the selection on, and selectField resets the count. The last field keeps
    // it, so further digits push the oldest out on the left.
    if (typedDigits >= format.getFieldWidth(field))
    {
        int32 first = 0, last = -1;
        editableRange(first, last);
        if (field < last)
            selectField(field + 1);
        else
            invalidate();
    }
    else
        invalidate();
}

void TTimeControl::removeDigit()
{
    const int32 field = gTimeControlEditedField;
    const bool whole = format.getFormat() == TTimeDomain::kSamples;
    char text[48];
    std::snprintf(text, sizeof text, "%lld",
                  static_cast<long long>(whole ? format.getTotal() : format.getField(field)));
    size_t length = std::strlen(text);
    // Drops the last decimal digit: 42 becomes 4, and 7 becomes 0.
    if (length > 0) text[--length] = 0;
    const long long number = length ? std::strtoll(text, nullptr, 10) : 0;
    if (whole)
        format.setTotal(number);
    else
        format.setField(field, number);
    // If nothing had been typed yet, the digits that remain count as typed, so the next one is
    // appended. Backspace on 42 leaves 4, and typing 7 then gives 47 instead of 7.
    typedDigits = typedDigits == 0 ? static_cast<int8>(length) : static_cast<int8>(typedDigits - 1);
    invalidate();
}

bool TTimeControl::signMayChange() const
{
    TTimeValueBase* v = timeValue();
    if (!v) return false;
    if (v->getMin() < 0) return true;
    // The values carry no lock flags here; what remains is the transport's rule.
    TransportDevice* device = TransportDevice::getInstance();
    const bool negativeDisplay = device && device->getDisplayMode() < 0;
    const bool negativeStart = device && device->getProjectStart().value < 0;
    // With a minimum of 0 or more, the sign may still change if the project start is negative, or
    // if the display mode is negative and the format is 0.
    if ((format.getFormat() != 0 || !negativeDisplay) && !negativeStart) return false;
    return true;
}

void TTimeControl::toggleSign()
{
    if (!signMayChange()) return;
    // Changes only the shown copy; the value gets the sign when the edit is committed or a step is
    // made.
    format.setNegative(!format.isNegative());
    invalidate();
}

void TTimeControl::copyTime()
{
    TTimeValue* v = asTimeValue(getValue());
    if (!v) return;
    UClipboard* clipboard = UClipboard::getInstance();
    clipboard->clear();
    // The clipboard gets its own time object, so later changes of the value do not alter what was
    // copied.
    auto* copy = new TTime(v->getTime());
    clipboard->add(copy);
    copy->releaseRef();
}

void TTimeControl::takeTime(const TTime& time)
{
    if (TTimeValue* v = asTimeValue(getValue()))
    {
        v->setTime(time, true);
        // Read back so that the control shows what the value made of the time.
        v->getFields(format);
        invalidate();
    }
}

void TTimeControl::pasteTime()
{
    UClipboard* clipboard = UClipboard::getInstance();
    for (int32 i = 0; i < clipboard->count(); ++i)
        if (auto* time = static_cast<TTime*>(clipboard->at(i, "TTime")))
        {
            takeTime(*time);
            return;
        }
}

bool TTimeControl::onKeyDown(const UKeyCode& key)
{
    // While the text editor is open it gets every key, including Return and Escape.
    if (hasTextEditor()) return textEditor->handleKey(key);
    if (!canEdit()) return false;
    const uint8 vk = key.virtualKey;
    const char16 c = key.character;
    const bool command = (key.modifiers & UKeyCode::kCommand) != 0;
    if (command)
    {
        const char16 upper = (c >= u'a' && c <= u'z') ? char16(c - 32) : c;
        const uint8 letter = vk >= UKeyCode::kLetterOffset ? uint8(vk - UKeyCode::kLetterOffset) : 0;
        // A letter matches by its character in either case or by its virtual key, so the shortcut
        // works if only one of the two is delivered.
        auto is = [&](char16 l) { return upper == l || letter == l; };
        // The same key without Command opens the pop-up further down.
        if (vk == 35) return stepField(gTimeControlEditedField, 1, true), true;
        if (is(u'C')) return copyTime(), true;
        if (is(u'V')) return pasteTime(), true;
        // Taken without effect, so these shortcuts do not travel on to other handlers while a time
        // is edited.
        if (is(u'A') || is(u'X')) return true;
        return false;
    }
    int32 digit = -1;
    // Virtual keys 24 to 33 are the digits 0 to 9, so 27 types a 3. A digit character counts only
    // if the key has no other virtual code of its own.
    if (vk >= 24 && vk <= 33)
        digit = vk - 24;
    else if (c >= u'0' && c <= u'9' && (vk == 0 || vk == c + UKeyCode::kLetterOffset))
        digit = c - u'0';
    if (digit >= 0)
    {
        typeDigit(digit);
        return true;
    }
    switch (vk)
    {
    case UKeyCode::kBackspace:
    case 22:
        removeDigit();
        return true;
    case 37:
        toggleSign();
        return true;
    case 13:
    case 38:
        // At the last field selectField keeps the selection, and the key is still used up.
        selectField(gTimeControlEditedField + 1);
        return true;
    case 11:
        selectField(gTimeControlEditedField - 1);
        return true;
    case 12:
        stepField(gTimeControlEditedField, 1, true);
        return true;
    case 14:
        stepField(gTimeControlEditedField, -1, true);
        return true;
    case 35:
        openPopup();
        return true;
    case UKeyCode::kReturn:
    case UKeyCode::kEnter:
    {
        if (gTimeControlPopup && gTimeControlPopupOwner == this)
        {
            gTimeControlPopup->close();
            return true;
        }
        TTimeValueBase* v = timeValue();
        // Typing 5 and Return in the first field means exactly 5, so the three fields after it are
        // zeroed. Once another field has been selected the flag is gone and they keep their
        // values. This must come before leaveEditing, which commits format.
        if ((state & kBeganInFirstField) && format.getFormat() == 0 && typedDigits > 0 && v)
        {
            format.setRaw(1, 0);
            format.setRaw(2, 0);
            format.setRaw(3, 0);
        }
        leaveEditing(true);
        closeIfStyled();
        return true;
    }
    case UKeyCode::kEscape:
        if (gTimeControlPopup && gTimeControlPopupOwner == this)
        {
            gTimeControlPopup->close();
            return true;
        }
        state |= kCancelling;
        // Puts the value's own fields back in place of the typed ones. Steps made during the edit
        // stay, as they went to the value at once.
        readFields();
        leaveEditing(false);
        state &= ~kCancelling;
        closeIfStyled();
        return true;
    default:
        break;
    }
    // Signs and separators are taken as characters only from keys without a virtual code. Plus
    // only removes a minus, while minus toggles the sign.
    if (vk == 0)
    {
        if (c == u'+')
        {
            if (format.isNegative())
            {
                format.setNegative(false);
                invalidate();
            }
            return true;
        }
        if (c == u'-') return toggleSign(), true;
        if (c == u',' || c == u'.' || c == u':' || c == u';')
        {
            selectField(gTimeControlEditedField + 1);
            return true;
        }
    }
    return false;
}

bool TTimeControl::onKeyUp(const UKeyCode& key)
{
    if (hasTextEditor()) textEditor->onKeyUp(key);
    return true;
}

// ------------------------------------------------------------- mouse

bool TTimeControl::onMouseMove(const Point& where)
{
    if (UValueBox::getMouseMode() != 0 || (state & kNoZones) || !canEdit()) return false;
    // The same zones as in onMouseDown: with a height of 20, rows 0 to 4 step up, 15 to 19 step
    // down, and the middle does neither.
    const int32 quarter = getHeight() / 4;
    if (where.y < quarter)
        UController::instance().setCursor(1020, this);
    else if (where.y >= getHeight() - quarter)
        UController::instance().setCursor(1019, this);
    else
        UController::instance().setCursor(-1, this);
    return true;
}

void TTimeControl::dragLoop()
{
    ControlTracking::Hold hold(this);
    UWindow* window = getWindow();
    ControlTracking::Hold holdWindow(window);
    int32 previous = ControlTracking::mouseOnScreen().y;
    int32 accumulated = 0;
    bool first = true;
    while (ControlTracking::mouseStillDown())
    {
        const int32 y = ControlTracking::mouseOnScreen().y;
        if (y != previous)
        {
            // Screen rows grow downwards, so moving the mouse up gives a positive count.
            accumulated += previous - y;
            previous = y;
            int32 steps = 0;
            if (first)
            {
                // The first movement steps at once, even by one pixel, so the control answers
                // immediately; after that it takes three pixels a step.
                steps = accumulated > 0 ? 1 : -1;
                first = false;
            }
            else
            {
                // The remainder is kept for the next round: 7 pixels make 2 steps and leave 1.
                // Division rounds towards zero, so moving down behaves the same, with -7 giving -2
                // and -1.
                steps = accumulated / 3;
                accumulated %= 3;
            }
            if (steps != 0) stepField(gTimeControlEditedField, steps, true);
        }
        ControlTracking::idleStep();
        // Events handled in the idle step may close the window or move the control out of it; the
        // loop then ends without touching either again.
        if (window && (window->isDisposed() || getWindow() != window)) return;
    }
    invalidate();
    // Giving up the focus ends the edit and commits the time.
    if (window) window->setFocus(nullptr);
}

void TTimeControl::repeatLoop(int32 delta, int64 firstWait, int64 secondWait, int64 restWait)
{
    ControlTracking::Hold hold(this);
    UWindow* window = getWindow();
    ControlTracking::Hold holdWindow(window);
    int32 steps = 0;
    while (true)
    {
        // The step comes before the wait, so even a short click changes the field once.
        stepField(gTimeControlEditedField, delta, true);
        ++steps;
        // The waits follow the number of steps made: with 300, 100 and 30 the second step comes
        // after 300 ms, the third after another 100, and the rest every 30.
        const int64 wait = steps == 1 ? firstWait : steps == 2 ? secondWait : restWait;
        const int64 due = UController::getSystemTime() + wait;
        do
        {
            ControlTracking::idleStep();
            // Checked on each pass, so releasing the button ends the repeat during a wait and not
            // only after it.
            if ((window && (window->isDisposed() || getWindow() != window)) || !ControlTracking::mouseStillDown())
                return;
        } while (UController::getSystemTime() < due);
    }
}

bool TTimeControl::onMouseDown(const Point& where)
{
    // A display-only control uses the click up without doing anything; one with a disabled value
    // leaves it to others.
    if (!canEdit()) return isDisplayOnly();
    if (hasTextEditor())
    {
        const bool extend = (UController::instance().getModifiers() & UKeyCode::kShift) != 0;
        textEditor->getField()->click(where.x, extend);
        invalidate();
        return true;
    }
    const int32 quarter = getHeight() / 4;
    const int32 zone = where.y < quarter ? 1 : where.y >= getHeight() - quarter ? -1 : 0;
    const int32 buttons = UController::instance().getClickButtons();
    const int32 mode = UValueBox::getMouseMode();
    if (buttons == kTimeControlRightButton)
    {
        if (mode != 1) return false;
        // Setting the focus starts the edit through onFocusIn.
        if (UWindow* window = getWindow()) window->setFocus(this);
    }
    // If onFocusIn has already chosen the field for this click, choosing again could hit another
    // one, since showing a hidden leading field shifts the slots. The flag holds for one click
    // only.
    if (!(state & kChosenByMouse)) selectField(fieldAt(where));
    state &= ~kChosenByMouse;
    if (UPlatformController::isDoubleClick() && zone == 0)
    {
        // The field edit is committed first, so the text editor opens on the time as typed so far.
        leaveEditing(true);
        openTextEditor();
        return true;
    }
    if (mode == 1)
    {
        // In this mode the button decides the direction and not the height of the click: right
        // counts up, left counts down.
        repeatLoop(buttons == kTimeControlRightButton ? 1 : -1, 300, 100, 30);
        return true;
    }
    if (mode == 2)
    {
        // Dragging accepts the left button or no reported button; others are left unhandled.
        if (buttons != kTimeControlLeftButton && buttons != 0) return false;
        dragLoop();
        return true;
    }
    if (zone == 0)
    {
        if (TTimeValue* v = asTimeValue(getValue()))
        {
            // The drag carries a copy of the time, so the value may change while it is under way.
            auto* copy = new TTime(v->getTime());
            auto* pack = new UDragPack(copy, this, 0);
            copy->releaseRef();
            pack->doDrag();
            pack->releaseRef();
        }
        return true;
    }
    // The quarter at the top steps up and the one at the bottom down, as the zone is also the
    // step.
    repeatLoop(zone, 300, 100, 100);
    return true;
}

// ------------------------------------------------------------- wheel, drop

bool TTimeControl::notify(FMessage& message)
{
    if (!message.isMessage("Wheel")) return UTextDisplay::notify(message);
    if (!canEdit()) return true;
    const int32 field = fieldAt(ControlTracking::mouseIn(this));
    // Outside an edit the wheel steps the field under the mouse without touching the selection,
    // which may belong to another control.
    if (isEditingTime()) selectField(field);
    // Each message makes one step whatever its distance; a distance of 0 counts as up.
    stepField(field, message.getInt("Distance") >= 0 ? 1 : -1, true);
    return true;
}

bool TTimeControl::onDragEnter(const Point&, UDragPack* pack)
{
    // Only asks whether a time can be had; the object itself is fetched in onDrop.
    if (!canEdit() || !pack || !pack->canProvide(0, "TTime")) return false;
    UController::instance().setCursor(11, this);
    return true;
}

int32 TTimeControl::onDrop(const Point&, UDragPack* pack)
{
    TTimeValue* v = asTimeValue(getValue());
    if (!canEdit() || !pack || !v) return 0;
    auto* dropped = dynamic_cast<TTime*>(pack->getAs(0, "TTime"));
    // The pack may offer something that is no TTime after all; 0 then refuses the drop.
    if (!dropped) return 0;
    // A time of another domain is converted first: 480 ticks are not 480 s.
    const TTime converted(v->getTime().domain, *dropped);
    dropped->releaseRef();
    // The fraction is cut off towards zero, so 12.9 becomes 12 and -12.9 becomes -12.
    v->setValue(static_cast<int32>(std::trunc(converted.value)));
    v->getFields(format);
    invalidate();
    return 2;
}
