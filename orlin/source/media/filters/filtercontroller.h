#pragma once
// The media browser's filter panel: the browser's "filter" sub-controller.
// It owns the current filter and the primary editor of the filter method
// (detail search or one of the category searches), turns every edit into a
// new filter, stacks the editors' rows in the panel's row container with a
// remove and an append button on each detail search row, and tells the
// browser: 100 (deferred) the filter changed, 101 the set of filter views
// changed. GUI thread only.

#include "gui/values/fcontroller.h"
#include "gui/values/uvaluecontainer.h"

#include "base/values/uvalue.h"
#include "gui/graphics/urect.h"

#include <vector>

class CmLinkedList;
class UStringListValue;
class UView;

namespace WzMedia
{

class Filter;
class FilterDefaults;
class FilterEditController;
class IAttributes;
class PrimaryFilterEditController;

class FilterController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::FilterController, FController)

public:
    CmObject* clone() const override { return nullptr; }
    FClass* classInfo() const override { return &FilterController::classRecord; }
    static FClass classRecord;

    // Change codes to the browser.
    static constexpr int32 kFilterChanged = 100;
    static constexpr int32 kViewsChanged = 101;
    // Tags of the parameters and of the row buttons' values.
    static constexpr int32 kMethodTag = 100;
    static constexpr int32 kResetTag = 101;
    static constexpr int32 kAppendTag = 1234;
    static constexpr int32 kRemoveTag = -1;
    static constexpr int32 kMethods = 5;
    static constexpr int32 kButtonInset = 16;
    static constexpr int32 kButtonStyle = 0x4400;
    static constexpr int32 kRowMargin = 2;
    static constexpr const char* kRowContainerName = "extendedView";
    static constexpr const char* kUpdateMessage = "UpdateView";
    static constexpr const char* kRemoveMessage = "RemoveView";

    struct Method
    {
        const char* filterClass;
        const char* editorClass;
        const char16* menuText;
    };
    static const Method kMethodTable[kMethods];

    FilterController();
    FilterController(const FilterController&) = delete;
    FilterController& operator=(const FilterController&) = delete;
    ~FilterController() override;

    // Counted; editors made later get them.
    void setDefaults(FilterDefaults* defaults);
    // Above 4, or negative, is 4.
    void setFilterMethod(int32 method);
    // Counted; null allowed. Sets the panel up for it at once.
    void setFilter(Filter* filter, bool notify);
    // The editor's new filter (the caller owns it); null without an editor.
    Filter* currentFilter();
    // Makes the editor of the filter's class, or of the method's, when
    // there is none; takes over `fixedList`.
    void ensureEditor(CmLinkedList* fixedList);
    // No reference added.
    IController* findSubController(const char8* name);
    void resetPanel(bool keepFixed, bool keepFilter);
    // An equality search on the attribute in the detail search.
    void searchFor(const char* attribId, const Veltraxon::String& text);
    void collectSubEditorsWith(const Veltraxon::TUID iid, std::vector<FilterEditController*>& found);
    UView* searchStringView();
    UView* valueMatrixView();
    void focusValueOf(IAttributes* medium);
    // The view whose separator the panel moves when its rows change height;
    // watched, not held.
    void setLayoutView(UView* view);
    UView* getLayoutView() const { return layoutView; }

    UValue* findValue(const char8* name) override;
    UView* verifyView(UView* view, FViewNode* node) override;
    int32 dispatchMessage(FMessage& message) override;
    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    Filter* getFilter() const { return filter; }
    FilterDefaults* getDefaults() const { return defaults; }
    PrimaryFilterEditController* getEditor() const { return editor; }
    UView* getRowContainer() const { return rowContainer; }
    int32 getFilterMethod() const { return filterMethod; }
    bool showsRowButtons() const { return showRowButtons != 0; }
    UValueContainer& getParameters() { return parameters; }

    // Rows.
    void setup(bool keepSameEditor);
    void refreshFilter();
    void rebuildRows();
    void insertRow(UView* container, UView* row);
    void addRowButtons(UView* row);
    void updateButtons(UView* container);
    void removeRow(UView* container, UView* row);
    void relayout(UView* container, bool force);

private:
    struct Stacked
    {
        URect rect;
        bool grows = false;
    };
    Stacked stackRows(UView* container);
    // Through the class registry: a primary editor, else a detail search.
    PrimaryFilterEditController* makeEditor(const char* editorClass);
    void observeEditor();
    void releaseEditor();
    void replaceFilter(Filter* value);
    void setRowContainer(UView* view);
    int32 handlePanelMessage(FMessage& message);
    Veltraxon::FUnknown* asReceiver();

    uint8 showRowButtons = 0;
    UValueContainer parameters;
    UValue* resetValue = nullptr;
    UStringListValue* methodValue = nullptr;
    Filter* filter = nullptr;
    FilterDefaults* defaults = nullptr;
    UView* rowContainer = nullptr;
    PrimaryFilterEditController* editor = nullptr;
    int32 filterMethod = 0;
    uint8 busy = 0;
    uint8 needsSetup = 1;
    UView* layoutView = nullptr;
    bool observingEditor = false;
};

} // namespace WzMedia

// The value behind a filter row's remove button: released (set to 0), it
// asks its owner, the filter panel, to remove the row. It stores nothing and
// always reads 0.
class PCloseFilterValue : public UValue
{
    CM_DECLARE_CLASS_IDENTITY(PCloseFilterValue, UValue)

public:
    CmObject* clone() const override { return nullptr; }
    FClass* classInfo() const override { return &PCloseFilterValue::classRecord; }
    static FClass classRecord;

    PCloseFilterValue() = default;
    // The row is not held.
    explicit PCloseFilterValue(UView* rowView) : rowView(rowView) {}

    void setValue(int32 value) override;
    int32 getValue() const override { return 0; }
    UView* getRowView() const { return rowView; }

private:
    UView* rowView = nullptr;
};
