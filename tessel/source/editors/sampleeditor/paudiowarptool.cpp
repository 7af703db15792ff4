/*
 * Lets the user warp a clip's audio by the mouse, in the sample view and in the ruler above it.
 * Attaching the tool to a time view gives that view's ruler, if it has no tool yet, a copy of the
 * tool, and the copy makes itself the ruler's drawing hook to paint the tabs and stretch ratios.
 * Mouse moves work out the hover state, and the cursor, the hover marker and the choice of
 * manipulator on a press all read it, so a press acts on what the last move found. Positions go
 * through a geometry object that converts between pixels, displayed positions and source
 * positions.
 */
#include "editors/sampleeditor/paudiowarptool.h"

#include "audio/events/paudioclip.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "editors/sampleeditor/pwarpgeometry.h"
#include "editors/sampleeditor/pwarpmanipulators.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/mtimeview.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upolygon.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/geditmodifierpool.h"
#include "transport/values/ttimevalue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

const UTranslatedString warpToolTipText(u"Warp Samples");
// Holds no leading space, since hoverText puts one in front of it.
const UTranslatedString onWarpTabText(u"(on warp tab)");

// The standard cursors of a tab in the ruler: delete and slide.
constexpr int32 kDeleteTabCursor = 12;
constexpr int32 kSlideTabCursor = 4;
// The tool's own cursor when the skin has none.
constexpr int32 kWarpCursorResource = 1027;
constexpr int32 kTabColour = 27;
constexpr int32 kRatioTextColour = 24;
constexpr int32 kRatioFont = 3;
// Ratio labels keep this far from the previous tab and from the left edge.
constexpr int32 kRatioLabelSpacing = 25;
// A label is drawn from 30 pixels left of its tab, so a tab at x = 30 or less would have its label
// start at or beyond the left edge.
constexpr int32 kRatioLabelInset = 30;
// The hover marker reaches this far above and below the mouse.
constexpr int32 kMarkerReach = 15;

UIDescription* skinDescription()
{
    UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    return wizard ? wizard->peekDescription() : nullptr;
}

} // namespace

PAudioWarpTool::PAudioWarpTool(GViewer* viewer) : GTool(viewer)
{
    // With these defaults a press on a ruler tab slides it, and deleting takes the modifier keys.
    setModeBits(kShowRatios | kShowDragTime, true);
    setModeBits(kAlwaysSnap | kCopyOnWrite | kRulerDeletes, false);
}

// The qualified call below bypasses this class's own setViewer, so copying restores no hook and
// takes no tool off a ruler.
PAudioWarpTool::PAudioWarpTool(const PAudioWarpTool& other) : GTool(other)
{
    // A copy starts unattached, so that attaching it is never taken for the
    // original's detaching.
    GTool::setViewer(nullptr);
}

PAudioWarpTool::~PAudioWarpTool() = default;

// ----- Queries -----

PAudioClip* PAudioWarpTool::getClip() const
{
    PSampleEditController* editor = PWarpGeometry::sampleEditorOf(getViewer());
    return editor ? editor->getClip() : nullptr;
}

PAudioWarpScale* PAudioWarpTool::getWarpScale() const
{
    PAudioClip* clip = getClip();
    return clip ? clip->getAudioWarpScale() : nullptr;
}

// On the ruler the attached viewer is not the sample view itself, so it is found through the
// sample editor. Null when there is no viewer or no such editor.
PSampleViewer* PAudioWarpTool::getSampleViewer() const
{
    GViewer* viewer = getViewer();
    if (!viewer) return nullptr;
    if (viewer->isA("PSampleViewer")) return static_cast<PSampleViewer*>(viewer);
    PSampleEditController* editor = PWarpGeometry::sampleEditorOf(viewer);
    return editor ? editor->getViewer() : nullptr;
}

// ----- Attaching -----

