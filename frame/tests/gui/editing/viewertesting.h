/*
 * Every recording class here appends short texts to one shared Log, so a test can compare the
 * exact order of calls across viewer, manipulator, tool, interpreter and edit controller. Answers
 * come from plain fields and hooks that a test sets beforehand, and some overrides go on to the
 * base class after noting the call. The fixture builds the window and viewer; script() applies its
 * first step at once and leaves the later ones to the timeline, which is registered as an idle
 * client. TearDown takes that client away before the window goes, because the steps are placed
 * through the viewer.
 */
#pragma once
// The viewer fixture of the editing tests: a window on the headless display
// at (100, 100) holding a recording viewer of 300 x 200 with rectangles as
// its objects, a recording tool, and a pointer script that the tracking
// loops read pass by pass (each idle pass applies the next step: pointer,
// buttons and modifier keys), as the display would report them.

#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "frame/tests/gui/controls/controltracking.h"
#include "frame/tests/gui/windows/windowtesting.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/geditcontroller.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/editing/gviewer.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ViewerTesting
{

using Log = std::vector<std::string>;

// Point(12, 7) gives "12,7" without a space; expected log texts must match this form exactly.
inline std::string pointText(const Veltraxon::Point& p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

// A rectangle the viewer shows.
class Box : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(Box, CmObject)

    Box(const char* name, const Veltraxon::Rect& rect) : name(name), rect(rect) {}
    Box(const Box& other) = default;
    std::string name;
    URect rect;
};

// A viewer over boxes that notes what the base asks of it.
class RecordingViewer : public GViewer
{
    CM_DECLARE_CLASS_NO_RECORD(RecordingViewer, GViewer)

    RecordingViewer(Log& log, const char* name, const Veltraxon::Rect& frame)
        : GViewer(frame), log(&log), name(name)
    {
    }
    RecordingViewer(const RecordingViewer& other) = default;
    // Gives up the references that addBox created, so a pointer from addBox or box() is only
    // borrowed from the viewer.
    ~RecordingViewer() override
    {
        for (Box* box : boxes)
            box->releaseRef();
    }

    // The order of adding matters: where boxes overlap, findObjectAt returns the one added first.
    Box* addBox(const char* boxName, const Veltraxon::Rect& rect)
    {
        boxes.push_back(new Box(boxName, rect));
        return boxes.back();
    }
    // With duplicate names the box added first wins; an unknown name gives null.
    Box* box(const std::string& boxName) const
    {
        for (Box* each : boxes)
            if (each->name == boxName) return each;
        return nullptr;
    }
    // The names of the selected boxes, in selection order.
    std::string selected()
    {
        std::string out;
        GSelection* selection = peekSelection();
        // A missing selection counts as empty. Names are joined without a separator, so "a" and
        // then "c" read "ac". The cast relies on the selection holding nothing but boxes.
        for (int32 i = 0, n = selection ? selection->count() : 0; i < n; ++i)
            out += static_cast<Box*>(selection->at(i))->name;
        return out;
    }
    // The name prefix keeps the notes of several viewers apart in one log.
    void note(const std::string& text) { log->push_back(name + " " + text); }

    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& where) override
    {
        if (ownManipulator)
        {
            note("createManipulator " + pointText(where));
            GManipulator* made = ownManipulator;
            // Cleared before returning, so the next call takes the base class's way and leaves no
            // note here.
            ownManipulator = nullptr;
            return made;
        }
        return GViewer::createManipulator(tool, where);
    }
    bool manipulationFinished(GManipulator*) override
    {
        note("manipulationFinished");
        return finishAnswer;
    }
    void manipulationProgress(GManipulator* manipulator, const Veltraxon::Point& p) override
    {
        note("progress " + std::to_string(manipulator->getPhase()) + " " + pointText(p));
    }
    void directManipulate(GManipulator* manipulator, const Veltraxon::Point& p) override
    {
        note("direct " + std::to_string(manipulator->getPhase()) + " " + pointText(p));
    }
    // Answers true even when the point stays as it is.
    bool snapPoint(Veltraxon::Point& p, CmObject*) override
    {
        if (snap > 0)
        {
            // Integer division drops the remainder: with snap 10, 27 becomes 20, and -7 becomes 0
            // because it rounds towards zero. The test above keeps a snap of 0 from dividing by
            // zero.
            p.x = p.x / snap * snap;
            p.y = p.y / snap * snap;
        }
        return true;
    }
    CmObject* findObjectAt(const Veltraxon::Point& where) override
    {
        for (Box* each : boxes)
            if (each->rect.pointInside(where)) return each;
        return nullptr;
    }
    bool getObjectsInRect(const Veltraxon::Rect& rect, CmContainer& out) override
    {
        // Refuses before touching `out`, so a test can see how the caller copes with a viewer that
        // can't list its objects.
        if (!listsObjects) return false;
        for (Box* each : boxes)
            if (Veltraxon::Rect(rect).contains(each->rect)) out.add(each);
        return true;
    }
    bool getObjectRect(CmObject* object, URect& rect) override
    {
        // Compares addresses and never casts, so an object that is not one of the boxes just gives
        // false and leaves `rect` unchanged.
        for (Box* each : boxes)
            if (each == object)
            {
                rect = each->rect;
                return true;
            }
        return false;
    }
    void selectionWillChange(GSelection*) override
    {
        note("selectionWillChange");
        // Runs after the note, so whatever the hook logs follows "selectionWillChange".
        if (onWillChange) onWillChange();
    }
    void selectionChanged(GSelection*) override { note("selectionChanged"); }
    void pickObject(CmObject* object, bool flag) override
    {
        note("pick " + static_cast<Box*>(object)->name + (flag ? " true" : " false"));
    }
    bool notify(FMessage& message) override
    {
        // "Interpret" ends here with true and never reaches the base, even when its "Action" is
        // null or not a GAction; in that case nothing is noted and the hook stays silent.
        if (message.isMessage("Interpret"))
        {
            CmObject* object = message.getObject("Action");
            if (object && object->isA("GAction"))
            {
                auto* action = static_cast<GAction*>(object);
                note(std::string("Interpret ") + action->getName().text8());
                if (onAction) onAction(*action);
            }
            return true;
        }
        // These two are only noted; like all messages other than "Interpret" they still go on to
        // the base.
        if (message.isMessage("ManipulatorFinished") || message.isMessage("ToolConfigure"))
            note(message.getName());
        return GViewer::notify(message);
    }

    Log* log;
    std::string name;
    std::vector<Box*> boxes;
    GManipulator* ownManipulator = nullptr; // handed out once
    bool finishAnswer = false;
    bool listsObjects = true;
    int32 snap = 0;
    std::function<void(GAction&)> onAction;
    std::function<void()> onWillChange;
};

