#pragma once
// An edit unit for the tests of dialogs and edit methods: its availability,
// root, selection (and its kind), range, cursor and contexts are set by the
// test. It stands in for the editors of the GUI layer; a TestTimeView stands
// in for the time view that shows it (what the model asks of that view).

#include "base/object/cmobject.h"
#include "model/editing/meditunit.h"
#include "model/events/mevent.h"
#include "transport/time/ttime.h"

#include <map>
#include <vector>

namespace ModelTesting
{

// What a time view answers its unit: the current selection (held), the
// viewer it is nested in (not held), its domain, grid step and displayed
// transposition.
class TestTimeView : public CmObject
{
public:
    TestTimeView() = default;
    TestTimeView(const TestTimeView&) = delete;
    ~TestTimeView() override { setCurrentSelection(nullptr); }
    CmObject* clone() const override { return nullptr; }

    CmObject* getCurrentSelection() const { return selection; }
    void setCurrentSelection(CmObject* object)
    {
        if (object) object->retain();
        if (selection) selection->releaseRef();
        selection = object;
    }
    CmObject* getEnclosingViewer() const { return enclosingViewer; }
    void setEnclosingViewer(CmObject* viewer) { enclosingViewer = viewer; }
    void setTimeDomain(const TTimeDomain& newDomain) { domain = newDomain; }
    void setGridStep(const TTime& step)
    {
        gridStep = step;
        hasGrid = true;
    }
    void clearGridStep() { hasGrid = false; }
    void setDisplayTransposed(bool state) { displayTransposed = state; }
    void setDisplayTransposition(int32 semitones) { displayTransposition = semitones; }

    CmObject* selection = nullptr;
    CmObject* enclosingViewer = nullptr;
    bool displayTransposed = false;
    int32 displayTransposition = 0;
    TTimeDomain domain = TTimeDomain::secondsDomain;
    TTime gridStep;
    bool hasGrid = false;
};

class TestEditUnit : public CmObject, public MEditUnit
{
public:
    explicit TestEditUnit(MRoot* root = nullptr, int32 availability = 1)
        : root(root), availability(availability)
    {
    }
    CmObject* clone() const override
    {
        auto* copy = new TestEditUnit(root, availability);
        copy->selected = selected;
        copy->selectedByFlag = selectedByFlag;
        copy->selectionKind = selectionKind;
        copy->hasRange = hasRange;
        copy->rangeStart = rangeStart;
        copy->rangeEnd = rangeEnd;
        copy->rangeElements = rangeElements;
        copy->hasViewRange = hasViewRange;
        copy->viewRangeStart = viewRangeStart;
        copy->viewRangeEnd = viewRangeEnd;
        copy->cursor = cursor;
        copy->contexts = contexts;
        copy->firstContext = firstContext;
        copy->contextList = contextList;
        copy->currentContext = currentContext;
        copy->editsActiveOnly = editsActiveOnly;
        copy->timeView = timeView;
        copy->openEditorAnswer = openEditorAnswer;
        return copy;
    }

    int32 getAvailability() const override { return availability; }
    MRoot* getFirstRoot() const override { return root; }
    void getSelectedEvents(std::vector<MEvent*>& out, const char* className) const override
    {
        for (MEvent* event : selected)
            if ((!className || event->isA(className)) && (!selectedByFlag || event->isSelected()))
                out.push_back(event);
    }

    int32 getSelectionKind() const override { return selectionKind; }
    bool getRangeSelection(double& start, double& end) const override
    {
        if (!hasRange) return false;
        start = rangeStart;
        end = rangeEnd;
        return true;
    }
    bool getTimeViewRange(TTime& start, TTime& end) const override
    {
        if (!hasViewRange) return false;
        start = viewRangeStart;
        end = viewRangeEnd;
        return true;
    }
    // The time view's range selection as the editors answer it.
    void setTimeViewRange(const TTime& start, const TTime& end)
    {
        hasViewRange = true;
        viewRangeStart = start;
        viewRangeEnd = end;
    }
    int32 countRangeElements() const override { return hasRange ? rangeElements : 0; }
    double getCursor() const override { return cursor; }
    // The event's own context, else the unit's first.
    MContext* getEventContext(MEvent* event) const override
    {
        auto found = contexts.find(event);
        return found != contexts.end() ? found->second : firstContext;
    }
    MContext* getFirstContext() const override { return firstContext; }
    // The listed contexts, else the first one.
    void getContexts(std::vector<MContext*>& out) const override
    {
        if (contextList.empty()) return MEditUnit::getContexts(out);
        out.insert(out.end(), contextList.begin(), contextList.end());
    }
    // Every context, or only the current one while the unit edits only that.
    bool isContextEditable(MContext* context) const override
    {
        return context && (!editsActiveOnly || context == currentContext);
    }
    MTimeView* getTimeView() const override { return nullptr; }
    bool hasTimeView() const override { return timeView != nullptr; }
    CmObject* getCurrentSelection() const override { return timeView ? timeView->selection : nullptr; }
    CmObject* getEnclosingViewer() const override { return timeView ? timeView->enclosingViewer : nullptr; }
    const TTimeDomain& getTimeDomain() const override
    {
        return timeView ? timeView->domain : MEditUnit::getTimeDomain();
    }
    bool getGridStep(TTime& step) const override
    {
        if (!timeView || !timeView->hasGrid) return false;
        step = timeView->gridStep;
        return true;
    }
    bool showsTransposedPitches() const override
    {
        return timeView && (timeView->displayTransposed || isGlobalDisplayTransposed());
    }
    int32 getDisplayTransposition(double /*seconds*/) const override
    {
        return timeView ? timeView->displayTransposition : 0;
    }
    int32 openEditor(GAction* /*action*/, bool /*checkOnly*/, CmObject* constructor) override
    {
        ++openEditorCalls;
        lastEditorConstructor = constructor;
        return openEditorAnswer;
    }

    MRoot* root;
    int32 availability;
    std::vector<MEvent*> selected;
    // Answers only the listed events whose selected flag is set.
    bool selectedByFlag = false;
    int32 selectionKind = kEventSelection;
    bool hasRange = false;
    double rangeStart = 0.0;
    double rangeEnd = 0.0;
    int32 rangeElements = 1;
    bool hasViewRange = false;
    TTime viewRangeStart;
    TTime viewRangeEnd;
    double cursor = 0.0;
    std::map<MEvent*, MContext*> contexts;
    MContext* firstContext = nullptr;
    std::vector<MContext*> contextList;
    MContext* currentContext = nullptr;
    bool editsActiveOnly = false;
    TestTimeView* timeView = nullptr;
    int32 openEditorAnswer = -1;
    mutable int32 openEditorCalls = 0;
    CmObject* lastEditorConstructor = nullptr;
};

} // namespace ModelTesting
