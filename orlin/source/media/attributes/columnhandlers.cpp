/*
 * Turns attribute values into list cell text, widths and drawings, and brings edits back into the
 * attribute set. A cell edit takes one of two paths: a menu, dialog or mouse drag that writes the
 * set at once and then reports the edit as done, or a field whose value is built from the set
 * under edit and read back, where the answer true means changed and an empty value means removal.
 * Signature, tempo and beats depend on one another, so an edit of one recomputes another for the
 * selected media from their length and sample rate. Objects taken out of a Variant are borrowed
 * from it, while queried interfaces carry a reference that must be released.
 */
#include "media/attributes/columnhandlers.h"

#include "media/attributes/valuelisthandler.h"
#include "media/browser/characterdialog.h"

#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/files/mediatime.h"
#include "audio/media/imedialist.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "audio/streams/audiocluster.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/uhostlist.h"
#include "base/utilities/cmrational.h"
#include "base/values/ufloatvalue.h"
#include "gui/controls/utracking.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "transportdevices/ttimecontrol.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace WzMedia
{

namespace
{
// Accepts a non-null 8-bit or 16-bit string and refuses numbers, objects and empty text. The
// conversion runs in a local string, so on false the caller's text is still what it was before.
bool columnHandlerText(const Variant& value, Veltraxon::String& text)
{
    Veltraxon::String made;
    const uint16 kind = value.getKind();
    const bool isText = (kind == Variant::kString8 && value.string8) || (kind == Variant::kString16 && value.string16);
    if (!isText || !made.fromVariant(value) || made.isEmpty()) return false;
    made.toWideString();
    text.take(made);
    return true;
}
} // namespace

bool TextColumnHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    return columnHandlerText(value, text);
}

// The characters are stored in one string joined by '|' and shown joined by '+': "Bright|Hard"
// appears as "Bright+Hard". The shown form must not be written back, as the value list splits at
// '|'.
bool CharacterColumnHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    if (!columnHandlerText(value, text)) return false;
    text.replaceChars(u"|", u'+');
    return true;
}

// Splits the stored string, hence '|' and not the '+' that getValueText shows.
ValueListHandler* CharacterColumnHandler::createValueListHandler()
{
    return new DelimitedValueListHandler(this, u'|');
}

ValueListHandler* SubColumnHandler::createEntryValueList()
{
    return new SubValueListHandler(this, getTree());
}

bool SubColumnHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    return columnHandlerText(value, text);
}

// displayPath changes the local copy, so the stored path keeps its form. getCellWidth applies the
// same change before it measures; if one of the two left it out, the column width would no longer
// fit the drawn text.
void SubColumnHandler::drawCell(IAttributes* attributes, UDrawPort& port, URect& cell)
{
    Veltraxon::String text;
    if (!getText(attributes, text)) return;
    FXmlTree::displayPath(text);
    port.drawString(text.text16(), cell, 1, 2);
}

// Without content width, set or port the base class decides. Otherwise -1 stands for a cell that
// has no text to measure.
int32 SubColumnHandler::getCellWidth(IAttributes* attributes, UDrawPort* port)
{
    if (!hasContentWidth() || !attributes || !port) return AttributeHandler::getCellWidth(attributes, port);
    Veltraxon::String text;
    if (!getText(attributes, text)) return -1;
    FXmlTree::displayPath(text);
    return measureText(text.text16(), port);
}

namespace
{
// The value's text (empty when there is none).
Veltraxon::String columnCurrentText(AttributeHandler& handler, IAttributes* attributes)
{
    // The result of getText is not needed: on failure the string is still the empty one made here,
    // which the caller can compare like a real name.
    Veltraxon::String text;
    handler.getText(attributes, text);
    text.toWideString();
    return text;
}

// Redraws the list after an edit and tells the context.
void columnEditDone(CmObject* context, UMatrixView* view)
{
    // The lock is declared first and so ends last: the view stays locked while the context handles
    // the message.
    UWindowUpdateLock lock(view, true);
    FMessage message("editDone");
    context->notify(message);
}
} // namespace

// False means the menu could not be opened for lack of a set, a context or a screen position. A
// dismissed menu and an unchanged choice answer true: the click is used up, but nothing is written
// or announced.
bool VocabularyColumnHandler::editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 /*row*/)
{
    UPoint where;
    if (!attributes || !context || !cellBottomLeftOnScreen(context, cell, where)) return false;
    const Veltraxon::String current = columnCurrentText(*this, attributes);
    UNode* category = nullptr;
    if (getTree()->popupCategories(where, category, 0) < 0 || !category) return true;
    Veltraxon::String name(category->getName());
    name.toWideString();
    // Choosing the name already stored is skipped when the flags can be read and kRewriteSameFlag
    // is not among them. With the flag set, or with no readable flags, the same name is written
    // again, which also drops the entry below.
    uint32 flags = 0;
    if (name == current.text16() && attributes->getAttributeFlags(id.c_str(), flags) == 0 && !(flags & kRewriteSameFlag))
        return true;
    attributes->setAttribute(id.c_str(), Variant(name.text16()), 0);
    // The entry belonged to the old category.
    if (const char* entry = getEntryAttribute()) attributes->removeAttribute(entry);
    columnEditDone(context, contextView(context));
    return true;
}

