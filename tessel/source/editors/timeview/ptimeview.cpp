#include "editors/timeview/ptimeview.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/peditunitcontroller.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/timeview/pdropincursor.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/udrawport.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/tools/gtool.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uuncoveredarea.h"
#include "gui/views/uwindow.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <vector>

CM_IMPLEMENT_CLASS(PTimeView, GViewer, 1);

uint32 PTimeView::displayOptions = PTimeView::kDrawsGrid;

namespace
{

int32 gTimeViewCursorWidth = 2;
bool gTimeViewAutoSelect = false;
bool gTimeViewLocateInEmptySpace = false;

// The live time views, which a change of the cursor width redraws.
std::vector<PTimeView*>& timeViewsAlive()
{
    static std::vector<PTimeView*> views;
    return views;
}

void timeViewCursorWidthItem(UValue* value, int32 direction)
{
    if (direction == GPreferenceValue::kWriteState)
        PTimeView::cursorWidthChanged(value->getValue());
    else
        value->setValue(gTimeViewCursorWidth);
}

FInitializer timeViewPreferencesInitializer(&PTimeView::registerPreferences, "PTimeView");

} // namespace

// ---------------------------------------------------------------------------
// Construction

PTimeView::PTimeView()
{
    construct();
}

PTimeView::PTimeView(const Veltraxon::Rect& frame) : GViewer(frame)
{
    construct();
}

PTimeView::PTimeView(const PTimeView& other)
    : GViewer(other), gridLevel(other.gridLevel), timeScale(other.timeScale), valueScale(other.valueScale),
      rangeRect(other.rangeRect), cursorX(other.cursorX), positionLineX(other.positionLineX),
      cursor(other.cursor), lastAutoSelectTime(other.lastAutoSelectTime),
      lastAnalysisTime(other.lastAnalysisTime)
{
    backgroundBrush = other.backgroundBrush;
    if (timeScale) timeScale->retain();
    // A bar of its own: a shared one would invalidate the original view
    // after it is gone.
    if (other.dropInCursor) ensureDropInCursor();
    if (valueScale)
    {
        valueScale->retain();
        valueScale->addDependent(this);
    }
    timeViewsAlive().push_back(this);
}

void PTimeView::construct()
{
    const UScheme* scheme = UScheme::getDefault();
    if (scheme) backgroundBrush = scheme->getBrush(22);
    setViewerFlag(kSelectionShown, true);
    timeViewsAlive().push_back(this);
}

PTimeView::~PTimeView()
{
    auto& views = timeViewsAlive();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    cursor.attach(nullptr, false);
    if (valueScale)
    {
        valueScale->removeDependent(this);
        valueScale->releaseRef();
    }
    if (timeScale) timeScale->releaseRef();
    if (dropInCursor) dropInCursor->releaseRef();
    if (attachedObject) attachedObject->releaseRef();
}

void PTimeView::ensureDropInCursor()
{
    if (!dropInCursor) dropInCursor = new PDropInCursor(this);
}

void PTimeView::drawDropInCursor(UDrawPort& port, const Veltraxon::Rect& updateRect)
{
    if (dropInCursor) dropInCursor->draw(port, updateRect);
}

// ---------------------------------------------------------------------------
// Preferences

int32 PTimeView::getCursorWidth()
{
    return gTimeViewCursorWidth;
}

void PTimeView::cursorWidthChanged(int32 width)
{
    width = std::clamp(width, 1, 4);
    if (width == gTimeViewCursorWidth) return;
    gTimeViewCursorWidth = width;
    for (PTimeView* view : std::vector<PTimeView*>(timeViewsAlive()))
        view->invalidate();
}

bool PTimeView::isAutoSelectOn()
{
    return gTimeViewAutoSelect;
}

void PTimeView::setAutoSelectOn(bool state)
{
    gTimeViewAutoSelect = state;
}

bool PTimeView::isLocateWhenClickedInEmptySpace()
{
    return gTimeViewLocateInEmptySpace;
}

void PTimeView::setLocateWhenClickedInEmptySpace(bool state)
{
    gTimeViewLocateInEmptySpace = state;
}

