/*
 * Checks the key bindings of the global GCommandManager: which command a key finds, how several
 * keys of one command are ordered and printed, what a key press does, and which shortcut menu
 * items end up with. The tests share that one manager, so each works in categories of its own,
 * named to a CategoryScope. addKeyCommand binds a key to a name whether or not such a command was
 * added, while addCommandWithKey brings the command along with a default key.
 */
#include "commands/commandtesting.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/menus/umenubar.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using CommandTesting::CategoryScope;
using CommandTesting::RecordingHandler;

constexpr uint8 kCmd = UKeyCode::kCommand;

// The text starts as a marker, so a caller can tell an answer that wrote nothing from one that
// wrote an empty text.
std::u16string keyText(const char8* category, const char8* name, bool* found = nullptr)
{
    Veltraxon::String text(u"untouched");
    const bool answer = GCommandManager::instance().getKeyText(category, name, text);
    if (found) *found = answer;
    return text.text16();
}

TEST(GKeyCommands, AKeyFiresOneCommandAndTheFirstBindingWins)
{
    CategoryScope scope{"Keys"};
    GCommandManager& manager = GCommandManager::instance();
    struct Case
    {
        const char8* name;
        UKeyCode key;
        bool bound;
    };
    // The rows build on each other: each is tried against the bindings made by the rows before it,
    // so their order matters. Command+A from the first row is why the second and third are
    // refused, while the same letter with Shift added counts as a key of its own.
    const Case cases[] = {
        {"Select All", {u'a', 0, kCmd}, true},
        {"Other", {u'A', 0, kCmd}, false}, // the case does not matter
        {"Other", {0, 145, kCmd}, false},  // nor a letter given as its virtual key
        {"Digit", {u'1', 0, 0}, true},
        {"Pad Digit", {0, 129, 0}, false}, // the digit 1 as its virtual key
        {"Keypad", {0, 25, 0}, true},      // keypad 1 is another key
        {"Other", {u'a', 0, kCmd | UKeyCode::kShift}, true},
        {"Nothing", {0, 0, 0}, true}, // the empty key binds nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager.addKeyCommand("Keys", c.name, c.key), c.bound) << c.name;
    // Lookup treats both spellings of a key alike, just as binding does: virtual key 145 finds the
    // command that was bound with the letter a.
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(0, 145, kCmd))->getName(), "Select All");
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(0, 129, 0))->getName(), "Digit");
    EXPECT_EQ(manager.findKeyCommand(UKeyCode()), nullptr);
    std::vector<GKeyCommand*> nothing;
    EXPECT_FALSE(manager.findKeyCommands("Keys", "Nothing", nothing));
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(u'a', 0, kCmd))->getKey().character, u'a')
        << "kept in lower case";
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(u'A', 0, kCmd | 1))->getKey().character, u'a');
}

TEST(GKeyCommands, BindingsOfACommandStayInTheOrderTheyCame)
{
    CategoryScope scope{"Order", "Order2"};
    GCommandManager& manager = GCommandManager::instance();
    // B gets the keys 40, 43 and 44, with bindings of two other commands added in between. Its
    // list must skip those and keep the rest in order; as text the three read F1, F4 and F5.
    manager.addKeyCommand("Order", "B", UKeyCode(0, 40, 0));
    manager.addKeyCommand("Order2", "A", UKeyCode(0, 41, 0));
    manager.addKeyCommand("Order", "A", UKeyCode(0, 42, 0));
    manager.addKeyCommand("Order", "B", UKeyCode(0, 43, 0));
    manager.addKeyCommand("Order", "B", UKeyCode(0, 44, 0));
    std::vector<GKeyCommand*> bindings;
    ASSERT_TRUE(manager.findKeyCommands("Order", "B", bindings));
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings[0]->getKey().virtualKey, 40);
    EXPECT_EQ(bindings[1]->getKey().virtualKey, 43);
    EXPECT_EQ(bindings[2]->getKey().virtualKey, 44);
    EXPECT_EQ(keyText("Order", "B"), u"(F1, F4, F5)");

    EXPECT_TRUE(manager.removeKeyCommand(UKeyCode(0, 43, 0)));
    EXPECT_FALSE(manager.removeKeyCommand(UKeyCode(0, 43, 0)));
    EXPECT_EQ(keyText("Order", "B"), u"(F1, F5)");
    EXPECT_TRUE(manager.removeKeyCommandsOf("Order", "B"));
    EXPECT_FALSE(manager.removeKeyCommandsOf("Order", "B"));
    // Starts as true, so the false below must come from getKeyText, which also leaves the passed
    // text alone when the command has no key.
    bool found = true;
    EXPECT_EQ(keyText("Order", "B", &found), u"untouched");
    EXPECT_FALSE(found);
    EXPECT_NE(manager.findKeyCommand(UKeyCode(0, 42, 0)), nullptr);
}