void PAudioWarpTool::setViewer(GViewer* newViewer)
{
    // Kept because getViewer() answers the new viewer once the base class has been called; all the
    // detaching below works on this one.
    GViewer* old = getViewer();
    if (newViewer == old) return;
    GTool::setViewer(newViewer);
    if (old)
    {
        eraseOverlay();
        if (old == installedRuler)
        {
            // The ruler gets its own hook back.
            ITimeScaleHook* own = savedHook;
            // Both fields are cleared before the ruler is touched, so the tool no longer counts as
            // installed while the hook changes.
            savedHook = nullptr;
            installedRuler = nullptr;
            // The saved hook goes back only while this tool is still the ruler's hook; one set by
            // somebody else in the meantime stays.
            if (static_cast<PTimeScaleView*>(old)->getHook() == this)
                static_cast<PTimeScaleView*>(old)->setHook(own);
            static_cast<PTimeScaleView*>(old)->invalidate();
        }
        else if (MTimeEditController* editor = PWarpGeometry::timeEditorOf(old))
        {
            // Only a warp tool is taken off the ruler; a tool of another class stays.
            if (PTimeScaleView* ruler = editor->getRuler();
                ruler && ruler->getTool() && ruler->getTool()->isA("PAudioWarpTool"))
                ruler->setTool(nullptr);
            static_cast<PTimeView*>(old)->invalidate();
        }
    }
    hoverState = 0;
    if (!newViewer) return;
    if (newViewer->isA("PTimeScaleView"))
    {
        auto* ruler = static_cast<PTimeScaleView*>(newViewer);
        // Must be read before setHook, or the tool would save itself as the hook to restore. The
        // return below keeps a tool on a ruler from going on to the code that hands a ruler its
        // copy.
        savedHook = ruler->getHook();
        installedRuler = ruler;
        ruler->setHook(this);
        ruler->invalidate();
        return;
    }
    if (MTimeEditController* editor = PWarpGeometry::timeEditorOf(newViewer))
        if (PTimeScaleView* ruler = editor->getRuler(); ruler && !ruler->getTool())
        {
            auto* copy = new PAudioWarpTool(*this);
            ruler->setTool(copy);
            // Gives up the reference from the creation; this tool keeps no pointer to the copy and
            // finds it again through the ruler when detaching.
            copy->releaseRef();
        }
}

// ----- Hover -----

void PAudioWarpTool::mouseMoved(const Veltraxon::Point& where, bool inside)
{
    GViewer* viewer = getViewer();
    if (!viewer) return;
    const uint32 before = hoverState;
    setHover(kOverRuler, inside && viewer->isA("PTimeScaleView"));

    const int32 held = UController::instance().getModifiers();
    const int32 keys = GEditModifierPool::getModifiers(getModifierGroupName(), getDeleteTabModifierName());
    // The held keys must equal the option's keys exactly, so one extra key turns it off. The test
    // for zero matters when the option has no keys: otherwise 0 == 0 would count as pressed with
    // nothing held.
    setHover(kDeleteKeys, GEditModifierPool::find(getModifierGroupName()) && held != 0 && held == keys);

    bool overTab = false;
    PSampleViewer* samples = getSampleViewer();
    if (inside && viewer->isA("PTimeView") && static_cast<PTimeView*>(viewer)->getTimeScale() &&
        getWarpScale() && samples)
    {
        PWarpGeometry geometry(static_cast<PTimeView*>(viewer), samples);
        if (geometry.isValid())
        {
            PAudioWarpScale* scale = geometry.getScale();
            // The nearest tab is searched by source position, but its reach is then measured in
            // pixels on the display, so the zone that catches the mouse is equally wide at any
            // zoom. A clip without tabs gives null here and leaves overTab false.
            if (const PWarpTab* tab =
                    scale->getTab(scale->findNearestTab(geometry.sourceOf(geometry.displayAtX(where.x)))))
            {
                const double display = geometry.displayOfTab(*tab);
                overTab = std::abs(where.x - geometry.xOfDisplay(display)) < kTabReach;
                // Written only when a tab is hit; updateOverlay reads it only while kOverTab is
                // set, so an older value is never used.
                if (overTab) tabTime = geometry.timeOfDisplay(display);
            }
        }
    }
    setHover(kOverTab, overTab);

    // The cursor is set again only when a hover bit changed, not on each move.
    if (inside && before != hoverState)
    {
        UCursor* cursor = getCursor(where);
        UController::instance().setCursor(cursor, viewer);
        // The caller of getCursor owns a reference to the result, and this drops it.
        if (cursor) cursor->releaseRef();
    }
    updateOverlay(where, inside);
}

void PAudioWarpTool::eraseOverlay()
{
    // Erases in the view the marker was drawn in, which during setViewer is no longer the attached
    // one. The reset afterwards makes a second call harmless.
    if (overlayShown && overlayView) overlay.erase(overlayView, true);
    overlayShown = false;
    overlayView = nullptr;
}

