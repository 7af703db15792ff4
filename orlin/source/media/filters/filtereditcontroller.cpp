/*
 * Builds and runs the tree of editors behind a filter panel, turning a filter into editor rows and
 * the rows back into a filter. Configurations say which member filters a node takes, which
 * controller class edits them and how many it may have; setFilter fills the tree from them and
 * createFilter walks it to build a compound filter. Value edits climb the tree through update as
 * change 1, and a removed row climbs as kRowRemoved. The primary editors also hold fixed
 * sub-editors in a separate list, which must be built or adopted before setFilter runs, since
 * setFilter only looks for them and skips members whose fixed editor is absent. Objects are
 * reference counted, so the order of retain, detach and release matters throughout.
 */
#include "media/filters/filtereditcontroller.h"

#include "media/browser/mediabrowserscheme.h"

#include "audio/media/filterdefaults.h"
#include "audio/media/mediafilter.h"

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uview.h"

#include <algorithm>
#include <cstring>

// The configurations below name controllers by text, such as "WzMedia::TypeFilterController", and
// createEditor looks that text up at run time. A class renamed here needs the same change in those
// strings, because a mismatch still compiles and only yields a null editor.
CM_IMPLEMENT_CLASS(WzMedia::FilterConfig, CmObject, 1);
CM_IMPLEMENT_CLASS(WzMedia::FilterEditController, FController, 1);
CM_IMPLEMENT_CLASS(WzMedia::PrimaryFilterEditController, WzMedia::FilterEditController, 1);
CM_IMPLEMENT_CLASS(WzMedia::AdvancedFilterController, WzMedia::PrimaryFilterEditController, 1);
CM_IMPLEMENT_CLASS(WzMedia::CategoryFilterController, WzMedia::PrimaryFilterEditController, 1);
CM_IMPLEMENT_CLASS(WzMedia::QuivraFilterController, WzMedia::PrimaryFilterEditController, 1);
CM_IMPLEMENT_CLASS(WzMedia::SlimAddTrackFilterController, WzMedia::PrimaryFilterEditController, 1);
CM_IMPLEMENT_CLASS(WzMedia::PureCategoryFilterController, WzMedia::PrimaryFilterEditController, 1);
CM_IMPLEMENT_CLASS(WzMedia::TypeFilterController, WzMedia::FilterEditController, 1);

