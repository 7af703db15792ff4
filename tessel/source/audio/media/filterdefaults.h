#pragma once
// What a browser configuration gives its filter editors besides its filter:
// the attributes of the category search's value columns, per attribute the
// values that count as defaults (with how its value list behaves), and the
// statistics source that counts the media of each value. The openers of
// browsers build one; the configuration, the filter panel and every editor
// hold it by reference, and copies share its lists.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <string>
#include <vector>

class CmContainer;
class CmLinkedList;
class CmVariant;

namespace WzMedia
{

class CategoryValue : public CmObject
{
    CM_DECLARE_CLASS(WzMedia::CategoryValue, CmObject)

public:
    // Takes over the caller's reference of the value (null allowed).
    explicit CategoryValue(CmVariant* value = nullptr) : value(value) {}
    // Shares the value.
    CategoryValue(const CategoryValue& other);
    CategoryValue& operator=(const CategoryValue&) = delete;
    ~CategoryValue() override;
    // "Value": the variant, when there is one.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    CmVariant* value;
};

class CategoryDefaults : public CmObject
{
    CM_DECLARE_CLASS(WzMedia::CategoryDefaults, CmObject)

public:
    // Flags bits the attribute's value list reads.
    static constexpr int32 kKeepOneSelected = 0x1;
    static constexpr int32 kExclusive = 0x2;

    explicit CategoryDefaults(const char* attribId = nullptr);
    // The id, the flags and a list of the same values.
    CategoryDefaults(const CategoryDefaults& other);
    CategoryDefaults& operator=(const CategoryDefaults&) = delete;
    ~CategoryDefaults() override;
    // "AttrID", "Flags", the values in the object list "Value".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // Takes over the caller's reference.
    void addValue(CategoryValue* value);
    // The first entry whose value equals the variant; null values are
    // passed over. Borrowed; null for none.
    CategoryValue* findValue(const CmVariant* wanted) const;

    Veltraxon::String attribId;
    CmLinkedList* values; // CategoryValue, owned
    int32 flags = 0;
};

class FilterDefaults : public CmObject
{
    CM_DECLARE_CLASS(WzMedia::FilterDefaults, CmObject)

public:
    FilterDefaults() = default;
    // Shares the three.
    FilterDefaults(const FilterDefaults& other);
    FilterDefaults& operator=(const FilterDefaults&) = delete;
    ~FilterDefaults() override;
    // The two lists as object lists; the statistics are never stored.
    bool storeAttributes(FAttributes& attributes) override;
    // A list replaces the one held only when it read at least one element.
    bool restoreAttributes(FAttributes& attributes) override;

    // Each takes a reference of its own; the caller keeps its own.
    void setCategories(CmContainer* list);
    void setCategoryDefaults(CmContainer* list);
    void setStatistics(CmObject* hook);
    CmContainer* getCategories() const { return categories; }
    CmContainer* getCategoryDefaults() const { return categoryDefaults; }
    CmObject* getStatistics() const { return statistics; }

    // The entry of exactly that id; borrowed, null for none.
    CategoryDefaults* findCategoryDefaults(const char* id) const;
    // The category attribute ids in order.
    std::vector<std::string> categoryIds() const;

private:
    CmContainer* categories = nullptr;       // CmString ids
    CmContainer* categoryDefaults = nullptr; // CategoryDefaults
    CmObject* statistics = nullptr;
};

} // namespace WzMedia
