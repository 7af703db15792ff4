/*
 * Shows media attributes in list cells and lets the user change them there, each handler working
 * by id on the attribute set passed to it. Drawing reads the value, turns it into text through
 * getValueText and draws that; width measurement takes the same text path. A text edit spans two
 * calls: editCell records the attribute set and context in one program-wide slot and opens a
 * field, and update later reads the field, empties the slot, writes the value and sends
 * "editDone". Pop-up edits do it all inside editCell and leave that slot alone. Handlers also
 * share the icon width and the switch for showing file extensions.
 */
#include "media/attributes/attributehandler.h"

#include "media/attributes/attributeregistry.h"
#include "media/attributes/valuelisthandler.h"
#include "media/browser/mediafileoperations.h"

#include "audio/media/imedialist.h"
#include "audio/media/pmedium.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uformatedvalue.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/umatrixview.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace WzMedia
{

namespace
{

// The open text edit: held while the field is open, so that neither goes
// before the edit ends.
struct AttributeTextEdit
{
    IAttributes* attributes = nullptr;
    CmObject* context = nullptr;
};
AttributeTextEdit gAttributeTextEdit;

// Gives back both references and resets the slot to null, so a second call in a row does nothing.
void attributeTextEditClear()
{
    if (gAttributeTextEdit.attributes) gAttributeTextEdit.attributes->release();
    if (gAttributeTextEdit.context) gAttributeTextEdit.context->releaseRef();
    gAttributeTextEdit = {};
}

// Takes the new references before dropping the old ones. If the same set is passed again and the
// slot holds its last reference, releasing first would destroy it before it could be stored. An
// edit still recorded here is forgotten without being written.
void attributeTextEditSet(IAttributes* attributes, CmObject* context)
{
    if (attributes) attributes->addRef();
    if (context) context->retain();
    attributeTextEditClear();
    gAttributeTextEdit = {attributes, context};
}

// Added to measured widths by handlers that show icons, so widths measured before the first icon
// is drawn leave no room for it.
int32 gAttributeIconWidth = 0;
// Null before createShowExtensions and after releaseShowExtensions; isShowingExtensions reads null
// as off.
UValue* gAttributeShowExtensions = nullptr;

// A string kind with a null pointer is not text. A non-null pointer to an empty string is, so
// callers that need visible text must also test for emptiness.
bool attributeVariantIsText(const Variant& value)
{
    const uint16 kind = value.getKind();
    return (kind == Variant::kString8 && value.string8) || (kind == Variant::kString16 && value.string16);
}

// The value's text form as String::fromVariant gives it; false for objects
// and empty values.
bool attributeVariantText(const Variant& value, Veltraxon::String& text)
{
    const uint16 kind = value.getKind();
    if (kind != Variant::kInteger && kind != Variant::kFloat && !attributeVariantIsText(value)) return false;
    // Built aside and moved over only on success, so a failed conversion leaves the caller's text
    // untouched.
    Veltraxon::String made;
    if (!made.fromVariant(value)) return false;
    text.take(made);
    return true;
}

// Shows the texts (null-ended) as a pop-up, each entry tagged with its
// index; the index chosen, -1 when dismissed.
int32 attributePopup(const char16* const* titles, const UPoint& where, int32 checked)
{
    // The titles array must end in null, since the loop below stops there and nowhere else.
    auto* menu = new UMenu(nullptr, titles);
    for (int32 i = 0; titles[i]; ++i)
        if (UCommandMenuItem* entry = menu->getItem(i)) entry->setTag(i);
    // The answer is kept in a local because the menu is released before returning.
    const int32 chosen = menu->popup(where, checked);
    menu->releaseRef();
    return chosen;
}

UMatrixView* attributeContextView(CmObject* context)
{
    // static_cast does no run-time check, so the class test has to come first; any other context
    // counts as having no view.
    if (!context || !context->isA("UMatrixDef")) return nullptr;
    return static_cast<UMatrixDef*>(context)->getView();
}

} // namespace

// ---------------------------------------------------------------------------
// AttributeHandler

AttributeHandler::AttributeHandler(const char* id, const char16* displayName)
    : displayName(displayName ? displayName : u""), id(id ? id : "")
{
}

// By default a value has no text, which makes getText fail and getCellWidth answer -1 for handlers
// with content width.
bool AttributeHandler::getValueText(const Variant& /*value*/, Veltraxon::String& /*text*/)
{
    return false;
}

ValueListHandler* AttributeHandler::createValueListHandler()
{
    return new ValueListHandler(this);
}

bool AttributeHandler::readValue(IAttributes* attributes, Variant& value) const
{
    // getAttribute reports success as 0, hence the comparison; a null set simply reads as missing.
    return attributes && attributes->getAttribute(id.c_str(), value) == 0;
}

uint32 AttributeHandler::readFlags(IAttributes* attributes) const
{
    uint32 flags = 0;
    // A failed call answers 0 whatever it may have left in flags. The editCell methods that test
    // kReadOnlyFlag therefore treat an attribute without flags as editable.
    if (!attributes || attributes->getAttributeFlags(id.c_str(), flags) != 0) return 0;
    return flags;
}

bool AttributeHandler::getText(IAttributes* attributes, Veltraxon::String& text)
{
    Variant value;
    if (!readValue(attributes, value)) return false;
    return getValueText(value, text);
}

// Three outcomes: the default column width for the id when the content does not matter or cannot
// be measured, -1 when the value has no text, otherwise the width of the text. getText and
// measureText are virtual, so subclasses change the result by overriding those.
int32 AttributeHandler::getCellWidth(IAttributes* attributes, UDrawPort* port)
{
    if (!hasContentWidth() || !attributes || !port) return defaultColumnWidth(id.c_str()).width;
    Veltraxon::String text;
    if (!getText(attributes, text)) return -1;
    return measureText(text.text16(), port);
}

int32 AttributeHandler::getTitleWidth(UDrawPort* port)
{
    return measureText(displayName.c_str(), port);
}

int32 AttributeHandler::measureText(const char16* text, UDrawPort* port)
{
    if (!text || !port) return -1;
    return port->getStringWidth(text);
}

UMatrixView* AttributeHandler::contextView(CmObject* context)
{
    return attributeContextView(context);
}

int32 AttributeHandler::popupTexts(const char16* const* titles, const UPoint& where, int32 checked)
{
    return attributePopup(titles, where, checked);
}

void AttributeHandler::tellEditDone(CmObject* context)
{
    if (!context) return;
    FMessage message("editDone");
    context->notify(message);
}

// Writes the point only on success. BoolAttributeHandler::editCell relies on this: it fills in the
// cell's own corner first and keeps it when there is no view.
bool AttributeHandler::cellBottomLeftOnScreen(CmObject* context, const URect& cell, UPoint& where)
{
    UMatrixView* view = attributeContextView(context);
    if (!view) return false;
    Veltraxon::Point point(cell.left, cell.bottom);
    // With a matrix client present the cell is taken to be in the client's coordinates, so the
    // client must do the conversion; the view does it only when there is no client.
    if (UMatrixClient* client = view->getMatrixClient())
        client->localToGlobal(point);
    else
        view->localToGlobal(point);
    where = point;
    return true;
}

// ---------------------------------------------------------------------------
// StdAttributeHandler

int32 StdAttributeHandler::getIconWidth()
{
    return gAttributeIconWidth;
}

void StdAttributeHandler::setIconWidth(int32 width)
{
    gAttributeIconWidth = width;
}

IAttributes* StdAttributeHandler::getCurrentEdit()
{
    return gAttributeTextEdit.attributes;
}

void StdAttributeHandler::clearCurrentEdit()
{
    attributeTextEditClear();
}

void StdAttributeHandler::drawText(const Veltraxon::String& text, UDrawPort& port, const URect& cell)
{
    port.drawString(text.text16(), cell, 1, 2);
}

// Changes the caller's rectangle: after an icon, cell.left has moved right, and drawValue gets
// only what remains.
void StdAttributeHandler::drawCell(IAttributes* attributes, UDrawPort& port, URect& cell)
{
    CmObject* icon = showIcon ? getMediaIcon(attributes) : nullptr;
    if (icon)
    {
        // A square at the left of the cell; the value follows it.
        URect square(cell);
        // A cell 200 wide and 16 high gives a 16 by 16 square and moves the text 16 to the right.
        // A cell narrower than it is high keeps its full width for the icon, leaving none for the
        // text.
        if (square.getWidth() > square.getHeight()) square.right = square.left + square.getHeight();
        if (icon->isA("UBitmap"))
        {
            auto* bitmap = static_cast<UBitmap*>(icon);
            URect whole;
            bitmap->getRect(whole);
            bitmap->draw(port, whole, square, UBitmap::kPlain);
        }
        // Space is reserved for any icon object, even one that is not a UBitmap and so was not
        // drawn.
        cell.left += square.getWidth();
        // Only the first icon sets the shared width; later rows of another height do not change it
        // unless setIconWidth puts it back to 0.
        if (gAttributeIconWidth == 0) gAttributeIconWidth = square.getWidth();
    }
    Variant value;
    if (readValue(attributes, value)) drawValue(value, port, cell);
}

void StdAttributeHandler::drawValue(const Variant& value, UDrawPort& port, URect& cell)
{
    Veltraxon::String text;
    if (getValueText(value, text)) drawText(text, port, cell);
}

int32 StdAttributeHandler::getCellWidth(IAttributes* attributes, UDrawPort* port)
{
    const int32 width = AttributeHandler::getCellWidth(attributes, port);
    // -1 is passed on as it is; adding the icon width to it would turn "nothing to show" into a
    // real width.
    if (width < 0) return -1;
    return showIcon ? width + gAttributeIconWidth : width;
}

// Returns once the field is open, not when the edit is finished; the result arrives later through
// update. True therefore means that an edit has begun, not that anything was written.
bool StdAttributeHandler::editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 /*row*/)
{
    if (!attributes || (readFlags(attributes) & kReadOnlyFlag)) return false;
    UMatrixView* view = attributeContextView(context);
    // The field needs a list to sit in.
    if (!view) return false;
    Variant value;
    // The result is ignored on purpose of the flow below: a missing attribute leaves the variant
    // empty, and createEditValue decides what an empty value looks like.
    readValue(attributes, value);
    // The edit is current while its value is made: some handlers show what
    // the medium's other attributes make of the value.
    attributeTextEditSet(attributes, context);
    UValue* edited = createEditValue(value);
    if (!edited)
    {
        // The slot was filled before the value was made, so it must be emptied when the handler
        // offers no text edit; otherwise getCurrentEdit would report an edit that has no field.
        attributeTextEditClear();
        return false;
    }

    URect frame(cell);
    // A negative inset enlarges the frame by one unit on each side, so the field slightly overlaps
    // the cell's edges.
    frame.inset(-1);
    UView* field = createEditField(frame, edited, *view);
    // Makes this handler the receiver of the value's reports. The tag is what update checks, so
    // both must use kEditTag.
    edited->setController(this, kEditTag, false);
    view->setEditControl(field, true);
    // Ends this function's own reference; from here on the value lives through the field that
    // edits it.
    edited->releaseRef();
    return true;
}

