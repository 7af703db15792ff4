/*
 * Fires commands through the global manager and checks who is asked, what answer comes back and
 * which firing is remembered as the last. Several tests put a RecordingHandler for one category
 * into the manager's chain; execute() passes the command on as a GAction, and the handler's answer
 * returns as its result. The chain, the last command and the controller are shared by the whole
 * process, so handlers leave again by destructor or by hand. Where a firing or a value change may
 * be deferred, UController's idle() has to run before the counts are read.
 */
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "commands/commandtesting.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/menus/umenu.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using CommandTesting::CategoryScope;
using CommandTesting::RecordingHandler;

// Joins category and name, as in "Transport/Start", so that one comparison covers both.
std::string lastFired()
{
    const GCommand& last = GCommand::lastCommand();
    return std::string(last.getCategory().text8()) + "/" + last.getName().text8();
}

TEST(GCommand, EveryFiringButFileCommandsAndKeyCommandsIsRecordedAsTheLast)
{
    RecordingHandler handler("Transport");
    // The last command outlives a test, so an empty one is assigned first; getLastCommand() then
    // answers 1 whatever ran earlier.
    GCommand::lastCommand().assign(GCommand());
    const char8* category = nullptr;
    const char8* name = nullptr;
    EXPECT_EQ(GCommandManager::instance().getLastCommand(&category, &name), 1) << "nothing fired yet";

    GCommand("Transport", "Start").execute();
    EXPECT_EQ(lastFired(), "Transport/Start");
    struct Case
    {
        const char8* category;
        const char8* name;
        bool recorded;
    };
    // The rows run in order and build on each other. The three unrecorded firings must leave
    // Transport/Start standing; Edit/Key Commands is exempt by its name, since Edit/Copy is
    // recorded. The last row has to be a recorded one, as getLastCommand() is checked against
    // Edit/Copy below.
    const Case cases[] = {
        {"File", "Save", false},     {"File", "Anything", false}, {"Edit", "Key Commands", false},
        {"Transport", "Stop", true}, {"Edit", "Copy", true},
    };
    for (const Case& c : cases)
    {
        const std::string before = lastFired();
        GCommand(c.category, c.name).execute();
        EXPECT_EQ(lastFired(), c.recorded ? std::string(c.category) + "/" + c.name : before) << c.name;
    }

    ASSERT_EQ(GCommandManager::instance().getLastCommand(&category, &name), 0);
    EXPECT_STREQ(category, "Edit");
    EXPECT_STREQ(name, "Copy");
    // A null category pointer gives 2 even though a last command exists.
    EXPECT_EQ(GCommandManager::instance().getLastCommand(nullptr, &name), 2);
}

// The handler's answer must come out of execute() unchanged, including -1 and a number above 1.
TEST(GCommand, FiringAsksTheChainWithAnActionOfTheCommand)
{
    RecordingHandler handler("Audio");
    GCommand command("Audio", "Bounce", u"Bounce Selection");
    struct Case
    {
        int32 handlerAnswer;
        int32 result;
    };
    for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{-1, -1}, Case{2, 2}})
    {
        handler.answer = c.handlerAnswer;
        EXPECT_EQ(command.execute(), c.result) << c.handlerAnswer;
    }
    // A firing answered with 0 counts too, as the handler records before it answers.
    ASSERT_EQ(handler.countInterpreted(), 4);
    EXPECT_EQ(handler.asked[0].name, "Bounce");
    EXPECT_EQ(handler.asked[0].keyCommand, 0) << "no key fired it";

    handler.answer = 1;
    // The key code travels in the action's "KeyCommand" entry, from which the handler reads it
    // back.
    EXPECT_EQ(command.execute(0x04000062), 1);
    EXPECT_EQ(handler.asked.back().keyCommand, 0x04000062);

    // Disabled: refused before anybody is asked, yet recorded as the last.
    command.setEnabled(false);
    // A refusal by the chain also gives -1, so only the unchanged number of entries proves that
    // the handler was not asked.
    const size_t asked = handler.asked.size();
    EXPECT_EQ(command.execute(), -1);
    EXPECT_EQ(handler.asked.size(), asked);
    EXPECT_EQ(lastFired(), "Audio/Bounce");
}