// The dialog works on the set itself, and its apply must come before the disposal. A dialog that
// is already disposed after that is left alone, so it is not disposed twice.
bool CharacterColumnHandler::editCell(IAttributes* attributes, const URect& /*cell*/, CmObject* context,
                                      int32 /*row*/)
{
    if (!context) return false;
    auto* dialog = new UCharacterDialogController(attributes);
    dialog->runModal();
    dialog->apply();
    if (!dialog->isDisposed()) dialog->dispose();
    tellEditDone(context);
    return true;
}

// Writes two attributes that belong together: the category's name and the path made of category
// and entry. Unlike the category menu above, a menu closed without a choice answers false here.
bool SubColumnHandler::editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 /*row*/)
{
    UPoint where;
    FXmlTree* tree = getTree();
    if (!attributes || !context || !tree || !cellBottomLeftOnScreen(context, cell, where)) return false;
    UNode* entry = nullptr;
    UNode* category = nullptr;
    if (!tree->popupEntries(where, entry, category)) return false;
    const char* categoryId = getCategoryAttribute();
    Veltraxon::String path;
    // The path stays empty unless both nodes were chosen, and an empty path leads to the removal
    // below. A category without a name loses its own attribute, yet the path of its entry can
    // still be stored.
    if (entry && category)
    {
        FXmlTree::makePath(category, entry, path);
        path.toWideString();
        Veltraxon::String name(category->getName());
        name.toWideString();
        if (categoryId && name.isEmpty())
            attributes->removeAttribute(categoryId);
        else if (categoryId)
            attributes->setAttribute(categoryId, Variant(name.text16()), 0);
    }
    if (path.isEmpty())
    {
        // A category without entries: neither is set any more.
        if (categoryId) attributes->removeAttribute(categoryId);
        attributes->removeAttribute(id.c_str());
    }
    else
        attributes->setAttribute(id.c_str(), Variant(path.text16()), 0);
    tellEditDone(context);
    return true;
}

} // namespace WzMedia

// ---------------------------------------------------------------------------
// Rating, key, lists, waveform


namespace WzMedia
{

namespace
{
// Indexed by the stored key, 0 for C up to 11 for B. The menu in the key's editCell is built from
// the same table, so the order here is part of the stored format.
const char16* const kColumnKeyNames[] = {u"C",     u"C#/Db", u"D",     u"D#/Eb", u"E",     u"F",
                                         u"F#/Gb", u"G",     u"G#/Ab", u"A",     u"A#/Bb", u"B"};

// Takes the integer kind alone; a float or a text is not converted but answered with `otherwise`.
int64 columnIntegerOr(const Variant& value, int64 otherwise)
{
    return value.getKind() == Variant::kInteger ? value.intValue : otherwise;
}

// Null for a value that is no object or offers no list. A list that is returned carries the
// reference from queryInterface, so the caller has to release it on its way out.
Veltraxon::IList* columnList(const Variant& value)
{
    if (value.getKind() != Variant::kObject || !value.object) return nullptr;
    Veltraxon::IList* list = nullptr;
    if (value.object->queryInterface(Veltraxon::IList::iid, reinterpret_cast<void**>(&list)) != Veltraxon::kResultOk)
        return nullptr;
    return list; // one reference for the caller
}
} // namespace

// One star per point, separated by spaces: 3 gives "* * *". A value that is no integer counts as 0
// and gives an empty text, still with true. The clamp also bounds the loop, so a stored 1000 draws
// five stars.
bool RatingAttributeHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    const int64 stars = std::clamp<int64>(columnIntegerOr(value, 0), 0, 5);
    text.assign(u"");
    for (int64 i = 0; i < stars; ++i) text.append(i == 0 ? u"*" : u" *");
    return true;
}

// Measures the full row of stars whatever the rating is, since editCell maps the mouse over that
// same width. A width fitted to the current rating would leave no room to drag to a higher one.
int32 RatingAttributeHandler::getCellWidth(IAttributes* /*attributes*/, UDrawPort* port)
{
    return port ? port->getStringWidth(kAllStars) : -1;
}

// Rounds to the nearest star. With stars 50 wide, offset 20 gives 0.4 * 5 + 0.5 = 2.5, so 2, and
// offset 25 gives 3.0, so 3. Offsets left of the cell turn negative and end at 0; those beyond the
// stars end at 5, so the mouse may leave the cell during the drag.
int32 RatingAttributeHandler::ratingAt(int32 offset, int32 starsWidth, int32 current)
{
    // Without a font the stars have no width to divide by.
    if (starsWidth <= 0) return current;
    const float share = static_cast<float>(offset) / static_cast<float>(starsWidth);
    const int32 rating = static_cast<int32>(share * 5.0f + 0.5f);
    return std::clamp(rating, 0, 5);
}

