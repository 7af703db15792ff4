// The time editors' own commands, their three preferences, and the editor
// state kept in the project and in each editor kind's settings group.

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "editors/timeedit/peditunitcontroller.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescalevalues.h"
#include "editors/timescale/ptimescaleview.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/timeview/ptimeview.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "gui/windows/uwindowmanager.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>
#include <string>

namespace
{

// The names are matched by exact text in interpretCommand, so a row renamed here stops working
// until the comparison there is changed as well. The two "Nudge" rows share their category with
// the nudge controller's own commands; interpretCommand answers 0 for those others and so leaves
// them to the base class.
const GCommandEntry kTimeEditCommands[] = {
    {"Edit", "Autoscroll", u'f', 0, 0, 0},
    {"Edit", "Snap On/Off", u'j', 0, 0, 0},
    {"Zoom", "Zoom In", u'h', 0, 0, 0},
    {"Zoom", "Zoom Out", u'g', 0, 0, 0},
    {"Nudge", "Loop Range Left", 0, 0, 0, 0},
    {"Nudge", "Loop Range Right", 0, 0, 0, 0},
    {"Edit", "Select Next Grid Type", 0, 0, 0, 0},
    {"Edit", "Select Prev Grid Type", 0, 0, 0, 0},
    {"Edit", "Select Next Snap Type", 0, 0, 0, 0},
    {"Edit", "Select Prev Snap Type", 0, 0, 0, 0},
    {"Edit", "Snap Type: Grid", 0, 0, 0, 0},
    {"Edit", "Snap Type: Grid Relative", 0, 0, 0, 0},
    {"Edit", "Snap Type: Events", 0, 0, 0, 0},
    {"Edit", "Snap Type: Shuffle", 0, 0, 0, 0},
    {"Edit", "Snap Type: Magnetic Cursor", 0, 0, 0, 0},
    {"Edit", "Snap Type: Grid + Cursor", 0, 0, 0, 0},
    {"Edit", "Snap Type: Events + Cursor", 0, 0, 0, 0},
    {"Edit", "Snap Type: Events + Grid + Cursor", 0, 0, 0, 0},
    {"Edit", "Ruler Display Format", 0, 0, 0, 0},
    {"Edit", "Ruler Mode: Time Linear", 0, 0, 0, 0},
    {"Edit", "Ruler Mode: Bars+Beats Linear", 0, 0, 0, 0},
};

// An entry's index is the mode number handed to PSnapper::setMode, so the order is fixed:
// "Shuffle" is mode 3. Each text must equal the end of a "Snap Type: " command name, and the loop
// that searches here runs over exactly these eight entries.
const char8* const kTimeEditSnapModeNames[] = {"Grid",           "Grid Relative",   "Events",
                                               "Shuffle",        "Magnetic Cursor", "Grid + Cursor",
                                               "Events + Cursor", "Events + Grid + Cursor"};

bool gTimeEditColorize = true;
bool gTimeEditQuickZoom = false;

// Serves both directions of the preference: with kWriteState the edited value is copied into the
// program's state, with any other direction the state is copied into the value. The two callbacks
// below work the same way.
void timeEditStationaryItem(UValue* value, int32 direction)
{
    if (direction == GPreferenceValue::kWriteState)
        PTimeEditController::setStationaryCursors(value->getValue() != 0);
    else
        value->setValue(PTimeEditController::isStationaryCursors() ? 1 : 0);
}

void timeEditColorizeItem(UValue* value, int32 direction)
{
    if (direction == GPreferenceValue::kWriteState)
        PTimeEditController::applyColorizeEventBackground(value->getValue() != 0);
    else
        value->setValue(gTimeEditColorize ? 1 : 0);
}

void timeEditQuickZoomItem(UValue* value, int32 direction)
{
    if (direction == GPreferenceValue::kWriteState)
        gTimeEditQuickZoom = value->getValue() != 0;
    else
        value->setValue(gTimeEditQuickZoom ? 1 : 0);
}

FInitializer timeEditCommandsInitializer(&PTimeEditController::registerCommands, "PTimeEditController");

const char16* timeEditTranslated(const char16* text)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(text) : text;
}