void PTimeView::registerPreferences()
{
    auto* autoSelect = new GPrefBoolValue(u"Auto Select Events under Cursor", &gTimeViewAutoSelect);
    autoSelect->setDefaultsLocation("PTimeView", "Auto Select Events under Cursor");
    auto* locate = new GPrefBoolValue(u"Locate When Clicked in Empty Space", &gTimeViewLocateInEmptySpace);
    locate->setDefaultsLocation("PTimeView", "Locate When Clicked in Empty Space");
    auto* width = new GPreferenceValue(GPreferenceValue::kSlider, u"Cursor Width", &timeViewCursorWidthItem,
                                       0, new UIntValue(1, 4));
    width->setDefaultsLocation("PTimeView", "Cursor Width");
    autoSelect->load();
    locate->load();
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager)
    {
        autoSelect->releaseRef();
        locate->releaseRef();
        width->releaseRef();
        return;
    }
    const char16* editing[] = {u"Editing", nullptr};
    const char16* transport[] = {u"Transport", nullptr};
    manager->addPreference(autoSelect, editing);
    manager->addPreference(locate, editing);
    manager->addPreference(width, transport);
}

// ---------------------------------------------------------------------------
// Scales and controller

PTimeEditController* PTimeView::getTimeEditController()
{
    GEditController* controller = getEditController();
    if (!controller && getEditUnit()) controller = getEditUnit()->getController();
    if (controller && controller->isA("PTimeEditController"))
        return static_cast<PTimeEditController*>(controller);
    return nullptr;
}

void PTimeView::setUnitController(GEditUnitController* unit)
{
    GViewer::setUnitController(unit);
    if (!unit) return;
    GEditController* controller = unit->getController();
    if (!controller || !controller->isA("PTimeEditController")) return;
    auto* timeController = static_cast<PTimeEditController*>(controller);
    setTimeScale(timeController->getTimeScale());
    if (UScrollView* scrollView = enclosingScrollView())
        scrollView->setScrollValues(timeController->getScrollValue(), scrollView->getScrollValue(true));
}

bool PTimeView::setValueScale(UScale* scale)
{
    if (scale == valueScale) return true;
    if (valueScale)
    {
        valueScale->removeDependent(this);
        valueScale->releaseRef();
    }
    valueScale = scale;
    if (valueScale)
    {
        valueScale->retain();
        valueScale->addDependent(this);
        valueScale->setReceiver(this);
        valueScale->markZoomValue(true);
    }
    return true;
}

bool PTimeView::setTimeScale(PTimeScale* scale)
{
    if (scale == timeScale) return true;
    if (scale) scale->retain();
    if (timeScale) timeScale->releaseRef();
    timeScale = scale;
    return true;
}

UScrollView* PTimeView::enclosingScrollView() const
{
    return static_cast<UScrollView*>(findAncestorOfType("UScrollView"));
}

bool PTimeView::fitWidthToTimeScale()
{
    if (!timeScale) return false;
    int32 x0 = 0;
    int32 x1 = 0;
    timeScale->timeToPixel(timeScale->getOrigin(), x0);
    timeScale->timeToPixel(timeScale->getEnd(), x1);
    URect next(getFrameRect());
    const int64 right = static_cast<int64>(next.left) + (static_cast<int64>(x1) - x0);
    next.right = PTimeScale::clampPixel(static_cast<double>(right));
    if (next == getFrameRect()) return false;
    if (UView* parentView = getParent())
        parentView->setChildFrame(this, next, false);
    else
        setFrameRect(next, false);
    return true;
}

bool PTimeView::timeToPixel(const TTime& time, int32& x) const
{
    return timeScale && timeScale->timeToPixel(time, x);
}

bool PTimeView::pixelToTime(int32 x, TTime& time) const
{
    return timeScale && timeScale->pixelToTime(x, time);
}

bool PTimeView::addTimeOrigin(TTime& time) const
{
    if (!timeScale) return false;
    time.value += timeScale->getOrigin().convertTo(time.domain);
    return true;
}

const UColor& PTimeView::getSelectionColor()
{
    static const UColor color(12);
    return color;
}

void PTimeView::setBackgroundBrush(const UBrush& brush)
{
    backgroundBrush = brush;
}

// ---------------------------------------------------------------------------
// Notices and messages

