// Every kind of window the program registers with the window manager (each
// window factory, by its identifier) has a way in: docs/architecture.md
// ("Windows and their ways in") gives for each the commands that open it or
// the screen test that opens it by clicks, or why nothing opens it. The
// program runs on a headless display; the test reads the table, checks that
// it names exactly the registered factories, and chooses each command as a
// click on its menu item does (a key where no item carries it), expecting a
// window of that factory on the desktop, which it closes again.

#include "app/projectwindow/parrangecontroller.h"
#include "app/ptesselapplication.h"
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowfactory.h"
#include "gui/windows/uwindowmanager.h"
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
namespace WindowsReachedTest
{

const std::string kWindowsReachedTop = std::string(QUIVRA_APP_TEST_DATA) + "/../../../..";

struct WindowRow
{
    std::vector<std::string> factories;
    std::vector<std::string> commands;    // "Category/Name"
    std::vector<std::string> screenTests; // file names ending in _x11test.cpp
};

std::vector<std::string> windowsReachedTicked(const std::string& cell)
{
    std::vector<std::string> out;
    for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1))
    {
        const size_t close = cell.find('`', open + 1);
        if (close == std::string::npos) break;
        out.push_back(cell.substr(open + 1, close - open - 1));
        open = close;
    }
    return out;
}

// The rows of the table: the first cell names the factories, the second the
// commands and screen tests (none: the third cell says why).
std::vector<WindowRow> windowsReachedTable(std::string& problem)
{
    const std::string page = QuivraTesting::readFile(kWindowsReachedTop + "/docs/architecture.md");
    const size_t section = page.find("\n## Windows and their ways in\n");
    if (section == std::string::npos)
    {
        problem = "docs/architecture.md has no section \"Windows and their ways in\"";
        return {};
    }
    std::vector<WindowRow> rows;
    std::istringstream lines(page.substr(section + 1));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && line.rfind("## ", 0) != 0)
    {
        if (line.rfind("| `", 0) != 0) continue;
        const size_t second = line.find('|', 1);
        const size_t third = second == std::string::npos ? second : line.find('|', second + 1);
        if (third == std::string::npos) continue;
        WindowRow row;
        row.factories = windowsReachedTicked(line.substr(1, second - 1));
        for (const std::string& entry : windowsReachedTicked(line.substr(second + 1, third - second - 1)))
            (entry.size() > 12 && entry.compare(entry.size() - 12, 12, "_x11test.cpp") == 0 ? row.screenTests
                                                                                           : row.commands)
                .push_back(entry);
        rows.push_back(row);
    }
    return rows;
}

std::string windowsReachedText(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toWideString();
    return utf8Of(copy);
}

// The item of the menu or its sub-menus that carries the command.
UCommandMenuItem* windowsReachedItem(const UMenu& menu, const std::string& command)
{
    for (int32 i = 0; i < menu.getItemCount(); ++i)
    {
        UCommandMenuItem* item = menu.getItem(i);
        if (!item || item->isSeparator()) continue;
        if (UMenu* sub = item->getSubMenu())
        {
            if (UCommandMenuItem* found = windowsReachedItem(*sub, command)) return found;
        }
        else if (windowsReachedText(item->getCommandCategory()) + "/" + windowsReachedText(item->getCommandName()) ==
                 command)
            return item;
    }
    return nullptr;
}

// What the program showed, seen from inside it once its window is up.
struct WindowsSeen
{
    bool window = false;
    std::set<std::string> factories;
    // For each command of the table: how it was reached ("menu", "key" or
    // empty) and the factories of the windows it opened.
    std::map<std::string, std::string> reachedBy;
    std::map<std::string, std::set<std::string>> opened;
};
WindowsSeen gWindowsSeen;
std::vector<WindowRow> gWindowRows;

