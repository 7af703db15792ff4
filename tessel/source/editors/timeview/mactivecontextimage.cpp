/*
 * Draws a strip of parts as bars and turns presses on them into actions: switching the current
 * context, leaving the in-track edit mode or sizing a part. A press goes through getContextAt to
 * find the context, then hitBorder decides between sizing and activation. A sizing drag runs to
 * its end inside the press handler, in a manipulator that tracks the pointer, changes the part
 * step by step and then records one command. Order matters there: track() notes the part's old
 * values before the first step, and finish() compares against them.
 */
#include "editors/timeview/mactivecontextimage.h"

#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/mactivecontextviewer.h"
#include "editors/timeview/meventimagescheme.h"
#include "editors/timeview/mtimeview.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/graphics/ucursor.h"
#include "gui/views/uwindow.h"
#include "model/commands/mcommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <vector>

namespace
{

const UTranslatedString sizePartText(u"Size Part");

// Near an edge of the visible rectangle the drag scrolls.
constexpr int32 kScrollMargin = 10;

MEditContext* asEditContext(MContext* context)
{
    // The class test comes first because static_cast checks nothing at run time; null and other
    // kinds of context both answer null.
    return context && context->isA("MEditContext") ? static_cast<MEditContext*>(context) : nullptr;
}

// The root's live-edit mark, set for the life of the guard.
class LiveEditMark
{
public:
    explicit LiveEditMark(MRoot* root) : root(root)
    {
        // The qualified name calls MEvent's own setRecording on the root, without virtual
        // dispatch; the destructor uses the same form, so both ends of the mark reach the same
        // function.
        if (root) root->MEvent::setRecording(true);
    }
    ~LiveEditMark()
    {
        if (root) root->MEvent::setRecording(false);
    }
    LiveEditMark(const LiveEditMark&) = delete;
    LiveEditMark& operator=(const LiveEditMark&) = delete;

private:
    MRoot* root;
};

void announcePart(MEvent* part)
{
    // A part without a parent node, or no part at all, is passed over silently, so callers need
    // not test whether it is still in the document.
    if (MDataNode* node = part ? part->getParentNode() : nullptr)
    {
        node->notifyEventChanged(part, false);
        node->changed(1);
    }
}

// The drag of a part's end: each pass of the tracking loop moves the end to
// the pointer (snapped, within the part's limits) and performs that change
// directly; `finish` records the whole change once.
class MPartSizeManipulator : public GManipulator
{
public:
    // The context must not be null, since its parent and owner are read here; sizePartInPlace
    // tests that before it creates the drag.
    MPartSizeManipulator(MTimeView* view, MEditContext* context, const Veltraxon::Point& point,
                         const URect& startZone, const URect& endZone, bool isStart)
        : GManipulator(view, point, 0), view(view), context(context), parent(context->getParent()),
          part(context->getOwner()), root(parent ? parent->getRoot() : nullptr),
          window(view ? view->getWindow() : nullptr), sizesStart(isStart),
          grab(isStart ? startZone.left - point.x : endZone.right - point.x)
    {
        // What the drag works on stays until it ends, whatever closes.
        for (CmObject* object : held())
            if (object) object->retain();
    }
    ~MPartSizeManipulator() override
    {
        // The record exists only if track() got past its early returns, hence the test. The
        // objects retained in the constructor are given back last.
        if (record) record->releaseRef();
        for (CmObject* object : held())
            if (object) object->releaseRef();
    }
    MPartSizeManipulator(const MPartSizeManipulator&) = delete;
    MPartSizeManipulator& operator=(const MPartSizeManipulator&) = delete;
    CmObject* clone() const override { return nullptr; }

    bool track() override
    {
        // A false answer means that no record was made and the part was not touched, so the caller
        // leaves out finish().
        if (!view || !parent || !part) return false;
        MDataNode* node = parent->getContentNode();
        if (!node) return false;
        part->getSizeLimits(parent, 0, startMin, startMax, endMin, endMax);
        // Taken before the first step, the record carries the start, length and offset from before
        // the drag. Created any later, it would hold values that a step had already changed.
        record = new MSizeCommand(part, node, part->getStart(), part->getLength(), part->getOffset(), false);
        // Being a local, the mark is cleared on every way out of track(), so it is already off
        // when finish() records the change.
        LiveEditMark mark(root);
        URect visible;
        view->getVisibleRect(visible);
        for (DragPasses passes; passes.next();)
        {
            // A window that closed (or a view taken out of it) ends the drag.
            if (!window || window->isDisposed() || !window->isVisible() || view->getWindow() != window ||
                part->getParentNode() != node)
                break;
            // The pointer is read afresh in each pass, in view coordinates. With a visible range
            // of 0 to 400, x below 10 or from 390 up asks for a scroll, and the visible rectangle
            // is read again after a successful one so that the next test uses the new edges.
            const Veltraxon::Point mouse = getMouseIn(view);
            if (mouse.x < visible.left + kScrollMargin || mouse.x >= visible.right - kScrollMargin)
                if (view->scrollRectIntoView(
                        URect(mouse.x - kScrollMargin, mouse.y, mouse.x + kScrollMargin, mouse.y + 1), true))
                    view->getVisibleRect(visible);
            // The step runs even if the pointer rests, because scrolling can change the time under
            // an unmoved pointer.
            moveTo(mouse.x + grab, mouse.y);
        }
        // An interrupted loop answers true as well: steps already performed have changed the part,
        // and finish() must still get the chance to record them.
        return true;
    }