void PTimeView::update(CmObject* sender, int32 code)
{
    if (valueScale && sender == valueScale && code == 1)
    {
        URect visible;
        if (getVisibleRect(visible)) redrawRect(visible);
        return;
    }
    if (code == 1 && hasViewerFlag(kAnalysisEnabled)) setViewerFlag(kAnalysisPending, true);
    GViewer::update(sender, code);
}

bool PTimeView::notify(FMessage& message)
{
    if (message.isMessage("Navigation Scroll"))
    {
        CmObject* object = message.getObject("Object");
        if (!object) return GCommandManager::answer(message, -1);
        URect r;
        if (getObjectRect(object, r)) scrollRectIntoView(r, false);
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("Wheel"))
    {
        if (displayOptions & kIgnoresWheel) return GCommandManager::answer(message, 1);
        UScrollView* scrollView = enclosingScrollView();
        if (!scrollView) return GViewer::notify(message);
        int64 axis = 0;
        int64 distance = 0;
        message.getInt("Axis", axis);
        message.getInt("Distance", distance);
        const int32 modifiers = UController::instance().getModifiers();
        const bool vertical = axis == 1 || (axis == 0 && (modifiers & (1 | 4)) == 0);
        UValue* value = scrollView->getScrollValue(vertical);
        if (value)
        {
            const int32 step = vertical ? scrollView->getHeight() / 5 : -(scrollView->getWidth() / 5);
            value->setValue(static_cast<int32>(value->getValue() - distance * step));
            value->changed(UValue::kChanged);
        }
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("BeginEdit") || message.isMessage("EndEdit"))
    {
        const bool begin = message.isMessage("BeginEdit");
        CmObject* scale = message.getObject("Scale");
        PTimeEditController* controller = getTimeEditController();
        if (scale && scale == valueScale && controller)
        {
            controller->setScaleEditing(begin);
            if (begin) return GCommandManager::answer(message, 1);
        }
        else if (begin && !controller)
            return GCommandManager::answer(message, 1);
        return GViewer::notify(message);
    }
    if (message.isMessage("ManipulatorFinished"))
    {
        if (PTimeSnapper* snapper = getSnapper()) snapper->clearOffset();
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("GetSnapRange"))
    {
        auto* result = static_cast<TTime*>(message.getObject("Result"));
        if (!isSnapOn() || !result) return GCommandManager::answer(message, -1);
        if (!getSnapStep(*result) && timeScale) *result = TTime(timeScale->getDomain(), 0.0);
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("Interpret") || message.isMessage("CanInterpret"))
    {
        const bool query = message.isMessage("CanInterpret");
        auto* action = static_cast<GAction*>(message.getObject("Action"));
        if (!action) return GCommandManager::answer(message, 0);
        if (action->isAction("Zoom", "Zoom In Vertical") || action->isAction("Zoom", "Zoom Out Vertical"))
        {
            if (!valueScale) return GCommandManager::answer(message, -1);
            if (!query)
            {
                const bool in = action->isAction("Zoom", "Zoom In Vertical");
                UIntValue* zoom = valueScale->getZoomValue();
                if (zoom)
                {
                    zoom->setNormalized(zoom->getNormalized() + (in ? 0.05f : -0.05f));
                    zoom->changed(UValue::kChanged);
                }
            }
            return GCommandManager::answer(message, 1);
        }
        return GViewer::notify(message);
    }
    return GViewer::notify(message);
}

// ---------------------------------------------------------------------------
// Drawing

bool PTimeView::draw(const Veltraxon::Rect& update)
{
    {
        UDrawPort port(this);
        // The background, with a range selection's span painted into it.
        drawRangeBackground(port, update);
        drawUnderlay(port, update);
        drawGrid(port, update);
    }
    GViewer::draw(update);
    if (GSelection* selection = peekSelection(); selection && selection->isA("PRangeSelection"))
    {
        auto* range = static_cast<PRangeSelection*>(selection);
        if (range->hasFlag(PRangeSelection::kShown) && range->size() == PRangeSelection::kPosition)
        {
            UDrawPort port(this);
            range->drawMarker(port, update);
        }
    }
    drawPositionLine(update, positionLineX);
    if (dropInCursor)
    {
        UDrawPort port(this);
        drawDropInCursor(port, update);
    }
    drawCursor(update, cursorX);
    return true;
}

