/*
 * Draws a time ruler with its ticks, labels and cycle or loop band, and turns mouse gestures on it
 * into locating, zooming and range edits. Pointer moves store the zone under the mouse in the
 * viewer flags, and the next click reads them to choose what it drags. A click then runs its own
 * tracking loop until the button is released, and moved range ends are written back after that.
 * Range times pass through toLocal on their way to pixels, and pointer times through toProject on
 * their way back. An attached hook is asked before the view's own mouse handling and can replace
 * the background and band colours.
 */
#include "editors/timescale/ptimescaleview.h"

#include "gui/controller/ucontroller.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "editors/timeedit/peditunitcontroller.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescalevalues.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/gmanipulator.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upolygon.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/ubitmapfont.h"
#include "gui/tools/gtool.h"
#include "gui/views/utrackingpass.h"
#include "gui/views/utransparentwindow.h"
#include "transport/time/isignaturetrack.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimefields.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

CM_IMPLEMENT_CLASS(PTimeScaleView, PTimeView, 1);
CM_IMPLEMENT_CLASS(PTimeScaleBitmapFontView, PTimeScaleView, 1);

namespace
{

// Shared by every ruler. The preference below holds its address, so loading the setting writes
// straight into this variable, and handleClick reads it during a locate drag.
bool gRulerZoomWhileLocating = true;

FInitializer rulerPreferencesInitializer(&PTimeScaleView::registerPreferences, "PTimeScaleView");

// The colour starts as the standard index, so a ruler still gets a usable colour when there is no
// default scheme.
UColor rulerSchemeColour(const char* name, int32 standard)
{
    UColor colour(standard);
    if (const UScheme* scheme = UScheme::getDefault()) scheme->findColor(name, colour);
    return colour;
}

TransportDevice* rulerDevice()
{
    return TransportDevice::getInstance();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

PTimeScaleView::PTimeScaleView()
{
    construct();
}

PTimeScaleView::PTimeScaleView(const Veltraxon::Rect& frame) : PTimeView(frame)
{
    construct();
}

PTimeScaleView::PTimeScaleView(const PTimeScaleView& other)
    : PTimeView(other), foregroundColour(other.foregroundColour), hook(other.hook)
{
    // The values go through setShownValues and not the initialiser list, so that the copy takes
    // its own references and registers itself as a dependent. The destructor gives up both by the
    // same route.
    setShownValues(other.cycleLeftValue, other.cycleRightValue);
}

PTimeScaleView::~PTimeScaleView()
{
    setShownValues(nullptr, nullptr);
}

// Shared by both constructors that start from nothing. Grid level 0 means drawLinear leaves out no
// line of level 0 or above.
void PTimeScaleView::construct()
{
    setViewerFlag(kDrawsTicks | kShownFlag128, true);
    setGridLevel(0);
}

bool PTimeScaleView::isZoomWhileLocating()
{
    return gRulerZoomWhileLocating;
}

void PTimeScaleView::setZoomWhileLocating(bool state)
{
    gRulerZoomWhileLocating = state;
}

void PTimeScaleView::registerPreferences()
{
    auto* preference =
        new GPrefBoolValue(u"Zoom while Locating in Time Scale", &gRulerZoomWhileLocating);
    preference->setDefaultsLocation("PTimeScaleView", "Zoom while Locating in Time Scale");
    // Loading comes before the manager is looked up, so it is done even when there is no manager
    // to take the preference and it is released at once.
    preference->load();
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager)
    {
        preference->releaseRef();
        return;
    }
    const char16* path[] = {u"Transport", nullptr};
    manager->addPreference(preference, path);
}

// ---------------------------------------------------------------------------
// Shown values, hook, colours

void PTimeScaleView::setShownValues(TTimeValue* left, TTimeValue* right)
{
    // Setting the same pair again must not touch references or dependencies. For a new pair, each
    // non-null value is retained and observed, and the old ones are let go first; either side may
    // be null.
    if (left == cycleLeftValue && right == cycleRightValue) return;
    for (TTimeValue* old : {cycleLeftValue, cycleRightValue})
        if (old)
        {
            old->removeDependent(this);
            old->releaseRef();
        }
    cycleLeftValue = left;
    cycleRightValue = right;
    for (TTimeValue* next : {cycleLeftValue, cycleRightValue})
        if (next)
        {
            next->retain();
            next->addDependent(this);
        }
}

// The flag is recorded even while a loop range is shown, but the shown values stay as they are,
// since the loop range takes precedence. setLoopRange reads the flag later to decide whether the
// transport's cycle comes back.
void PTimeScaleView::showTransportCycle(bool state)
{
    setViewerFlag(kShowsTransportCycle, state);
    if (hasViewerFlag(kShowsLoopRange)) return;
    TransportDevice* device = rulerDevice();
    if (state && device)
        setShownValues(&device->getCycleLeftValue(), &device->getCycleRightValue());
    else
        setShownValues(nullptr, nullptr);
}

// A loop range needs both ends; passing null for either one clears it. Clearing falls back to the
// transport's cycle values if showTransportCycle had asked for them, and otherwise to no values at
// all.
void PTimeScaleView::setLoopRange(TTimeValue* left, TTimeValue* right)
{
    if (left && right)
    {
        setViewerFlag(kShowsLoopRange, true);
        setShownValues(left, right);
        return;
    }
    setViewerFlag(kShowsLoopRange, false);
    TransportDevice* device = rulerDevice();
    if (hasViewerFlag(kShowsTransportCycle) && device)
        setShownValues(&device->getCycleLeftValue(), &device->getCycleRightValue());
    else
        setShownValues(nullptr, nullptr);
}

// The old hook is detached while the member still points to it, and the new one is attached once
// the member has changed, so either sees itself as the current hook. No reference is taken here,
// so the hook must stay alive until it is replaced or the view is gone.
void PTimeScaleView::setHook(ITimeScaleHook* newHook)
{
    if (newHook == hook) return;
    if (hook) hook->detach(*this);
    hook = newHook;
    if (hook) hook->attach(*this);
}

void PTimeScaleView::setForegroundColour(const UColor& colour)
{
    foregroundColour = colour;
    // The flag tells draw to override the scheme font's colour; without it foregroundColour has no
    // effect there.
    setViewerFlag(kForegroundSet, true);
}

// ---------------------------------------------------------------------------
// Notices and messages

void PTimeScaleView::update(CmObject* sender, int32 code)
{
    // A change of a shown range end redraws the visible part directly and goes no further, as the
    // base class has no part in it. With a fixed-format scale the notice is dropped without a
    // redraw.
    if (sender && (sender == cycleLeftValue || sender == cycleRightValue))
    {
        PTimeScale* scale = getTimeScale();
        if (scale && (scale->getFlags() & PTimeScale::kFixedFormat)) return;
        URect visible;
        if (getVisibleRect(visible)) redrawRect(visible);
        return;
    }
    // The scale hears of the transport's change first, so that it is up to date when the base
    // class handles the same notice.
    if (sender && sender == TGTransport::getGlobal() && getTimeScale()) getTimeScale()->update(sender, code);
    PTimeView::update(sender, code);
}

bool PTimeScaleView::notify(FMessage& message)
{
    if (message.isMessage("Interpret") || message.isMessage("CanInterpret"))
        return GCommandManager::answer(message, 0);
    if (message.isMessage("ContextMenu")) return GCommandManager::answer(message, -1);
    return PTimeView::notify(message);
}

bool PTimeScaleView::setTimeScale(PTimeScale* scale)
{
    PTimeView::setTimeScale(scale);
    // The new scale is passed in as the sender of a change, so the view reacts as if that scale
    // had just announced one. A null scale skips this step.
    if (scale) update(scale, 1);
    return true;
}

bool PTimeScaleView::fitWidthToTimeScale()
{
    PTimeScale* scale = getTimeScale();
    if (scale)
    {
        URect visible;
        getVisibleRect(visible);
        const int32 w = visible.getWidth();
        const TTimeDomain& zoomDomain = scale->getZoomDomain();
        const double d = scale->getEnd().convertTo(zoomDomain) - scale->getOrigin().convertTo(zoomDomain);
        // This is the zoom at which the stretch from origin to end just fills the visible width:
        // 600 units of the zoom domain over 300 pixels give 2. The guard keeps an empty view from
        // dividing by zero and an empty scale from setting a zoom of zero.
        if (w >= 1 && d > 0.0) scale->setMaxZoom(d / w);
    }
    return PTimeView::fitWidthToTimeScale();
}

// ---------------------------------------------------------------------------
// Local time

TTime PTimeScaleView::toProject(const TTime& local)
{
    // The time comes back unchanged when there is no controller or no unit that maps transport
    // time.
    TTime out(local);
    if (PTimeEditController* controller = getTimeEditController())
    {
        bool done = false;
        controller->forEachTimeUnit(
            [&](PEditUnitController& unit)
            {
                // The walk over the units can't be stopped from inside the callback, so the flag
                // makes later units do nothing and the first mapping unit decides.
                if (done || !unit.mapsTransportTime()) return;
                unit.unmapTime(local, out);
                done = true;
            });
    }
    return out;
}

// The opposite direction of toProject, with the same choice of the first mapping unit. Range ends
// go through it before they become pixels, for drawing as well as for hit testing, so the band and
// its grab zones agree.
TTime PTimeScaleView::toLocal(const TTime& project)
{
    TTime out(project);
    if (PTimeEditController* controller = getTimeEditController())
    {
        bool done = false;
        controller->forEachTimeUnit(
            [&](PEditUnitController& unit)
            {
                if (done || !unit.mapsTransportTime()) return;
                unit.mapTransportTime(project, out);
                done = true;
            });
    }
    return out;
}

// ---------------------------------------------------------------------------
// Drawing

void PTimeScaleView::shortenLabel(std::u16string& text, int32 type, bool subframesShown)
{
    if (type == TTimeDomain::kSeconds)
    {
        const size_t n = text.size();
        // A point four characters from the end means exactly three decimals. Trailing zeros go,
        // and the point too if all three were zero: 1.500 becomes 1.5 and 1.000 becomes 1.
        if (n >= 5 && text[n - 4] == u'.')
        {
            int32 zeros = 0;
            while (zeros < 3 && text[n - 1 - zeros] == u'0')
                ++zeros;
            text.erase(n - zeros);
            if (zeros == 3) text.pop_back();
        }
        return;
    }
    // For these types a label ending in 00 loses the two digits and the character before them, so
    // 00:01:05:00 is drawn as 00:01:05. While subframes are shown the label stays whole.
    const bool frames = (type >= 2 && type <= 7) || (type >= 11 && type <= 15);
    if (frames && !subframesShown && text.size() >= 3 && text.compare(text.size() - 2, 2, u"00") == 0)
    {
        text.erase(text.size() - 3);
        return;
    }
    if (type == TTimeDomain::kFilm35mm && !subframesShown && text.size() >= 2 && text.back() == u'0')
        text.erase(text.size() - 2);
}

int32 PTimeScaleView::tickColourIndex(const UColor& background, int32 level)
{
    static const int32 dark[4] = {3, 4, 5, 1};
    static const int32 light[4] = {7, 9, 11, 0};
    int hue = 0;
    int lightness = 0;
    int saturation = 0;
    background.getHSL(hue, lightness, saturation);
    // The level indexes the tables, so it is forced into 0 to 3. At level 3 a background lightness
    // of 109 gives colour 1 and a lightness of 110 gives colour 0.
    level = std::clamp(level, 0, 3);
    return lightness < 110 ? dark[level] : light[level];
}

// Both drawing paths send their labels through here, so a subclass can change how text is rendered
// without touching the layout. The y coordinate is the view's last pixel row.
void PTimeScaleView::drawLabel(UDrawPort& port, const char16* text, const Veltraxon::Point& where)
{
    port.drawStringAt(text, where);
}

bool PTimeScaleView::showsBand() const
{
    if (!cycleLeftValue || !cycleRightValue) return false;
    PTimeScale* scale = getTimeScale();
    const bool cycle = hasViewerFlag(kShowsTransportCycle);
    const bool loop = hasViewerFlag(kShowsLoopRange);
    // On a fixed-format scale without a local offset the transport cycle is left out and a loop
    // range alone brings up the band. In the other cases either flag is enough.
    if (scale && (scale->getFlags() & PTimeScale::kFixedFormat))
        return scale->usesLocalOffset() ? (cycle || loop) : loop;
    return cycle || loop;
}

// Returns the range ends in pixels, swapped if needed so that left is never beyond right. On false
// the two outputs are untouched and must not be used.
bool PTimeScaleView::bandPixels(int32& left, int32& right)
{
    PTimeScale* scale = getTimeScale();
    if (!scale || !cycleLeftValue || !cycleRightValue) return false;
    scale->timeToPixel(toLocal(cycleLeftValue->getTime()), left);
    scale->timeToPixel(toLocal(cycleRightValue->getTime()), right);
    if (left > right) std::swap(left, right);
    return true;
}

void PTimeScaleView::drawTick(UDrawPort& port, int32 x, int32 level, int32& previous,
                              const UColor& background)
{
    if (!hasViewerFlag(kDrawsTicks)) return;
    // Thins out crowded ticks: a line needs more than 5 pixels from the last one drawn, so after a
    // tick at 100 the line at 105 is skipped and the one at 106 is drawn. A skipped line leaves
    // the reference alone. Callers start it far to the left so that the first line gets through.
    if (x <= previous + 5) return;
    port.setPen(UPen(tickColourIndex(background, level)));
    port.moveTo(Veltraxon::Point(x, 0));
    port.lineTo(Veltraxon::Point(x, std::max(0, tickBottom(getHeight(), level))));
    previous = x;
}

void PTimeScaleView::drawLinear(UDrawPort& port, const URect& update, const UColor& background)
{
    PTimeScale* scale = getTimeScale();
    const TTimeDomain& domain = scale->getDomain();
    const int32 type = domain.getType();
    const bool subframes = (TTimeFormats::getTimeDisplayFlags() & TTimeFormats::kShowSubframes) != 0;
    TTime leftTime(domain, 0.0);
    scale->pixelToTime(update.left, leftTime);
    int32 index = 0;
    scale->timeToGridIndex(leftTime, index);
    // Goes back to a level 3 line, or to index 0, before drawing starts. A label that begins left
    // of the update area and reaches into it is thus drawn again, and the tick thinning starts
    // from a major line and not from wherever the area happens to begin.
    while (index > 0 && scale->getGridLevel(index) < 3)
        --index;
    int32 previous = -10000;
    const int32 baseline = getHeight() - 1;
    const int32 labelEvery = std::max(1, scale->getLabelEvery());
    TTimeValue label(domain);
    // The count bounds the loop in case the lines never reach the right edge of the area.
    for (int32 count = 0; count < 32000; ++count, ++index)
    {
        int32 x = 0;
        int32 level = 0;
        scale->getGridLine(index, x, level);
        if (x >= update.right) break;
        if (level < getGridLevel()) continue;
        drawTick(port, x, level, previous, background);
        // Labels follow the absolute grid index, not the loop count, so they stay on the same
        // lines whatever part is redrawn: with a step of 5 they fall on 0, 5, 10. A label is drawn
        // even if drawTick skipped its line as too close.
        if (index % labelEvery != 0) continue;
        TTime at(domain, 0.0);
        scale->gridIndexToTime(index, at);
        label.setTime(at);
        Veltraxon::String text;
        label.getDisplayString(text);
        std::u16string shown(text.text16() ? text.text16() : u"");
        shortenLabel(shown, type, subframes);
        drawLabel(port, shown.c_str(), Veltraxon::Point(x, baseline));
    }
}

// Draws bar by bar, because bar lengths come from the signature track. It returns false if there
// is no track or the left edge has no bar position, and draw then ends without the handles, the
// hook or the position lines.
bool PTimeScaleView::drawMusical(UDrawPort& port, const URect& update, const UColor& background)
{
    PTimeScale* scale = getTimeScale();
    const TTimeDomain& domain = scale->getDomain();
    Veltraxon::ISignatureTrack* track = domain.getSignatureTrack();
    if (!track) return false;
    const bool local = scale->usesLocalOffset();
    TransportDevice* device = rulerDevice();
    // A scale with a local offset counts its bars from its own start, so the transport's bar
    // offset is left out there.
    const int64 barOffset = local || !device ? 0 : device->getBarDisplayOffset();
    TTime leftTime(domain, 0.0);
    scale->pixelToTime(update.left - 4, leftTime);
    Veltraxon::BarBeatPosition info;
    if (!track->getBarInfo(leftTime.value, info)) return false;
    const int64 step = std::max(1, scale->getLabelEvery());
    int64 bar = info.bar;
    // Rounds down to a multiple of the step, below zero as well, so that the labelled bars don't
    // shift while scrolling. With a step of 4, bar 7 becomes 4 and bar -3 becomes -4; a plain
    // remainder would take -3 up to 0.
    if (step > 1) bar = bar >= 0 ? bar - bar % step : -(((-bar) + step - 1) / step) * step;
    if (local && bar < 0) bar = 0;
    const int32 baseline = getHeight() - 1;
    int32 previous = -10000;
    const double unit = scale->getGridUnit();
    char text[32];
    for (int32 group = 0; group < 32000; ++group, bar += step)
    {
        const double startTicks = track->barToPpq(bar, 0, 0.0);
        int32 x = 0;
        scale->timeToPixel(TTime(domain, startTicks), x);
        if (x > update.right) break;
        // When several bars share one label there is no room for beats, so just the bar line and
        // its number are drawn. Bars count from zero inside, hence the 1 added: bar 4 without an
        // offset reads 5.
        if (step > 1)
        {
            drawTick(port, x, 3, previous, background);
            std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(bar + barOffset + 1));
            drawLabel(port, Veltraxon::String(text).text16(), Veltraxon::Point(x, baseline));
            continue;
        }
        const double nextTicks = track->barToPpq(bar + 1, 0, 0.0);
        int32 nextX = 0;
        scale->timeToPixel(TTime(domain, nextTicks), nextX);
        const int32 w = nextX - x;
        const int32 n = std::max<int16>(1, info.numerator);
        const int32 d = std::max<int16>(1, info.denominator);
        // The width of the bar decides the finest level drawn. In 4/4, 120 pixels give 120 / 16 =
        // 7 and so level 1, 60 pixels give 60 / 4 = 15 and so level 2, and 36 pixels give 9 and so
        // level 3 alone. Testing w + 1 as well lets a bar one pixel short of a limit pass: 111
        // pixels already count as 112.
        int32 least = 2;
        if (w / (n * d) > 6 || (w + 1) / (n * d) > 6)
            least = 1;
        else if (w / n <= 9 && (w + 1) / n <= 9)
            least = 3;
        // A grid index times the unit is a position in ticks, so this division gives the bar's
        // range of lines. With a unit of 120, a bar from 1920 to 3840 covers the indices 16 up to,
        // but not including, 32.
        const int32 first = PTimeScale::clampPixel(std::trunc(startTicks / unit));
        const int32 last = PTimeScale::clampPixel(std::trunc(nextTicks / unit));
        // The bar's lines of the least level and above are candidates; the
        // bar line and the next one are labelled, then a beat (and, once a
        // beat was, a sixteenth) when the labelled lines on both sides are
        // more than 50 pixels away.
        struct Candidate
        {
            int32 x;
            int32 level;
            int32 index;
            bool labelled;
        };
        std::vector<Candidate> candidates;
        for (int32 index = first; index < last; ++index)
        {
            const int32 level = scale->getGridLevel(index);
            if (level < least) continue;
            int32 lineX = 0;
            int32 unused = 0;
            scale->getGridLine(index, lineX, unused);
            drawTick(port, lineX, level, previous, background);
            candidates.push_back({lineX, level, index, index == first});
        }
        // The next bar line serves as the labelled neighbour on the right when distances are
        // measured. It isn't drawn in this round: the loops below stop one entry short, and the
        // next bar draws it as its own first line.
        candidates.push_back({nextX, 3, last, true});
        // Both walks move one step before they test, so the line itself is not taken for its own
        // neighbour. They end at the nearest labelled line or at the end of the list. With labels
        // at 100 and 220 a line at 160 passes, but one at 150 does not, as 50 is not enough.
        const auto farFromLabels = [&](size_t at)
        {
            size_t before = at;
            while (before > 0 && !candidates[--before].labelled)
            {
            }
            size_t after = at;
            while (after + 1 < candidates.size() && !candidates[++after].labelled)
            {
            }
            return candidates[at].x - candidates[before].x > 50 &&
                   candidates[after].x - candidates[at].x > 50;
        };
        bool beatLabelled = false;
        for (int32 level : {2, 1})
        {
            if (level == 1 && !beatLabelled) break;
            for (size_t i = 0; i + 1 < candidates.size(); ++i)
                if (candidates[i].level == level && !candidates[i].labelled && farFromLabels(i))
                {
                    // The label counts at once for the lines that follow. With bar lines at 0 and
                    // 120 and beats at 30, 60 and 90, the beat at 60 is labelled, and the one at
                    // 90 then fails for being 30 pixels from it.
                    candidates[i].labelled = true;
                    if (level == 2) beatLabelled = true;
                }
        }
        const UColor beatColour(tickColourIndex(background, 2));
        for (size_t i = 0; i + 1 < candidates.size(); ++i)
        {
            const Candidate& c = candidates[i];
            if (!c.labelled) continue;
            Veltraxon::BarBeatPosition at;
            // Text is drawn just where the line falls on a whole beat, within 0.001 tick. A
            // labelled line between beats gets none, though it has already held its neighbours
            // off.
            if (!track->getBarInfo(c.index * unit, at) || std::fabs(at.tick) >= 0.001) continue;
            if (i == 0 || at.beat == 0)
            {
                std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(bar + barOffset + 1));
                drawLabel(port, Veltraxon::String(text).text16(), Veltraxon::Point(c.x, baseline));
                continue;
            }
            std::snprintf(text, sizeof(text), "%d", at.beat + 1);
            // Beat numbers use a font and colour of their own. The port's font is put back
            // afterwards, or the next bar number would be drawn in the beat font.
            const UFont kept = port.getFont();
            if (const UScheme* scheme = UScheme::getDefault())
            {
                UFont beatFont = scheme->getFont(3);
                beatFont.setColor(beatColour);
                port.setFont(beatFont);
            }
            drawLabel(port, Veltraxon::String(text).text16(), Veltraxon::Point(c.x, baseline));
            port.setFont(kept);
        }
    }
    return true;
}

