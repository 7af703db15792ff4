/*
 * Turns a vertical drag into live velocity changes and one recorded macro command. The static
 * check decides whether a press qualifies, then manipulate runs the whole drag in its own loop: it
 * gathers candidates, builds their commands, opens the value boxes, applies a delta per mouse
 * move, closes the boxes and commits. The candidate list is the state the steps share: it holds
 * each note's start velocity and its box, and its first entry is the pressed note, which preview,
 * feedback and commit rely on. The order matters, because the commands must exist before the first
 * delta reaches a note.
 */
#include "editors/midi/pvelocitymanipulator.h"

#include "base/values/uvalue.h"
#include "editors/midi/ivelocitymanipulation.h"
#include "editors/viewer/meventviewer.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uvaluebox.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ucursor.h"
#include "gui/tools/gtool.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditunit.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

#include <algorithm>
#include <cstring>

namespace
{

// Compares the class name itself, so an object of a derived class does not match, unlike with isA.
// A null object or name gives false.
bool velocityIsExactly(const CmObject* object, const char* className)
{
    return object && className && std::strcmp(object->className(), className) == 0;
}

} // namespace

bool PVelocityManipulator::canEditVelocity(MEventViewer* viewer, GTool* tool, const char* className,
                                           const Veltraxon::Point& where)
{
    // The cheap tests on tool and keys come first; the hit test in the viewer runs only when both
    // pass.
    if (!viewer || !tool || !tool->isA("GSelectTool")) return false;
    if (!GTool::isSelectToolModifierDown("Edit Velocity")) return false;
    MEvent* event = nullptr;
    MContext* context = nullptr;
    return viewer->findEventAt(where, event, context) && velocityIsExactly(event, className);
}

UCursor* PVelocityManipulator::getVelocityCursor()
{
    return UCursor::getCursor(kVelocityCursor);
}

PVelocityManipulator::PVelocityManipulator(MEventViewer* viewer, MEditUnit* editUnit,
                                           IVelocityManipulation* velocities, const char* className,
                                           const Veltraxon::Point& where)
    : GManipulator(viewer, where, 0), eventViewer(viewer), editUnit(editUnit), velocities(velocities),
      eventClass(className)
{
}

// Each manipulator releases its own candidates on destruction, so a copy needs new ones; sharing
// them would release them twice. The start velocities are carried over rather than read again, as
// the notes may have changed since.
PVelocityManipulator::PVelocityManipulator(const PVelocityManipulator& other)
    : GManipulator(other), eventViewer(other.eventViewer), editUnit(other.editUnit),
      velocities(other.velocities), eventClass(other.eventClass)
{
    for (VelocityCandidate* candidate : other.candidates)
        candidates.push_back(new VelocityCandidate(candidate->event, candidate->context, candidate->startVelocity));
}

PVelocityManipulator::~PVelocityManipulator()
{
    // Must precede the releases, since the boxes are reached only through the candidates. After a
    // finished drag it finds null pointers and does nothing.
    closeFeedback();
    for (VelocityCandidate* candidate : candidates)
        candidate->releaseRef();
}

bool PVelocityManipulator::manipulate()
{
    if (!eventViewer || !editUnit || !velocities || !eventClass) return false;
    collectCandidates();
    if (candidates.empty()) return false;
    // The reference from new is held through the drag and dropped after the commit.
    auto* macro = new MMacroCommand;
    createCommands(*macro);
    openFeedback();
    const Veltraxon::Point start = getStartPoint();
    Veltraxon::Point last = start;
    for (DragPasses passes; passes.next();)
    {
        const Veltraxon::Point at = getMouseIn(eventViewer);
        // Sideways moves are ignored. A move of a single row passes even if the halved delta stays
        // the same, so the note is previewed again without a velocity change.
        if (at.y == last.y) continue;
        // Two pixels a step; C++ division truncates towards zero, so 9 up
        // is 4 and 3 down is -1.
        applyDelta((start.y - at.y) / 2);
        velocities->previewNote(candidates.front()->event, candidates.front()->context);
        updateFeedback();
        last = at;
    }
    closeFeedback();
    commit(*macro);
    macro->releaseRef();
    return true;
}

void PVelocityManipulator::collectCandidates()
{
    // A repeated call starts from an empty list, so no note is entered twice.
    for (VelocityCandidate* candidate : candidates)
        candidate->releaseRef();
    candidates.clear();
    MEvent* pressed = nullptr;
    MContext* context = nullptr;
    if (!eventViewer->findEventAt(getStartPoint(), pressed, context) || !velocityIsExactly(pressed, eventClass))
        return;
    // The context from the hit test is not used further; the edit unit names the one that the
    // commands and notifications work with.
    MContext* part = editUnit->contextOfEvent(pressed);
    if (!part) return;
    // Added before the selection is looked at, which keeps the pressed note at the front.
    candidates.push_back(new VelocityCandidate(pressed, part, velocities->getVelocity(pressed)));
    GSelection* selection = eventViewer->peekSelection();
    // Pressing a note outside the selection edits that note alone and leaves the selected ones
    // untouched.
    if (!selection || !selection->contains(pressed)) return;
    for (int32 i = 0, n = selection->count(); i < n; ++i)
    {
        CmObject* object = selection->at(i);
        if (object == pressed || !object || !object->isA("MEvent") || !velocityIsExactly(object, eventClass))
            continue;
        auto* event = static_cast<MEvent*>(object);
        MContext* holder = editUnit->contextOfEvent(event);
        if (!holder) continue;
        candidates.push_back(new VelocityCandidate(event, holder, velocities->getVelocity(event)));
    }
}

