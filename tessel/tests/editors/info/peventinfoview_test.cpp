// The fields of the info line: a change of the events' root reaches the
// relative time fields (lengths, offsets) and then the controller; another
// sender only the controller; "invalid" refreshes every text field.

#include "../timeview/eventviewtesting.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "editors/info/peventinfoview.h"
#include "gui/text/utextdisplay.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meventselection.h"
#include "model/access/maccessor.h"
#include "model/editing/meditunit.h"
#include "model/editing/meditvalues.h"
#include "model/events/meventcontroller.h"
#include "model/nodes/mlistnode.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

namespace
{

// Counts what reaches it.
class FieldsCountingDisplay : public UTextDisplay
{
public:
    // No flags and no formatter go in: the display shows the given value and adds nothing but the
    // counter.
    FieldsCountingDisplay(const URect& frame, UValue* value) : UTextDisplay(frame, 0, value, nullptr, 0) {}
    void update(CmObject* sender, int32 message) override
    {
        // Counted before the base class acts, so an update that leaves the text unchanged still
        // counts.
        ++updates;
        UTextDisplay::update(sender, message);
    }
    int32 updates = 0;
};

// The class name matters: the controller is registered under "FieldsEvent", and the factory
// function casts to the same name.
class FieldsEvent : public EventViewTesting::ViewEvent
{
    CM_DECLARE_CLASS_NO_RECORD(FieldsEvent, ViewEvent)
    FieldsEvent() = default;
    FieldsEvent(const FieldsEvent& other) = default;
};

// Set by createView(), because the test never holds the controller itself. They are borrowed
// pointers, good only while the view that contains the displays lives.
FieldsCountingDisplay* gFieldsLength = nullptr;
FieldsCountingDisplay* gFieldsStart = nullptr;
int32 gFieldsControllerUpdates = 0;

// A length field (relative) beside a start field (plain time).
class FieldsController : public MEventController
{
public:
    ~FieldsController() override
    {
        // The controller created both values and gives up its references here; they are still null
        // if createView() never ran.
        if (length) length->releaseRef();
        if (start) start->releaseRef();
    }
    void setSelection(const std::vector<MEvent*>* events, MEditUnit*) override
    {
        // Null for a null or an empty list. createView() reads this pointer once, so a selection
        // set later would not reach a length value already made.
        first = events && !events->empty() ? events->front() : nullptr;
    }
    UView* createView() override
    {
        // The two value classes are the point of the test: a relative time has to follow the root,
        // a plain time does not.
        length = new MRelativeTimeValue(first, nullptr, MRelativeTimeValue::kLength, false);
        start = new TTimeValue(TTime(TTimeDomain::secondsDomain, 0.0));
        auto* view = new UView(URect(0, 0, 300, 20));
        gFieldsLength = new FieldsCountingDisplay(URect(0, 0, 100, 20), length);
        gFieldsStart = new FieldsCountingDisplay(URect(100, 0, 200, 20), start);
        view->addView(gFieldsLength);
        view->addView(gFieldsStart);
        return view;
    }
    void update(CmObject*, int32) override { ++gFieldsControllerUpdates; }
    bool notify(FMessage&) override { return true; }

    MEvent* first = nullptr;
    MRelativeTimeValue* length = nullptr;
    TTimeValue* start = nullptr;
};

CmObject* makeFieldsController(Veltraxon::FUnknown* context, FComponentDescription*)
{
    return CmObject::castFromUnknown(context, "FieldsEvent") ? new FieldsController : nullptr;
}

class FieldsUnit : public MEditUnit
{
public:
    explicit FieldsUnit(MContext* context) : MEditUnit(context) {}
    MTimeView* getTimeView() const override { return nullptr; }
};

TEST(EventInfoViewFields, ARootChangeReachesTheRelativeFieldsThenTheController)
{
    // The registry is shared by the whole process, so the lookup keeps a repeated run from
    // registering the controller twice.
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry->findDescription(PEventInfoView::kControllerCategory, "FieldsEvent"))
        registry->registerComponent(PEventInfoView::kControllerCategory, "FieldsEvent", 1, makeFieldsController);
    gFieldsControllerUpdates = 0;
    auto* root = new EventViewTesting::ViewRoot;
    auto* top = new MListNode(u"Tracks");
    root->setChildNode(top);
    top->setRoot(root);
    auto* event = new FieldsEvent;
    MAccessor* accessor = top->createAccessor(MAccessor::kWrite);
    ASSERT_TRUE(accessor->insert(event));
    accessor->release();

    auto* context = new MContext(root, top);
    FieldsUnit unit(context);
    context->releaseRef();
    // Selected before the info view is built, since the view needs a selected event to find a
    // controller for.
    event->setSelected(true);
    MEventSelection selection(nullptr, &unit);
    auto* fields = new PEventInfoView(URect(0, 0, 300, 20), &selection, &unit);
    ASSERT_FALSE(fields->hasNoInfo());
    EXPECT_EQ(fields->getContextRoot(), root);
    ASSERT_NE(gFieldsLength, nullptr);
    // Building the view may already have updated the displays, so the checks below compare against
    // these counts, not against zero.
    const int32 lengthBefore = gFieldsLength->updates, startBefore = gFieldsStart->updates;

    fields->update(root, 1);
    EXPECT_EQ(gFieldsLength->updates, lengthBefore + 1) << "the length follows the root";
    EXPECT_EQ(gFieldsStart->updates, startBefore) << "a plain time does not";
    EXPECT_EQ(gFieldsControllerUpdates, 1);

    // The node is not the root, so the length stays at one update while the controller goes from
    // one to two.
    fields->update(top, 1);
    EXPECT_EQ(gFieldsLength->updates, lengthBefore + 1) << "another sender only reaches the controller";
    EXPECT_EQ(gFieldsControllerUpdates, 2);

    // The length gets its second update since the baseline, the start field its first.
    FMessage invalid("invalid");
    fields->notify(invalid);
    EXPECT_EQ(gFieldsLength->updates, lengthBefore + 2) << "every text field shows its value again";
    EXPECT_EQ(gFieldsStart->updates, startBefore + 1);

    // The view goes first, while the selection, the unit and the root it was built on still exist.
    fields->releaseRef();
    top->releaseRef();
    root->releaseRef();
}

} // namespace
