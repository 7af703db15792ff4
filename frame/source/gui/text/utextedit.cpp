/*
 * Makes a text display editable by laying a temporary edit field over it while it has the focus.
 * onFocusIn opens the field through the cell's beginEdit, keys, mouse and menu messages then act
 * on it, and onFocusOut has endEdit hand the typed text to the value. The cell keeps the value's
 * last text as the baseline that tells whether anything was changed. All cells share openCell, so
 * opening one edit ends another. The password variant runs the same path but masks what is shown.
 */
#include "gui/text/utextedit.h"

#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/udrawrecord.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cstring>

CM_IMPLEMENT_CLASS(UTextEditCell, CmObject, 0);
CM_IMPLEMENT_CLASS(UTextEdit, UTextDisplay, 0);
CM_IMPLEMENT_CLASS(UPasswordDisplay, UTextEdit, 0);

using Veltraxon::Point;
using Veltraxon::Rect;
using Veltraxon::String;

namespace
{

constexpr uint8 kTabKey = 2;
constexpr uint8 kUpKey = 12;
constexpr uint8 kDownKey = 14;
constexpr uint8 kPageUpKey = 15;
constexpr uint8 kPageDownKey = 16;
constexpr uint8 kTextEditDelKey = 22;
// The theme's I-beam (the "xterm" shape of X).
constexpr int32 kThemeBeam = 4;
// A window drawn without compositing is redrawn whole after an edit.
constexpr int32 kNonCompositedWindow = 0x80000;

// The cell whose field is open, or null. It owns nothing: beginEdit sets it, and endEdit and the
// cell's destructor clear it.
UTextEditCell* openCell = nullptr;

// The controller does not hold its cursor: the I-beam lives as long as the
// program.
UCursor* beamCursor()
{
    static UCursor* const beam = UCursor::createThemeCursor(kThemeBeam);
    return beam;
}

// A null pointer must not reach the std::u16string constructor, so it becomes an empty string.
std::u16string toU16(const String& text)
{
    return std::u16string(text.text16() ? text.text16() : u"");
}

// The edit command a key is bound to in the "Edit" key commands, else in the
// standard bindings; null when none.
const char* editCommandOf(const UKeyCode& key)
{
    static const char* const kNames[] = {"Undo", "Redo", "Copy", "Paste", "Cut", "Select All"};
    // A binding in the "Edit" category wins over the standard one. A key bound in another
    // category, or to a name not listed here, falls through to the standard bindings.
    if (GKeyCommand* bound = GCommandManager::instance().findKeyCommand(key))
        if (bound->getCategory() == "Edit")
            for (const char* name : kNames)
                if (bound->getName() == name) return name;
    return UEditField::standardCommandOf(key);
}

// Bit 0x4 is ignored, so kinds 6 and 7 count as 2 and 3.
bool isNumericKind(UValue* value)
{
    const int32 kind = value->getKind() & ~0x4;
    return kind == 2 || kind == 3;
}

} // namespace

// ------------------------------------------------------------- the cell

UTextEditCell::UTextEditCell(UTextDisplay* owner, UValue* value) : owner(owner), value(value) {}

// The open field is not copied, so the copy starts out closed. kEnding is dropped because it would
// keep the copy from ever beginning an edit. Owner and value are still those of the source until
// the new control replaces them.
UTextEditCell::UTextEditCell(const UTextEditCell& other)
    : CmObject(other), owner(other.owner), value(other.value), controlBrush(other.controlBrush),
      cellFlags(other.cellFlags & ~kEnding), text(other.text), maxLength(other.maxLength)
{
}

UTextEditCell::~UTextEditCell()
{
    // The owner is going: nothing of it may be asked any more.
    if (openCell == this) openCell = nullptr;
    if (field && owner)
    {
        UController& controller = UController::instance();
        if (controller.getEditView() == owner) controller.setEditView(nullptr);
    }
}

UTextEditCell* UTextEditCell::getOpenCell()
{
    return openCell;
}

std::u16string UTextEditCell::fieldText() const
{
    return field ? field->getText() : toU16(text);
}

// Refreshes the baseline only; an open field keeps what is typed.
void UTextEditCell::syncFromValue()
{
    if (value) value->toString(text);
}