// A manipulator that notes its phases and whether it was finished.
class RecordingManipulator : public GManipulator
{
    CM_DECLARE_CLASS_NO_RECORD(RecordingManipulator, GManipulator)

    RecordingManipulator(Log& log, GViewer* viewer, bool tracks, bool finishes)
        : GManipulator(viewer, Veltraxon::Point(1, 1), 0), log(&log), tracks(tracks), finishes(finishes)
    {
    }
    RecordingManipulator(const RecordingManipulator& other) = default;
    // Shows in the log when the last reference went; the log must therefore outlive the
    // manipulator.
    ~RecordingManipulator() override { log->push_back("manipulator gone"); }
    // Returns the prepared answer at once, without running a tracking loop.
    bool track() override
    {
        log->push_back("track");
        return tracks;
    }
    bool finish() override
    {
        log->push_back("manipulator finish");
        return finishes;
    }

    Log* log;
    bool tracks;
    bool finishes;
};

// Notes each request and returns `answer`, which is true unless a test changes it.
class RecordingInterpreter : public GInterpreter
{
public:
    explicit RecordingInterpreter(Log& log) : log(log) {}
    bool interpret(GManipulator*) override
    {
        log.push_back("interpret");
        return answer;
    }
    Log& log;
    bool answer = true;
};

// A tool that hands out a prepared manipulator and notes what it is asked.
class RecordingTool : public GTool
{
    CM_DECLARE_CLASS_NO_RECORD(RecordingTool, GTool)

    explicit RecordingTool(Log& log, uint32 kinds = 0) : log(&log), kinds(kinds) {}
    RecordingTool(const RecordingTool& other) = default;

