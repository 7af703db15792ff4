#pragma once
// Filters: which media a browser shows. A filter is a tree of conditions on
// attribute values, combined so that all members or any member must hold.
// It is tested in memory against one medium's attribute set (`matches`)
// and read field by field by the media database, which turns it into the
// condition of its query, so the fields' meaning is shared. Filters never
// change once handed on; a compound owns its members, and handing a filter
// to a compound or a configuration hands over the reference. They store
// themselves in attribute lists, created again by their class names.

#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"

namespace WzMedia
{

class IAttributes;

class Filter : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(WzMedia::Filter, CmObject)

public:
    virtual bool matches(IAttributes* attributes) = 0;
};

class Condition : public Filter
{
    CM_DECLARE_CLASS(WzMedia::Condition, Filter)

public:
    enum Operator : int32
    {
        kEquals = 0,
        kGreater = 1,
        kLess = 2,
        kGreaterOrEqual = 3,
        kLessOrEqual = 4,
        kContains = 5,
        kOmits = 6,
        kIsEmpty = 7,
    };
    // The id "*" tests every attribute of the medium.
    static constexpr const char* kAnyAttribute = "*";

    Condition() = default;
    // The value is copied and put in the attribute's own text form ("yes"
    // becomes "1" for a yes/no attribute).
    Condition(const char* attribId, const Variant& value, int32 op, bool negate);
    // The four fields as they are.
    Condition(const Condition& other);
    Condition& operator=(const Condition&) = delete;

    bool matches(IAttributes* attributes) override;
    // "attribId", "op", "negate", "value" (a variant's stored state).
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // The name of the operator; false, with `out` emptied, for a code
    // without one.
    static bool operatorName(int32 op, Veltraxon::String& out);
    // -1 for a text that names no operator.
    static int32 operatorFromName(const Veltraxon::ConstString& name);

    Veltraxon::String attribId;
    int32 op = kEquals;
    Variant value;
    uint8 negate = 0;

private:
    // The comparison of one value of the medium, negation included.
    bool compareValue(const Variant& medium) const;
};

class CompoundFilter : public Filter
{
    CM_DECLARE_CLASS(WzMedia::CompoundFilter, Filter)

public:
    enum Type : int32
    {
        kAllOf = 0,
        kAnyOf = 1, // any other value too
    };

    explicit CompoundFilter(int32 type = kAllOf) : type(type), filters(0, 10) { filters.ownership = 1; }
    // The same class and type, sharing the members.
    CompoundFilter(const CompoundFilter& other);
    CompoundFilter& operator=(const CompoundFilter&) = delete;

    // An empty compound lets every medium through.
    bool matches(IAttributes* attributes) override;
    // "type" and "filters" (the member array's stored state).
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // Takes over the caller's reference; null is not stored.
    void addFilter(Filter* filter);
    void addCondition(const char* attribId, const Variant& value, int32 op, bool negate);
    int32 countFilters() const { return filters.count(); }
    // Null outside the members; no reference added.
    Filter* getFilter(int32 index) const;

    int32 type;
    CmArray filters;
};

// The compounds that name a filter method of the browser: the filter panel
// chooses its editor by their class.
#define QUIVRA_MEDIA_METHOD_FILTER(Class)                                                                    \
    class Class : public CompoundFilter                                                                      \
    {                                                                                                        \
        CM_DECLARE_CLASS(WzMedia::Class, CompoundFilter)                                                     \
                                                                                                             \
    public:                                                                                                  \
        Class() : CompoundFilter(kAllOf) {}                                                                  \
        Class(const Class& other) = default;                                                                 \
    };
QUIVRA_MEDIA_METHOD_FILTER(AdvancedFilter)
QUIVRA_MEDIA_METHOD_FILTER(CategoryFilter)
QUIVRA_MEDIA_METHOD_FILTER(QuivraFilter)
QUIVRA_MEDIA_METHOD_FILTER(SlimAddTrackFilter)
QUIVRA_MEDIA_METHOD_FILTER(PureCategoryFilter)
#undef QUIVRA_MEDIA_METHOD_FILTER

// The media kinds a browser shows: a "MediaType" condition per name ("Audio"
// and "Midi" exactly, other names as a part of the type), any of which
// passes. Only the names are stored; the conditions are made from them.
class TypeFilter : public CompoundFilter
{
    CM_DECLARE_CLASS(WzMedia::TypeFilter, CompoundFilter)

public:
    TypeFilter();
    TypeFilter(const TypeFilter& other);

    void addType(const char* name);
    // "types" only.
    bool storeAttributes(FAttributes& attributes) override;
    // Reads the names and adds their conditions (to a new filter).
    bool restoreAttributes(FAttributes& attributes) override;

    CmArray types; // CmString names, owned
};

// One row of the text search: a search text (or a numeric range) over the
// chosen attributes, or over every visible attribute that suits it when
// none is chosen. Only the parameters are stored; rebuild makes the
// conditions from them.
class MultiAttributeFilter : public CompoundFilter
{
    CM_DECLARE_CLASS(WzMedia::MultiAttributeFilter, CompoundFilter)

public:
    static constexpr int32 kRangeMode = -1;

    MultiAttributeFilter();
    MultiAttributeFilter(const MultiAttributeFilter& other);

    // Does not rebuild.
    void addAttribute(const char* id);
    // Replaces the members by the conditions of the parameters.
    void rebuild();
    // "operator", "attributes", then the bounds in range mode, else
    // "searchString".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    int32 op = Condition::kContains;
    Veltraxon::String searchString;
    Variant lowerLimit;
    Variant upperLimit;
    CmArray attributes; // CmString ids, owned

private:
    void addRangeConditions(const char* id);
    void addWordConditions(CompoundFilter& into, const Veltraxon::String& word);
};

} // namespace WzMedia