UView* StdAttributeHandler::createEditField(const URect& frame, UValue* edited, UMatrixView& view)
{
    auto* field = new UTextEdit(frame, UTextEdit::kResendUnchanged, edited, nullptr, 0);
    if (UScheme* scheme = view.getScheme()) field->setFont(scheme->getFont(UScheme::kListFont));
    return field;
}

// Ends a text edit. Reports from anything but a UValue tagged kEditTag are ignored, and so are
// reports with no edit open. As the slot is emptied on the first accepted report, a repeated
// report from the same field finds nothing to do and cannot write twice.
void StdAttributeHandler::update(CmObject* sender, int32 /*code*/)
{
    if (!sender || !sender->isA("UValue") || !gAttributeTextEdit.attributes) return;
    auto* edited = static_cast<UValue*>(sender);
    if (edited->getTag() != kEditTag) return;
    // Kept across the write: the attribute set may let go of the edit.
    IAttributes* attributes = gAttributeTextEdit.attributes;
    CmObject* context = gAttributeTextEdit.context;
    attributes->addRef();
    if (context) context->retain();
    // readEditValue still sees the current edit (the file name's rename
    // reads its path there); it ends before anyone hears of the change.
    Variant value;
    const bool read = readEditValue(edited, value);
    // Must follow readEditValue, which may need getCurrentEdit, and precede the write and
    // "editDone", so that whoever reacts to them finds no edit open and may start a new one.
    attributeTextEditClear();
    if (read)
    {
        // Runs while the set still holds the old value, so an override can compare old and new
        // before the write.
        recomputeSelection(attributes, value);
        // An object the value owns goes to the set with the value's reference.
        if (value.getKind() == Variant::kObject && value.isOwner()) value.type = Variant::kObject;
        attributes->setAttribute(id.c_str(), value, 0);
        tellEditDone(context);
    }
    // Balances the references taken at the top; the slot's own references are already gone by now.
    attributes->release();
    if (context) context->releaseRef();
}

