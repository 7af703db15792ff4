/*
 * Each track() loops over DragPasses, turns the pointer into a distance from values noted before
 * the drag, and tells the hooks with 1 at the start, 2 for a step and 3 at the end. Volume steps
 * are performed commands, rewound at the release so that one macro can carry them out again. Fade
 * steps write straight into the events under the root's model lock, and their macro is pushed as
 * already performed. The crossfade drag moves rubber bands only and leaves its result in move and
 * current. The slip hook at the end sets the transport's cursor from the event's snap point.
 */
#include "editors/audio/paudiomanipulators.h"

#include "audio/channels/qebvolumelaw.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "base/strings/utranslator.h"
#include "base/threads/frwlock.h"
#include "editors/audio/paudioviewtexts.h"
#include "editors/audio/pdbvalue.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/mtimeview.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/views/uwindow.h"
#include "gui/windows/urubberband.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace
{

// Bound by reference, so nothing is copied from the shared texts while static objects are still
// being constructed.
const UTranslatedString& audioManipVolumeText = AudioViewTexts::volume;
const UTranslatedString& audioManipFadeInText = AudioViewTexts::modifyFadeIn;
const UTranslatedString& audioManipFadeOutText = AudioViewTexts::modifyFadeOut;
const UTranslatedString& audioManipDiffText = AudioViewTexts::diff;
const UTranslatedString audioManipLengthText(u"Length");

// Taken off the top and the bottom of the event's rectangle: an event 104 pixels high gives the
// volume drag 100 pixels for gains 0 to 1.
constexpr int32 kAudioManipContentInset = 2;
constexpr int16 kAudioManipBandStyle = 2;

// The isA test makes the cast valid; callers get null for no viewer or another kind of viewer.
MTimeView* audioManipView(GViewer* viewer)
{
    return viewer && viewer->isA("MTimeView") ? static_cast<MTimeView*>(viewer) : nullptr;
}

// The context's node goes first and the event's parent stands in for it. The result can still be
// null, which audioManipTell checks.
MDataNode* audioManipNode(MAudioEvent* event, MContext* context)
{
    MDataNode* node = audioEventNodeOf(context);
    return node ? node : event->getParentNode();
}

// final is false for the steps of a drag and for a restore, and true once per event at the
// release.
void audioManipTell(MAudioEvent* event, MContext* context, bool final)
{
    if (MDataNode* node = audioManipNode(event, context))
    {
        node->notifyEventChanged(event, final);
        node->changed(1);
    }
}

// The root's fade-editing mark: the same flag bit the live size drags set.
void audioManipFadeEditing(MRoot* root, bool state)
{
    // The qualified call runs MEvent's version even if the root's class overrides it.
    if (root) root->MEvent::setRecording(state);
}

std::u16string audioManipText(const Veltraxon::String& text)
{
    // A u16string must not be built from a null pointer, so a string without 16 bit text becomes
    // an empty one.
    return text.text16() ? std::u16string(text.text16()) : std::u16string();
}

} // namespace

double audioManipGainToDb(double gain)
{
    return QebVolumeLaw::gainToDb(gain);
}

// The floor is silence, exactly.
double audioManipDbToGain(double db)
{
    // Gain 0 reads as -1000 dB, and the way back gives exactly 0.0 instead of the tiny positive
    // number a power formula would yield.
    return db <= PVolumeManipulator::kMinimumDb ? 0.0 : QebVolumeLaw::dbToGain(db);
}

// ---------------------------------------------------------------------------
// Volume

PVolumeManipulator::PVolumeManipulator(MTimeView* view, MContext* context, MAudioEvent* event)
    : GManipulator(view, GManipulator::getMouseIn(view), 0), context(context)
{
    // Without an event the list stays empty, and track() then returns false before it touches
    // anything.
    if (!event) return;
    // The feedback notes the shown level in its constructor, so it has to be built before the
    // first step changes the volume.
    addHook(new GStringFeedbackManipHook(new PVolumeStringFeedback(event), true));
    addEvent(event);
}

void PVolumeManipulator::addEvent(MAudioEvent* event)
{
    // events and startingVolumes share their index and must grow together. An event listed twice
    // would spoil the final macro: the first entry sets it back to its start, so the second would
    // read that start as the dragged volume and undo the change.
    if (!event || std::find(events.begin(), events.end(), event) != events.end()) return;
    events.push_back(event);
    startingVolumes.push_back(event->getVolume());
}