TEST(GCommand, TheActionCarriesTheTitleAndAKeyMark)
{
    // Reads the title and the key mark from the action, as RecordingHandler keeps neither.
    struct TitleCatcher : CmObject
    {
        bool notify(FMessage& message) override
        {
            auto* action = static_cast<GAction*>(message.getObject("Action"));
            if (!message.isMessage("Interpret") || !action || !(action->getCategory() == "Titles"))
                return false;
            title = action->getTitle().text16();
            fromKey = action->isFromKey();
            return true;
        }
        std::u16string title;
        bool fromKey = false;
    } catcher;
    // Nothing removes this local object by itself, so the removeHandler() at the end must stay
    // paired with this call.
    GCommandManager::instance().addHandler(&catcher);
    GCommand("Titles", "Plain", u"Shown Title").execute(0x04000061);
    EXPECT_EQ(catcher.title, u"Shown Title");
    EXPECT_TRUE(catcher.fromKey);
    // Fired without a key, so fromKey, true from the firing before, has to turn false again.
    GCommand("Titles", "Nameless", u"").execute();
    EXPECT_EQ(catcher.title, u"Nameless") << "an empty title gives the name";
    EXPECT_FALSE(catcher.fromKey);
    GCommandManager::instance().removeHandler(&catcher);
}

// Each check builds a new command, and the first runs before the test adds a translation, so it
// gets the bare name.
TEST(GCommand, ATitlelessCommandShowsItsTranslatedName)
{
    EXPECT_EQ(GCommand("Transport", "Locate Start").getTitle(), u"Locate Start");
    QuivraTesting::ScopedTranslation translation;
    translation.add(u"Locate Start", u"Zum Anfang");
    EXPECT_EQ(GCommand("Transport", "Locate Start").getTitle(), u"Zum Anfang");
    // A command built with a key instead of a title falls back to the translated name in the same
    // way.
    EXPECT_EQ(GCommand("Transport", "Locate Start", UKeyCode(0, 10, 0)).getTitle(), u"Zum Anfang");
}

// A command that is no application command ignores setEnabled(false). That holds for the pairs in
// the table and for what declareCommand() has touched, while addCommand() alone makes one that can
// be disabled.
TEST(GCommand, StandardAndPlugInCommandsCannotBeDisabled)
{
    const char8* standard[][2] = {
        {"File", "PageSetup"},   {"File", "Print"},        {"File", "Close"},   {"File", "New"},
        {"File", "Open"},        {"File", "Save"},         {"File", "Save As"}, {"File", "Revert"},
        {"File", "Preferences"}, {"File", "Key Commands"}, {"File", "Quit"},    {"Edit", "Undo"},
        {"Edit", "Redo"},        {"Edit", "Cut"},          {"Edit", "Copy"},    {"Edit", "Paste"}};
    for (const auto& row : standard)
    {
        GCommand command(row[0], row[1]);
        EXPECT_FALSE(command.isApplicationCommand()) << row[1];
        command.setEnabled(false);
        EXPECT_TRUE(command.isEnabled()) << row[1];
    }
    // The same names in another category are ordinary commands.
    GCommand other("Project", "Save");
    other.setEnabled(false);
    EXPECT_FALSE(other.isEnabled());
    other.setEnabled(true);
    EXPECT_TRUE(other.isEnabled());

    CategoryScope scope{"PlugCommands"};
    GCommandManager& manager = GCommandManager::instance();
    GCommand* declared = manager.addCommand("PlugCommands", "Freeze");
    ASSERT_NE(declared, nullptr);
    declared->setEnabled(false);
    ASSERT_FALSE(declared->isEnabled());
    // Switched on again, as the setEnabled(false) after declareCommand() would otherwise have
    // nothing to change.
    declared->setEnabled(true);
    // Declaring it for a plug-in makes it the plug-in's: no longer disabled.
    EXPECT_EQ(manager.declareCommand("PlugCommands", "Freeze"), 0);
    // Declaring reuses the command already registered, so the pointer from addCommand() still
    // refers to it.
    EXPECT_EQ(manager.findCommand("PlugCommands", "Freeze"), declared);
    declared->setEnabled(false);
    EXPECT_TRUE(declared->isEnabled());
    EXPECT_EQ(manager.declareCommand("PlugCommands", "Thaw"), 0);
    EXPECT_FALSE(manager.findCommand("PlugCommands", "Thaw")->isApplicationCommand());
}

