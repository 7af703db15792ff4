// The editors' info line: the message for no, one unknown or several
// events, the fields of the selected events hosted from their kind's
// "MultiEventController", rebuilding only when the count crosses between
// one and several or the context changes, refreshing otherwise, and
// re-formatting the time fields when the display format changes; a shown
// object's own view; and the default settings of a time editor.

#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "editors/info/peventinfoview.h"
#include "editors/info/pselectioninfoview.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescalevalues.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextdisplay.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditunit.h"
#include "model/editing/meventselection.h"
#include "model/events/mevent.h"
#include "model/events/meventcontroller.h"
#include "model/nodes/mlistnode.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Events of a kind with fields, and of a kind without any.
class InfoLineBaseEvent : public MEvent
{
public:
    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    double start = 0.0;
    double length = 1.0;
};

class InfoLineEvent : public InfoLineBaseEvent
{
    // The class name given here is what makeInfoLineController and makeInfoLineObjectView match
    // on. MEvent is named as the parent because InfoLineBaseEvent in between declares no class of
    // its own.
    CM_DECLARE_CLASS_NO_RECORD(InfoLineEvent, MEvent)
    InfoLineEvent() = default;
    // Declaring a copy constructor suppresses the implicit default one, so both are spelled out.
    InfoLineEvent(const InfoLineEvent& other) = default;
};

class InfoLineUnknownEvent : public InfoLineBaseEvent
{
    CM_DECLARE_CLASS_NO_RECORD(InfoLineUnknownEvent, MEvent)
    InfoLineUnknownEvent() = default;
    InfoLineUnknownEvent(const InfoLineUnknownEvent& other) = default;
};

// The view a shown object makes of itself: only the unknown kind has one.
double gInfoLineObjectTime = -1.0;
// Installed through setObjectViewMaker and called by showObject. It records the time only for the
// kind it accepts, so gInfoLineObjectTime also proves that the line passed its time argument
// through. Null for any other object makes the line fall back to its message.
UView* makeInfoLineObjectView(CmObject* object, const URect& frame, const TTime& time)
{
    if (!object->isA("InfoLineUnknownEvent")) return nullptr;
    gInfoLineObjectTime = time.seconds();
    return new UView(frame);
}

// What the kind's controllers were asked, over every instance.
struct InfoLineRecord
{
    int32 made = 0;
    int32 refreshes = 0;
    int32 updates = 0;
    // Fields for up to this many events; none for more.
    size_t viewsUpTo = 1;
    // The pointer as handed to setSelection, not a copy of the list: it can be read only while the
    // selection that owns the list lives, and it keeps its old value until another controller is
    // told of a selection.
    const std::vector<MEvent*>* selection = nullptr;
    MEditUnit* unit = nullptr;
};
InfoLineRecord gInfoLine;

// One start field, its time value of the controller's own.
class InfoLineController : public MEventController
{
public:
    InfoLineController() { ++gInfoLine.made; }
    ~InfoLineController() override
    {
        if (start) start->releaseRef();
    }
    // Has to come before createView, which decides from count whether there are fields to show. A
    // null list counts as empty and so gives no view.
    void setSelection(const std::vector<MEvent*>* events, MEditUnit* unit) override
    {
        gInfoLine.selection = events;
        gInfoLine.unit = unit;
        count = events ? events->size() : 0;
    }
    UView* createView() override
    {
        if (count == 0 || count > gInfoLine.viewsUpTo) return nullptr;
        // The controller keeps the reference that new returns and drops it in its destructor. When
        // createView returns early, start stays null, hence the check there.
        start = new TTimeValue(TTime(TTimeDomain::secondsDomain, 1.5));
        auto* view = new UView(URect(0, 0, 200, 20));
        view->addView(new UTextDisplay(URect(0, 0, 100, 20), 0, start, nullptr, 0));
        return view;
    }
    bool notify(FMessage& message) override
    {
        // Counts only "invalid", the message by which the line has its fields refreshed; other
        // messages are accepted without a trace.
        if (message.isMessage("invalid")) ++gInfoLine.refreshes;
        return true;
    }
    void update(CmObject*, int32) override { ++gInfoLine.updates; }