// On a match, rest points into text itself behind the prefix, so it lives only as long as text
// does: "Snap Type: Grid" gives "Grid". Without a match rest is left as it was.
bool timeEditStartsWith(const char8* text, const char8* prefix, const char8*& rest)
{
    const size_t n = std::strlen(prefix);
    if (std::strncmp(text, prefix, n) != 0) return false;
    rest = text + n;
    return true;
}

// One step through a list value, wrapping at both ends; announced.
void timeEditStepList(UValue* value, bool next)
{
    // With a range of 0 to 3, next from 3 gives 4 and wraps to 0, and previous from 0 gives -1 and
    // wraps to 3. An empty list, whose maximum lies below its minimum, is left alone; a list with
    // one entry stays on it but is still announced.
    const int32 low = value->getMin(), high = value->getMax();
    if (high < low) return;
    int32 index = value->getValue() + (next ? 1 : -1);
    if (index > high) index = low;
    if (index < low) index = high;
    value->setValue(index);
    value->update();
}

// Decides whether storeAttributes and restoreAttributes handle the editor's own state. Without a
// window manager the answer is no, and just the base class's attributes are stored and restored.
bool timeEditEditorStatesKept()
{
    UWindowManager* manager = UWindowManager::peekInstance();
    return manager && manager->usesProjectLayouts();
}

void timeEditCollectViews(UView* view, std::vector<PTimeView*>& out)
{
    if (!view) return;
    // The search goes on below a view that matched, so time views nested in other time views are
    // found too. A parent is listed before its children, and the list holds plain pointers without
    // references.
    if (view->isA("PTimeView")) out.push_back(static_cast<PTimeView*>(view));
    for (int32 i = 0, n = view->countSubViews(); i < n; ++i)
        timeEditCollectViews(view->getSubView(i), out);
}

// "Bars+Beats Linear" on the transport's tracks (handed out with a
// reference each).
void timeEditMusicalZoom(PTimeScale* scale)
{
    // Does nothing when the scale is in this mode already or when there is no transport. The
    // tracks are released after setMusicalZoom has had them, since the getters' references belong
    // to this function; either track may be null, and it is then passed on as null.
    if (!scale || scale->isBarsBeatsLinear()) return;
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return;
    Veltraxon::ITempoTrack* tempo = transport->getTempoTrack();
    Veltraxon::ISignatureTrack* signature = transport->getSignatureTrack();
    scale->setMusicalZoom(tempo, signature);
    if (tempo) tempo->release();
    if (signature) signature->release();
}

} // namespace

const GCommandEntry* PTimeEditController::getCommandTable()
{
    return kTimeEditCommands;
}

int32 PTimeEditController::countCommands()
{
    return static_cast<int32>(std::size(kTimeEditCommands));
}

// The initializer above calls this at start-up. The static flag turns further calls into no-ops,
// which also keeps the three preferences from being added to the preference manager twice.
void PTimeEditController::registerCommands()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    GCommandManager::instance().registerCommands(kTimeEditCommands, countCommands());
    registerPreferences();
}

bool PTimeEditController::isColorizeEventBackground()
{
    return gTimeEditColorize;
}

bool PTimeEditController::isQuickZoom()
{
    return gTimeEditQuickZoom;
}

// An unchanged state costs no redraw. Otherwise the time views of all desktop windows are gathered
// first and invalidated afterwards, because the setting is shared by every editor and not kept per
// controller.
void PTimeEditController::applyColorizeEventBackground(bool state)
{
    if (state == gTimeEditColorize) return;
    gTimeEditColorize = state;
    std::vector<PTimeView*> views;
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        timeEditCollectViews(UDesktop::getWindow(i), views);
    for (PTimeView* view : views)
        view->invalidate();
}

void PTimeEditController::registerPreferences()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return;
    struct Row
    {
        const char16* name;
        const char8* key;
        GPreferenceValue::Callback callback;
        const char16* group;
    };
    // The first text is translated and shown to the user, while the second is the key in the
    // settings. The key stays untranslated so that a stored setting is found again after a change
    // of language.
    const Row rows[] = {
        {u"Stationary Cursors", "Stationary Cursors", &timeEditStationaryItem, u"Transport"},
        {u"Colorize Event Background", "Colorize Event Background", &timeEditColorizeItem, u"Event Display"},
        {u"Quick Zoom", "Quick Zoom", &timeEditQuickZoomItem, u"Editing"},
    };
    for (const Row& row : rows)
    {
        auto* preference = new GPreferenceValue(GPreferenceValue::kOnOff, timeEditTranslated(row.name),
                                                row.callback, 0, new UIntValue(0, 1));
        // The location has to be set before load(), which has no other way to know the settings
        // group and key to read from.
        preference->setDefaultsLocation("PTimeEditor", row.key);
        preference->load();
        const char16* path[] = {timeEditTranslated(row.group), nullptr};
        manager->addPreference(preference, path);
    }
}

