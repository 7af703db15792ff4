#pragma once
// An event editor window on the shared Xvfb server, as the program opens one:
// a time edit controller with one edit unit controller whose work area is the
// test event viewer of viewertesting.h. The project holds a part from 0 to
// 100 s with one note at 10..20 s on value 5, and a second part outside the
// editor for edits the editor must not count as its own; 0..60 s span the
// viewer.
//
// The window's undo history is the editor's own, filtered from the project's.
// The helpers press its Undo and Redo keys into the window, as a user would,
// so that a step counts only when the key reaches that history.

#include "base/messages/fmessenger.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "gui/application/gapplication.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tools/gtool.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "model/commands/minsertcommand.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/viewer/viewertesting.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace EditorWindowX11Testing
{

using QuivraTesting::XvfbServer;
using namespace ViewerTesting;

inline XvfbServer& editorWindowServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

inline bool editorWindowInsert(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// The unit's work area is the test viewer, embedded like an editor's lane.
class ViewerUnit : public MEditUnitController
{
public:
    explicit ViewerUnit(MEditContext* context) : MEditUnitController(context) {}
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        viewer = new TestViewer(URect(0, 0, local.getWidth(), 200));
        static_cast<PTimeEditController*>(getController())->embedTimeView(this, frame, viewer, local, 0);
        return frame;
    }
    TestViewer* viewer = nullptr;
};

class X11EditorWindowTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        XvfbServer& server = editorWindowServer();
        ASSERT_TRUE(server.isRunning());
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        display = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        // The application hands keys no view takes to the key commands: its
        // own Undo and Redo among them, as the program's start-up binds them.
        application = new GApplication(GApplication::kNoPlatform, u"Quivra");
        std::vector<GKeyCommand*> undoKeys;
        if (!GCommandManager::instance().findKeyCommands("Edit", "Undo", undoKeys) || undoKeys.empty())
            GApplication::registerStandardCommands();
        MTimeEditController::registerEditorSettings();
        MTimeView::registerCommands();

        // Edits close in time would be united into one step.
        root->history->setClock(&historyClock);
        root->setChildNode(top);
        top->setRoot(root);
        part = new ViewPart(content);
        part->start = 0.0;
        part->length = 100.0;
        part->methods = &methods;
        editorWindowInsert(top, part);
        content->setRoot(root);
        elsewhere = new ViewPart(elsewhereContent);
        elsewhere->start = 0.0;
        elsewhere->length = 100.0;
        elsewhere->methods = &methods;
        editorWindowInsert(top, elsewhere);
        elsewhereContent->setRoot(root);
        rootContext = new MEditContext(root);
        partContext = new MEditContext(*rootContext, part);
        note = new NoteEvent(10.0, 10.0, 5);
        editorWindowInsert(content, note);

        editor = new MTimeEditController;
        unit = new ViewerUnit(partContext);
        editor->addUnit(unit);
    }
    void TearDown() override
    {
        UController::instance().setMouseButtons(0);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(nullptr, nullptr);
        if (editor) editor->releaseRef();
        delete application;
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        TransportDevice::setInstance(previousDevice);
        if (partContext) partContext->releaseRef();
        if (rootContext) rootContext->releaseRef();
        elsewhereContent->releaseRef();
        content->releaseRef();
        top->releaseRef();
        root->releaseRef();
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    // The editor's window on the desktop, shown, drawn and given the focus;
    // its viewer shows the part's notes over 0..60 s.
    UWindow* openWindow()
    {
        window = editor->createWindow(URect(200, 150, 815, 400), 1);
        if (!window) return nullptr;
        UDesktop::addWindow(window, UDocWindow::kDocumentPlane);
        FMessage open("Before Open");
        editor->notify(open);
        if (TestViewer* shown = viewer())
        {
            shown->addContext(partContext);
            shown->setViewImage(new MTimeViewTesting::TestImage(shown));
            auto* tool = new GTool;
            shown->setTool(tool);
            tool->releaseRef();
        }
        window->show();
        window->activate();
        native = display->getNativeWindow(window->getPlatformWindow());
        auto drawn = [&]
        {
            return QuivraTesting::isViewable(editorWindowServer().getDisplayName(), native) &&
                   display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
        };
        EXPECT_TRUE(pumpUntil(drawn));
        // Once the window has its size (the first layout shows all of the
        // part): 10 pixels a second from 0 s, so that whole pixels of a
        // gesture are tenths of a second.
        EXPECT_TRUE(editor->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
        const int32 across = pixelOf(60.0) - pixelOf(0.0);
        EXPECT_TRUE(editor->setVisibleRange(seconds(0.0), seconds(across / 10.0), true, false, 0));
        EXPECT_EQ(pixelOf(20.0) - pixelOf(10.0), 100);
        EXPECT_TRUE(pumpUntil(drawn));
        EXPECT_EQ(xdotool("windowfocus --sync " + std::to_string(native)), 0);
        return window;
    }
    bool pumpUntil(const std::function<bool()>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            FMessenger::instance()->deliverMessages();
            UController::instance().idle();
        }
        return true;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(editorWindowServer().getDisplayName(), "xdotool " + arguments);
    }
    // Runs beside the event loop, which must read the gesture as it comes.
    int xdotoolBeside(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(editorWindowServer().getDisplayName(),
                                             "xdotool " + arguments + " >/dev/null 2>&1 &");
    }
    // The key into the window, then the events it brings until `done`.
    bool press(const std::string& key, const std::function<bool()>& done)
    {
        if (xdotool("key --window " + std::to_string(native) + " " + key) != 0) return false;
        return pumpUntil(done);
    }

    TestViewer* viewer() { return unit->viewer; }
    int32 pixelOf(double time)
    {
        int32 x = 0;
        editor->getTimeScale()->timeToPixel(seconds(time), x);
        return x;
    }
    // The middle of the value's row.
    int32 yOf(int32 value)
    {
        int32 y = 0;
        viewer()->yOfValue(value, y);
        return y + TestViewer::kRowPitch / 2;
    }
    Veltraxon::Point screen(int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        viewer()->localToGlobal(p);
        return p;
    }
    std::string at(int32 x, int32 y)
    {
        const Veltraxon::Point p = screen(x, y);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    // The part's events in time order.
    std::vector<MEvent*> events() const
    {
        std::vector<MEvent*> out;
        for (int32 i = 0; i < content->count(); ++i)
            out.push_back(content->eventAt(i));
        std::sort(out.begin(), out.end(), [](MEvent* a, MEvent* b) { return a->getStart() < b->getStart(); });
        return out;
    }

    // ----- The editor's own history -----
    GActionProcessorBase* editorHistory() { return editor->getActionProcessor(); }
    static std::string titleOf(GAction* action)
    {
        return action ? std::string(FString(action->getTitle()).text8()) : std::string();
    }
    std::string undoTitle() { return editorHistory() ? titleOf(editorHistory()->getUndoAction()) : ""; }
    std::string redoTitle() { return editorHistory() ? titleOf(editorHistory()->getRedoAction()) : ""; }

    // The gesture left one step `title` on top of the editor's history; its
    // Undo key takes exactly that step back (`undone` holds, one step fewer
    // in the project) and its Redo key brings it back (`redone` holds).
    ::testing::AssertionResult undoneAndRedoneByKeys(const std::string& title,
                                                     const std::function<bool()>& undone,
                                                     const std::function<bool()>& redone)
    {
        GActionProcessorBase* own = editorHistory();
        if (!own || own == root->history)
            return ::testing::AssertionFailure() << "the editor has no history of its own";
        if (undoTitle() != title)
            return ::testing::AssertionFailure() << "the editor's last step is \"" << undoTitle() << "\"";
        const int32 steps = root->history->countUndo();
        if (!press("ctrl+z", [&] { return undone() && root->history->countUndo() == steps - 1; }))
            return ::testing::AssertionFailure() << "Ctrl+Z did not take the step back (project steps "
                                                 << root->history->countUndo() << ")";
        if (redoTitle() != title)
            return ::testing::AssertionFailure() << "the step to redo is \"" << redoTitle() << "\"";
        if (!press("ctrl+shift+z", [&] { return redone() && root->history->countUndo() == steps; }))
            return ::testing::AssertionFailure() << "Ctrl+Shift+Z did not bring the step back";
        if (undoTitle() != title)
            return ::testing::AssertionFailure()
                   << "after the redo the last step is \"" << undoTitle() << "\"";
        return ::testing::AssertionSuccess();
    }
    // A step in the project that is none of the editor's: a note inserted
    // into the part outside it.
    bool editElsewhere()
    {
        auto* insert = new MInsertCommand(new NoteEvent(1.0, 1.0, 1), elsewhereContent);
        const bool recorded = MCommand::execute(insert, u"Elsewhere", root);
        insert->releaseRef();
        return recorded;
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    unsigned long native = 0;
    GApplication* application = nullptr;
    TransportDevice* previousDevice = nullptr;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* content = new MListNode(u"Content");
    MListNode* elsewhereContent = new MListNode(u"Elsewhere");
    ViewPart* part = nullptr;
    ViewPart* elsewhere = nullptr;
    ViewEditMethods methods;
    MEditContext* rootContext = nullptr;
    MEditContext* partContext = nullptr;
    NoteEvent* note = nullptr;
    MTimeEditController* editor = nullptr;
    ViewerUnit* unit = nullptr;
    UWindow* window = nullptr;
};

} // namespace EditorWindowX11Testing
