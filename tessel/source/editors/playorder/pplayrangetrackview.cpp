/*
 * Turns the ranges of an arranger track into a strip of staggered boxes and supplies the track's
 * control row. A registered create function wraps the track in a factory, which makes the strip on
 * first request and then hands out the same one. Each draw first writes a lane number onto every
 * range, and the rectangle calculation reads that number back, so layout has to come before
 * drawing. Both steps take their font from the same helper, which keeps lane count and lane height
 * based on one size.
 */
#include "editors/playorder/pplayrangetrackview.h"

#include "base/components/fcomponentregistry.h"
#include "base/controller/icontroller.h"
#include "base/object/finitializer.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/timeview/meventimage.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "transport/time/ttime.h"

#include <deque>

namespace
{

// Room after a name before the next range counts as overlapping it.
constexpr int32 kNamePadding = 6;
// Ranges this far right of the area drawn end the drawing.
constexpr int32 kDrawSlack = 20;

UFont playRangeLaneFont()
{
    UScheme* scheme = UScheme::getDefault();
    return scheme ? scheme->getFont(2) : UFont();
}

// The type test guards the static cast: an object of another class, or none, gives null instead of
// a factory.
CmObject* playRangeCreateFactory(Veltraxon::FUnknown* context, FComponentDescription*)
{
    CmObject* object = CmObject::castFromUnknown(context, "MPlayRangeTrackEvent");
    return object && object->isA("MPlayRangeTrackEvent")
               ? new PlayorderTrackEditUnitFactory(static_cast<MPlayRangeTrackEvent*>(object))
               : nullptr;
}

FInitializer playRangeTrackViewInitializer(&PlayorderTrackEditUnitFactory::registerComponents,
                                           "PPlayRangeTrackView");

} // namespace

// ---------------------------------------------------------------------------
// The strip

PPlayRangeTrackView::PPlayRangeTrackView(MTrackEvent* track, MContext* context) : PTrackView(track, context)
{
    CmObject* made = FComponentRegistry::instance()
                         ? FComponentRegistry::instance()->createComponent(
                               static_cast<CmObject*>(this), "MEventImage", "PPlayRangeEventImage")
                         : nullptr;
    // An image of the right class goes to the view; an object of another class is released here,
    // since nothing else would hold it.
    if (made && made->isA("MEventImage"))
        setViewImage(static_cast<MEventImage*>(made));
    else if (made)
        made->releaseRef();
}

int32 PPlayRangeTrackView::countLanes(int32 height, int32 fontSize)
{
    // A scheme without the font answers size 0: one lane, no division.
    if (fontSize < 1) return 1;
    // Integer division drops partial lanes: height 62 with font size 12 gives 60 / 12 - 1 = 4,
    // while height 30 gives 28 / 12 - 1 = 1.
    const int32 lanes = (height - 2) / fontSize - 1;
    return lanes < 2 ? 1 : lanes;
}

bool PPlayRangeTrackView::getEventRect(MEvent* event, MContext* context, URect& rect)
{
    if (!PTrackView::getEventRect(event, context, rect)) return false;
    const int32 fontSize = playRangeLaneFont().getSize();
    const int64 lane = event->getIntOrZero(kLineId);
    // Lanes are spaced by font size plus 5: with size 12, lane 0 starts at 1 and lane 1 at 18. A
    // range without a stored lane reads as 0.
    rect.top = static_cast<int32>((fontSize + 5) * lane + 1);
    rect.bottom = getHeight() - 2;
    return true;
}