// The delta in dB counts from the starting volumes, not from the last step, so rounding does not
// pile up over a long drag. A delta of 0 is how a cancel rewinds.
void PVolumeManipulator::applyDelta(double delta)
{
    MTimeView* view = audioManipView(getViewer());
    for (size_t i = 0; i < events.size(); ++i)
    {
        MAudioEvent* event = events[i];
        // Each event is changed through its own context in the view; the grabbed event's context
        // is only the fallback.
        MContext* own = view ? view->contextOfEvent(event) : nullptr;
        if (!own) own = context;
        // No change gives the stored volume back exactly, not through dB.
        const double gain = delta == 0.0 ? startingVolumes[i]
                                         : audioManipDbToGain(audioManipGainToDb(startingVolumes[i]) + delta);
        auto* command = new MAudioVolumeCommand(event, audioManipNode(event, own), gain);
        MCommand::perform(command);
        command->releaseRef();
    }
}

bool PVolumeManipulator::track()
{
    MTimeView* view = audioManipView(getViewer());
    // The early returns come before the first hook call and the window lock, so they leave nothing
    // to take back.
    if (!view || events.empty()) return false;
    URect rect;
    if (!view->getEventRect(events.front(), context, rect)) return false;
    rect.top += kAudioManipContentInset;
    rect.bottom -= kAudioManipContentInset;
    notifyHooks(startPoint, 1, false);
    UWindow* window = view->getWindow();
    // Has to be matched by the unlock at the end. The loop below is therefore left with break
    // only, never with return.
    if (window) window->setUpdateLocked(true);

    // A negative gain would put the handle below the rectangle. A lone event is set to 0 first,
    // and its stored start follows so that the steps count from there.
    if (events.size() == 1 && events.front()->getVolume() < 0.0f)
    {
        auto* command = new MAudioVolumeCommand(events.front(), audioManipNode(events.front(), context), 0.0);
        MCommand::perform(command);
        command->releaseRef();
        startingVolumes.front() = 0.0f;
    }

    // The height is linear in gain: 1.0 at the top, 0 at the bottom. With top 10 and height 100, a
    // gain of 0.75 puts the handle at 10 + 0.25 * 100 = 35.
    const int32 top = rect.top;
    // At least 1, because the gain is found by dividing by it; a very flat event can have no
    // height left after the inset.
    const int32 height = std::max(1, rect.getHeight());
    const double g0 = startingVolumes.front();
    const auto y0 = static_cast<int32>(top + (1.0 - g0) * height);
    const double startDb = audioManipGainToDb(g0);
    double lastDelta = 0.0;
    bool cancelled = false;

    for (DragPasses passes; passes.next();)
    {
        if (isCancelPending())
        {
            cancelled = true;
            break;
        }
        const Veltraxon::Point m = getMouseIn(view);
        // The handle moves by the pointer's distance from the press, so grabbing beside it does
        // not make it jump. Above the top the gain goes past 1: 100 pixels over a height of 100
        // give 2.0, about +6 dB.
        const int32 handleY = y0 + (m.y - startPoint.y);
        const double gain = 1.0 - static_cast<double>(handleY - top) / height;
        double delta = audioManipGainToDb(gain) - startDb;
        // One delta has to suit every event, so that their distances in dB stay as they are. With
        // starts at 0 and +12 dB, a wish of +20 passes the first but would take the second to +32,
        // so the delta shrinks to +12 for both.
        for (float start : startingVolumes)
        {
            const double from = audioManipGainToDb(start);
            if (from + delta > kMaximumDb) delta -= from + delta - kMaximumDb;
            if (from + delta < kMinimumDb) delta += kMinimumDb - (from + delta);
        }
        if (delta != lastDelta)
        {
            applyDelta(delta);
            UController::instance().onIdle();
            // Comes after applyDelta because the volume text reads the event's current volume.
            notifyHooks(m, 2, false);
            lastDelta = delta;
        }
    }

    if (cancelled)
        applyDelta(0.0);
    else if (events.front()->getVolume() != startingVolumes.front())
    {
        auto* macro = new MMacroCommand;
        for (size_t i = 0; i < events.size(); ++i)
        {
            MAudioEvent* event = events[i];
            MContext* own = view->contextOfEvent(event);
            if (!own) own = context;
            // The event goes back to its start before the command is built, so whenever the
            // command reads the old volume, it finds the start. From 1.0 dragged to 0.5, the event
            // reads 1.0 again and the command carries 0.5.
            const float dragged = event->getVolume();
            event->setVolume(startingVolumes[i]);
            macro->add(new MAudioVolumeCommand(event, audioManipNode(event, own), dragged));
        }
        // The collected commands have not run yet, so the macro is executed here, unlike the fade
        // drag's, which is pushed as performed.
        MMacroCommand::executeIfNotEmpty(macro, audioManipVolumeText.getText(),
                                         context ? context->getRoot() : nullptr);
        macro->releaseRef();
    }
    UController::instance().onIdle();
    if (window) window->setUpdateLocked(false);
    notifyHooks(getMouseIn(view), 3, false);
    // True after a cancel as well, unlike the two other drags.
    return true;
}