// Follows the mouse until the button is released and writes the set at every change of rating, so
// the row shows the stars at once. The context hears of the edit once, at the end, and not at all
// if the drag comes back to where it started: from 2 to 5 and back to 2 writes twice but reports
// nothing.
bool RatingAttributeHandler::editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 row)
{
    if (!attributes || (readFlags(attributes) & kReadOnlyFlag)) return false;
    UMatrixView* view = contextView(context);
    if (!view || !view->getMatrixClient()) return false;
    UPoint origin;
    cellBottomLeftOnScreen(context, cell, origin);
    const int32 left = origin.x;
    // The context has to be a UMatrixDef, since the cast does not check it. It measures the same
    // star string as getCellWidth, which keeps the mouse position in step with the drawn stars.
    const int32 starsWidth = static_cast<UMatrixDef*>(context)->getTextWidth(kAllStars, false);
    Variant value;
    readValue(attributes, value);
    // Clamped like the shown text, so a stored 9 starts as 5 and a drag that stays at 5 does not
    // write.
    const int32 start = static_cast<int32>(std::clamp<int64>(columnIntegerOr(value, 0), 0, 5));
    int32 last = start;
    // The pass's idle work may close the list: both stay until the drag ends.
    ControlTracking::Hold keepContext(context);
    attributes->addRef();
    while (ControlTracking::mouseStillDown())
    {
        // The previous rating is passed along as the answer for stars without a width; the
        // comparison then finds no change and the set is left as it is.
        const int32 rating = ratingAt(ControlTracking::mouseOnScreen().x - left, starsWidth, last);
        if (rating != last)
        {
            attributes->setAttribute(id.c_str(), Variant(static_cast<int64>(rating)), 0);
            last = rating;
            // The view is asked for again at each change instead of using the one found before the
            // loop, because idle work may have closed the list in between.
            if (UMatrixView* shown = contextView(context)) shown->redrawRow(row);
        }
        ControlTracking::idleStep();
    }
    attributes->release();
    if (last != start) tellEditDone(context);
    return true;
}

// Null outside 0 to 11. This covers -1, the value the menu stores for "None", which getValueText
// turns into an empty text.
const char16* MusicalRootKeyAttributeHandler::keyName(int64 key)
{
    return key >= 0 && key < 12 ? kColumnKeyNames[key] : nullptr;
}

bool MusicalRootKeyAttributeHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    const char16* name = keyName(columnIntegerOr(value, 0));
    text.assign(name ? name : u"");
    return true;
}

// Measures this cell's own key name, so "F#/Gb" asks for more room than "C". A set without the
// attribute gives -1.
int32 MusicalRootKeyAttributeHandler::getCellWidth(IAttributes* attributes, UDrawPort* port)
{
    Variant value;
    if (!port || !readValue(attributes, value)) return -1;
    Veltraxon::String text;
    getValueText(value, text);
    return port->getStringWidth(text.text16());
}

// Answers true when a choice was stored. A read-only attribute, a dismissed menu and a refused set
// all answer false, and the context is then not told.
bool MusicalRootKeyAttributeHandler::editCell(IAttributes* attributes, const URect& cell, CmObject* context,
                                              int32 /*row*/)
{
    if (!attributes || (readFlags(attributes) & kReadOnlyFlag)) return false;
    // Fourteen slots: "None", the twelve keys, and the null that ends the list. "None" in front
    // shifts the keys by one, so menu position and stored key differ by 1 in both directions: a
    // stored 9 (A) checks item 10, and choosing item 10 stores 9 again. "None" is item 0 and
    // stores -1.
    const char16* titles[14] = {u"None"};
    for (int32 i = 0; i < 12; ++i) titles[i + 1] = kColumnKeyNames[i];
    titles[13] = nullptr;
    Variant value;
    int32 checked = 0;
    // Anything outside -1 to 11, or of another kind, leaves "None" checked, so the index passed to
    // the menu stays within the titles.
    if (readValue(attributes, value) && value.getKind() == Variant::kInteger && value.intValue >= -1 &&
        value.intValue < 12)
        checked = static_cast<int32>(value.intValue) + 1;
    UPoint where(cell.left, cell.bottom);
    cellBottomLeftOnScreen(context, cell, where);
    const int32 chosen = popupTexts(titles, where, checked);
    if (chosen < 0 || chosen > 12) return false;
    if (attributes->setAttribute(id.c_str(), Variant(static_cast<int64>(chosen - 1)), 0) != 0) return false;
    tellEditDone(context);
    return true;
}

bool MarkerListAttributeHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    Veltraxon::IList* list = columnList(value);
    if (!list) return false;
    text.printf("%d Items", list->getCount());
    list->release();
    return true;
}

// Builds one bracket per channel with the parts it has, set apart by " | ". A channel without a
// type but with the name Kick and track 3 reads "[ Name:Kick | Track:3 ]", and the next one
// follows after two spaces. The text is handed over at the end, so a value that is no list leaves
// the caller's string alone.
bool ChannelListAttributeHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    Veltraxon::IList* list = columnList(value);
    if (!list) return false;
    Veltraxon::String made;
    for (int32 i = 0; i < list->getCount(); ++i)
    {
        made.append(i == 0 ? "[ " : "  [ ");
        IAttributes* channel = nullptr;
        Veltraxon::FUnknown* item = list->getAt(i);
        // The item from the list is not released here, but the queried interface is, at the end of
        // the round. An item that offers no attributes still gets its pair of brackets, which
        // keeps the number of brackets equal to the number of channels.
        if (item && item->queryInterface(IAttributes::iid, reinterpret_cast<void**>(&channel)) != Veltraxon::kResultOk)
            channel = nullptr;
        Variant type;
        Variant name;
        Variant track;
        const bool hasType = channel && channel->getAttribute("ChannelType", type) == 0 &&
                             type.getKind() == Variant::kInteger;
        const bool hasName = channel && channel->getAttribute("ChannelTrackName", name) == 0;
        const bool hasTrack = channel && channel->getAttribute("ChannelTrackNumber", track) == 0 &&
                              track.getKind() == Variant::kInteger;
        if (hasType)
        {
            Veltraxon::String speaker;
            ASpeakerProperty(static_cast<int32>(type.intValue)).getShortName(speaker);
            made.append(speaker);
            // A separator is added only when a later part follows, so none is left hanging before
            // the closing bracket.
            if (hasName || hasTrack) made.append(" | ");
        }
        if (hasName)
        {
            Veltraxon::String nameText;
            nameText.fromVariant(name);
            made.append("Name:");
            made.append(nameText);
            if (hasTrack) made.append(" | ");
        }
        if (hasTrack)
        {
            Veltraxon::String number;
            number.printf("Track:%d", static_cast<int32>(track.intValue));
            made.append(number);
        }
        made.append(" ]");
        if (channel) channel->release();
    }
    list->release();
    text.take(made);
    return true;
}