// Answers 1 when the command was performed, or could be when checkOnly is set; -1 when the name is
// known but what it works on is absent; 0 when it is not one of these commands. notify() sends any
// non-zero answer back and passes a 0 on to the base class, so a new branch must not return 0 for
// a command it has handled.
int32 PTimeEditController::interpretCommand(GAction& action, bool checkOnly)
{
    const std::string category(action.getCategory().text8());
    const char8* name = action.getName().text8();
    if (!name) return 0;
    const std::string command(name);
    // Every command runs through this helper, so checkOnly needs testing in one place only. The
    // function passed in is called before the helper returns and is not kept, which is why the
    // lambdas may capture the action by reference and hold pointers into its name.
    auto done = [checkOnly](const std::function<void()>& perform)
    {
        if (!checkOnly) perform();
        return 1;
    };
    PTimeSnapper* anySnapper = getSnapper();
    PSnapper* editSnapper =
        anySnapper && anySnapper->isA("PSnapper") ? static_cast<PSnapper*>(anySnapper) : nullptr;
    // The ruler commands work on the scale the ruler shows, asked for here, while the grid
    // commands below use the controller's own timeScale.
    PTimeScale* rulerScale = ruler ? ruler->getTimeScale() : nullptr;
    const char8* rest = nullptr;

    if (category == "Edit")
    {
        if (command == "Autoscroll")
            return done([this] { setAutoScroll(!(autoScrollValue && autoScrollValue->getValue() != 0)); });
        if (command == "Snap On/Off")
            return done(
                [this]
                {
                    snapValue->setValue(snapValue->getValue() != 0 ? 0 : 1);
                    snapValue->update();
                });
        if (command == "Select Next Grid Type" || command == "Select Prev Grid Type")
        {
            // Taken from the scale only when it has a snap value; without one the answer is -1, so
            // a check for this command reports it as unavailable.
            UValue* grid = timeScale && timeScale->hasSnapValue() ? timeScale->getSnapValue() : nullptr;
            if (!grid) return -1;
            return done([grid, command] { timeEditStepList(grid, command == "Select Next Grid Type"); });
        }
        if (command == "Select Next Snap Type" || command == "Select Prev Snap Type")
        {
            UValue* modes = editSnapper ? editSnapper->getModeValue() : nullptr;
            if (!modes) return -1;
            return done([modes, command] { timeEditStepList(modes, command == "Select Next Snap Type"); });
        }
        if (timeEditStartsWith(name, "Snap Type: ", rest))
            return done(
                [editSnapper, rest]
                {
                    if (!editSnapper) return;
                    for (int32 i = 0; i < 8; ++i)
                        if (std::strcmp(rest, kTimeEditSnapModeNames[i]) == 0) editSnapper->setMode(i);
                });
        if (command == "Ruler Display Format")
            return done(
                [this, rulerScale, &action]
                {
                    if (!rulerScale) return;
                    TTimeFormatValue formats(TTimeDomain::secondsDomain);
                    const TTimeDomain& shown = rulerScale->getDomain();
                    const int32 count = formats.getMax() + 1;
                    // Searches the format list for the entry that equals the ruler's domain in
                    // both type and period, then takes the one after it, wrapping at the end. With
                    // five formats, index 4 leads to (4 + 1) % 5 = 0. A domain not in the list
                    // leaves current at -1, which leads to index 0, the first format.
                    int32 current = -1;
                    for (int32 i = 0; i < count && current < 0; ++i)
                    {
                        formats.setValue(i);
                        const TTimeDomain d = formats.getDomain();
                        if (d.getType() == shown.getType() && d.getPeriod() == shown.getPeriod()) current = i;
                    }
                    formats.setValue((current + 1) % count);
                    rulerScale->setDisplayFormat(formats.getDomain().getType());
                    Veltraxon::String format;
                    formats.toString(format);
                    showMessage(action.getTitle().text16(), format.text16());
                });
        if (timeEditStartsWith(name, "Ruler Mode: ", rest))
            return done(
                [this, rulerScale, rest, &action]
                {
                    if (!rulerScale) return;
                    if (std::strcmp(rest, "Time Linear") == 0)
                    {
                        // The zoom is set only when the mode really changes, but the message is
                        // shown in either case, so repeating the command still tells the user
                        // which mode is on.
                        if (!rulerScale->isTimeLinear()) rulerScale->setLinearZoom();
                    }
                    else if (std::strcmp(rest, "Bars+Beats Linear") == 0)
                    {
                        timeEditMusicalZoom(rulerScale);
                    }
                    else
                        return;
                    showMessage(action.getTitle().text16(), nullptr);
                });
        return 0;
    }
    if (category == "Zoom")
    {
        if (command == "Zoom In" || command == "Zoom Out")
            return done([this, command] { zoomStep(command == "Zoom In"); });
        if (command == "Zoom Full") return done([this] { zoomFull(); });
        if (command == "Zoom Last")
        {
            // Called with true this only asks whether there is a range to return to and changes
            // nothing, so it may run during a check as well.
            if (!zoomLast(true)) return -1;
            return done([this] { zoomLast(false); });
        }
        if (command == "Zoom to Locators") return done([this] { zoomToLocators(); });
        return 0;
    }
    if (category == "Editors")
    {
        if (command == "Show/Hide Infoview" || command == "Show/Hide Overview")
        {
            UValue* show = command == "Show/Hide Infoview" ? showInfoValue : showOverviewValue;
            if (!show) return -1;
            return done(
                [show]
                {
                    // Toggles between 0 and the value's maximum: any non-zero state goes to 0, and
                    // 0 goes to getMax(). The update() that follows announces the new state, and
                    // the controller's update() then shows or hides the panel.
                    show->setValue(show->getValue() != 0 ? 0 : show->getMax());
                    show->update();
                });
        }
        return 0;
    }
    if (category == "Nudge")
    {
        if (command == "Loop Range Left" || command == "Loop Range Right")
        {
            // Available only while the ruler shows the transport's cycle and no loop range of its
            // own, because nudgeLoopRange moves the transport's locators.
            const uint32 bits = ruler ? ruler->getViewerFlags() : 0;
            if (!ruler || !(bits & PTimeScaleView::kShowsTransportCycle) || (bits & PTimeScaleView::kShowsLoopRange))
                return -1;
            return done([this, command] { nudgeLoopRange(command == "Loop Range Right"); });
        }
        return 0;
    }
    return 0;
}