namespace
{

// The level a volume text shows: the gain's dB within the fader's -60..+24.
float audioManipShownDb(MAudioEvent* event)
{
    PDbValue level(-60.0f, 24.0f);
    level.setGain(event->getVolume());
    return level.getFloat();
}

} // namespace

PVolumeStringFeedback::PVolumeStringFeedback(MAudioEvent* event)
    : event(event), startDb(event ? audioManipShownDb(event) : 0.0)
{
}

bool PVolumeStringFeedback::getFeedbackString(UView*, const Veltraxon::Point&, Veltraxon::String& text)
{
    if (!event) return false;
    PDbValue level(-60.0f, 24.0f);
    level.setGain(event->getVolume());
    // Measured between the shown levels, so that a start below -60 dB counts as -60 dB.
    PDbValue difference(-1000.0f, 1000.0f);
    // Raised from silence to gain 1.0, the difference reads 60 and not 1000, since the start was
    // shown as -60.
    difference.setFloat(static_cast<float>(level.getFloat() - startDb));
    Veltraxon::String levelText, differenceText;
    level.toString(levelText);
    difference.toString(differenceText);
    const std::u16string out = audioManipText(levelText) + u" dB  (" + audioManipDiffText.getText() + u": " +
                               audioManipText(differenceText) + u" dB)";
    text = Veltraxon::String(out.c_str());
    return true;
}

// ---------------------------------------------------------------------------
// Fades

PFadeManipulator::PFadeManipulator(MTimeView* view, const Veltraxon::Point& point, bool fadeOut,
                                   MAudioEvent* event, MContext* context)
    : GManipulator(view, point, 0), fadeOut(fadeOut)
{
    candidates.reserve(25);
    if (!event || !context) return;
    // The edge is the inner end of the fade in seconds: where a fade-in ends or a fade-out begins.
    const double edge = fadeOut ? context->tailPositionToSeconds(event, event->getFadeOutLength())
                                : context->headPositionToSeconds(event, event->getFadeInLength());
    // For an event from 10 to 20 s with a fade-in of 2 s the edge is at 12, which leaves 2 s to
    // the left and 8 s to the right. A fade-out of 3 s has its edge at 17, with 7 and 3.
    roomLeft = edge - context->getEventStart(event);
    roomRight = context->getEventEnd(event) - edge;
    addCandidate(event, context);

    GSelection* selection = view ? view->getSelection() : nullptr;
    if (!selection || selection->count() <= 1) return;
    for (int32 i = 0, n = selection->count(); i < n; ++i)
    {
        CmObject* object = selection->at(i);
        // The grabbed event is already the first candidate and must not be moved twice.
        if (!object || object == event || !object->isA("MAudioEvent")) continue;
        auto* other = static_cast<MAudioEvent*>(object);
        if (other->isLocked()) continue;
        // Only the partner on the dragged side matters: a fade-in drag still takes an event that
        // crossfades with its next one.
        if (fadeOut ? other->getNextPartner() != nullptr : other->getPrevPartner() != nullptr) continue;
        MContext* own = view->contextOfEvent(other);
        if (!own) continue;
        const double otherEdge = fadeOut ? own->tailPositionToSeconds(other, other->getFadeOutLength())
                                         : own->headPositionToSeconds(other, other->getFadeInLength());
        // With 2 s of room here and 0.5 s in another event, the whole group stops after 0.5 s.
        roomLeft = std::min(roomLeft, otherEdge - own->getEventStart(other));
        roomRight = std::min(roomRight, own->getEventEnd(other) - otherEdge);
        addCandidate(other, own);
    }
}