    TTimeValue* start = nullptr;
    size_t count = 0;
};

// A factory for the registry, with the event passed as the context. Null for an event of another
// class leaves the line without fields, which is how the unknown kind comes to its message.
CmObject* makeInfoLineController(Veltraxon::FUnknown* context, FComponentDescription*)
{
    return CmObject::castFromUnknown(context, "InfoLineEvent") ? new InfoLineController : nullptr;
}

// An edit unit over one context whose node holds the events; an event can
// be made to answer another context.
class InfoLineUnit : public MEditUnit
{
public:
    MTimeView* getTimeView() const override { return nullptr; }
    MContext* getEventContext(MEvent* event) const override
    {
        return movedTo ? movedTo : MEditUnit::getEventContext(event);
    }

    // When set, it is answered for every event, so the line sees the context change while the
    // selected events stay the same. Null gives the base class's answer.
    MContext* movedTo = nullptr;
};

class SelectionInfoViewTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Once for the whole suite, since the registry is a shared instance. The name has to be
        // the event's class name for the line to find this controller from a selected event.
        FComponentRegistry::instance()->registerComponent(PEventInfoView::kControllerCategory,
                                                          "InfoLineEvent", 1, makeInfoLineController);
    }
    void SetUp() override
    {
        // The record is global, so each test starts from zero counts and viewsUpTo of 1; tests
        // that compare exact counts depend on this.
        gInfoLine = InfoLineRecord();
        line = new PSelectionInfoView(URect(0, 0, 400, 28));
        node = new MListNode(u"Info");
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        for (MEvent* event : all())
        {
            event->retain(); // the node takes one reference
            accessor->insert(event);
        }
        accessor->release();
        context = new MContext(nullptr, node);
        unit.addContext(context);
    }
    // The line goes first, while the selection, unit and events its controllers were given still
    // exist. The last three calls drop the fixture's own references to the events, separate from
    // those retained for the node.
    void TearDown() override
    {
        line->releaseRef();
        delete selection;
        unit.removeContext(context);
        context->releaseRef();
        node->releaseRef();
        a.releaseRef();
        b.releaseRef();
        unknown.releaseRef();
    }
    // In the order of insertion into the node, which is also the order in which the selection is
    // expected to list its events.
    std::vector<MEvent*> all() { return {&a, &b, &unknown}; }
    // Selects the events and tells the line, as the editor does.
    void select(const std::vector<MEvent*>& events)
    {
        if (!selection) selection = new MEventSelection(nullptr, &unit);
        // Sets the flag both ways, so an event left selected by an earlier call is dropped. The
        // flags are changed behind the selection's back, so it must be invalidated before the line
        // reads it.
        for (MEvent* event : all())
            event->setSelected(std::find(events.begin(), events.end(), event) != events.end());
        selection->invalidate();
        line->showSelection(selection, &unit);
    }
    std::string message() const
    {
        Veltraxon::String text(line->getMessage());
        text.toMultiByte();
        // A null text becomes an empty string, so "no message" can be compared like any other.
        return text.text8() ? text.text8() : "";
    }
    // Null while the line shows a message. Fetch it again after a rebuild, as a new controller
    // makes a new time value.
    TTimeValue* startField() const
    {
        PEventInfoView* fields = line->getEventInfoView();
        auto* controller = fields ? static_cast<InfoLineController*>(fields->getController()) : nullptr;
        return controller ? controller->start : nullptr;
    }

    PSelectionInfoView* line = nullptr;
    MEventSelection* selection = nullptr;
    MListNode* node = nullptr;
    MContext* context = nullptr;
    InfoLineUnit unit;
    // Counted objects: the registry's lookups may take and drop references.
    InfoLineEvent& a = *new InfoLineEvent;
    InfoLineEvent& b = *new InfoLineEvent;
    InfoLineUnknownEvent& unknown = *new InfoLineUnknownEvent;
};