bool PTimeView::redrawRect(const Veltraxon::Rect& r)
{
    if (!isVisible()) return true;
    if (isDeferredDrawing()) return invalidRect(r);
    if (hasViewerFlag(kWindowDrawing))
    {
        invalidRect(r);
        if (UWindow* window = getWindow()) window->updateNow(false);
        return true;
    }
    // Drawn outside the window's drawing, which would draw the views in
    // front over it: only what they leave of the view.
    const UUncoveredArea uncovered(*this, r);
    for (const Veltraxon::Rect& part : uncovered.getParts())
    {
        {
            UDrawPort port(this);
            port.setClipRect(part);
            draw(part);
        }
        // Drawn into the window's back buffer: the screen shows it only once
        // that part is presented.
        presentDrawnArea(part);
    }
    return true;
}

bool PTimeView::drawGrid(UDrawPort& port, const Veltraxon::Rect& rect)
{
    if (timeScale && (displayOptions & kDrawsGrid))
        timeScale->drawGrid(port, rect, gridLevel, PTimeScale::kEditorColors);
    return true;
}

bool PTimeView::drawUnderlay(UDrawPort&, const Veltraxon::Rect&)
{
    return true;
}

bool PTimeView::drawRangeBackground(UDrawPort& port, const Veltraxon::Rect& rect)
{
    port.setBrush(backgroundBrush);
    port.fillRect(rect);
    GSelection* selection = peekSelection();
    if (!selection || !selection->isA("PRangeSelection")) return false;
    auto* range = static_cast<PRangeSelection*>(selection);
    if (!range->hasFlag(PRangeSelection::kShown) || range->size() != PRangeSelection::kSpan) return false;
    range->drawArea(port, rect, PRangeSelection::getBackColor());
    return true;
}

void PTimeView::drawBevelLine(UDrawPort& port, const Veltraxon::Rect& rect)
{
    const int32 colours[] = {4, 14, 14, 0};
    for (int32 i = 0; i < 4; ++i)
    {
        port.setPen(UPen(colours[i]));
        port.moveTo(Veltraxon::Point(rect.left + i, rect.top));
        port.lineTo(Veltraxon::Point(rect.left + i, rect.bottom - 1));
    }
}

// ---------------------------------------------------------------------------
// Cursor and position line

void PTimeView::bandColumns(int32 x, int32 width, int32& first, int32& last)
{
    first = PTimeScale::clampPixel(static_cast<double>(x) - width / 2);
    last = PTimeScale::clampPixel(static_cast<double>(x) + (width + 1) / 2 - 1);
}

int32 PTimeView::getLineExtent(int32& top, int32& bottom)
{
    top = 0;
    bottom = getHeight();
    return bottom;
}

void PTimeView::showCursor(bool state)
{
    setViewerFlag(kCursorShown, state);
    if (!isAttached()) return;
    if (state)
    {
        cursor.attach(this, true);
        drawCursor(URect(), cursorX);
    }
    else
        cursor.attach(nullptr, true);
}

void PTimeView::drawCursor(const Veltraxon::Rect&, int32 x)
{
    if (!hasViewerFlag(kCursorShown) || !cursor.getView()) return;
    int32 first = 0;
    int32 last = 0;
    bandColumns(x, getCursorWidth(), first, last);
    int32 top = 0;
    int32 bottom = 0;
    getLineExtent(top, bottom);
    cursor.showAt(URect(first, top, PTimeScale::clampPixel(static_cast<double>(last) + 1), bottom));
}

void PTimeView::placeCursorAgain()
{
    if (hasViewerFlag(kCursorShown) && cursor.isDrawn()) drawCursor(URect(), cursorX);
}

void PTimeView::setCursorPosition(int32 x, bool redraw)
{
    if (redraw && hasViewerFlag(kCursorShown) && isAttached()) drawCursor(URect(), x);
    cursorX = x;
    if (hasViewerFlag(kAutoSelects) && isAutoSelectOn()) setViewerFlag(kCursorMoved, true);
    if (hasViewerFlag(kAnalysisEnabled)) setViewerFlag(kAnalysisPending, true);
}