namespace WzMedia
{

namespace
{

constexpr const char* kEditorClass = "WzMedia::FilterEditController";

// A new object of a registered class when it is a filter editor (one
// reference for the caller); null otherwise.
FilterEditController* createEditor(const std::string& className)
{
    FClassRegistry* registry = FClassRegistry::instance();
    CmObject* made = registry ? registry->createInstance(className.c_str()) : nullptr;
    if (!made) return nullptr;
    // The registry can make objects of other classes too, so this test is what makes the
    // static_cast below valid. A rejected object gives back its one reference here.
    if (!made->isA(kEditorClass))
    {
        made->releaseRef();
        return nullptr;
    }
    return static_cast<FilterEditController*>(made);
}

// Makes a scheme current for one block and puts the former one back on every way out. It cannot be
// copied, since a second destructor would restore the former scheme again at the wrong time.
class SchemeScope
{
public:
    explicit SchemeScope(UScheme* scheme) : before(UScheme::peekCurrent()) { UScheme::setCurrent(scheme); }
    ~SchemeScope() { UScheme::setCurrent(before); }
    SchemeScope(const SchemeScope&) = delete;
    SchemeScope& operator=(const SchemeScope&) = delete;

private:
    UScheme* before;
};

} // namespace

// ---------------------------------------------------------------------------
// FilterConfig

FilterConfig::FilterConfig(int32 minCount, int32 maxCount, const char* filterClassName,
                           const char* controllerClassName)
    : minCount(minCount), maxCount(maxCount), filterClassName(filterClassName ? filterClassName : ""),
      controllerClassName(controllerClassName ? controllerClassName : "")
{
}

// The index is the count before it goes up, so numbering starts at 0. With maxCount 6 and count 5,
// remaining is 1, the editor gets index 5 and count becomes 6; the next call returns null. A
// maxCount of 0 gives null from the start, which setFilter takes as the sign to look for a fixed
// sub-editor. A failed creation leaves the count as it was.
FilterEditController* FilterConfig::createController()
{
    if (remaining() < 1) return nullptr;
    FilterEditController* editor = createEditor(controllerClassName);
    if (!editor) return nullptr;
    editor->setIndex(count);
    editor->setMaxCount(maxCount);
    ++count;
    return editor;
}

// ---------------------------------------------------------------------------
// FilterEditController

FilterEditController::FilterEditController(const char* filterClassName, const char* name)
    : filterClassName(filterClassName ? filterClassName : ""), name(name ? name : ""), configs(0, 10)
{
    // The array is to own the configurations passed to addConfig; the destructor below releases
    // none of them itself.
    configs.ownership = 1;
}

FilterEditController::FilterEditController(const FilterEditController& other)
    : FController(other), filterClassName(other.filterClassName), name(other.name), viewName(other.viewName),
      defaults(other.defaults), index(other.index), maxCount(other.maxCount), configs(0, 10)
{
    // Each configuration is copied as an object of its own because its count changes with the rows
    // of one editor; sharing them would let one editor use up another's limit.
    configs.ownership = 1;
    // The destructor releases the defaults, so the copy needs a reference of its own.
    if (defaults) defaults->retain();
    for (int32 i = 0; i < other.configs.count(); ++i)
        configs.add(new FilterConfig(*other.getConfig(i)));
}

FilterEditController::~FilterEditController()
{
    // Stops listening first, so that nothing the sub-editors send from here on calls update on an
    // object being destroyed.
    for (const SubEditor& entry : subEditors)
        entry.editor->removeDependent(this);
    // Code 2 tells dependents that this editor is going; a parent editor answers in update by
    // removing itself as a dependent.
    changed(2);
    // The list is emptied before the releases, so code that runs while a sub-editor is destroyed
    // finds no entries here rather than pointers to editors already gone.
    std::vector<SubEditor> gone;
    gone.swap(subEditors);
    for (const SubEditor& entry : gone)
        entry.editor->releaseRef();
    // The values tell their dependents when they go; this editor no longer
    // listens by then.
    for (UValue* value : observed)
        value->removeDependent(this);
    if (defaults) defaults->releaseRef();
}

// Wires a value in both directions: the value gets this editor as controller under the tag, and
// with observe set its changes arrive in update. The observed list keeps a plain pointer for the
// destructor to detach, so an observed value has to live as long as the editor. Null is passed
// through and adds nothing.
UValue* FilterEditController::addParameter(UValue* value, int32 tag, const char8* valueName, bool observe)
{
    if (!value) return nullptr;
    value->setController(this, tag, false);
    parameters.addValue(value, valueName);
    if (observe)
    {
        value->addDependent(this);
        observed.push_back(value);
    }
    return value;
}

UValue* FilterEditController::findValue(const char8* valueName)
{
    return parameters.findValue(valueName);
}

// The order of calls matters: findConfigFor returns the first match, and setFilter creates missing
// rows in this order.
void FilterEditController::addConfig(FilterConfig* config)
{
    if (config) configs.add(config);
}

FilterConfig* FilterEditController::getConfig(int32 at) const
{
    return at >= 0 && at < configs.count() ? static_cast<FilterConfig*>(configs.at(at)) : nullptr;
}

// Matches with isA, so a filter of a derived class also finds the configuration of its base. A
// configuration for the derived class must therefore be added before the one for the base.
FilterConfig* FilterEditController::findConfigFor(const Filter* filter) const
{
    if (!filter) return nullptr;
    for (int32 i = 0; i < configs.count(); ++i)
        if (filter->isA(getConfig(i)->filterClassName.c_str())) return getConfig(i);
    return nullptr;
}

// Compares the exact class name, unlike findConfigFor, so a derived class name does not find its
// base's configuration.
FilterConfig* FilterEditController::findConfigByClassName(const char* className) const
{
    if (!className) return nullptr;
    for (int32 i = 0; i < configs.count(); ++i)
        if (getConfig(i)->filterClassName == className) return getConfig(i);
    return nullptr;
}

FilterEditController* FilterEditController::getSubEditor(int32 at) const
{
    return at >= 0 && at < countSubEditors() ? subEditors[static_cast<size_t>(at)].editor : nullptr;
}

const std::string& FilterEditController::getSubEditorName(int32 at) const
{
    // The function returns a reference, so the empty result must outlive the call.
    static const std::string none;
    return at >= 0 && at < countSubEditors() ? subEditors[static_cast<size_t>(at)].name : none;
}

// Fixed sub-editors count as well. With only the type switches present the count is 1, so the
// first row added by setFilter is named "2".
std::string FilterEditController::nextSubEditorName() const
{
    return std::to_string(countSubEditors() + 1);
}

void FilterEditController::addSubEditor(FilterEditController* editor, const char* subName)
{
    if (!editor) return;
    // The entry holds the caller's reference.
    subEditors.push_back({subName ? subName : "", editor});
    // From here on the editor's changes reach this one through update.
    editor->addDependent(this);
}

// Undoes addSubEditor: it lowers the configuration's count, so that a row can be created again,
// and drops the entry's reference. An editor not in the list is left alone, and no reference is
// released for it.
void FilterEditController::removeSubEditor(FilterEditController* editor)
{
    if (!editor) return;
    auto entry = std::find_if(subEditors.begin(), subEditors.end(),
                              [editor](const SubEditor& each) { return each.editor == editor; });
    if (entry == subEditors.end()) return;
    if (FilterConfig* config = findConfigByClassName(editor->getFilterClassName().c_str()))
        config->count = std::max(0, config->count - 1);
    subEditors.erase(entry);
    editor->removeDependent(this);
    editor->releaseRef();
}

// Fixed sub-editors are recognised by a configuration with maxCount 0 for their filter class.
// Those stay in the list with their settings; the rest go, including any without a configuration.
void FilterEditController::clearSubEditors()
{
    std::vector<SubEditor> kept;
    std::vector<FilterEditController*> gone;
    for (const SubEditor& entry : subEditors)
    {
        FilterConfig* config = findConfigByClassName(entry.editor->getFilterClassName().c_str());
        if (config && config->maxCount == 0)
            kept.push_back(entry);
        else
            gone.push_back(entry.editor);
    }
    // The list holds just the kept entries before anything is released, so calls that come back
    // during a release do not meet an editor on its way out.
    subEditors.swap(kept);
    for (FilterEditController* editor : gone)
    {
        editor->removeDependent(this);
        editor->releaseRef();
    }
    // Counts start over so that createController has its full allowance for the next filter.
    for (int32 i = 0; i < configs.count(); ++i)
        getConfig(i)->count = 0;
}

// An empty name finds nothing, so rows added under "" by appendRow cannot be reached this way.
IController* FilterEditController::findSubController(const char8* subName)
{
    if (!subName || !*subName) return nullptr;
    for (const SubEditor& entry : subEditors)
        if (entry.name == subName) return static_cast<IController*>(entry.editor);
    return nullptr;
}

// Rebuilds the rows in two passes: one editor for each member that has a configuration and room,
// then blank rows up to each minCount. The first pass needs a compound filter of exactly this
// editor's filter class; with null or another class only the second runs and the result is false.
// A fixed sub-editor without a matching member is not touched and keeps its settings.
bool FilterEditController::setFilter(Filter* filter)
{
    clearSubEditors();
    bool shown = false;
    if (filter && filter->isA("WzMedia::CompoundFilter") && filterClassName == filter->className())
    {
        shown = true;
        auto* compound = static_cast<CompoundFilter*>(filter);
        for (int32 i = 0; i < compound->countFilters(); ++i)
        {
            Filter* member = compound->getFilter(i);
            FilterConfig* config = findConfigFor(member);
            if (!config) continue;
            FilterEditController* editor = config->createController();
            if (editor)
                addSubEditor(editor, nextSubEditorName().c_str());
            else
            {
                // Null from createController has two meanings here. With maxCount above 0 the
                // limit is reached or the class could not be made, so the member is skipped, as
                // with a seventh row where the maximum is 6. With maxCount 0 the member belongs to
                // a fixed sub-editor, found by its controller class.
                if (config->maxCount != 0) continue;
                for (const SubEditor& entry : subEditors)
                    if (entry.editor->isA(config->controllerClassName.c_str()))
                    {
                        editor = entry.editor;
                        break;
                    }
                if (!editor) continue;
            }
            editor->setDefaults(defaults);
            editor->setFilter(member);
        }
    }
    for (int32 i = 0; i < configs.count(); ++i)
    {
        FilterConfig* config = getConfig(i);
        // For example, a category filter holding only a name member leaves the value matrix
        // configuration at count 0 with minCount 1, so one blank matrix editor is added. Fixed
        // configurations have minCount 0 and add nothing.
        while (config->count < config->minCount)
        {
            FilterEditController* editor = config->createController();
            // A failed creation does not raise the count, so without this break the loop would not
            // end.
            if (!editor) break;
            editor->setDefaults(defaults);
            // Here the blank filter is set before the editor is added, so changes it sends while
            // clearing do not reach this editor. In the pass above the editor is added first, and
            // they do.
            editor->setFilter(nullptr);
            addSubEditor(editor, nextSubEditorName().c_str());
        }
    }
    return shown;
}

// Makes the compound by class name and asks the sub-editors for its members in list order. The
// result is null if the class cannot be made or is not a compound filter.
Filter* FilterEditController::createFilter()
{
    FClassRegistry* registry = FClassRegistry::instance();
    CmObject* made = registry ? registry->createInstance(filterClassName.c_str()) : nullptr;
    if (!made) return nullptr;
    if (!made->isA("WzMedia::CompoundFilter"))
    {
        made->releaseRef();
        return nullptr;
    }
    auto* compound = static_cast<CompoundFilter*>(made);
    // A sub-editor's filter may reach back into this editor's list.
    std::vector<SubEditor> walked = subEditors;
    // Copying the list protects the loop, and the extra references keep the editors alive should
    // one be removed from the list during the walk.
    for (const SubEditor& entry : walked)
        entry.editor->retain();
    for (const SubEditor& entry : walked)
        compound->addFilter(entry.editor->createFilter());
    for (const SubEditor& entry : walked)
        entry.editor->releaseRef();
    return compound;
}

// Resetting values can send change 1 up to the root, and whatever listens there may alter the
// list, so the walk uses a retained copy.
void FilterEditController::reset()
{
    std::vector<SubEditor> walked = subEditors;
    for (const SubEditor& entry : walked)
        entry.editor->retain();
    for (const SubEditor& entry : walked)
        entry.editor->reset();
    for (const SubEditor& entry : walked)
        entry.editor->releaseRef();
}

void FilterEditController::setDefaults(FilterDefaults* value)
{
    // The new object is retained before the old one is released, because both may be the same
    // object and the release could otherwise destroy it.
    if (value) value->retain();
    if (defaults) defaults->releaseRef();
    defaults = value;
    for (const SubEditor& entry : subEditors)
        entry.editor->setDefaults(value);
}

// The media browser's scheme, or the default one if there is none, is current only while the
// template is built. It is then also set on the view itself, so that it still applies after the
// former scheme is back.
UView* FilterEditController::createView()
{
    if (viewName.empty()) return nullptr;
    UScheme* scheme = MediaBrowserScheme::instance();
    if (!scheme) scheme = UScheme::getDefault();
    UView* view = nullptr;
    {
        SchemeScope scope(scheme);
        view = UIWizard::instance()->createView(viewName.c_str(), static_cast<IController*>(this));
    }
    if (view && view->isA("UBaseView")) static_cast<UBaseView*>(view)->setScheme(scheme);
    return view;
}

// Goes one level down only, unlike collectSubEditorsWith, which walks the whole tree.
void FilterEditController::collectViews(std::vector<UView*>& views)
{
    if (UView* own = createView()) views.push_back(own);
    for (const SubEditor& entry : subEditors)
        if (UView* row = entry.editor->createView()) views.push_back(row);
}

void FilterEditController::collectSubEditorsWith(const Veltraxon::TUID iid,
                                                 std::vector<FilterEditController*>& found)
{
    for (const SubEditor& entry : subEditors)
    {
        void* face = nullptr;
        if (entry.editor->queryInterface(iid, &face) == Veltraxon::kResultOk && face)
        {
            found.push_back(entry.editor);
            // A successful query adds a reference. Only the answer matters here, so it is given
            // back at once; the pointers in found carry no reference and are good only while their
            // editors live.
            static_cast<Veltraxon::FUnknown*>(face)->release();
        }
        entry.editor->collectSubEditorsWith(iid, found);
    }
}

// A removed view is reported to the parent and answered with 1. Other messages go to the
// sub-editors in order until one answers 1; a 2 is remembered while the walk goes on. Answers of
// 0, 2, 0 give 2, while 2, 1 give 1 and end the walk.
int32 FilterEditController::dispatchMessage(FMessage& message)
{
    if (message.isMessage(kViewRemoved))
    {
        // The parent lets go of this editor while it hears the notice.
        retain();
        changed(kRowRemoved);
        releaseRef();
        return 1;
    }
    std::vector<SubEditor> walked = subEditors;
    for (const SubEditor& entry : walked)
        entry.editor->retain();
    int32 answer = 0;
    for (const SubEditor& entry : walked)
    {
        const int32 each = entry.editor->dispatchMessage(message);
        if (each == 1)
        {
            answer = 1;
            break;
        }
        if (each == 2) answer = 2;
    }
    // This runs after an early break too, so every reference taken above is given back.
    for (const SubEditor& entry : walked)
        entry.editor->releaseRef();
    return answer;
}

// Change 1 is passed up level by level until it reaches the root. Value changes count only when
// the value is one of this editor's parameters.
void FilterEditController::update(CmObject* sender, int32 code)
{
    if (!sender) return;
    if (sender->isA("UValue"))
    {
        if (code == UValue::kChanged && parameters.indexOfValue(static_cast<UValue*>(sender)) >= 0)
            changed(1);
        return;
    }
    if (!sender->isA(kEditorClass)) return;
    auto* editor = static_cast<FilterEditController*>(sender);
    if (code == 1)
        changed(1);
    else if (code == 2)
        editor->removeDependent(this);
    else if (code == kRowRemoved)
    {
        // The row goes first, because change 1 can make a listener build the filter at once, and
        // the removed row must no longer be part of it. The sender survives the removal through
        // the reference it holds in dispatchMessage.
        removeSubEditor(editor);
        changed(1);
    }
}

// ---------------------------------------------------------------------------
// PrimaryFilterEditController

PrimaryFilterEditController::~PrimaryFilterEditController()
{
    // This happens here because takeFixedSubEditors needs the list of sub-editors, which the base
    // destructor empties later.
    if (CmLinkedList* list = takeFixedSubEditors()) list->releaseRef();
}

// Fits the fixed sub-editors to this editor's configurations, whether the list is new or was
// adopted from another root. Suppose the quivra editor's list, with extra name, loop sound and
// rating, is adopted by the pure category editor: extra name stays, the other two go, and the type
// switches are made, provided none of those classes derives from another.
void PrimaryFilterEditController::buildFixedSubEditors()
{
    auto hasConfigFor = [this](const CmObject* editor)
    {
        for (int32 i = 0; i < configs.count(); ++i)
            if (editor->isA(getConfig(i)->controllerClassName.c_str())) return true;
        return false;
    };
    if (fixedEditors)
    {
        // Walks backwards because removeAt shifts the later items down. Each editor leaves the
        // sub-editor list first, while the fixed list's reference still keeps it valid.
        for (int32 i = fixedEditors->count() - 1; i >= 0; --i)
        {
            auto* editor = static_cast<FilterEditController*>(fixedEditors->at(i));
            if (hasConfigFor(editor)) continue;
            removeSubEditor(editor);
            fixedEditors->removeAt(i);
        }
    }
    else
    {
        fixedEditors = new CmLinkedList;
        fixedEditors->ownership = 1;
    }
    for (int32 i = 0; i < configs.count(); ++i)
    {
        FilterConfig* config = getConfig(i);
        if (config->maxCount != 0) continue;
        bool present = false;
        for (int32 e = 0; e < fixedEditors->count() && !present; ++e)
            present = fixedEditors->at(e)->isA(config->controllerClassName.c_str());
        if (present) continue;
        // Made directly, since createController refuses a maxCount of 0. The configuration's count
        // therefore stays at 0.
        FilterEditController* editor = createEditor(config->controllerClassName);
        if (!editor) continue;
        editor->retain(); // the list's
        // The editor's own name, such as "typeFilter", is used instead of a number, so
        // findSubController finds it under the same name in every primary editor that has it.
        addSubEditor(editor, editor->getName().c_str());
        fixedEditors->append(editor);
    }
}

// Each fixed editor has two references, one from its sub-editor entry and one from the list. Only
// the first is dropped here, so the editors live on in the returned list with their settings. The
// member is cleared first, so a second call returns null.
CmLinkedList* PrimaryFilterEditController::takeFixedSubEditors()
{
    CmLinkedList* list = fixedEditors;
    fixedEditors = nullptr;
    if (!list) return nullptr;
    for (int32 i = 0; i < list->count(); ++i)
        removeSubEditor(static_cast<FilterEditController*>(list->at(i)));
    return list;
}

// The list must have been detached from its former root by takeFixedSubEditors, so that its
// editors report to one root only. Each editor gets a second reference for its new entry. Call
// buildFixedSubEditors afterwards to drop those without a configuration and make the missing ones.
void PrimaryFilterEditController::adoptFixedSubEditors(CmLinkedList* list)
{
    if (!list) return;
    if (CmLinkedList* before = takeFixedSubEditors()) before->releaseRef();
    for (int32 i = 0; i < list->count(); ++i)
    {
        auto* editor = static_cast<FilterEditController*>(list->at(i));
        editor->retain();
        addSubEditor(editor, editor->getName().c_str());
    }
    fixedEditors = list;
}

// ---------------------------------------------------------------------------
// The primary editors

AdvancedFilterController::AdvancedFilterController() : PrimaryFilterEditController("WzMedia::AdvancedFilter")
{
    // At least one and at most kMaxRows rows. The type switches, with 0 and 0, are fixed and do
    // not count towards that limit.
    addConfig(
        new FilterConfig(1, kMaxRows, "WzMedia::MultiAttributeFilter", "WzMedia::MultiAttrFilterController"));
    addConfig(new FilterConfig(0, 0, "WzMedia::TypeFilter", "WzMedia::TypeFilterController"));
}

bool AdvancedFilterController::canAppendRow()
{
    FilterConfig* rows = findConfigByClassName("WzMedia::MultiAttributeFilter");
    return rows && rows->remaining() > 0;
}

// Creating the editor takes one of the remaining rows, so after the sixth the result is null and
// nothing is added. The entry keeps the editor's reference, and the caller gets only the view.
UView* AdvancedFilterController::appendRow()
{
    FilterConfig* rows = findConfigByClassName("WzMedia::MultiAttributeFilter");
    FilterEditController* editor = rows ? rows->createController() : nullptr;
    if (!editor) return nullptr;
    editor->setDefaults(defaults);
    addSubEditor(editor, "");
    return editor->createView();
}

CategoryFilterController::CategoryFilterController() : PrimaryFilterEditController("WzMedia::CategoryFilter")
{
    // A minimum and maximum of 1 give exactly one name editor, made anew by each setFilter. The
    // quivra editor instead has a fixed editor for the same filter class, which keeps its
    // settings.
    addConfig(new FilterConfig(1, 1, "WzMedia::MultiAttributeFilter", "WzMedia::NameFilterController"));
    addConfig(new FilterConfig(1, 1, "WzMedia::ValueMatrixFilter", "WzMedia::ValueMatrixFilterController"));
    addConfig(new FilterConfig(0, 0, "WzMedia::TypeFilter", "WzMedia::TypeFilterController"));
}

QuivraFilterController::QuivraFilterController() : PrimaryFilterEditController("WzMedia::QuivraFilter")
{
    addConfig(new FilterConfig(1, 1, "WzMedia::ValueMatrixFilter", "WzMedia::ValueMatrixFilterController"));
    addConfig(new FilterConfig(0, 0, "WzMedia::MultiAttributeFilter", "WzMedia::ExtraNameFilterController"));
    addConfig(new FilterConfig(0, 0, "WzMedia::LoopSoundFilter", "WzMedia::LoopSoundFilterController"));
    addConfig(new FilterConfig(0, 0, "WzMedia::RatingFilter", "WzMedia::RatingFilterController"));
}

SlimAddTrackFilterController::SlimAddTrackFilterController()
    : PrimaryFilterEditController("WzMedia::SlimAddTrackFilter")
{
    addConfig(new FilterConfig(1, 1, "WzMedia::ValueMatrixFilter", "WzMedia::ValueMatrixFilterController"));
    addConfig(new FilterConfig(0, 0, "WzMedia::MultiAttributeFilter", "WzMedia::ExtraNameFilterController"));
    addConfig(new FilterConfig(0, 0, "WzMedia::AudioInstrumentsFilter",
                               "WzMedia::AudioInstrumentsFilterController"));
}

PureCategoryFilterController::PureCategoryFilterController()
    : PrimaryFilterEditController("WzMedia::PureCategoryFilter")
{
    addConfig(new FilterConfig(0, 0, "WzMedia::MultiAttributeFilter", "WzMedia::ExtraNameFilterController"));
    addConfig(new FilterConfig(1, 1, "WzMedia::ValueMatrixFilter", "WzMedia::ValueMatrixFilterController"));
    addConfig(new FilterConfig(0, 0, "WzMedia::TypeFilter", "WzMedia::TypeFilterController"));
}

// ---------------------------------------------------------------------------
// TypeFilterController

namespace
{
struct TypeSwitch
{
    const char* name;
    int32 tag;
};
// The names serve both as parameter names and as the type names stored in the filter, so changing
// one changes which saved types a switch matches.
constexpr TypeSwitch kTypeSwitches[] = {{"Audio", 101},       {"Midi", 102},      {"MidiLoop", 103},
                                        {"TrackPreset", 104}, {"QebPreset", 105}, {"Video", 106},
                                        {"Prj", 107}};
} // namespace

TypeFilterController::TypeFilterController() : FilterEditController("WzMedia::TypeFilter")
{
    name = kName;
    for (const TypeSwitch& each : kTypeSwitches)
    {
        // Observed, so flipping a switch reaches update and goes up as change 1.
        addParameter(new UValue, each.tag, each.name, true);
    }
}

bool TypeFilterController::setFilter(Filter* filter)
{
    // Switches are cleared even when the filter is null or of another class. Such a call leaves
    // them all off, which createFilter turns into an empty type filter, not into null.
    for (const TypeSwitch& each : kTypeSwitches)
        if (UValue* value = findValue(each.name)) value->setValue(0);
    if (!filter || !filter->isA("WzMedia::TypeFilter")) return false;
    auto* types = static_cast<TypeFilter*>(filter);
    for (int32 i = 0; i < types->types.count(); ++i)
    {
        Veltraxon::String typeName(*static_cast<CmString*>(types->types.at(i)));
        // A type name without a switch is ignored, so it will be absent from the next filter
        // built.
        if (UValue* value = findValue(typeName.text8())) value->setValue(1);
    }
    return true;
}

// With "Audio" and "Midi" on and the other five off, the filter lists those two types. With all
// seven on there is nothing to restrict, so the filter is dropped and null returned.
Filter* TypeFilterController::createFilter()
{
    auto* filter = new TypeFilter;
    bool all = true;
    for (int32 i = 0; i < parameters.countValues(); ++i)
    {
        UValue* value = parameters.getValueAt(i);
        if (value->getValue() != 0)
            filter->addType(parameters.getNameAt(i));
        else
            all = false;
    }
    if (all)
    {
        filter->releaseRef();
        return nullptr;
    }
    return filter;
}

void TypeFilterController::reset()
{
    // Tag 101 is the "Audio" entry in kTypeSwitches; the two must stay in step.
    for (const TypeSwitch& each : kTypeSwitches)
        if (UValue* value = findValue(each.name)) value->setValue(each.tag == 101 ? 1 : 0);
}

} // namespace WzMedia
