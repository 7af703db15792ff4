#pragma once
// An event time view with its event image for the image's tests: a time
// editor (controller, ruler, one lane) whose lane view is an MTimeView over
// one context, the content of a part (or of a track) in a project root with
// a history of its own, 10 px a second. Each event is a bar from its start
// to its end, in rows 20..60 unless the test gives it rows of its own. The
// test scheme offers the handles the base scheme leaves out, so that the
// image's split, mute, repeat, take and name handles can be hit.

#include "base/containers/cmlinkedlist.h"
#include "editors/timeview/meventimage.h"
#include "editors/timeview/meventimagescheme.h"
#include "editors/timeview/mtimeview.h"
#include "gui/tools/gtool.h"
#include "tessel/tests/editors/timeview/eventviewtesting.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace EventImageTesting
{

using namespace EventViewTesting;

// A part that holds a whole track: its context shows a track, not a part.
class ImageTrack : public ViewPart
{
    CM_DECLARE_CLASS_NO_RECORD(ImageTrack, ViewPart)

    explicit ImageTrack(MDataNode* node) : ViewPart(node) {}
    ImageTrack(const ImageTrack& other) = default;
    bool isTrack() const override { return true; }
    bool isPart() const override { return false; }
};

// Edit methods that make new events of a given kind, split, and count.
class ImageEditMethods : public ViewEditMethods
{
public:
    MEvent* createEvent(MContext*, bool flag) override
    {
        ++creations;
        lastVariant = flag;
        if (!creates) return nullptr;
        auto* event = new ViewEvent(0.0, 0.0);
        if (!sizable) event->setSizable(false);
        return event;
    }
    bool canSplit(MEvent*) override { return splits; }

    bool creates = true;
    bool sizable = true;
    bool splits = true;
    int creations = 0;
    bool lastVariant = false;
};

// The base look with every handle: split in the top-middle 6 x 6, mute in
// the top-left 6 x 6, repeat in the top-right 6 x 6, take just right of the
// mute button, and the name along the bottom less its size zones.
class ImageTestScheme : public MEventImageScheme
{
public:
    bool getSplitHandleRect(const URect& e, URect& out) override
    {
        const int32 middle = (e.left + e.right) / 2;
        out = URect(middle - 3, e.top, middle + 3, e.top + 6);
        return e.getWidth() > 30;
    }
    bool getMuteButtonRect(const URect& e, URect& out) override
    {
        out = URect(e.left + 1, e.top + 1, e.left + 7, e.top + 7);
        return e.getWidth() > 30;
    }
    bool getRepeatHandleRect(const URect& e, URect& out) override
    {
        out = URect(e.right - 7, e.top + 1, e.right - 1, e.top + 7);
        return e.getWidth() > 30;
    }
    bool getTakeHandleRect(const URect& e, URect& out) override
    {
        out = URect(e.left + 8, e.top + 1, e.left + 14, e.top + 7);
        return e.getWidth() > 30;
    }
    bool getNameRect(const URect& e, const URect& visible, URect& out) override
    {
        out = URect(e.left + 10, e.top + 12, e.right - 10, e.bottom - 10);
        return out.bound(visible);
    }
};

// Installs the test scheme for one test and puts a base scheme back after.
class ImageSchemeScope
{
public:
    ImageSchemeScope() { MEventImageScheme::setDefault(new ImageTestScheme); }
    ~ImageSchemeScope() { MEventImageScheme::setDefault(nullptr); }
};

class ImageView : public MTimeView
{
public:
    ImageView(const Veltraxon::Rect& frame, MContext* context) : MTimeView(frame, context) {}

    bool getEventRect(MEvent* event, MContext* context, URect& rect) override
    {
        if (!event || !context || !getTimeScale()) return false;
        int32 left = 0, right = 0;
        getTimeScale()->timeToPixel(seconds(context->getEventStart(event)), left);
        getTimeScale()->timeToPixel(seconds(context->getEventEnd(event)), right);
        auto found = rows.find(event);
        const int32 top = found != rows.end() ? found->second.first : 20;
        const int32 bottom = found != rows.end() ? found->second.second : 60;
        rect = URect(left, top, right, bottom);
        return true;
    }
    // The select tool's sizing mode when the test sets one (2: time stretch).
    int32 selectToolMode() override { return toolMode >= 0 ? toolMode : MTimeView::selectToolMode(); }
    bool redrawRect(const Veltraxon::Rect& r) override
    {
        redrawn.push_back(URect(r));
        return MTimeView::redrawRect(r);
    }
    // The actions the image and its manipulators hand over, as
    // "Category/Name", with a look at each.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("Interpret"))
            if (auto* action = static_cast<GAction*>(message.getObject("Action")))
            {
                actions.push_back(std::string(action->getCategory().text8()) + "/" +
                                  action->getName().text8());
                if (onAction) onAction(*action);
                return true;
            }
        return MTimeView::notify(message);
    }

    std::map<MEvent*, std::pair<int32, int32>> rows;
    int32 toolMode = -1;
    std::vector<URect> redrawn;
    std::vector<std::string> actions;
    std::function<void(GAction&)> onAction;
};