void PTimeView::redrawBand(int32 x)
{
    URect visible;
    if (!getVisibleRect(visible)) return;
    URect band(PTimeScale::clampPixel(static_cast<double>(x) - 5), visible.top,
               PTimeScale::clampPixel(static_cast<double>(x) + 5), visible.bottom);
    if (band.rectOverlap(visible) && band.bound(visible)) redrawRect(band);
}

bool PTimeView::showPositionLine(bool state)
{
    const bool old = hasViewerFlag(kPositionLineShown);
    if (old == state) return old;
    setViewerFlag(kPositionLineShown, state);
    redrawBand(positionLineX);
    return old;
}

void PTimeView::setPositionLine(int32 x, bool redraw)
{
    if (redraw && hasViewerFlag(kPositionLineShown))
    {
        const int32 old = positionLineX;
        positionLineX = kNoColumn;
        redrawBand(old);
        positionLineX = x;
        redrawBand(x);
        return;
    }
    positionLineX = x;
}

void PTimeView::drawPositionLine(const Veltraxon::Rect& updateRect, int32 x)
{
    if (!hasViewerFlag(kPositionLineShown)) return;
    int32 first = 0;
    int32 last = 0;
    bandColumns(x, getCursorWidth(), first, last);
    int32 top = 0;
    int32 bottom = 0;
    getLineExtent(top, bottom);
    URect band(first, top, PTimeScale::clampPixel(static_cast<double>(last) + 1), bottom);
    if (!band.bound(updateRect)) return;
    UDrawPort port(this);
    port.setBrush(UBrush(18));
    port.fillRect(band);
}

// ---------------------------------------------------------------------------
// Attaching

bool PTimeView::attached(UView* parentView)
{
    const bool result = GViewer::attached(parentView);
    if (hasViewerFlag(kCursorShown))
    {
        cursor.attach(this, true);
        drawCursor(URect(), cursorX);
    }
    return result;
}

bool PTimeView::removed(UView* parentView)
{
    cursor.attach(nullptr, false);
    return GViewer::removed(parentView);
}

// ---------------------------------------------------------------------------
// Snapping

bool PTimeView::isSnapOn()
{
    PTimeEditController* controller = getTimeEditController();
    return controller && controller->isSnapOn();
}

PTimeSnapper* PTimeView::getSnapper()
{
    PTimeEditController* controller = getTimeEditController();
    return controller ? controller->getSnapper() : nullptr;
}

void PTimeView::showSnapOffset(bool useEnd)
{
    PTimeSnapper* snapper = getSnapper();
    GSelection* selection = peekSelection();
    if (!snapper || !selection || !selection->isA("PRangeSelection")) return;
    snapper->clearOffset();
    const auto* range = static_cast<PRangeSelection*>(selection);
    const TTime edge = useEnd ? range->getEnd() : range->getStart();
    TTime snapped = edge;
    snapTime(snapped, 0, nullptr, 0);
    const TTimeDomain domain = timeScale ? timeScale->getDomain() : edge.domain;
    TTime offset(domain, snapped.convertTo(domain) - edge.convertTo(domain));
    snapper->setOffset(offset);
}

bool PTimeView::canSnap(CmObject* object)
{
    if (!isSnapOn()) return false;
    if (object && object->isA("GManipulator") && !static_cast<GManipulator*>(object)->isSnapping())
        return false;
    if (GTool* tool = getTool()) return tool->snapsPosition();
    return true;
}

bool PTimeView::getSnapStep(TTime& time)
{
    if (!timeScale) return false;
    const double step = timeScale->getSnapStep();
    if (step == 0.0) return false;
    time.setTime(TTime(timeScale->getDomain(), step));
    return true;
}

bool PTimeView::snapTime(TTime& time, int32, CmObject* object, int32 mode)
{
    if (!timeScale || !canSnap(object)) return false;
    return timeScale->snap(time, mode);
}

bool PTimeView::snapValue(int32& y)
{
    if (!valueScale) return false;
    y = valueScale->toPixels(valueScale->fromPixels(y));
    return true;
}

bool PTimeView::snapTimeToGrid(TTime& time, int32 mode)
{
    return timeScale && timeScale->snap(time, mode);
}

bool PTimeView::snapPoint(Veltraxon::Point& point, CmObject* object)
{
    if (!timeScale) return true;
    TTime time(timeScale->getDomain(), 0.0);
    pixelToTime(point.x, time);
    snapTime(time, point.y, object, 0);
    timeToPixel(time, point.x);
    snapValue(point.y);
    return true;
}