TEST_F(SelectionInfoViewTest, TheContentAreaIsInsetAndMessagesFillIt)
{
    const URect content = line->getContentRect();
    // From the frame of 400 by 28: right is 400 - 1 = 399 and bottom 28 - 2 = 26. The content is
    // then 399 - 2 = 397 wide and 26 - 2 = 24 high, with its origin at 0.
    EXPECT_EQ(line->getSizeRect(), URect(2, 2, 399, 26)) << "2 left and top, 1 right, 2 bottom";
    EXPECT_EQ(content, URect(0, 0, 397, 24));
    line->clearInfo();
    EXPECT_EQ(message(), "No Object Selected");
    ASSERT_NE(line->getHostedView(), nullptr);
    EXPECT_EQ(line->getHostedView()->getFrameRect(), content);
    EXPECT_EQ(line->getHostedView()->getAttachment(), UView::kAttachAll);
    // -1 says that no selection has been shown at all, as distinct from 0 for an empty selection.
    EXPECT_EQ(line->getObjectCount(), -1);
}

TEST_F(SelectionInfoViewTest, TheLineIsFilledWithItsBrushAndTheMessageDrawnInItsColour)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Veltraxon::Rect(0, 0, 400, 28), u"info line");
    window->show();
    line->retain(); // the window takes one reference
    window->addView(line);
    UScheme* scheme = UScheme::getDefault();
    ASSERT_NE(scheme, nullptr);
    UColor before;
    // The default scheme is shared, so the colour found here, or its absence, is put back at the
    // end of the test.
    const bool hadGadget = scheme->findColor("datafieldledgadget", before);
    // Weighted brightness from 0 to 255, the weights adding up to 1000: 0x303030 gives 48 * 1000 /
    // 1000 = 48. The result is signed so that differences may go below zero before std::abs.
    const auto brightness = [](uint32 rgb)
    { return int32((299 * ((rgb >> 16) & 0xFF) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF)) / 1000); };
    // Without a gadget colour, and with the program skin's dark grey one,
    // which is chosen for the up/down boxes' light ground.
    for (const uint32 gadget : {0u, 0x303030u})
    {
        SCOPED_TRACE(gadget);
        const UColor given = UColor::fromRgb(gadget);
        // 0 stands for "no such colour" and passes null, which removes the name. The brush and ink
        // are read only after this, as both may depend on it.
        scheme->setNamedColor("datafieldledgadget", gadget ? &given : nullptr);
        line->clearInfo();
        window->updateNow(true);
        const uint32 back = scheme->getBrush(PSelectionInfoView::kBackgroundBrush).getColor().getRGB();
        // Colour 13 on the line's brush, or a colour that reads on it where
        // colour 13 does not.
        const uint32 ink = scheme->getLedTextColor().getRGB();
        EXPECT_GE(std::abs(brightness(back) - brightness(ink)), 125) << "the message must read on the line";
        if (std::abs(brightness(back) -
                     brightness(scheme->getColor(PSelectionInfoView::kMessageColor).getRGB())) >= 125)
        {
            EXPECT_EQ(ink, scheme->getColor(PSelectionInfoView::kMessageColor).getRGB());
        }
        Platform::Surface* pixels = window->getBackBuffer();
        ASSERT_NE(pixels, nullptr);
        // Right of the text the content is the brush; inside the text's run
        // some pixel is the message colour.
        EXPECT_EQ(pixels->getPixel(390, 14) & 0xFFFFFF, back);
        bool inked = false;
        for (int32 x = 2; x < 200 && !inked; ++x)
            for (int32 y = 2; y < 26 && !inked; ++y)
                inked = (pixels->getPixel(x, y) & 0xFFFFFF) == ink;
        EXPECT_TRUE(inked);
    }
    scheme->setNamedColor("datafieldledgadget", hadGadget ? &before : nullptr);
    // Undoes the setup in reverse: the view leaves the window, the extra reference is dropped and
    // the window goes. The display is unset last, before the local object it points to is
    // destroyed.
    window->removeView(line);
    line->releaseRef();
    window->hide();
    window->releaseRef();
    UPlatformDisplay::set(nullptr);
}

