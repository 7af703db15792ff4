/*
 * Keeps and archives the defaults of the media filters: a list of category ids, and for each
 * attribute id a set of values with flags. FilterDefaults holds the two lists, CategoryDefaults
 * the values of one attribute, and CategoryValue a single variant. The classes share objects by
 * reference count instead of copying them deeply, so changes to a shared object show in every
 * holder. Storing and restoring must use the same keys and class names, or the entries are not
 * found again.
 */
#include "audio/media/filterdefaults.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/strings/fstring.h"
#include "base/values/cmvariant.h"

// Archives name them by the plain names; they answer the full ones.
FClass WzMedia::CategoryValue::classRecord(
    "CategoryValue", &CmObject::classRecord, []() -> CmObject* { return new WzMedia::CategoryValue; },
    sizeof(WzMedia::CategoryValue), 1);
FClass WzMedia::CategoryDefaults::classRecord(
    "CategoryDefaults", &CmObject::classRecord, []() -> CmObject* { return new WzMedia::CategoryDefaults; },
    sizeof(WzMedia::CategoryDefaults), 1);
FClass WzMedia::FilterDefaults::classRecord(
    "FilterDefaults", &CmObject::classRecord, []() -> CmObject* { return new WzMedia::FilterDefaults; },
    sizeof(WzMedia::FilterDefaults), 1);

