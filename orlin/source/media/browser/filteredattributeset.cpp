/*
 * Keeps a sorted list of records that says which keys show, while values and flags stay in the
 * source set and are fetched from it on each call. build() fills the list from the white list or
 * from the source's keys; it runs on construction and again through refresh(), which setShowAll()
 * and a notice from the white list lead to. Between those runs the list stands still, so a key
 * added to or removed from the source shows up with the next refresh. Listing the source's keys
 * can also register handlers and database columns through adoptUnknownKey().
 */
#include "media/browser/filteredattributeset.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/database/mediabase.h"

#include <cstring>

using namespace Veltraxon;

namespace WzMedia
{

namespace
{

constexpr const char* kFilteredIconKey = "MediaIcon";

// With ownership 1 the array releases its records when they are removed, so whatever goes in must
// bring a reference for it.
void filteredAttributesOwn(CmArray& list)
{
    list.ownership = 1;
}

} // namespace

FilteredAttributes::FilteredAttributes(IAttributes* source, CmObject* whiteListSource, bool showAll,
                                       std::vector<std::string> excluded, MediaBase* database)
    : whiteListSource(whiteListSource), source(source), excluded(std::move(excluded)), database(database),
      showAll(showAll ? 1 : 0)
{
    filteredAttributesOwn(entries);
    if (source) source->addRef();
    // Held as well as followed: the list settings may go first at shut-down.
    if (whiteListSource)
    {
        whiteListSource->retain();
        whiteListSource->addDependent(this);
    }
    build();
}

// Copies the records instead of building anew, so the copy shows the same list and adopts no keys
// on the way. It holds and follows the white list on its own account.
FilteredAttributes::FilteredAttributes(const FilteredAttributes& other)
    : IAttributes(), CmObject(other), whiteListSource(other.whiteListSource), source(other.source),
      excluded(other.excluded), database(other.database), showAll(other.showAll)
{
    filteredAttributesOwn(entries);
    if (source) source->addRef();
    if (whiteListSource)
    {
        whiteListSource->retain();
        whiteListSource->addDependent(this);
    }
    for (int32 i = 0; i < other.entries.count(); ++i)
        entries.add(new AttrRecord(*static_cast<AttrRecord*>(other.entries.at(i))));
}

FilteredAttributes::~FilteredAttributes()
{
    if (whiteListSource)
    {
        // Unregistered first: releaseRef may end the object, and until then it must not keep a
        // pointer to this set.
        whiteListSource->removeDependent(this);
        whiteListSource->releaseRef();
    }
    entries.removeAll();
    if (source) source->release();
}

tresult FilteredAttributes::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IAttributes::iid))
    {
        addRef();
        *obj = static_cast<IAttributes*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// Asks the list, not the source: a white-listed key the medium lacks gives true, a hidden key in
// the full listing false. Reading and writing by key are not limited to listed keys.
bool FilteredAttributes::hasAttribute(const char* id)
{
    return id && isListed(id);
}

tresult FilteredAttributes::getAttribute(const char* id, Variant& value)
{
    value.clear();
    return source ? source->getAttribute(id, value) : kResultFalse;
}

tresult FilteredAttributes::setAttribute(const char* id, const Variant& value, uint32 flags)
{
    // The icon is the medium's own, chosen from its type; nobody edits it.
    if (!source || (id && std::strcmp(id, kFilteredIconKey) == 0))
    {
        // A set takes over the caller's reference to an object, also when
        // it refuses the value.
        if (value.getKind() == Variant::kObject && value.object) value.object->release();
        return kResultFalse;
    }
    return source->setAttribute(id, value, flags);
}

tresult FilteredAttributes::removeAttribute(const char* id)
{
    return source ? source->removeAttribute(id) : kResultFalse;
}

int32 FilteredAttributes::countAttributes()
{
    return entries.count();
}

AttrRecord* FilteredAttributes::entryAt(int32 index) const
{
    if (index < 0 || index >= entries.count()) return nullptr;
    return static_cast<AttrRecord*>(entries.at(index));
}

// The text belongs to the record, so the pointer has to be used before the next rebuild drops that
// record.
const char* FilteredAttributes::getAttributeID(int32 index)
{
    AttrRecord* entry = entryAt(index);
    return entry ? entry->getId().c_str() : nullptr;
}

// Flags are zeroed and the value emptied before the source is asked, and a failed read still
// returns the id.
const char* FilteredAttributes::getAttributeAt(int32 index, uint32& flags, Variant* value)
{
    AttrRecord* entry = entryAt(index);
    if (!entry || !source) return nullptr;
    const char* id = entry->getId().c_str();
    flags = 0;
    source->getAttributeFlags(id, flags);
    if (value) getAttribute(id, *value);
    return id;
}

tresult FilteredAttributes::getAttributeFlags(const char* id, uint32& flags)
{
    flags = 0;
    return source ? source->getAttributeFlags(id, flags) : kResultFalse;
}

tresult FilteredAttributes::setAttributeFlags(const char* id, uint32 flags)
{
    return source ? source->setAttributeFlags(id, flags) : kResultFalse;
}

void FilteredAttributes::update(CmObject* sender, int32 code)
{
    if (sender && sender == whiteListSource)
    {
        // The full listing does not depend on the white list, so a notice from it changes nothing
        // there.
        if (!showAll) refresh();
        return;
    }
    CmObject::update(sender, code);
}

void FilteredAttributes::refresh()
{
    build();
    changed(1);
}

void FilteredAttributes::setShowAll(bool state)
{
    showAll = state ? 1 : 0;
    refresh();
}

bool FilteredAttributes::isPlainIdentifier(const char* key)
{
    if (!key) return false;
    const size_t length = std::strlen(key);
    if (length == 0 || length > kMaximumKeyLength) return false;
    // Spelled-out ASCII ranges keep the answer independent of the locale.
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(key[0])) return false;
    for (size_t i = 1; i < length; ++i)
        if (!letter(key[i]) && !(key[i] >= '0' && key[i] <= '9')) return false;
    return true;
}