// Draws in two stages over several passes. The first pass makes a clip from the file path, starts
// its image and keeps the clip in the set under "AudioImage"; later passes find it there and draw
// the wave once the image is ready. Without a stored frame count nothing is drawn, not even the
// frame.
void AudioImageColumnHandler::drawCell(IAttributes* attributes, UDrawPort& port, URect& cell)
{
    Variant frames;
    if (!attributes || attributes->getAttribute("MediaFrameCount", frames) != 0) return;
    const int64 frameCount = frames.getKind() == Variant::kInteger ? frames.intValue : 0;
    CmObject* kept = getObjectAttribute(attributes, "AudioImage");
    // The class name is checked before the cast, as the attribute could hold another object; such
    // an object is treated as no clip and replaced.
    auto* clip = kept && kept->isA("PAudioClip") ? static_cast<PAudioClip*>(kept) : nullptr;
    if (!clip)
    {
        CmObject* path = getObjectAttribute(attributes, "FilePath");
        if (!path || !path->isA("FPath")) return;
        auto* made = new PAudioClip(static_cast<FPath*>(path));
        AudioCluster* cluster = made->getClusterObject();
        PAudioImage* image = cluster && cluster->isValid() ? made->getImage(true) : nullptr;
        // With no image to be had the clip is released and not stored. Later drawings therefore
        // try the file again instead of finding a clip that can't be drawn.
        if (!image)
        {
            made->releaseRef();
            return;
        }
        // Computed on the image worker; the list draws it on a later pass.
        image->prepare();
        // The set takes the clip's reference: the next drawing finds it.
        attributes->setAttribute("AudioImage", Variant(static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(made))), 0);
        // Borrowed from here on: the set owns the clip's only reference held by this method, so it
        // must not be released below.
        clip = made;
    }
    PAudioImage* image = clip->getImage();
    if (!image) return;
    // The frame comes before the readiness check, so a cell whose image is still being computed
    // shows an empty box.
    port.setPenColor(0);
    port.drawRect(cell);
    URect inside(cell);
    inside.inset(1);
    const int32 width = inside.getWidth();
    if (width <= 0 || frameCount <= 0 || !image->isReady()) return;
    // One pixel more than shown: the outline look joins each pixel to the next.
    std::vector<float> peaks(static_cast<size_t>(image->bytesForPixels(width + 1)) / sizeof(float), 0.0f);
    // The frames of the whole medium are spread over `width` pixels and one further pixel is
    // requested at the same scale: an inner width of 198 asks for 199. The buffer is sized from
    // bytesForPixels for that same count, so both must change together.
    if (peaks.empty() || !image->getPeaksScaled(peaks.data(), 0, width + 1, frameCount, width)) return;
    port.setPenColor(9);
    image->drawPeakBufferWithPen(port, inside, peaks.data(), 0, 1.0, 0);
}

} // namespace WzMedia

// ---------------------------------------------------------------------------
// Signature and beats

namespace WzMedia
{

namespace
{
// The fraction is borrowed: callers don't release it and may use it as long as the Variant it came
// from holds the object.
CmRational* columnRational(const Variant& value)
{
    if (value.getKind() != Variant::kObject || !value.object) return nullptr;
    return static_cast<CmRational*>(CmObject::castFromUnknown(value.object, "CmRational"));
}

// A fraction with a part of 0 or below is no signature: it would divide by
// zero.
CmRational* columnSignature(const Variant& value)
{
    CmRational* signature = columnRational(value);
    if (!signature || signature->getNumerator() <= 0 || signature->getDenominator() <= 0) return nullptr;
    return signature;
}

// Reads integers and floats alike, since a rate or a length may be stored as either. A missing
// attribute and other kinds give `otherwise`.
double columnNumber(IAttributes& attributes, const char* id, double otherwise)
{
    Variant value;
    if (attributes.getAttribute(id, value) != 0) return otherwise;
    if (value.getKind() == Variant::kFloat) return value.floatValue;
    if (value.getKind() == Variant::kInteger) return static_cast<double>(value.intValue);
    return otherwise;
}

// The medium's sample rate and length; false unless both are above 0.
bool columnFileLength(IAttributes& medium, double& rate, double& frames)
{
    // The fallbacks of -1 and 0 make a missing attribute fail the test below. Callers divide by
    // these numbers, so they must not be used after a false.
    rate = columnNumber(medium, "AudioSampleRate", -1.0);
    frames = columnNumber(medium, "MediaFrameCount", 0.0);
    return rate > 0.0 && frames > 0.0;
}

// A medium that needs a signature and has none gets 4/4.
void columnEnsureSignature(IAttributes& medium)
{
    Variant value;
    // Any stored value counts as present here, even one that columnSignature would reject; it is
    // not overwritten.
    if (medium.getAttribute("MusicalSignature", value) == 0) return;
    // The set takes the new fraction's reference.
    medium.setAttribute("MusicalSignature", Variant(static_cast<Veltraxon::FUnknown*>(new CmRational(4, 4))), 0);
}

// Each medium of the selection the edited set stands for; none for a
// single medium's set.
template <typename Each>
void columnForEachSelected(IAttributes* edited, Each each)
{
    // The list comes with a reference, released after the loop. The callback has run for the last
    // medium by then, so the lambdas handed in may capture the caller's locals by reference. Media
    // without an attribute set are passed over.
    IMediaList* selection = mediaListOf(edited);
    if (!selection) return;
    for (int32 i = 0; i < selection->count(); ++i)
        if (IMedium* medium = selection->getMedium(i))
            if (IAttributes* attributes = medium->getInfo()) each(*attributes);
    selection->release();
}
} // namespace

bool MusicalSignatureAttributeHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    CmRational* signature = columnRational(value);
    if (!signature) return false;
    text.printf("%lld/%lld", static_cast<long long>(signature->getNumerator()),
                static_cast<long long>(signature->getDenominator()));
    text.toWideString();
    return true;
}

