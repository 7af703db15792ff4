/*
 * Lays out a row of value columns and links them, with the controller deciding on the columns and
 * the container sizing their views. setFilter fixes the number of columns and, when it is given no
 * filter, their starting attributes. createView then builds the container, which asks the sub
 * editors for their views once, in its constructor, so the columns must exist by then. Column
 * notices arrive in update, which hands the chosen values to dependent columns before it reports a
 * changed filter. Controller and container hold plain pointers to each other, and whichever goes
 * first clears the other's.
 */
#include "media/filters/valuematrixfiltercontroller.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/valuelisthandler.h"
#include "media/filters/valuelistfiltercontroller.h"

#include "audio/media/filterdefaults.h"
#include "audio/media/pattributes.h"
#include "audio/media/valuematrixfilter.h"

#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "base/values/cmvariant.h"
#include "base/values/ustringlistvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/layout/urowcolumn.h"
#include "gui/views/ubaseview.h"
#include "gui/views/umatrixview.h"

#include <cstring>
#include <string>
#include <vector>

CM_IMPLEMENT_CLASS(WzMedia::ValueMatrixFilterController, WzMedia::FilterEditController, 1);

namespace WzMedia
{

QUIVRA_DEFINE_IID(IValueMatrixFilterController, "14FF3831CE1242F6A97CBD8DF6F28381");

namespace
{
// The same name creates the columns and guards the static_casts to ValueListFilterController, so
// the two uses cannot drift apart.
constexpr const char* kValueColumnClass = "WzMedia::ValueListFilterController";

// The value column a view of the row shows; null for any other view.
ValueListFilterController* valueMatrixColumnOf(UView* view)
{
    if (!view || !view->isA("UBaseView")) return nullptr;
    IController* controller = static_cast<UBaseView*>(view)->getController();
    return static_cast<ValueListFilterController*>(CmObject::castFromUnknown(controller, kValueColumnClass));
}

// Takes a CmString or a CmVariant and returns its text as UTF-8 (code page 65001). Null, another
// class or missing text gives an empty string, which setFilter reads as "no attribute".
std::string valueMatrixText(const CmObject* item)
{
    if (!item) return {};
    Veltraxon::String text;
    if (item->isA("CmString"))
        text = Veltraxon::String(*static_cast<const CmString*>(item));
    else if (item->isA("CmVariant"))
        static_cast<const CmVariant*>(item)->toString(text);
    text.toMultiByte(65001);
    return text.text8() ? text.text8() : "";
}
} // namespace

// ---------------------------------------------------------------------------
// ValueMatrixFilterController

ValueMatrixFilterController::ValueMatrixFilterController()
    : FilterEditController("WzMedia::ValueMatrixFilter")
{
    viewName = kViewName;
    // Six columns are the starting point; setFilter replaces this config when the defaults carry
    // categories.
    addConfig(new FilterConfig(kColumns, kColumns, "WzMedia::ValueListFilter", kValueColumnClass));
}

ValueMatrixFilterController::~ValueMatrixFilterController()
{
    // Without this the container's destructor would later call containerGone on a destroyed
    // controller.
    if (container) container->forgetController();
}

tresult ValueMatrixFilterController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IValueMatrixFilterController::iid))
    {
        // The caller receives a counted reference, so the count goes up before the pointer is
        // handed out.
        addRef();
        *obj = static_cast<IValueMatrixFilterController*>(this);
        return Veltraxon::kResultOk;
    }
    return FilterEditController::queryInterface(iid, obj);
}

bool ValueMatrixFilterController::setFilter(Filter* filter)
{
    CmContainer* categories = defaults ? defaults->getCategories() : nullptr;
    // An empty list names no columns: the six standard ones stay.
    if (categories && categories->isEmpty()) categories = nullptr;
    if (categories)
    {
        // The configs are exchanged before the base's setFilter runs. Three categories, for
        // example, leave a single config with the counts 3 and 3 in place of 6 and 6.
        configs.removeAll();
        addConfig(new FilterConfig(categories->count(), categories->count(), "WzMedia::ValueListFilter",
                                   kValueColumnClass));
    }
    const bool shown = FilterEditController::setFilter(filter);
    // A given filter brings its own attributes; starting attributes are filled in below just for a
    // null filter.
    if (filter) return shown;
    for (int32 i = 0; i < countSubEditors(); ++i)
    {
        FilterEditController* each = getSubEditor(i);
        if (!each->isA(kValueColumnClass)) continue;
        auto* column = static_cast<ValueListFilterController*>(each);
        // Column and name are paired by index: without categories, column 1 gets
        // "MusicalInstrument", and an index of 6 or more gets an empty id and is skipped below.
        const std::string id = categories     ? valueMatrixText(categories->at(i))
                               : i < kColumns ? kDefaultColumns[i]
                                              : std::string();
        UStringListValue* list = column->getAttributeList();
        // A value other than 0 is a choice already made and must not be overwritten.
        if (id.empty() || !list || list->getValue() != 0) continue;
        // Offered or not: a column whose attribute the pop-up lacks keeps "-".
        if (AttributeHandler* handler = AttributeRegistry::instance().findHandler(id.c_str(), false))
            list->fromString(handler->getDisplayName());
    }
    return shown;
}