    GManipulator* createManipulator(GViewer*, const Veltraxon::Point& where) override
    {
        log->push_back("tool createManipulator " + pointText(where));
        GManipulator* made = manipulator;
        // Handed out once: a second call is still logged but returns null, with no fallback to the
        // base.
        manipulator = nullptr;
        return made;
    }
    bool finishManipulation(GManipulator* m) override
    {
        // Noted before the base runs, so entries caused by the base come after it.
        log->push_back("tool finish");
        return GTool::finishManipulation(m);
    }
    void setViewer(GViewer* newViewer) override
    {
        log->push_back(newViewer ? "tool setViewer" : "tool setViewer null");
        GTool::setViewer(newViewer);
    }
    void mouseMoved(const Veltraxon::Point& where, bool inside) override
    {
        // Reads for example "tool mouseOver 12,7 in keys 0", with the modifier state as a decimal
        // number. The base is not called.
        log->push_back("tool mouseOver " + pointText(where) + (inside ? " in" : " out") + " keys " +
                       std::to_string(getModifierState()));
    }
    uint32 getSelectionKinds() const override { return kinds; }

    Log* log;
    uint32 kinds;
    GManipulator* manipulator = nullptr;
};

// An edit controller that notes the manipulation bracket and the messages.
class RecordingEditController : public GEditController
{
public:
    explicit RecordingEditController(Log& log) : log(log) {}
    // The two texts differ only in their ending: "manipulating" opens the bracket, "manipulated"
    // closes it.
    void manipulationChanged(bool begins) override { log.push_back(begins ? "manipulating" : "manipulated"); }
    bool notify(FMessage& message) override
    {
        if (message.isMessage("SuspendAutoScroll")) log.push_back("SuspendAutoScroll");
        return GEditController::notify(message);
    }
    Log& log;
};

// One step of a pointer script, in viewer coordinates.
struct Step
{
    // With the defaults, {10, 20} means button bits 1 and no modifier keys.
    int32 x;
    int32 y;
    uint32 buttons = 1;
    int32 modifiers = 0;
};

class ViewerFixture : public WindowTesting::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        UController::setClock(&ControlTesting::fakeClock);
        window = new UWindow(Veltraxon::Rect(100, 100, 500, 400), u"viewer");
        viewer = new RecordingViewer(log, "viewer", Veltraxon::Rect(0, 0, 300, 200));
        window->addView(viewer);
        window->show();
        UController::instance().addIdleClient(&timeline);
    }
    void TearDown() override
    {
        // Goes first, so that no later idle pass can place a step through a viewer that is gone.
        UController::instance().removeIdleClient(&timeline);
        UController& controller = UController::instance();
        // The controller is one shared instance; keys or buttons left set would carry over into
        // the next test.
        controller.setModifiers(0);
        controller.setMouseButtons(0);
        // Only the window is released, since the viewer was added to it; a null window skips this.
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        UController::setClock(nullptr);
        WindowFixture::TearDown();
    }

    Veltraxon::Point global(const Veltraxon::Point& local)
    {
        Veltraxon::Point p = local;
        viewer->localToGlobal(p);
        return p;
    }
    // Sets the buttons on both the display and the controller, so code that asks either one sees
    // the same state. The modifiers go to the controller alone.
    void place(const Step& step)
    {
        const Veltraxon::Point p = global(Veltraxon::Point(step.x, step.y));
        display.setPointer(p.x, p.y, step.buttons);
        UController::instance().setMouseButtons(static_cast<int32>(step.buttons));
        UController::instance().setModifiers(step.modifiers);
    }
    // The pointer starts at `start`, pressed; pass i applies steps[i - 1];
    // the button goes up after the last step.
    void script(const Step& start, std::vector<Step> steps)
    {
        place(start);
        // Copies the final position and modifiers, so the release happens in place; with no steps
        // it happens at `start`.
        Step last = steps.empty() ? start : steps.back();
        last.buttons = 0;
        steps.push_back(last);
        timeline.passes = 0;
        // The steps are captured by value because the parameter ends with this call, while the
        // passes come later.
        timeline.step = [this, steps](int pass)
        {
            // Two given steps make a list of three: passes 1 and 2 move, pass 3 releases the
            // button, and from pass 4 on the pointer stays put.
            if (pass >= 1 && pass <= static_cast<int>(steps.size())) place(steps[static_cast<size_t>(pass - 1)]);
        };
    }

    Log log;
    ControlTesting::Timeline timeline;
    UWindow* window = nullptr;
    RecordingViewer* viewer = nullptr;
};

} // namespace ViewerTesting
