// Every command of the key command table has a way in: the program runs on a
// headless display, and each command the command manager knows must be
// reached by a default key, an item of the project window's menu bar (its
// sub-menus too), an item of a context menu of the window's views, or one of
// the window's buttons. What no way reaches yet is listed, with the issue that
// adds it, in docs/architecture.md ("Commands without a way in"); the test
// reads that list, so that a command nobody can reach cannot appear unnoticed
// and one that gets its way in leaves the list.

#include "app/projectwindow/parrangecontroller.h"
#include "app/ptesselapplication.h"
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "editors/tracklist/ptrackcontrollist.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/controller/ucontroller.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/urect.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/childprocess.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Named: the test programs compile files together.
namespace CommandsReachedTest
{

std::string reachText(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toWideString();
    return utf8Of(copy);
}

// "Category/Name" of every command item of the menu and its sub-menus.
void reachMenuCommands(const UMenu& menu, std::set<std::string>& out)
{
    for (int32 i = 0; i < menu.getItemCount(); ++i)
    {
        UCommandMenuItem* item = menu.getItem(i);
        if (!item || item->isSeparator()) continue;
        if (UMenu* sub = item->getSubMenu())
            reachMenuCommands(*sub, out);
        else if (!item->getCommandCategory().isEmpty())
            out.insert(reachText(item->getCommandCategory()) + "/" + reachText(item->getCommandName()));
    }
}

// The context menu the views at the window's point assemble, as a right
// click there has it assembled: the deepest view first, then its parents.
void reachContextMenu(UWindow& window, const Veltraxon::Point& where, std::set<std::string>& out)
{
    UView* view = window.findViewAt(where, true);
    auto* menu = new UMenu(nullptr);
    FMessage message("ContextMenu");
    message.setObject("Menu", menu, 0);
    message.setObject("BaseView", view, 0);
    message.setObject("Window", &window, 0);
    Veltraxon::Point global = where;
    window.localToGlobal(global);
    for (UView* current = view; current; current = current->getParent())
    {
        auto* local = new UPoint(global.x, global.y);
        current->globalToLocal(*local);
        message.setObject("Where", local, 1);
        const int32 answer = GCommandManager::ask(current, message);
        if (answer == 1 || answer == -1) break;
    }
    message.setObject("Where", nullptr, 0);
    reachMenuCommands(*menu, out);
    menu->releaseRef();
}

// Every command the manager knows, "Category/Name" in the table's order.
std::vector<std::string> reachTable()
{
    std::vector<std::string> all;
    GCommandManager& manager = GCommandManager::instance();
    for (int32 c = 0; c < manager.countCategories(); ++c)
        if (GCommandCategory* category = manager.getCategoryAt(c))
            for (GCommand* command : *category)
                all.push_back(reachText(category->getName()) + "/" + reachText(command->getName()));
    return all;
}

// What the program reaches, seen from inside it once its window is up.
struct Reached
{
    std::vector<std::string> commands; // every command, in the table's order
    std::set<std::string> keys;
    std::set<std::string> menus;
    std::set<std::string> contextMenus;
    bool window = false;
};
Reached gReached;

class ReachApplication : public PTesselApplication
{
public:
    void startUp() override
    {
        PTesselApplication::startUp();
        look();
        UController::instance().setQuitRequested(true);
    }

private:
    void look()
    {
        GCommandManager& manager = GCommandManager::instance();
        gReached.commands = reachTable();
        for (const std::string& command : gReached.commands)
        {
            const size_t slash = command.find('/');
            std::vector<GKeyCommand*> keys;
            if (manager.findKeyCommands(command.substr(0, slash).c_str(), command.substr(slash + 1).c_str(),
                                        keys) &&
                !keys.empty())
                gReached.keys.insert(command);
        }
        UWindow* window = getFirstWindow();
        gReached.window = window != nullptr;
        if (!window) return;
        if (UMenuBar* bar = window->getMenuBar())
            for (int32 i = 0; i < bar->countMenus(); ++i)
                if (UMenu* menu = bar->getMenuAt(i)) reachMenuCommands(*menu, gReached.menus);

        // Tracks of the kinds the header column offers, so that its rows and
        // the event area's rows have their menus.
        PArrangeController* controller = PArrangeController::fromWindow(window);
        for (const char* kind : {"Audio", "MIDI", "Instrument"})
        {
            GAction action("AddTrack", kind);
            FMessage add("Interpret");
            add.setObject("Action", &action, 0);
            if (controller) GCommandManager::ask(controller, add);
        }
        UController::instance().idle();
        for (const char* className : {"PTrackControlList", "PTrackViewList"})
        {
            CmArray views(2, 2);
            views.ownership = 0;
            window->findViewsOfClass(className, views, true);
            for (int32 v = 0; v < views.count(); ++v)
            {
                auto* view = static_cast<UView*>(views.at(v));
                const URect frame = view->getFrameRect();
                // On the first row and below the last.
                for (int32 y : {10, frame.getHeight() - 4})
                {
                    Veltraxon::Point where(frame.getWidth() / 2, y);
                    view->toWindowCoords(where);
                    reachContextMenu(*window, where, gReached.contextMenus);
                }
            }
        }
    }
};

class CommandsReached : public testing::Test
{
protected:
    QuivraTesting::TempFolder temp{"commandsreached"};