// ---------------------------------------------------------------------------
// Text and object values

bool StringAttributeHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    return attributeVariantText(value, text);
}

// When the value has no text the string stays empty and the field opens blank. getValueText is
// virtual, so a subclass that shows another text also edits that text unless it overrides this
// method.
UValue* StringAttributeHandler::createEditValue(const Variant& value)
{
    Veltraxon::String text;
    getValueText(value, text);
    text.toWideString();
    return new UStringValue(text.text16());
}

bool StringAttributeHandler::readEditValue(UValue* edited, Variant& value)
{
    if (!edited || !edited->isA("UStringValue")) return true;
    Veltraxon::String text(static_cast<UStringValue*>(edited)->getString());
    text.toWideString();
    // Hands the string over to the variant; text is not used afterwards.
    text.detachToVariant(value);
    return true;
}

// ---------------------------------------------------------------------------
// Integers

bool IntAttributeHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    // A value of another kind, or a missing one, counts as 0 and is formatted as such rather than
    // left blank.
    const int64 number = value.getKind() == Variant::kInteger ? value.intValue : 0;
    Veltraxon::String made;
    // A formatKind outside this range formats nothing, so made stays empty and the method returns
    // false.
    if (formatKind >= UFormatedValue::kPlainNumber && formatKind <= UFormatedValue::kDuration)
        UFormatedValue::formatValue(made, number, formatKind);
    if (made.isEmpty()) return false;
    text.take(made);
    return true;
}

