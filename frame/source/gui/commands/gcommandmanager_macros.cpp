// The command manager's macros: making them, the macro menus, and their
// entries in the key command settings ("Macros").
#include "base/archive/fattributes.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/gmacrocommand.h"
#include "gui/menus/umenu.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Works on a copy, since the conversion changes the string itself, and turns a null result into an
// empty string.
std::string macroText8(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

} // namespace

// Takes a command out of the macros that use it as a step. restoreMacros calls this before it
// removes a command, because macros hold their steps as pointers.
void GCommandManager::forgetInMacros(GCommand* command)
{
    GCommandCategory* macros = findCategory(kMacroCategory);
    if (!command || !macros) return;
    for (GCommand* each : *macros)
        if (each->isA("GMacroCommand"))
            while (static_cast<GMacroCommand*>(each)->removeCommandObject(command))
            {
            }
}

GMacroCommand* GCommandManager::addMacro(const char8* name, const char16* title)
{
    if (isLocked() || !areMacrosEnabled() || !name) return nullptr;
    // Asking for an existing macro returns it unchanged, and the title given is ignored. If the
    // name belongs to a command that is not a macro, the result is null, as the cast would be
    // wrong.
    if (GCommand* existing = findCommand(kMacroCategory, name))
        return existing->isA("GMacroCommand") ? static_cast<GMacroCommand*>(existing) : nullptr;
    GCommand* added = addCommandObject(new GMacroCommand(kMacroCategory, name, title));
    if (!added) return nullptr;
    updateMacroMenus();
    return static_cast<GMacroCommand*>(added);
}

GCommand* GCommandManager::addMacroWithKey(const char8* name, const UKeyCode& key)
{
    if (isLocked() || !areMacrosEnabled() || !name) return nullptr;
    if (GCommand* existing = findCommand(kMacroCategory, name))
    {
        // An existing command of this name is returned whatever its type, unlike in addMacro. A
        // key is given both to the command and to the key command table; an empty key changes
        // neither.
        if (!key.isEmpty())
        {
            existing->addKey(key);
            addKeyCommand(kMacroCategory, name, key);
        }
        return existing;
    }
    GCommand* added = addCommandObject(new GMacroCommand(kMacroCategory, name, key));
    if (added) addKeyCommand(kMacroCategory, name, key);
    updateMacroMenus();
    return added;
}

// Refuses "Undo" and "Redo" of the category "Edit" and allows the rest, null names included. Case
// counts: "Edit" with "Undo" gives false, "Edit" with "undo" gives true. restoreMacros leaves out
// refused steps.
bool GCommandManager::isAllowedInMacro(const char8* category, const char8* name)
{
    if (!category || !name || std::strcmp(category, "Edit") != 0) return true;
    return std::strcmp(name, "Undo") != 0 && std::strcmp(name, "Redo") != 0;
}

UMenu* GCommandManager::createMacroMenu()
{
    if (!areMacrosEnabled()) return nullptr;
    static const UTranslatedString title("Macros");
    auto* menu = new UMenu(title.getText(), 1024);
    // The menu is remembered as a plain pointer so that updateMacroMenus can refill it. It has to
    // be taken out with removeMacroMenu before it is destroyed.
    macroMenus.push_back(menu);
    fillMacroMenu(*menu);
    return menu;
}

void GCommandManager::fillMacroMenu(UMenu& menu)
{
    // The menu is emptied before the tests below, so it ends up empty when macros are off or there
    // is no macro category.
    menu.removeAll();
    if (!areMacrosEnabled()) return;
    GCommandCategory* macros = findCategory(kMacroCategory);
    if (!macros) return;
    for (GCommand* command : *macros)
    {
        UCommandMenuItem* item = menu.addCommandItem(command->getTitle().text16(), 0, command);
        if (!item) continue;
        std::vector<GKeyCommand*> bindings;
        if (!findKeyCommands(command->getCategory().text8(), command->getName().text8(), bindings)) continue;
        // Shows the oldest binding, the first of the list. Keys are kept with letters in lower
        // case and shown in capitals: 'k' becomes 'K'. The change is made to a copy, so the table
        // keeps its own form.
        UKeyCode shown = bindings.front()->getKey();
        if (shown.character >= u'a' && shown.character <= u'z')
            shown.character = static_cast<char16>(shown.character - u'a' + u'A');
        item->setKeyCode(shown);
    }
}

void GCommandManager::updateMacroMenus()
{
    if (!areMacrosEnabled()) return;
    // Walks a copy of the list, so the loop stays valid if macroMenus changes while a menu is
    // being filled.
    for (UMenu* menu : std::vector<UMenu*>(macroMenus))
        fillMacroMenu(*menu);
}

