/*
 * Decides whether a medium's attributes pass a tree of conditions, and stores and restores such
 * trees. A Condition compares one attribute with a value; a compound asks its members in order and
 * joins their answers as all-of or any-of. TypeFilter and MultiAttributeFilter generate their
 * members from a short description (type names, or attribute ids with a search text or limits) and
 * store only that description, so restoring it makes the members anew. Compounds hold a reference
 * to each member.
 */
#include "audio/media/mediafilter.h"

#include "audio/media/attributedeclarations.h"
#include "audio/media/mediavariants.h"
#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"
#include "base/strings/fstring.h"
#include "base/values/cmvariant.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <strings.h>

CM_IMPLEMENT_ABSTRACT_CLASS(WzMedia::Filter, CmObject, 1);
CM_IMPLEMENT_CLASS(WzMedia::Condition, WzMedia::Filter, 1);
CM_IMPLEMENT_CLASS(WzMedia::CompoundFilter, WzMedia::Filter, 1);
CM_IMPLEMENT_CLASS(WzMedia::AdvancedFilter, WzMedia::CompoundFilter, 1);
CM_IMPLEMENT_CLASS(WzMedia::CategoryFilter, WzMedia::CompoundFilter, 1);
CM_IMPLEMENT_CLASS(WzMedia::QuivraFilter, WzMedia::CompoundFilter, 1);
CM_IMPLEMENT_CLASS(WzMedia::SlimAddTrackFilter, WzMedia::CompoundFilter, 1);
CM_IMPLEMENT_CLASS(WzMedia::PureCategoryFilter, WzMedia::CompoundFilter, 1);