bool PTimeScaleView::draw(const Veltraxon::Rect& update)
{
    PTimeScale* scale = getTimeScale();
    if (!scale) return false;
    URect area(update);
    // This colour also picks the tick colours later, so it has to follow the hook's colour when
    // that replaces the brush. A transparent view fills nothing and doesn't ask the hook for a
    // background, and its ticks then go by the brush.
    UColor background = getBackgroundBrush()->getColor();
    {
        // The port lives in its own block so that it is closed before the position line and the
        // cursor are drawn over the finished ruler.
        UDrawPort port(this);
        if (!hasViewerFlag(kTransparent))
        {
            UColor hooked;
            if (hook && hook->getColour(hooked, 0))
            {
                background = hooked;
                port.setBrush(UBrush(hooked));
            }
            else
                port.setBrush(*getBackgroundBrush());
            port.fillRect(area);
        }
        if (const UScheme* scheme = UScheme::getDefault())
        {
            UFont font = scheme->getFont(scale->getDomain().isMusical() ? 4 : 2);
            if (hasViewerFlag(kForegroundSet)) font.setColor(foregroundColour);
            port.setFont(font);
        }
        int32 left = 0;
        int32 right = 0;
        // The pixel ends are valid only when band is true, so the handles further down depend on
        // the same flag.
        const bool band = showsBand() && bandPixels(left, right);
        if (band)
        {
            UColor colour;
            // The hook's colour wins. After it come the fixed-format scale with a local offset,
            // the loop range and finally the transport cycle.
            if (!(hook && hook->getColour(colour, 1)))
            {
                if (scale->usesLocalOffset() && (scale->getFlags() & PTimeScale::kFixedFormat))
                    colour = rulerSchemeColour("cycleRangeLocal", 20);
                else if (hasViewerFlag(kShowsLoopRange))
                    colour = rulerSchemeColour("loopRange", 20);
                else
                    colour = rulerSchemeColour("cycleRange", 17);
            }
            // The rectangle's right side is exclusive, so 1 is added to include the end pixel. The
            // sum is done in double and then clamped, because a range end far outside the view
            // could overflow an int32. The band is filled before the lines so that ticks and
            // labels stay visible on top.
            URect bandRect(left, 0, PTimeScale::clampPixel(static_cast<double>(right) + 1), getHeight());
            if (bandRect.bound(area))
            {
                port.setBrush(UBrush(colour));
                port.fillRect(bandRect);
            }
        }
        bool linesDrawn = true;
        if (scale->getDomain().isMusical())
            linesDrawn = drawMusical(port, area, background);
        else
            drawLinear(port, area, background);
        if (!linesDrawn) return true;
        if (band)
        {
            const UColor handle = rulerSchemeColour("cycleHandle", 1);
            port.setBrush(UBrush(handle));
            port.setPen(UPen(handle));
            // Each handle is a triangle with 6-pixel legs along the top edge, pointing into the
            // range from its own end. They come after the lines so that ticks don't cut through
            // them.
            UPolygon leftHandle;
            leftHandle.moveTo(left, 0);
            leftHandle.lineTo(left, 6);
            leftHandle.lineTo(left + 6, 0);
            leftHandle.lineTo(left, 0);
            UPolygon rightHandle;
            rightHandle.moveTo(right, 0);
            rightHandle.lineTo(right, 6);
            rightHandle.lineTo(right - 6, 0);
            rightHandle.lineTo(right, 0);
            port.fillPolygon(leftHandle);
            port.drawPolygon(leftHandle);
            port.fillPolygon(rightHandle);
            port.drawPolygon(rightHandle);
        }
        if (hook) hook->draw(port, *this);
    }
    drawPositionLine(update, getPositionLineX());
    drawCursor(update, getCursorX());
    return true;
}