int32 MusicalSignatureAttributeHandler::getCellWidth(IAttributes* attributes, UDrawPort* port)
{
    Variant value;
    Veltraxon::String text;
    if (!port || !readValue(attributes, value) || !getValueText(value, text)) return -1;
    return port->getStringWidth(text.text16());
}

// Spaces become slashes before the text is read, so "3 4" is taken as 3/4. False is returned for
// null or empty text alone, which readEditValue relies on to recognise a removal.
bool MusicalSignatureAttributeHandler::parseValue(const char16* text, Variant& value)
{
    if (!text || !*text) return false;
    Veltraxon::String typed(text);
    typed.toWideString();
    typed.replaceChars(u" ", u'/');
    auto* reader = new TSignatureValue;
    reader->fromString(typed.text16());
    auto* signature = new CmRational(reader->getNumerator(), reader->getDenominator());
    reader->releaseRef();
    // The former content is released first, because the fields are then set directly. kOwner hands
    // the new fraction's single reference to the Variant, so it is not released here.
    value.clear();
    value.type = Variant::kObject | Variant::kOwner;
    value.object = signature; // the variant's reference
    return true;
}

// Answers whether the set has to change. Retyping the stored 4/4 gives false; an emptied field
// gives true with an empty value, but only if there was a signature to remove.
bool MusicalSignatureAttributeHandler::readEditValue(UValue* edited, Variant& value)
{
    IAttributes* attributes = getCurrentEdit();
    if (!attributes || !edited || !edited->isA("UStringValue")) return false;
    Veltraxon::String typed(static_cast<UStringValue*>(edited)->getString());
    typed.toWideString();
    Variant stored;
    const bool had = readValue(attributes, stored);
    // Points into `stored`, which therefore has to live until the comparison below is done.
    CmRational* before = had ? columnRational(stored) : nullptr;
    value.clear();
    // An empty text removes the signature.
    if (!parseValue(typed.text16(), value)) return had;
    CmRational* after = columnRational(value);
    if (before && after && before->getNumerator() == after->getNumerator() &&
        before->getDenominator() == after->getDenominator())
    {
        // Releases the fraction just parsed, so `after` must not be used beyond this line.
        value.clear();
        return false;
    }
    return true;
}

// Keeps the beats of the selected media in line with a new signature. With a tempo they are
// counted anew from length and tempo; without one, the stored count is converted from the old
// denominator to the new. The old signature is read from `edited`, so this has to run before the
// new one is stored there, or both denominators would be equal and nothing converted.
void MusicalSignatureAttributeHandler::recomputeSelection(IAttributes* edited, const Variant& value)
{
    Variant stored;
    CmRational* before = readValue(edited, stored) ? columnSignature(stored) : nullptr;
    CmRational* after = columnSignature(value);
    if (!after) return;
    const int64 oldDenominator = before ? before->getDenominator() : 4;
    const int64 newDenominator = after->getDenominator();
    columnForEachSelected(edited, [&](IAttributes& medium) {
        Variant tempo;
        if (medium.getAttribute("MusicalTempo", tempo) != 0)
        {
            Variant beats;
            // Without an old signature there is nothing to convert from, and with an equal
            // denominator the count stays right: going from 4/4 to 3/4 changes the bars but not
            // the beats.
            if (!before || oldDenominator == newDenominator || medium.getAttribute("MusicalBeats", beats) != 0 ||
                beats.getKind() != Variant::kInteger)
                return;
            // Multiplied first: 6 beats of 4/4 are 12 of 6/8, not 8.
            const __int128 scaled = static_cast<__int128>(beats.intValue) * newDenominator / oldDenominator;
            // Two 64-bit factors can't overflow the 128-bit product. The division drops a
            // remainder, so 7 beats of 6/8 become 7 * 4 / 8 = 3 quarter beats. The low 32 bits are
            // kept as a signed number.
            const auto kept = static_cast<int32>(static_cast<uint32>(static_cast<unsigned __int128>(scaled)));
            medium.setAttribute("MusicalBeats", Variant(static_cast<int64>(kept)), 0);
            return;
        }
        double rate = 0.0;
        double frames = 0.0;
        int64 beats = 0;
        if (columnFileLength(medium, rate, frames) &&
            MusicalTempoAttributeHandler::beatsAtTempo(frames, rate, columnNumber(medium, "MusicalTempo", 0.0), beats))
            medium.setAttribute("MusicalBeats", Variant(beats), 0);
    });
}

