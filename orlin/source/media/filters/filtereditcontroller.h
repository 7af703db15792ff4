#pragma once
// The filter editors of the media browser's filter panel: a tree of
// controllers, each owning the values its row's controls bind to and
// building one filter of a fixed class from them. A node's sub-editors each
// edit one member of its compound filter; the kinds it may have are its
// configurations. The roots are the primary editors, one per filter method;
// they keep fixed sub-editors (type switches, name search) that the panel
// moves from one root to the next so that their settings survive a change
// of method. Every edit anywhere reaches the root as change 1, and the panel
// rebuilds the whole filter from it. GUI thread only.

#include "gui/values/fcontroller.h"
#include "gui/values/uvaluecontainer.h"

#include "base/containers/cmarray.h"

#include <string>
#include <vector>

class CmLinkedList;

// Editors are made by class name but never copied.
#define QUIVRA_FILTER_EDITOR_CLASS(Class, Parent)                                                            \
    CM_DECLARE_CLASS_IDENTITY(Class, Parent)                                                                 \
    CmObject* clone() const override                                                                         \
    {                                                                                                        \
        return nullptr;                                                                                      \
    }                                                                                                        \
    FClass* classInfo() const override                                                                       \
    {                                                                                                        \
        return &Class::classRecord;                                                                          \
    }                                                                                                        \
    static FClass classRecord;

namespace WzMedia
{

class Filter;
class FilterDefaults;
class FilterEditController;

class FilterConfig : public CmObject
{
    CM_DECLARE_CLASS(WzMedia::FilterConfig, CmObject)

public:
    FilterConfig() = default;
    FilterConfig(int32 minCount, int32 maxCount, const char* filterClassName,
                 const char* controllerClassName);
    FilterConfig(const FilterConfig& other) = default;

    // A new editor of `controllerClassName` numbered `count` (one reference
    // for the caller); none once the limit is reached or when the class is
    // not a filter editor.
    FilterEditController* createController();
    int32 remaining() const { return maxCount - count; }

    int32 minCount = 0;
    // 0: a fixed sub-editor, made once by the primary editor and kept.
    int32 maxCount = 0;
    int32 count = 0;
    std::string filterClassName;
    std::string controllerClassName;
};

class FilterEditController : public FController
{
    QUIVRA_FILTER_EDITOR_CLASS(WzMedia::FilterEditController, FController)

public:
    // Change code to the parent: the editor's row was removed.
    static constexpr int32 kRowRemoved = 100;
    static constexpr const char* kViewRemoved = "View removed";

    explicit FilterEditController(const char* filterClassName = "", const char* name = nullptr);
    // The texts, numbers, configurations and defaults; no sub-editors, and
    // parameters of its own, which the subclass adds again.
    FilterEditController(const FilterEditController& other);
    FilterEditController& operator=(const FilterEditController&) = delete;
    ~FilterEditController() override;
    virtual bool showsRowButtons() { return false; }
    virtual bool canAppendRow() { return false; }
    // The new row's view (the caller owns it), or none.
    virtual UView* appendRow() { return nullptr; }
    // Shows the filter (null: none); whether it was one of this editor's.
    virtual bool setFilter(Filter* filter);
    // A new filter (the caller owns it), or null for no restriction.
    virtual Filter* createFilter();
    virtual void reset();
    // Whether the panel's reset clears this editor too.
    virtual bool resetsWithPanel() { return false; }
    virtual void setDefaults(FilterDefaults* defaults);
    virtual void setIndex(int32 value) { index = value; }
    virtual int32 getIndex() const { return index; }
    virtual void setMaxCount(int32 value) { maxCount = value; }
    virtual int32 getMaxCount() const { return maxCount; }
    // The sub-editor of that name; no reference added; null for none.
    virtual IController* findSubController(const char8* name);

    // "View removed" tells the parent; other messages go to the sub-editors.
    int32 dispatchMessage(FMessage& message) override;
    UValue* findValue(const char8* name) override;
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    void addConfig(FilterConfig* config);
    FilterConfig* findConfigFor(const Filter* filter) const;
    FilterConfig* findConfigByClassName(const char* name) const;
    // Takes over the caller's reference.
    void addSubEditor(FilterEditController* editor, const char* subName);
    void removeSubEditor(FilterEditController* editor);
    // All but the fixed sub-editors go; every configuration counts from 0.
    void clearSubEditors();
    // The row of the template `viewName` with this editor as controller (the
    // caller owns it); null without one.
    virtual UView* createView();
    using FController::createView;
    // This editor's row, then its sub-editors' own rows, in order.
    void collectViews(std::vector<UView*>& views);
    // Every sub-editor, depth first, that answers the interface.
    void collectSubEditorsWith(const Veltraxon::TUID iid, std::vector<FilterEditController*>& found);

