// The project window's header column as its controller builds it from the
// skin element "TrackControlList": the real column over the window's list of
// that number, laid out by the list's height scale, with the skin's
// "adjustHeight" option, and the zoom-preset button beside the event area.

#include "app/project/parrangement.h"
#include "app/projectwindow/parrangecontroller.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/settings/fdefaultpool.h"
#include "editors/tracklist/ptrackcontrollist.h"
#include "editors/tracklist/ptrackcontrolmemory.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/views/uscrollview.h"
#include "model/contexts/mcontext.h"
#include "model/events/prootkeyholder.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

namespace
{

// Makes a view node and hangs one FPropertyNode under it for each pair, in the order given:
// {"tracklistID", "0"} becomes a child named tracklistID with the data "0". The node is returned
// to the caller, and both tests delete it only after they have released the view built from it.
FViewNode* headersNode(const char* name, Veltraxon::Rect rect,
                       std::vector<std::pair<const char*, const char*>> properties)
{
    auto* node = new FViewNode(FViewNode::kView, name, nullptr, rect);
    for (auto [key, value] : properties)
    {
        auto* property = new FPropertyNode;
        property->setName(key);
        property->setData(value);
        node->appendChild(property);
    }
    return node;
}

} // namespace

class ArrangeHeadersTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    // The base SetUp has to run first, because it provides the device that is then made the
    // transport instance. The instance found before is kept for TearDown. The defaults group is
    // emptied before the controller is made, so that nothing an earlier test stored can shape it.
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previousTransport = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        FDefaultPool::instance()->removeDefaults(PArrangeController::kDefaultsGroup);
        previousKey = PRootKeyHolder::instance().getRootKey();
        document = new PArrangement(nullptr);
        context = new MEditContext(document->getRoot());
        controller = new PArrangeController(context);
    }
    // Lets go in the reverse order of SetUp: the controller before the context it was made with,
    // and the context before the document. The root key, the defaults and the transport instance
    // are shared by the process, so they are put back only after the objects that may use them are
    // gone.
    void TearDown() override
    {
        controller->releaseRef();
        context->releaseRef();
        document->releaseRef();
        PRootKeyHolder::instance().setRootKey(previousKey);
        FDefaultPool::instance()->removeDefaults(PArrangeController::kDefaultsGroup);
        TransportDevice::setInstance(previousTransport);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    PArrangement* document = nullptr;
    MEditContext* context = nullptr;
    PArrangeController* controller = nullptr;
    TransportDevice* previousTransport = nullptr;
    // The root key is held by a process-wide holder and not by the document, so SetUp reads it
    // before the controller exists and TearDown writes it back for the tests that follow.
    uint16 previousKey = 0;
};

TEST_F(ArrangeHeadersTest, TheSkinElementBuildsTheRealHeaderColumnOverTheWindowsList)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> properties;
        bool adjustHeight;
    };
    const Case cases[] = {
        {"plain", {{"tracklistID", "0"}}, false},
        {"with adjustHeight", {{"tracklistID", "0"}, {"adjustHeight", "1"}}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FViewNode* node = headersNode("TrackControlList", Veltraxon::Rect(0, 0, 200, 288), c.properties);
        // Both cases go through the same controller, so the second call also shows that a column
        // can be built again after the first one was released. Any adjustHeight seen in a case
        // comes from the node of that case.
        UView* view = controller->createView("TrackControlList", node);
        ASSERT_NE(view, nullptr);
        // The column scrolls on the list's vertical value, as the event area does.
        ASSERT_TRUE(view->isA("UScrollView"));
        // The static_cast checks nothing at run time. It relies on the isA assertion above, which
        // ends the test for any other class; the content view below is handled the same way.
        auto* scroll = static_cast<UScrollView*>(view);
        ASSERT_NE(scroll->getContentView(), nullptr);
        ASSERT_TRUE(scroll->getContentView()->isA("PTrackControlList"));
        auto* headers = static_cast<PTrackControlList*>(scroll->getContentView());
        PTrackList* list = controller->getTrackList(PArrangeController::kMainTrackList);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(scroll->getScrollValue(true), list->getScrollValue());
        EXPECT_EQ(scroll->getScrollBar(true), nullptr) << "the event area's bar scrolls both";
        EXPECT_EQ(headers->getTrackList(), list);
        EXPECT_EQ(headers->getHeightScale(), list->getHeightScale()) << "laid out by the list's heights";
        EXPECT_EQ(headers->getAdjustHeight(), c.adjustHeight);
        // A row for every entry whose factory makes one (with the program's
        // start-up run in this process, the skin's track controls).
        EXPECT_LE(headers->countRows(), list->count());
        EXPECT_TRUE(headers->wantsFocus());
        view->releaseRef();
        delete node;
    }
}

TEST_F(ArrangeHeadersTest, TheZoomPresetButtonServesTheEventAreasList)
{
    FViewNode* node = headersNode("TrackEditArea", Veltraxon::Rect(0, 0, 300, 200), {{"tracklistID", "0"}});
    UView* area = controller->createView("TrackEditArea", node);
    ASSERT_NE(area, nullptr);
    CmArray buttons;
    // Set before the search fills the array: the views it will list sit inside the area, and
    // releasing the area at the end is what lets them go.
    buttons.ownership = 0;
    area->findViewsOfClass("PTrackControlMemory", buttons, true);
    // Exactly one button is expected. The assertion also guards at(0) below, which needs at least
    // one entry.
    ASSERT_EQ(buttons.count(), 1);
    auto* button = static_cast<PTrackControlMemory*>(buttons.at(0));
    EXPECT_EQ(button->getTrackList(), controller->getTrackList(PArrangeController::kMainTrackList));
    EXPECT_NE(button->getControl(), nullptr);
    area->releaseRef();
    delete node;
}
