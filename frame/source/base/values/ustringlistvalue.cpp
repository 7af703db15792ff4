/*
 * Keeps a list of texts beside an integer that is the index of the chosen one. The insertions put
 * an entry in place, refit the range to the new count and then notify, so dependents find list and
 * range in step. Typed text is looked up in the list and becomes an edit of the index. The nested
 * face hands plug-in calls to the virtual list operations, so the recent-texts variant, which
 * changes what appending means, behaves the same for plug-ins. Archives carry the list in two
 * forms, a plain stream and named attributes.
 */
#include "base/values/ustringlistvalue.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/iids.h"
#include "base/streams/fstreamer.h"
#include "base/strings/fstring.h"

#include <memory>
#include <string_view>

constinit const Veltraxon::FUID Veltraxon::IStringList::iid = Veltraxon::kIStringListIid;

CM_IMPLEMENT_CLASS(UStringListValue, UIntDefValue, 1);
CM_IMPLEMENT_CLASS(URecentStringListValue, UStringListValue, 1);

using Veltraxon::String;
using Veltraxon::tresult;

namespace
{

// Entries are stored wide, so that comparisons and `getString` can work on 16-bit text throughout.
// A null text becomes an empty entry.
String wideOf(const char16* text)
{
    String wide(text ? text : u"");
    wide.toWideString();
    return wide;
}

std::u16string_view viewOf(const String& text)
{
    // A string view must not be built from a null pointer, hence the test.
    const char16* chars = text.text16();
    return chars ? std::u16string_view(chars) : std::u16string_view();
}

} // namespace

// ---------------------------------------------------------------------------
// UStringListValue

UStringListValue::UStringListValue(const char16* const* texts) : UIntDefValue(-1, -1, 0)
{
    // Virtual calls made in a constructor run this class's own `appendString`, not the override of
    // a derived class.
    if (texts)
        for (; *texts; ++texts)
            appendString(*texts);
    setKind(kStringListKind);
}

// `listFace` is left to its initialiser, so the copy's face refers to the copy and not to the list
// it came from.
UStringListValue::UStringListValue(const UStringListValue& other)
    : UIntDefValue(other), entries(other.entries)
{
}

// The caller must pass an index in 0 .. count; it is not checked here.
void UStringListValue::insertEntry(int32 index, const char16* text)
{
    entries.insert(entries.begin() + index, wideOf(text));
}

// The first entry of an empty list raises min from -1 to 0, which pulls max and value along, so
// that entry becomes the chosen one.
void UStringListValue::fitRangeAfterInsert()
{
    setMin(0);
    setMax(count() - 1);
}

void UStringListValue::appendString(const char16* text)
{
    insertEntry(count(), text);
    fitRangeAfterInsert();
    notifyChanged();
}

void UStringListValue::insertSorted(const char16* text)
{
    // Equal texts keep their order of arrival: "b" put into "a", "b", "c" goes to index 2, before
    // "c". The search expects a list that is already sorted. Comparing code units places "Z"
    // before "a".
    const std::u16string_view wanted(text ? text : u"");
    int32 index = 0;
    while (index < count() && !(viewOf(entries[static_cast<size_t>(index)]) > wanted))
        ++index;
    insertEntry(index, text);
    fitRangeAfterInsert();
    notifyChanged();
}

void UStringListValue::appendStrings(const char16* const* texts)
{
    if (!texts) return;
    for (; *texts; ++texts)
        appendString(*texts);
}

bool UStringListValue::replaceString(int32 index, const char16* text)
{
    if (index < 0 || index >= count()) return false;
    String& entry = entries[static_cast<size_t>(index)];
    const String replacement = wideOf(text);
    // The same text again still answers true, but stays silent.
    if (viewOf(entry) != viewOf(replacement))
    {
        entry = replacement;
        notifyChanged();
    }
    return true;
}

void UStringListValue::prependString(const char16* text)
{
    insertEntry(0, text);
    fitRangeAfterInsert();
    // The same entry stays chosen, one further down.
    storeValue(getValue() + 1);
    notifyChanged();
}

bool UStringListValue::insertString(int32 index, const char16* text)
{
    const bool inside = index >= 0 && index <= count();
    if (inside) insertEntry(index, text);
    // Runs for a refused index too: the notice goes out either way, and the result tells whether
    // an entry was added.
    fitRangeAfterInsert();
    notifyChanged();
    return inside;
}

void UStringListValue::removeAll()
{
    entries.clear();
    setMin(-1);
    setMax(-1);
    notifyChanged();
}

// The index stays where it is unless it lies past the new end: with "b" chosen in "a", "b", "c",
// removing "a" leaves index 1, which is now "c". The dependents hear of it through `setMax`.
bool UStringListValue::removeAt(int32 index)
{
    if (index < 0 || index >= count()) return false;
    entries.erase(entries.begin() + index);
    setMax(count() - 1);
    return true;
}

// The pointer belongs to the entry, so do not keep it across a change to the list.
const char16* UStringListValue::getString(int32 index) const
{
    if (index < 0 || index >= count()) return nullptr;
    return entries[static_cast<size_t>(index)].text16();
}

int32 UStringListValue::indexOf(const char16* text) const
{
    if (!text) return -1;
    const std::u16string_view wanted(text);
    for (size_t i = 0; i < entries.size(); ++i)
        if (viewOf(entries[i]) == wanted) return static_cast<int32>(i);
    return -1;
}

void UStringListValue::copyEntriesTo(CmContainer& container) const
{
    for (const String& entry : entries)
    {
        // A sharing container retains: our reference goes back. One that owns
        // takes it over, and one that holds leaves it to the caller.
        auto* copy = new CmString(entry);
        // A copy the container refuses is released here as well, or it would leak.
        if (!container.add(copy) || container.ownership == 2) copy->releaseRef();
    }
}