UValue* IntAttributeHandler::createEditValue(const Variant& value)
{
    auto* edited = new UFormatedValue(formatKind, std::numeric_limits<int32>::min(),
                                      std::numeric_limits<int32>::max());
    // As in getValueText, a value that is not an integer starts the edit at 0.
    const int64 number = value.getKind() == Variant::kInteger ? value.intValue : 0;
    edited->setValue(static_cast<int32>(static_cast<uint32>(static_cast<uint64>(number))));
    return edited;
}

bool IntAttributeHandler::readEditValue(UValue* edited, Variant& value)
{
    if (!edited) return false;
    value.clear();
    value = Variant(static_cast<int64>(edited->getValue()));
    return true;
}

// ---------------------------------------------------------------------------
// Yes/no

bool BoolAttributeHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    if (value.getKind() == Variant::kInteger) text.assign(value.intValue != 0 ? u"Yes" : u"No");
    return true;
}

void BoolAttributeHandler::normalizeInput(Variant& value)
{
    // The first character is copied out before value is cleared, because the string belongs to the
    // value. "yes" becomes "1" and "Nope" becomes "0"; "true", an empty text or a number stays
    // unchanged.
    char16 first = 0;
    if (value.getKind() == Variant::kString8 && value.string8)
        first = static_cast<char16>(static_cast<unsigned char>(value.string8[0]));
    else if (value.getKind() == Variant::kString16 && value.string16)
        first = value.string16[0];
    else
        return;
    if (first == u'y' || first == u'Y')
    {
        value.clear();
        Veltraxon::String("1").detachToVariant(value);
    }
    else if (first == u'n' || first == u'N')
    {
        value.clear();
        Veltraxon::String("0").detachToVariant(value);
    }
}

int32 BoolAttributeHandler::getCellWidth(IAttributes* /*attributes*/, UDrawPort* port)
{
    if (!port) return -1;
    // The width does not depend on the row, so the column fits either answer whatever the media
    // hold.
    return std::max(port->getStringWidth(u"Yes"), port->getStringWidth(u"No"));
}