// Moves both locators by one snap step of the scale and keeps their distance. With a step of 1, a
// range of 4 to 8 becomes 5 to 9 going forward and 3 to 7 going back, when the display domain and
// the measuring domain agree.
void PTimeEditController::nudgeLoopRange(bool forward)
{
    TransportDevice* device = TransportDevice::getInstance();
    if (!device || !timeScale) return;
    const double step = timeScale->getSnapStep();
    const TTimeDomain display = timeScale->getDomain();
    const TTime left = device->getCycleLeftValue().getTime();
    const TTime right = device->getCycleRightValue().getTime();
    CmObject* format = device->getDisplayFormatObject();
    // Selects the unit in which the length is kept. With a musical transport format the distance
    // is held in the scale's display domain, otherwise in seconds, which matters when the tempo
    // differs between the old and the new place.
    const bool musical =
        format && format->isA("TTimeFormatValue") && static_cast<TTimeFormatValue*>(format)->getDomain().isMusical();
    const TTimeDomain measure = musical ? display : TTimeDomain::secondsDomain;
    const double length = right.convertTo(measure) - left.convertTo(measure);
    double newLeft = left.convertTo(display) + (forward ? step : -step);
    // Clamps only the left end; the right end is computed from it afterwards, so the length
    // survives. A range of 0.5 to 4.5 nudged back by 1 becomes 0 to 4.
    if (newLeft < 0.0) newLeft = 0.0;
    const TTime l(display, newLeft);
    const TTime r(measure, l.convertTo(measure) + length);
    device->setLocators(l, r, false);
}

void PTimeEditController::showMessage(const char16* title, const char16* detail)
{
    // Built in a member and not in a local, so the text passed to the popup stays valid after this
    // call, up to the next message. A null title counts as empty, and a detail is appended after a
    // colon.
    lastMessage = title ? title : u"";
    if (detail) lastMessage += std::u16string(u": ") + detail;
    UPopupWindow::showMessage(lastMessage.c_str(), kMessageMilliseconds);
}