void PFadeManipulator::addCandidate(MAudioEvent* event, MContext* context)
{
    PFadeManipCandidate candidate;
    candidate.event = event;
    candidate.context = context;
    // Both lengths are kept, because the drag of one fade can shorten the other as well.
    candidate.fadeIn = event->getFadeInLength();
    candidate.fadeOut = event->getFadeOutLength();
    candidates.push_back(candidate);
}

// Works from the starting lengths in the candidates at every step, never from the lengths the last
// step left. Needs at least one candidate, which track() makes sure of.
void PFadeManipulator::apply(double delta)
{
    MRoot* root = candidates.front().context->getRoot();
    // One write lock spans the whole group, so a reader under the lock never sees half a step. The
    // listeners are told only after the unlock.
    if (root) root->getModelLock().lockWrite();
    for (const PFadeManipCandidate& c : candidates)
    {
        MContext* context = c.context;
        MAudioEvent* event = c.event;
        const double length = event->getLength();
        // The other fade gives way to the dragged one and grows back to its
        // starting length as room comes back.
        if (!fadeOut)
        {
            const double edge = context->headPositionToSeconds(event, c.fadeIn) + delta;
            const double fadeIn = std::max(0.0, context->headLengthTo(event, edge));
            event->setFadeInLength(fadeIn);
            // With length 10, fade-in 2 and fade-out 5, a delta of +4 gives a fade-in of 6 and
            // leaves 4 for the fade-out. Back at +1 the fade-in is 3, the rest is 7 and the
            // fade-out has its 5 again.
            const double rest = std::max(0.0, length - fadeIn);
            if (c.fadeOut > 0.0 || event->getFadeOutLength() > 0.0)
                event->setFadeOutLength(std::min(c.fadeOut, rest));
        }
        else
        {
            // Measured from the tail, so a move to the right shortens the fade: with length 10 and
            // fade-out 3 the edge is at 7, and a delta of +1 leaves 2.
            const double edge = context->tailPositionToSeconds(event, c.fadeOut) + delta;
            const double fadeOut = std::max(0.0, context->tailLengthFrom(event, edge));
            event->setFadeOutLength(fadeOut);
            const double rest = std::max(0.0, length - fadeOut);
            if (c.fadeIn > 0.0 || event->getFadeInLength() > 0.0)
                event->setFadeInLength(std::min(c.fadeIn, rest));
        }
    }
    if (root) root->getModelLock().unlockWrite();
    for (const PFadeManipCandidate& c : candidates)
        audioManipTell(c.event, c.context, false);
}

void PFadeManipulator::restore()
{
    if (candidates.empty()) return;
    // The players read the fades: written under the model lock, as apply does.
    MRoot* root = candidates.front().context->getRoot();
    if (root) root->getModelLock().lockWrite();
    for (const PFadeManipCandidate& c : candidates)
    {
        // An event that began without a fade and still has none is left alone; one that got its
        // fade during the drag goes back to length 0.
        if (c.event->getFadeIn() || c.fadeIn > 0.0) c.event->setFadeInLength(c.fadeIn);
        if (c.event->getFadeOut() || c.fadeOut > 0.0) c.event->setFadeOutLength(c.fadeOut);
    }
    if (root) root->getModelLock().unlockWrite();
    for (const PFadeManipCandidate& c : candidates)
        audioManipTell(c.event, c.context, false);
}

