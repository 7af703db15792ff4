/*
 * Keeps creators by kind in a fixed array and class makers by name in a map, and turns a build
 * context into a view. UIConstructionTable::create rejects nodes it cannot serve, finds the row,
 * fills an empty rectangle and then calls the creator, which uses the context's helpers to reach
 * the wizard, description, scheme and controller. Creators may go on to makeClass, which looks up
 * the map. Both containers are shared by the whole program and have no lock here.
 */
#include "gui/skin/uiconstructiontable.h"

#include "base/controller/icontroller.h"
#include "gui/controls/ucheckbox.h"
#include "gui/description/fcontrolnodes.h"
#include "gui/description/frangenodes.h"
#include "gui/description/ftextnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/skin/uiwizardtext.h"

#include <cstring>
#include <map>
#include <string>
#include <typeinfo>

namespace
{

UIConstructionRow* tableRows()
{
    // Entries start with a null creator, and that is what marks a slot as free for registerRow and
    // findRow.
    static UIConstructionRow table[UIConstructionTable::kKinds];
    return table;
}

std::map<std::string, UIConstructionTable::ClassMaker>& classMakers()
{
    // Keyed by std::string, so names match by their characters and not by pointer.
    static std::map<std::string, UIConstructionTable::ClassMaker> makers;
    return makers;
}

} // namespace

// Context.

UIDescription* UIBuildContext::getDescription() const
{
    return wizard ? wizard->getDescription() : nullptr;
}

UScheme* UIBuildContext::getScheme()
{
    return UScheme::getDefault();
}

int32 UIBuildContext::metric(int32 index)
{
    UScheme* scheme = getScheme();
    // Without a scheme the metric is 0, so applyDefaultSize leaves an empty side empty.
    return scheme ? scheme->getMetric(index) : 0;
}

std::string UIBuildContext::substitute(const std::string& text) const
{
    return wizard ? wizard->substitute(text) : text;
}

UBitmap* UIBuildContext::bitmap(const std::string& name) const
{
    // The test is on the name before substitution.
    if (name.empty()) return nullptr;
    UIDescription* description = getDescription();
    return description ? description->getBitmap(substitute(name).c_str(), true) : nullptr;
}

const Veltraxon::String& UIBuildContext::title() const
{
    // The result is a reference, so a context without a node needs a string that outlives the
    // call.
    static const Veltraxon::String none;
    return node ? node->getTitle() : none;
}

Veltraxon::String UIBuildContext::substitutedTitle() const
{
    return UIWizardText::substituted(wizard, title());
}

UValue* UIBuildContext::controllerValue(const std::string& name) const
{
    return controller && !name.empty() ? controller->getValue(name.c_str()) : nullptr;
}

UView* UIBuildContext::native(int32 kind, int32 style, bool withTitle) const
{
    UScheme* scheme = getScheme();
    if (!scheme) return nullptr;
    // Held in a local so that the pointer from text16 stays valid during createControl. With the
    // title wanted but empty the scheme gets an empty string; null means the title was not asked
    // for.
    const Veltraxon::String text = withTitle ? substitutedTitle() : Veltraxon::String();
    return scheme->createControl(kind, rect, withTitle ? text.text16() : nullptr, style, value);
}

// Class arguments.

const std::string* UIClassArguments::text(const char* name) const
{
    // The first entry of that name wins. The pointer leads into the vector and stops being valid
    // when texts grows.
    for (const auto& entry : texts)
        if (entry.first == name) return &entry.second;
    return nullptr;
}

const int64* UIClassArguments::number(const char* name) const
{
    for (const auto& entry : numbers)
        if (entry.first == name) return &entry.second;
    return nullptr;
}

const void* UIClassArguments::object(const char* name) const
{
    for (const auto& entry : objects)
        if (entry.first == name) return entry.second;
    // Null also comes back for an entry stored with a null pointer, so the two cases look alike.
    return nullptr;
}

// Table.

bool UIConstructionTable::registerRow(const UIConstructionRow& row)
{
    // The range is tested before the kind is used as an index.
    if (row.kind < 0 || row.kind >= kKinds || !row.create) return false;
    UIConstructionRow& slot = tableRows()[row.kind];
    if (slot.create) return false;
    slot = row;
    return true;
}