namespace WzMedia
{

namespace
{
// Indexed by the operator code, so the order here must follow the codes. A new operator needs its
// name at the matching place, and the range checks in operatorName and operatorFromName end at
// kIsEmpty.
const char16* const kFilterOperatorNames[] = {u"equals", u">", u"<", u">=", u"<=", u"contains", u"omits",
                                              u"is empty"};

// The condition's text occurs in the medium's, ignoring case; an empty
// condition text occurs nowhere.
bool filterContains(const Variant& medium, const Variant& condition)
{
    Veltraxon::String haystack;
    Veltraxon::String needle;
    if (!variantToString(needle, condition) || needle.isEmpty()) return false;
    if (!variantToString(haystack, medium)) return false;
    if (!haystack.isWide() && !needle.isWide())
    {
        // With both texts narrow, the needle is tried at each position in turn: "loop" is found in
        // "Kick Loop" at position 5. The walk ends at the terminator, so an empty medium text
        // gives false.
        const char* text = haystack.text8();
        const size_t wanted = std::strlen(needle.text8());
        for (const char* at = text; *at; ++at)
            if (strncasecmp(at, needle.text8(), wanted) == 0) return true;
        return false;
    }
    // One wide text is enough to get here; both are widened so that the search compares like with
    // like.
    haystack.toWideString();
    needle.toWideString();
    return haystack.findNext(0, needle, -1, true) >= 0;
}
} // namespace

// ---------------------------------------------------------------------------
// Condition

Condition::Condition(const char* attribId, const Variant& given, int32 op, bool negate)
    : attribId(attribId ? attribId : ""), op(op), value(given), negate(negate ? 1 : 0)
{
    // The value is brought into the form its attribute uses, so the stored copy can differ from
    // the one given. `this->` picks the member, since the parameter of the same name hides it and
    // may be null. Restoring does not repeat this step.
    AttributeDeclarations::normalizeInput(this->attribId.text8(), value);
}

Condition::Condition(const Condition& other)
    : Filter(other), attribId(other.attribId), op(other.op), value(other.value), negate(other.negate)
{
}

bool Condition::operatorName(int32 op, Veltraxon::String& out)
{
    if (op < 0 || op > kIsEmpty)
    {
        out.assign(u"");
        return false;
    }
    out.assign(kFilterOperatorNames[op]);
    return true;
}

int32 Condition::operatorFromName(const Veltraxon::ConstString& name)
{
    for (int32 op = kEquals; op <= kIsEmpty; ++op)
    {
        Veltraxon::String known;
        operatorName(op, known);
        Veltraxon::String wanted(name);
        wanted.toWideString();
        known.toWideString();
        // The lengths must agree as well, which keeps ">" apart from ">=". Both sides are widened
        // first, so a narrow name is recognised too.
        if (wanted.length() == known.length() && wanted.compareAt(0, known) == 0) return op;
    }
    return -1;
}

// Compares one present value with the condition's and applies `negate` at the very end. Every
// failure inside, such as a text that cannot be converted, leaves the result false, so a negated
// condition then holds.
bool Condition::compareValue(const Variant& medium) const
{
    bool result = false;
    switch (op)
    {
    case kGreater:
        result = variantToDouble(medium) > variantToDouble(value);
        break;
    case kLess:
        result = variantToDouble(medium) < variantToDouble(value);
        break;
    case kGreaterOrEqual:
        result = variantToDouble(medium) >= variantToDouble(value);
        break;
    case kLessOrEqual:
        result = variantToDouble(medium) <= variantToDouble(value);
        break;
    case kContains:
        result = filterContains(medium, value);
        break;
    case kOmits:
        // The exact opposite of kContains: an empty condition text occurs nowhere, so here it
        // gives true.
        result = !filterContains(medium, value);
        break;
    // Equality, and also any operator code without a case above. The kind of the medium's value
    // picks the comparison, and the condition's value is converted to it; kinds not listed below
    // are never equal.
    default:
        switch (medium.getKind())
        {
        case Variant::kFloat:
            result = variantToDouble(medium) == variantToDouble(value);
            break;
        case Variant::kInteger:
            result = variantToInt64(medium) == variantToInt64(value);
            break;
        case Variant::kString8:
        case Variant::kString16:
        {
            Veltraxon::String mine;
            Veltraxon::String theirs;
            if (!mine.fromVariant(medium) || !theirs.fromVariant(value)) break;
            mine.toWideString();
            theirs.toWideString();
            // File names are compared without regard to case; the texts of other attributes must
            // match exactly.
            const bool ignoreCase = attribId == "FileName";
            result = mine.length() == theirs.length() && mine.compareAt(0, theirs, -1, ignoreCase) == 0;
            break;
        }
        default:
            break;
        }
    }
    return negate ? !result : result;
}

bool Condition::matches(IAttributes* attributes)
{
    if (!attributes) return negate != 0;
    Veltraxon::String key(attribId);
    key.toMultiByte(65001);
    const char* id = key.text8() ? key.text8() : "";
    // Must come before the general lookup below, which treats a missing attribute as a failed
    // comparison. Here a missing attribute and one holding an empty variant both count as empty.
    if (op == kIsEmpty)
    {
        Variant found;
        const bool empty = attributes->getAttribute(id, found) != 0 || found.getKind() == Variant::kEmpty;
        return negate ? !empty : empty;
    }
    // The special id stands for whichever attributes the medium has: the first one whose value
    // passes settles it, and attributes that cannot be read are passed over.
    if (std::strcmp(id, kAnyAttribute) == 0)
    {
        const int32 count = attributes->countAttributes();
        for (int32 i = 0; i < count; ++i)
        {
            const char* each = attributes->getAttributeID(i);
            Variant found;
            if (each && attributes->getAttribute(each, found) == 0 && compareValue(found)) return true;
        }
        return false;
    }
    Variant found;
    // Without the attribute there is nothing to compare: a plain condition fails and a negated one
    // holds.
    if (attributes->getAttribute(id, found) != 0) return negate != 0;
    return compareValue(found);
}

bool Condition::storeAttributes(FAttributes& attributes)
{
    attributes.setStringObject("attribId", attribId);
    attributes.setInt("op", op);
    attributes.setInt("negate", negate ? 1 : 0);
    // The attribute list stores objects, so the value is wrapped in a CmVariant for the call.
    CmVariant stored(value);
    attributes.storeObject("value", &stored);
    return true;
}

bool Condition::restoreAttributes(FAttributes& attributes)
{
    attributes.getString("attribId", attribId);
    int32 code = 0;
    // A missing operator falls back to 0, the code named "equals", whereas a missing "negate" or
    // "value" leaves the field as it was.
    op = attributes.getInt("op", code) ? code : 0;
    int32 negated = 0;
    if (attributes.getInt("negate", negated)) negate = negated ? 1 : 0;
    if (attributes.getSubAttributes("value"))
    {
        CmVariant restored;
        attributes.restoreObject("value", &restored);
        value.clear();
        Variant lent;
        restored.toVariant(lent);
        value = lent; // a copy of its own
    }
    return true;
}

// ---------------------------------------------------------------------------
// Compounds

CompoundFilter::CompoundFilter(const CompoundFilter& other) : Filter(other), type(other.type), filters(0, 10)
{
    // The copy shares its members with the original: each gets one more reference and is not
    // cloned, so a change made to a member shows in both compounds.
    filters.ownership = 1;
    for (int32 i = 0; i < other.filters.count(); ++i)
        if (CmObject* member = other.filters.at(i))
        {
            member->retain();
            filters.add(member);
        }
}

Filter* CompoundFilter::getFilter(int32 index) const
{
    CmObject* member = index >= 0 && index < filters.count() ? filters.at(index) : nullptr;
    // Null for an index out of range as well as for a member that is no filter, so callers must
    // test the result.
    return member && member->isA("WzMedia::Filter") ? static_cast<Filter*>(member) : nullptr;
}

void CompoundFilter::addFilter(Filter* filter)
{
    // Takes over the caller's reference. When the array does not accept the filter, that reference
    // is given back here, so the caller must not release it in either case.
    if (filter && !filters.add(filter)) filter->releaseRef();
}

void CompoundFilter::addCondition(const char* attribId, const Variant& value, int32 op, bool negate)
{
    addFilter(new Condition(attribId, value, op, negate));
}

bool CompoundFilter::matches(IAttributes* attributes)
{
    const int32 count = filters.count();
    // An empty compound sets no restriction and passes every medium, even as any-of. rebuild
    // relies on this when there is nothing to search for.
    if (count == 0) return true;
    for (int32 i = 0; i < count; ++i)
    {
        Filter* member = getFilter(i);
        const bool hit = member && member->matches(attributes);
        // Stops at the first member that decides: all-of ends at the first miss, any-of at the
        // first hit. For a hit followed by a miss, all-of returns false at the second member and
        // any-of true at the first. A null member counts as a miss.
        if (type == kAllOf && !hit) return false;
        if (type != kAllOf && hit) return true;
    }
    return type == kAllOf;
}

bool CompoundFilter::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("type", type);
    attributes.storeObject("filters", &filters);
    return true;
}