// MenuSelect fires the command and answers 1 whatever the chain said. MenuCanSelect asks with
// "CanInterpret" and turns the chain's 0 into -1, while a 1 stays 1. A message outside this
// protocol, such as "Idle", gets 0.
TEST(GCommand, AnswersTheMenuProtocol)
{
    RecordingHandler handler("Menus", 0);
    GCommand command("Menus", "Entry");
    FMessage select("MenuSelect");
    EXPECT_EQ(GCommandManager::ask(&command, select), 1) << "even though nobody interpreted it";
    EXPECT_EQ(handler.countInterpreted(), 1);

    UCommandMenuItem item(u"Entry", 0, &command);
    FMessage canSelect("MenuCanSelect");
    // Sent along in the message, the item reaches the handler as the action's "CommandMenuItem".
    canSelect.setObject("MenuItem", &item, 0);
    EXPECT_EQ(GCommandManager::ask(&command, canSelect), -1);
    handler.answer = 1;
    EXPECT_EQ(GCommandManager::ask(&command, canSelect), 1);
    EXPECT_EQ(handler.asked.back().message, "CanInterpret");
    EXPECT_EQ(handler.asked.back().menuItem, &item) << "the interpreter may adjust the item";
    FMessage other("Idle");
    EXPECT_EQ(GCommandManager::ask(&command, other), 0);
}

TEST(GCommand, AControlledValueFiresItWhenChangedToNonZero)
{
    RecordingHandler handler("Buttons");
    GCommand command("Buttons", "Press");
    auto* value = new UValue;
    // As the value's formatter, the command hears of its changes and fires on those that leave it
    // non-zero.
    value->setFormatter(&command, 0, false);
    value->setValueAndUpdate(1);
    // An update that was put off is delivered here, before the count is read.
    UController::instance().idle();
    EXPECT_EQ(handler.countInterpreted(), 1);
    value->setValueAndUpdate(0);
    UController::instance().idle();
    EXPECT_EQ(handler.countInterpreted(), 1) << "0 does not fire";

    // A value that goes while it is on must not fire its command.
    value->setValueAndUpdate(1);
    UController::instance().idle();
    ASSERT_EQ(handler.countInterpreted(), 2);
    // Code 2 arrives while the value still stands at 1, so it is the code, not the value, that
    // must keep the command quiet.
    command.update(value, 2);
    UController::instance().idle();
    EXPECT_EQ(handler.countInterpreted(), 2);
    // The command is a local object, so the value is detached from it before the test gives the
    // value up.
    value->setFormatter(nullptr, 0, false);
    value->releaseRef();
    // Objects other than values never fire it.
    CmObject stranger;
    command.update(&stranger, 1);
    EXPECT_EQ(handler.countInterpreted(), 2);
}