const UIConstructionRow* UIConstructionTable::findRow(int32 kind)
{
    if (kind < 0 || kind >= kKinds) return nullptr;
    const UIConstructionRow& row = tableRows()[kind];
    return row.create ? &row : nullptr;
}

UIDefaultSize UIConstructionTable::getDefaultSize(int32 kind)
{
    switch (kind)
    {
    case FButtonNode::kKind:
    case FHelpButtonNode::kKind:
    case FRationalBoxNode::kKind:
        return {2, 1};
    case FCheckBoxNode::kKind:
        return {9, 9};
    case FRadioButtonNode::kKind:
    case FBitmapRadioButtonNode::kKind:
        return {8, 8};
    case FScrollBarNode::kKind:
        return {6, 6};
    case FTextDisplayNode::kKind:
    case FEditNode::kKind:
    case FValueBoxNode::kKind:
    case FOptionMenuNode::kKind:
    case FOptionToggleNode::kKind:
    case FBitmapTextDisplayNode::kKind:
    case FLabelNode::kKind:
        return {4, 3};
    case FUpDownBoxNode::kKind:
        return {1, 1};
    // Both metrics stay -1, so an empty rectangle of such a kind is left empty.
    default:
        return {};
    }
}

void UIConstructionTable::applyDefaultSize(int32 kind, URect& rect)
{
    // Width and height are filled independently, and only when exactly 0. With left and right both
    // 10 and a metric of 75, right becomes 85. The sum is made in 64 bits so that it cannot
    // overflow before it is clamped.
    const UIDefaultSize size = getDefaultSize(kind);
    // Saturated: an element placed at "*" (the largest coordinate) stays there.
    if (size.widthMetric >= 0 && rect.right == rect.left)
        rect.right =
            Veltraxon::saturatedCoordinate(int64(rect.left) + UIBuildContext::metric(size.widthMetric));
    if (size.heightMetric >= 0 && rect.bottom == rect.top)
        rect.bottom =
            Veltraxon::saturatedCoordinate(int64(rect.top) + UIBuildContext::metric(size.heightMetric));
}

UView* UIConstructionTable::create(UIBuildContext& context)
{
    if (!context.node) return nullptr;
    // A view node made by code may answer any kind without being of its
    // element's class, which the rows read: it makes no view here.
    if (typeid(*context.node) == typeid(FViewNode)) return nullptr;
    const UIConstructionRow* row = findRow(context.node->getKind());
    if (!row) return nullptr;
    // Changes the context's own rectangle, and must run before the creator, which reads it from
    // there.
    applyDefaultSize(row->kind, context.rect);
    return row->create(context);
}

UIConstructionTable::ClassMaker UIConstructionTable::setClassMaker(const char* className, ClassMaker maker)
{
    if (!className) return nullptr;
    auto found = classMakers().find(className);
    // Read before the map changes. Handing this result back to setClassMaker restores the earlier
    // state, as null removes the entry.
    ClassMaker before = found != classMakers().end() ? found->second : nullptr;
    if (maker)
        classMakers()[className] = maker;
    else if (found != classMakers().end())
        classMakers().erase(found);
    return before;
}

UView* UIConstructionTable::makeClass(const UIClassArguments& arguments)
{
    if (!arguments.className) return nullptr;
    auto found = classMakers().find(arguments.className);
    return found != classMakers().end() ? found->second(arguments) : nullptr;
}

UIConstructionTable::RowOverride::RowOverride(int32 kind, UICreateFunction create)
{
    // saved.kind stays -1 here, which tells the destructor to restore nothing.
    if (kind < 0 || kind >= kKinds) return;
    saved = tableRows()[kind];
    // A free slot holds kind -1, which the destructor would skip. Stamping the kind makes it
    // restore the empty slot too: for a free kind 5, saved is {5, null} and findRow(5) answers
    // none again afterwards.
    saved.kind = kind;
    tableRows()[kind] = {kind, create};
}

UIConstructionTable::RowOverride::~RowOverride()
{
    // Nested overrides of one kind must end in reverse order, as scopes do, since each puts back
    // what it found.
    if (saved.kind >= 0 && saved.kind < kKinds) tableRows()[saved.kind] = saved;
}