void PVelocityManipulator::createCommands(MMacroCommand& macro)
{
    // Made before anything changes, so each holds its note's start velocity.
    for (VelocityCandidate* candidate : candidates)
        if (MCommand* command = velocities->createVelocityCommand(candidate->event, candidate->context))
            macro.add(command);
}

void PVelocityManipulator::applyDelta(int32 delta)
{
    std::vector<MDataNode*> nodes;
    bool changed = false;
    for (VelocityCandidate* candidate : candidates)
    {
        // Counts from the start velocity, not the current one, so notes held at a limit regain
        // their distance on the way back. With starts of 120 and 60, a delta of 10 gives 127 and
        // 70; returning to 2 gives 122 and 62.
        const int32 velocity = std::clamp(candidate->startVelocity + delta, 0, 127);
        if (velocity == velocities->getVelocity(candidate->event)) continue;
        velocities->setVelocity(candidate->event, velocity);
        if (MDataNode* node = candidate->context->getContentNode())
        {
            node->notifyEventChanged(candidate->event, false);
            // Several notes can share a node; listing it once means one change message per step
            // however many of its notes moved.
            if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
        }
        changed = true;
    }
    if (!changed) return;
    velocities->velocitiesChanged();
    // The other views of the parts (another editor, the project window's
    // part drawing, a velocity lane) follow the drag row by row, not only at
    // the release.
    for (MDataNode* node : nodes)
        node->changed(1);
}

void PVelocityManipulator::openFeedback()
{
    URect visible;
    eventViewer->getVisibleRect(visible);
    // Ten candidates get ten boxes, eleven get just one, which is the pressed note's.
    const size_t shown = candidates.size() > size_t(kMaxFeedbackWindows) ? 1 : candidates.size();
    for (size_t i = 0; i < shown; ++i)
    {
        VelocityCandidate* candidate = candidates[i];
        URect rect;
        if (!eventViewer->getEventRect(candidate->event, candidate->context, rect)) continue;
        // The box starts 30 to the left of the note. With the visible area from 0 to 500, a note
        // at 20 would put it at -10, so it moves to 6; one at 490 is pulled back to 474.
        Veltraxon::Point at(rect.left - 30, rect.top);
        // Kept inside the visible area, clear of its edges.
        if (at.x <= visible.left)
            at.x = visible.left + 6;
        else if (at.x >= visible.right - kFeedbackSize)
            at.x = visible.right - kFeedbackSize - 6;
        if (at.y <= visible.top)
            at.y = visible.top + 6;
        else if (at.y >= visible.bottom - kFeedbackSize)
            at.y = visible.bottom - kFeedbackSize - 6;
        // Only now, because the limits above are in the view's coordinates while the window is
        // placed in global ones.
        eventViewer->localToGlobal(at);
        auto* value = new UIntValue(0, 127);
        value->setValue(candidate->startVelocity);
        auto* window =
            new UPopupWindow(URect(at.x, at.y, at.x + kFeedbackSize, at.y + kFeedbackSize), 0, nullptr);
        window->addView(new UValueBox(URect(0, 0, kFeedbackSize, kFeedbackSize), value, kFeedbackStyle));
        if (UWindow* owner = eventViewer->getWindow())
            owner->addAttachedWindow(window);
        else
            UDesktop::addWindow(window);
        window->show();
        // The drag holds the event loop: the box is drawn now, not when the
        // window's first update would come.
        window->updateNow(true);
        candidate->feedbackWindow = window;
        candidate->feedbackValue = value;
    }
}

void PVelocityManipulator::updateFeedback()
{
    for (VelocityCandidate* candidate : candidates)
    {
        if (!candidate->feedbackValue) break;
        candidate->feedbackValue->setValue(velocities->getVelocity(candidate->event));
        candidate->feedbackWindow->updateNow(true);
    }
}

void PVelocityManipulator::closeFeedback()
{
    for (VelocityCandidate* candidate : candidates)
    {
        // The window goes first, as the box inside it was built on the value released next.
        // Clearing both pointers makes a second call harmless.
        if (candidate->feedbackWindow) candidate->feedbackWindow->dispose();
        if (candidate->feedbackValue) candidate->feedbackValue->releaseRef();
        candidate->feedbackWindow = nullptr;
        candidate->feedbackValue = nullptr;
    }
}

void PVelocityManipulator::commit(MMacroCommand& macro)
{
    // With no command made there is nothing to record, and the final notifications are skipped
    // too.
    if (macro.isEmpty() || candidates.empty()) return;
    std::vector<MDataNode*> nodes;
    for (VelocityCandidate* candidate : candidates)
    {
        MDataNode* node = candidate->context->getContentNode();
        if (!node) continue;
        node->notifyEventChanged(candidate->event, false);
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    }
    for (MDataNode* node : nodes)
        node->changed(1);
    // The notes already have their final velocities, so the macro is handed over as performed and
    // not run here. It is filed under the root of the pressed note's context, even when other
    // candidates lie in other parts.
    MCommand::pushPerformed(&macro, kActionTitle, candidates.front()->context->getRoot(), true);
}