// ---------------------------------------------------------------------------
// Hovering

uint32 PTimeScaleView::hoverZone(const Veltraxon::Point& where, int32 modifiers, int32& cursorId)
{
    // Cleared first, so each early return below means no zone and no special cursor.
    cursorId = 0;
    PTimeScale* scale = getTimeScale();
    PTimeEditController* controller = getTimeEditController();
    if (!scale || !controller) return 0;
    if ((scale->getFlags() & PTimeScale::kFixedFormat) && !scale->usesLocalOffset()) return 0;
    if (!hasViewerFlag(kShowsTransportCycle) && !hasViewerFlag(kShowsLoopRange)) return 0;
    if (controller->getStateFlags() & PTimeEditController::kPointFollow) return 0;
    int32 xl = 0;
    int32 xr = 0;
    if (!cycleLeftValue || !cycleRightValue) return 0;
    scale->timeToPixel(toLocal(cycleLeftValue->getTime()), xl);
    scale->timeToPixel(toLocal(cycleRightValue->getTime()), xr);
    // With this modifier a click zooms and ignores the zones, so none is offered under the
    // pointer.
    if (modifiers & 1) return 0;
    // The zones reach inwards from the ends with a pixel to spare: for a left end at 100 the zone
    // runs from 99 to 110. They cover the top 9 pixels, a little more than the drawn handles.
    const URect leftZone(xl - 1, 0, xl + 9 + 1, 9);
    const URect rightZone(xr - 9 - 1, 0, xr + 1, 9);
    const bool inLeft = leftZone.pointInside(where);
    const bool inRight = rightZone.pointInside(where);
    uint32 bits = 0;
    // Where the zones overlap, the right handle wins. An empty range therefore offers its right
    // end even from the left zone, and can be pulled open to the right.
    if (inRight || (inLeft && xl == xr))
        bits = kOverRightHandle;
    else if (inLeft)
        bits = kOverLeftHandle;
    else if (where.y < getHeight() / 4)
        bits = (where.x > xl && where.x < xr) ? kInMoveZone : kInCreateZone;
    if (bits & (kOverLeftHandle | kOverRightHandle))
        cursorId = kHandleCursor;
    else if (bits & kInMoveZone)
        cursorId = kMoveCursor;
    else if (bits & kInCreateZone)
        cursorId = kCreateCursor;
    return bits;
}