bool FilteredAttributes::isExcluded(const char* key) const
{
    for (const std::string& each : excluded)
        if (each == key) return true;
    return false;
}

bool FilteredAttributes::isListed(const char* key) const
{
    for (int32 i = 0; i < entries.count(); ++i)
        if (static_cast<AttrRecord*>(entries.at(i))->getId() == key) return true;
    return false;
}

void FilteredAttributes::build()
{
    entries.removeAll();
    // A settings object of another class gives null here, and the source's keys are then listed
    // even with showAll off.
    auto* specifics = dynamic_cast<MediaSpecificDefaults*>(whiteListSource);
    if (!showAll && specifics)
    {
        for (int32 i = 0; i < specifics->whiteList.count(); ++i)
        {
            auto* record = static_cast<AttrRecord*>(specifics->whiteList.at(i));
            const char* id = record->getId().c_str();
            if (isListed(id) || isExcluded(id)) continue;
            // The white list keeps its own hold on the record; this reference is the one the array
            // will release.
            record->retain();
            entries.add(record);
        }
    }
    else if (source)
    {
        AttributeRegistry& registry = AttributeRegistry::instance();
        // Counted once up front, so keys that might be added during the loop do not lengthen this
        // run.
        const int32 count = source->countAttributes();
        for (int32 i = 0; i < count; ++i)
        {
            const char* found = source->getAttributeID(i);
            if (!found) continue;
            // Adopting a key may touch the source's entries: keep a copy.
            const std::string key = found;
            uint32 flags = 0;
            source->getAttributeFlags(key.c_str(), flags);
            if ((flags & (kHidden | kUnset)) != 0) continue;
            if (isExcluded(key.c_str()) || isListed(key.c_str())) continue;
            AttributeHandler* handler = registry.findHandler(key.c_str(), false);
            // A key without a handler is skipped only when adoption refuses it; otherwise it is
            // listed, with a null handler if it got none.
            if (!handler && !adoptUnknownKey(key.c_str(), handler)) continue;
            entries.add(new AttrRecord(key.c_str(), handler));
        }
    }
    entries.sort();
}

bool FilteredAttributes::adoptUnknownKey(const char* key, AttributeHandler*& handler)
{
    handler = nullptr;
    Variant value;
    // A value that cannot be read gives no type to build an attribute from, so the key is listed
    // without a handler.
    if (source->getAttribute(key, value) != kResultOk) return true;
    const uint16 type = MediaDefaults::typeForValueKind(value.getKind());
    MediaDefaults& defaults = MediaDefaults::instance();
    UserAttribute* attribute = defaults.findUserAttribute(key);
    if (attribute)
    {
        // A user attribute in use shows under its handler; nothing to adopt.
        if (!attribute->removed) return false;
        // A user attribute removed earlier comes back into use as it was recorded, not with a type
        // taken from the value.
        attribute->removed = 0;
    }
    else
    {
        // The key becomes the id, so that the next refresh finds it; a value
        // no user attribute type holds (an object) stays without a handler.
        if (!isPlainIdentifier(key) || type == 0) return true;
        std::u16string name;
        uint16 parsedType = 0;
        int16 precision = 0;
        if (UserAttribute::parseId(key, name, parsedType, precision))
            attribute = new UserAttribute(key, name.c_str(), parsedType, precision);
        else
        {
            // Widening byte by byte is right here because isPlainIdentifier has let through ASCII
            // only.
            const std::u16string plain(key, key + std::strlen(key));
            attribute = new UserAttribute(key, plain.c_str(), type, type == UserAttribute::kNumber ? 2 : 0);
        }
        defaults.addUserAttributeRecord(attribute);
    }
    handler = MediaDefaults::createUserAttributeHandler(attribute);
    if (!handler) return true;
    AttributeRegistry::instance().addHandler(handler);
    // With neither a given nor a process-wide database the handler stays registered all the same,
    // just without a column.
    if (MediaBase* base = database ? database : MediaBase::instance()) base->addAttribute(handler);
    return true;
}

} // namespace WzMedia