// Opens the field when there is an enabled value and an owner in a window, no field is open yet
// and no edit is just ending. In other cases it returns quietly, having stored the brush.
void UTextEditCell::beginEdit(const UFont& font, const UBrush& brush, int32 alignment)
{
    controlBrush = brush;
    // Text in the colour of its background could not be seen, so the background is inverted.
    if (font.getColor() == brush.color) controlBrush.color.invert();
    if (!value || !value->isEnabled() || (cellFlags & kEnding) || !owner || !owner->getWindow() || field)
        return;
    // One edit at a time: the one that is open ends (and keeps its text).
    if (openCell && openCell != this) openCell->endEdit();
    // Done after the other edit has ended, as the text that edit delivers may change this value
    // too. The result is what endEdit compares with.
    syncFromValue();

    URect area(0, 0, owner->getWidth(), owner->getHeight());
    const int32 top = area.top;
    area = URect(area.left + 1, area.top + 1, area.right - 1, area.bottom - 3);
    const int32 least = font.getSize() + 2;
    // Small controls get a field of full width that may reach below the view. With a height of 16
    // and a font of 12, the inset area is 12 high, less than the 14 needed, so it becomes 0 to 14.
    if (area.getHeight() < least) area = URect(area.left, top, area.right, top + least);

    field = std::make_unique<UEditField>();
    field->setMasked((cellFlags & kPassword) != 0);
    field->setText(toU16(text));
    field->setLook(font, controlBrush, alignment == 1 || alignment == 2 ? alignment : 0);
    field->setRect(area);
    openCell = this;

    UController& controller = UController::instance();
    controller.setCursor(beamCursor(), owner);
    owner->invalidate();
    controller.setEditView(owner);
    // With everything selected, the first typed character replaces the old text.
    field->selectAll();
}

void UTextEditCell::endEdit()
{
    if (!field) return;
    // Keeps beginEdit from opening the field again while the calls below reach other views.
    cellFlags |= kEnding;
    const std::u16string taken = field->getText();
    // The field goes before the value is set. With it still there, setText would write into the
    // field instead of the value, and a nested endEdit would not return at once.
    field.reset();
    if (openCell == this) openCell = nullptr;

    UController& controller = UController::instance();
    UWindow* window = owner ? owner->getWindow() : nullptr;
    if (window && (window->getStyle() & kNonCompositedWindow))
        window->invalidate();
    else if (owner)
        owner->invalidate();
    controller.setCursor(-1, owner);
    // Another view may have become the edit view in the meantime and must keep that place.
    if (controller.getEditView() == owner) controller.setEditView(nullptr);

    // A disabled value takes nothing; the Escape key relies on this to throw the typed text away.
    if (value && value->isEnabled())
    {
        if (taken != toU16(text))
        {
            String typed;
            typed.assign(taken.c_str());
            setText(typed);
        }
        else if (endedByReturn && value->getController() &&
                 ((cellFlags & kResendUnchanged) || (controller.getModifiers() & 0xF) != 0))
            value->update();
    }
    if (owner)
    {
        owner->changed(1);
        owner->invalidate();
    }
    cellFlags &= ~kEnding;
}

// While a field is open the text goes there alone and reaches the value when the edit ends.
// Otherwise it is written to the value, inside one edit bracket if the value uses them.
void UTextEditCell::setText(const String& newText)
{
    if (field)
    {
        field->setText(toU16(newText));
        invalidateControl();
        return;
    }
    text.assign(newText);
    if (!value || !value->isEnabled()) return;
    const bool bracket = value->hasEditBracketing();
    if (bracket) value->beginEdit();
    String copy(newText);
    value->fromString(copy.text16() ? copy.text16() : u"");
    if (bracket) value->endEdit();
    // Read back because the value decides the final form: with a value that shows two decimals,
    // "7" comes back as "7.00".
    value->toString(text);
}

void UTextEditCell::getText(String& out) const
{
    if (field)
        out.assign(field->getText().c_str());
    else
        out.assign(text);
}

// Sends the text to the value during typing and leaves the field as typed. The baseline takes the
// value's form, so with "7" in the field and "7.00" from the value, endEdit sees a difference and
// sets the text once more.
void UTextEditCell::commitIfLive()
{
    if (!(cellFlags & kLive) || !field || !value || !value->isEnabled()) return;
    const std::u16string now = field->getText();
    value->fromString(now.c_str());
    value->toString(text);
}

void UTextEditCell::invalidateControl()
{
    if (field && owner) owner->invalidate();
}

void UTextEditCell::setSelection(int32 start, int32 end)
{
    if (!field) return;
    field->setSelection(start, end);
    invalidateControl();
}

