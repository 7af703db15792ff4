#pragma once
// The text search editors, each editing one multi-attribute filter: a row of
// the detail search (the attribute button, the operator menu, and a search
// text or two limits), the same row fixed to the file name, and the name
// search field that the primary editors keep as a fixed sub-editor without a
// row of its own. All three tell the filter panel where their search field
// is, so that it can give it the focus.

#include "media/filters/filtereditcontroller.h"

#include "base/strings/variant.h"
#include "base/strings/vstring.h"

#include <string>
#include <vector>

class UStringListValue;
class UStringValue;

namespace WzMedia
{

class AttributeSelector;

class ISearchStringFilterController : public Veltraxon::FUnknown
{
public:
    // True while the editor shows a search text (not two limits).
    virtual bool supportsSearchString() = 0;
    // The search text field; null before the row is built.
    virtual UView* getSearchStringView() = 0;

    static const Veltraxon::FUID iid;

protected:
    ~ISearchStringFilterController() = default;
};

class MultiAttrFilterController : public FilterEditController, public ISearchStringFilterController
{
    QUIVRA_FILTER_EDITOR_CLASS(WzMedia::MultiAttrFilterController, FilterEditController)

public:
    static constexpr const char* kAnyAttribute = "Any Attribute";
    static constexpr const char* kRange = "range";
    static constexpr const char* kSearchStringName = "searchString";

    MultiAttrFilterController();
    ~MultiAttrFilterController() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return FilterEditController::addRef(); }
    uint32 release() override { return FilterEditController::release(); }

    bool setFilter(Filter* filter) override;
    // Always a multi-attribute filter; one without members searches nothing.
    Filter* createFilter() override;
    void reset() override;
    void update(CmObject* sender, int32 code) override;
    using FilterEditController::update;
    // A press on the attribute button opens the attribute selector.
    bool notify(FMessage& message) override;
    // Remembers the search text field.
    UView* verifyView(UView* view, FViewNode* node) override;

    bool supportsSearchString() override;
    UView* getSearchStringView() override { return searchView; }

    // The title, or "Any Attribute" for none.
    void setAttributeTitle(const char16* text);
    // The ids (aliases where they have one) of the attributes the title names.
    void collectAttributeIds(std::vector<std::string>& ids);
    // Empty, a double (with a "."), a 64-bit integer, or empty when the text
    // holds no number.
    static Variant parseLimit(UStringValue& text);
    static void formatLimit(UStringValue& text, const Variant& limit);

    AttributeSelector* getAttributeSelector() const { return attributeSelector; }

protected:
    void setOperatorText(const char16* text);

    AttributeSelector* attributeSelector;
    UView* searchView = nullptr;
    UStringValue* attributeEdit;
    UStringListValue* operatorMenu;
    UValue* rangeMode;
    UValue* emptyMode;
    UStringValue* searchString;
    UStringValue* lowerLimit;
    UStringValue* upperLimit;
};

// Always searches the file name.
class NameFilterController : public MultiAttrFilterController
{
    QUIVRA_FILTER_EDITOR_CLASS(WzMedia::NameFilterController, MultiAttrFilterController)

public:
    NameFilterController();
    // Shows the filter, then the file name's display name as the attribute.
    bool setFilter(Filter* filter) override;
    bool resetsWithPanel() override { return true; }
};

class ExtraNameFilterController : public NameFilterController
{
    QUIVRA_FILTER_EDITOR_CLASS(WzMedia::ExtraNameFilterController, NameFilterController)

public:
    static constexpr const char* kName = "extraNameFilter";

    ExtraNameFilterController();
};

} // namespace WzMedia
