#include "gui/commands/gcommandmanager.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "gui/menus/umenubar.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>

CM_IMPLEMENT_CLASS(GKeyCommand, CmObject, 1);
CM_IMPLEMENT_CLASS(GCommandManager, CmObject, 1);

QUIVRA_DEFINE_IID(Veltraxon::IActionManager, "762F3F6111D1411592F97AC6F239460F");
QUIVRA_DEFINE_IID(Veltraxon::IActionManager2, "0BE41FFDB3594C968F5E80F49AD84303");
QUIVRA_DEFINE_IID(Veltraxon::ICommandHandler, "9FC17BEB3A514077A25A7726D3D3D711");
QUIVRA_DEFINE_IID(Veltraxon::IEditorCommandHandler, "6B9BCBD8B24F4DFAA50E2FB9EC5D18F7");

using Veltraxon::kInvalidArgument;
using Veltraxon::kResultFalse;
using Veltraxon::kResultOk;

namespace
{

constexpr const char8* kAnswer = "Answer";
constexpr const char8* kToggleAlternate = "Toggle Alternate Key Commands";

// Set while the global manager exists; plug-ins asking the host afterwards get null.
bool globalAlive = false;

constinit GCommandManager::EditorHooks commandEditorHooks;

Veltraxon::FUnknown* globalActionManager()
{
    if (!globalAlive) return nullptr;
    GCommandManager& manager = GCommandManager::instance();
    manager.addRef();
    return static_cast<Veltraxon::IActionManager2*>(&manager);
}

struct HostClassRegistration
{
    HostClassRegistration()
    {
        FHostClasses::addRegistrar(
            []()
            {
                FHostClasses::registerClass(Veltraxon::IActionManager::iid, &globalActionManager);
                FHostClasses::registerClass(Veltraxon::IActionManager2::iid, &globalActionManager);
            });
        // Menus built from command names make disabled items for disabled commands.
        UMenu::setCommandStateHook(
            [](const char8* category, const char8* name)
            {
                const GCommand* command = GCommandManager::instance().findCommand(category, name);
                return !command || command->isEnabled();
            });
    }
} hostClassRegistration;

int32 compareTexts(const std::string& a, const std::string& b)
{
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

char16 upperLetter(char16 c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16>(c - u'a' + u'A') : c;
}

GAction* actionOf(const FMessage& message)
{
    CmObject* object = message.getObject("Action");
    return object && object->isA("GAction") ? static_cast<GAction*>(object) : nullptr;
}

// The process-wide buffers of the 8-bit title operations.
std::string& categoryTitleBuffer()
{
    static std::string buffer;
    return buffer;
}

std::string& commandTitleBuffer()
{
    static std::string buffer;
    return buffer;
}

std::string narrowText(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

} // namespace

QUIVRA_SEAM(commandEditorSeam, "GCommandManager::setEditorHooks", "frame_gui");

// ---------------------------------------------------------------------------

GKeyCommand::GKeyCommand(const char8* categoryText, const char8* nameText, const UKeyCode& given)
    : key(given), packedKey(GCommandManager::keyHash(given)), category(categoryText ? categoryText : ""),
      name(nameText ? nameText : "")
{
    if (key.character >= u'A' && key.character <= u'Z')
        key.character = static_cast<char16>(key.character + 32);
}

bool GKeyCommand::isEqual(const CmObject* other) const
{
    if (!other || !other->isA("GKeyCommand")) return false;
    const auto* binding = static_cast<const GKeyCommand*>(other);
    return category == binding->category && name == binding->name;
}

int32 GKeyCommand::compare(const CmObject* other) const
{
    if (!other || !other->isA("GKeyCommand")) return CmObject::compare(other);
    const auto* binding = static_cast<const GKeyCommand*>(other);
    if (int32 order = compareTexts(category, binding->category)) return order;
    return compareTexts(name, binding->name);
}

// ---------------------------------------------------------------------------

GPlugCommandHandler::GPlugCommandHandler(Veltraxon::ICommandHandler* handler) : handler(handler)
{
    if (handler) handler->addRef();
}

GPlugCommandHandler::GPlugCommandHandler(const GPlugCommandHandler& other)
    : GPlugCommandHandler(other.handler)
{
}

GPlugCommandHandler::~GPlugCommandHandler()
{
    if (handler) handler->release();
}

bool GPlugCommandHandler::notify(FMessage& message)
{
    if (!handler) return false;
    const bool checking = message.isMessage("CanInterpret");
    if (checking || message.isMessage("Interpret"))
    {
        GAction* action = actionOf(message);
        if (!action) return false;
        const tresult result =
            handler->handleCommand(action->getCategory().text8(), action->getName().text8(), checking);
        if (result == kResultOk) return GCommandManager::answer(message, 1);
        if (result == 4) return GCommandManager::answer(message, -1);
        return false;
    }
    if (message.isMessage("EditorCanInterpret"))
    {
        GAction* action = actionOf(message);
        void* face = nullptr;
        if (handler->queryInterface(Veltraxon::IEditorCommandHandler::iid, &face) != kResultOk || !face)
            return false;
        auto* editor = static_cast<Veltraxon::IEditorCommandHandler*>(face);
        const bool can =
            action && editor->canEditorHandle(action->getCategory().text8(), action->getName().text8()) == 0;
        editor->release();
        return can;
    }
    return false;
}

// ---------------------------------------------------------------------------

GCommandManager::GCommandManager() = default;

GCommandManager::GCommandManager(GlobalTag) : isGlobal(true)
{
    handlers.push_back(this);
    globalAlive = true;
}

GCommandManager::GCommandManager(const GCommandManager& other)
    : CmObject(other), IActionManager2(), categories(other.categories), options(other.options)
{
    for (GCommandCategory* category : categories)
        category->retain();
    for (GKeyCommand* binding : other.keyTable)
        keyTable.push_back(new GKeyCommand(*binding));
    for (GKeyCommand* binding : other.pendingKeys)
        pendingKeys.push_back(new GKeyCommand(*binding));
    // The copy holds wrappers of its own; other handlers are not held.
    for (CmObject* handler : other.handlers)
        if (handler->isA("GPlugCommandHandler"))
            handlers.push_back(handler->clone());
        else if (handler != &other)
            handlers.push_back(handler);
}

GCommandManager::~GCommandManager()
{
    if (isGlobal) globalAlive = false;
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->cancelDeferred(this);
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    clearKeyCommands();
    for (GCommandCategory* category : categories)
        category->releaseRef();
    // Wrappers of plug-in handlers are the chain's own; everything else is not held.
    for (CmObject* handler : handlers)
        if (handler != this && handler->isA("GPlugCommandHandler")) handler->releaseRef();
}

void GCommandManager::menuDestroyed(UMenu* menu)
{
    if (globalAlive) instance().removeMacroMenu(menu);
}

GCommandManager& GCommandManager::instance()
{
    static GCommandManager manager{GlobalTag{}};
    return manager;
}

tresult GCommandManager::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    if (Veltraxon::iidEqual(iid, Veltraxon::IActionManager::iid) ||
        Veltraxon::iidEqual(iid, Veltraxon::IActionManager2::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IActionManager2*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

bool GCommandManager::notify(FMessage& message)
{
    const bool asking = message.isMessage("CanInterpret");
    if (asking || message.isMessage("Interpret"))
    {
        GAction* action = actionOf(message);
        if (!action || !(action->getName() == kToggleAlternate)) return false;
        if (asking) return answer(message, 1);
        const bool toggled = commandEditorHooks.toggleAlternateKeySet && commandEditorHooks.toggleAlternateKeySet();
        return answer(message, toggled ? 1 : -1);
    }
    if (message.isMessage("PerformAction"))
    {
        if (GAction* action = actionOf(message)) interpret(action);
        return answer(message, 1);
    }
    if (message.isMessage("ExecuteCommand"))
    {
        // Posted by executeCommand from another thread: the command is looked
        // up now, on the GUI thread, and fired as a temporary one when it is
        // gone or never existed.
        const char8* category = message.getString8("Category");
        const char8* name = message.getString8("Name");
        if (!category || !name) return false;
        if (GCommand* command = findCommand(category, name))
            command->execute(0);
        else
            GCommand(category, name).execute(0);
        return answer(message, 1);
    }
    return false;
}

// ----- Responder chain -----------------------------------------------------

int32 GCommandManager::ask(CmObject* responder, FMessage& message)
{
    if (!responder) return 0;
    return askThrough(message, [&] { return responder->notify(message); });
}

void GCommandManager::clearAnswer(FMessage& message)
{
    message.removeAttribute(kAnswer);
}

bool GCommandManager::hasAnswer(const FMessage& message)
{
    return message.hasAttribute(kAnswer);
}

int32 GCommandManager::takeAnswer(FMessage& message, bool handled)
{
    if (!message.hasAttribute(kAnswer)) return handled ? 1 : 0;
    const int64 value = message.getInt(kAnswer);
    message.removeAttribute(kAnswer);
    return static_cast<int32>(
        std::clamp<int64>(value, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()));
}

bool GCommandManager::answer(FMessage& message, int32 value)
{
    message.setInt(kAnswer, value);
    // A refusal is no "handled" for callers that only see the bool.
    return value > 0;
}

int32 GCommandManager::dispatch(FMessage& message)
{
    // A modal dialog takes every command, even one it does not handle.
    if (UWindow* modal = UDesktop::getFrontModal()) return ask(modal, message);
    for (int32 plane : {0, 2, 4})
        if (UWindow* window = UDesktop::getFrontWindow(plane))
            if (int32 result = ask(window, message)) return result;

    GCommandManager& global = instance();
    // A handler may enter or leave the chain while it runs: each one still in
    // it when its turn comes is asked once.
    const std::vector<CmObject*> chain = global.handlers;
    for (CmObject* handler : chain)
    {
        if (!global.isHandler(handler)) continue;
        if (int32 result = ask(handler, message)) return result;
    }
    return ask(UController::instance().getApplication(), message);
}

bool GCommandManager::canInterpret(GAction* action)
{
    if (!action) return false;
    FMessage message("CanInterpret");
    message.setObject("Action", action, 2);
    return dispatch(message) > 0;
}

int32 GCommandManager::interpret(GAction* action)
{
    if (!action) return 0;
    FMessage message("Interpret");
    message.setObject("Action", action, 2);
    return dispatch(message);
}

bool GCommandManager::dispatchToEditor(FMessage& message)
{
    GAction* action = actionOf(message);
    if (!action) return false;
    FMessage question("EditorCanInterpret");
    question.setObject("Action", action, 2);
    GCommandManager& global = instance();
    const std::vector<CmObject*> chain = global.handlers;
    for (CmObject* handler : chain)
    {
        if (!global.isHandler(handler)) continue;
        if (ask(handler, question) >= 1) return ask(handler, message) > 0;
    }
    return false;
}

bool GCommandManager::addHandler(CmObject* object)
{
    if (!object) return false;
    for (CmObject* handler : handlers)
        if (handler == object || handler->isEqual(object)) return true;
    handlers.push_back(object);
    return true;
}

void GCommandManager::removeHandler(CmObject* object)
{
    auto found = std::find(handlers.begin(), handlers.end(), object);
    if (found != handlers.end()) handlers.erase(found);
}

bool GCommandManager::isHandler(const CmObject* object) const
{
    return object && std::find(handlers.begin(), handlers.end(), object) != handlers.end();
}

void GCommandManager::showKeyCommandDialog(CmObject* /*owner*/)
{
    if (commandEditorHooks.showDialog) commandEditorHooks.showDialog(*this);
}

GCommandManager::EditorHooks GCommandManager::setEditorHooks(const EditorHooks& hooks)
{
    commandEditorSeam.setInstalled(hooks.showDialog != nullptr);
    return std::exchange(commandEditorHooks, hooks);
}

// ----- Registry ------------------------------------------------------------

void GCommandManager::changedRegistry()
{
    deferChanged(1);
}

GCommandCategory* GCommandManager::findCategory(const char8* name) const
{
    if (!name) return nullptr;
    for (GCommandCategory* category : categories)
        if (category->getName() == name) return category;
    return nullptr;
}

GCommand* GCommandManager::findCommand(const char8* category, const char8* name) const
{
    GCommandCategory* found = findCategory(category);
    return found ? found->findCommand(name) : nullptr;
}

GCommandCategory* GCommandManager::getCategoryAt(int32 index) const
{
    if (index < 0 || index >= countCategories()) return nullptr;
    return categories[static_cast<size_t>(index)];
}

bool GCommandManager::addCategory(const char8* name)
{
    if (isLocked() || !name) return false;
    categories.push_back(new GCommandCategory(name));
    return true;
}

GCommand* GCommandManager::createCommand(const char8* category, const char8* name, const UKeyCode* key,
                                         const char16* title)
{
    if (isLocked() || !category || !name) return nullptr;
    auto* command = key ? new GCommand(category, name, *key) : new GCommand(category, name, title);
    return addCommandObject(command);
}

GCommand* GCommandManager::addCommandObject(GCommand* command)
{
    if (!command) return nullptr;
    if (isLocked())
    {
        command->releaseRef();
        return nullptr;
    }
    const char8* categoryName = command->getCategory().text8();
    GCommandCategory* category = findCategory(categoryName);
    if (!category && addCategory(categoryName)) category = findCategory(categoryName);
    if (!category)
    {
        command->releaseRef();
        return nullptr;
    }
    category->addCommand(command);
    for (GKeyCommand* pending : pendingKeys)
        if (pending->isCommand(categoryName, command->getName().text8()))
            addKeyCommand(pending->getCategory().c_str(), pending->getName().c_str(), pending->getKey());
    changedRegistry();
    return command;
}

GCommand* GCommandManager::addCommand(const char8* category, const char8* name, const char16* title)
{
    if (GCommand* existing = findCommand(category, name)) return existing;
    return createCommand(category, name, nullptr, title);
}

GCommand* GCommandManager::addCommandWithKey(const char8* category, const char8* name, const UKeyCode& key)
{
    if (GCommand* existing = findCommand(category, name))
    {
        if (!key.isEmpty()) existing->addKey(key);
        addKeyCommand(category, name, key);
        return existing;
    }
    GCommand* command = createCommand(category, name, &key, nullptr);
    if (!command) return nullptr;
    addKeyCommand(category, name, key);
    return command;
}

void GCommandManager::registerCommands(const GCommandEntry* table, int32 count)
{
    if (isLocked() || !table || count <= 0) return;
    for (int32 i = 0; i < count; ++i)
    {
        const GCommandEntry& row = table[i];
        if (!row.category || !row.name) continue;
        addCommandWithKey(
            row.category, row.name,
            UKeyCode(row.character, static_cast<uint8>(row.virtualKey), static_cast<uint8>(row.modifiers)));
    }
}

int32 GCommandManager::countCommands() const
{
    int32 total = 0;
    for (GCommandCategory* category : categories)
        total += category->countCommands();
    return total;
}

void GCommandManager::removeCommands(const char8* categoryName)
{
    if (!categoryName) return;
    for (std::vector<GKeyCommand*>* list : {&keyTable, &pendingKeys})
        std::erase_if(*list,
                      [categoryName](GKeyCommand* binding)
                      {
                          if (binding->getCategory() != categoryName) return false;
                          binding->releaseRef();
                          return true;
                      });
    GCommandCategory* category = findCategory(categoryName);
    if (!category) return;
    for (GCommand* command : *category)
        forgetInMacros(command);
    categories.erase(std::find(categories.begin(), categories.end(), category));
    category->releaseRef();
    if (std::strcmp(categoryName, kMacroCategory) == 0) updateMacroMenus();
    changedRegistry();
}

// ----- Key commands --------------------------------------------------------

namespace
{

void insertSorted(std::vector<GKeyCommand*>& table, GKeyCommand* binding)
{
    // After the bindings of the same command already there: the first binding
    // of a command is its oldest.
    auto at = std::upper_bound(table.begin(), table.end(), binding,
                               [](const GKeyCommand* a, const GKeyCommand* b) { return a->compare(b) < 0; });
    table.insert(at, binding);
}

} // namespace

bool GCommandManager::addKeyCommand(const char8* category, const char8* name, const UKeyCode& key)
{
    if (isLocked()) return false;
    if (key.isEmpty()) return true;
    if (findKeyCommand(key)) return false;
    insertSorted(keyTable, new GKeyCommand(category, name, key));
    return true;
}

GKeyCommand* GCommandManager::findKeyCommand(const UKeyCode& key) const
{
    const uint32 packed = keyHash(key);
    if (packed == 0) return nullptr;
    for (GKeyCommand* binding : keyTable)
        if (binding->getPackedKey() == packed) return binding;
    return nullptr;
}

bool GCommandManager::removeKeyCommand(const UKeyCode& key)
{
    GKeyCommand* binding = findKeyCommand(key);
    if (!binding) return false;
    keyTable.erase(std::find(keyTable.begin(), keyTable.end(), binding));
    binding->releaseRef();
    return true;
}

bool GCommandManager::findKeyCommands(const char8* category, const char8* name,
                                      std::vector<GKeyCommand*>& out) const
{
    if (!category || !name) return false;
    const GKeyCommand probe(category, name, UKeyCode());
    auto at = std::lower_bound(keyTable.begin(), keyTable.end(), &probe,
                               [](const GKeyCommand* a, const GKeyCommand* b) { return a->compare(b) < 0; });
    bool found = false;
    for (; at != keyTable.end() && (*at)->isEqual(&probe); ++at)
    {
        out.push_back(*at);
        found = true;
    }
    return found;
}

bool GCommandManager::removeKeyCommandsOf(const char8* category, const char8* name)
{
    bool removed = false;
    for (auto it = keyTable.begin(); it != keyTable.end();)
    {
        if ((*it)->isCommand(category, name))
        {
            (*it)->releaseRef();
            it = keyTable.erase(it);
            removed = true;
        }
        else
            ++it;
    }
    return removed;
}

void GCommandManager::clearKeyCommands()
{
    for (std::vector<GKeyCommand*>* list : {&keyTable, &pendingKeys})
    {
        std::vector<GKeyCommand*> gone;
        gone.swap(*list);
        for (GKeyCommand* binding : gone)
            binding->releaseRef();
    }
}

void GCommandManager::resetKeyCommands()
{
    clearKeyCommands();
    // Restoring the program's own bindings is not a new binding: it works
    // while the manager is locked too, or a reset would leave no key at all.
    for (GCommandCategory* category : categories)
        for (GCommand* command : *category)
            for (int32 i = 0; i < command->countKeys(); ++i)
            {
                const UKeyCode key = command->getKey(i);
                if (key.isEmpty() || findKeyCommand(key)) continue;
                insertSorted(keyTable, new GKeyCommand(command->getCategory().text8(),
                                                       command->getName().text8(), key));
            }
}

void GCommandManager::addPendingKeyCommand(GKeyCommand* binding)
{
    if (binding) pendingKeys.push_back(binding);
}

bool GCommandManager::getKeyText(const char8* category, const char8* name, Veltraxon::String& text) const
{
    std::vector<GKeyCommand*> bindings;
    if (!findKeyCommands(category, name, bindings)) return false;
    Veltraxon::String result(u"(");
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        if (i > 0) result.append(u", ");
        Veltraxon::String keyText;
        bindings[i]->getKey().toString(keyText, true);
        result.append(keyText);
    }
    result.append(u")");
    text = result;
    return true;
}

bool GCommandManager::handleKey(const UKeyCode& key)
{
    // A modifier key pressed alone is no command.
    if (key.virtualKey >= UKeyCode::kShiftKey && key.virtualKey <= UKeyCode::kOptionKey) return false;
    GKeyCommand* binding = findKeyCommand(key);
    if (!binding) return false;
    GCommand* command = findCommand(binding->getCategory().c_str(), binding->getName().c_str());
    if (!command) return true;
    return command->execute(static_cast<int32>(key.toInt())) != 0;
}

void GCommandManager::collectMenuBars(std::vector<UMenu*>& bars) const
{
    // The top menus of the controller's bar and of every window's own bar.
    auto addTopMenus = [&bars](UMenuBar* bar)
    {
        for (int32 i = 0; bar && i < bar->countMenus(); ++i)
            bars.push_back(bar->getMenuAt(i));
    };
    addTopMenus(UController::instance().getMenuBar());
    CmLinkedList windows;
    windows.ownership = 0;
    UDesktop::collectWindows("UWindow", windows);
    for (int32 i = 0; i < windows.count(); ++i)
        addTopMenus(static_cast<UWindow*>(windows.at(i))->getMenuBar());
}

template <typename Visit>
void GCommandManager::walkMenuItems(Visit visit) const
{
    std::vector<UMenu*> bars;
    collectMenuBars(bars);
    std::deque<UMenu*> queue(bars.begin(), bars.end());
    while (!queue.empty())
    {
        UMenu* menu = queue.front();
        queue.pop_front();
        for (int32 i = 0; i < menu->getItemCount(); ++i)
        {
            UCommandMenuItem* item = menu->getItem(i);
            if (UMenu* sub = item->getSubMenu())
                queue.push_back(sub);
            else
                visit(*item);
        }
    }
}

namespace
{

// The command an item stands for: its target when that is a command, else
// the command names of an item of a command menu. False for other items.
bool itemCommand(const UCommandMenuItem& item, std::string& category, std::string& name)
{
    if (CmObject* target = item.getTarget())
    {
        if (!target->isA("GCommand")) return false;
        auto* command = static_cast<GCommand*>(target);
        category = command->getCategory().text8();
        name = command->getName().text8();
        return true;
    }
    if (item.getCommandName().isEmpty()) return false;
    category = item.getCommandCategory().text8();
    name = item.getCommandName().text8();
    return true;
}

} // namespace

void GCommandManager::setMenuShortcut(GCommand* command, const UKeyCode& key)
{
    if (!command) return;
    UKeyCode shown = key;
    shown.character = upperLetter(shown.character);
    walkMenuItems(
        [command, shown](UCommandMenuItem& item)
        {
            std::string category;
            std::string name;
            if (item.getTarget() == command || (!item.getTarget() && itemCommand(item, category, name) &&
                                                command->isCommand(category.c_str(), name.c_str())))
                item.setKeyCode(shown.toInt());
        });
}

void GCommandManager::updateMenuShortcuts()
{
    walkMenuItems(
        [this](UCommandMenuItem& item)
        {
            std::string category;
            std::string name;
            if (!itemCommand(item, category, name)) return;
            std::vector<GKeyCommand*> bindings;
            if (!findKeyCommands(category.c_str(), name.c_str(), bindings))
            {
                item.setKeyCode(0);
                return;
            }
            UKeyCode shown = bindings.front()->getKey();
            shown.character = upperLetter(shown.character);
            item.setKeyCode(shown.toInt());
        });
}

// ----- The action manager interfaces ---------------------------------------

tresult GCommandManager::declareCommand(const char8* category, const char8* name)
{
    GCommand* command = addCommand(category, name);
    if (!command) return kResultFalse;
    command->setApplicationCommand(false);
    return kResultOk;
}

tresult GCommandManager::removeCommand(const char8* categoryName, const char8* name)
{
    GCommandCategory* category = findCategory(categoryName);
    if (!category) return kResultOk;
    if (GCommand* command = category->findCommand(name))
    {
        removeKeyCommandsOf(categoryName, name);
        forgetInMacros(command);
        category->removeCommand(command);
        if (std::strcmp(categoryName, kMacroCategory) == 0) updateMacroMenus();
        changedRegistry();
    }
    return kResultOk;
}

tresult GCommandManager::registerCommandHandler(Veltraxon::ICommandHandler* handler)
{
    if (!handler) return kInvalidArgument;
    handlers.push_back(new GPlugCommandHandler(handler));
    return kResultOk;
}

tresult GCommandManager::unregisterCommandHandler(Veltraxon::ICommandHandler* handler)
{
    for (auto it = handlers.begin(); it != handlers.end(); ++it)
    {
        CmObject* member = *it;
        if (member != this && member->isA("GPlugCommandHandler") &&
            static_cast<GPlugCommandHandler*>(member)->getHandler() == handler)
        {
            handlers.erase(it);
            member->releaseRef();
            return kResultOk;
        }
    }
    return kResultFalse;
}

tresult GCommandManager::executeCommand(const char8* category, const char8* name)
{
    if (!category || !name) return kInvalidArgument;
    if (!UController::isMainThread())
    {
        // Only copies of the names travel: the registry may change before the
        // message is delivered, and is never walked from this thread.
        auto* message = new FMessage("ExecuteCommand");
        message->setString8("Category", category);
        message->setString8("Name", name);
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(static_cast<CmObject*>(&instance()), message, false);
        else
            message->releaseRef();
        return kResultOk;
    }
    int32 result = 0;
    if (GCommand* command = findCommand(category, name))
        result = command->execute(0);
    else
        result = GCommand(category, name).execute(0);
    if (result == 1) return kResultOk;
    if (result == -1) return 4;
    return kResultFalse;
}

tresult GCommandManager::canExecuteCommand(const char8* category, const char8* name)
{
    if (!category || !name) return kInvalidArgument;
    bool can = false;
    if (GCommand* command = findCommand(category, name))
        can = command->canExecute(nullptr);
    else
        can = GCommand(category, name).canExecute(nullptr);
    return can ? kResultOk : kResultFalse;
}

tresult GCommandManager::getCategoryName(int32 index, const char8** name)
{
    GCommandCategory* category = getCategoryAt(index);
    if (!category || !name) return kInvalidArgument;
    *name = category->getName().text8();
    return kResultOk;
}

int32 GCommandManager::findCategoryIndex(const char8* name)
{
    if (!name) return -1;
    for (size_t i = 0; i < categories.size(); ++i)
        if (categories[i]->getName() == name) return static_cast<int32>(i);
    return -1;
}

tresult GCommandManager::getCategoryTitle(int32 index, const char8** title)
{
    GCommandCategory* category = getCategoryAt(index);
    if (!category || !title) return kInvalidArgument;
    categoryTitleBuffer() = narrowText(category->getTitle());
    *title = categoryTitleBuffer().c_str();
    return kResultOk;
}

tresult GCommandManager::getCategoryTitleW(int32 index, const char16** title)
{
    GCommandCategory* category = getCategoryAt(index);
    if (!category || !title) return kInvalidArgument;
    *title = category->getTitle().text16();
    return kResultOk;
}

int32 GCommandManager::getCommandCount(int32 categoryIndex)
{
    GCommandCategory* category = getCategoryAt(categoryIndex);
    return category ? category->countCommands() : -1;
}

tresult GCommandManager::getCommandName(int32 categoryIndex, int32 commandIndex, const char8** name)
{
    GCommandCategory* category = getCategoryAt(categoryIndex);
    GCommand* command = category ? category->getCommand(commandIndex) : nullptr;
    if (!command || !name) return kInvalidArgument;
    *name = command->getName().text8();
    return kResultOk;
}

tresult GCommandManager::getCommandTitle(int32 categoryIndex, int32 commandIndex, const char8** title)
{
    GCommandCategory* category = getCategoryAt(categoryIndex);
    GCommand* command = category ? category->getCommand(commandIndex) : nullptr;
    if (!command || !title) return kInvalidArgument;
    commandTitleBuffer() = narrowText(command->getTitle());
    *title = commandTitleBuffer().c_str();
    return kResultOk;
}

tresult GCommandManager::getCommandTitleW(int32 categoryIndex, int32 commandIndex, const char16** title)
{
    GCommandCategory* category = getCategoryAt(categoryIndex);
    GCommand* command = category ? category->getCommand(commandIndex) : nullptr;
    if (!command || !title) return kInvalidArgument;
    *title = command->getTitle().text16();
    return kResultOk;
}

int32 GCommandManager::findCommandIndex(int32 categoryIndex, const char8* name)
{
    GCommandCategory* category = getCategoryAt(categoryIndex);
    if (!category || !name) return kInvalidArgument;
    for (int32 i = 0; i < category->countCommands(); ++i)
        if (category->getCommand(i)->getName() == name) return i;
    return -1;
}

tresult GCommandManager::getLastCommand(const char8** category, const char8** name)
{
    const GCommand& last = GCommand::lastCommand();
    if (last.getCategory().isEmpty() || last.getName().isEmpty()) return kResultFalse;
    if (!category || !name) return kInvalidArgument;
    *category = last.getCategory().text8();
    *name = last.getName().text8();
    return kResultOk;
}