// Inside an idle pass execute() answers 1 at once, before the handler has been asked; the same
// idle() call performs the firing later.
TEST(GCommand, FiredDuringTheIdlePassItIsPerformedAtTheNextDelivery)
{
    RecordingHandler handler("Idle");
    // Fires one command from within the pass. `fired` keeps a later pass from repeating it, and
    // the handler's entries are counted right after execute() returns.
    struct Firing : CmObject
    {
        bool notify(FMessage& message) override
        {
            if (!message.isMessage("Idle") || fired) return false;
            fired = true;
            answer = GCommand("Idle", "Later").execute();
            askedDuringPass = recorder->asked.size();
            return true;
        }
        RecordingHandler* recorder = nullptr;
        bool fired = false;
        int32 answer = 0;
        // 99 tells "never called" from "called, and nothing asked yet", which is 0.
        size_t askedDuringPass = 99;
    } client;
    client.recorder = &handler;
    UController::instance().addIdleClient(&client);
    EXPECT_FALSE(UController::instance().isInIdle());
    UController::instance().idle();
    UController::instance().removeIdleClient(&client);
    EXPECT_EQ(client.answer, 1);
    EXPECT_EQ(client.askedDuringPass, 0u) << "not performed inside the pass";
    EXPECT_EQ(handler.countInterpreted(), 1) << "performed once by the pass's delivery";
    // A further pass must not perform the same firing twice.
    UController::instance().idle();
    EXPECT_EQ(handler.countInterpreted(), 1);
}

// The menu item takes its enabled state from the registered command; a name the manager does not
// know still gives an enabled item.
TEST(GCommand, ADisabledCommandMakesADisabledMenuItem)
{
    CategoryScope scope{"MenuItems"};
    GCommandManager& manager = GCommandManager::instance();
    manager.addCommand("MenuItems", "On");
    manager.addCommand("MenuItems", "Off")->setEnabled(false);
    UMenu menu(u"Items");
    EXPECT_TRUE(menu.addCommand("MenuItems", "On")->isEnabled());
    EXPECT_FALSE(menu.addCommand("MenuItems", "Off")->isEnabled());
    EXPECT_TRUE(menu.addCommand("MenuItems", "Unknown")->isEnabled());
}

TEST(GCommandCategory, KeepsItsCommandsInOrderAndCopiesShareThem)
{
    auto* category = new GCommandCategory("Window");
    EXPECT_EQ(category->getTitle(), u"Window");
    auto* first = new GCommand("Window", "Tile");
    // The category takes over the caller's reference: after clone() the count is 2, one for each
    // category and none for the test.
    category->addCommand(first);
    category->addCommand(new GCommand("Window", "Cascade"));
    EXPECT_EQ(category->getCommand(1)->getName(), "Cascade");
    EXPECT_EQ(category->getCommand(2), nullptr);
    EXPECT_EQ(category->findCommand("Tile"), first);

    auto* copy = static_cast<GCommandCategory*>(category->clone());
    EXPECT_EQ(first->getRefCount(), 2);
    // From here `first` lives only through the copy.
    category->releaseRef();
    EXPECT_EQ(first->getRefCount(), 1) << "the copy's own reference";
    EXPECT_EQ(copy->getCommand(0), first);
    EXPECT_EQ(copy->getName(), "Window");
    EXPECT_TRUE(copy->removeCommand(first));
    EXPECT_FALSE(copy->removeCommand(first));
    copy->releaseRef();
}

TEST(GCommand, CopiesKeepTextsKeysAndFlags)
{
    GCommand command("Edit", "Select All", UKeyCode(u'a', 0, 4));
    // Follows the constructor's key, so it becomes key 1. Indexes outside 0 to 1 give an empty
    // key, not an error.
    command.addKey(UKeyCode(0, 22, 4));
    EXPECT_EQ(command.countKeys(), 2);
    EXPECT_TRUE(GCommand("Edit", "None", UKeyCode()).countKeys() == 0) << "the empty key is no default key";
    auto* copy = static_cast<GCommand*>(command.clone());
    EXPECT_EQ(copy->getCategory(), "Edit");
    EXPECT_EQ(copy->getTitle(), u"Select All");
    EXPECT_EQ(copy->getKey(1).virtualKey, 22);
    EXPECT_TRUE(copy->getKey(2).isEmpty());
    EXPECT_TRUE(copy->getKey(-1).isEmpty());
    EXPECT_EQ(copy->getFlags(), command.getFlags());
    copy->releaseRef();
    EXPECT_STREQ(command.className(), "GCommand");
    EXPECT_TRUE(command.isA("CmObject"));
}

} // namespace