// Finds the menu by its pointer and forgets it; the menu itself is neither emptied nor released.
// The result is false for a menu that is not in the list.
bool GCommandManager::removeMacroMenu(UMenu* menu)
{
    auto found = std::find(macroMenus.begin(), macroMenus.end(), menu);
    if (found == macroMenus.end()) return false;
    macroMenus.erase(found);
    return true;
}

bool GCommandManager::storeMacros(FAttributes& attributes)
{
    GCommandCategory* macros = findCategory(kMacroCategory);
    // Having nothing to store counts as success.
    if (!areMacrosEnabled() || !macros) return true;
    return storeMacros(attributes, std::vector<GCommand*>(macros->begin(), macros->end()));
}

bool GCommandManager::storeMacros(FAttributes& attributes, const std::vector<GCommand*>& macros)
{
    for (GCommand* command : macros)
    {
        // Entries are found again by name, so a command without one is skipped, as is a null
        // pointer.
        if (!command || command->getName().isEmpty()) continue;
        auto* entry = new FAttributes;
        entry->setStringObject("Name", command->getName());
        if (command->isA("GMacroCommand"))
        {
            auto* macro = static_cast<GMacroCommand*>(command);
            for (int32 i = 0; i < macro->countSteps(); ++i)
            {
                // A step is stored as the category and name of its command, which restoreMacros
                // looks up again. The steps are queued in the order in which the macro holds them.
                GCommand* step = macro->getStep(i);
                auto* stepEntry = new FAttributes;
                stepEntry->setStringObject("Category", step->getCategory());
                stepEntry->setStringObject("Name", step->getName());
                if (!entry->queueObject("Commands", stepEntry)) stepEntry->releaseRef();
            }
        }
        if (!attributes.queueObject("Macros", entry)) entry->releaseRef();
    }
    return true;
}

bool GCommandManager::restoreMacros(FAttributes& attributes)
{
    if (!areMacrosEnabled()) return true;
    // The two lists run side by side: entries[i] is the entry from which made[i] was created. The
    // entries are kept beyond this loop because their steps are read further down, and are
    // released there.
    std::vector<GMacroCommand*> made;
    std::vector<FAttributes*> entries;
    attributes.rewindList("Macros");
    while (FAttributes* entry = attributes.nextObject("Macros"))
    {
        Veltraxon::String name;
        if (!entry->getString("Name", name))
        {
            entry->releaseRef();
            continue;
        }
        made.push_back(
            new GMacroCommand(kMacroCategory, macroText8(name).c_str(), static_cast<const char16*>(nullptr)));
        entries.push_back(entry);
    }
    if (!made.empty())
    {
        if (GCommandCategory* macros = findCategory(kMacroCategory))
        {
            // A macro of a name read here is replaced; its bindings stay
            // until "Categories" binds them again.
            std::vector<GCommand*> replaced;
            // The macros to be replaced are collected first and removed afterwards, since removing
            // them here would change the category being walked.
            for (GCommand* command : *macros)
                for (GMacroCommand* macro : made)
                    if (command->getName() == macro->getName().text8())
                    {
                        replaced.push_back(command);
                        // Stops at the first match, so a command is listed for removal once even
                        // if two entries in the file bear its name.
                        break;
                    }
            for (GCommand* command : replaced)
            {
                // Has to come before the removal, or other macros would keep a pointer to the
                // command as a step.
                forgetInMacros(command);
                macros->removeCommand(command);
            }
        }
        else
            categories.push_back(new GCommandCategory(kMacroCategory));
    }
    // The category may have been created just above, so it is looked up again. It can be null when
    // no macro was read, but then the loop does not run.
    GCommandCategory* macros = findCategory(kMacroCategory);
    for (size_t i = 0; i < made.size(); ++i)
    {
        GMacroCommand* macro = made[i];
        FAttributes* entry = entries[i];
        macros->addCommand(macro);
        while (FAttributes* step = entry->nextObject("Commands"))
        {
            Veltraxon::String category;
            Veltraxon::String name;
            step->getString("Category", category);
            step->getString("Name", name);
            step->releaseRef();
            const std::string categoryText = macroText8(category);
            const std::string nameText = macroText8(name);
            if (!isAllowedInMacro(categoryText.c_str(), nameText.c_str())) continue;
            // A step whose command is not found is dropped, and the macro keeps its remaining
            // steps in order.
            if (GCommand* command = findCommand(categoryText.c_str(), nameText.c_str()))
                macro->addCommandObject(command);
        }
        entry->releaseRef();
    }
    return true;
}