bool PFadeManipulator::track()
{
    MTimeView* view = audioManipView(getViewer());
    if (!view || candidates.empty()) return false;
    MRoot* root = candidates.front().context->getRoot();
    notifyHooks(startPoint, 1, false);
    UWindow* window = view->getWindow();
    if (window) window->setUpdateLocked(true);
    // Stays set for the whole loop and is cleared after the macro, on a cancel too.
    audioManipFadeEditing(root, true);
    TTime at(TTimeDomain::secondsDomain, 0.0);
    view->pixelToTime(startPoint.x, at);
    // Deltas count from the time under the press, not from the fade's edge, so a press a few
    // pixels beside the edge does not shift it.
    const double startTime = at.seconds();

    int32 lastX = startPoint.x;
    double lastDelta = 0.0;
    bool cancelled = false;
    for (DragPasses passes; passes.next();)
    {
        if (isCancelPending())
        {
            cancelled = true;
            break;
        }
        const Veltraxon::Point m = getMouseIn(view);
        if (m.x == lastX) continue;
        lastX = m.x;
        TTime t(TTimeDomain::secondsDomain, 0.0);
        view->pixelToTime(m.x, t);
        const double delta = std::clamp(t.seconds() - startTime, -roomLeft, roomRight);
        // Beyond the limit the clamped delta stays the same, so further pointer moves write
        // nothing.
        if (delta == lastDelta) continue;
        apply(delta);
        lastDelta = delta;
        UController::instance().onIdle();
        notifyHooks(m, 2, false);
    }

    if (cancelled)
        restore();
    else if (lastDelta != 0.0)
    {
        auto* macro = new MMacroCommand;
        for (const PFadeManipCandidate& c : candidates)
        {
            MDataNode* node = audioManipNode(c.event, c.context);
            // The model already holds the new lengths, so each command is given the old one. Both
            // fades are compared, since the other one may have given way.
            if (c.event->getFadeInLength() != c.fadeIn)
                macro->add(new MFadeInLengthCommand(c.event, node, c.fadeIn));
            if (c.event->getFadeOutLength() != c.fadeOut)
                macro->add(new MFadeOutLengthCommand(c.event, node, c.fadeOut));
            audioManipTell(c.event, c.context, true);
        }
        if (!macro->isEmpty())
            MCommand::pushPerformed(macro, (fadeOut ? audioManipFadeOutText : audioManipFadeInText).getText(),
                                    root, true);
        macro->releaseRef();
    }
    audioManipFadeEditing(root, false);
    UController::instance().onIdle();
    if (window) window->setUpdateLocked(false);
    notifyHooks(getMouseIn(view), 3, false);
    return !cancelled;
}

bool PFadeStringFeedback::getFeedbackString(UView* view, const Veltraxon::Point& point,
                                            Veltraxon::String& text)
{
    if (!event || !view || !view->isA("MTimeView")) return false;
    auto* timeView = static_cast<MTimeView*>(view);
    PTimeScale* scale = timeView->getTimeScale();
    if (!scale) return false;
    const TTimeDomain domain = scale->getDomain();
    TTime t(TTimeDomain::secondsDomain, 0.0);
    scale->pixelToTime(point.x, t);
    Veltraxon::String position, length;
    TTimeValue(TTime(domain, t)).toString(position);
    if (!context) context = timeView->contextOfEvent(event);
    if (!context)
    {
        text = position;
        return true;
    }
    // The fade's span in global seconds, shown as a length in the ruler's
    // format.
    const double span =
        fadeOut
            ? context->getEventEnd(event) - context->tailPositionToSeconds(event, event->getFadeOutLength())
            : context->headPositionToSeconds(event, event->getFadeInLength()) - context->getEventStart(event);
    TTimeValue(TTime(domain, TTime(TTimeDomain::secondsDomain, span))).toString(length);
    const std::u16string out = audioManipText(position) + u" (" + audioManipLengthText.getText() + u": " +
                               audioManipText(length) + u")";
    text = Veltraxon::String(out.c_str());
    return true;
}

// ---------------------------------------------------------------------------
// Crossfades

GCFMoveManipulator::GCFMoveManipulator(MTimeView* view, const Veltraxon::Point& point, MAudioEvent* earlier,
                                       const Veltraxon::Rect& crossfade, const Veltraxon::Rect& bounds,
                                       const Veltraxon::Rect& keep)
    : GManipulator(view, point, 0), current(point), earlier(earlier), crossfade(crossfade), bounds(bounds),
      keep(keep)
{
    further.reserve(10);
}

void GCFMoveManipulator::addCrossfade(MAudioEvent* event, MTimeView* view, const Veltraxon::Rect& rect)
{
    // Nulls are kept out here, because track() uses the stored views without asking.
    if (!event || !view) return;
    further.push_back({event, view, URect(rect)});
}