bool CompoundFilter::restoreAttributes(FAttributes& attributes)
{
    int32 stored = 0;
    type = attributes.getInt("type", stored) ? stored : kAllOf;
    // The present members are replaced only when a stored list exists; without one they stay,
    // while the type has already been set.
    if (attributes.getSubAttributes("filters"))
    {
        filters.removeAll();
        attributes.restoreObject("filters", &filters);
        // Only filters are members: anything else a stored list names goes.
        for (int32 i = filters.count() - 1; i >= 0; --i)
            if (!filters.at(i)->isA("WzMedia::Filter")) filters.removeAt(i);
        filters.ownership = 1;
    }
    return true;
}

} // namespace WzMedia

// ---------------------------------------------------------------------------
// Generated filters

CM_IMPLEMENT_CLASS(WzMedia::TypeFilter, WzMedia::CompoundFilter, 1);
CM_IMPLEMENT_CLASS(WzMedia::MultiAttributeFilter, WzMedia::CompoundFilter, 1);

namespace WzMedia
{

namespace
{
// A text that a 64-bit integer or a real reads from, at its start or any
// later position.
bool filterCountsAsNumber(const Veltraxon::String& word)
{
    if (word.isEmpty()) return false;
    Veltraxon::String narrow(word);
    narrow.toMultiByte(65001);
    const char* text = narrow.text8() ? narrow.text8() : "";
    // Tries a number at every position, so "take2" counts because of its last character, while
    // "kick" does not.
    for (const char* at = text; *at; ++at)
    {
        char* end = nullptr;
        std::strtod(at, &end);
        if (end != at) return true;
    }
    return false;
}

void filterCopyStrings(const CmArray& from, CmArray& to)
{
    // The strings are cloned, unlike the filters of a compound, so the two lists can be changed
    // independently.
    to.ownership = 1;
    for (int32 i = 0; i < from.count(); ++i)
        if (CmObject* each = from.at(i)) to.add(each->clone());
}

std::string filterStringAt(const CmArray& list, int32 index)
{
    CmObject* each = list.at(index);
    if (!each || !each->isA("CmString")) return {};
    // Works on a copy because the conversion changes the string in place. The result is returned
    // by value, since the converted text goes away with the local.
    Veltraxon::String text(*static_cast<CmString*>(each));
    text.toMultiByte(65001);
    return text.text8() ? text.text8() : "";
}

void filterRestoreStrings(FAttributes& attributes, const char* key, CmArray& list)
{
    if (!attributes.getSubAttributes(key)) return;
    list.removeAll();
    attributes.restoreObject(key, &list);
    // Runs from the end, as removing a member moves the later ones down and a forward loop would
    // skip the next one.
    for (int32 i = list.count() - 1; i >= 0; --i)
        if (!list.at(i)->isA("CmString")) list.removeAt(i);
    list.ownership = 1;
}
} // namespace

TypeFilter::TypeFilter() : CompoundFilter(kAnyOf), types(0, 10)
{
    types.ownership = 1;
}

TypeFilter::TypeFilter(const TypeFilter& other) : CompoundFilter(other), types(0, 10)
{
    // The base class has already shared the conditions, so only the names are copied here; calling
    // addType would add each condition twice.
    filterCopyStrings(other.types, types);
}

void TypeFilter::addType(const char* name)
{
    if (!name) return;
    types.add(new CmString(name));
    // Each name is kept twice: in `types` for storing, and as a condition for matching. "Audio"
    // and "Midi" must equal the media type, while other names need only occur in it: "Loop"
    // accepts "AudioLoop", but "Audio" does not.
    const bool exact = std::strcmp(name, "Audio") == 0 || std::strcmp(name, "Midi") == 0;
    addCondition("MediaType", Variant(name), exact ? Condition::kEquals : Condition::kContains, false);
}

bool TypeFilter::storeAttributes(FAttributes& attributes)
{
    attributes.storeObject("types", &types);
    return true;
}

bool TypeFilter::restoreAttributes(FAttributes& attributes)
{
    // The names are read into a separate list and go through addType, which makes the conditions
    // as well; restoring straight into `types` would leave the filter without them.
    CmArray read(0, 10);
    filterRestoreStrings(attributes, "types", read);
    for (int32 i = 0; i < read.count(); ++i)
    {
        const std::string name = filterStringAt(read, i);
        addType(name.c_str());
    }
    return true;
}

MultiAttributeFilter::MultiAttributeFilter() : CompoundFilter(kAllOf), attributes(0, 10)
{
    attributes.ownership = 1;
}

MultiAttributeFilter::MultiAttributeFilter(const MultiAttributeFilter& other)
    : CompoundFilter(other), op(other.op), searchString(other.searchString), lowerLimit(other.lowerLimit),
      upperLimit(other.upperLimit), attributes(0, 10)
{
    filterCopyStrings(other.attributes, attributes);
}

void MultiAttributeFilter::addAttribute(const char* id)
{
    // Only records the id. The conditions follow at the next rebuild.
    if (id) attributes.add(new CmString(id));
}

void MultiAttributeFilter::addRangeConditions(const char* id)
{
    const bool lower = lowerLimit.getKind() != Variant::kEmpty;
    const bool upper = upperLimit.getKind() != Variant::kEmpty;
    // Both limits go into an all-of group of their own, because the filter around them is any-of.
    // With limits 90 and 120, a value of 130 fails the group, but as two loose conditions it would
    // pass on the lower limit alone.
    if (lower && upper)
    {
        auto* both = new CompoundFilter(kAllOf);
        both->addCondition(id, lowerLimit, Condition::kGreaterOrEqual, false);
        both->addCondition(id, upperLimit, Condition::kLessOrEqual, false);
        addFilter(both);
    }
    else if (lower)
        addCondition(id, lowerLimit, Condition::kGreaterOrEqual, false);
    else if (upper)
        addCondition(id, upperLimit, Condition::kLessOrEqual, false);
}

void MultiAttributeFilter::addWordConditions(CompoundFilter& into, const Veltraxon::String& word)
{
    Veltraxon::String wide(word);
    wide.toWideString();
    const Variant text(wide.text16());
    for (int32 i = 0; i < attributes.count(); ++i)
    {
        const std::string id = filterStringAt(attributes, i);
        into.addCondition(id.c_str(), text, op, false);
    }
    // The listed attributes take precedence; the searchable ones are used only when none are
    // listed. This expects `into` to be empty on entry, as rebuild ensures.
    if (into.countFilters() > 0) return;
    const bool number = filterCountsAsNumber(word);
    for (const IAttributeVocabulary::Searchable& each : AttributeDeclarations::listSearchable())
        if (each.valueType == 0 || (number && each.valueType >= 1 && each.valueType <= 3))
            into.addCondition(each.id.c_str(), text, op, false);
}

void MultiAttributeFilter::rebuild()
{
    // The old members go first, so the early returns below leave an empty compound, which passes
    // every medium when no limit or search text is set.
    filters.removeAll();
    if (op == kRangeMode)
    {
        if (lowerLimit.getKind() == Variant::kEmpty && upperLimit.getKind() == Variant::kEmpty) return;
        type = kAnyOf;
        for (int32 i = 0; i < attributes.count(); ++i)
            addRangeConditions(filterStringAt(attributes, i).c_str());
        if (countFilters() > 0) return;
        for (const IAttributeVocabulary::Searchable& each : AttributeDeclarations::listSearchable())
            if (each.valueType >= 1 && each.valueType <= 3) addRangeConditions(each.id.c_str());
        return;
    }
    // An empty text is no obstacle for kIsEmpty, which looks only at the attribute.
    if (searchString.isEmpty() && op != Condition::kIsEmpty) return;
    if (op == Condition::kContains || op == Condition::kOmits)
    {
        type = kAllOf;
        Veltraxon::String wide(searchString);
        wide.toWideString();
        CmArray words(0, 10);
        CmString::split(wide.text16(), words, u' ', true);
        for (int32 i = 0; i < words.count(); ++i)
        {
            // Every word must be satisfied, but how depends on the operator. For "kick loud" with
            // two attributes, kContains needs each word in at least one of them, so the words may
            // be found in different attributes; kOmits needs each word absent from both.
            auto* word = new CompoundFilter(op == Condition::kContains ? kAnyOf : kAllOf);
            addWordConditions(*word, *static_cast<CmString*>(words.at(i)));
            addFilter(word);
        }
        return;
    }
    // The other operators take the search text whole, spaces included, and one matching attribute
    // is enough. The conditions go directly into this filter, without a group per word.
    type = kAnyOf;
    addWordConditions(*this, searchString);
}

bool MultiAttributeFilter::storeAttributes(FAttributes& stored)
{
    // The generated members and the compound's type are not stored, since rebuild derives them
    // from these fields.
    stored.setInt("operator", op);
    stored.storeObject("attributes", &attributes);
    if (op == kRangeMode)
    {
        CmVariant lower(lowerLimit);
        CmVariant upper(upperLimit);
        stored.storeObject("lowerLimit", &lower);
        stored.storeObject("upperLimit", &upper);
    }
    else
        stored.setStringObject("searchString", searchString);
    return true;
}

bool MultiAttributeFilter::restoreAttributes(FAttributes& stored)
{
    int32 code = 0;
    // Read first, because the operator decides whether the limits or the search text are restored
    // below.
    op = stored.getInt("operator", code) ? code : Condition::kEquals;
    filterRestoreStrings(stored, "attributes", attributes);
    if (op == kRangeMode)
    {
        for (auto [key, bound] : {std::pair<const char*, Variant*>{"lowerLimit", &lowerLimit},
                                  std::pair<const char*, Variant*>{"upperLimit", &upperLimit}})
        {
            // A limit that was not stored keeps its present value.
            if (!stored.getSubAttributes(key)) continue;
            CmVariant read;
            stored.restoreObject(key, &read);
            Variant lent;
            read.toVariant(lent);
            bound->clear();
            *bound = lent;
        }
    }
    else
        stored.getString("searchString", searchString);
    // Comes last, as it needs the operator, the attribute ids and the limits or text all in place.
    rebuild();
    return true;
}

} // namespace WzMedia
