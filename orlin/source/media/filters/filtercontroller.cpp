/*
 * Keeps one filter, the primary editor that shows it and the rows on screen in step, in both
 * directions. A filter goes in through setFilter(), searchFor() or resetPanel() and is handed to
 * the editor, whose views are then stacked in the row container; an edit comes back through
 * update(), which has the editor create a new filter and announces it. The busy flag separates the
 * two paths, so that notices caused by showing a filter are not read as edits. Row buttons and a
 * newly verified container work through posted messages that end in handlePanelMessage(). Setup is
 * lazy: needsSetup marks a filter not yet shown, and without a row container the filter and editor
 * still work while the row steps do nothing.
 */
#include "media/filters/filtercontroller.h"

#include "media/filters/filtereditcontroller.h"
#include "media/filters/searchfiltercontroller.h"
#include "media/filters/valuematrixfiltercontroller.h"

#include "audio/media/filterdefaults.h"
#include "audio/media/mediafilter.h"

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/fclass.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controls/uswitch.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ubitmap.h"
#include "gui/layout/useparatorview.h"
#include "gui/tree/gtreebusycursor.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uview.h"

#include <cstring>
#include <string>

CM_IMPLEMENT_CLASS(WzMedia::FilterController, FController, 1);
CM_IMPLEMENT_CLASS(PCloseFilterValue, UValue, 1);