// ---------------------------------------------------------------------------
// Stored state

bool PTimeEditController::storeAttributes(FAttributes& list)
{
    if (timeEditEditorStatesKept() && timeScale)
    {
        // Both times start at 0 seconds because getVisibleRange leaves them untouched when there
        // is no ruler in a scroll view; 0 and 0 are then stored. The range is written in seconds,
        // so reading it back does not depend on the display format.
        TTime left(TTimeDomain::secondsDomain, 0.0), right(TTimeDomain::secondsDomain, 0.0);
        getVisibleRange(left, right);
        list.setFloat("Zoom Left", left.seconds());
        list.setFloat("Zoom Right", right.seconds());
        list.setFloat("Zoom Factor", timeScale->getZoom());
        if (timeScale->isBarsBeatsLinear()) list.setInt("Is PPQLinear", 1);
        // While autoscroll is suspended its value reads 0 although the user has it switched on, so
        // the flag is looked at first and 1 is stored. saveEditorDefaults does the same.
        list.setInt("AutoscrollOnOff",
                    (flags & kAutoScrollSuspended) ? 1 : (autoScrollValue ? autoScrollValue->getValue() : 0));
        list.setInt("DisplayDomain", timeScale->getDomain().getType());
        if (timeScale->hasSnapValue()) list.setInt("SnapMode", timeScale->getSnapValue()->getValue());
        list.setInt("SnapOnOff", snapValue ? snapValue->getValue() : 0);
        if (infoView && showInfoValue) list.setInt("Infoview Visible", showInfoValue->getValue());
        if (overviewView && showOverviewValue) list.setInt("Overview Visible", showOverviewValue->getValue());
        if (snapper)
        {
            auto* sub = new FAttributes;
            snapper->storeAttributes(*sub);
            list.setObject("Snapper", sub, 1);
        }
        // Filled before it is attached: when storeToolState reports nothing to store, the list is
        // released here and no "Tool Configuration" entry is written.
        auto* tools = new FAttributes;
        if (storeToolState(*tools))
            list.setObject("Tool Configuration", tools, 1);
        else
            tools->releaseRef();
    }
    GEditController::storeAttributes(list);
    return true;
}

bool PTimeEditController::restoreAttributes(FAttributes& list)
{
    if (timeEditEditorStatesKept() && timeScale)
    {
        int32 number = 0;
        if (list.getInt("AutoscrollOnOff", number) && autoScrollValue) autoScrollValue->setValue(number);
        if (list.getInt("DisplayDomain", number)) timeScale->setDisplayFormat(number);
        // Reset because number still holds the display domain and the key is stored only when the
        // mode is on. A missing key must therefore read as 0, which selects the time-linear mode.
        number = 0;
        list.getInt("Is PPQLinear", number);
        if (number != 0)
        {
            timeEditMusicalZoom(timeScale);
        }
        else if (!timeScale->isTimeLinear())
            timeScale->setLinearZoom();
        if (timeScale->hasSnapValue() && list.getInt("SnapMode", number)) timeScale->getSnapValue()->setValue(number);
        if (list.getInt("SnapOnOff", number)) snapValue->setValue(number);
        if (list.getInt("Infoview Visible", number))
        {
            // The getter creates the value if no one has asked for it yet, so the member may be
            // used directly on the next line.
            getShowInfoValue()->setValue(number);
            showInfoValue->update();
        }
        if (list.getInt("Overview Visible", number))
        {
            getShowOverviewValue()->setValue(number);
            showOverviewValue->update();
        }
        if (snapper)
            if (FAttributes* sub = list.getSubAttributes("Snapper")) snapper->restoreAttributes(*sub);
        if (FAttributes* tools = list.getSubAttributes("Tool Configuration")) restoreToolState(*tools);
        // Until the next "Idle" message clears kCursorOnly, showCursorTime only moves the cursors,
        // so autoscroll cannot scroll away from the range restored below.
        if (autoScrollValue && autoScrollValue->getValue() != 0) flags |= kCursorOnly;
    }
    GEditController::restoreAttributes(list);
    // The range comes last, after the display format, the linear mode and the base class's state,
    // since setVisibleRange works out the zoom in the scale's current zoom domain and from the
    // ruler's present width. Both ends must be stored, or the view stays as it is.
    if (timeEditEditorStatesKept() && timeScale)
    {
        double left = 0.0, right = 0.0;
        if (list.getFloat("Zoom Left", left) && list.getFloat("Zoom Right", right))
            setVisibleRange(TTime(TTimeDomain::secondsDomain, left), TTime(TTimeDomain::secondsDomain, right),
                            true, false, 0);
    }
    return true;
}