    void runProgram()
    {
        for (const char* folder : {"home", "config", "data", "cache"})
            std::filesystem::create_directories(temp.at(folder));
        QuivraTesting::ScopedEnvironment home("HOME", temp.at("home").c_str());
        QuivraTesting::ScopedEnvironment config("XDG_CONFIG_HOME", temp.at("config").c_str());
        QuivraTesting::ScopedEnvironment data("XDG_DATA_HOME", temp.at("data").c_str());
        QuivraTesting::ScopedEnvironment cache("XDG_CACHE_HOME", temp.at("cache").c_str());
        Platform::HeadlessDisplay display({Platform::ScreenInfo{24, 32, {0, 0, 1280, 1024}}});
        UPlatformDisplay::set(&display);
        {
            Platform::EventLoop loop(&display);
            UCarbonEventHandler::instance().setEventLoop(&loop);
            UController::instance().setQuitRequested(false);
            auto* application = new ReachApplication;
            application->run();
            EXPECT_FALSE(application->isStartFailed());
            application->releaseRef();
            UCarbonEventHandler::instance().setEventLoop(nullptr);
        }
        UPlatformDisplay::set(nullptr);
    }
};

// The commands the architecture page lists as without a way in: the first
// cell of each row of its table holds them in backticks, "Category/*" for a
// whole category.
std::vector<std::string> reachListed(std::string& problem)
{
    const std::string page =
        QuivraTesting::readFile(std::string(QUIVRA_APP_TEST_DATA) + "/../../../../docs/architecture.md");
    const size_t section = page.find("\n## Commands without a way in\n");
    if (section == std::string::npos)
    {
        problem = "docs/architecture.md has no section \"Commands without a way in\"";
        return {};
    }
    std::vector<std::string> listed;
    std::istringstream lines(page.substr(section + 1));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && line.rfind("## ", 0) != 0)
    {
        if (line.rfind("| `", 0) != 0) continue;
        const std::string cell = line.substr(1, line.find('|', 1) - 1);
        for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1))
        {
            const size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) break;
            listed.push_back(cell.substr(open + 1, close - open - 1));
            open = close;
        }
    }
    return listed;
}

TEST_F(CommandsReached, EveryCommandHasAKeyOrAMenuItemOrIsListedAsWaiting)
{
    QuivraTesting::inChildProcess(
        [this]
        {
            runProgram();
            ASSERT_TRUE(gReached.window) << "the program opened no window";
            std::set<std::string> unreached;
            for (const std::string& command : gReached.commands)
                if (!gReached.keys.count(command) && !gReached.menus.count(command) &&
                    !gReached.contextMenus.count(command))
                    unreached.insert(command);
            std::string problem;
            std::set<std::string> listed;
            for (const std::string& entry : reachListed(problem))
            {
                std::set<std::string> matched;
                const bool category = entry.size() > 2 && entry.compare(entry.size() - 2, 2, "/*") == 0;
                for (const std::string& command : gReached.commands)
                    if (category ? command.rfind(entry.substr(0, entry.size() - 1), 0) == 0 : command == entry)
                        matched.insert(command);
                EXPECT_FALSE(matched.empty()) << entry << " is listed but no such command exists";
                for (const std::string& command : matched)
                {
                    EXPECT_TRUE(unreached.count(command)) << command << " is reached now: take it off the list";
                    listed.insert(command);
                }
            }
            ASSERT_EQ(problem, "");
            for (const std::string& command : unreached)
                EXPECT_TRUE(listed.count(command))
                    << command << " has no key, menu item or context menu item, and the architecture page "
                                  "does not list it";
        });
}

} // namespace CommandsReachedTest