TEST_F(SelectionInfoViewTest, WhatTheLineShowsForEachSelection)
{
    struct Case
    {
        const char* what;
        std::vector<MEvent*> events;
        size_t viewsUpTo;
        const char* message; // empty: the fields
    };
    const Case cases[] = {
        {"nothing", {}, 1, "No Object Selected"},
        {"one of a kind with fields", {&a}, 1, ""},
        {"several, fields for several", {&a, &b}, 2, ""},
        {"several, no fields for several", {&a, &b}, 1, "Multiple Objects Selected"},
        {"one of a kind without a controller", {&unknown}, 1, "Unknown Object Selected"},
        {"several of a kind without a controller", {&unknown, &a}, 1, "Multiple Objects Selected"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this the fourth case would keep the third's fields: both select two events, and
        // a count that stays at several does not rebuild, whatever viewsUpTo says.
        line->clearInfo();
        gInfoLine.viewsUpTo = c.viewsUpTo;
        select(c.events);
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(line->getEventInfoView() != nullptr, *c.message == 0);
        EXPECT_EQ(line->getObjectCount(), int32(c.events.size()));
        if (!c.events.empty() && line->getEventInfoView())
        {
            ASSERT_NE(gInfoLine.selection, nullptr);
            std::vector<MEvent*> expected;
            // Put into the selection's order, since a case may list its events in another one,
            // such as the unknown event before a.
            for (MEvent* event : all())
                if (std::find(c.events.begin(), c.events.end(), event) != c.events.end())
                    expected.push_back(event);
            EXPECT_EQ(*gInfoLine.selection, expected) << "the controller has the selection";
            EXPECT_EQ(gInfoLine.unit, &unit) << "and the context";
        }
    }
}

TEST_F(SelectionInfoViewTest, ASecondEventOfTheKindRebuildsTheLineAndTheSameEventOnlyRefreshes)
{
    select({&a});
    ASSERT_NE(line->getEventInfoView(), nullptr);
    const int32 builds = line->countBuilds();
    const int32 refreshes = gInfoLine.refreshes;
    UView* fields = line->getHostedView();

    select({&a});
    EXPECT_EQ(line->countBuilds(), builds) << "the same event: no rebuild";
    EXPECT_EQ(line->getHostedView(), fields);
    EXPECT_GT(gInfoLine.refreshes, refreshes) << "but the fields are refreshed";

    select({&a, &b});
    EXPECT_EQ(line->countBuilds(), builds + 1) << "one to several";
    EXPECT_EQ(message(), "Multiple Objects Selected");

    select({&a, &b, &unknown});
    EXPECT_EQ(line->countBuilds(), builds + 1) << "several to more: still several";

    select({&a});
    EXPECT_EQ(line->countBuilds(), builds + 2) << "several to one";
    EXPECT_NE(line->getEventInfoView(), nullptr);

    // The one event now lives in another context: rebuilt.
    unit.movedTo = reinterpret_cast<MContext*>(&unit);
    // Same event and same count, so only the different context can account for this third rebuild.
    select({&a});
    EXPECT_EQ(line->countBuilds(), builds + 3);
}

TEST_F(SelectionInfoViewTest, ADisplayFormatChangeReformatsTheTimeFieldsWithoutRebuilding)
{
    select({&a});
    ASSERT_NE(startField(), nullptr);
    const int32 builds = line->countBuilds();
    const TTimeDomain frames(TTimeDomain::kFrames25, 0.0);
    line->setTimeDomain(frames);
    EXPECT_EQ(line->countBuilds(), builds);
    EXPECT_EQ(startField()->getDomain().getType(), TTimeDomain::kFrames25);
    EXPECT_NEAR(startField()->getTime().seconds(), 1.5, 1e-9) << "the same time, shown otherwise";
    EXPECT_EQ(line->getEventInfoView()->getTimeDomain().getType(), TTimeDomain::kFrames25);

    // A line built later starts in the line's domain.
    select({&a, &b});
    gInfoLine.viewsUpTo = 1;
    // Going through two events forces the rebuild; from a straight to b the count would stay at
    // one. The new controller makes its value in seconds, so finding frames below shows that the
    // line applied its own domain.
    select({&b});
    ASSERT_NE(startField(), nullptr);
    EXPECT_EQ(startField()->getDomain().getType(), TTimeDomain::kFrames25);
    EXPECT_GT(PEventInfoView::getMinimumTimeFieldWidth(), 0);
}

TEST_F(SelectionInfoViewTest, MessagesAndChangesReachTheHostedFields)
{
    select({&a});
    const int32 refreshes = gInfoLine.refreshes;
    FMessage invalid("invalid");
    line->notify(invalid);
    EXPECT_EQ(gInfoLine.refreshes, refreshes + 1);
    // b is not selected, yet the change is passed on: the line leaves it to the controller to
    // judge what concerns it.
    line->update(&b, 1);
    EXPECT_EQ(gInfoLine.updates, 1);
}

TEST_F(SelectionInfoViewTest, AShownObjectHostsTheViewItMakesOfItself)
{
    const PSelectionInfoView::ObjectViewMaker previous = PSelectionInfoView::getObjectViewMaker();
    PSelectionInfoView::setObjectViewMaker(&makeInfoLineObjectView);
    // A selection is shown first, so that the null getShownSelection below proves the object has
    // replaced it.
    select({&a});
    const TTime at(TTimeDomain::secondsDomain, 2.5);
    line->showObject(&unknown, at, false);
    EXPECT_EQ(line->getShownObject(), &unknown);
    EXPECT_EQ(line->getShownSelection(), nullptr);
    EXPECT_DOUBLE_EQ(gInfoLineObjectTime, 2.5);
    ASSERT_NE(line->getHostedView(), nullptr);
    EXPECT_EQ(message(), "");
    const int32 builds = line->countBuilds();
    line->showObject(&unknown, at, false);
    EXPECT_EQ(line->countBuilds(), builds) << "the same object without force: nothing";
    line->showObject(&unknown, at, true);
    EXPECT_EQ(line->countBuilds(), builds + 1);
    line->showObject(&a, at, false);
    EXPECT_EQ(message(), "No Object Selected") << "an object that makes no view";
    PSelectionInfoView::setObjectViewMaker(previous);

    // The selection after an object is built again even for the same event.
    select({&a});
    EXPECT_NE(line->getEventInfoView(), nullptr);
}

TEST(TimeEditorDefaults, EightKeysAreWrittenWhereAbsentAndTheSnapDefaultsWithFlagOne)
{
    FDefaults group("InfoLineEditorDefaults");
    // Set beforehand to show that an existing key is kept and counted once: the seven rows and
    // "Insert Time" make the eight keys expected at the end.
    group.setInt("Snap State", 0);
    PTimeEditController::setDefaultEditorAttributes(&group, 0);
    struct Row
    {
        const char8* key;
        int32 value;
    };
    for (const Row& row : {Row{"Show Info", 1}, Row{"Show Overview", 0}, Row{"Auto Scroll OnOff", 1},
                           Row{"Display Format", -1}, Row{"Snap State", 0}, Row{"Tool Selected", 0},
                           Row{"Tool Option Selected", 0}})
    {
        // A value none of the rows expects, so a lookup that leaves it untouched cannot pass.
        int32 number = 99;
        EXPECT_TRUE(group.getInt(row.key, number)) << row.key;
        EXPECT_EQ(number, row.value) << row.key;
    }
    double insert = -1.0;
    EXPECT_TRUE(group.getFloat("Insert Time", insert));
    EXPECT_EQ(insert, 0.0);
    FDefaults withScale("InfoLineEditorDefaultsScale");
    PTimeEditController::setDefaultEditorAttributes(&withScale, 1);
    FDefaults snapOnly("InfoLineSnapDefaults");
    PTimeScaleSnapValue::registerDefaults(snapOnly);
    int32 scaleKeys = 0;
    for (int32 i = 0; i < snapOnly.getValues().list().count(); ++i)
        ++scaleKeys;
    // With no snap keys the sum below would hold even if the flag did nothing. The exact sum also
    // shows that the snap keys share no name with the eight.
    EXPECT_GT(scaleKeys, 0);
    int32 withKeys = withScale.getValues().list().count();
    EXPECT_EQ(withKeys, 8 + scaleKeys);
    EXPECT_EQ(group.getValues().list().count(), 8);
    PTimeEditController::setDefaultEditorAttributes(nullptr, 1); // nothing to write into
}

} // namespace