void PAudioWarpTool::updateOverlay(const Veltraxon::Point& where, bool inside)
{
    GViewer* viewer = getViewer();
    eraseOverlay();
    if (!inside || !viewer || (hoverState & kOverRuler) || !viewer->isA("MTimeView")) return;
    auto* view = static_cast<MTimeView*>(viewer);
    PTimeScale* scale = view->getTimeScale();
    if (!scale) return;
    TTime marker(scale->getDomain(), 0.0);
    if (hoverState & kOverTab)
        marker.setTime(tabTime);
    else
    {
        // Off a tab the marker follows the snapped mouse time; on a tab it takes the tab's own
        // time, unsnapped.
        view->pixelToTime(where.x, marker);
        view->snapTime(marker, where.y, nullptr, 0);
    }
    int32 x = 0;
    if (!view->timeToPixel(marker, x)) return;
    UDrawPort* port = overlay.beginDrawing(view);
    if (!port) return;
    // Set only once drawing has begun, so the early returns above leave nothing for eraseOverlay
    // to erase.
    overlayView = view;
    overlayShown = true;
    port->setFillColor(kTabColour);
    // One pixel wide; with the mouse at y = 100 it runs from 85 to 115.
    port->fillRect(Veltraxon::Rect(x, where.y - kMarkerReach, x + 1, where.y + kMarkerReach));
    if (hasMode(kShowDragTime))
    {
        Veltraxon::String text;
        hoverText(marker, scale->getDomain(), (hoverState & kOverTab) != 0, text);
        port->drawStringAt(text.text(), Veltraxon::Point(x + 4, where.y - 4));
    }
    port->releaseRef();
}

// Builds the time in the display's domain, adds " / " and the seconds when that domain is musical,
// and the tab note last. Null texts become empty ones, as a string must not be built from null.
void PAudioWarpTool::hoverText(const TTime& time, const TTimeDomain& display, bool onTab,
                               Veltraxon::String& out)
{
    TTimeValue shown{TTime(display, 0.0)};
    shown.setTime(time);
    shown.toString(out);
    std::u16string text(out.text() ? out.text() : u"");
    if (display.isMusical())
    {
        TTimeValue seconds{TTime(TTimeDomain::secondsDomain, 0.0)};
        seconds.setTime(time);
        Veltraxon::String secondsText;
        seconds.toString(secondsText);
        text += u" / ";
        text += secondsText.text() ? secondsText.text() : u"";
    }
    if (onTab)
    {
        text += u" ";
        text += onWarpTabText.getText();
    }
    out.assign(text.c_str());
}

// ----- Cursor, icon and title -----

UCursor* PAudioWarpTool::getCursor(const Veltraxon::Point&)
{
    // The point is ignored: the answer rests on the hover state, which mouseMoved updates before
    // it asks.
    const bool overTab = (hoverState & kOverTab) != 0;
    const bool overRuler = (hoverState & kOverRuler) != 0;
    if (overRuler)
    {
        if (hasMode(kRulerDeletes)) return overTab ? UCursor::getCursor(kDeleteTabCursor) : nullptr;
        if ((hoverState & kDeleteKeys) && overTab) return UCursor::getCursor(kDeleteTabCursor);
        return overTab ? UCursor::getCursor(kSlideTabCursor) : nullptr;
    }
    if (UIDescription* description = skinDescription())
        if (UCursor* skin = description->getCursor("curWarpContent"))
        {
            // The skin keeps its own reference, so the caller gets one to release.
            skin->retain();
            return skin;
        }
    return UCursor::getCursor(kWarpCursorResource, 0);
}

UBitmap* PAudioWarpTool::getIcon()
{
    UIDescription* description = skinDescription();
    return description ? description->getBitmap("bmTimeStrechTool", true) : nullptr;
}

const char16* PAudioWarpTool::getTitle()
{
    return warpToolTipText.getText();
}

// ----- Click -----

GManipulator* PAudioWarpTool::createManipulator(GViewer* view, const Veltraxon::Point& where)
{
    PAudioClip* clip = getClip();
    if (!clip) return new GNullManipulator(false);
    const bool overTab = (hoverState & kOverTab) != 0;
    const bool overRuler = (hoverState & kOverRuler) != 0;
    const bool copyOnWrite = hasMode(kCopyOnWrite);
    // Without kRulerDeletes the delete keys remove a tab in the ruler and in the view alike, and
    // they are tested before sliding, so they win in the ruler. With it a press on a ruler tab
    // deletes without keys, and the keys have no effect elsewhere.
    if (!hasMode(kRulerDeletes))
    {
        if ((hoverState & kDeleteKeys) && overTab) return new PAudioWarpDeleteManipulator(view, where, clip);
        if (overRuler && overTab) return new PAudioWarpEditManipulator(view, where, clip);
    }
    else if (overRuler && overTab)
    {
        auto* remove = new PAudioWarpDeleteManipulator(view, where, clip);
        if (copyOnWrite) remove->addHook(new GCopyClipOnWriteWarpScaleHook(clip));
        return remove;
    }
    // A press in the ruler beside the tabs starts no warp.
    if (overRuler) return new GNullManipulator(false);
    // Reporting the mouse as outside erases the marker and clears the tab and ruler bits before
    // the drag starts; the bits needed here were read above.
    mouseMoved(where, false);
    auto* warp = new PAudioWarpManipulator(view, where, clip);
    if (copyOnWrite) warp->addHook(new GCopyClipOnWriteWarpScaleHook(clip));
    return warp;
}

