// The zoom history's depth and references, the exchange a zoom entry makes,
// and the listener that resumes only the editor's own auto-scroll
// suspension.
#include "tessel/tests/editors/timeedit/timeedittesting.h"

#include "base/messages/fmessenger.h"
#include "editors/timeedit/pzoomhistory.h"
#include "gui/views/uscale.h"
#include "transport/values/ttimevalue.h"

using namespace TimeEditTesting;

namespace
{

// An entry that counts the references it lost.
class CountedZoomEntry : public PZoomCommand
{
public:
    explicit CountedZoomEntry(int32* destroyed) : destroyed(destroyed) {}
    // The counter moves only when the last reference goes, so the integer it points to must
    // outlive each entry.
    ~CountedZoomEntry() override { ++*destroyed; }
    void apply() override {}
    void undo() override {}
    int32* destroyed;
};

class ZoomEntryTest : public EditorTest
{
};

} // namespace

TEST(ZoomHistory, KeepsTheNewestUpToItsDepth)
{
    int32 destroyed = 0;
    {
        // The inner scope ends the history's life before the final count is checked.
        PZoomHistory history(20);
        std::vector<CountedZoomEntry*> made;
        for (int32 i = 0; i < 21; ++i)
        {
            auto* entry = new CountedZoomEntry(&destroyed);
            // These pointers hold no reference. Once the 21st add drops the first entry, made[0]
            // dangles, so the checks compare addresses from made[1] on.
            made.push_back(entry);
            history.add(entry);
            // Giving up the creator's reference leaves the history as the only owner, so an entry
            // pushed out is destroyed at once.
            entry->releaseRef();
        }
        EXPECT_EQ(history.count(), 20);
        EXPECT_EQ(destroyed, 1); // the first one
        EXPECT_EQ(history.entryAt(0), made[1]);
        EXPECT_EQ(history.entryAt(19), made[20]);
        history.add(nullptr);
        EXPECT_EQ(history.count(), 20);
    }
    // One entry went when the depth was exceeded and the other 20 went with the history.
    EXPECT_EQ(destroyed, 21);

    PZoomHistory none(0);
    auto* entry = new CountedZoomEntry(&destroyed);
    none.add(entry);
    EXPECT_EQ(none.count(), 0);
    // A history of depth 0 keeps no reference, so the creator's is the only one left.
    EXPECT_EQ(entry->getRefCount(), 1);
    PZoomHistory twice(20);
    twice.add(entry);
    twice.add(entry);
    // The same entry is not merged with itself: it fills two places with a reference for each,
    // which with the creator's makes three.
    EXPECT_EQ(twice.count(), 2);
    EXPECT_EQ(entry->getRefCount(), 3);
    entry->releaseRef();
}

TEST_F(ZoomEntryTest, ApplyingTwiceReturnsTheEditorAndTheEntry)
{
    open();
    auto* values = new UScale(1.0, 0.25, 4.0);
    view()->setValueScale(values);
    values->releaseRef();
    // The focus wish comes before the activation, and the assertion confirms that the lane then
    // names this view, whose value scale the entry has to record.
    view()->setWantsFocus(true);
    controller->setActiveUnit(lanes[0]);
    ASSERT_EQ(lanes[0]->focusViewer(), view());

    ASSERT_TRUE(controller->setVisibleRange(seconds(100.0), seconds(200.0), true, false, 0));
    auto* entry = new PZoomUndoCommand(controller);
    ASSERT_NE(entry->getVerticalZoom(), nullptr);
    // Copies are taken here because apply() overwrites the range held in the entry.
    const double recordedLeft = entry->getLeft().seconds();
    const double recordedRight = entry->getRight().seconds();
    EXPECT_NEAR(recordedLeft, 100.0, 0.2);

    ASSERT_TRUE(controller->setVisibleRange(seconds(400.0), seconds(450.0), true, false, 0));
    values->setZoom(3.0);
    // Applying swaps: the editor goes back to about 100 s and vertical zoom 1.0, while the entry
    // takes over 400 s and 3.0. The redo() below swaps them once more.
    entry->apply();
    EXPECT_NEAR(controller->getLeftTimeValue()->getTime().seconds(), recordedLeft, 0.2);
    EXPECT_DOUBLE_EQ(values->getZoom(), 1.0);
    EXPECT_NEAR(entry->getLeft().seconds(), 400.0, 0.2);
    EXPECT_DOUBLE_EQ(entry->getVerticalZoom()->getZoom(), 3.0);
    entry->redo();
    EXPECT_NEAR(controller->getLeftTimeValue()->getTime().seconds(), 400.0, 0.2);
    EXPECT_DOUBLE_EQ(values->getZoom(), 3.0);
    EXPECT_NEAR(entry->getLeft().seconds(), recordedLeft, 0.2);
    EXPECT_NEAR(entry->getRight().seconds(), recordedRight, 0.2);
    entry->releaseRef();
}

TEST_F(ZoomEntryTest, AStopResumesOnlyTheEditorsOwnSuspension)
{
    open();
    PAutoScrollTransportListener* listener = controller->getAutoScrollListener();
    ASSERT_TRUE(listener->isRegistered());
    UValue* autoScroll = controller->getAutoScrollValue();
    // Standing still, nothing is suspended.
    controller->suspendAutoScroll(true);
    EXPECT_EQ(autoScroll->getValue(), 1);

    playDevice();
    controller->suspendAutoScroll(true);
    EXPECT_EQ(autoScroll->getValue(), 0);
    // Locating and the locators leave it as it is.
    listener->locate(seconds(3.0));
    listener->setLocators(seconds(1.0), seconds(2.0));
    listener->start();
    EXPECT_EQ(autoScroll->getValue(), 0);
    device->stop();
    // The resumption travels as a posted message, so the value is read only after these steps and
    // not right after the stop.
    step();
    step();
    EXPECT_EQ(autoScroll->getValue(), 1);

    // A user's "off" stays off.
    playDevice();
    // The value is set directly and not through suspendAutoScroll(), so the stop finds no
    // suspension of the editor's own to lift.
    autoScroll->setValueAndUpdate(0);
    device->stop();
    step();
    step();
    EXPECT_EQ(autoScroll->getValue(), 0);
}

TEST_F(ZoomEntryTest, AListenerWithoutControllerAnswersTrue)
{
    PAutoScrollTransportListener listener(nullptr);
    EXPECT_TRUE(listener.stop());
    EXPECT_FALSE(listener.start());
}

TEST_F(ZoomEntryTest, AResumptionPostedToAControllerThatWentIsDropped)
{
    open();
    playDevice();
    controller->suspendAutoScroll(true);
    controller->getAutoScrollListener()->stop(); // as if told on the transport's thread
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    // Messages are looked up by the receiver's address. It is taken before close(), and afterwards
    // serves only as a key and is not dereferenced.
    Veltraxon::FUnknown* receiver = static_cast<CmObject*>(controller);
    ASSERT_TRUE(messenger->hasMessages(receiver)) << "the resumption waits for the GUI thread";
    close();
    EXPECT_FALSE(messenger->hasMessages(receiver)) << "the controller's end took its message back";
    step(); // nothing is delivered to the controller that went
    EXPECT_FALSE(messenger->hasMessages(receiver));
}