void PTimeView::snapMousePoint(Veltraxon::Point& point, GManipulator* manipulator)
{
    if (!timeScale) return;
    GTool* tool = getTool();
    const int32 mode = !manipulator && tool && tool->snapsPosition() ? 1 : 0;
    TTime time(timeScale->getDomain(), 0.0);
    pixelToTime(point.x, time);
    snapTime(time, point.y, manipulator, mode);
    timeToPixel(time, point.x);
    snapValue(point.y);
}

// ---------------------------------------------------------------------------
// Vertical zoom

bool PTimeView::zoomValueRange(int32 top, int32 bottom)
{
    UScrollView* scrollView = enclosingScrollView();
    if (!valueScale || !scrollView) return false;
    double q = static_cast<double>(scrollView->getHeight()) / (bottom - top + 40);
    const double current = valueScale->getZoom();
    double z = q * current;
    if (z > valueScale->getMaxZoom())
    {
        z = valueScale->getMaxZoom();
        if (current != 0.0) q = z / current;
    }
    valueScale->setZoom(z);
    UValue* vertical = scrollView->getScrollValue(true);
    if (vertical)
    {
        vertical->setValue(static_cast<int32>((top - 20) * q));
        vertical->changed(UValue::kChanged);
    }
    return true;
}

bool PTimeView::restoreValueZoom(UScale* scale)
{
    if (!valueScale || !scale || !scale->isA("UScale")) return false;
    valueScale->setZoom(scale->getZoom());
    if (UScrollView* scrollView = enclosingScrollView())
        if (UValue* vertical = scrollView->getScrollValue(true))
        {
            vertical->setValue(scale->getValueA());
            vertical->changed(UValue::kChanged);
        }
    return true;
}

bool PTimeView::saveValueZoom(UScale*& scale)
{
    if (!valueScale) return false;
    scale = new UScale(valueScale->getZoom(), valueScale->getMinZoom(), valueScale->getMaxZoom());
    int32 offset = 0;
    if (UScrollView* scrollView = enclosingScrollView())
        if (UValue* vertical = scrollView->getScrollValue(true)) offset = vertical->getValue();
    scale->setValueA(offset);
    return true;
}

bool PTimeView::getRangeRect(URect& rect)
{
    rect = rangeRect;
    return false;
}

// ---------------------------------------------------------------------------
// Automatic selection and idle

bool PTimeView::getSelectionRect(GSelection* selection, URect& rect)
{
    rect = URect();
    if (!selection) selection = peekSelection();
    if (!selection || selection->getSelectionKind() != GSelection::kRangeSelection) return false;
    if (selection->isA("PRangeSelection")) static_cast<PRangeSelection*>(selection)->getRect(rect);
    return true;
}

GSelection* PTimeView::createSelection()
{
    GTool* current = getTool();
    if (current && (current->getSelectionKinds() & GSelection::kRangeSelection) != 0)
        return new PRangeSelection(this, getRangeRowScale());
    return GViewer::createSelection();
}

bool PTimeView::collectObjectsInRange(PRangeSelection& range, CmContainer& out)
{
    URect rect;
    if (!range.getRect(rect)) return false;
    if (range.getOwner() != this)
    {
        rect.top = 0;
        rect.bottom = getHeight();
    }
    rect.bottom -= 1;
    return findObjectsInRect(rect, out);
}

namespace
{

bool timeViewToggleSelection(PTimeView& view, GSelection* selection, bool show)
{
    if (!selection) selection = view.peekSelection();
    if (selection && selection->isA("PRangeSelection"))
    {
        auto* range = static_cast<PRangeSelection*>(selection);
        range->setFlag(PRangeSelection::kShown, show);
        if (range->isEmpty()) return true;
        URect r;
        view.getSelectionRect(range, r);
        r.left -= 2;
        r.right += 4;
        URect visible;
        if (view.getVisibleRect(visible) && r.rectOverlap(visible)) view.redrawRect(r);
        return true;
    }
    if (!selection || selection->getSelectionKind() != 1) return false;
    view.setViewerFlag(PTimeView::kSelectionShown, show);
    URect r;
    view.getSelectionRect(selection, r);
    if (r.isEmpty()) return true;
    r.inset(-1, -1);
    URect visible;
    if (view.getVisibleRect(visible) && r.rectOverlap(visible)) view.redrawRect(r);
    return true;
}

} // namespace

