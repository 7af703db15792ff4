#pragma once
// The editor fixture of the editing tests: an edit controller with its own
// history and two recording units on the headless display. The first unit
// offers a select tool and a draw tool with two options, the second another
// select tool and an erase tool, so the editor's full list is select, draw,
// erase. Each unit has one recording viewer; the first follows its unit's
// tool, the second does not. `openWindow` builds the editor's window with a
// frame per unit, side by side, each holding its viewer.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "frame/tests/gui/windows/windowtesting.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/geditcontroller.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gviewer.h"
#include "gui/menus/umenu.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace EditorTesting
{

using Log = std::vector<std::string>;

class DrawTool : public GTool
{
    CM_DECLARE_CLASS_NO_RECORD(DrawTool, GTool)

    DrawTool()
    {
        addOption(u"Pencil", 10, nullptr, nullptr);
        addOption(u"Brush", 20, nullptr, nullptr);
    }
    DrawTool(const DrawTool& other) = default;
    const char8* getName() const override { return "Draw Tool"; }
    const char16* getTitle() override { return u"Draw"; }
};

class EraseTool : public GTool
{
    CM_DECLARE_CLASS_NO_RECORD(EraseTool, GTool)

    EraseTool() = default;
    EraseTool(const EraseTool& other) = default;
    const char8* getName() const override { return "Erase Tool"; }
    const char16* getTitle() override { return u"Erase"; }
};

// "<category>/<name>" of the message's action, or empty.
inline std::string actionText(FMessage& message)
{
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return "";
    auto* action = static_cast<GAction*>(object);
    return std::string(action->getCategory().text8()) + "/" + std::string(action->getName().text8());
}

// The key of an answer: "<message>" or "<message> <category>/<name>".
inline std::string answerKey(FMessage& message)
{
    const std::string action = actionText(message);
    const std::string name = message.getName();
    return action.empty() ? name : name + " " + action;
}

class RecordingViewer : public GViewer
{
public:
    RecordingViewer(Log& log, std::string name)
        : GViewer(URect(0, 0, 100, 100)), log(log), name(std::move(name))
    {
        setWantsFocus(true);
    }
    bool notify(FMessage& message) override
    {
        log.push_back(name + " " + answerKey(message));
        if (addsToMenu && message.isMessage("ContextMenu"))
            if (CmObject* menu = message.getObject("Menu"); menu && menu->isA("UMenu"))
                static_cast<UMenu*>(menu)->addCommandItem(u"Viewer entry", 1, nullptr);
        auto found = answers.find(answerKey(message));
        if (found == answers.end()) found = answers.find(message.getName());
        return found == answers.end() ? false : GCommandManager::answer(message, found->second);
    }
    void update(CmObject* sender, int32 code) override
    {
        updates.push_back({sender, code});
        GViewer::update(sender, code);
    }
    bool onMouseMove(const Veltraxon::Point& where) override
    {
        moves.push_back(where);
        return false;
    }

    Log& log;
    std::string name;
    std::map<std::string, int32> answers;
    bool addsToMenu = false; // an entry of its own in every context menu
    std::vector<std::pair<CmObject*, int32>> updates;
    std::vector<Veltraxon::Point> moves;
};

class RecordingUnit : public GEditUnitController
{
public:
    RecordingUnit(Log& log, std::string name) : log(log), name(std::move(name)) {}

    bool notify(FMessage& message) override
    {
        log.push_back(name + " " + answerKey(message));
        auto found = answers.find(answerKey(message));
        if (found == answers.end()) found = answers.find(message.getName());
        if (found != answers.end()) return GCommandManager::answer(message, found->second);
        return GEditUnitController::notify(message);
    }
    void setActive(bool state) override
    {
        log.push_back(name + " setActive " + (state ? "1" : "0"));
        GEditUnitController::setActive(state);
    }
    void windowActivated(bool state) override
    {
        log.push_back(name + " windowActivated " + (state ? "1" : "0"));
    }
    bool canClose() override { return closes; }
    bool getTitle(Veltraxon::String& text) override
    {
        if (title.empty()) return false;
        text.assign(title.c_str());
        return true;
    }
    bool getSizeLimits(int32& height, int32& width) override
    {
        if (minimumWidth <= 0) return false;
        height = minimumHeight;
        width = minimumWidth;
        return true;
    }
    UView* createToolbar(CmObject*) override
    {
        if (!toolbarHeight) return nullptr;
        return new UView(URect(0, 0, 50, toolbarHeight < 0 ? 0 : toolbarHeight), u"bar");
    }

    Log& log;
    std::string name;
    std::map<std::string, int32> answers;
    bool closes = true;
    std::u16string title;
    int32 minimumWidth = 0;
    int32 minimumHeight = 0;
    int32 toolbarHeight = 0; // 0: no tool bar; -1: one of no height
};

// An executor whose actions become undoable when they run; it counts what
// it is told.
class CountingExecutor : public CmObject
{
public:
    explicit CountingExecutor(Log& log) : log(log) {}
    bool notify(FMessage& message) override
    {
        CmObject* object = message.getObject(GAction::kActionKey);
        auto* action = object && object->isA("GAction") ? static_cast<GAction*>(object) : nullptr;
        if (message.isMessage(GAction::kExecute))
        {
            log.push_back("executed");
            if (action) action->setUndoable(true);
            return true;
        }
        if (message.isMessage(GAction::kUndo) || message.isMessage(GAction::kRedo))
        {
            log.push_back(message.getName());
            return true;
        }
        return false;
    }
    // A new action of this executor, with the caller's reference.
    GAction* makeAction(const char8* category = "Edit", const char8* name = "Command")
    {
        auto* action = new GAction(category, name);
        action->setExecutorPointer(this);
        return action;
    }

    Log& log;
};

// The headless display alone.
class EditorWindowFixture : public WindowTesting::WindowFixture
{
};

class EditorFixture : public WindowTesting::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        controller = new GEditController;
        history = new GActionProcessor;
        controller->setActionProcessor(history);
        first = new RecordingUnit(log, "first");
        first->addTool(new GSelectTool);
        first->addTool(new DrawTool);
        second = new RecordingUnit(log, "second");
        second->addTool(new GSelectTool);
        second->addTool(new EraseTool);
        firstViewer = new RecordingViewer(log, "firstViewer");
        firstViewer->setFollowsTool(true);
        secondViewer = new RecordingViewer(log, "secondViewer");
        first->addViewer(firstViewer);
        second->addViewer(secondViewer);
        controller->addUnit(first);
        controller->addUnit(second);
        log.clear();
    }
    void TearDown() override
    {
        // The window holds the controller: it goes first.
        if (window) window->release();
        window = nullptr;
        firstViewer->releaseRef();
        secondViewer->releaseRef();
        controller->releaseRef();
        GActionProcessorBase::setCurrentHistory(nullptr);
        WindowFixture::TearDown();
    }

    // The editor's window at (100, 100, 520, 400), on the desktop and shown,
    // with a frame per unit: the first at (0, 0, 200, 200), the second at
    // (200, 0, 400, 200), each with its viewer at its top left.
    UWindow* openWindow()
    {
        window = controller->createWindow(URect(100, 100, 520, 400), 0);
        UView* base = window->getFirstSubView();
        auto* firstFrame = new GEditFrame(URect(0, 0, 200, 200), first);
        auto* secondFrame = new GEditFrame(URect(200, 0, 400, 200), second);
        firstViewer->retain();
        secondViewer->retain();
        firstFrame->addView(firstViewer);
        secondFrame->addView(secondViewer);
        base->addView(firstFrame);
        base->addView(secondFrame);
        window->retain(); // the fixture's, beside the desktop's
        UDesktop::addWindow(window, 4);
        window->show();
        return window;
    }
    // A message with an action of the names.
    static FMessage* actionMessage(const char8* message, const char8* category, const char8* name)
    {
        auto* made = new FMessage(message);
        made->setObject("Action", new GAction(category, name), 1);
        return made;
    }
    // What the controller answers to a message about an action.
    int32 ask(const char8* message, const char8* category, const char8* name)
    {
        FMessage* made = actionMessage(message, category, name);
        const int32 answer = GCommandManager::ask(controller, *made);
        made->releaseRef();
        return answer;
    }
    // The tool the units hold now: the first unit's.
    GTool* currentTool() const { return first->getCurrentTool(); }

    Log log;
    CountingExecutor executor{log};
    GEditController* controller = nullptr;
    GActionProcessor* history = nullptr;
    RecordingUnit* first = nullptr;
    RecordingUnit* second = nullptr;
    RecordingViewer* firstViewer = nullptr;
    RecordingViewer* secondViewer = nullptr;
    UWindow* window = nullptr;
};

} // namespace EditorTesting