bool GCFMoveManipulator::track()
{
    MTimeView* view = audioManipView(getViewer());
    if (!view) return false;
    // From here on points stand for the crossfade's left edge. With the edge at 100 and a press at
    // 110 the grab is 10, so a pointer at 130 means 120, a move of 20.
    const int32 grab = startPoint.x - crossfade.left;
    Veltraxon::Point start(startPoint.x - grab, startPoint.y);
    view->snapPoint(start, this);
    // Snapping may shift x, but the origin has to be the real left edge, or every later distance
    // would be off by the snap.
    start.x = startPoint.x - grab;
    setStartPoint(start);
    current = start;

    std::vector<URubberBand*> bands;
    bands.push_back(new URubberBand(view, crossfade, start, kAudioManipBandStyle));
    for (const Further& f : further)
        bands.push_back(new URubberBand(f.view, f.rect, start, kAudioManipBandStyle));
    std::vector<URect> origins{crossfade};
    // Same order as the bands, since the loop pairs them by index: the grabbed crossfade first,
    // then the further ones.
    for (const Further& f : further)
        origins.push_back(f.rect);
    std::vector<UView*> views{view};
    for (const Further& f : further)
        views.push_back(f.view);

    URect visible;
    view->getVisibleRect(visible);
    notifyHooks(start, 1, false);
    for (URubberBand* band : bands)
        band->show();
    auto hideAll = [&]
    {
        for (URubberBand* band : bands)
            band->hide();
    };

    Veltraxon::Point last = start;
    bool cancelled = false;
    for (DragPasses passes; passes.next();)
    {
        if (isCancelPending())
        {
            cancelled = true;
            break;
        }
        Veltraxon::Point m = getMouseIn(view);
        m.x -= grab;
        view->snapPoint(m, this);
        // y counts too: leaving the pair upwards changes the outcome while x stays the same.
        if (m.x == last.x && m.y == last.y) continue;
        last = m;
        // Tested before x is limited below; afterwards a pointer past the sides would look as if
        // it were still inside. Coming back in makes it a move again.
        move = keep.pointInside(m);
        if (!move)
        {
            hideAll();
            current = m;
            continue;
        }
        // The right edge has to stay inside as well: bounds of 50 to 200 and a width of 40 allow
        // 50 to 160. The inner max keeps the upper limit from falling below the lower one, which
        // std::clamp does not allow.
        m.x = std::clamp(m.x, bounds.left, std::max(bounds.left, bounds.right - crossfade.getWidth()));
        hideAll();
        if (!visible.pointInside(m))
        {
            view->scrollPointIntoView(m);
            view->getVisibleRect(visible);
        }
        else
            notifyHooks(m, 2, false);
        const int32 dx = m.x - start.x;
        for (size_t i = 0; i < bands.size(); ++i)
        {
            // Offset from the first rectangle each time, because dx is the whole distance from the
            // start.
            URect moved = origins[i];
            moved.offset(dx, 0);
            bands[i]->setRect(moved, m, false);
            bands[i]->show();
        }
        current = m;
    }
    hideAll();
    notifyHooks(current, 3, false);
    for (URubberBand* band : bands)
        band->releaseRef();
    if (cancelled)
    {
        // A cancel reads as a move by nothing, even if the pointer was outside the pair at that
        // moment.
        move = true;
        current = start;
    }
    return !cancelled;
}

// ---------------------------------------------------------------------------
// Slipping in edit mode

void PAESlipEditModeHook::onManipulation(GManipulator*, const Veltraxon::Point&)
{
    if (!event || !context) return;
    // The snap point is a clip position; one before the content start reads
    // as the event's start.
    const double snap = std::max(0.0, event->getSnapPoint() - event->getOffset());
    // With the snap point at 5 and the offset at 2 the position in the event is 3; with the snap
    // point at 1 it is 0.
    const double position = context->headPositionToSeconds(event, snap);
    // Repeated positions do not set the cursor again. The initial -1 lets the first position
    // through, even one at 0.
    if (position == lastPosition) return;
    if (TransportDevice* transport = TransportDevice::getInstance())
        transport->setCursorPosition(TTime(TTimeDomain::secondsDomain, position), false);
    lastPosition = position;
}
