#pragma once
// The fixture of the event time view's tests: a time editor on the headless
// display (0..60 s over the lane, 10 pixels a second) whose lane view is an
// MTimeView over the content of a part. The project is a root with one track
// (a MIDI-like track when asked: its events stay whole in their parts) whose
// node holds the part, 10 s long from 10 s on; the view's context is the
// part's, made through the track's and the root's edit contexts.
//
// The view draws each event as a bar of 16 pixels in its row (rows 20
// pixels apart from y = 10), through a test image that fills the bar blue,
// or grey when it is drawn with the muted look, and records each drawing.

#include "tessel/tests/editors/timeview/eventviewtesting.h"
#include "tessel/tests/midi/model/midiparttesting.h"

#include "editors/timeview/meventimage.h"
#include "editors/timeview/mtimeview.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "model/contexts/mcontext.h"
#include "platform/graphics/surface.h"

#include <memory>
#include <vector>

namespace MTimeViewTesting
{

using EventViewTesting::ViewEvent;
using EventViewTesting::ViewPart;
using EventViewTesting::ViewRoot;
using TimeEditTesting::seconds;
using Veltraxon::Point;

// An event in a row of the view (its vertical position), with a secondary
// position that orders it within its row in the sort order, and a snap point
// `snapOffset` after its start (as audio events have).
class RowEvent : public ViewEvent
{
    CM_DECLARE_CLASS_NO_RECORD(RowEvent, ViewEvent)

    RowEvent(double start, double length, int32 row = 0) : ViewEvent(start, length), row(row) {}
    RowEvent(const RowEvent& other) = default;
    int32 getVertical() const override { return row; }
    int32 getSecondaryPosition() const override { return secondary; }
    double getSnapOffset() const override { return snapOffset; }
    int32 row;
    int32 secondary = 0;
    double snapOffset = 0.0;
};

constexpr uint32 kPlainColour = 0x2040C0;
constexpr uint32 kMutedColour = 0x808080;

// Fills the event's bar; grey for the muted look.
class TestImage : public MEventImage
{
public:
    explicit TestImage(MTimeView* view) : MEventImage(view) {}
    void draw(MEvent* event, MContext*, UDrawPort& port, const Veltraxon::Rect& eventRect,
              const Veltraxon::Rect&, const Veltraxon::Rect&) override
    {
        const bool muted = event->isMuted() || getView()->drawsMutedLook(event);
        port.setBrush(UBrush(UColor::fromRgb(muted ? kMutedColour : kPlainColour)));
        port.fillRect(eventRect);
    }
    // The pointer as the image hears it; with `takesMoves` it keeps them.
    bool mouseMoved(const Veltraxon::Point& point) override
    {
        moves.push_back(point);
        return takesMoves;
    }
    bool mouseExited() override
    {
        ++exits;
        return true;
    }
    std::vector<Veltraxon::Point> moves;
    int32 exits = 0;
    bool takesMoves = false;
};

class TestEventView : public MTimeView
{
public:
    explicit TestEventView(const Veltraxon::Rect& frame) : MTimeView(frame, nullptr) {}

    static constexpr int32 kRowTop = 10;
    static constexpr int32 kRowPitch = 20;
    static constexpr int32 kBarHeight = 16;

    bool getEventRect(MEvent* event, MContext* context, URect& rect) override
    {
        int32 left = 0, right = 0;
        if (!timeToPixel(seconds(context->getEventStart(event)), left) ||
            !timeToPixel(seconds(context->getEventEnd(event)), right))
            return false;
        const int32 top = kRowTop + event->getVertical() * kRowPitch;
        rect = URect(left, top, right, top + kBarHeight);
        return true;
    }

