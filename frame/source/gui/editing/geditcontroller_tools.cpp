// The tools of GEditController: the full list merged from the units, the
// tool value, the "Tool" commands, the stored tool state, the tool menu
// items, the tool group and the mouse cursor.
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uradiogroup.h"
#include "gui/description/uidescription.h"
#include "gui/editing/geditcontroller.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gviewer.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/ucursor.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "gui/tools/gtool.h"
#include "gui/tools/gtoolbutton.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Compares class names, not addresses, because units and viewers can hold separate instances of
// the same tool. A null on either side is no match.
bool sameToolClass(const CmObject* a, const CmObject* b)
{
    return a && b && std::strcmp(a->className(), b->className()) == 0;
}

} // namespace

// Walks the units in order and keeps the first instance of a class. Units with tools A, B and B, C
// give A, B, C at 0, 1, 2. Entries already in `list` count as known. The tool value indexes the
// list with hidden tools included, so code that works with that index must pass true; leaving them
// out would shift the later positions.
bool GEditController::collectTools(CmContainer& list, bool includeHidden)
{
    for (int32 u = 0; u < units.count(); ++u)
    {
        GEditUnitController* unit = getUnitAt(u);
        for (int32 t = 0; t < unit->countTools(); ++t)
        {
            GTool* tool = unit->getToolAt(t);
            if (tool->isHidden() && !includeHidden) continue;
            bool known = false;
            for (int32 i = 0; i < list.count() && !known; ++i)
                known = sameToolClass(list.at(i), tool);
            if (!known) list.add(tool);
        }
    }
    return list.count() > 0;
}

GTool* GEditController::toolAt(int32 index)
{
    // The temporary list has ownership 0: it borrows the tools, and the pointer returned carries
    // no reference for the caller.
    CmLinkedList all;
    all.ownership = 0;
    collectTools(all, true);
    return static_cast<GTool*>(all.at(index));
}

// Three tools give a maximum of 2. Without tools the range and the value stay as they were, as a
// maximum of -1 would make no sense.
void GEditController::refreshToolRange()
{
    CmLinkedList all;
    all.ownership = 0;
    if (!collectTools(all, true)) return;
    toolValue->setMax(all.count() - 1);
    // An edit, so the units take the first tool.
    toolValue->editValue(0);
}

void GEditController::setToolValue(int32 index)
{
    // The value clamps; an index that ends where the value stands changes
    // nothing.
    if (toolValue->bound(index) == toolValue->getValue()) return;
    // The edit comes back through update with code 1, which hands the tool at the new index to the
    // units.
    toolValue->editValue(index);
}

void GEditController::selectToolIndex(int32 index)
{
    // Compares the raw index, while setToolValue compares the clamped one: with value and maximum
    // both 2, index 7 passes here and is dropped there.
    if (index != toolValue->getValue()) setToolValue(index);
}

// A class name that no unit's tool has leaves the selection unchanged.
void GEditController::selectToolByClass(const char* name)
{
    if (!name) return;
    CmLinkedList all;
    all.ownership = 0;
    collectTools(all, true);
    for (int32 i = 0; i < all.count(); ++i)
        if (std::strcmp(all.at(i)->className(), name) == 0)
        {
            setToolValue(i);
            return;
        }
}

void GEditController::setCurrentToolOption(int32 optionIndex)
{
    GTool* tool = toolAt(toolValue->getValue());
    // An unchanged option ends here, sparing the walk over the viewers.
    if (!tool || tool->getOptionIndex() == optionIndex) return;
    tool->setOptionIndex(optionIndex);
    toolChanged(tool);
}

int32 GEditController::getCurrentToolOption()
{
    GTool* tool = toolAt(toolValue->getValue());
    // 0 also stands for "no tool", so it can't be told from the first option.
    return tool ? tool->getOptionIndex() : 0;
}

void GEditController::setTool(GTool* tool)
{
    for (GEditUnitController* unit : unitSnapshot())
        unit->setTool(tool);
    // Comes after all units have been told, because the cursor is taken from the viewer's own
    // tool.
    refreshCursor();
}

void GEditController::update(CmObject* sender, int32 code)
{
    if (!sender) return;
    if (sender == toolValue)
    {
        // Other codes from the tool value are ignored; the selection moves on code 1 alone.
        if (code == 1) setTool(toolAt(toolValue->getValue()));
        return;
    }
    if (sender->isA("GTool")) toolChanged(static_cast<GTool*>(sender));
}