// Minutes times tempo, rounded by adding a half: 441000 frames at 44100 last 10 seconds, and at
// 120 bpm that is 20.5, cut to 20. The limits are tested before the cast, since converting a
// double outside the int32 range is undefined; a rate of 0 gives infinity or NaN and is refused as
// well. On false `beats` is untouched.
bool MusicalTempoAttributeHandler::beatsAtTempo(double frames, double rate, double tempo, int64& beats)
{
    const double exact = frames * tempo / (rate * 60.0) + 0.5;
    if (!std::isfinite(exact) || exact <= -2147483649.0 || exact >= 2147483648.0) return false;
    beats = static_cast<int32>(exact);
    return true;
}

// A tempo too small to count is handled as a removal: the value stays empty and the answer is true
// if one was stored. With none stored, typing 0 changes nothing and gives false.
bool MusicalTempoAttributeHandler::readEditValue(UValue* edited, Variant& value)
{
    IAttributes* attributes = getCurrentEdit();
    if (!attributes || !edited || !edited->isA("UFloatValue")) return false;
    const float typed = static_cast<UFloatValue*>(edited)->getFloat();
    // Below 0.1 bpm there is no tempo.
    const bool tempo = typed >= 0.1f;
    Variant stored;
    const double before = readValue(attributes, stored) && stored.getKind() == Variant::kFloat ? stored.floatValue : 0.0;
    // Compared as float because the field holds a float. A stored double such as 120.1 would
    // differ from the same number typed again, and each visit to the field would count as a
    // change.
    if (static_cast<float>(before) == (tempo ? typed : 0.0f)) return false;
    value.clear();
    if (tempo) value = Variant(static_cast<double>(typed));
    return true;
}

// A removed tempo arrives as an empty value and leaves the beats as they are. Media without a
// usable length are skipped before the signature is filled in, so they don't gain a 4/4 on the
// way.
void MusicalTempoAttributeHandler::recomputeSelection(IAttributes* edited, const Variant& value)
{
    if (value.getKind() != Variant::kFloat) return;
    const double tempo = value.floatValue;
    columnForEachSelected(edited, [tempo](IAttributes& medium) {
        double rate = 0.0;
        double frames = 0.0;
        int64 beats = 0;
        if (!columnFileLength(medium, rate, frames) || !beatsAtTempo(frames, rate, tempo, beats)) return;
        columnEnsureSignature(medium);
        medium.setAttribute("MusicalBeats", Variant(beats), 0);
    });
}

// Has three outcomes: true with a numerator above 0; false with `foreign` for a stored value that
// is no fraction; false without it for a missing or unusable signature. getText treats the last
// two differently, while parseBeats falls back to 4 for both. On false the numerator is not
// written.
bool MusicalBeatsAttributeHandler::signatureNumerator(IAttributes* attributes, int64& numerator, bool& foreign)
{
    foreign = false;
    Variant value;
    if (!attributes || attributes->getAttribute("MusicalSignature", value) != 0) return false;
    CmRational* signature = columnRational(value);
    if (!signature)
    {
        foreign = true;
        return false;
    }
    // A stored 0 (or less) would divide by zero: no signature then.
    if (signature->getNumerator() <= 0 || signature->getDenominator() <= 0) return false;
    numerator = signature->getNumerator();
    return true;
}

// Splits the count into whole bars and remaining beats, both counted from 0: 14 beats in 4/4 read
// "3.2". Without a signature there are no bars, so the text is ".14". A foreign signature shows
// nothing.
bool MusicalBeatsAttributeHandler::getText(IAttributes* attributes, Veltraxon::String& text)
{
    Variant value;
    if (!readValue(attributes, value) || value.getKind() != Variant::kInteger) return false;
    const int64 beats = value.intValue;
    int64 numerator = 0;
    bool foreign = false;
    if (signatureNumerator(attributes, numerator, foreign))
        text.printf("%lld.%lld", static_cast<long long>(beats / numerator), static_cast<long long>(beats % numerator));
    else if (foreign)
        return false;
    else
        text.printf(".%lld", static_cast<long long>(beats));
    text.toWideString();
    return true;
}

void MusicalBeatsAttributeHandler::drawCell(IAttributes* attributes, UDrawPort& port, URect& cell)
{
    Veltraxon::String text;
    if (getText(attributes, text)) drawText(text, port, cell);
}

int32 MusicalBeatsAttributeHandler::getCellWidth(IAttributes* attributes, UDrawPort* port)
{
    Veltraxon::String text;
    if (!attributes || !port || !getText(attributes, text)) return -1;
    return port->getStringWidth(text.text16());
}