#include "frame/tests/gui/skin/skintesting.h"

namespace EditorTesting
{

// The skin bitmaps of the tool bar and the tool box, in the application's
// description while the object lives: "bmOnOffButtonJoinedM" 24 by 80,
// "bmOnOffButtonJoinedMO" 24 by 100 (four states of 20 and 25) and
// "bmOnOffButtonToolBox" 25 by 81.
class ToolSkin
{
public:
    ToolSkin()
    {
        skin.picture("m.png", 24, 80);
        skin.picture("mo.png", 24, 100);
        skin.picture("box.png", 25, 81);
        skin.description("<bitmap name=\"bmOnOffButtonJoinedM\" path=\"m.png\"/>\n"
                         "<bitmap name=\"bmOnOffButtonJoinedMO\" path=\"mo.png\"/>\n"
                         "<bitmap name=\"bmOnOffButtonToolBox\" path=\"box.png\"/>\n");
        loaded = skin.load();
        previous = UIWizard::instance()->peekDescription();
        if (previous) previous->retain();
        UIWizard::instance()->setDescription(loaded);
    }
    ToolSkin(const ToolSkin&) = delete;
    ToolSkin& operator=(const ToolSkin&) = delete;
    ~ToolSkin()
    {
        UIWizard::instance()->setDescription(previous);
        if (previous) previous->release();
        if (loaded) loaded->release();
    }
    bool isLoaded() const { return loaded != nullptr; }

private:
    SkinTesting::SkinFolder skin{"toolskin"};
    UIDescription* loaded = nullptr;
    UIDescription* previous = nullptr;
};

} // namespace EditorTesting