bool BoolAttributeHandler::editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 /*row*/)
{
    if (!attributes || (readFlags(attributes) & kReadOnlyFlag)) return false;
    Variant value;
    int64 current = 0;
    if (readValue(attributes, value) && value.getKind() == Variant::kInteger) current = value.intValue;
    // The order matters: the index chosen is written as the value itself, so "No" must stay at 0
    // and "Yes" at 1.
    const char16* titles[] = {u"No", u"Yes", nullptr};
    UPoint where(cell.left, cell.bottom);
    cellBottomLeftOnScreen(context, cell, where);
    const int32 chosen = attributePopup(titles, where, current != 0 ? 1 : 0);
    // Dismissing the pop-up gives -1, which ends here with nothing written.
    if (chosen != 0 && chosen != 1) return false;
    // "editDone" is sent only after a write that succeeded. Choosing the value already stored
    // still writes it.
    if (attributes->setAttribute(id.c_str(), Variant(static_cast<int64>(chosen)), 0) != 0) return false;
    tellEditDone(context);
    return true;
}

// ---------------------------------------------------------------------------
// Reals

bool FloatAttributeHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    // Only the float kind is read; an integer or a missing value is shown as 0 with the set number
    // of decimals.
    const double number = value.getKind() == Variant::kFloat ? value.floatValue : 0.0;
    Veltraxon::String made;
    UFormatedValue::formatFloat(made, number, precision);
    if (made.isEmpty()) return false;
    text.take(made);
    return true;
}

UValue* FloatAttributeHandler::createEditValue(const Variant& value)
{
    constexpr float kLargest = std::numeric_limits<float>::max();
    auto* edited = new UFloatValue(-kLargest, kLargest);
    // The field works in single precision, so the stored double is narrowed here and widened again
    // in readEditValue.
    edited->setFloat(value.getKind() == Variant::kFloat ? static_cast<float>(value.floatValue) : 0.0f);
    return edited;
}

bool FloatAttributeHandler::readEditValue(UValue* edited, Variant& value)
{
    if (edited && edited->isA("UFloatValue"))
    {
        value.clear();
        value = Variant(static_cast<double>(static_cast<UFloatValue*>(edited)->getFloat()));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Paths and file names

namespace
{
// Returns a borrowed pointer, which no caller releases. Keep the variant it came from in scope for
// as long as the path is used.
FPath* attributeValuePath(const Variant& value)
{
    if (value.getKind() != Variant::kObject || !value.object) return nullptr;
    CmObject* object = CmObject::castFromUnknown(value.object, "FPath");
    return object ? static_cast<FPath*>(object) : nullptr;
}

// A name the user may give a file in its own folder.
bool attributeIsLeafName(const Veltraxon::String& name)
{
    // "." and ".." name folders, not files.
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (int32 i = 0; i < name.length(); ++i)
    {
        const char16 c = name.getChar16(i);
        // A slash would turn the name into a path, so "a/b" could move the file to another folder;
        // a NUL would cut the name short wherever it is passed as a null-ended string.
        if (c == 0 || c == u'/') return false;
    }
    return true;
}
} // namespace

bool PathColumnHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    FPath* path = attributeValuePath(value);
    return path && path->getFullPath(text);
}

// Returns false, leaving text alone, only when the value has no text form.
bool FileNameAttributeHandler::getShownName(const Variant& value, Veltraxon::String& text)
{
    Veltraxon::String full;
    if (!attributeVariantText(value, full)) return false;
    full.toWideString();
    if (!isShowingExtensions())
    {
        // The path object serves only to split the name; the disk is not touched.
        FPath path;
        path.setName(full.text16());
        Veltraxon::String base;
        // "kick.wav" has the base "kick", 4 characters against 8, and is shown as "kick". "README"
        // has no extension to lose, so its base is not shorter and the full text is shown.
        if (path.getBaseName(base, false) && !base.isEmpty() && base.length() < full.length())
        {
            // ".wav" alone is no name without its extension.
            text.take(base);
            return true;
        }
    }
    text.take(full);
    return true;
}

bool FileNameAttributeHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    // The result is dropped and true returned regardless, so a value without text yields whatever
    // text held before; drawValue passes an empty string and then skips drawing it.
    getShownName(value, text);
    return true;
}