bool PTimeView::hideSelection(GSelection* selection)
{
    return timeViewToggleSelection(*this, selection, false);
}

bool PTimeView::showSelection(GSelection* selection)
{
    return timeViewToggleSelection(*this, selection, true);
}

bool PTimeView::findObjectsInRect(const Veltraxon::Rect&, CmContainer&)
{
    return false;
}

void PTimeView::selectObjectsAt(int32 x)
{
    URect probe(x, 0, x, getHeight());
    CmLinkedList found;
    findObjectsInRect(probe, found);
    if (found.count() == 0) return;
    GSelection* selection = getSelection();
    if (!selection) return;
    if (found.count() == selection->count())
    {
        bool same = true;
        CmIterator* walk = found.newIterator();
        while (CmObject* object = walk ? walk->next() : nullptr)
            if (!selection->contains(object))
            {
                same = false;
                break;
            }
        delete walk;
        if (same) return;
    }
    UWindowUpdateLock lock(this);
    selection->setNotify(false);
    hideSelection(selection);
    selection->removeAll();
    CmIterator* walk = found.newIterator();
    while (CmObject* object = walk ? walk->next() : nullptr)
        selection->add(object);
    delete walk;
    selection->setNotify(true);
    selection->deferChanged(1);
    showSelection(selection);
    setViewerFlag(kAutoSelected, true);
}

void PTimeView::idleUpdate()
{
    if (!hasViewerFlag(kAutoSelected)) return;
    if (GEditUnitController* unit = getEditUnit())
        if (unit->focusViewer() == this) onSelectionFollowUp();
    setViewerFlag(kAutoSelected, false);
}

bool PTimeView::isAlive(const PTimeView* view)
{
    const auto& views = timeViewsAlive();
    return std::find(views.begin(), views.end(), view) != views.end();
}

void PTimeView::setLive(bool on)
{
    if (on == isLive()) return;
    setViewerFlag(kLiveSuspended, !on);
    if (on) invalidate();
}

void PTimeView::onIdle(int64 now)
{
    placeCursorAgain();
    if (!isLive()) return;
    PTimeEditController* controller = getTimeEditController();
    if (hasViewerFlag(kCursorMoved) && now - lastAutoSelectTime > kIdleThrottle)
    {
        if (hasViewerFlag(kAutoSelects) && isAutoSelectOn())
        {
            GSelection* selection = getSelection();
            const bool buttons = UController::instance().getMouseButtons() != 0;
            const bool allowed = !buttons || !controller || controller->allowsAutoSelectWhileDragging();
            if (selection && selection->getSelectionKind() == 1 && allowed) selectObjectsAt(cursorX);
        }
        setViewerFlag(kCursorMoved, false);
        lastAutoSelectTime = now;
    }
    if (controller && !controller->suppressesIdleUpdate()) idleUpdate();
    if (controller && hasViewerFlag(kAnalysisEnabled) && hasViewerFlag(kAnalysisPending) &&
        now - lastAnalysisTime > kIdleThrottle)
    {
        FMessage message("AnalyseDisplay");
        message.setObject("PTimeView", this, 0);
        message.setInt("Position", cursorX);
        controller->notify(message);
        setViewerFlag(kAnalysisPending, false);
        lastAnalysisTime = now;
    }
    GViewer::onIdle(now);
}

// ---------------------------------------------------------------------------
// Click positioning

bool PTimeView::onMouseUp(const Veltraxon::Point& where)
{
    PTimeEditController* controller = getTimeEditController();
    if (controller && timeScale && controller->isMouseTimeEnabled() && !hasViewerFlag(kNoMouseTime))
    {
        TTime time(timeScale->getDomain(), 0.0);
        pixelToTime(where.x, time);
        if (isSnapOn()) snapTime(time, 0, nullptr, 0);
        if (time.value < 0.0) time.value = 0.0;
        if (!(time == controller->getMouseTime())) controller->setMouseTime(time);
    }
    return GViewer::onMouseUp(where);
}
