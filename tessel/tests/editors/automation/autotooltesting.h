#pragma once
// Pointer scripts for the automation lane tools' tests: a press on a viewer,
// moves along steps (each held two idle passes, since the modal loop reads
// the pointer once a pass) and the release where the last step was, on the
// headless display.

#include "base/messages/fmessage.h"
#include "base/object/cmobject.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gviewer.h"
#include "platform/display/display.h"

#include <functional>
#include <vector>

namespace AutoToolTesting
{

// Runs a script step per idle pass.
class Timeline : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        ++passes;
        if (step) step(passes);
        return true;
    }
    std::function<void(int)> step;
    int passes = 0;
};

// A pointer position in `view`'s coordinates and the keys held there.
struct Step
{
    int32 x;
    int32 y;
    int32 modifiers = 0;
};

// Presses `target` at `from` (in the coordinates of `view`, which the steps
// use too) with the keys, runs the steps and releases. `check(i)` runs once
// step i has been read. Answers whether the press was consumed. The timeline
// must be an idle client of the controller.
inline bool runDrag(Platform::HeadlessDisplay& display, Timeline& timeline, UView* view, GViewer* target,
                    Veltraxon::Point from, std::vector<Step> steps, std::function<void(int)> check = nullptr,
                    int32 keys = 0)
{
    const auto global = [view](Veltraxon::Point p)
    {
        view->localToGlobal(p);
        return p;
    };
    const Veltraxon::Point start = global(from);
    display.setPointer(start.x, start.y, 1);
    UController::instance().setMouseButtons(1);
    UController::instance().setModifiers(keys);
    timeline.passes = 0;
    timeline.step = [&display, global, steps, from, check](int pass)
    {
        const size_t index = static_cast<size_t>(pass - 1) / 2;
        if ((pass - 1) % 2 != 0) return;
        if (check && index > 0 && index <= steps.size()) check(static_cast<int>(index) - 1);
        if (index < steps.size())
        {
            const Step& step = steps[index];
            const Veltraxon::Point p = global(Veltraxon::Point(step.x, step.y));
            display.setPointer(p.x, p.y, 1);
            UController::instance().setModifiers(step.modifiers);
        }
        else
        {
            const Veltraxon::Point p =
                global(steps.empty() ? from : Veltraxon::Point(steps.back().x, steps.back().y));
            display.setPointer(p.x, p.y, 0);
            UController::instance().setMouseButtons(0);
        }
    };
    Veltraxon::Point press = from;
    if (target != view)
    {
        view->localToGlobal(press);
        target->globalToLocal(press);
    }
    const bool consumed = target->onMouseDown(press);
    timeline.step = nullptr;
    UController::instance().setMouseButtons(0);
    UController::instance().setModifiers(0);
    return consumed;
}

} // namespace AutoToolTesting