void FileNameAttributeHandler::drawValue(const Variant& value, UDrawPort& port, URect& cell)
{
    Veltraxon::String text;
    getValueText(value, text);
    if (!text.isEmpty()) drawText(text, port, cell);
}

int32 FileNameAttributeHandler::getCellWidth(IAttributes* attributes, UDrawPort* port)
{
    // Unlike the base method, this answers -1 rather than the default column width when it cannot
    // measure.
    if (!hasContentWidth() || !attributes || !port || !port->getView()) return -1;
    Variant value;
    if (!readValue(attributes, value)) return -1;
    Veltraxon::String text;
    if (!getShownName(value, text) || text.isEmpty()) return -1;
    const int32 width = port->getStringWidth(text.text16());
    // A name 80 wide with an icon width of 16 gives 96; before any icon has been drawn it stays
    // 80.
    return showIcon && getIconWidth() >= 1 ? width + getIconWidth() : width;
}

UValue* FileNameAttributeHandler::createEditValue(const Variant& value)
{
    Veltraxon::String text;
    // The field starts with the name as shown, so a hidden extension is absent from what the user
    // types over; readEditValue puts it back.
    getShownName(value, text);
    text.toWideString();
    return new UStringValue(text.text16());
}

// Does the rename as part of reading the field. Everything that can refuse comes before the disk
// is touched, and the path object and value change only after the disk has accepted. It needs the
// current edit, so it works only when called while the slot is filled, as update does.
bool FileNameAttributeHandler::readEditValue(UValue* edited, Variant& value)
{
    IAttributes* attributes = getCurrentEdit();
    if (!attributes) return false;
    // One name cannot be given to several files.
    if (IMediaList* selection = mediaListOf(attributes))
    {
        const int32 media = selection->count();
        // mediaListOf hands over a reference; the count is read before giving it back, as the list
        // may not outlive the release.
        selection->release();
        if (media != 1) return false;
    }
    if (!edited || !edited->isA("UStringValue")) return false;
    Veltraxon::String typed(static_cast<UStringValue*>(edited)->getString());
    typed.toWideString();
    if (!attributeIsLeafName(typed)) return false;

    Variant stored;
    if (attributes->getAttribute("FilePath", stored) != 0) return false;
    FPath* path = attributeValuePath(stored);
    if (!path) return false;
    // The name was shown without its extension: the file keeps its type.
    Veltraxon::String extension;
    if (!isShowingExtensions() && path->getExtension(extension) && !extension.isEmpty())
    {
        Veltraxon::String suffix(u".");
        suffix.append(extension);
        const int32 at = typed.length() - suffix.length();
        // With the suffix ".wav", "snare" gives at = 1, where "nare" does not match, and becomes
        // "snare.wav". "snare.wav" gives at = 5, matches and stays. ".wav" gives at = 0: it has
        // nothing before the suffix, so it becomes ".wav.wav".
        if (at <= 0 || typed.compareAt(at, suffix, -1, true) != 0) typed.append(suffix);
    }
    // Works on a copy, because path must still name the existing file when renameMediaFile
    // receives it.
    FPath renamed(*path);
    renamed.setName(typed.text16());
    renamed.determineFileType(false);
    const Veltraxon::String newName(renamed.getName());
    const Veltraxon::String oldName(path->getName());
    // Closing the field without a change ends here: "kick" typed for "kick.wav" has become
    // "kick.wav" again. False means no disk access, no attribute write and no "editDone".
    if (newName.length() == oldName.length() && newName.compareAt(0, oldName) == 0) return false;
    // The file operation tells the user itself when the disk refuses.
    if (!renameMediaFile(path, renamed.getName().text16())) return false;
    // Brings the path object into line with the disk; update then writes the new name to the
    // handler's own attribute.
    path->setName(renamed.getName().text16());
    Veltraxon::String name(renamed.getName());
    name.toWideString();
    value.clear();
    name.detachToVariant(value);
    return true;
}

UValue* FileNameAttributeHandler::getShowExtensions()
{
    return gAttributeShowExtensions;
}