namespace WzMedia
{

// The index into this table is the filter method and also the position in methodValue's list,
// which the constructor fills in the same order. Entry 0 must stay the detail search, because
// searchFor() and filterPanelMenuText() rely on it.
const FilterController::Method FilterController::kMethodTable[kMethods] = {
    {"WzMedia::AdvancedFilter", "WzMedia::AdvancedFilterController", u"Detail search"},
    {"WzMedia::CategoryFilter", "WzMedia::CategoryFilterController", u"Category search"},
    {"WzMedia::QuivraFilter", "WzMedia::QuivraFilterController", u"Category search"},
    {"WzMedia::SlimAddTrackFilter", "WzMedia::SlimAddTrackFilterController", u"Category search"},
    {"WzMedia::PureCategoryFilter", "WzMedia::PureCategoryFilterController", u"Category search"},
};

namespace
{
const UTranslatedString filterPanelDetailSearch(u"Detail search");
const UTranslatedString filterPanelCategorySearch(u"Category search");
const UTranslatedString filterPanelRemoveTip(u"Remove Filter");
const UTranslatedString filterPanelAppendTip(u"Append Filter");

// makeEditor() casts a registry object to the primary editor type on the strength of this class
// name.
constexpr const char* kFilterPanelPrimaryClass = "WzMedia::PrimaryFilterEditController";
// updateButtons() shows or hides buttons in rows whose editor is of this class and passes over the
// others.
constexpr const char* kFilterPanelSearchRowClass = "WzMedia::MultiAttrFilterController";

// Methods 1 to 4 share one text, so the chosen entry is told apart by its index and never by its
// wording.
const char16* filterPanelMenuText(int32 method)
{
    return method == 0 ? filterPanelDetailSearch.getText() : filterPanelCategorySearch.getText();
}

// Showing a filter sets the editors' values, whose notices are deferred:
// delivered now, while the panel is busy, they are not taken for the user's
// edits later, which would announce the same filter again.
void filterPanelDeliverEditorNotices(FilterEditController* editor)
{
    if (!editor) return;
    FDependencies* dependencies = FDependencies::instance();
    if (!dependencies) return;
    UValueContainer* values = editor->getParameters();
    for (int32 i = 0; i < values->countValues(); ++i)
        if (UValue* value = values->getValueAt(i)) dependencies->flushDeferred(value);
    // Sub-editors have parameters of their own, so the walk goes down the whole editor tree.
    for (int32 i = 0; i < editor->countSubEditors(); ++i)
        filterPanelDeliverEditorNotices(editor->getSubEditor(i));
}

// The editor behind a row the templates built; null for other views.
FilterEditController* filterPanelRowEditor(UView* row)
{
    // The static cast below is valid because the class was checked here; a plain view has no
    // controller to ask.
    if (!row || !row->isA("UBaseView")) return nullptr;
    IController* controller = static_cast<UBaseView*>(row)->getController();
    // The controller arrives as an interface pointer, so the cast to the editor class goes through
    // a check by class name.
    return static_cast<FilterEditController*>(
        CmObject::castFromUnknown(controller, "WzMedia::FilterEditController"));
}

// Walks depth first, a child before its own descendants, and appends to `found` without clearing
// it.
void filterPanelCollectSwitches(UView* view, std::vector<USwitch*>& found)
{
    for (UView* child : view->subViews())
    {
        if (child->isA("USwitch")) found.push_back(static_cast<USwitch*>(child));
        filterPanelCollectSwitches(child, found);
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Life

FilterController::FilterController()
{
    resetValue = new UValue;
    parameters.addValue(resetValue, "resetFilter");
    // The tag given here is what update() switches on when the value reports a change.
    resetValue->setFormatter(this, kResetTag, false);
    methodValue = new UStringListValue;
    for (int32 method = 0; method < kMethods; ++method)
        methodValue->appendString(filterPanelMenuText(method));
    // The starting method is set before the panel becomes the value's formatter, so it does not
    // count as a choice by the user.
    methodValue->setValue(0);
    parameters.addValue(methodValue, "filterMethod");
    methodValue->setFormatter(this, kMethodTag, false);
}

// Pending messages are cancelled first, since they carry this object as receiver. The watched
// views are let go through their setters, which also take the panel off their dependents. The body
// runs before the members are destroyed, so the parameter values can still be detached at its end.
FilterController::~FilterController()
{
    // Posted to either face: the row buttons' values know the panel as an object.
    if (FMessenger* messenger = FMessenger::instance())
    {
        messenger->cancelMessages(asReceiver(), nullptr);
        messenger->cancelMessages(static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(this)), nullptr);
    }
    releaseEditor();
    setLayoutView(nullptr);
    setRowContainer(nullptr);
    if (defaults) defaults->releaseRef();
    if (filter) filter->releaseRef();
    // Controls bound to the parameters may outlive the panel.
    resetValue->setFormatter(nullptr, kResetTag, false);
    methodValue->setFormatter(nullptr, kMethodTag, false);
}

// The class reaches FUnknown through IController as well as through CmObject, so the cast has to
// name a path. Messages posted with this pointer must be cancelled with the same one.
Veltraxon::FUnknown* FilterController::asReceiver()
{
    return static_cast<Veltraxon::FUnknown*>(static_cast<IController*>(this));
}

void FilterController::setDefaults(FilterDefaults* value)
{
    // Retaining the new object before releasing the old one keeps it alive when both are the same.
    if (value) value->retain();
    if (defaults) defaults->releaseRef();
    defaults = value;
}

void FilterController::setFilterMethod(int32 method)
{
    // The unsigned cast folds both range checks into one: -1 becomes 4294967295, which is above 4,
    // so it ends as 4 just as 7 does.
    if (static_cast<uint32>(method) > static_cast<uint32>(kMethods - 1)) method = kMethods - 1;
    // Stored before the value is set, so that a notice from methodValue finds the choice equal to
    // filterMethod and update() does not reset the panel.
    filterMethod = method;
    methodValue->setValue(method);
}

// Takes over the caller's reference, so callers that want to keep the filter retain it first. Null
// clears the current filter.
void FilterController::replaceFilter(Filter* value)
{
    if (filter == value)
    {
        // The panel already holds a reference to this filter, so the one handed in is surplus and
        // would leak if kept.
        if (value) value->releaseRef();
        return;
    }
    if (filter) filter->releaseRef();
    filter = value;
}

void FilterController::setFilter(Filter* value, bool notify)
{
    // This reference is the one replaceFilter() takes over; the caller keeps its own.
    if (value) value->retain();
    replaceFilter(value);
    needsSetup = 1;
    // Passing false replaces an existing editor even if it edits the same filter class. With a
    // null filter an existing editor stays and the rows are collected from it again.
    setup(false);
    if (notify) deferChanged(kFilterChanged);
}

Filter* FilterController::currentFilter()
{
    // Built from the editor's present state, so it can differ from the stored `filter` while a
    // change has not been taken over yet.
    return editor ? editor->createFilter() : nullptr;
}

// Setting the same view again returns early, so the panel is not registered twice as its
// dependent. The view is not retained; update() clears the pointer on code 2.
void FilterController::setRowContainer(UView* view)
{
    // Watched: a window closed without resetting its views takes it along.
    if (view == rowContainer) return;
    if (rowContainer) rowContainer->removeDependent(this);
    rowContainer = view;
    if (rowContainer) rowContainer->addDependent(this);
}

void FilterController::setLayoutView(UView* view)
{
    if (view == layoutView) return;
    if (layoutView) layoutView->removeDependent(this);
    layoutView = view;
    if (layoutView) layoutView->addDependent(this);
}

// ---------------------------------------------------------------------------
// The editor

PrimaryFilterEditController* FilterController::makeEditor(const char* editorClass)
{
    // Falls back to the detail search editor when there is no registry, no class name, or an
    // object that is not a primary editor. The result is therefore never null, and its reference
    // belongs to the caller.
    FClassRegistry* registry = FClassRegistry::instance();
    CmObject* made = registry && editorClass ? registry->createInstance(editorClass) : nullptr;
    if (made && made->isA(kFilterPanelPrimaryClass)) return static_cast<PrimaryFilterEditController*>(made);
    if (made) made->releaseRef();
    return new AdvancedFilterController;
}

void FilterController::ensureEditor(CmLinkedList* fixedList)
{
    if (editor)
    {
        // The list is owned from the moment of the call, so it has to be released even though
        // there is nothing to build.
        if (fixedList) fixedList->releaseRef();
        return;
    }
    // The class of a current filter outranks the chosen method. With filterMethod 0 and a
    // "WzMedia::QuivraFilter" set, the third table entry matches and the Quivra editor is made. A
    // class not in the table leaves editorClass null, which gives the detail search editor.
    const std::string wanted = filter ? filter->className() : kMethodTable[filterMethod].filterClass;
    const char* editorClass = nullptr;
    for (const Method& method : kMethodTable)
        if (wanted == method.filterClass)
        {
            editorClass = method.editorClass;
            break;
        }
    editor = makeEditor(editorClass);
    // The new editor is not watched yet; observeEditor() does that later, so changes while it is
    // being built do not reach update().
    observingEditor = false;
    if (fixedList) editor->adoptFixedSubEditors(fixedList);
    editor->buildFixedSubEditors();
    editor->setDefaults(defaults);
}

void FilterController::observeEditor()
{
    // The flag makes repeated calls harmless: setup() comes here for kept editors too, and a
    // second registration would need a second removal.
    if (!editor || observingEditor) return;
    editor->addDependent(this);
    observingEditor = true;
}

void FilterController::releaseEditor()
{
    if (!editor) return;
    // update() may already have ended the observation on code 2, hence the check of the flag.
    if (observingEditor) editor->removeDependent(this);
    observingEditor = false;
    PrimaryFilterEditController* gone = editor;
    // The member is cleared before the reference goes, so code that runs during the release finds
    // no editor instead of a dying one.
    editor = nullptr;
    gone->releaseRef();
}

IController* FilterController::findSubController(const char8* name)
{
    // A lookup may come before the first setup(), so the editor is made on demand. The answer
    // belongs to that editor and is gone once the editor is replaced.
    ensureEditor(nullptr);
    return editor ? editor->findSubController(name) : nullptr;
}

void FilterController::collectSubEditorsWith(const Veltraxon::TUID iid,
                                             std::vector<FilterEditController*>& found)
{
    if (editor) editor->collectSubEditorsWith(iid, found);
}

UView* FilterController::searchStringView()
{
    std::vector<FilterEditController*> found;
    collectSubEditorsWith(ISearchStringFilterController::iid, found);
    for (FilterEditController* each : found)
    {
        void* face = nullptr;
        if (each->queryInterface(ISearchStringFilterController::iid, &face) != Veltraxon::kResultOk || !face)
            continue;
        auto* search = static_cast<ISearchStringFilterController*>(face);
        UView* view = search->supportsSearchString() ? search->getSearchStringView() : nullptr;
        // Balances the reference queryInterface() added. The view is returned without a reference
        // of its own.
        search->release();
        if (view) return view;
    }
    return nullptr;
}

UView* FilterController::valueMatrixView()
{
    std::vector<FilterEditController*> found;
    collectSubEditorsWith(IValueMatrixFilterController::iid, found);
    // Just the first matching sub-editor is asked, here and in focusValueOf(); without one there
    // is no view to return.
    if (found.empty()) return nullptr;
    void* face = nullptr;
    if (found.front()->queryInterface(IValueMatrixFilterController::iid, &face) != Veltraxon::kResultOk ||
        !face)
        return nullptr;
    auto* matrix = static_cast<IValueMatrixFilterController*>(face);
    UView* view = matrix->firstColumnView();
    matrix->release();
    return view;
}

void FilterController::focusValueOf(IAttributes* medium)
{
    std::vector<FilterEditController*> found;
    collectSubEditorsWith(IValueMatrixFilterController::iid, found);
    if (found.empty()) return;
    void* face = nullptr;
    if (found.front()->queryInterface(IValueMatrixFilterController::iid, &face) != Veltraxon::kResultOk ||
        !face)
        return;
    auto* matrix = static_cast<IValueMatrixFilterController*>(face);
    matrix->focusValueOf(medium);
    matrix->release();
}

// ---------------------------------------------------------------------------
// Setting up, resetting, searching

void FilterController::setup(bool keepSameEditor)
{
    // While busy is set, update() does not turn the editor's change notices into refreshFilter(),
    // which would replace the filter being shown.
    busy = 1;
    // Remembered because needsSetup is cleared after the notice at the end, not before it.
    const bool wasNeeded = needsSetup != 0;
    if (needsSetup)
    {
        bool made = false;
        if (editor && filter)
        {
            // With keepSameEditor an editor whose filter class matches is reused, as for
            // "UpdateView", which has no need of a new one. setFilter() passes false and gets a
            // fresh editor in either case.
            if (editor->getFilterClassName() != filter->className() || !keepSameEditor)
            {
                // Taken out before the old editor is released, so the fixed sub-editors survive
                // and move into the next one with their state.
                CmLinkedList* fixed = editor->takeFixedSubEditors();
                releaseEditor();
                ensureEditor(fixed);
                made = true;
            }
        }
        else if (!editor)
        {
            ensureEditor(nullptr);
            made = true;
        }
        observeEditor();
        // A new editor without a filter still needs the rows its method
        // always shows (made by showing no filter).
        if (filter || made) editor->setFilter(filter);
        // Must come before busy is cleared below, or the notices would arrive as edits.
        filterPanelDeliverEditorNotices(editor);
        // Has to be known before rebuildRows(), because insertRow() reads it for each row.
        showRowButtons = editor->showsRowButtons() ? 1 : 0;
    }
    // Runs even when no setup was due: "UpdateView" may follow a new, still empty row container.
    rebuildRows();
    if (wasNeeded) changed(kViewsChanged);
    needsSetup = 0;
    busy = 0;
}

void FilterController::refreshFilter()
{
    // The new filter's reference passes straight to replaceFilter().
    replaceFilter(editor ? editor->createFilter() : nullptr);
    deferChanged(kFilterChanged);
}

// Brings the panel back to the chosen method's empty state, then builds and shows the filter that
// results. The reset button calls it with (true, false); a change of method with (true, true),
// which carries the text of the first search row over. If the editor yields no compound filter,
// the current filter and the rows stay as they are and nothing is announced.
void FilterController::resetPanel(bool keepFixed, bool keepFilter)
{
    if (!editor) return;
    Filter* old = nullptr;
    if (keepFilter)
    {
        // Taken before the editor is reset or replaced, since afterwards the user's input is gone.
        old = editor->createFilter();
        if (old && !old->isA("WzMedia::CompoundFilter"))
        {
            old->releaseRef();
            old = nullptr;
        }
    }
    CmLinkedList* fixed = nullptr;
    if (keepFixed)
    {
        fixed = editor->takeFixedSubEditors();
        // With keepFilter the fixed sub-editors keep their values. Otherwise those that ask for it
        // are reset by hand, because they are detached and the editor's own reset no longer
        // reaches them.
        if (fixed && !keepFilter)
            for (int32 i = 0; i < fixed->count(); ++i)
            {
                auto* each = static_cast<FilterEditController*>(fixed->at(i));
                if (each->resetsWithPanel()) each->reset();
            }
    }
    const char* methodClass = kMethodTable[filterMethod].filterClass;
    // The editor can be reset in place while the filter is of the method's class. If an
    // AdvancedFilter is held and method 2 was just chosen, "WzMedia::QuivraFilter" differs from
    // its class name, so the Quivra editor is made instead.
    if (!filter || std::strcmp(methodClass, filter->className()) == 0)
        editor->reset();
    else
    {
        releaseEditor();
        editor = makeEditor(kMethodTable[filterMethod].editorClass);
        editor->setDefaults(defaults);
        showRowButtons = editor->showsRowButtons() ? 1 : 0;
        observeEditor();
    }
    if (fixed)
    {
        // Put back after the reset or exchange, so the same list goes into whichever editor is now
        // current, and before createFilter(), so that their values can count in the new filter.
        editor->adoptFixedSubEditors(fixed);
        editor->buildFixedSubEditors();
    }
    Filter* made = editor->createFilter();
    if (made && made->isA("WzMedia::CompoundFilter"))
    {
        auto* compound = static_cast<CompoundFilter*>(made);
        if (old)
        {
            auto* before = static_cast<CompoundFilter*>(old);
            // The loop ends at the first multi-attribute member, whether or not it was carried;
            // later rows are dropped. A range has no plain text to carry and is left out.
            for (int32 i = 0; i < before->countFilters(); ++i)
            {
                Filter* member = before->getFilter(i);
                if (!member || !member->isA("WzMedia::MultiAttributeFilter")) continue;
                auto* search = static_cast<MultiAttributeFilter*>(member);
                // The first search row's text goes on as a plain search.
                if (search->op != MultiAttributeFilter::kRangeMode)
                {
                    // Operator and text are filled in before rebuild(). The attributes of the old
                    // row are not copied, so its text becomes a "contains" search without them.
                    auto* carried = new MultiAttributeFilter;
                    carried->op = Condition::kContains;
                    carried->searchString = search->searchString;
                    carried->rebuild();
                    compound->addFilter(carried);
                }
                break;
            }
        }
        // replaceFilter() uses up one reference; this extra one keeps `made` valid for setFilter()
        // and is balanced by the release below.
        made->retain();
        replaceFilter(made);
        // Showing the filter changes the editor's values, and without busy update() would answer
        // with another new filter.
        busy = 1;
        editor->setFilter(made);
        busy = 0;
        made->releaseRef();
        rebuildRows();
        changed(kViewsChanged);
        deferChanged(kFilterChanged);
    }
    else if (made)
        made->releaseRef();
    if (old) old->releaseRef();
}

void FilterController::searchFor(const char* attribId, const Veltraxon::String& text)
{
    // Set ahead of the value, so the notice from methodValue does not start resetPanel() in the
    // middle of the search.
    filterMethod = 0;
    methodValue->setValue(0);
    FClassRegistry* registry = FClassRegistry::instance();
    CmObject* made = registry ? registry->createInstance(kMethodTable[0].filterClass) : nullptr;
    // Without a compound filter `made` becomes null, and setFilter() below then clears the current
    // filter.
    if (made && !made->isA("WzMedia::CompoundFilter"))
    {
        made->releaseRef();
        made = nullptr;
    }
    if (editor)
    {
        // The type switches all off restrict nothing; the name fields empty.
        if (CmLinkedList* fixed = editor->takeFixedSubEditors())
        {
            for (int32 i = 0; i < fixed->count(); ++i)
                static_cast<FilterEditController*>(fixed->at(i))->setFilter(nullptr);
            // The emptied sub-editors go back at once, because setup() takes them from the old
            // editor again when it moves them to the new one.
            editor->adoptFixedSubEditors(fixed);
        }
    }
    auto* compound = static_cast<CompoundFilter*>(made);
    if (compound)
    {
        auto* search = new MultiAttributeFilter;
        // A null attribute leaves the search with its text but no attribute.
        if (attribId) search->addAttribute(attribId);
        search->op = Condition::kEquals;
        search->searchString = text;
        search->rebuild();
        compound->addFilter(search);
    }
    // setFilter() retains the filter for the panel, so the reference from the registry is dropped
    // right after.
    setFilter(compound, true);
    if (compound) compound->releaseRef();
}

// ---------------------------------------------------------------------------
// Notices and messages

void FilterController::update(CmObject* sender, int32 code)
{
    if (!sender) return;
    // The views are compared by address and dealt with first, so a view reporting code 2 is let go
    // without any further call to it apart from the removal of the dependent.
    if (sender == layoutView)
    {
        if (code == 2) setLayoutView(nullptr);
        return;
    }
    if (sender == rowContainer)
    {
        if (code == 2) setRowContainer(nullptr);
        return;
    }
    GTreeBusyCursor wait(this);
    if (editor && sender == static_cast<CmObject*>(editor))
    {
        // Code 1 is an edit and kRowRemoved a row taken away; both mean the filter must be built
        // anew, unless the panel itself is changing the editor.
        if (!busy && (code == 1 || code == FilterEditController::kRowRemoved))
            refreshFilter();
        else if (code == 2 && observingEditor)
        {
            // On code 2 the observation ends but the pointer stays, as the panel still holds its
            // reference; releaseEditor() then skips the second removal.
            editor->removeDependent(this);
            observingEditor = false;
        }
        return;
    }
    if (!sender->isA("UValue")) return;
    auto* value = static_cast<UValue*>(sender);
    switch (value->getTag())
    {
    case kResetTag:
        // Acts on the press; the return to 0 is ignored, so one click resets once.
        if (value->getValue() != 0) resetPanel(true, false);
        break;
    case kAppendTag:
        // The row is added when the button is released.
        if (value->getValue() != 0 || !editor || !rowContainer) break;
        if (UView* row = editor->appendRow())
        {
            insertRow(rowContainer, row);
            // Not forced, so the separator moves by the height the new row adds.
            relayout(rowContainer, false);
        }
        break;
    case kMethodTag:
    {
        const int32 chosen = value->getValue();
        // Filters out notices that setFilterMethod() and searchFor() cause themselves, since both
        // store the method first.
        if (chosen == filterMethod) break;
        setFilterMethod(chosen);
        resetPanel(true, true);
        break;
    }
    default:
        break;
    }
}

UValue* FilterController::findValue(const char8* name)
{
    return parameters.findValue(name);
}

UView* FilterController::verifyView(UView* view, FViewNode* node)
{
    // The rows are not built here but when the posted message arrives, after this call has
    // returned. The view itself is passed on unchanged.
    if (view && node && node->getName() == kRowContainerName)
    {
        setRowContainer(view);
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(asReceiver(), new FMessage(kUpdateMessage), false);
    }
    return view;
}

int32 FilterController::dispatchMessage(FMessage& message)
{
    return handlePanelMessage(message);
}

bool FilterController::notify(FMessage& message)
{
    // Both 1 and 2 count as handled here, whereas dispatchMessage() passes the number on.
    return handlePanelMessage(message) != 0;
}

// The editor is asked first, and its 1 ends the handling. Its 2 does not: the panel still looks at
// the message and returns 2 only if it has no answer of its own.
int32 FilterController::handlePanelMessage(FMessage& message)
{
    int32 editorAnswer = 0;
    if (editor)
    {
        // The editor may be replaced while it handles the message.
        PrimaryFilterEditController* asked = editor;
        asked->retain();
        editorAnswer = asked->dispatchMessage(message);
        asked->releaseRef();
        if (editorAnswer == 1) return 1;
    }
    if (message.isMessage(kUpdateMessage))
    {
        GTreeBusyCursor wait(this);
        setup(true);
        return 1;
    }
    if (message.isMessage(kRemoveMessage))
    {
        GTreeBusyCursor wait(this);
        CmObject* object = message.getObject("View");
        if (object && object->isA("UView"))
        {
            auto* row = static_cast<UView*>(object);
            // A row that has already lost its parent is skipped, so a second message for the same
            // row does nothing.
            if (UView* parent = row->getParent()) removeRow(parent, row);
        }
        return 1;
    }
    if (message.isMessage("Reset State"))
    {
        CmObject* object = message.getObject("Parent");
        if (object && object->isA("UView") && rowContainer)
        {
            auto* parent = static_cast<UView*>(object);
            // The container is given up when it, or a view above it, is being reset. The answer is
            // 2 rather than 1.
            if (parent == rowContainer || parent->isAncestorOf(rowContainer))
            {
                setRowContainer(nullptr);
                return 2;
            }
        }
    }
    return editorAnswer == 2 ? 2 : 0;
}

// ---------------------------------------------------------------------------
// Rows

void FilterController::rebuildRows()
{
    if (!rowContainer || !editor) return;
    // The old rows go before the editor is asked for its views, so the container never holds both
    // sets.
    rowContainer->removeAllViews();
    std::vector<UView*> rows;
    editor->collectViews(rows);
    for (UView* row : rows)
        insertRow(rowContainer, row);
    // Forced, because the whole set was exchanged and the container must take the new height at
    // once.
    relayout(rowContainer, true);
}

void FilterController::insertRow(UView* container, UView* row)
{
    if (!container || !row) return;
    container->addView(row);
    if (showRowButtons) addRowButtons(row);
}

void FilterController::addRowButtons(UView* row)
{
    // Measured from the row's present width: a row 300 wide gives 284, so the button spans 284 to
    // 300. The right attachment below keeps it at that edge when stackRows() gives the row another
    // width.
    const int32 left = row->getWidth() - kButtonInset;
    struct Button
    {
        const char* bitmap;
        UValue* value;
        int32 tag;
        // A reference is enough, as the texts are constants at namespace scope and outlive the
        // buttons' setup.
        const UTranslatedString& tip;
    };
    const Button buttons[] = {
        {"bmMBRemoveFilterButton", new PCloseFilterValue(row), kRemoveTag, filterPanelRemoveTip},
        {"bmMBAppendFilterButton", new UValue, kAppendTag, filterPanelAppendTip},
    };
    for (const Button& each : buttons)
    {
        // Makes the panel the value's owner. The append value reports to update() under its tag,
        // while the remove value uses the owner as receiver of its message.
        each.value->setFormatter(this, each.tag, false);
        auto* bitmap = new USkinBitmap(each.bitmap);
        auto* button = new USwitch(URect(left, 0, left + 16, 16), each.value, bitmap, kButtonStyle);
        // The switch has taken the bitmap and the value by now, so the references from `new` are
        // dropped.
        bitmap->releaseRef();
        each.value->releaseRef();
        button->setAttachment(UView::kAttachRight);
        button->setToolTip(each.tip.getText());
        row->addView(button);
    }
}

void FilterController::updateButtons(UView* container)
{
    if (!container) return;
    // With three rows `last` is 2: all three may be removed and the row at index 2 gets the append
    // button. With one row it is 0, so remove is hidden and append shown, which leaves the user a
    // row to work with.
    const int32 last = container->countSubViews() - 1;
    int32 index = 0;
    for (UView* row : container->subViews())
    {
        // Counted before the class check, so rows of other kinds still take up a position.
        const int32 at = index++;
        FilterEditController* rowEditor = filterPanelRowEditor(row);
        if (!rowEditor || !rowEditor->isA(kFilterPanelSearchRowClass)) continue;
        std::vector<USwitch*> switches;
        filterPanelCollectSwitches(row, switches);
        for (USwitch* button : switches)
        {
            button->setHighlight(false);
            // A switch without a value gets tag 0, which matches neither button and leaves it
            // alone.
            const int32 tag = button->getValue() ? button->getValue()->getTag() : 0;
            if (tag == kRemoveTag)
            {
                if (last > 0)
                    button->show();
                else
                    button->hide();
            }
            else if (tag == kAppendTag)
            {
                if (at == last)
                    button->show();
                else
                    button->hide();
            }
        }
    }
}

void FilterController::removeRow(UView* container, UView* row)
{
    // The parent check matters because the reference released at the end is the one this container
    // gives up.
    if (!container || !row || row->getParent() != container) return;
    // The container's reference comes to the panel and goes at the end.
    container->removeView(row);
    if (FilterEditController* rowEditor = filterPanelRowEditor(row))
    {
        FMessage removed(FilterEditController::kViewRemoved);
        // Handling the message may make others drop the row's editor, so it is held for the length
        // of the call.
        rowEditor->retain();
        rowEditor->dispatchMessage(removed);
        rowEditor->releaseRef();
    }
    row->releaseRef();
    relayout(container, false);
}

// Places the rows from the top without gaps and returns the frame the container would need,
// without applying it. Heights of 24, 24 and 40 put the rows at 0, 24 and 48 and give a rectangle
// 88 high. An empty container gives height 0.
FilterController::Stacked FilterController::stackRows(UView* container)
{
    Stacked result;
    int32 y = 0;
    const int32 width = container->getWidth();
    for (UView* child : container->subViews())
    {
        // One row attached at top or bottom is enough to mark the whole stack as growing.
        if (child->getAttachment() & (UView::kAttachTop | UView::kAttachBottom)) result.grows = true;
        const bool before = (child->getFlags() & UView::kNoChildLayout) != 0;
        // Keeps the row's own children from being laid out while it is fitted to them; the former
        // flag is put back afterwards, not simply cleared.
        child->setNoChildLayout(true);
        child->sizeToFit(kRowMargin, kRowMargin);
        child->setNoChildLayout(before);
        const int32 height = child->getFrameRect().getHeight();
        child->setFrameRect(URect(0, y, width, y + height), false);
        y += height;
    }
    result.rect = container->getFrameRect();
    result.rect.bottom = result.rect.top + y;
    return result;
}

void FilterController::relayout(UView* container, bool force)
{
    if (!container) return;
    UView* area = layoutView ? layoutView->getFirstSubView() : nullptr;
    UView* third = layoutView ? layoutView->getSubView(2) : nullptr;
    auto* separator = third && third->isA("USeparatorView") ? static_cast<USeparatorView*>(third) : nullptr;
    // The container's frame serves as the memory of the last layout, and the separator moves by
    // the difference from it.
    const int32 old = container->getFrameRect().getHeight();
    const Stacked stacked = stackRows(container);
    const int32 now = stacked.rect.getHeight();
    auto setFrameSuspended = [](UView* view, const URect& rect)
    {
        const bool before = (view->getFlags() & UView::kNoChildLayout) != 0;
        view->setNoChildLayout(true);
        view->setFrameRect(rect, false);
        view->setNoChildLayout(before);
    };
    if (!separator || !area)
    {
        // The container keeps its height; the rows adapt.
        setFrameSuspended(container, stacked.rect);
        URect kept = stacked.rect;
        // The frame first took the rows' height with child layout off; this second change has it
        // on. With rows 60 high in a container of 100, the rows see it grow by 40.
        kept.bottom = kept.top + old;
        container->setFrameRect(kept, false);
    }
    else
    {
        auto moveSeparator = [&](int32 delta)
        {
            if (delta == 0) return;
            const bool before = (area->getFlags() & UView::kNoChildLayout) != 0;
            area->setNoChildLayout(true);
            separator->moveBy(delta, true);
            area->setNoChildLayout(before);
        };
        // With old 48 and now 72 the container takes 72 and the separator moves by 24. The
        // container is set first here, and last in the unforced case below.
        if (stacked.grows || force)
        {
            setFrameSuspended(container, stacked.rect);
            moveSeparator(now - old);
        }
        // Growing rows that need less than before give the space back: from 200 to 120 the
        // separator moves by -80 and then by 80, ending where it was. If they need more, the first
        // move stands.
        if (stacked.grows && old > now)
            moveSeparator(old - now);
        else if (!stacked.grows && !force)
        {
            moveSeparator(now - old);
            // The next change is measured from the rows' height: a stale
            // one would leave the separator drifting.
            setFrameSuspended(container, stacked.rect);
        }
    }
    // Comes last on every path, since which row is the last one may have changed.
    updateButtons(container);
}

} // namespace WzMedia

// ---------------------------------------------------------------------------
// PCloseFilterValue

void PCloseFilterValue::setValue(int32 value)
{
    CmObject* owner = getOwner();
    // Reacts to the release of the button, and without an owner there is nobody to ask.
    if (value != 0 || !owner) return;
    auto* message = new FMessage(WzMedia::FilterController::kRemoveMessage);
    message->setObject("View", rowView, 2);
    // Posted, not called, because the button using this value sits inside the row to be removed
    // and must finish first. The receiver is the owner as a CmObject, which is why the panel's
    // destructor cancels messages for that pointer too. Without a messenger the message is
    // released here.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<Veltraxon::FUnknown*>(owner), message, false);
    else
        message->releaseRef();
}
