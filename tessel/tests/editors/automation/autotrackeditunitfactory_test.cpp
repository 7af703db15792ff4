/*
 * Checks how an automation lane gets its edit unit: the component registry is asked with a lane
 * and yields a factory, which then supplies the lane's view and its header row. The view is made
 * once and handed out again with a fresh reference per call, so the tests count references and
 * give back what they took. The header row is built from a skin template and painted into a
 * window's back buffer, where one pixel tells its background colour. Skin and scheme are shared
 * state, so the colour test sets up both itself.
 */
#include "automationoverlaytesting.h"

#include "base/components/fcomponentregistry.h"
#include "editors/automation/autotrackeditunitfactory.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "model/automation/mparamevent.h"
#include "model/project/ieditunit.h"
#include "platform/graphics/surface.h"
#include "testsupport/skintemplate.h"

using namespace AutomationOverlayTesting;

namespace
{

class LaneFactoryTest : public OverlayTest
{
protected:
    MAutomationTrackEvent* addLane()
    {
        MTrackEvent* track = addTrack(true);
        MAutomationTrackEvent* lane = track->getAutomationNode()->appendTrackEvent(true);
        EXPECT_NE(lane, nullptr);
        return lane;
    }
};

TEST_F(LaneFactoryTest, TheStartUpRegistersTheFactoryForLanesOnly)
{
    MAutomationTrackEvent* lane = addLane();
    FComponentRegistry* registry = FComponentRegistry::instance();
    CmObject* made = registry->createComponentByClass(lane, EditUnitFactory::kCategory);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("AutoTrackEditUnitFactory"));
    EXPECT_EQ(static_cast<AutoTrackEditUnitFactory*>(made)->getEvent(), lane);
    made->releaseRef();
    // The create function itself refuses what is not a track event.
    auto* point = new MParamEvent(0.0, 0.5f, false);
    EXPECT_EQ(AutoTrackEditUnitFactory::create(static_cast<CmObject*>(point), nullptr), nullptr);
    point->releaseRef();
    // A track event of another kind reaching it directly gets no lane view.
    AutoTrackEditUnitFactory stray(addTrack(false));
    EXPECT_EQ(stray.createView(0, parent), nullptr);
}

TEST_F(LaneFactoryTest, OneViewForIndexZeroWithAReferencePerCall)
{
    MAutomationTrackEvent* lane = addLane();
    AutoTrackEditUnitFactory factory(lane);
    EXPECT_EQ(factory.getView(), nullptr) << "nothing before createView";
    EXPECT_EQ(factory.createView(1, parent), nullptr);
    EXPECT_EQ(factory.getView(), nullptr) << "index 1 created nothing";

    Veltraxon::IEditUnit* first = factory.createView(0, parent);
    ASSERT_NE(first, nullptr);
    UView* view = factory.getView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isA("PAutoTrackView"));
    EXPECT_EQ(static_cast<PAutoTrackView*>(view)->getLane(), lane);
    EXPECT_EQ(dynamic_cast<UView*>(first), view);
    // The count is taken after the first createView, so it already includes that call's reference:
    // index 0 again makes it count + 1, and index 2 leaves it there.
    const int32 count = view->getRefCount();
    Veltraxon::IEditUnit* second = factory.createView(0, parent);
    EXPECT_EQ(second, first);
    EXPECT_EQ(view->getRefCount(), count + 1);
    EXPECT_EQ(factory.createView(2, parent), nullptr);
    EXPECT_EQ(view->getRefCount(), count + 1);
    // first and second are the same view seen through its edit unit interface, so these three
    // calls drop three references to one object, and the view is not touched afterwards.
    view->releaseRef();
    first->release();
    second->release();
}

TEST_F(LaneFactoryTest, TheHeaderRowComesFromTheSkinInTheSchemeColourOrDarkGreen)
{
    PTrackControlsFactory::install();
    MAutomationTrackEvent* lane = addLane();
    AutoTrackEditUnitFactory factory(lane);
    UIWizard::instance()->parseText("<skin><templates></templates></skin>");
    // The program's skin beside the test program has the row; this test
    // gives its own.
    QuivraTesting::SkinTemplate::remove(AutoTrackEditUnitFactory::kTemplateName);
    EXPECT_EQ(factory.createControls(), nullptr) << "no template";

    UIWizard::instance()->parseText(
        "<skin><templates><template name='AutomationTrackControls' size='0,0,120,24'/></templates></skin>");
    struct Case
    {
        bool named;
        uint32 expected;
    };
    const UColor named = UColor::fromRgb(0x203040);
    for (const Case c : {Case{false, 0x385B32}, Case{true, 0x203040}})
    {
        SCOPED_TRACE(c.named);
        // Named before the row is built and cleared only after the pixel is read, so the colour
        // holds through both creation and drawing.
        if (c.named) UScheme::current()->setNamedColor("autoTrackBackground", &named);
        UView* row = factory.createControls();
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isA("PTrackControls"));
        auto* window = new UWindow(URect(0, 0, 120, 24), u"lane header");
        row->setFrameRect(URect(0, 0, 120, 24), false);
        window->addView(row);
        window->show();
        // A row that painted nothing would leave 0x010203 in the buffer, which matches neither
        // expected colour.
        window->getBackBuffer()->fill(0xFF010203);
        window->draw(URect(0, 0, 120, 24));
        window->getBackBuffer()->flush();
        // The middle of the 120 by 24 row; the mask drops alpha, so 0xFF385B32 compares as
        // 0x385B32.
        EXPECT_EQ(window->getBackBuffer()->getStraightPixel(60, 12) & 0xFFFFFF, c.expected);
        UScheme::current()->setNamedColor("autoTrackBackground", nullptr);
        window->hide();
        window->releaseRef();
    }
}

} // namespace