// A negative limit means none. Lengths are counted in UTF-16 units, so a character outside the
// basic plane counts as two.
bool UTextEditCell::isFull() const
{
    if (maxLength < 0) return false;
    return static_cast<int32>(fieldText().size()) >= maxLength;
}

// With a limit of 4, "abcdef" becomes "abcd". The cut goes through setText and so lands in the
// open field or, without one, in the value.
void UTextEditCell::clipToMaxLength()
{
    if (maxLength < 0) return;
    const std::u16string now = fieldText();
    if (static_cast<int32>(now.size()) <= maxLength) return;
    String cut;
    cut.assign(now.c_str(), maxLength);
    setText(cut);
}

// In a dialog the window picks the next view. Elsewhere the nearest ancestor that wants the focus
// gets it, leaving out the window itself, and if there is none the focus is cleared.
void UTextEditCell::handFocusOn()
{
    if ((cellFlags & kKeepFocus) || !owner) return;
    UWindow* window = owner->getWindow();
    if (!window) return;
    if (window->isA("UDialog") || window->isA("UModalDialog"))
    {
        window->moveFocus(true);
        return;
    }
    for (UView* up = owner->getParent(); up; up = up->getParent())
        if (up != window && up->wantsFocus())
        {
            window->setFocus(up);
            return;
        }
    window->setFocus(nullptr);
}

void UTextEditCell::closeWindowLater()
{
    // Put off because the key is still being handled by a view inside that window.
    if (UWindow* window = owner ? owner->getWindow() : nullptr) UWindow::deferClose(window);
}

// Keys are sorted in order: those that move on or end the edit, the arrows, edit commands, and
// last plain text. A command is tried before its key can be typed as a character. The answer tells
// whether the key was used up.
bool UTextEditCell::handleKey(const UKeyCode& key)
{
    switch (key.virtualKey)
    {
    case kTabKey:
    case kPageUpKey:
    case kPageDownKey:
        return GCommandManager::instance().handleKey(key);
    case UKeyCode::kReturn:
    case UKeyCode::kEnter:
    {
        if (!owner) return true;
        // Set just around the end of the edit, so that endEdit can tell Return from other ways of
        // losing the focus.
        endedByReturn = true;
        owner->onFocusOut();
        endedByReturn = false;
        handFocusOn();
        // Asked for after the focus has moved, since that can take this edit out of its window.
        UWindow* window = owner->getWindow();
        if (!window) return true;
        // A modal dialog that confirms on Return gets the key as well; kCloseWindow is not looked
        // at in that case.
        if (window->isA("UModalDialog") &&
            (static_cast<uint32>(window->getStyle()) & UModalDialog::kReturnConfirms))
            window->onKeyDown(key);
        else if (cellFlags & kCloseWindow)
            closeWindowLater();
        return true;
    }
    case UKeyCode::kEscape:
    {
        if (!value) return true;
        // The value takes nothing and tells nobody; afterwards it is as it was.
        const bool notifying = value->isNotifyEnabled();
        const bool enabled = value->isEnabled();
        // Disabling makes endEdit skip the value, and switching notification off first keeps the
        // disabling itself silent. The states are put back in reverse order for the same reason.
        value->enableNotify(false);
        value->setEnabled(false);
        if (owner) owner->onFocusOut();
        handFocusOn();
        value->setEnabled(enabled);
        value->enableNotify(notifying);
        syncFromValue();
        if (owner) owner->invalidate();
        if (cellFlags & kCloseWindow) closeWindowLater();
        return true;
    }
    case kUpKey:
    case kDownKey:
        // Numeric values are stepped directly, without going through the typed text. For other
        // kinds the arrows go to the parent, which may be a list that moves its selection.
        if (value && isNumericKind(value))
        {
            if (key.virtualKey == kUpKey)
                value->increment();
            else
                value->decrement();
            return true;
        }
        if (owner && owner->getParent()) return owner->getParent()->onKeyDown(key);
        return false;
    default:
        break;
    }
    if (!field) return false;
    if (const char* command = editCommandOf(key))
    {
        field->doCommand(command);
        invalidateControl();
        commitIfLive();
        return true;
    }
    const bool plain = !(key.modifiers & (UKeyCode::kOption | UKeyCode::kCommand | UKeyCode::kControl));
    // Leaves out control codes and DEL, as well as keys held with Option, Command or Control.
    // Editing keys such as Backspace thus get past the length check below.
    const bool character = key.character >= 0x20 && key.character != 0x7F && plain &&
                           (key.virtualKey == 0 || key.virtualKey >= UKeyCode::kLetterOffset ||
                            key.virtualKey == UKeyCode::kSpace);
    // Swallowed, so that the key does not act elsewhere. With a selection, typing replaces it: 8
    // characters at a limit of 8 with 3 selected become 6.
    if (character && maxLength >= 0 && isFull() && !field->hasSelection()) return true;
    const bool handled = field->handleKey(key);
    if (handled)
    {
        invalidateControl();
        commitIfLive();
    }
    return handled;
}