bool PTimeScaleView::onMouseMove(const Veltraxon::Point& where)
{
    if (hook)
    {
        // A hook that takes the pointer ends the view's own hover, so a following click finds no
        // zone bits. The flag remembers this, and the hook's cursor is removed on the first move
        // it declines.
        if (hook->onMouseMove(*this, where))
        {
            setViewerFlags((getViewerFlags() & ~kHoverBits) | kHookHasPointer);
            return true;
        }
        if (hasViewerFlag(kHookHasPointer))
        {
            setCursor(static_cast<UCursor*>(nullptr));
            setViewerFlag(kHookHasPointer, false);
        }
    }
    if (GTool* tool = getTool())
    {
        // The viewer's tool sees the pointer first; a cursor of its own ends
        // the hover.
        URect local;
        getLocalRect(local);
        tool->mouseMoved(where, local.pointInside(where));
        if (UCursor* cursor = tool->getCursor(where))
        {
            setViewerFlags(getViewerFlags() & ~kHoverBits);
            setCursor(cursor);
            // The tool's cursor comes with a reference that is given back here. An id of -1
            // matches no zone, so the next move without a tool cursor sets the cursor again, even
            // when that means none.
            cursor->releaseRef();
            shownCursor = -1;
            return true;
        }
    }
    int32 cursorId = 0;
    const uint32 bits = hoverZone(where, UController::instance().getModifiers(), cursorId);
    // These bits are what handleClick reads on the next press to choose between moving, creating
    // and dragging an end.
    setViewerFlags((getViewerFlags() & ~kHoverBits) | bits);
    if (cursorId != shownCursor)
    {
        shownCursor = cursorId;
        if (cursorId)
            setCursor(cursorId);
        else
            setCursor(static_cast<UCursor*>(nullptr));
    }
    return true;
}