    int32 countSubEditors() const { return static_cast<int32>(subEditors.size()); }
    FilterEditController* getSubEditor(int32 at) const;
    const std::string& getSubEditorName(int32 at) const;
    FilterDefaults* getDefaults() const { return defaults; }
    UValueContainer* getParameters() { return &parameters; }
    const std::string& getFilterClassName() const { return filterClassName; }
    const std::string& getName() const { return name; }
    const std::string& getViewName() const { return viewName; }
    int32 countConfigs() const { return configs.count(); }
    FilterConfig* getConfig(int32 at) const;

    // The registered class of the filter built; the name among the parent's
    // sub-editors (empty but for the fixed ones).
    std::string filterClassName;
    std::string name;
    UValueContainer parameters;

protected:
    // A parameter the editor hears the changes of (`observed`) and that
    // reports its control edits and messages to the editor.
    UValue* addParameter(UValue* value, int32 tag, const char8* valueName, bool observed);
    // Name of the next numbered sub-editor: the count plus 1.
    std::string nextSubEditorName() const;

    std::string viewName;
    FilterDefaults* defaults = nullptr;
    int32 index = 0;
    int32 maxCount = 0;
    CmArray configs;

private:
    struct SubEditor
    {
        std::string name;
        FilterEditController* editor;
    };
    std::vector<SubEditor> subEditors;
    std::vector<UValue*> observed;
};

class PrimaryFilterEditController : public FilterEditController
{
    QUIVRA_FILTER_EDITOR_CLASS(WzMedia::PrimaryFilterEditController, FilterEditController)

public:
    explicit PrimaryFilterEditController(const char* filterClassName = "")
        : FilterEditController(filterClassName)
    {
    }
    ~PrimaryFilterEditController() override;

    // Makes the fixed sub-editors this editor lacks and lets go of those it
    // has no configuration for.
    void buildFixedSubEditors();
    // The fixed sub-editors, detached; the caller owns the list.
    CmLinkedList* takeFixedSubEditors();
    // Takes over the list and its editors; null changes nothing.
    void adoptFixedSubEditors(CmLinkedList* list);
    CmLinkedList* getFixedEditors() const { return fixedEditors; }

protected:
    CmLinkedList* fixedEditors = nullptr;
};

class AdvancedFilterController : public PrimaryFilterEditController
{
    QUIVRA_FILTER_EDITOR_CLASS(WzMedia::AdvancedFilterController, PrimaryFilterEditController)

public:
    static constexpr int32 kMaxRows = 6;

    AdvancedFilterController();
    bool showsRowButtons() override { return true; }
    bool canAppendRow() override;
    UView* appendRow() override;
};

class CategoryFilterController : public PrimaryFilterEditController
{
    QUIVRA_FILTER_EDITOR_CLASS(WzMedia::CategoryFilterController, PrimaryFilterEditController)

public:
    CategoryFilterController();
};

class QuivraFilterController : public PrimaryFilterEditController
{
    QUIVRA_FILTER_EDITOR_CLASS(WzMedia::QuivraFilterController, PrimaryFilterEditController)

public:
    QuivraFilterController();
};

class SlimAddTrackFilterController : public PrimaryFilterEditController
{
    QUIVRA_FILTER_EDITOR_CLASS(WzMedia::SlimAddTrackFilterController, PrimaryFilterEditController)

public:
    SlimAddTrackFilterController();
};

class PureCategoryFilterController : public PrimaryFilterEditController
{
    QUIVRA_FILTER_EDITOR_CLASS(WzMedia::PureCategoryFilterController, PrimaryFilterEditController)

public:
    PureCategoryFilterController();
};

// The media type switches, one per type name, reached as "typeFilter".
class TypeFilterController : public FilterEditController
{
    QUIVRA_FILTER_EDITOR_CLASS(WzMedia::TypeFilterController, FilterEditController)

public:
    static constexpr const char* kName = "typeFilter";

    TypeFilterController();
    // Every switch off, then those of the filter's type names on.
    bool setFilter(Filter* filter) override;
    // Null with every switch on; an empty type filter with none on.
    Filter* createFilter() override;
    // Only "Audio" on.
    void reset() override;
};

} // namespace WzMedia