class ImageLane : public TimeEditTesting::TestLane
{
public:
    explicit ImageLane(MContext* context) : TestLane(0.0, 1800.0), context(context) {}
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        imageView = new ImageView(URect(0, 0, local.getWidth(), viewHeight), context);
        imageView->setViewImage(new MEventImage(imageView));
        static_cast<PTimeEditController*>(getController())->embedTimeView(this, frame, imageView, local, 0);
        return frame;
    }
    MContext* context;
    ImageView* imageView = nullptr;
};

class EventImageTest : public TimeEditTesting::EditorTest
{
protected:
    // The track form shows a whole track in the lane; the part form a part.
    void SetUp() override { build(false); }

    void build(bool wholeTrack)
    {
        EditorTest::SetUp();
        previousOptions = MEventImage::eventImageOptions;
        MEventImage::eventImageOptions = 0;
        root->setChildNode(top);
        top->setRoot(root);
        owner = makeOwner ? makeOwner(content) : wholeTrack ? new ImageTrack(content) : new ViewPart(content);
        owner->methods = &methods;
        insertEvent(top, owner);
        content->setRoot(root);
        rootContext = new MContext(root);
        context = new MContext(*rootContext, owner);

        controller = new PTimeEditController;
        lane = new ImageLane(context);
        lanes.push_back(lane);
        controller->addUnit(lane);
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"events");
        frame = controller->createMainView(URect(0, 0, kWidth, kHeight));
        window->addView(frame);
        window->show();
        FMessage open("Before Open");
        controller->notify(open);
        ASSERT_NE(lane->imageView, nullptr);
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
        // The first drawing lifts the lock that showing the window set.
        window->updateNow(true);
        content->addDependent(view());
        UController::instance().addIdleClient(&timeline);
    }

    void TearDown() override
    {
        UController::instance().removeIdleClient(&timeline);
        UController::instance().setMouseButtons(0);
        UController::instance().setModifiers(0);
        UController::instance().setDoubleClickState(-1);
        if (lane && lane->imageView) content->removeDependent(lane->imageView);
        EditorTest::TearDown();
        MEventImage::eventImageOptions = previousOptions;
        context->releaseRef();
        rootContext->releaseRef();
        content->releaseRef();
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
    ViewEvent* addEvent(double start, double length)
    {
        auto* event = new ViewEvent(start, length);
        insertEvent(content, event);
        return event;
    }
    std::vector<MEvent*> contentEvents()
    {
        std::vector<MEvent*> out;
        MAccessor* accessor = content->createAccessor(MAccessor::kRead);
        accessor->first();
        while (MEvent* event = accessor->next())
            out.push_back(event);
        accessor->release();
        return out;
    }

    ImageView* view() { return lane->imageView; }
    MEventImage* image() { return view()->getViewImage(); }
    // A select tool (or the tool given, whose reference it takes) on the
    // view, which holds it.
    GTool* useTool(GTool* given = nullptr)
    {
        tool = given ? given : new GSelectTool(view());
        tool->setFlags(tool->getFlags() | GTool::kSelecting);
        view()->setTool(tool);
        tool->releaseRef();
        return tool;
    }
    int32 pixelOf(double time)
    {
        int32 x = 0;
        scale()->timeToPixel(seconds(time), x);
        return x;
    }
    double timeAt(int32 x)
    {
        TTime t = seconds(0.0);
        scale()->pixelToTime(x, t);
        return t.seconds();
    }
    Point global(Point local)
    {
        view()->localToGlobal(local);
        return local;
    }
    int32 historyCount() { return root->history->countUndo(); }

    // Presses at (`fromX`, `y`), moves to each x, releases at the last;
    // each step held for two idle passes.
    void script(int32 fromX, int32 y, std::vector<int32> xs)
    {
        const Point start = global(Point(fromX, y));
        display.setPointer(start.x, start.y, 1);
        UController::instance().setMouseButtons(1);
        timeline.passes = 0;
        timeline.step = [this, xs, y, fromX](int pass)
        {
            const size_t index = static_cast<size_t>(pass - 1) / 2;
            if ((pass - 1) % 2 != 0) return;
            if (index < xs.size())
            {
                const Point at = global(Point(xs[index], y));
                display.setPointer(at.x, at.y, 1);
                return;
            }
            const Point at = global(Point(xs.empty() ? fromX : xs.back(), y));
            display.setPointer(at.x, at.y, 0);
            UController::instance().setMouseButtons(0);
        };
    }

    uint32 previousOptions = 0;
    ImageLane* lane = nullptr;
    GTool* tool = nullptr; // the view's
    ScriptTimeline timeline;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* content = new MListNode(u"Content");
    ViewPart* owner = nullptr;
    // When set, makes the owner of the content (a test's own kind of part).
    std::function<ViewPart*(MDataNode*)> makeOwner;
    ImageEditMethods methods;
    MContext* rootContext = nullptr;
    MContext* context = nullptr;
};

} // namespace EventImageTesting
