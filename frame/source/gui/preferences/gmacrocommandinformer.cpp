#include "gui/preferences/gmacrocommandinformer.h"

#include "base/containers/cmcontainer.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/gmacrocommand.h"
#include "gui/preferences/gcommandeditcontroller.h"
#include "gui/views/ucolumnlist.h"

#include <string>
#include <vector>

namespace
{

const char16* macroInformerText(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(key) : key;
}

GCommand* macroInformerCommand(CmObject* object)
{
    return object && object->isA("GCommand") ? static_cast<GCommand*>(object) : nullptr;
}

GMacroCommand* macroInformerMacro(CmObject* object)
{
    return object && object->isA("GMacroCommand") ? static_cast<GMacroCommand*>(object) : nullptr;
}

Veltraxon::String macroInformerWide(const Veltraxon::String& text)
{
    Veltraxon::String wide(text);
    wide.toWideString();
    return wide;
}

} // namespace

GCommandManager* GMacroCommandInformer::getCommandManager()
{
    if (commandManager) return commandManager;
    GTree* tree = getTree();
    GTreeEntry* root = tree ? tree->getRootEntry() : nullptr;
    CmObject* object = root ? root->getDataObject() : nullptr;
    return object && object->isA("GCommandManager") ? static_cast<GCommandManager*>(object) : nullptr;
}

const char16* GMacroCommandInformer::getTitle(CmObject* object)
{
    static Veltraxon::String shared;
    if (!object) return nullptr;
    GCommandManager* manager = getCommandManager();
    if (object == manager)
    {
        shared.assign(macroInformerText(u"Macros"));
        return shared.text16();
    }
    GCommand* command = macroInformerCommand(object);
    if (!command) return nullptr;
    shared.assign(u"");
    if (!macroInformerMacro(object) && manager)
        if (GCommandCategory* category = manager->findCategory(command->getCategory().text8()))
        {
            shared.append(macroInformerWide(category->getTitle()).text16());
            shared.append(u" - ");
        }
    shared.append(macroInformerWide(command->getTitle()).text16());
    return shared.text16();
}

bool GMacroCommandInformer::renameObject(GTreeEntry* entry, const char16* title)
{
    GMacroCommand* macro = entry ? macroInformerMacro(entry->getDataObject()) : nullptr;
    if (!macro || !title || !*title) return false;
    Veltraxon::String name(title);
    name.toMultiByte();
    if (!name.text8() || !*name.text8()) return false;
    const std::string newName = name.text8();
    const std::string oldName = macro->getName().text8() ? macro->getName().text8() : "";
    GCommandManager* manager = getCommandManager();
    if (manager && manager->isLocked()) return false;
    if (manager && newName != oldName)
    {
        // Two macros of one name would be one in the stored settings.
        if (manager->findCommand(macro->getCategory().text8(), newName.c_str())) return false;
        // The keys of the macro are bound by its name: they move with it.
        std::vector<GKeyCommand*> bound;
        manager->findKeyCommands(macro->getCategory().text8(), oldName.c_str(), bound);
        std::vector<UKeyCode> keys;
        for (GKeyCommand* binding : bound)
            keys.push_back(binding->getKey());
        manager->removeKeyCommandsOf(macro->getCategory().text8(), oldName.c_str());
        macro->setName(newName.c_str());
        for (const UKeyCode& key : keys)
            manager->addKeyCommand(macro->getCategory().text8(), newName.c_str(), key);
    }
    else
        macro->setName(newName.c_str());
    macro->setTitle(title);
    if (controller) controller->update(macro, 1);
    if (manager)
    {
        manager->updateMacroMenus();
        manager->deferChanged(1);
    }
    return true;
}

int32 GMacroCommandInformer::getObjectIcon(CmObject*, bool, UBitmap*&)
{
    return -1;
}

bool GMacroCommandInformer::setupColumns(CmObject*, UColumnList& list, int32 index)
{
    if (index != 0) return false;
    list.removeAll();
    list.addColumn(150, macroInformerText(u"Macros"), -1);
    return true;
}

bool GMacroCommandInformer::isFolder(CmObject* object, GTreeEntry* parentEntry)
{
    if (!object) return false;
    GCommandManager* manager = getCommandManager();
    if (object == manager) return true;
    if (!macroInformerMacro(object)) return false;
    return !parentEntry || parentEntry->getDataObject() == manager;
}

bool GMacroCommandInformer::getSubObjects(CmObject* object, CmContainer& list, int32&)
{
    if (!object) return false;
    GCommandManager* manager = getCommandManager();
    if (manager && object == manager)
    {
        if (GCommandCategory* macros = manager->findCategory(GCommandManager::kMacroCategory))
            for (GCommand* command : *macros)
            {
                command->retain();
                list.add(command);
            }
        return true;
    }
    if (GMacroCommand* macro = macroInformerMacro(object))
    {
        for (int32 i = 0; i < macro->countSteps(); ++i)
            if (GCommand* step = macro->getStep(i))
            {
                step->retain();
                list.add(step);
            }
        return true;
    }
    return false;
}

bool GMacroCommandInformer::canRename(CmObject* object)
{
    return macroInformerMacro(object) != nullptr;
}