bool PTimeScaleView::onMouseEnter(const Veltraxon::Point& where)
{
    setCursor(static_cast<UCursor*>(nullptr));
    shownCursor = 0;
    return onMouseMove(where);
}

// A modifier key can change the zone under a resting pointer, so the hover is worked out again at
// the current mouse position. Returning false leaves the key to others.
bool PTimeScaleView::onKeyDown(const UKeyCode&)
{
    Veltraxon::Point mouse;
    getMousePosition(mouse);
    URect local;
    getLocalRect(local);
    if (local.pointInside(mouse)) onMouseMove(mouse);
    return false;
}

bool PTimeScaleView::onKeyUp(const UKeyCode& key)
{
    return onKeyDown(key);
}

bool PTimeScaleView::onMouseLeave(const Veltraxon::Point&)
{
    // A point outside the view tells the hook that the pointer has gone.
    if (hook) hook->onMouseMove(*this, Veltraxon::Point(-1, -1));
    setViewerFlags(getViewerFlags() & ~kHoverBits);
    setCursor(static_cast<UCursor*>(nullptr));
    shownCursor = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Clicks

bool PTimeScaleView::onMouseDown(const Veltraxon::Point& where)
{
    // The hook comes first, then the viewer's tool through the base class, and the ruler's own
    // click handling runs if neither took the press.
    if (hook && hook->onMouseDown(*this, where)) return true;
    if (getTool() && PTimeView::onMouseDown(where)) return true;
    UController& controller = UController::instance();
    return handleClick(where, controller.getMouseButtons(), controller.getModifiers());
}

GManipulator* PTimeScaleView::createManipulator(GTool* tool, const Veltraxon::Point& where)
{
    PTimeScale* scale = getTimeScale();
    if (scale && scale->getParent())
    {
        UController& controller = UController::instance();
        // For a scale with a parent the whole gesture runs inside this call, up to the release of
        // the button. The null manipulator then stands in for a drag that is already over.
        handleClick(where, controller.getMouseButtons(), controller.getModifiers());
        return new GNullManipulator(true);
    }
    return PTimeView::createManipulator(tool, where);
}

bool PTimeScaleView::pointerTime(int32 x, bool snap, TTime& out)
{
    PTimeScale* scale = getTimeScale();
    TTime t(scale->getDomain(), 0.0);
    scale->pixelToTime(x, t);
    // Snapping happens in the scale's own time, before the conversion, so the pointer sticks to
    // the lines that are drawn. The limits come last: a pointer left of zero gives 0, and one
    // beyond the end gives the scale's end. The caller must have checked that there is a scale.
    if (snap) scale->snap(t, PTimeScale::kNearest);
    t = toProject(t);
    if (t.value < 0.0) t.value = 0.0;
    if (t > scale->getEnd()) t.setTime(scale->getEnd());
    out = t;
    return true;
}

// Handles a press from start to finish and returns false if the ruler doesn't want it. Without a
// controller it just places the view's cursor line. With one, it shows the format menu, zooms, or
// picks a target, tracks it until release and then commits the result, so the order of these
// checks decides which gesture wins.
bool PTimeScaleView::handleClick(const Veltraxon::Point& where, int32 buttons, int32 modifiers)
{
    PTimeScale* scale = getTimeScale();
    PTimeEditController* controller = getTimeEditController();
    if (!scale) return false;
    if (!controller)
    {
        if (!hasViewerFlag(kCursorShown)) return false;
        // A 2-pixel line, inverted on the view, follows the pointer; it goes
        // while the pointer is more than 10 pixels outside.
        UOverlayDrawing line;
        line.setEraseMethod(UOverlayDrawing::kInvert);
        bool shown = false;
        int32 x = std::clamp(where.x, 0, getWidth());
        const auto drawLine = [&](int32 at)
        {
            if (UDrawPort* port = line.beginDrawing(this))
            {
                const URect band(at - 1, 0, at + 1, getHeight());
                port->invertRect(band);
                line.addDirty(*port, band);
                port->release();
            }
        };
        Veltraxon::Point mouse = where;
        do
        {
            const bool inside =
                mouse.x >= -10 && mouse.x <= getWidth() + 10 && mouse.y >= -10 && mouse.y <= getHeight() + 10;
            const int32 next = std::clamp(mouse.x, 0, getWidth());
            // The line is drawn by inverting, so the old one has to be erased before a new one
            // appears. It is left alone while its position stays the same, which avoids flicker.
            if (shown && (!inside || next != x))
            {
                line.erase(this, true);
                shown = false;
            }
            x = next;
            if (inside && !shown)
            {
                drawLine(x);
                shown = true;
            }
            if (!UTrackingPass::isMouseDown()) break;
            UTrackingPass::run();
            mouse = UTrackingPass::getMouseOnScreen();
            globalToLocal(mouse);
        } while (true);
        // The cursor moves only if the line was visible at the release; letting go more than 10
        // pixels outside leaves it where it was.
        if (shown)
        {
            line.erase(this, true);
            setCursorPosition(x, true);
            changed(1);
        }
        return true;
    }
    if (!scale->getOwner() && !scale->getParent()) return false;
    const bool right = (buttons & 4) != 0 || (modifiers & 8) != 0;
    if (right)
    {
        if (hasViewerFlag(kNoRightClickMenu)) return true;
        Veltraxon::Point global(where);
        localToGlobal(global);
        showFormatMenu(*this, global);
        return true;
    }
    TransportDevice* device = rulerDevice();
    const uint32 state = controller->getStateFlags();
    const bool option = (modifiers & 2) != 0;
    const bool command = (modifiers & 4) != 0;
    // While the pointer is already being followed, a plain click is refused, but one with either
    // of these two modifiers goes on. During recording both kinds are refused.
    if (((state & PTimeEditController::kPointFollow) && !option && !command) ||
        (device && device->isRecording()))
        return false;
    TGTransport* transport = TGTransport::getGlobal();
    const bool running = transport && transport->getRunPhase() == TGTransport::kRunning;
    const bool fixed = (scale->getFlags() & PTimeScale::kFixedFormat) != 0;
    const bool local = (state & PTimeEditController::kNoTransport) || fixed;
    // On a fixed-format scale the range can be edited only if the scale has a local offset, the
    // same condition hoverZone uses for offering its zones.
    const bool editable = !fixed || scale->usesLocalOffset();
    const bool moveCursor = !running && !local && !(state & PTimeEditController::kPointFollowPlayback);
    const bool alwaysSnap = (state & PTimeEditController::kSnapTransport) != 0;
    const bool snapLocators = isSnapOn() && !scale->usesLocalOffset();
    bool gestureOpen = false;

    const auto pointerNow = [&]()
    {
        Veltraxon::Point mouse = UTrackingPass::getMouseOnScreen();
        globalToLocal(mouse);
        return mouse;
    };

    // This modifier turns vertical dragging into zooming around the time first pressed. In a ruler
    // 16 pixels high, going from y = 10 to -10 gives 1 + 20 / 20 = 2, and going from 10 to 30
    // gives 0.5. The reference moves along, so each step counts from the last one and movement
    // within the ruler does nothing.
    if (modifiers & 1)
    {
        TTime anchor;
        pointerTime(where.x, false, anchor);
        controller->setScaleEditing(true);
        int32 reference = where.y;
        do
        {
            UTrackingPass::run();
            const Veltraxon::Point mouse = pointerNow();
            if ((mouse.y < -2 || mouse.y > getHeight()) && mouse.y != reference)
            {
                const int32 dy = mouse.y - reference;
                double factor = 1.0 + std::abs(dy) / 20.0;
                if (dy > 0) factor = 1.0 / factor;
                controller->zoomBy(anchor, factor, true, false, 0);
                reference = mouse.y;
            }
        } while (UTrackingPass::isMouseDown());
        controller->setScaleEditing(false);
        return true;
    }

    enum Target
    {
        kLocate,
        kBoth,
        kLeft,
        kRight
    } target = kLocate;
    const uint32 hover = getViewerFlags();
    const bool both = cycleLeftValue && cycleRightValue;
    TTime keptLength;
    double grabOffset = 0.0;
    TTime left = cycleLeftValue ? cycleLeftValue->getTime() : TTime();
    TTime rightTime = cycleRightValue ? cycleRightValue->getTime() : TTime();
    // The transport's own cycle is changed through setLocators, which takes both ends at once;
    // other values are set one by one. The whole commit below depends on this distinction.
    const bool transportValues = device && cycleLeftValue == &device->getCycleLeftValue();
    if ((hover & kInMoveZone) && both && editable)
    {
        target = kBoth;
        TTime clicked;
        pointerTime(where.x, false, clicked);
        // Keeps the grabbed point under the pointer. For a range from 10 to 14 s clicked at 12 s
        // the offset is 2, so a pointer at 15 s puts the range at 13 to 17 s.
        grabOffset = clicked.seconds() - left.seconds();
        controller->suspendAutoScroll(true);
    }
    else if (option && cycleLeftValue && editable)
    {
        target = kLeft;
        controller->suspendAutoScroll(true);
    }
    else if (command && cycleRightValue && editable)
    {
        target = kRight;
        controller->suspendAutoScroll(true);
    }
    else if ((hover & kInCreateZone) && cycleRightValue && editable)
    {
        // Creating a range collapses it at the pressed time and then goes on as a drag of the
        // right end. The kept start values are set to the same time, so that the comparison at the
        // end measures from here.
        TTime t;
        pointerTime(where.x, snapLocators, t);
        controller->suspendAutoScroll(true);
        if (transportValues)
            device->setLocators(t, t, false);
        else if (cycleLeftValue)
            cycleLeftValue->setTime(t, true);
        left = t;
        rightTime = t;
        target = kRight;
    }
    else if ((hover & kOverRightHandle) && cycleRightValue && editable)
        target = kRight;
    else if ((hover & kOverLeftHandle) && cycleLeftValue && editable)
        target = kLeft;

    const double length = rightTime.seconds() - left.seconds();
    // A negative time means nothing was located yet. pointerTime gives no value below zero, so the
    // first pass is sure to differ and show the cursor.
    TTime located(TTime(TTimeDomain::secondsDomain, -1.0));
    TTime shownLeft(left);
    TTime shownRight(rightTime);
    int32 pressedY = where.y;
    bool first = true;
    do
    {
        // The first pass uses the press point without waiting for an event, so a click without
        // movement has its full effect too.
        if (!first) UTrackingPass::run();
        const Veltraxon::Point mouse = first ? where : pointerNow();
        first = false;
        TTime t;
        pointerTime(mouse.x, alwaysSnap || (snapLocators && target != kLocate), t);
        URect visible;
        getVisibleRect(visible);
        if (target == kBoth)
        {
            // The left end stops at zero and the right end is derived from it, so the length
            // survives a push against the start.
            shownLeft = TTime(TTimeDomain::secondsDomain, std::max(0.0, t.seconds() - grabOffset));
            shownRight = TTime(TTimeDomain::secondsDomain, shownLeft.seconds() + length);
        }
        else if (target == kLeft)
            shownLeft = t;
        else if (target == kRight)
            shownRight = t;
        if (target != kLocate)
        {
            // Scrolling starts a tenth of the visible width before the edge. With 500 pixels
            // visible, a pointer less than 50 pixels from the right edge asks for the point 50
            // pixels further on.
            const int32 tenth = visible.getWidth() / 10;
            if (mouse.x < visible.left + tenth)
                scrollPointIntoView(Veltraxon::Point(mouse.x - tenth, mouse.y));
            else if (mouse.x > visible.right - tenth)
                scrollPointIntoView(Veltraxon::Point(mouse.x + tenth, mouse.y));
            invalidate();
            // In this kind of loop continue still runs the mouse-button test, so range drags end
            // on release and skip the locating part below.
            continue;
        }
        controller->setPointFollow(true);
        // The cursor is updated only when the time changed, so holding the mouse still sends
        // nothing to the controller or the device.
        if (!(t == located))
        {
            located = t;
            controller->showCursorTime(t);
            if (moveCursor && device) device->setCursorPosition(t, false);
        }
        if (!visible.pointInside(mouse)) scrollPointIntoView(mouse);
        if (gRulerZoomWhileLocating && (mouse.y < -2 || mouse.y > getHeight()))
        {
            const int32 distance = mouse.y - pressedY;
            const int32 magnitude = std::abs(distance);
            // Steps of one or two pixels count on even rows only, larger ones on any row. The
            // reference moves only when a step is used, so small movements add up and aren't lost.
            if (magnitude > 0 && (magnitude > 2 || mouse.y % 2 == 0))
            {
                // Scale editing is opened once, at the first zoom step, and not while the
                // controller is busy. The flag makes sure that the end of the gesture closes only
                // what it opened itself.
                if (!gestureOpen && !controller->isBusy())
                {
                    controller->setScaleEditing(true);
                    gestureOpen = true;
                }
                double factor = 1.0 + magnitude / 20.0;
                if (distance > 0) factor = 1.0 / factor;
                controller->setRestoringRange(true);
                controller->zoomBy(t, factor, true, false, distance > 0 ? 1 : 0);
                controller->setRestoringRange(false);
                pressedY = mouse.y;
            }
        }
    } while (UTrackingPass::isMouseDown());

    // Range drags reach the values here, after the release. On the transport a move is sent only
    // if the left end changed, since the length is fixed and one end is enough to tell.
    if (target == kBoth)
    {
        if (transportValues)
        {
            if (!(shownLeft == left)) device->setLocators(shownLeft, shownRight, false);
        }
        else
        {
            cycleLeftValue->setTime(shownLeft, true);
            cycleRightValue->setTime(shownRight, true);
        }
    }
    else if (target == kLeft)
    {
        if (transportValues)
        {
            if (!(shownLeft == left)) device->setLocators(shownLeft, cycleRightValue->getTime(), false);
        }
        else if (shownLeft < cycleRightValue->getTime())
            cycleLeftValue->setTime(shownLeft, true);
        else
            cycleLeftValue->changed(UValue::kChanged);
        invalidate();
    }
    else if (target == kRight)
    {
        if (transportValues)
        {
            // A click in the create zone without a drag has already set both locators to the same
            // time, and sending them again is skipped. In all other cases, even with the right end
            // unmoved, the pair is sent.
            if (!(shownRight == rightTime) || !(left == cycleRightValue->getTime()))
                device->setLocators(cycleLeftValue->getTime(), shownRight, false);
        }
        else if (shownRight > cycleLeftValue->getTime())
            cycleRightValue->setTime(shownRight, true);
        else
            cycleRightValue->changed(UValue::kChanged);
        invalidate();
    }

    if (controller->getStateFlags() & PTimeEditController::kPointFollow)
    {
        TTime t = located.value < 0.0 ? TTime() : located;
        if (!(controller->getStateFlags() & PTimeEditController::kPointFollowPlayback))
        {
            if (!local)
            {
                // The drag itself may run freely and the release then snap to the nearest line.
                // This applies only where the step to the next line is under a third of the
                // visible width: with 900 pixels visible, a step of 299 snaps and one of 300
                // doesn't, so a click can't jump far across a coarse grid.
                if (alwaysSnap || (isSnapOn() && (scale->getFlags() & PTimeScale::kSnapLocating)))
                {
                    TTime local0(scale->getDomain(), 0.0);
                    local0.setTime(t);
                    TTime nearTime(local0);
                    scale->snap(nearTime, PTimeScale::kNearest);
                    TTime nextTime(nearTime);
                    scale->snap(nextTime, PTimeScale::kForward);
                    int32 nearX = 0;
                    int32 nextX = 0;
                    scale->timeToPixel(nearTime, nearX);
                    scale->timeToPixel(nextTime, nextX);
                    URect visible;
                    getVisibleRect(visible);
                    if (std::abs(nextX - nearX) < visible.getWidth() / 3)
                    {
                        t.setTime(nearTime);
                        controller->showCursorTime(t);
                    }
                }
                if (device) device->locate(t, 0);
            }
        }
        else
        {
            // When the controller follows the point with playback, the released time goes to it as
            // a message and the transport is not located.
            FMessage message("RestartPreview");
            auto* time = new TTime(t);
            message.setObject("Time", time, 1);
            controller->notify(message);
        }
        // Ends the following that the locate passes switched on, so the next plain click isn't
        // refused.
        controller->setPointFollow(false);
    }
    if (!local)
    {
        // Pending transport commands are waited for before the running state is read, so that the
        // double click decides on the state after the locate. It toggles playback only for the
        // first button without modifiers.
        if (transport) transport->waitForCommands();
        UController& ui = UController::instance();
        if (ui.getDoubleClickState() == 2 && (buttons & 1) && ui.getModifiers() == 0 && device)
        {
            if (device->isRunning())
                device->stop();
            else
                device->start();
        }
    }
    if (gestureOpen) controller->setScaleEditing(false);
    return true;
}

// ---------------------------------------------------------------------------
// PTimeScaleBitmapFontView

PTimeScaleBitmapFontView::PTimeScaleBitmapFontView(const Veltraxon::Rect& frame, UBitmapFont* small,
                                                   UBitmapFont* large)
    : PTimeScaleView(frame), font0(small), font1(large)
{
    const int32 h0 = font0 ? font0->getHeight() : 0;
    const int32 h1 = font1 ? font1->getHeight() : 0;
    // The threshold lies halfway between the two font heights: 10 and 16 give 13. A missing font
    // counts as height 0.
    sizeThreshold = h0 + (h1 - h0) / 2;
}

void PTimeScaleBitmapFontView::drawLabel(UDrawPort& port, const char16* text, const Veltraxon::Point& where)
{
    // The size of the port's current font drives the choice, so the fonts set while drawing bars
    // and beats keep their effect. Without a bitmap font the label falls back to ordinary text.
    UBitmapFont* font = fontFor(port.getFont().getSize());
    if (!font)
    {
        PTimeScaleView::drawLabel(port, text, where);
        return;
    }
    const int32 height = font->getHeight();
    // The text box ends at where.y and extends upwards by the font's height, so bitmap labels
    // stand on the same bottom row that the base class is given.
    const URect area(where.x, where.y - height, where.x + font->getStringWidth(text), where.y);
    font->drawText(text, port, area, 4, 0, 0);
}