void ValueMatrixFilterController::update(CmObject* sender, int32 code)
{
    if (!sender || !sender->isA(kValueColumnClass))
    {
        FilterEditController::update(sender, code);
        return;
    }
    // The class alone is not enough: the sender must be one of this editor's own columns, compared
    // by address. Other senders and other codes go to the base unchanged.
    bool mine = false;
    for (int32 i = 0; i < countSubEditors() && !mine; ++i)
        mine = getSubEditor(i) == sender;
    if (!mine || (code != ValueListFilterController::kValuesChanged &&
                  code != ValueListFilterController::kSelectionChanged))
    {
        FilterEditController::update(sender, code);
        return;
    }
    auto* column = static_cast<ValueListFilterController*>(sender);
    AttributeHandler* handler = column->getAttributeHandler();
    // Only a column whose attribute names a sub attribute has dependents to feed.
    if (handler && !handler->subAttributeId.empty())
    {
        CmArray chosen(0, 10);
        // The array holds clones made below and owns them, so they go with it at the end of the
        // block and the column's own values stay untouched.
        chosen.ownership = 1;
        // With a view, its selected rows are the current choice; without one, the column's stored
        // selection stands in for them.
        UMatrixView* view = column->getValueView();
        if (view)
        {
            for (int32 row = 0; row < column->countValues(); ++row)
                if (CmVariant* value = column->valueAt(row); value && view->isRowSelected(row))
                    chosen.add(value->clone());
        }
        else
        {
            const CmArray& selected = column->getSelectedValues();
            for (int32 i = 0; i < selected.count(); ++i)
                if (CmObject* value = selected.at(i)) chosen.add(value->clone());
        }
        // Every column showing the sub attribute is served, not just the neighbour. An empty
        // choice is passed on too, so deselecting everything reaches the dependents. This comes
        // before the base's update at the end, so they hold the new categories when the filter
        // change is reported.
        for (int32 i = 0; i < countSubEditors(); ++i)
        {
            FilterEditController* each = getSubEditor(i);
            if (!each->isA(kValueColumnClass)) continue;
            auto* target = static_cast<ValueListFilterController*>(each);
            ValueListHandler* list = target->getValueHandler();
            if (target->getAttributeId() == handler->subAttributeId && list &&
                list->isA("WzMedia::SubValueListHandler"))
                static_cast<SubValueListHandler*>(list)->setCategories(chosen);
        }
    }
    // A column's refreshed values are no removed row (the base's meaning of
    // 100); a changed selection is a changed filter, in every column.
    if (code == ValueListFilterController::kSelectionChanged) FilterEditController::update(sender, 1);
}

int32 ValueMatrixFilterController::dispatchMessage(FMessage& message)
{
    if (message.isMessage("Reset State") && container)
    {
        CmObject* parent = message.getObject("Parent");
        if (parent && parent->isA("UView"))
        {
            auto* view = static_cast<UView*>(parent);
            // The message may name the container itself or a view above it; resets of unrelated
            // views go on to the base.
            if (view == container || view->isAncestorOf(container))
            {
                container->forgetController();
                container = nullptr;
                return 2;
            }
        }
    }
    return FilterEditController::dispatchMessage(message);
}

UView* ValueMatrixFilterController::createView(const char8* name, FViewNode* node)
{
    if (!name || std::strcmp(name, kContainerName) != 0) return nullptr;
    const URect rect = node ? node->getRect() : URect(0, 0, 600, 240);
    // An earlier container may still be alive. It is cut loose first, because from here on this
    // editor tracks the new one.
    if (container) container->forgetController();
    container = new ValueMatrixContainer(rect, this);
    return container;
}

void ValueMatrixFilterController::containerGone(ValueMatrixContainer* gone)
{
    // A clone copies the controller pointer and reports here as well when it goes; the comparison
    // keeps it from clearing the pointer to the tracked container.
    if (container == gone) container = nullptr;
}

ValueListFilterController* ValueMatrixFilterController::firstColumn() const
{
    return container ? valueMatrixColumnOf(container->getFirstColumn()) : nullptr;
}

UView* ValueMatrixFilterController::firstColumnView()
{
    ValueListFilterController* column = firstColumn();
    UMatrixView* view = column ? column->getValueView() : nullptr;
    return view ? view->getMatrixClient() : nullptr;
}