void UTextEditCell::onKeyUp(const UKeyCode& key)
{
    if (key.virtualKey == kTextEditDelKey) commitIfLive();
}

bool UTextEditCell::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        message.getInt("CurrentTicks");
        return true;
    }
    if (message.isMessage("MLTE Set Focus"))
    {
        if (auto* parent = dynamic_cast<UView*>(message.getObject("Parent"))) parent->onFocusIn();
        return true;
    }
    // The messages above are answered even when no field is open; the menu messages below need one
    // and otherwise go on to other handlers.
    if (!field) return false;
    if (message.isMessage("MenuCanSelect"))
    {
        const int32 tag = message.getInt("Tag");
        return tag >= 8 && tag <= 15;
    }
    if (message.isMessage("MenuSelect"))
    {
        // The Edit menu's commands act on the field.
        static const char* const kByTag[] = {"Undo",  "Redo",   "Cut",        "Copy",
                                             "Paste", "Delete", "Select All", nullptr};
        const int32 tag = message.getInt("Tag");
        if (tag >= 8 && tag <= 15)
        {
            // Tag 8 is "Undo" and tag 14 is "Select All". Tag 15 has no command, so its null entry
            // is not used: the selection collapses to the caret instead.
            if (tag == 15)
                field->setSelection(field->getCaret(), field->getCaret());
            else
                field->doCommand(kByTag[tag - 8]);
            invalidateControl();
            commitIfLive();
        }
        return true;
    }
    return false;
}

// --------------------------------------------------------- the text edit

UTextEdit::UTextEdit(const Rect& frame, int32 newStyle, UValue* given, const char16* title, int32 width)
    : UTextDisplay(frame, newStyle, given, title, width)
{
    init();
}

UTextEdit::UTextEdit(const Rect& frame, int32 newStyle, const String& initial, const char16* title,
                     int32 width)
    : UTextDisplay(frame, newStyle, nullptr, title, width)
{
    // Passing null above made the base create a string value. It is filled before init, which
    // copies its text into the cell.
    if (auto* own = dynamic_cast<UStringValue*>(getValue())) own->setString(initial);
    init();
}

UTextEdit::UTextEdit()
{
    cell.setOwner(this);
}

// The copied cell still points at the source's owner and value, so both are replaced. The target
// starts as null to make setTarget register it with this control's value instead of returning
// early.
UTextEdit::UTextEdit(const UTextEdit& other) : UTextDisplay(other), cell(other.cell), target(nullptr)
{
    cell.setOwner(this);
    cell.setValue(getValue());
    setTarget(other.target);
}

UTextEdit::~UTextEdit()
{
    // Unhooked first, so the target is no longer a dependent when the last text goes to the value.
    setTarget(nullptr);
    cell.endEdit();
}

void UTextEdit::init()
{
    cell.setOwner(this);
    cell.setValue(getValue());
    cell.syncFromValue();
    setWantsFocus((style & kNoFocusStop) == 0);
    if (style & kLive) cell.changeFlag(UTextEditCell::kLive, true);
    // Left out under kTitleFieldWidth because setFrameRect then changes the field's width along
    // with the frame, and the two would not come to fit.
    if (!(style & kTitleFieldWidth)) sizeToFit(0, 0);
}

// The target is registered as a dependent of the current value, so it has to be removed from the
// old value before that is replaced. No reference to it is taken here.
void UTextEdit::setTarget(CmObject* listener)
{
    if (listener == target) return;
    if (getValue() && target) getValue()->removeDependent(target);
    target = listener;
    if (getValue() && target) getValue()->addDependent(target);
}

bool UTextEdit::notify(FMessage& message)
{
    if (message.isMessage("SyncValue"))
    {
        // Brings the value up to date with the typed text without ending the edit, whether or not
        // the edit is live.
        if (UEditField* field = cell.getField())
            if (getValue()) getValue()->fromString(field->getText().c_str());
        return true;
    }
    // Goes straight to UControl, past the refusal of wheel messages in UTextDisplay.
    if (message.isMessage("Wheel")) return UControl::notify(message);
    if (cell.notify(message)) return true;
    return UControl::notify(message);
}

