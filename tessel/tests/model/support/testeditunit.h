#pragma once
// An edit unit for the dialogs' tests: its availability, root and selection
// are set by the test.

#include "model/editing/meditunit.h"
#include "model/events/mevent.h"

namespace ModelTesting
{

class TestEditUnit : public MEditUnit
{
public:
    explicit TestEditUnit(MRoot* root = nullptr, int32 availability = 1)
        : root(root), availability(availability)
    {
    }
    CmObject* clone() const override { return new TestEditUnit(root, availability); }

    int32 getAvailability() const override { return availability; }
    MRoot* getFirstRoot() const override { return root; }
    void getSelectedEvents(std::vector<MEvent*>& out, const char* className) const override
    {
        for (MEvent* event : selected)
            if (!className || event->isA(className)) out.push_back(event);
    }

    MRoot* root;
    int32 availability;
    std::vector<MEvent*> selected;
};

} // namespace ModelTesting
