#include "gui/commands/gcommand.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"

#include <algorithm>
#include <cstring>

CM_IMPLEMENT_CLASS(GCommand, CmObject, 1);
CM_IMPLEMENT_CLASS(GCommandCategory, CmObject, 1);

namespace
{

Veltraxon::String text8(const char8* text)
{
    return Veltraxon::String(text ? text : "");
}

Veltraxon::String translatedName(const char8* name)
{
    Veltraxon::String wide(name ? name : "");
    wide.toWideString();
    return Veltraxon::String(UTranslator::global()->translate(wide.text16()));
}

// The commands of the framework's default menus: they can never be disabled.
struct StandardCommand
{
    const char8* category;
    const char8* name;
};
constexpr StandardCommand kStandardCommands[] = {
    {"File", "PageSetup"},   {"File", "Print"},        {"File", "Close"},   {"File", "New"},
    {"File", "Open"},        {"File", "Save"},         {"File", "Save As"}, {"File", "Revert"},
    {"File", "Preferences"}, {"File", "Key Commands"}, {"File", "Quit"},    {"Edit", "Undo"},
    {"Edit", "Redo"},        {"Edit", "Cut"},          {"Edit", "Copy"},    {"Edit", "Paste"}};

} // namespace

GCommand::GCommand() : category(""), name(""), title(u"") {}

GCommand::GCommand(const char8* categoryText, const char8* nameText, const char16* titleText)
    : category(text8(categoryText)), name(text8(nameText)),
      title(titleText ? Veltraxon::String(titleText) : translatedName(nameText))
{
}

GCommand::GCommand(const char8* categoryText, const char8* nameText, const UKeyCode& key)
    : GCommand(categoryText, nameText, static_cast<const char16*>(nullptr))
{
    if (!key.isEmpty()) keys.push_back(key);
}

bool GCommand::isCommand(const char8* categoryText, const char8* nameText) const
{
    return categoryText && nameText && category == categoryText && name == nameText;
}

UKeyCode GCommand::getKey(int32 index) const
{
    if (index < 0 || index >= countKeys()) return UKeyCode();
    return keys[static_cast<size_t>(index)];
}

void GCommand::setEnabled(bool state)
{
    if (isApplicationCommand() && !state)
        flags &= ~kEnabled;
    else
        flags |= kEnabled;
}

void GCommand::setApplicationCommand(bool state)
{
    flags = state ? (flags | kApplicationCommand) : (flags & ~kApplicationCommand);
}

bool GCommand::isApplicationCommand() const
{
    if (!(flags & kApplicationCommand)) return false;
    for (const StandardCommand& standard : kStandardCommands)
        if (isCommand(standard.category, standard.name)) return false;
    return true;
}

GCommand& GCommand::lastCommand()
{
    static GCommand record;
    return record;
}

void GCommand::assign(const GCommand& other)
{
    if (&other == this) return;
    category = other.category;
    name = other.name;
    title = other.title;
    keys = other.keys;
    flags = other.flags;
}

int32 GCommand::execute(int32 keyCode)
{
    if (!(category == "File") && !(name == "Key Commands")) lastCommand().assign(*this);
    if (!isEnabled()) return -1;

    auto* action = new GAction(category.text8(), name.text8());
    if (title.isEmpty())
    {
        Veltraxon::String wide(name);
        wide.toWideString();
        action->setTitle(wide.text16());
    }
    else
        action->setTitle(title.text16());
    if (keyCode != 0)
    {
        action->setInt("KeyCommand", keyCode);
        action->setFromKey(true);
    }

    if (UController::instance().isInIdle())
    {
        auto* message = new FMessage("PerformAction");
        message->setObject("Action", action, 1);
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(static_cast<CmObject*>(&GCommandManager::instance()), message, false);
        else
            message->releaseRef();
        return 1;
    }
    const int32 answer = GCommandManager::instance().interpret(action);
    action->releaseRef();
    return answer;
}

bool GCommand::canExecute(FMessage* message)
{
    auto* action = new GAction(category.text8(), name.text8());
    if (message)
        if (CmObject* item = message->getObject("MenuItem"))
            action->setObject("CommandMenuItem", item, false);
    const bool answer = GCommandManager::instance().canInterpret(action);
    action->releaseRef();
    return answer;
}

bool GCommand::notify(FMessage& message)
{
    if (message.isMessage("MenuSelect"))
    {
        execute(0);
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("MenuCanSelect"))
        return GCommandManager::answer(message, canExecute(&message) ? 1 : -1);
    return false;
}

void GCommand::update(CmObject* sender, int32 code)
{
    // Only a change counts: a value that goes (code 2) while non-zero must not
    // fire its command.
    if (code != 1 || !sender || !sender->isA("UValue")) return;
    if (static_cast<UValue*>(sender)->getValue() != 0) execute(0);
}

// ---------------------------------------------------------------------------

GCommandCategory::GCommandCategory(const char8* nameText)
    : name(text8(nameText)), title(translatedName(nameText))
{
}

GCommandCategory::GCommandCategory(const GCommandCategory& other)
    : CmObject(other), name(other.name), title(other.title), commands(other.commands)
{
    for (GCommand* command : commands)
        command->retain();
}

GCommandCategory::~GCommandCategory()
{
    removeAll();
}

GCommand* GCommandCategory::getCommand(int32 index) const
{
    if (index < 0 || index >= countCommands()) return nullptr;
    return commands[static_cast<size_t>(index)];
}

GCommand* GCommandCategory::findCommand(const char8* commandName) const
{
    if (!commandName) return nullptr;
    for (GCommand* command : commands)
        if (command->getName() == commandName) return command;
    return nullptr;
}

void GCommandCategory::addCommand(GCommand* command)
{
    if (command) commands.push_back(command);
}

bool GCommandCategory::removeCommand(GCommand* command)
{
    auto found = std::find(commands.begin(), commands.end(), command);
    if (found == commands.end()) return false;
    commands.erase(found);
    command->releaseRef();
    return true;
}

void GCommandCategory::removeAll()
{
    std::vector<GCommand*> gone;
    gone.swap(commands);
    for (GCommand* command : gone)
        command->releaseRef();
}