TEST(GKeyCommands, KeyTextsShowTheDisplayForm)
{
    CategoryScope scope{"Texts"};
    GCommandManager& manager = GCommandManager::instance();
    manager.addCommandWithKey("Texts", "Save", UKeyCode(u's', 0, kCmd));
    manager.addCommandWithKey("Texts", "Save", UKeyCode(u's', 0, kCmd | UKeyCode::kOption));
    EXPECT_EQ(keyText("Texts", "Save"), u"(Ctrl+S, Ctrl+Alt+S)");
    EXPECT_EQ(GCommandManager::keyHash(UKeyCode(u's', 0, kCmd)), 77791232u);
}

TEST(GKeyCommands, AKeyPressFiresTheBoundCommandWithTheKeyAsPressed)
{
    CategoryScope scope{"Press"};
    RecordingHandler handler("Press");
    GCommandManager& manager = GCommandManager::instance();
    manager.addCommandWithKey("Press", "Save", UKeyCode(u'S', 0, kCmd));
    // This key is bound to a real command, so the false below shows that a modifier pressed alone
    // fires nothing even when a binding exists for it.
    manager.addCommandWithKey("Press", "Command Key", UKeyCode(0, UKeyCode::kCommandKey, 0));
    // This is a binding only, with no command added under the name. Its key press counts as
    // handled, yet the number of interpreted commands stays at 1.
    manager.addKeyCommand("Press", "Gone", UKeyCode(u'g', 0, kCmd));

    EXPECT_TRUE(manager.handleKey(UKeyCode(u's', 0, kCmd)));
    ASSERT_EQ(handler.countInterpreted(), 1);
    EXPECT_EQ(handler.asked[0].name, "Save");
    EXPECT_EQ(handler.asked[0].keyCommand, 0x04000073) << "the key as pressed, not normalized";

    EXPECT_FALSE(manager.handleKey(UKeyCode(0, UKeyCode::kCommandKey, 0))) << "a modifier alone";
    for (uint8 modifierKey : {54, 56})
        EXPECT_FALSE(manager.handleKey(UKeyCode(0, modifierKey, 0)));
    EXPECT_FALSE(manager.handleKey(UKeyCode(u'q', 0, kCmd))) << "not bound";
    EXPECT_TRUE(manager.handleKey(UKeyCode(u'g', 0, kCmd))) << "bound to no command: swallowed";
    EXPECT_EQ(handler.countInterpreted(), 1);

    handler.answer = 0;
    EXPECT_FALSE(manager.handleKey(UKeyCode(u's', 0, kCmd))) << "nobody interpreted it";
}

TEST(GKeyCommands, PendingBindingsWaitForTheirCommandAndResetRestoresTheDefaults)
{
    CategoryScope scope{"Pending"};
    GCommandManager& manager = GCommandManager::instance();
    manager.addPendingKeyCommand(new GKeyCommand("Pending", "Later", UKeyCode(0, 45, 0)));
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(0, 45, 0)), nullptr);
    manager.addCommand("Pending", "Later");
    ASSERT_NE(manager.findKeyCommand(UKeyCode(0, 45, 0)), nullptr) << "bound when the command came";

    manager.addCommandWithKey("Pending", "Default", UKeyCode(0, 46, 0));
    // Swaps the default key 46 for 47, so the reset has one binding to drop and one to bring back.
    manager.removeKeyCommand(UKeyCode(0, 46, 0));
    manager.addKeyCommand("Pending", "Default", UKeyCode(0, 47, 0));
    const int32 pendingBefore = manager.countPendingKeyCommands();
    manager.setLocked(true);
    manager.resetKeyCommands();
    manager.setLocked(false);
    EXPECT_EQ(manager.countPendingKeyCommands(), 0) << "pending bindings go too";
    EXPECT_GT(pendingBefore, 0);
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(0, 45, 0)), nullptr) << "a loaded binding is no default";
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(0, 47, 0)), nullptr);
    ASSERT_NE(manager.findKeyCommand(UKeyCode(0, 46, 0)), nullptr) << "restored, even while locked";
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(0, 46, 0))->getName(), "Default");

    // A default key another command took first stays with that one.
    manager.addCommandWithKey("Pending", "Rival", UKeyCode(0, 46, 0));
    // The refused key is still counted on the rival command itself, while the lookup goes on
    // answering Default: a command's own keys and the bindings in force are kept apart.
    EXPECT_EQ(manager.findCommand("Pending", "Rival")->countKeys(), 1);
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(0, 46, 0))->getName(), "Default");
}