// Carries one tool's option over to the viewers' instances of the same class, so that they all
// behave alike. Instances that already have the option are skipped, which also ends the round if
// setting it leads back here through update.
void GEditController::toolChanged(GTool* tool)
{
    if (!tool) return;
    const int32 option = tool->getOptionIndex();
    for (int32 u = 0; u < units.count(); ++u)
    {
        GEditUnitController* unit = getUnitAt(u);
        for (int32 v = 0; v < unit->countViewers(); ++v)
        {
            GTool* own = unit->viewerAt(v)->getTool();
            if (own && own != tool && sameToolClass(own, tool) && own->getOptionIndex() != option)
                own->setOptionIndex(option);
        }
    }
    refreshCursor();
}

bool GEditController::handleToolCommand(GAction* action, bool queryOnly)
{
    if (!action) return false;
    CmLinkedList all;
    all.ownership = 0;
    if (!collectTools(all, true)) return false;
    GTool* current = nullptr;
    // The first unit that has a current tool decides. Its instance need not be the one in the
    // list, so the index is looked up by class.
    for (int32 u = 0; u < units.count() && !current; ++u)
        current = getUnitAt(u)->getCurrentTool();
    if (!current) return false;
    int32 index = -1;
    for (int32 i = 0; i < all.count() && index < 0; ++i)
        if (sameToolClass(all.at(i), current)) index = i;
    if (index < 0) return false;

    const int32 count = all.count();
    const char8* name = action->getName().text8();
    if (!name) return false;
    int32 target = -1;
    int32 number = 0;
    // Catches a character after the number: "Tool 3x" converts two fields and fails the test for
    // one. Comparing with the rebuilt name also rejects "Tool 03". "Tool 1" to "Tool 10" mean
    // index 0 to 9; other names are matched against the tools' own. Next and Previous wrap: of
    // four tools, 3 is followed by 0, and 0 preceded by 3.
    char8 rest = 0;
    if (std::strcmp(name, "Next Tool") == 0)
        target = index + 1 < count ? index + 1 : 0;
    else if (std::strcmp(name, "Previous Tool") == 0)
        target = index > 0 ? index - 1 : count - 1;
    else if (std::sscanf(name, "Tool %d%c", &number, &rest) == 1 && number >= 1 && number <= 10 &&
             std::strcmp(name, ("Tool " + std::to_string(number)).c_str()) == 0)
        target = number - 1;
    else
        for (int32 i = 0; i < count && target < 0; ++i)
            if (const char8* command = static_cast<GTool*>(all.at(i))->getName();
                command && std::strcmp(command, name) == 0)
                target = i;
    if (target < 0) return false;
    // A query stops before anything is changed.
    if (queryOnly) return true;

    if (target == index)
    {
        // The tool already selected steps through its options.
        auto* tool = static_cast<GTool*>(all.at(index));
        if (tool->countOptions() > 0)
        {
            // Wraps at the end: with three options, 2 leads to (2 + 1) % 3 = 0. The count test
            // above keeps the division from having a zero divisor.
            tool->setOptionIndex((tool->getOptionIndex() + 1) % tool->countOptions());
            toolChanged(tool);
        }
    }
    else
        setToolValue(target);
    return true;
}

// Options are stored under the tools' names, so tools without a name are passed over; the
// selection is stored as an index into the full list, which restoreToolState checks against the
// tools present then.
bool GEditController::storeToolState(FAttributes& attributes)
{
    CmLinkedList all;
    all.ownership = 0;
    if (!collectTools(all, true)) return false;
    for (int32 i = 0; i < all.count(); ++i)
        if (auto* tool = static_cast<GTool*>(all.at(i)); tool->getName())
            attributes.setInt(tool->getName(), tool->getOptionIndex());
    attributes.setInt("SelectedToolIndex", toolValue->getValue());
    return true;
}