namespace WzMedia
{

namespace
{
CmLinkedList* filterDefaultsOwningList()
{
    auto* list = new CmLinkedList;
    // The list releases its elements, so whatever is added must bring a reference that the list
    // can take over.
    list->ownership = 1;
    return list;
}

void filterDefaultsHold(CmObject*& slot, CmObject* given)
{
    // Retained before the old one is released, so that setting the object already held cannot
    // destroy it in between. Null empties the slot.
    if (given) given->retain();
    if (slot) slot->releaseRef();
    slot = given;
}

void filterDefaultsStoreList(FAttributes& attributes, const char* key, CmContainer* list)
{
    if (!list) return;
    CmIterator* each = list->newIterator();
    while (CmObject* element = each->next()) attributes.addListObject(key, element, false);
    delete each;
}

// The objects of the list of that class, in a new owning list; null when
// none was read.
CmLinkedList* filterDefaultsReadList(FAttributes& attributes, const char* key, const char* className)
{
    // Made with the first object read, so that callers can tell "nothing stored" (null) from a
    // list.
    CmLinkedList* read = nullptr;
    while (CmObject* object = attributes.nextListObject(key, className))
    {
        if (!read) read = filterDefaultsOwningList();
        // Objects from nextListObject arrive with a reference; the list takes it over, and when
        // the add fails it is dropped here.
        if (!read->add(object)) object->releaseRef();
    }
    return read;
}
} // namespace

// ---------------------------------------------------------------------------
// CategoryValue

CategoryValue::CategoryValue(const CategoryValue& other) : CmObject(other), value(other.value)
{
    // The copy shares the variant with the original and holds a reference of its own.
    if (value) value->retain();
}

CategoryValue::~CategoryValue()
{
    if (value) value->releaseRef();
}

bool CategoryValue::storeAttributes(FAttributes& attributes)
{
    if (value) attributes.setObject("Value", value, 0);
    return true;
}

bool CategoryValue::restoreAttributes(FAttributes& attributes)
{
    if (CmObject* read = attributes.getXmlObject("Value", "CmVariant"))
    {
        // Unlike list objects, this one is borrowed from the attributes and has to be retained.
        // When none is stored, the value held before stays.
        read->retain();
        if (value) value->releaseRef();
        value = static_cast<CmVariant*>(read);
    }
    return true;
}

// ---------------------------------------------------------------------------
// CategoryDefaults

CategoryDefaults::CategoryDefaults(const char* attribId)
    : attribId(attribId ? attribId : ""), values(filterDefaultsOwningList())
{
}

CategoryDefaults::CategoryDefaults(const CategoryDefaults& other)
    : CmObject(other), attribId(other.attribId), values(filterDefaultsOwningList()), flags(other.flags)
{
    CmIterator* each = other.values->newIterator();
    while (CmObject* element = each->next())
    {
        // The copy gets a list of its own but the same entries; the extra reference pays for the
        // one its list will release.
        element->retain();
        values->add(element);
    }
    delete each;
}

CategoryDefaults::~CategoryDefaults()
{
    values->releaseRef();
}

// Takes over the caller's reference in either case: a value the list refuses is released, so the
// caller must not go on using it without a reference of its own.
void CategoryDefaults::addValue(CategoryValue* value)
{
    if (value && !values->add(value)) value->releaseRef();
}

// Gives the first entry whose variant equals the wanted one, skipping entries without a variant.
// The entry stays the list's and comes without a reference for the caller.
CategoryValue* CategoryDefaults::findValue(const CmVariant* wanted) const
{
    if (!wanted) return nullptr;
    CategoryValue* found = nullptr;
    CmIterator* each = values->newIterator();
    while (CmObject* element = each->next())
    {
        auto* entry = static_cast<CategoryValue*>(element);
        if (entry->value && entry->value->isEqual(wanted))
        {
            found = entry;
            break;
        }
    }
    // Reached after the break as well, so the iterator is freed whether or not something was
    // found.
    delete each;
    return found;
}

bool CategoryDefaults::storeAttributes(FAttributes& attributes)
{
    // Converted in a local copy, so the id held keeps its form; a null text is written as an empty
    // one.
    Veltraxon::String id(attribId);
    id.toMultiByte(65001);
    attributes.setString("AttrID", id.text8() ? id.text8() : "");
    attributes.setInt("Flags", flags);
    filterDefaultsStoreList(attributes, "Value", values);
    return true;
}

bool CategoryDefaults::restoreAttributes(FAttributes& attributes)
{
    if (!attributes.getString("AttrID", attribId)) attribId.assign("");
    int32 stored = 0;
    flags = attributes.getInt("Flags", stored) ? stored : 0;
    // Emptied first, so restoring into a used object replaces its values instead of adding to
    // them. Id and flags are likewise reset when missing.
    values->removeAll();
    while (CmObject* object = attributes.nextListObject("Value", "WzMedia::CategoryValue"))
        if (!values->add(object)) object->releaseRef();
    return true;
}

// ---------------------------------------------------------------------------
// FilterDefaults

FilterDefaults::FilterDefaults(const FilterDefaults& other) : CmObject(other)
{
    // Both objects then hold the same lists, not copies of them. The setters release what they
    // find, so the members must start out null.
    setCategories(other.categories);
    setCategoryDefaults(other.categoryDefaults);
    setStatistics(other.statistics);
}

FilterDefaults::~FilterDefaults()
{
    setCategories(nullptr);
    setCategoryDefaults(nullptr);
    setStatistics(nullptr);
}

void FilterDefaults::setCategories(CmContainer* list)
{
    // The helper takes a CmObject pointer by reference, to which a CmContainer pointer cannot
    // bind; hence the way through a local.
    CmObject* slot = categories;
    filterDefaultsHold(slot, list);
    categories = static_cast<CmContainer*>(slot);
}

void FilterDefaults::setCategoryDefaults(CmContainer* list)
{
    CmObject* slot = categoryDefaults;
    filterDefaultsHold(slot, list);
    categoryDefaults = static_cast<CmContainer*>(slot);
}

void FilterDefaults::setStatistics(CmObject* hook)
{
    filterDefaultsHold(statistics, hook);
}

CategoryDefaults* FilterDefaults::findCategoryDefaults(const char* id) const
{
    if (!categoryDefaults || !id) return nullptr;
    CategoryDefaults* found = nullptr;
    CmIterator* each = categoryDefaults->newIterator();
    while (CmObject* element = each->next())
    {
        if (!element->isA("WzMedia::CategoryDefaults")) continue;
        auto* entry = static_cast<CategoryDefaults*>(element);
        // Text and length must both agree, so an id of another length is not taken.
        if (entry->attribId == id && static_cast<size_t>(entry->attribId.length()) == std::strlen(id))
        {
            found = entry;
            break;
        }
    }
    delete each;
    return found;
}

std::vector<std::string> FilterDefaults::categoryIds() const
{
    std::vector<std::string> ids;
    if (!categories) return ids;
    CmIterator* each = categories->newIterator();
    while (CmObject* element = each->next())
    {
        if (!element->isA("CmString")) continue;
        // Works on a copy, so the stored string keeps its form. Order and duplicates are kept, and
        // an empty string still gives an id.
        Veltraxon::String text(*static_cast<CmString*>(element));
        text.toMultiByte(65001);
        ids.push_back(text.text8() ? text.text8() : "");
    }
    delete each;
    return ids;
}

bool FilterDefaults::storeAttributes(FAttributes& attributes)
{
    // The statistics object is not archived. A null list writes nothing under its key.
    filterDefaultsStoreList(attributes, "categories", categories);
    filterDefaultsStoreList(attributes, "categoryDefaults", categoryDefaults);
    return true;
}

bool FilterDefaults::restoreAttributes(FAttributes& attributes)
{
    // A list missing from the archive leaves the present one in place, unlike CategoryDefaults,
    // which clears its values.
    if (CmLinkedList* read = filterDefaultsReadList(attributes, "categories", "CmString"))
    {
        setCategories(read);
        // The setter took its own reference, so the creating one is given back.
        read->releaseRef();
    }
    if (CmLinkedList* read = filterDefaultsReadList(attributes, "categoryDefaults", "WzMedia::CategoryDefaults"))
    {
        setCategoryDefaults(read);
        read->releaseRef();
    }
    return true;
}

} // namespace WzMedia
