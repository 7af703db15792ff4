#pragma once
// One run of a MIDI function over its candidate parts: the candidate list
// and its selected-only flags, and per part its contexts, its node and the
// range filter, with the conversions between a part's local times and
// project ticks. Lives for one call.

#include "base/containers/cmbitset.h"
#include "model/contexts/mcandidatelists.h"

#include <memory>
#include <vector>

class GAction;
class MCommandPreparer;
class MContext;
class MDataNode;
class MEditUnit;
class MEvent;
class MEventFilter;
class MMidiPartEvent;
class MRoot;
class RangeSelectionEventFilter;

// One candidate as the functions see it.
struct MMidiFunctionPart
{
    MMidiFunctionPart(MEditUnit* unit, MMidiPartEvent* part, MContext* parent, bool selectedOnly);
    MMidiFunctionPart(const MMidiFunctionPart&) = delete;
    MMidiFunctionPart& operator=(const MMidiFunctionPart&) = delete;
    ~MMidiFunctionPart();

    // Whether the function takes the event: a selected one when only the
    // selected count, and one inside the range.
    bool takes(MEvent* event) const;
    bool isLinear() const;
    // Local times of the part's content and project ticks.
    double toTicks(double local) const;
    double toLocal(double ticks) const;
    double toGlobal(double local) const;
    double fromGlobal(double seconds) const;
    // The part's start and end as local times of its content.
    double localStart() const;
    double localEnd() const;
    // The part's events that pass the filter, in order; with `limited` only
    // those the function takes.
    std::vector<MEvent*> events(MEventFilter* filter, bool limited) const;

    MMidiPartEvent* part;
    MDataNode* node;
    MContext* parent;            // the context the part is seen under, held by the list
    MContext* context = nullptr; // the part's content, held
    bool selectedOnly;
    std::unique_ptr<RangeSelectionEventFilter> range;
};

// Collects the candidates and opens the preparer.
class MMidiFunctionPass
{
public:
    explicit MMidiFunctionPass(MEditUnit* unit, MEventFilter* partFilter = nullptr);
    MMidiFunctionPass(const MMidiFunctionPass&) = delete;
    MMidiFunctionPass& operator=(const MMidiFunctionPass&) = delete;
    ~MMidiFunctionPass();

    bool isEmpty() const { return candidates.count() == 0; }
    int32 count() const { return candidates.count(); }
    bool isFromContexts() const { return fromContexts; }
    // The candidate's view, made on first use.
    MMidiFunctionPart& at(int32 index);
    MRoot* getRoot() const { return root; }
    // Made on the project root on first use.
    MCommandPreparer& getPreparer();
    void addCommand(class MCommand* command);
    // Commits what was collected under the title; true also when nothing was.
    bool commit(GAction* action, const char16* title);

private:
    MEditUnit* unit;
    MEditCandidateList candidates{MEditCandidateList::kHoldContexts};
    CmBitSet flags;
    bool fromContexts = false;
    MRoot* root = nullptr;
    std::vector<std::unique_ptr<MMidiFunctionPart>> parts;
    std::unique_ptr<MCommandPreparer> preparer;
};