void PPlayRangeTrackView::layoutLanes(const UFont& font)
{
    MContext* context = getFirstContext();
    if (!context) return;
    UFont measure(font);
    const int32 lanes = countLanes(getHeight(), measure.getSize());
    // Holds the limits of earlier ranges still in the way; its size is the next lane. With spans
    // 0-100, 50-150 and 120-200 and short names, the limits 99 and 149 are pushed in turn, giving
    // lanes 0, 1 and 2, or 0, 1 and 0 when the row holds two. A range at 160 after the first two
    // would clear the queue and return to lane 0.
    std::deque<int32> occupied;
    int32 limit = -1;
    for (MEvent* event : eventsIn(context))
    {
        int32 x = 0;
        int32 end = 0;
        timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventStart(event)), x);
        timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventEnd(event)), end);
        if (x < limit)
            occupied.push_back(limit);
        else
            while (!occupied.empty() && occupied.front() < x)
                occupied.pop_front();
        event->setInt(kLineId, static_cast<int64>(occupied.size()) % lanes);
        const char16* name = event->getName();
        // A name wider than its range extends the limit: start 100, end 130 and name width 50 give
        // 156, not 129. An empty name adds nothing.
        const int32 nameEnd = name && *name ? x + measure.getStringWidth(name) + kNamePadding : x;
        end -= 1;
        limit = end > nameEnd ? end : nameEnd;
    }
}

void PPlayRangeTrackView::drawEvents(UDrawPort& port, const Veltraxon::Rect& rect)
{
    MContext* context = getFirstContext();
    if (!context) return;
    const UFont font = playRangeLaneFont();
    port.setFont(font);
    // Covers all ranges, not just those in the update area, because a lane depends on the ranges
    // before it.
    layoutLanes(font);
    URect visible;
    getVisibleRect(visible);
    const URect update(rect.left, rect.top, rect.right, rect.bottom);
    for (MEvent* event : eventsIn(context))
    {
        URect eventRect;
        if (!getEventRect(event, context, eventRect)) continue;
        // Stopping here relies on ranges coming in order of start.
        if (eventRect.left > rect.right + kDrawSlack) break;
        drawEvent(event, context, port, eventRect, update, visible);
    }
}

// ---------------------------------------------------------------------------
// The factory

PlayorderTrackEditUnitFactory::PlayorderTrackEditUnitFactory(const PlayorderTrackEditUnitFactory& other)
    : EditUnitFactory(other), track(other.track), trackView(other.trackView)
{
    // Each copy holds its own reference to the strip, matched by the release in the destructor.
    if (trackView) trackView->retain();
}

PlayorderTrackEditUnitFactory::~PlayorderTrackEditUnitFactory()
{
    if (trackView) trackView->releaseRef();
}

Veltraxon::IEditUnit* PlayorderTrackEditUnitFactory::createView(int32 index, MContext* parent)
{
    if (index != 0 || !track) return nullptr;
    if (!trackView) trackView = new PPlayRangeTrackView(track, parent);
    // The factory keeps the reference from creation; this one is the caller's. Later calls ignore
    // their parent.
    trackView->addRef();
    return trackView;
}

UView* PlayorderTrackEditUnitFactory::getView()
{
    // Null until createView has made the strip.
    if (trackView) trackView->retain();
    return trackView;
}

UView* PlayorderTrackEditUnitFactory::createControls()
{
    UIWizard* wizard = UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    if (!description || !description->findTemplate(kTemplateName) || !track) return new PTrackControls;
    CmObject* controller = track->getController();
    IController* face = nullptr;
    if (controller &&
        controller->queryInterface(IController::iid, reinterpret_cast<void**>(&face)) != Veltraxon::kResultOk)
        face = nullptr;
    UView* content = wizard->createView(kTemplateName, face);
    // Both references are held until the view has been built, then given back even if building
    // failed.
    if (face) face->release();
    if (controller) controller->releaseRef();
    if (!content) return new PTrackControls;
    auto* row = new PTrackControls(content);
    UColor background;
    if (UScheme* scheme = UScheme::getDefault(); scheme && scheme->findColor(kBackgroundColor, background))
        row->setBackgroundBrush(UBrush(background));
    return row;
}

void PlayorderTrackEditUnitFactory::registerComponents()
{
    static bool registered = false;
    if (registered) return;
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry) return;
    // Set only once a registry exists, so a call that came too early can be repeated.
    registered = true;
    registry->registerComponent(EditUnitFactory::kCategory, "MPlayRangeTrackEvent", 2147483647,
                                playRangeCreateFactory);
}