namespace
{

// A text field for the program's draw record: its window, its field in the
// window's coordinates, whether it is to be framed, and its text.
void noteTextField(UTextEdit& edit, UEditField* field)
{
    UWindow* window = edit.getWindow();
    Veltraxon::Point origin;
    if (!window || !edit.getWindowOrigin(origin)) return;
    Veltraxon::String text;
    if (field)
        text = Veltraxon::String(field->getText().c_str());
    else
        edit.getText(text);
    const int32 style = edit.getStyle();
    const bool framed = (style & UTextDisplay::kFramed) && !(style & (UTextDisplay::kLed | UTextDisplay::kNoField));
    // The parts are separated by tabs. A field at 10, 20 that is 100 wide and 16 high is noted as
    // "10 20 110 36".
    UDrawRecord::note("field\t" + utf8Of(window->getTitle()) + "\t" + std::to_string(origin.x) + " " +
                      std::to_string(origin.y) + " " + std::to_string(origin.x + edit.getWidth()) + " " +
                      std::to_string(origin.y + edit.getHeight()) + "\t" + (framed ? "framed" : "plain") + "\t" +
                      utf8Of(text));
}

} // namespace

// An open field paints itself in place of the display's own fill and text.
bool UTextEdit::draw(const Rect& update)
{
    UEditField* field = cell.getField();
    if (UDrawRecord::isOn()) noteTextField(*this, field);
    if (!field) return UTextDisplay::draw(update);
    UDrawPort port(this);
    field->draw(port);
    return true;
}

bool UTextEdit::redrawRect(const Rect& r)
{
    cell.syncFromValue();
    if (UEditField* field = cell.getField())
    {
        // A change from outside replaces what is typed.
        const String& now = cell.getCellText();
        // Equal text is left alone, so a mere redraw does not disturb the caret or the selection.
        if (field->getText() != std::u16string(now.text16() ? now.text16() : u""))
        {
            field->setText(std::u16string(now.text16() ? now.text16() : u""));
            field->selectAll();
        }
        invalidate();
        return true;
    }
    return UTextDisplay::redrawRect(r);
}

// During an edit a click goes to the field. Otherwise it asks for the focus, which starts the
// edit, except that a control with kNoFocusStop waits for a double click. A disabled value uses up
// the click without effect.
bool UTextEdit::onMouseDown(const Point& where)
{
    UWindow* window = getWindow();
    if (cell.isEditing())
    {
        if (UEditField* field = cell.getField())
        {
            field->click(where.x, (UController::instance().getModifiers() & UKeyCode::kShift) != 0);
            invalidate();
        }
        return true;
    }
    if (window && window->hasFocus(this)) return false;
    if ((style & kNoFocusStop) && UController::instance().getDoubleClickState() != 2) return false;
    if (!getValue() || !getValue()->isEnabled()) return true;
    if (window)
        window->setFocus(this);
    else
        onFocusIn();
    return true;
}

bool UTextEdit::onMouseEnter(const Point& where)
{
    if (cell.isEditing())
    {
        UController::instance().setCursor(beamCursor(), this);
        return true;
    }
    UTextDisplay::onMouseEnter(where);
    return true;
}

// Extends a drag while the mouse button of bit 1 is down and a field is open; other moves are left
// unhandled.
bool UTextEdit::onMouseMove(const Point& where)
{
    UEditField* field = cell.getField();
    if (!field || !(UController::instance().getMouseButtons() & 1)) return false;
    field->drag(where.x);
    invalidate();
    return true;
}

bool UTextEdit::onKeyDown(const UKeyCode& key)
{
    if (getValue() && !getValue()->isEnabled()) return false;
    // Return hands the focus on, and a list that owns this edit in place
    // releases it on taking the focus: the edit outlives its own key.
    retain();
    const bool handled = cell.handleKey(key);
    // Asked after the key was handled, so a key that ended the edit is not marked.
    if (!handled && cell.isEditing()) key.setPastFramework();
    releaseRef();
    return handled;
}

bool UTextEdit::onKeyUp(const UKeyCode& key)
{
    cell.onKeyUp(key);
    if (cell.isEditing()) key.setPastFramework();
    return false;
}