// A menu bar with one menu and a sub-menu, holding items of the command.
struct MenuFixture
{
    // The command sits in the menus twice, once as an item's target and once by category and name,
    // because shortcuts have to reach both kinds. The foreign item has another target and a key
    // code that updates must leave alone.
    explicit MenuFixture(GCommand* command)
    {
        bar = new UMenuBar;
        auto* edit = new UMenu(u"Edit");
        targetItem = edit->addCommandItem(u"Save", 0, command);
        auto* more = new UMenu(u"More");
        namedItem = more->addCommand(command->getCategory().text8(), command->getName().text8());
        foreignItem = more->addCommandItem(u"Foreign", 0, &foreignTarget);
        foreignItem->setKeyCode(0x04000078);
        edit->addItem(more);
        bar->addMenu(edit);
    }
    ~MenuFixture() { bar->releaseRef(); }

    UMenuBar* bar;
    UCommandMenuItem* targetItem;
    UCommandMenuItem* namedItem;
    UCommandMenuItem* foreignItem;
    CmObject foreignTarget;
};

TEST(GKeyCommands, MenusShowTheFirstBindingOfEachCommand)
{
    CategoryScope scope{"Shortcuts"};
    GCommandManager& manager = GCommandManager::instance();
    GCommand* command = manager.addCommandWithKey("Shortcuts", "Save", UKeyCode(u's', 0, kCmd));
    manager.addCommandWithKey("Shortcuts", "Save", UKeyCode(0, 40, 0));
    MenuFixture application(command);
    MenuFixture windowMenus(command);
    UController::instance().setMenuBar(application.bar);
    auto* window = new UWindow(URect{0, 0, 100, 100}, u"With Menus");
    window->setMenuBar(windowMenus.bar);
    UDesktop::addWindow(window);

    manager.updateMenuShortcuts();
    // The binding was made with a small s, but menu items get the capital letter.
    const uint32 first = UKeyCode(u'S', 0, kCmd).toInt();
    for (MenuFixture* menus : {&application, &windowMenus})
    {
        EXPECT_EQ(menus->targetItem->getKeyCode(), first);
        EXPECT_EQ(menus->namedItem->getKeyCode(), first);
        EXPECT_EQ(menus->foreignItem->getKeyCode(), 0x04000078u) << "not a command's item";
    }
    manager.removeKeyCommand(UKeyCode(u's', 0, kCmd));
    manager.updateMenuShortcuts();
    EXPECT_EQ(windowMenus.targetItem->getKeyCode(), UKeyCode(0, 40, 0).toInt());
    manager.removeKeyCommandsOf("Shortcuts", "Save");
    manager.updateMenuShortcuts();
    EXPECT_EQ(application.namedItem->getKeyCode(), 0u);

    // This reaches both menu bars without a call to updateMenuShortcuts, and although the command
    // has no binding left at this point.
    manager.setMenuShortcut(command, UKeyCode(u'k', 0, kCmd));
    EXPECT_EQ(application.targetItem->getKeyCode(), UKeyCode(u'K', 0, kCmd).toInt());
    EXPECT_EQ(windowMenus.namedItem->getKeyCode(), UKeyCode(u'K', 0, kCmd).toInt());
    EXPECT_EQ(windowMenus.foreignItem->getKeyCode(), 0x04000078u);

    // The desktop and the controller outlive the test, so the window and the menu bar are taken
    // from them before the two fixtures release their bars.
    UDesktop::removeWindow(window);
    UController::instance().setMenuBar(nullptr);
}

} // namespace