// Reverses getText: "3.2" in 4/4 is 3 * 4 + 2 = 14, and ".14" has no bars and gives 14 again.
// Digits without a separator are bars, so "14" in 4/4 means 56 beats.
int64 MusicalBeatsAttributeHandler::parseBeats(const Veltraxon::String& typed, IAttributes* attributes)
{
    Veltraxon::String text(typed);
    text.toWideString();
    int32 at = 0;
    int64 bars = 0;
    int64 beats = 0;
    const int32 length = text.length();
    for (; at < length && text.getChar16(at) >= u'0' && text.getChar16(at) <= u'9'; ++at)
        bars = bars * 10 + (text.getChar16(at) - u'0');
    // Steps over the one character that ended the bars, whichever it is, so "3.2", "3,2" and "3 2"
    // read alike. Past the end of the text the loop simply doesn't start.
    for (++at; at < length && text.getChar16(at) >= u'0' && text.getChar16(at) <= u'9'; ++at)
        beats = beats * 10 + (text.getChar16(at) - u'0');
    int64 numerator = 4;
    bool foreign = false;
    if (!signatureNumerator(attributes, numerator, foreign)) numerator = 4;
    return bars * numerator + beats;
}

// The value alone is not enough for the text, which also needs the signature; it is made from the
// set under edit, in the form parseBeats reads back.
UValue* MusicalBeatsAttributeHandler::createEditValue(const Variant& /*value*/)
{
    Veltraxon::String text;
    getText(getCurrentEdit(), text);
    text.toWideString();
    return new UStringValue(text.text16());
}

// Text without digits at the expected places parses as 0 and so removes the beats, just like an
// emptied field. A missing attribute counts as 0, so leaving such a field empty is no change.
bool MusicalBeatsAttributeHandler::readEditValue(UValue* edited, Variant& value)
{
    IAttributes* attributes = getCurrentEdit();
    if (!attributes || !edited || !edited->isA("UStringValue")) return false;
    const int64 total = parseBeats(static_cast<UStringValue*>(edited)->getString(), attributes);
    Variant stored;
    const int64 before = readValue(attributes, stored) && stored.getKind() == Variant::kInteger ? stored.intValue : 0;
    if (total == before) return false;
    value.clear();
    // No beats removes the attribute.
    if (total != 0) value = Variant(total);
    return true;
}

// Solves the formula of beatsAtTempo for the tempo: 20 beats over 441000 frames at 44100 give
// 44100 * 20 * 60 / 441000 = 120. The length check comes first because it guards this division.
// Removed beats leave the tempo alone.
void MusicalBeatsAttributeHandler::recomputeSelection(IAttributes* edited, const Variant& value)
{
    if (value.getKind() != Variant::kInteger) return;
    const double beats = static_cast<double>(value.intValue);
    columnForEachSelected(edited, [beats](IAttributes& medium) {
        double rate = 0.0;
        double frames = 0.0;
        if (!columnFileLength(medium, rate, frames)) return;
        columnEnsureSignature(medium);
        // Narrowed to float, the precision in which the tempo's readEditValue compares.
        const auto tempo = static_cast<float>(rate * (beats * 60.0) / frames);
        medium.setAttribute("MusicalTempo", Variant(static_cast<double>(tempo)), 0);
    });
}

} // namespace WzMedia

// ---------------------------------------------------------------------------
// Time code