class WindowsApplication : public PTesselApplication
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
        UWindowManager* manager = UWindowManager::instance();
        for (int32 i = 0; i < manager->countFactories(); ++i)
            if (UWindowFactory* factory = manager->getFactory(i))
                gWindowsSeen.factories.insert(factory->getID() ? factory->getID() : factory->className());
        UWindow* window = getFirstWindow();
        gWindowsSeen.window = window != nullptr;
        if (!window) return;
        // Tracks of every kind, the last one selected, as a user adds them.
        PArrangeController* controller = PArrangeController::fromWindow(window);
        for (const char* kind : {"MIDI", "Audio", "Instrument"})
        {
            GAction action("AddTrack", kind);
            FMessage add("Interpret");
            add.setObject("Action", &action, 0);
            if (controller) GCommandManager::ask(controller, add);
        }
        UController::instance().idle();
        for (const WindowRow& row : gWindowRows)
            for (const std::string& command : row.commands)
                choose(*window, command);
    }

    void choose(UWindow& window, const std::string& command)
    {
        std::set<UWindow*> before;
        for (int32 i = 0; i < UDesktop::countWindows(); ++i)
            before.insert(UDesktop::getWindow(i));
        const size_t slash = command.find('/');
        const std::string category = command.substr(0, slash);
        const std::string name = slash == std::string::npos ? std::string() : command.substr(slash + 1);
        UCommandMenuItem* item = nullptr;
        if (UMenuBar* bar = window.getMenuBar())
            for (int32 i = 0; i < bar->countMenus() && !item; ++i)
                if (UMenu* menu = bar->getMenuAt(i)) item = windowsReachedItem(*menu, command);
        std::vector<GKeyCommand*> keys;
        GAction action(category.c_str(), name.c_str());
        if (item)
        {
            gWindowsSeen.reachedBy[command] = "menu";
            item->select();
        }
        else if (GCommandManager::instance().findKeyCommands(category.c_str(), name.c_str(), keys) && !keys.empty())
        {
            gWindowsSeen.reachedBy[command] = "key";
            GCommandManager::instance().interpret(&action);
        }
        else
            return;
        UController::instance().idle();
        std::set<std::string>& opened = gWindowsSeen.opened[command];
        std::vector<UWindow*> added;
        for (int32 i = 0; i < UDesktop::countWindows(); ++i)
            if (UWindow* each = UDesktop::getWindow(i); !before.count(each)) added.push_back(each);
        for (UWindow* each : added)
            if (UWindowFactory* factory = UWindowManager::instance()->findFactoryForWindow(each))
                opened.insert(factory->getID() ? factory->getID() : factory->className());
        // The next command starts from the same screen.
        for (UWindow* each : added)
            each->close();
        UController::instance().idle();
    }
};

class WindowsReached : public testing::Test
{
protected:
    QuivraTesting::TempFolder temp{"windowsreached"};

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
            auto* application = new WindowsApplication;
            application->run();
            EXPECT_FALSE(application->isStartFailed());
            application->releaseRef();
            UCarbonEventHandler::instance().setEventLoop(nullptr);
        }
        UPlatformDisplay::set(nullptr);
    }
};

// A file of that name somewhere under the tests.
bool windowsReachedTestExists(const std::string& name)
{
    for (const char* tests : {"tessel/tests", "frame/tests"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kWindowsReachedTop + "/" + tests))
            if (entry.path().filename() == name) return true;
    return false;
}

TEST_F(WindowsReached, EveryRegisteredWindowIsOpenedByACommandOrAClickOrListedWithItsReason)
{
    QuivraTesting::inChildProcess(
        [this]
        {
            std::string problem;
            gWindowRows = windowsReachedTable(problem);
            ASSERT_EQ(problem, "");
            runProgram();
            ASSERT_TRUE(gWindowsSeen.window) << "the program opened no window";
            ASSERT_FALSE(gWindowsSeen.factories.empty());

            std::set<std::string> listed;
            for (const WindowRow& row : gWindowRows)
                for (const std::string& factory : row.factories)
                {
                    listed.insert(factory);
                    EXPECT_TRUE(gWindowsSeen.factories.count(factory))
                        << factory << " is listed but the program registers no such window";
                    for (const std::string& command : row.commands)
                    {
                        EXPECT_NE(gWindowsSeen.reachedBy[command], "")
                            << command << " (for " << factory << ") has no menu item and no key";
                        EXPECT_TRUE(gWindowsSeen.opened[command].count(factory))
                            << command << " opened no window of " << factory;
                    }
                    for (const std::string& screenTest : row.screenTests)
                        EXPECT_TRUE(windowsReachedTestExists(screenTest))
                            << factory << " names the screen test " << screenTest << ", which does not exist";
                }
            for (const std::string& factory : gWindowsSeen.factories)
                EXPECT_TRUE(listed.count(factory))
                    << "the program registers the window " << factory
                    << ", which the architecture page does not list with its way in";
        });
}

} // namespace WindowsReachedTest
