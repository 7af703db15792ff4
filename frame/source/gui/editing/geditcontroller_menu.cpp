// The editor's context menu: the menu bar taken as a template, every command
// the editor would carry out now copied into the menu, grouped as in the
// bar; then the active unit adds its own entries.
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/geditcontroller.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/views/uwindow.h"

#include <vector>

namespace
{

// The command an entry of the template stands for: its target when that is
// a command, else the command its names give.
GCommand* menuItemCommand(UCommandMenuItem& item)
{
    // A target that is set decides alone: if it is not a GCommand the entry yields null, and the
    // names are not tried as a second way.
    if (CmObject* target = item.getTarget())
        return target->isA("GCommand") ? static_cast<GCommand*>(target) : nullptr;
    if (item.getCommandName().isEmpty()) return nullptr;
    return GCommandManager::instance().findCommand(item.getCommandCategory().text8(),
                                                   item.getCommandName().text8());
}

// Works on copies, since toWideString converts a string in place and both arguments are const.
// Null text counts as empty, so "Edit" and "Copy" give "Edit - Copy".
Veltraxon::String joinedTitle(const Veltraxon::String& first, const Veltraxon::String& second)
{
    Veltraxon::String left(first);
    left.toWideString();
    Veltraxon::String right(second);
    right.toWideString();
    Veltraxon::String title(left.text16() ? left.text16() : u"");
    title.append(u" - ");
    title.append(right.text16() ? right.text16() : u"");
    return title;
}

// Converts the caller's string itself and hands out a pointer into it, so the string has to
// outlive the use of the result. That is why callers keep a named local copy of a title instead of
// passing a temporary.
const char16* wide(Veltraxon::String& text)
{
    text.toWideString();
    return text.text16() ? text.text16() : u"";
}

// Counts the UMenu ancestors: a menu whose parent is absent or of another class has depth 0, its
// sub-menu 1. copyMenuCommands uses this to tell top menus from nested ones.
int32 menuDepth(const UMenu& menu)
{
    int32 depth = 0;
    for (CmObject* above = menu.getParent(); above && above->isA("UMenu");
         above = static_cast<UMenu*>(above)->getParent())
        depth++;
    return depth;
}

struct TakenItem
{
    GCommand* command;
    UCommandMenuItem* item;
};

} // namespace

// Asks in two stages: this controller first, then the command manager's route to the editor. Any
// first answer that is not positive, a refusal of -1 included, still leads to the second question.
bool GEditController::canInterpretCommand(const char8* category, const char8* name, UWindow* window)
{
    auto* action = new GAction(category, name);
    FMessage question("CanInterpret");
    question.setObject("Action", action, 1);
    if (GCommandManager::ask(this, question) > 0) return true;
    FMessage editor("CanInterpret");
    editor.setObject("Action", action, 2);
    // Without a window the entry is left out of the message altogether.
    if (window) editor.setObject("Window", window, 0);
    return GCommandManager::instance().dispatchToEditor(editor);
}

// Works in two passes: the menu's own accepted commands are gathered and placed first, then the
// sub-menus are walked recursively. `target` stays the context menu at every level, while `parent`
// is the copied menu that nested results go into, null for the context menu itself.
void GEditController::copyMenuCommands(UMenu& target, UMenu& templateMenu, GEditController& controller,
                                       bool& separatorDue, UMenu* parent)
{
    UWindow* window = controller.getWindow();
    std::vector<TakenItem> taken;
    std::vector<UMenu*> subMenus;
    for (int32 i = 0; i < templateMenu.getItemCount(); ++i)
    {
        UCommandMenuItem* item = templateMenu.getItem(i);
        if (UMenu* sub = item->getSubMenu())
        {
            // Put aside until this menu's own copy exists, because that copy may become the parent
            // of what the sub-menus yield.
            subMenus.push_back(sub);
            continue;
        }
        if (item->isHidden() || item->isSeparator()) continue;
        GCommand* command = menuItemCommand(*item);
        if (!command || command->getCategory() == "File") continue;
        if (controller.canInterpretCommand(command->getCategory().text8(), command->getName().text8(),
                                           window))
            taken.push_back({command, item});
    }
    // The flag is shared by reference through the whole recursion and across the top menus, so one
    // separator at most is placed, and none while no command has been accepted.
    if (separatorDue && !taken.empty())
    {
        target.addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
        separatorDue = false;
    }
    UMenu& into = parent ? *parent : target;
    const int32 depth = menuDepth(templateMenu);
    UMenu* made = nullptr;
    // A lone command gets no menu of its own; it goes in directly, with the menu's title in front
    // so that its origin stays readable.
    if (taken.size() == 1)
    {
        const Veltraxon::String title = joinedTitle(templateMenu.getTitle(), taken.front().item->getTitle());
        if (UCommandMenuItem* copy =
                into.addCommandItem(title.text16(), taken.front().item->getTag(), taken.front().command))
            copy->setEnabled(taken.front().item->isEnabled());
    }
    else if (!taken.empty() || depth > 0)
    {
        // Reached with two or more commands, or with none in a nested menu. In the latter case the
        // copy starts empty, as a possible parent for deeper levels, and is removed at the end if
        // it stays empty.
        Veltraxon::String menuTitle(templateMenu.getTitle());
        made = new UMenu(wide(menuTitle), 0x400);
        for (const TakenItem& each : taken)
        {
            Veltraxon::String itemTitle(each.item->getTitle());
            if (UCommandMenuItem* copy =
                    made->addCommandItem(wide(itemTitle), each.item->getTag(), each.command))
                copy->setEnabled(each.item->isEnabled());
        }
        into.addItem(made);
    }
    // Only a nested menu's copy becomes a parent. If a top menu "Edit" has two accepted commands
    // and a sub-menu with two more, both copies land side by side in the context menu; a third
    // level would go inside the second's copy.
    for (UMenu* sub : subMenus)
        copyMenuCommands(target, *sub, controller, separatorDue, depth > 0 && made ? made : parent);
    // A sub-menu that nothing went into, neither here nor below, is left out.
    if (made && made->getItemCount() == 0) into.removeItem(made);
}

