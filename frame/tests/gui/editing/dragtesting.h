#pragma once
// The drag fixture of the editing tests: the viewer fixture's window with a
// viewer that answers what drags ask (selection rectangle, label, outline,
// drag object, accepted objects), an editor that notes the manipulation
// bracket, and drags run through the headless display's drag script.

#include "frame/tests/gui/editing/viewertesting.h"
#include "gui/editing/gdragfeedback.h"
#include "gui/views/udragpack.h"

#include <set>

namespace DragTesting
{

using namespace ViewerTesting;

// A selection of kind 2 (a range) over the same objects.
class RangeSelection : public GSelectionList
{
    CM_DECLARE_CLASS_NO_RECORD(RangeSelection, GSelectionList)

    explicit RangeSelection(CmObject* owner) : GSelectionList(owner) {}
    int32 getSelectionKind() const override { return kRangeSelection; }
};

class DragViewer : public RecordingViewer
{
    CM_DECLARE_CLASS_NO_RECORD(DragViewer, RecordingViewer)

    DragViewer(Log& log, const char* name, const Veltraxon::Rect& frame) : RecordingViewer(log, name, frame)
    {
    }
    DragViewer(const DragViewer& other) : RecordingViewer(other) {}
    ~DragViewer() override
    {
        if (dragObject) dragObject->releaseRef();
    }

    // The selected boxes' bounds.
    bool getSelectionRect(GSelection* selection, URect& rect) override
    {
        if (!answersSelectionRect || !selection || selection->isEmpty()) return false;
        rect = URect();
        for (int32 i = 0, n = selection->count(); i < n; ++i)
        {
            const URect& each = static_cast<Box*>(selection->at(i))->rect;
            if (rect.isEmpty())
                rect = each;
            else
                rect.join(each);
        }
        return true;
    }
    bool getDropLabel(const Veltraxon::Point& p, UDragPack*, Veltraxon::String& text) override
    {
        if (!givesLabel) return false;
        text = Veltraxon::String(label.c_str());
        labelAsked = p;
        return true;
    }
    bool getObjectRect(CmObject* object, URect& rect) override
    {
        if (object && object->isA("UDragPack"))
        {
            if (outline.isEmpty()) return false;
            rect = outline;
            return true;
        }
        return RecordingViewer::getObjectRect(object, rect);
    }
    bool queryDrop(const Veltraxon::Point&, UDragPack*, Veltraxon::Point& offset) override
    {
        if (originOffset.x == 0 && originOffset.y == 0) return false;
        offset = originOffset;
        return true;
    }
    CmObject* createDragObject(GSelection*) override
    {
        if (!dragObject) return nullptr;
        dragObject->retain();
        return dragObject;
    }
    bool acceptsObject(const Veltraxon::Point&, CmObject* object) override
    {
        const std::string objectName = object && object->isA("Box") ? static_cast<Box*>(object)->name : "?";
        note("accepts? " + objectName);
        return accepted.count(objectName) != 0;
    }
    bool showsCrossHairWhileDragging() override { return crossHairWhileDragging; }
    bool notify(FMessage& message) override
    {
        if (message.isMessage("Interpret") && refuses)
        {
            note("Interpret refused");
            return false;
        }
        return RecordingViewer::notify(message);
    }

    // Selects the named boxes (in this order).
    void select(std::initializer_list<const char*> names)
    {
        GSelection* selection = getSelection();
        selection->removeAll();
        for (const char* each : names)
            selection->add(box(each));
    }

    bool answersSelectionRect = true;
    bool givesLabel = false;
    std::u16string label;
    Veltraxon::Point labelAsked;
    URect outline;
    Veltraxon::Point originOffset;
    CmObject* dragObject = nullptr; // held
    std::set<std::string> accepted;
    bool crossHairWhileDragging = false;
    bool refuses = false;
};

class DragFixture : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        // The fixture's viewer gives way to one that answers the drags.
        window->removeView(viewer);
        viewer->releaseRef();
        dragViewer = new DragViewer(log, "viewer", Veltraxon::Rect(0, 0, 300, 200));
        viewer = dragViewer;
        window->addView(dragViewer);
        dragViewer->addBox("a", Veltraxon::Rect(40, 60, 80, 80));
        dragViewer->addBox("b", Veltraxon::Rect(100, 60, 130, 90));
        dragViewer->addBox("c", Veltraxon::Rect(200, 120, 240, 140));
    }
    void TearDown() override
    {
        GViewer::setDropModifierPool(nullptr);
        if (viewer) viewer->setUnitController(nullptr);
        if (editor) editor->releaseRef();
        editor = nullptr;
        ViewerFixture::TearDown();
    }
    void joinEditor()
    {
        editor = new RecordingEditController(log);
        unit = new GEditUnitController;
        editor->addUnit(unit);
        viewer->setUnitController(unit);
    }
    // A point of the viewer in the window's coordinates, as the drag
    // script reports it.
    Veltraxon::Point inWindow(const Veltraxon::Point& local)
    {
        Veltraxon::Point p = global(local);
        const URect& frame = window->getFrameRect();
        return Veltraxon::Point(p.x - frame.left, p.y - frame.top);
    }
    // A drag of the selected boxes out of the viewer, pressed at `start`.
    UDragPack* startOwnDrag(const Veltraxon::Point& start, int32 options = 0)
    {
        const Veltraxon::Point g = global(start);
        UController::instance().setMousePosition(g.x, g.y);
        auto* pack = new UDragPack(nullptr, viewer, options);
        GSelection* selection = viewer->getSelection();
        for (int32 i = 0, n = selection->count(); i < n; ++i)
            pack->add(selection->at(i));
        return pack;
    }
    // The keys as the display's drag records them (Command is Control).
    static uint32_t recordKeys(int32 toolkitKeys)
    {
        using Platform::DisplayEvent;
        return (toolkitKeys & UController::kShift ? DisplayEvent::kShift : 0) |
               (toolkitKeys & UController::kOption ? DisplayEvent::kAlt : 0) |
               (toolkitKeys & UController::kCommand ? DisplayEvent::kControl : 0) |
               (toolkitKeys & UController::kControl ? DisplayEvent::kMeta : 0);
    }
    // Runs the pack's drag through the display: over the start, on through
    // `path` with `keys` held, released at its last point; the drop result.
    int32 runDrag(UDragPack* pack, const Veltraxon::Point& start, std::vector<Veltraxon::Point> path,
                  int32 keys)
    {
        using Step = Platform::HeadlessDisplay::DragStep;
        const Platform::WindowId id = window->getPlatformWindow();
        std::vector<Step> steps;
        const Veltraxon::Point first = inWindow(start);
        steps.push_back({Step::kMove, id, first.x, first.y, 0});
        for (const Veltraxon::Point& each : path)
        {
            const Veltraxon::Point p = inWindow(each);
            steps.push_back({Step::kMove, id, p.x, p.y, recordKeys(keys)});
        }
        const Veltraxon::Point last = inWindow(path.empty() ? start : path.back());
        steps.push_back({Step::kRelease, id, last.x, last.y, recordKeys(keys)});
        display.scriptDrag(steps);
        return pack->doDrag();
    }

    DragViewer* dragViewer = nullptr;
    RecordingEditController* editor = nullptr;
    GEditUnitController* unit = nullptr;
};

} // namespace DragTesting