void UStringListValue::toString(String& out) const
{
    // An empty list gives empty text by two ways. When `removeAt` took the last entry, value -1
    // lies below min 0; after `removeAll` value and min are both -1, and index 0 finds no entry.
    const char16* chosen = getValue() < getMin() ? nullptr : getString(getValue() - getMin());
    out.assign(chosen ? chosen : u"");
}

void UStringListValue::fromString(const char16* text)
{
    if (!text) return;
    const std::u16string_view wanted(text);
    // Min can be -1 and max can be set from outside, so the index is checked against the real list
    // as well as the range.
    for (int32 index = getMin(); index <= getMax() && index < count(); ++index)
        if (index >= 0 && viewOf(entries[static_cast<size_t>(index)]) == wanted)
        {
            editValue(index);
            return;
        }
}

bool UStringListValue::save(Veltraxon::FStreamer& stream) const
{
    if (!stream.writeInt32(count())) return false;
    for (const String& entry : entries)
        if (!FString::writeString(stream, entry)) return false;
    return true;
}

bool UStringListValue::load(Veltraxon::FStreamer& stream)
{
    int32 stated = 0;
    if (!stream.readInt32(stated)) return false;
    // Entry by entry: what the stream holds bounds the list, not the count.
    bool complete = true;
    for (int32 i = 0; i < stated; ++i)
    {
        String entry;
        if (!FString::readFromStreamer(entry, stream, true))
        {
            complete = false;
            break;
        }
        entry.toWideString();
        entries.push_back(entry);
    }
    // An empty list keeps its min of -1.
    if (count() > 0) setMin(0);
    setMax(count() - 1);
    signalEdit();
    notifyChanged();
    return complete;
}

bool UStringListValue::storeAttributes(FAttributes& attributes)
{
    UIntDefValue::storeAttributes(attributes);
    auto* list = new CmLinkedList;
    // Set before filling, because `copyEntriesTo` looks at the ownership to decide who releases
    // the copies.
    list->ownership = 1;
    copyEntriesTo(*list);
    return attributes.setObject("Strings", list, 1);
}

bool UStringListValue::restoreAttributes(FAttributes& attributes)
{
    UIntDefValue::restoreAttributes(attributes);
    CmObject* stored = attributes.getXmlObject("Strings");
    if (stored && stored->isA("CmContainer"))
    {
        auto& container = *static_cast<CmContainer*>(stored);
        // The entries go in directly: `appendString` would refit the restored range each time, and
        // in a recent list it would reverse the order. Elements that are no strings are skipped.
        entries.clear();
        for (int32 i = 0; i < container.count(); ++i)
        {
            CmObject* element = container.at(i);
            if (element && element->isA("CmString"))
                entries.push_back(wideOf(static_cast<CmString*>(element)->text16()));
        }
        notifyChanged();
    }
    return true;
}

tresult UStringListValue::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::kIStringListIid == queried)
    {
        addRef();
        *obj = static_cast<Veltraxon::IStringList*>(&listFace);
        return Veltraxon::kResultOk;
    }
    return UIntDefValue::queryInterface(queried, obj);
}

// The face has no count of its own. A reference to it is one to the value, and both pointers
// answer the same interfaces.
tresult UStringListValue::ListFace::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return owner.queryInterface(iid, obj);
}

uint32 UStringListValue::ListFace::addRef()
{
    return owner.addRef();
}

uint32 UStringListValue::ListFace::release()
{
    return owner.release();
}

tresult UStringListValue::ListFace::appendString(const char16* text)
{
    owner.appendString(text);
    return Veltraxon::kResultOk;
}

tresult UStringListValue::ListFace::appendStrings(const char16* const* texts)
{
    owner.appendStrings(texts);
    return Veltraxon::kResultOk;
}

tresult UStringListValue::ListFace::replaceString(int32 index, const char16* text)
{
    return owner.replaceString(index, text) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

const char16* UStringListValue::ListFace::getString(int32 index)
{
    return owner.getString(index);
}

tresult UStringListValue::ListFace::removeAll()
{
    owner.removeAll();
    return Veltraxon::kResultOk;
}

tresult UStringListValue::ListFace::removeAt(int32 index)
{
    return owner.removeAt(index) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

int32 UStringListValue::ListFace::count()
{
    return owner.count();
}

tresult UStringListValue::ListFace::contains(const char16* text)
{
    return owner.contains(text) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

// ---------------------------------------------------------------------------
// URecentStringListValue

void URecentStringListValue::appendString(const char16* text)
{
    // With room for three, using "d" on "a", "b", "c" gives "d", "a", "b". Using "b" gives "b",
    // "a", "c": the old entry goes first, so a repeated text costs no other entry its place.
    const int32 found = indexOf(text ? text : u"");
    if (found >= 0) removeAt(found);
    if (count() == maxRecent) removeAt(count() - 1);
    insertString(0, text);
}

void URecentStringListValue::setMaxRecent(int32 n)
{
    // The oldest entries stand last. The second test ends the loop for a negative n, where the
    // count stays greater than n even at 0.
    while (count() > n && count() > 0)
        removeAt(count() - 1);
    maxRecent = n;
}

bool URecentStringListValue::storeAttributes(FAttributes& attributes)
{
    const bool stored = UStringListValue::storeAttributes(attributes);
    attributes.setInt("Max Recent", maxRecent);
    return stored;
}

bool URecentStringListValue::restoreAttributes(FAttributes& attributes)
{
    UStringListValue::restoreAttributes(attributes);
    int32 read = 0;
    // Without the attribute the present limit stays. The restored entries are not trimmed to it.
    if (attributes.getInt("Max Recent", read)) maxRecent = read;
    return true;
}
