/*
 * Collects the distinct values of one media attribute as a sorted list to choose from. Raw
 * attribute values pass through splitValue, which derived handlers replace to break a text at
 * delimiters or to take the entry part of a tree text; acceptsValue decides which values are
 * handed out or taken in. Values arrive singly through addValuesOf or all at once through rescan,
 * which reads the database and replaces the list. The lock guards the values, the categories and
 * the rescan bookkeeping, and changes are announced after it has been released.
 */
#include "media/attributes/valuelisthandler.h"

#include "media/attributes/attributehandler.h"
#include "media/database/mediabase.h"

#include "audio/media/fcategorytree.h"
#include "base/notify/fdependencies.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "base/values/cmvariant.h"
#include "gui/graphics/udrawport.h"

namespace WzMedia
{

namespace
{

// A value object holding its own copy of the text, in the text's width.
CmVariant* valueListOwnedText(const Veltraxon::ConstString& text)
{
    // The callers pass a local string that ends before the value does, so makeOwned has to run
    // before the value leaves here.
    auto* value = new CmVariant(text);
    value->makeOwned();
    return value;
}

// Appends the value unless an equal one is there already (then releases it).
void valueListAppendOnce(CmContainer& list, CmVariant* value)
{
    if (list.contains(value))
        value->releaseRef();
    else
        list.add(value);
}

// The text of an 8- or 16-bit text value; false for other kinds.
bool valueListText(const Variant& value, Veltraxon::String& text)
{
    const uint16 kind = value.getKind();
    if (kind != Variant::kString8 && kind != Variant::kString16) return false;
    return text.fromVariant(value);
}

} // namespace

// ----- ValueListHandler -----

ValueListHandler::ValueListHandler(AttributeHandler* handler) : attributeHandler(handler)
{
    // With ownership 1 the arrays release their elements, so whatever is added must bring a
    // reference of its own: a clone, a new object or a retained one.
    values.ownership = 1;
    reportedDuringRescan.ownership = 1;
}

// Clones the values under the other handler's lock. Values reported to a rescan still running
// there are not taken over; they belong to that rescan.
ValueListHandler::ValueListHandler(const ValueListHandler& other)
    : CmObject(other), attributeHandler(other.attributeHandler)
{
    values.ownership = 1;
    reportedDuringRescan.ownership = 1;
    FGuard guard(other.lock);
    for (int32 i = 0; i < other.values.count(); ++i)
        values.add(other.values.at(i)->clone());
}

ValueListHandler::~ValueListHandler()
{
    // A notice still queued would reach a handler that is gone.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->cancelDeferred(this);
}

void ValueListHandler::announceChange()
{
    deferChanged(1);
}

void ValueListHandler::splitValue(const Variant& value, CmContainer& list)
{
    // The attribute value is borrowed; the list value has a copy of its own
    // (texts copied, objects cloned).
    auto* item = new CmVariant;
    item->assign(CmVariant(value));
    list.add(item);
}

// The attribute handler's wording wins, so a value reads here as it does elsewhere for the
// attribute; the value's plain text is the fallback. False for null or when neither gives a text.
bool ValueListHandler::getValueText(CmVariant* value, Veltraxon::String& text)
{
    if (!value) return false;
    if (attributeHandler)
    {
        Variant plain;
        value->toVariant(plain);
        if (attributeHandler->getValueText(plain, text)) return true;
    }
    return value->toString(text);
}

void ValueListHandler::drawValue(CmVariant* value, UDrawPort& port, URect& cell)
{
    Veltraxon::String text;
    if (!getValueText(value, text)) return;
    // As the attribute handlers draw their texts: left, inset 2.
    port.drawString(text.text16(), cell, 1, 2);
}

bool ValueListHandler::acceptsValue(CmVariant* /*value*/)
{
    return true;
}

void ValueListHandler::clearValues()
{
    bool removed = false;
    {
        FGuard guard(lock);
        removed = !values.isEmpty();
        if (removed) values.removeAll();
        // What was reported before the clear goes with it.
        reportedDuringRescan.removeAll();
    }
    if (removed) announceChange();
}

// May be called while a rescan is running. Equal values are dropped, and a change is announced
// only when the list has grown.
void ValueListHandler::addValuesOf(const Variant& value)
{
    // Holds without owning: each derived value goes over to the values or
    // is released here.
    CmArray derived(0, 10);
    bool grown = false;
    {
        FGuard guard(lock);
        splitValue(value, derived);
        const int32 before = values.count();
        for (int32 i = 0; i < derived.count(); ++i)
        {
            CmObject* item = derived.at(i);
            // A running rescan will empty the values and refill them from a database read that may
            // predate this item. The clone kept here lets the rescan put it back.
            if (rescansRunning > 0 && !reportedDuringRescan.contains(item))
                reportedDuringRescan.add(item->clone());
            if (values.find(item))
                item->releaseRef();
            else
                values.addSorted(item);
        }
        derived.removeAll();
        grown = values.count() != before;
    }
    if (grown) announceChange();
}

// The target gets new clones, which it or the caller has to release. The lock is held while
// acceptsValue runs, so an override must not wait for another thread that needs it.
void ValueListHandler::copyValues(CmContainer& target, bool onlyAccepted)
{
    FGuard guard(lock);
    for (int32 i = 0; i < values.count(); ++i)
    {
        auto* item = static_cast<CmVariant*>(values.at(i));
        if (!onlyAccepted || acceptsValue(item)) target.add(item->clone());
    }
}

void ValueListHandler::addAcceptedValues(CmContainer& source)
{
    bool grown = false;
    {
        FGuard guard(lock);
        const int32 before = values.count();
        for (int32 i = 0; i < source.count(); ++i)
        {
            CmObject* element = source.at(i);
            if (!element || !element->isA("CmVariant")) continue;
            // The source keeps its own elements, since only clones go into the values.
            if (acceptsValue(static_cast<CmVariant*>(element))) values.add(element->clone());
        }
        grown = values.count() != before;
    }
    if (grown) announceChange();
}

bool ValueListHandler::rescan(const char* attributeId, CmContainer& locations, bool flat,
                              const std::atomic<bool>* cancel, bool allMedia)
{
    return rescan(MediaBase::instance(), attributeId, locations, flat, cancel, allMedia);
}

// Works in three steps: count itself as running, query the database without the lock so that other
// threads can go on using the values, then replace the values under the lock. Without a base or an
// attribute id nothing is found, and only values reported meanwhile remain.
bool ValueListHandler::rescan(MediaBase* base, const char* attributeId, CmContainer& locations, bool flat,
                              const std::atomic<bool>* cancel, bool allMedia)
{
    CmArray found(0, 50);
    found.ownership = 1;
    {
        FGuard guard(lock);
        ++rescansRunning;
    }
    if (base && attributeId)
    {
        // The database reads its locations from an array; this one borrows them.
        CmArray where(0, locations.count() > 0 ? locations.count() : 1);
        for (int32 i = 0; i < locations.count(); ++i)
            if (CmObject* location = locations.at(i)) where.add(location);
        base->distinctValues(attributeId, &where, nullptr, flat, found, cancel, allMedia);
    }

    CmArray derived(0, 50); // holds; the values take the derived ones over
    {
        FGuard guard(lock);
        values.removeAll();
        // Rescans may overlap. With two running, the first to finish brings the count from 2 to 1
        // and leaves the reported values for the second, which also empties the list and needs
        // them; the second reaches 0 and drops them.
        const bool last = --rescansRunning == 0;
        if (cancel && cancel->load())
        {
            if (last) reportedDuringRescan.removeAll();
            return false;
        }
        for (int32 i = 0; i < found.count(); ++i)
        {
            Variant plain;
            static_cast<CmVariant*>(found.at(i))->toVariant(plain);
            // One derived list serves all found values, so a splitValue that skips equal entries
            // does so across them too: "a;b" and "b;c" split at ";" give a, b, c.
            splitValue(plain, derived);
        }
        for (int32 i = 0; i < derived.count(); ++i)
            values.add(derived.at(i));
        derived.removeAll();
        for (int32 i = 0; i < reportedDuringRescan.count(); ++i)
            if (CmObject* reported = reportedDuringRescan.at(i); !values.contains(reported))
                values.add(reported->clone());
        if (last) reportedDuringRescan.removeAll();
        // The values were appended in the order found; addValuesOf later inserts with addSorted,
        // which relies on a sorted list.
        values.sort();
    }
    announceChange();
    return true;
}

int32 ValueListHandler::countValues() const
{
    FGuard guard(lock);
    return values.count();
}

// Clones under the lock, because a rescan on another thread could release the element at any
// moment after it. The caller releases the clone.
CmVariant* ValueListHandler::copyValueAt(int32 index) const
{
    FGuard guard(lock);
    CmObject* item = values.at(index);
    return item ? static_cast<CmVariant*>(item->clone()) : nullptr;
}

// ----- DelimitedValueListHandler -----

void DelimitedValueListHandler::splitValue(const Variant& value, CmContainer& list)
{
    // With ";" as delimiter, "a;;b;a" gives a and b: the empty piece is skipped as stop equals
    // start, and the second a is already in the list. Other value kinds and empty texts add
    // nothing.
    Veltraxon::String text;
    if (!valueListText(value, text) || text.isEmpty()) return;
    int32 start = 0;
    for (;;)
    {
        const int32 end = text.findNext(start, delimiter);
        const int32 stop = end < 0 ? text.length() : end;
        Veltraxon::String piece;
        if (stop > start && text.extract(start, stop - start, piece))
            valueListAppendOnce(list, valueListOwnedText(piece));
        if (end < 0) break;
        start = end + 1;
    }
}

// ----- SubValueListHandler -----

SubValueListHandler::SubValueListHandler(AttributeHandler* handler, FXmlTree* tree)
    : ValueListHandler(handler), tree(tree)
{
    categories.ownership = 1;
}

SubValueListHandler::SubValueListHandler(const SubValueListHandler& other)
    : ValueListHandler(other), tree(other.tree)
{
    categories.ownership = 1;
    // The base constructor has already released this lock, so it is taken again. The category
    // objects are shared with the other handler by an extra reference, not cloned.
    FGuard guard(other.lock);
    for (int32 i = 0; i < other.categories.count(); ++i)
    {
        CmObject* category = other.categories.at(i);
        category->retain();
        categories.add(category);
    }
}

SubValueListHandler::~SubValueListHandler() = default;

// Keeps only the entry part of the text, so texts that differ elsewhere but share their entry lead
// to a single list value.
void SubValueListHandler::splitValue(const Variant& value, CmContainer& list)
{
    Veltraxon::String text;
    if (!valueListText(value, text)) return;
    Veltraxon::String entry;
    if (!FXmlTree::entryPart(text, entry) || entry.isEmpty()) return;
    valueListAppendOnce(list, valueListOwnedText(entry));
}

// Without categories every value passes; otherwise the tree must have the entry under at least one
// of them, and without a tree none passes. copyValues and addAcceptedValues call this with the
// lock already held, so the lock must let the same thread in again.
bool SubValueListHandler::acceptsValue(CmVariant* value)
{
    FGuard guard(lock);
    if (categories.isEmpty()) return true;
    if (!value || !tree) return false;
    Veltraxon::String entry;
    if (!value->toString(entry)) return false;
    for (int32 i = 0; i < categories.count(); ++i)
    {
        CmObject* category = categories.at(i);
        if (!category || !category->isA("CmVariant")) continue;
        Veltraxon::String name;
        if (static_cast<CmVariant*>(category)->toString(name) && tree->hasEntry(entry, name)) return true;
    }
    return false;
}

void SubValueListHandler::setCategories(CmContainer& newCategories)
{
    bool announce = false;
    {
        FGuard guard(lock);
        // The stored values stay as they are, but which of them are accepted may change, so
        // listeners are told unless there were no categories before and are none now.
        announce = !(categories.isEmpty() && newCategories.isEmpty());
        categories.removeAll();
        for (int32 i = 0; i < newCategories.count(); ++i)
            if (CmObject* category = newCategories.at(i))
            {
                category->retain();
                categories.add(category);
            }
    }
    if (announce) announceChange();
}

int32 SubValueListHandler::countCategories() const
{
    FGuard guard(lock);
    return categories.count();
}

} // namespace WzMedia