void PTimeEditController::loadEditorDefaults(FDefaults* defaults)
{
    // Runs before the test for null, so the units' hook is called even when the controller has no
    // settings or no scale.
    forEachTimeUnit([](PEditUnitController& unit) { unit.loadDefaultsHook(); });
    if (!defaults || !timeScale) return;
    int32 number = 0;
    if (defaults->getInt("Display Format", number) && number >= 0)
    {
        timeScale->setDisplayFormat(number);
        if (mouseTime) mouseTime->setDomain(timeScale->getDomain());
    }
    if (defaults->getInt("PPQ Linear", number) && number != 0) timeEditMusicalZoom(timeScale);
    if (defaults->getInt("Snap State", number) && snapValue) snapValue->setValue(number);
    if (defaults->getInt("Auto Scroll OnOff", number) && autoScrollValue) autoScrollValue->setValue(number);
    double factor = 0.0;
    const bool hasFactor = defaults->getFloat("Window Zoom Factor", factor);
    // A missing or zero factor shows the whole scale. -1.0 is passed on as a marker that
    // setZoomFactor replaces by the maximum zoom, -2.0 leaves the zoom as it is, and any other
    // number is a zoom in seconds.
    if (!hasFactor || factor == 0.0)
        setVisibleRange(timeScale->getOrigin(), timeScale->getEnd(), false, false, 0);
    else if (factor != -2.0)
        setZoomFactor(factor == -1.0 ? TTime(TTimeDomain::secondsDomain, -1.0)
                                     : TTime(TTimeDomain::secondsDomain, factor));
    if (auto* tools = static_cast<FAttributes*>(defaults->getObject("Tool Configuration", "FAttributes")))
        restoreToolState(*tools);
    else
    {
        // Settings without a stored configuration: a tool index the
        // editor's tools no longer reach falls back to the first tool.
        if (defaults->getInt("Tool Selected", number) && number > 0 && number > getToolValue()->getMax())
            selectToolIndex(0);
        if (defaults->getInt("Tool Option Selected", number)) setCurrentToolOption(number);
    }
    timeScale->restoreSnapSettings(*defaults);
}

void PTimeEditController::saveEditorDefaults(FDefaults* defaults)
{
    forEachTimeUnit([](PEditUnitController& unit) { unit.saveDefaultsHook(); });
    if (!defaults || !timeScale) return;
    const double zoom = timeScale->getZoom();
    // A zoom within 0.0000001 of the maximum is stored as -1.0, so that loading picks the scale's
    // maximum at that time, which may be a different number from the one at saving. Other zooms
    // are stored as they are.
    defaults->setFloat("Window Zoom Factor", std::fabs(zoom - timeScale->getMaxZoom()) < 0.0000001 ? -1.0 : zoom);
    defaults->setInt("Auto Scroll OnOff",
                     (flags & kAutoScrollSuspended) ? 1 : (autoScrollValue ? autoScrollValue->getValue() : 0));
    defaults->setInt("PPQ Linear", timeScale->isBarsBeatsLinear() ? 1 : 0);
    defaults->setInt("Snap State", snapValue ? snapValue->getValue() : 0);
    defaults->setInt("Display Format", timeScale->getDomain().getType());
    timeScale->storeSnapSettings(*defaults);
    auto* tools = new FAttributes;
    if (storeToolState(*tools))
        defaults->setObject("Tool Configuration", tools);
    else
        tools->releaseRef();
    // Records whether the panel's view exists, not the value's state. notify() therefore calls
    // this on "Before Close" before it releases the two views.
    if (showInfoValue) defaults->setInt("Show Info", infoView ? 1 : 0);
    if (showOverviewValue) defaults->setInt("Show Overview", overviewView ? 1 : 0);
    if (mouseTime) defaults->setFloat("Insert Time", mouseTime->getTime().seconds());
}