bool GEditController::restoreToolState(FAttributes& attributes)
{
    CmLinkedList all;
    all.ownership = 0;
    int64 selected = 0;
    // Without a stored index nothing is restored, the options included.
    if (!collectTools(all, true) || !attributes.getInt64("SelectedToolIndex", selected)) return false;
    // The settings may come from another set of tools.
    if (selected < 0 || selected >= all.count() ||
        static_cast<GTool*>(all.at(static_cast<int32>(selected)))->isHidden())
        selected = 0;
    // The range was checked on the 64-bit value, so this cast can't turn a huge stored number into
    // a valid index.
    setToolValue(static_cast<int32>(selected));
    for (int32 i = 0; i < all.count(); ++i)
    {
        auto* tool = static_cast<GTool*>(all.at(i));
        int64 option = 0;
        if (!tool->getName() || !attributes.getInt64(tool->getName(), option)) continue;
        // An option the tool doesn't have is skipped and the present one kept: with three options,
        // 3 and -1 are both ignored.
        if (option == tool->getOptionIndex() || option < 0 || option >= tool->countOptions()) continue;
        tool->setOptionIndex(static_cast<int32>(option));
        toolChanged(tool);
    }
    return true;
}

void GEditController::addToolMenuItems(UMenu& menu)
{
    CmLinkedList all;
    all.ownership = 0;
    collectTools(all, true);
    // Counts hidden tools too; with fewer than two there is nothing to choose between.
    if (all.count() < 2) return;
    for (int32 i = 0; i < all.count(); ++i)
    {
        auto* tool = static_cast<GTool*>(all.at(i));
        if (tool->isHidden() || !tool->getName()) continue;
        menu.addCommand("Tool", tool->getName(), tool->getTitle(), -1, 0, tool->getIcon());
    }
}

UView* GEditController::createToolGroup(const Veltraxon::Rect& rect)
{
    CmLinkedList all;
    all.ownership = 0;
    if (!collectTools(all, true)) return nullptr;
    // Bound to the tool value, so a button's position in the group must equal its tool's index in
    // the full list. That is why hidden tools get buttons as well.
    auto* group = new URadioGroup(rect, nullptr, toolValue, 0);
    UIDescription* description = UIWizard::instance()->peekDescription();
    int32 placed = 0;
    for (int32 i = 0; i < all.count(); ++i)
    {
        auto* tool = static_cast<GTool*>(all.at(i));
        UBitmap* bitmap =
            description
                ? description->getBitmap(
                      tool->countOptions() > 0 ? "bmOnOffButtonJoinedMO" : "bmOnOffButtonJoinedM", true)
                : nullptr;
        // Four button states stand above each other in the bitmap.
        const int32 width = bitmap ? bitmap->getWidth() : 30;
        // A bitmap 80 high gives a button 20 high; without a bitmap the button is 30 by 30.
        const int32 height = bitmap ? bitmap->getHeight() / 4 : 30;
        // `placed` counts visible buttons, unlike `i`. At width 30, with the second of three tools
        // hidden, the first spans 0 to 30 and the third 30 to 60, leaving no gap.
        const URect place(width * placed, 0, width * (placed + 1), height);
        // The list only borrows the tool, so a reference is taken for the button.
        tool->retain();
        auto* button = new GToolButton(place, bitmap, tool, 0, 0);
        if (tool->isHidden())
        {
            // The button keeps its index in the group, and takes no room.
            button->setFrameRect(URect(place.left, 0, place.left, 0), false);
            button->hide();
        }
        else
            placed++;
        group->addView(button);
    }
    group->sizeToFit(0, 0);
    return group;
}

void GEditController::refreshCursor()
{
    GViewer* viewer = nullptr;
    for (int32 u = 0; u < units.count() && !viewer; ++u)
    {
        UView* frame = getUnitAt(u)->getFrame();
        // The search ends at the first unit whose frame finds a viewer; frames of other classes
        // are passed over.
        if (frame && frame->isA("GEditFrame"))
            viewer = static_cast<GEditFrame*>(frame)->findViewerUnderMouse();
    }
    // With the mouse over no viewer the cursor stays as it is.
    if (!viewer) return;
    Veltraxon::Point mouse;
    viewer->getMousePosition(mouse);
    if (GTool* tool = viewer->getTool())
    {
        UCursor* cursor = tool->getCursor(mouse);
        UController::instance().setCursor(cursor, viewer);
        // getCursor hands over a reference, given back once the cursor is set.
        if (cursor) cursor->releaseRef();
        if (tool->isA("GSelectTool")) static_cast<GSelectTool*>(tool)->resetToIdle();
    }
    // Sent even if the viewer has no tool, and after the reset, so a select tool sees the move
    // from its idle state.
    viewer->onMouseMove(mouse);
}