void UTextEdit::onFocusIn()
{
    // Copied from the style at each start, so a change to these three bits counts from the next
    // edit on.
    cell.changeFlag(UTextEditCell::kKeepFocus, (style & kKeepFocus) != 0);
    cell.changeFlag(UTextEditCell::kResendUnchanged, (style & kResendUnchanged) != 0);
    cell.changeFlag(UTextEditCell::kCloseWindow, (style & kCloseWindow) != 0);
    cell.beginEdit(getTextFont(), getFillBrush(), alignment);
    editOrigin = Veltraxon::Point();
    getWindowOrigin(editOrigin);
}

void UTextEdit::onFocusOut()
{
    cell.endEdit();
}

bool UTextEdit::parentMoved()
{
    // The field lies in the view's own coordinates: only a move within the
    // window ends the edit.
    Veltraxon::Point origin;
    // No origin at all counts as a move. Scrolling from (10, 20) to (10, 5) ends the edit, and the
    // typed text is kept.
    if (cell.isEditing() && (!getWindowOrigin(origin) || origin.x != editOrigin.x || origin.y != editOrigin.y))
        cell.endEdit();
    return UTextDisplay::parentMoved();
}

bool UTextEdit::removed(UView* from)
{
    // Ended before the base call, while the control can still reach its window.
    if (cell.isEditing()) onFocusOut();
    return UTextDisplay::removed(from);
}

bool UTextEdit::attached(UView* to)
{
    // The value may have changed while the control was in no view.
    cell.syncFromValue();
    return UTextDisplay::attached(to);
}

// The target leaves the old value before the exchange and joins the new one after it, because
// setTarget works on whatever getValue returns at that moment.
void UTextEdit::setValue(UValue* newValue)
{
    CmObject* listener = target;
    setTarget(nullptr);
    UTextDisplay::setValue(newValue);
    cell.setValue(getValue());
    cell.syncFromValue();
    setTarget(listener);
}

void UTextEdit::setStyle(int32 newStyle)
{
    UTextDisplay::setStyle(newStyle);
    setWantsFocus((newStyle & kNoFocusStop) == 0);
}

// During an edit this is the typed text, which may differ from the value. A disabled value under
// kHideDisabled gives an empty text before that is considered.
void UTextEdit::getText(String& out)
{
    if (getValue() && !getValue()->isEnabled() && (style & kHideDisabled))
    {
        out.assign(u"");
        return;
    }
    if (cell.isEditing())
        cell.getText(out);
    else
        UTextDisplay::getText(out);
}

// The cell decides between the open field and the value, and keeps its baseline in step.
void UTextEdit::setText(const String& newText)
{
    cell.setText(newText);
}

// ------------------------------------------------------ password display

UPasswordDisplay::UPasswordDisplay(const Rect& frame, int32 newStyle, UValue* given, const char16* title,
                                   int32 width)
    : UTextEdit(frame, newStyle, given, title, width)
{
    // Read by beginEdit, which then has the field mask its text.
    getCell().changeFlag(UTextEditCell::kPassword, true);
}

UPasswordDisplay::UPasswordDisplay(const Rect& frame, int32 newStyle, const String& initial,
                                   const char16* title, int32 width)
    : UTextEdit(frame, newStyle, initial, title, width)
{
    getCell().changeFlag(UTextEditCell::kPassword, true);
}

// Masks only while kLive is set in the style: "abc" becomes "***". Without that bit callers get
// the real text, so the methods below set it for as long as they need the masked form.
void UPasswordDisplay::getText(String& out)
{
    UTextEdit::getText(out);
    if (!(style & kLive)) return;
    const int32 count = out.length();
    std::u16string stars(size_t(std::max(count, 0)), u'*');
    out.assign(stars.c_str());
}

// The base fetches its text through the virtual getText, so the raised bit is enough to mask it.
// Unit text is added after that and stays readable. The old style is put back so that later calls
// see the real text again.
void UPasswordDisplay::drawText(UDrawPort& port, const URect& rect)
{
    const int32 before = style;
    style |= kLive;
    UTextEdit::drawText(port, rect);
    style = before;
}

bool UPasswordDisplay::onMouseEnter(const Point& where)
{
    // The base is used where it sets no tip: without kTextToolTip, or during an edit. Otherwise it
    // would put the real text into the tip, so the masked one is made here.
    if (!(style & kTextToolTip)) return UTextEdit::onMouseEnter(where);
    if (isEditing()) return UTextEdit::onMouseEnter(where);
    const int32 before = style;
    style |= kLive;
    String masked;
    getText(masked);
    style = before;
    setToolTip(masked.text16());
    return true;
}