void ValueMatrixFilterController::focusValueOf(IAttributes* medium)
{
    ValueListFilterController* column = firstColumn();
    if (!medium || !column || !column->hasChosenAttribute() || column->getAttributeId().empty()) return;
    Variant found;
    // An attribute that reads successfully but is empty counts as missing, so the current row
    // stays where it is.
    if (medium->getAttribute(column->getAttributeId().c_str(), found) != 0 ||
        found.getKind() == Variant::kEmpty)
        return;
    CmVariant value(found);
    // The column gets the focus value before the view is looked at, so it is set even when there
    // is no view or no row matches.
    column->setFocusValue(&value, true);
    UMatrixView* view = column->getValueView();
    if (!view) return;
    // The first equal row wins. For row 40 the view scrolls to row 0 and then to row 40; row 0
    // needs a single scroll.
    for (int32 row = 0; row < column->countValues(); ++row)
    {
        CmVariant* each = column->valueAt(row);
        if (!each || !each->isEqual(&value)) continue;
        view->setFocusRow(row);
        view->redrawRow(row);
        // From the top, so that the row comes into view from above.
        if (row != 0) view->scrollCellIntoView(0, 0);
        view->scrollCellIntoView(0, row);
        return;
    }
}

// ---------------------------------------------------------------------------
// ValueMatrixContainer

ValueMatrixContainer::ValueMatrixContainer(const URect& frame, ValueMatrixFilterController* controller)
    : UView(frame), controller(controller)
{
    auto* row = new URowColumn(URect(0, 0, frame.getWidth(), frame.getHeight()), kRowStyle);
    row->setAttachment(kAttachAll);
    row->setMargins(0, 0, 1, 1);
    // The row has to be the container's first sub view, since onSize finds it through
    // getFirstSubView().
    addView(row);
    if (!controller) return;
    for (int32 i = 0; i < controller->countSubEditors(); ++i)
        if (UView* column = controller->getSubEditor(i)->createView())
        {
            row->addView(column);
            // This is the first view actually created, which is not that of sub editor 0 if that
            // one made none.
            if (!firstColumn) firstColumn = column;
        }
    // The columns' attributes are mostly chosen before the row is made.
    ValueMatrixContainer::onSize(getSizeRect());
}

// The first column is a child of the original, so the copy starts without one and the controller
// would find no value column through it.
ValueMatrixContainer::ValueMatrixContainer(const ValueMatrixContainer& other)
    : UView(other), firstColumn(nullptr), controller(other.controller)
{
}

ValueMatrixContainer::~ValueMatrixContainer()
{
    if (controller) controller->containerGone(this);
}

// Works in two passes: fixed widths are taken off first, then the value columns divide the rest.
// With width 600, margin 0, spacing 1 and six columns, 595 remain; two collapsed ones leave 535,
// and the other four get 133 each, with 3 left over.
bool ValueMatrixContainer::onSize(const Veltraxon::Rect& oldContent)
{
    UView* first = getFirstSubView();
    // Without a row or columns there is nothing to divide, and n - 1 below relies on at least one
    // child.
    if (!first || !first->isA("URowColumn") || first->countSubViews() == 0) return UView::onSize(oldContent);
    auto* row = static_cast<URowColumn*>(first);
    const int32 n = row->countSubViews();
    int32 remaining = getWidth() - 2 * row->getMarginH() - row->getSpacingH() * (n - 1);
    const int32 height = getHeight();
    std::vector<UView*> shared;
    // The row would lay itself out again at each child's change.
    row->setSuspended(true);
    for (UView* child : row->subViews())
    {
        ValueListFilterController* column = valueMatrixColumnOf(child);
        // Just the widths and heights are settled here; left and top are carried over, and
        // arrange() at the end places the columns.
        const URect& at = child->getFrameRect();
        if (!column)
            remaining -= at.getWidth();
        else if (!column->hasChosenAttribute())
        {
            child->setFrameRect(URect(at.left, at.top, at.left + kCollapsedWidth, at.top + height), false);
            remaining -= kCollapsedWidth;
        }
        else
            shared.push_back(child);
    }
    // With every column collapsed nothing is left to share.
    if (!shared.empty())
    {
        const int32 each = remaining / static_cast<int32>(shared.size());
        for (UView* child : shared)
        {
            const URect& at = child->getFrameRect();
            child->setFrameRect(URect(at.left, at.top, at.left + each, at.top + height), false);
        }
    }
    // The row's own resize must not undo the widths just given to its children. Both switches are
    // back to normal before arrange() runs.
    row->setNoChildLayout(true);
    row->setFrameRect(URect(0, 0, getWidth(), height), false);
    row->setNoChildLayout(false);
    row->setSuspended(false);
    row->arrange();
    invalidate();
    return true;
}

} // namespace WzMedia