namespace WzMedia
{

namespace
{
// Takes a null set too, and answers 0 for whatever is missing or no number. The time code methods
// read that 0 as "no rate" or "no drop frames".
double columnNumberOf(IAttributes* attributes, const char* id)
{
    Variant value;
    if (!attributes || attributes->getAttribute(id, value) != 0) return 0.0;
    if (value.getKind() == Variant::kFloat) return value.floatValue;
    if (value.getKind() == Variant::kInteger) return static_cast<double>(value.intValue);
    return 0.0;
}
} // namespace

// Answers -1 when there is no frame rate, which makeTime takes as leave to pick samples or the
// transport's format. The negated comparison also catches NaN. A positive rate that isn't in the
// table, such as 15, gives seconds.
int32 TimeCodeAttributeHandler::domainForFrameRate(double frameRate, bool dropFrames)
{
    if (!(frameRate > 0.0)) return -1;
    // The tolerance lets both spellings of a rate match, 29.97 and 30000/1001, while 29.97 and 30
    // stay apart.
    auto near = [frameRate](double rate) { return std::fabs(frameRate - rate) < 0.001; };
    // Tried before the plain table, which holds the same two rates without drop frames. A drop
    // flag with another rate, such as 25, falls through to that table.
    if (dropFrames)
    {
        if (near(30.0)) return TTimeDomain::kFrames30Drop;
        if (near(29.97)) return TTimeDomain::kFrames2997Drop;
    }
    const struct
    {
        double rate;
        int32 type;
    } kinds[] = {{24.0, TTimeDomain::kFrames24},       {25.0, TTimeDomain::kFrames25},
                 {30.0, TTimeDomain::kFrames30},       {29.97, TTimeDomain::kFrames2997},
                 {23.976, TTimeDomain::kFrames23976}, {24.976, TTimeDomain::kFrames24975},
                 {59.94, TTimeDomain::kFrames5994},   {60.0, TTimeDomain::kFrames60}};
    for (const auto& kind : kinds)
        if (near(kind.rate)) return kind.type;
    return TTimeDomain::kSeconds;
}

// Picks the format in order: the medium's frame rate, then samples if the transport counts in
// samples and the sample rate is known, then seconds that follow the transport. The domain is set
// before the seconds, and the caller receives the reference.
TTimeValue* TimeCodeAttributeHandler::makeTime(double seconds, double frameRate, bool dropFrames, double sampleRate)
{
    const int32 type = domainForFrameRate(frameRate, dropFrames);
    TTimeValue* time = nullptr;
    if (type >= 0)
        time = new TTimeValue(TTimeDomain(type, 1.0));
    else if (TGTransport* transport = TGTransport::getGlobal();
             transport && sampleRate > 0.0 && transport->getTimeDomain().getType() == TTimeDomain::kSamples)
        // Samples of the file, not of the project.
        time = new TTimeValue(TTimeDomain(TTimeDomain::kSamples, sampleRate));
    else
    {
        time = new TTimeValue(TTimeDomain::secondsDomain);
        time->setFollowTransport(true);
    }
    time->setSeconds(seconds, false);
    return time;
}

void TimeCodeAttributeHandler::formatTime(double seconds, double frameRate, bool dropFrames, Veltraxon::String& text,
                                          double sampleRate)
{
    TTimeValue* time = makeTime(seconds, frameRate, dropFrames, sampleRate);
    time->toString(text);
    time->releaseRef();
    text.toWideString();
}

// With no set at hand no frame rate is known, so it is passed as 0. A value that isn't a float is
// shown as time 0.
bool TimeCodeAttributeHandler::getValueText(const Variant& value, Veltraxon::String& text)
{
    formatTime(value.getKind() == Variant::kFloat ? value.floatValue : 0.0, 0.0, false, text);
    return true;
}

// Gathers what both the cell text and the edit field need, so the two show the same time in the
// same format. A missing time is 0 and still answers true; false means there is no set.
bool TimeCodeAttributeHandler::shownTime(IAttributes* attributes, double& seconds, double& frameRate,
                                         bool& dropFrames, double& sampleRate) const
{
    if (!attributes) return false;
    seconds = columnNumberOf(attributes, getId());
    sampleRate = columnNumberOf(attributes, "AudioSampleRate");
    // An origin counts frames of the file's rate.
    if (id == "AudioOriginTime" && sampleRate > 0.0) seconds = MediaTime::convertFileTime(seconds, sampleRate);
    frameRate = columnNumberOf(attributes, "MediaFrameRate");
    dropFrames = columnNumberOf(attributes, "MediaDropFrames") != 0.0;
    return true;
}

bool TimeCodeAttributeHandler::getText(IAttributes* attributes, Veltraxon::String& text)
{
    double seconds = 0.0;
    double frameRate = 0.0;
    bool dropFrames = false;
    double sampleRate = 0.0;
    if (!shownTime(attributes, seconds, frameRate, dropFrames, sampleRate)) return false;
    formatTime(seconds, frameRate, dropFrames, text, sampleRate);
    return true;
}

UValue* TimeCodeAttributeHandler::createEditValue(const Variant& /*value*/)
{
    double seconds = 0.0;
    double frameRate = 0.0;
    bool dropFrames = false;
    double sampleRate = 0.0;
    if (!shownTime(getCurrentEdit(), seconds, frameRate, dropFrames, sampleRate)) return nullptr;
    return makeTime(seconds, frameRate, dropFrames, sampleRate);
}

// The value must be the TTimeValue that createEditValue made, as the cast does not check it. The
// list font makes the field match the cells around it.
UView* TimeCodeAttributeHandler::createEditField(const URect& frame, UValue* edited, UMatrixView& view)
{
    auto* field = new TTimeControl(frame, 0, static_cast<TTimeValue*>(edited), nullptr, 0);
    if (UScheme* scheme = view.getScheme()) field->setFont(scheme->getFont(UScheme::kListFont));
    return field;
}

bool TimeCodeAttributeHandler::readEditValue(UValue* edited, Variant& value)
{
    IAttributes* attributes = getCurrentEdit();
    if (!attributes || !edited || !edited->isA("TTimeValue")) return false;
    double seconds = static_cast<TTimeValue*>(edited)->getSeconds();
    Variant rate;
    // Undoes the conversion of shownTime, so the comparison below and the stored value are both in
    // the unit the attribute is kept in.
    if (id == "AudioOriginTime" && attributes->getAttribute("AudioSampleRate", rate) == 0)
        seconds = MediaTime::convertProjectTime(seconds, columnNumberOf(attributes, "AudioSampleRate"));
    Variant stored;
    const double before = readValue(attributes, stored) && stored.getKind() == Variant::kFloat ? stored.floatValue : 0.0;
    // A missing time counts as 0, so leaving 0 in the field stores nothing. An existing time set
    // to 0 is stored as 0.0; unlike tempo and beats, it is not removed.
    if (seconds == before) return false;
    value.clear();
    value = Variant(seconds);
    return true;
}

// Uses getText and not getValueText, because the format depends on the rates in the set;
// getCellWidth does the same, so it measures the text drawn here.
void TimeCodeAttributeHandler::drawCell(IAttributes* attributes, UDrawPort& port, URect& cell)
{
    Veltraxon::String text;
    if (getText(attributes, text)) drawText(text, port, cell);
}

int32 TimeCodeAttributeHandler::getCellWidth(IAttributes* attributes, UDrawPort* port)
{
    Veltraxon::String text;
    if (!attributes || !port || !getText(attributes, text)) return -1;
    return port->getStringWidth(text.text16());
}

} // namespace WzMedia