    struct Drawing
    {
        MEvent* event;
        bool mutedLook;
        bool mutedFlag;
        int32 overlapRectsBefore;
    };
    void drawEvent(MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
                   const URect& updateRect, const URect& visibleRect) override
    {
        drawings.push_back({event, drawsMutedLook(event), event->isMuted(),
                            getOverlapRects() ? getOverlapRects()->count() : -1});
        MTimeView::drawEvent(event, context, port, eventRect, updateRect, visibleRect);
    }
    bool invalidRect(const Veltraxon::Rect& r) override
    {
        ++invalidations;
        return MTimeView::invalidRect(r);
    }
    bool draw(const Veltraxon::Rect& update) override
    {
        ++draws;
        return MTimeView::draw(update);
    }
    // With `answersEdits`, the edit actions a drop hands over are done.
    bool notify(FMessage& message) override
    {
        if (answersEdits && message.isMessage("Interpret"))
        {
            ++edits;
            return GCommandManager::answer(message, 1);
        }
        return MTimeView::notify(message);
    }

    std::vector<Drawing> drawings;
    int32 invalidations = 0;
    int32 draws = 0;
    bool answersEdits = false;
    int32 edits = 0;
};

class MTimeViewLane : public TimeEditTesting::TestLane
{
public:
    MTimeViewLane() : TestLane(0.0, 1800.0) {}
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        eventView = new TestEventView(URect(0, 0, local.getWidth(), viewHeight));
        static_cast<PTimeEditController*>(getController())->embedTimeView(this, frame, eventView, local, 0);
        return frame;
    }
    TestEventView* eventView = nullptr;
};

class MTimeViewTest : public TimeEditTesting::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        controller = new PTimeEditController;
        lane = new MTimeViewLane;
        lanes.push_back(lane);
        controller->addUnit(lane);
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"events");
        frame = controller->createMainView(URect(0, 0, kWidth, kHeight));
        window->addView(frame);
        window->show();
        FMessage message("Before Open");
        controller->notify(message);
        ASSERT_NE(lane->eventView, nullptr);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));

        root->setChildNode(top);
        top->setRoot(root);
        track = new MidiPartTesting::PartTestTrack(trackContent);
        insertEvent(top, track);
        trackContent->setRoot(root);
        part = new ViewPart(content);
        part->start = 10.0;
        part->length = 10.0;
        insertEvent(trackContent, part);
        content->setRoot(root);
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        partContext = new MEditContext(*trackContext, part);
        view()->addContext(partContext);
        view()->setViewImage(new TestImage(view()));
    }

    void TearDown() override
    {
        EditorTest::TearDown();
        partContext->releaseRef();
        trackContext->releaseRef();
        rootContext->releaseRef();
        content->releaseRef();
        trackContent->releaseRef();
        top->releaseRef();
        root->releaseRef();
    }

    static bool insertEvent(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        const bool inserted = accessor->insert(event);
        accessor->release();
        return inserted;
    }

    // An event of the part from `start` to `start + length`, part-local.
    RowEvent* addEvent(double start, double length, int32 row = 0, MDataNode* node = nullptr)
    {
        auto* event = new RowEvent(start, length, row);
        insertEvent(node ? node : content, event);
        return event;
    }
    // The part's events stay whole, as in a MIDI track.
    void makeMidiTrack() { track->setTrackFlags(MTrackEvent::kTrackKeepEventsWhole, true); }

    TestEventView* view() { return lane->eventView; }
    int32 pixelOf(double seconds)
    {
        int32 x = 0;
        scale()->timeToPixel(TimeEditTesting::seconds(seconds), x);
        return x;
    }
    Point global(Point local)
    {
        view()->localToGlobal(local);
        return local;
    }

    // Draws the view's rectangle into the window's back buffer, cleared to
    // black first, and reads the picture back.
    Platform::Image drawPicture(const Veltraxon::Rect& rect)
    {
        Platform::Surface* surface = window->getBackBuffer();
        surface->fill(0xFF000000);
        view()->drawings.clear();
        view()->draw(rect);
        surface->flush();
        Platform::Image picture;
        surface->toImage(picture);
        return picture;
    }
    // The picture's colour at a point of the view, as 0xRRGGBB.
    uint32 colourAt(const Platform::Image& picture, Point local)
    {
        const Point at = global(local);
        return picture.getPixel(at.x, at.y) & 0xFFFFFF;
    }

    MTimeViewLane* lane = nullptr;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MListNode* content = new MListNode(u"Content");
    MidiPartTesting::PartTestTrack* track = nullptr;
    ViewPart* part = nullptr;
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* partContext = nullptr;
};

} // namespace MTimeViewTesting