int32 GEditController::askActiveUnit(FMessage& message)
{
    // Having no unit counts as handled, so the menu built so far stands.
    if (!activeUnit) return 1;
    GEditUnitController* unit = activeUnit;
    // The unit is held during the call, since handling the message may take it out of the editor
    // and drop the list's reference.
    unit->retain();
    const int32 answer = GCommandManager::ask(unit, message);
    unit->releaseRef();
    // Only a refusal gets through; 0 and 2 become 1 like any other answer.
    return answer == -1 ? -1 : 1;
}

int32 GEditController::answerContextMenu(FMessage& message)
{
    // A right click that tries the context menu first opens the tool box.
    if (isToolPopupInProgress()) return -1;
    CmObject* object = message.getObject("Menu");
    UMenu* menu = object && object->isA("UMenu") ? static_cast<UMenu*>(object) : nullptr;
    // Without a usable menu, or with the flag set, no command is copied and the unit's answer is
    // the result.
    if (!menu || (flags & kContextMenuToUnit)) return askActiveUnit(message);

    // Entries already in the menu are set apart from the copied ones; an empty menu gets no
    // separator at its top.
    bool separatorDue = menu->getItemCount() > 0;
    UController& application = UController::instance();
    UMenuBar* bar = nullptr;
    // In mode 1 the bar belongs to the window named in the message; if that is missing or has no
    // bar, the command categories below serve as the template.
    if (application.getMenuMode() == 1)
    {
        CmObject* window = message.getObject("Window");
        bar = window && window->isA("UWindow") ? static_cast<UWindow*>(window)->getMenuBar() : nullptr;
    }
    else
        bar = application.getMenuBar();

    // Keeps the controller alive over the many questions that follow, until the active unit has
    // answered.
    retain();
    if (bar)
    {
        for (int32 i = 0; i < bar->countMenus(); ++i)
            if (UMenu* top = bar->getMenuAt(i)) copyMenuCommands(*menu, *top, *this, separatorDue, nullptr);
    }
    else
    {
        // With no bar to copy, the manager's categories take the part of the menus, under the same
        // rules: "File" left out, a lone command joined with its category's title, several put in
        // a sub-menu.
        GCommandManager& manager = GCommandManager::instance();
        UWindow* window = getWindow();
        for (int32 c = 0; c < manager.countCategories(); ++c)
        {
            GCommandCategory* category = manager.getCategoryAt(c);
            if (category->getName() == "File") continue;
            std::vector<GCommand*> collected;
            for (GCommand* command : *category)
                if (canInterpretCommand(command->getCategory().text8(), command->getName().text8(), window))
                    collected.push_back(command);
            if (collected.empty()) continue;
            if (separatorDue)
            {
                menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
                separatorDue = false;
            }
            if (collected.size() == 1)
            {
                const Veltraxon::String title =
                    joinedTitle(category->getTitle(), collected.front()->getTitle());
                menu->addCommandItem(title.text16(), 0, collected.front());
                continue;
            }
            // `name` stays in scope because `translated` points into it when there is no
            // translator.
            Veltraxon::String name(category->getName());
            const char16* translated = wide(name);
            if (UTranslator* translator = UTranslator::global())
                translated = translator->translate(translated);
            auto* sub = new UMenu(translated, 0x400);
            for (GCommand* command : collected)
            {
                Veltraxon::String title(command->getTitle());
                sub->addCommandItem(wide(title), 0, command);
            }
            menu->addItem(sub);
        }
    }
    const int32 answer = askActiveUnit(message);
    releaseRef();
    return answer;
}