bool FileNameAttributeHandler::isShowingExtensions()
{
    return gAttributeShowExtensions && gAttributeShowExtensions->getValue() != 0;
}

// Does nothing when the value already exists, so calling it again keeps the current setting and
// adds no second preference.
void FileNameAttributeHandler::createShowExtensions()
{
    if (gAttributeShowExtensions) return;
    gAttributeShowExtensions = new UValue;
    GPreferenceManager* manager = GPreferenceManager::instance();
    // Without a preference manager the value still exists and can be switched, but it is neither
    // loaded nor offered to the user.
    if (!manager) return;
    // A second reference for the preference entry, beside the global's own; releaseShowExtensions
    // gives back just the one.
    gAttributeShowExtensions->retain();
    auto* preference = new GPreferenceValue(GPreferenceValue::kOnOff, u"Show File Extensions",
                                            gAttributeShowExtensions);
    preference->setDefaultsLocation("Karnbox", "show Extensions");
    // Loading needs the storage location set on the line before, and runs before the entry is
    // added to its page.
    preference->load();
    const char16* page[] = {u"Karnbox", nullptr};
    manager->addPreference(preference, page);
}

void FileNameAttributeHandler::releaseShowExtensions()
{
    if (!gAttributeShowExtensions) return;
    gAttributeShowExtensions->releaseRef();
    // Reset to null so that isShowingExtensions does not touch a released value and
    // createShowExtensions can run again.
    gAttributeShowExtensions = nullptr;
}

namespace
{
// Ties creating and releasing the switch to the program's start-up and shut-down; the pair carries
// the same name.
FInitializer fileNameAttributeHandlerInitializer(&FileNameAttributeHandler::createShowExtensions,
                                                 "FileNameAttributeHandler");
FTerminator fileNameAttributeHandlerTerminator(&FileNameAttributeHandler::releaseShowExtensions,
                                               "FileNameAttributeHandler");
} // namespace

// ---------------------------------------------------------------------------
// Family names and string lists

bool FamilyAttributeHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    Veltraxon::String full;
    attributeVariantText(value, full);
    full.toWideString();
    const int32 bar = full.findNext(0, u'|');
    // "Drums|Kick" has the bar at 5 and leaves "Drums". Text without a bar is kept whole, and a
    // value without text gives an empty string, still with true.
    if (bar >= 0) full.remove(bar);
    text.take(full);
    return true;
}

bool StringListColumnHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    Veltraxon::String made;
    // An empty text counts as no value here, so such a cell is neither drawn nor measured.
    if (!attributeVariantText(value, made) || made.isEmpty()) return false;
    text.take(made);
    return true;
}

// Writes the chosen text itself, not its index, so reordering values does not alter what is
// already stored.
bool StringListColumnHandler::editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 row)
{
    UPoint where;
    if (!attributes || !cellBottomLeftOnScreen(context, cell, where)) return false;
    Veltraxon::String current;
    getText(attributes, current);
    current.toWideString();
    std::vector<const char16*> titles;
    // These pointers borrow from values, so the list must not change while the pop-up is open.
    for (const std::u16string& each : values) titles.push_back(each.c_str());
    titles.push_back(nullptr);
    int32 checked = -1;
    for (size_t i = 0; i < values.size(); ++i)
        if (current == values[i].c_str()) checked = static_cast<int32>(i);
    const int32 chosen = attributePopup(titles.data(), where, checked);
    if (chosen < 0 || chosen >= static_cast<int32>(values.size())) return true;
    const std::u16string& name = values[static_cast<size_t>(chosen)];
    uint32 flags = 0;
    const bool haveFlags = attributes->getAttributeFlags(id.c_str(), flags) == 0;
    // Skips the write only when the text is the same, the flags could be read and kRewriteSameFlag
    // is not among them. If the flags cannot be read, even the same text is written.
    if (current == name.c_str() && haveFlags && !(flags & kRewriteSameFlag)) return true;
    attributes->setAttribute(id.c_str(), Variant(name.c_str()), 0);
    // Redraws the row before "editDone" goes out; the view is looked up again from the context.
    if (UMatrixView* view = attributeContextView(context)) view->redrawRow(row);
    tellEditDone(context);
    return true;
}

} // namespace WzMedia