    bool finish() override
    {
        if (!record || !part || !parent) return true;
        MDataNode* node = parent->getContentNode();
        // The part left the document during the drag: nothing to record.
        if (!node || part->getParentNode() != node) return true;
        // A drag that ends where it began leaves no history entry, even if the part moved in
        // between. All three values count, since the offset may differ while start and length
        // agree.
        if (part->getStart() == record->getStart() && part->getLength() == record->getLength() &&
            part->getOffset() == record->getOffset())
            return true;
        MCommand::pushPerformed(record, sizePartText.getText(), root, false);
        announcePart(part);
        return true;
    }

private:
    // The constructor retains and the destructor releases through this one list, so these six
    // fields must not be reassigned during the drag; otherwise the references would no longer
    // balance.
    std::vector<CmObject*> held() const { return {view, context, parent, part, root, window}; }
    void moveTo(int32 x, int32 y)
    {
        PTimeScale* scale = view->getTimeScale();
        if (!scale) return;
        // The time is made in the scale's own domain for the pixel conversion; the snapping and
        // the limits then work in seconds.
        TTime at(scale->getDomain(), 0.0);
        if (!view->pixelToTime(x, at)) return;
        double seconds = at.seconds();
        if (view->isSnapOn()) seconds = view->snapSeconds(seconds, y, part, 0);
        if (sizesStart)
        {
            // Clamping follows snapping, so a snap point beyond the limits cannot win. std::clamp
            // needs its lower bound not above the upper one; with limits of 4.0 and 3.0 the inner
            // max makes the range 4.0 to 4.0.
            seconds = std::clamp(seconds, startMin, std::max(startMin, startMax));
            const double local = parent->toLocalTime(seconds);
            // The part's start is in the parent's local time, so the comparison comes after the
            // conversion. An unchanged start performs no command and sends no notice, which keeps
            // a resting pointer quiet.
            if (local == part->getStart()) return;
            MSizeStartCommand step(part, parent, local);
            MCommand::perform(&step);
        }
        else
        {
            seconds = std::clamp(seconds, endMin, std::max(endMin, endMax));
            MSizeEndCommand step(part, parent, parent->toLocalTime(seconds), nullptr);
            // The end command works out the resulting length itself, so that length, not the
            // pointer time, tells whether this step would change anything.
            if (step.getLength() == part->getLength()) return;
            MCommand::perform(&step);
        }
        announcePart(part);
    }

    // Members are initialised in the order of declaration: root is derived from the parent member,
    // so it has to stay declared below it.
    MTimeView* view;
    MEditContext* context;
    MEditContext* parent;
    MEvent* part;
    MRoot* root;
    UWindow* window;
    bool sizesStart;
    // Distance from the press to the zone's outer edge, added to each pointer position so that the
    // end does not jump to the pointer. With an end zone of 285 to 300 and a press at 293 it is 7,
    // and a pointer at 350 then stands for 357.
    int32 grab;
    // Stays null until track() has checked its objects; finish() and the destructor both rely on
    // that.
    MSizeCommand* record = nullptr;
    double startMin = 0.0, startMax = 0.0, endMin = 0.0, endMax = 0.0;
};

} // namespace

MActiveContextImage::MActiveContextImage(MTimeView* view) : MEventImage(view) {}

void MActiveContextImage::draw(MEvent* event, MContext* context, UDrawPort& port,
                               const Veltraxon::Rect& eventRect, const Veltraxon::Rect& updateRect,
                               const Veltraxon::Rect& visibleRect)
{
    if (!event) return;
    MEventImageScheme* scheme = MEventImageScheme::getDefault();
    MEventImageDrawRecord record;
    record.image = this;
    record.eventRect = eventRect;
    // A part too short for one pixel is still drawn one pixel wide.
    if (record.eventRect.right <= record.eventRect.left) record.eventRect.right = record.eventRect.left + 1;
    // The bar has no separate inner area, so the range tint below covers its full rectangle.
    record.innerRect = record.eventRect;
    record.visibleRect = visibleRect;
    record.updateRect = updateRect;
    record.color = getEventColor(event, context);
    if (!scheme || !scheme->drawBackground(port, record)) return;
    drawRangeTint(port, record.eventRect, updateRect);
    scheme->drawLabels(port, record, event, context);
}