// ----- Drawing -----

void PAudioWarpTool::drawWarpTabs(UDrawDevice& port, PTimeView& view, const TWarpContext& context)
{
    PSampleViewer* samples = getSampleViewer();
    // Lets a tool with no sample viewer of its own still draw into a view that is one.
    if (!samples) samples = view.isA("PSampleViewer") ? static_cast<PSampleViewer*>(&view) : nullptr;
    PWarpGeometry geometry(&view, samples, &context);
    if (!geometry.isValid()) return;
    URect local;
    view.getLocalRect(local);
    port.setPenColor(kTabColour);
    const PAudioWarpScale* scale = geometry.getScale();
    for (int32 i = 0; i < scale->getTabCount(); ++i)
    {
        const int32 x = geometry.xOfDisplay(geometry.displayOfTab(*scale->getTab(i)));
        if (x < local.left || x > local.right) continue;
        port.moveTo(Veltraxon::Point(x, local.top));
        port.lineTo(Veltraxon::Point(x, local.bottom));
    }
}

void PAudioWarpTool::drawTimeScale(UDrawPort& port, PTimeScaleView& ruler)
{
    PSampleViewer* samples = getSampleViewer();
    if (!ruler.getTimeScale() || !getViewer() || !samples || !getWarpScale()) return;
    PWarpGeometry geometry(&ruler, samples);
    if (!geometry.isValid()) return;
    const UScheme* scheme = UScheme::getDefault();
    if (scheme)
    {
        UFont font = scheme->getFont(kRatioFont);
        font.setColor(scheme->getColor(kRatioTextColour));
        port.setFont(font);
    }
    port.setFillColor(kTabColour);
    port.setPenColor(kTabColour);
    const int32 height = ruler.getHeight();
    const PAudioWarpScale* scale = geometry.getScale();
    // The first tab is measured from position 0 in both source and display, as if a tab stood
    // there.
    double previousSource = 0.0;
    double previousDisplay = 0.0;
    int32 previousX = 0;
    for (int32 i = 0; i < scale->getTabCount(); ++i)
    {
        const PWarpTab& tab = *scale->getTab(i);
        const double display = geometry.displayOfTab(tab);
        const int32 x = geometry.xOfDisplay(display);
        UPolygon triangle(8);
        triangle.moveTo(x, 6);
        triangle.lineTo(x - 5, 0);
        triangle.lineTo(x + 6, 0);
        triangle.lineTo(x, 6);
        port.fillPolygon(triangle);
        port.moveTo(Veltraxon::Point(x, 6));
        port.lineTo(Veltraxon::Point(x, height));
        if (hasMode(kShowRatios))
        {
            const double span = tab.position - previousSource;
            // The stretch of the stretch between two tabs: a first tab at source 2 shown at 3
            // gives 3 / 2 = 1.50, and a next one at source 4 shown at 4 gives 1 / 2 = 0.50. Tabs
            // without source distance between them give 1 instead of a division by zero.
            const double ratio = span > 0.0 ? (display - previousDisplay) / span : 1.0;
            // After a tab at x = 100, one at 124 gets no label and one at 125 does.
            if (x > kRatioLabelInset && std::abs(x - previousX) >= kRatioLabelSpacing)
            {
                char label[32];
                // The format rounds already: adding half a hundredth would
                // show a stretch of exactly 2 as 2.01.
                std::snprintf(label, sizeof label, "%1.2f", ratio);
                const std::u16string text(label, label + std::char_traits<char>::length(label));
                port.drawStringAt(text.c_str(), Veltraxon::Point(x - 30, 8));
            }
        }
        // Updated even when the label was left out, so each ratio covers only the span from the
        // tab just before.
        previousSource = tab.position;
        previousDisplay = display;
        previousX = x;
    }
}

// ----- Start-up -----

void PAudioWarpTool::registerModifiers()
{
    // An existing group keeps its keys, so calling this again does not reset them.
    if (GEditModifierPool::find(getModifierGroupName())) return;
    auto* group = new GEditModifiers(getModifierGroupName());
    group->addAction(getDeleteTabModifierName(), 1);
    GEditModifierPool::add(group);
}

namespace
{

FInitializer warpToolInitializer(&PAudioWarpTool::registerModifiers, "PAudioWarpTool");

} // namespace