MContext* MActiveContextImage::getContextAt(const Veltraxon::Point& point)
{
    MTimeView* view = getView();
    MEvent* event = nullptr;
    MContext* parent = nullptr;
    if (!view || !view->findEventAt(point, event, parent) || !event) return nullptr;
    std::vector<MContext*> contexts;
    view->getContexts(contexts);
    // findEventAt answers the enclosing context, whereas activation and sizing need the context
    // that the part itself owns; it is found by comparing owners.
    for (MContext* context : contexts)
        if (context->getOwner() == event) return context;
    return nullptr;
}

bool MActiveContextImage::getBorderRects(MContext* context, URect& startZone, URect& endZone)
{
    MTimeView* view = getView();
    MContext* parent = MActiveContextViewer::enclosingContext(context);
    MEvent* part = context ? context->getOwner() : nullptr;
    URect bar;
    if (!view || !parent || !part || !view->getEventRect(part, parent, bar)) return false;
    URect visible;
    view->getVisibleRect(visible);
    startZone = bar;
    startZone.right = bar.left + kZoneWidth;
    endZone = bar;
    endZone.left = bar.right - kZoneWidth;
    // A zone whose end is scrolled out of view moves to the visible edge and keeps its width. With
    // a bar starting at -50 and the view at 0, the start zone goes from -50..-35 to 0..15, so the
    // part can still be sized there.
    if (bar.left < visible.left) startZone.offset(visible.left - startZone.left, 0);
    if (bar.right > visible.right) endZone.offset(visible.right - endZone.right, 0);
    return true;
}

bool MActiveContextImage::hitBorder(MContext* context, const Veltraxon::Point& point, URect* startZone,
                                    URect* endZone, bool* isStart)
{
    MEvent* part = context ? context->getOwner() : nullptr;
    if (!part || (part->getFlags() & kEventNoSize)) return false;
    URect start, end;
    if (!getBorderRects(context, start, end)) return false;
    const bool inStart = start.pointInside(point);
    if (!inStart && !end.pointInside(point)) return false;
    // The results are written only on a hit, and each pointer may be null; updateCursor passes
    // none because it needs just the answer.
    if (startZone) *startZone = start;
    if (endZone) *endZone = end;
    if (isStart) *isStart = inStart;
    return true;
}

bool MActiveContextImage::updateCursor(const Veltraxon::Point& point)
{
    MContext* context = getContextAt(point);
    if (!context) return false;
    const int32 number = hitBorder(context, point, nullptr, nullptr, nullptr) ? kZoneCursor : kPartCursor;
    // The cache keeps the cursor; the reference it hands out goes back.
    UCursor* cursor = UCursor::getCursor(number);
    UController::instance().setCursor(cursor, getView());
    if (cursor) cursor->releaseRef();
    return true;
}

GManipulator* MActiveContextImage::createManipulator(GTool*, const Veltraxon::Point& point)
{
    MTimeView* view = getView();
    if (MContext* context = view ? getContextAt(point) : nullptr)
    {
        // The double click is tested before the borders, so a double click on an end zone does not
        // start a drag.
        if (UPlatformController::isDoubleClick())
        {
            // The in-track editor that receives it leaves its edit mode.
            UWindow* window = view->getWindow();
            FMessenger* messenger = FMessenger::instance();
            if (window && messenger)
            {
                auto* message = new FMessage("SetTrackEditMode");
                message->setInt("State", 0);
                auto* tracks = new CmArray(10);
                if (MEvent* track = context->getTrack()) tracks->add(track);
                message->setObject("Tracks", tracks, 1);
                messenger->postMessage(window, message, true);
            }
        }
        else if (!dragBorder(context, point))
            view->activateContext(context, false, true);
    }
    // The null manipulator is returned for a press beside all parts too.
    return new GNullManipulator(true);
}

bool MActiveContextImage::dragBorder(MContext* context, const Veltraxon::Point& point)
{
    URect startZone, endZone;
    bool isStart = false;
    // A miss answers false, and the caller then activates the context; a press taken by a border
    // leaves the current context as it is.
    if (!hitBorder(context, point, &startZone, &endZone, &isStart)) return false;
    return sizePartInPlace(getView(), context, point, startZone, endZone, isStart);
}

bool MActiveContextImage::sizePartInPlace(MTimeView* view, MContext* context, const Veltraxon::Point& point,
                                          const URect& startZone, const URect& endZone, bool isStart)
{
    MEditContext* editContext = asEditContext(context);
    if (!editContext) return false;
    // True means that the press was taken, not that the part changed, so a context lacking a
    // parent or an owner also keeps the caller from activating it.
    if (!view || !editContext->getParent() || !editContext->getOwner()) return true;
    auto* drag = new MPartSizeManipulator(view, editContext, point, startZone, endZone, isStart);
    if (drag->track()) drag->finish();
    // The drag has already run in full; releasing it lets its destructor give back the objects it
    // held.
    drag->releaseRef();
    return true;
}
