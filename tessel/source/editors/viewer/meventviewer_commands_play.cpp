// Playing around a view's selection, the shading of the part ranges behind
// an event viewer's events and the data a viewer accepts from a drag.

#include "editors/viewer/meventviewer.h"

#include "base/actions/gaction.h"
#include "base/containers/cmcontainer.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{

// The roll used when the transport's own is 0.
constexpr double kPlayDefaultRoll = 2.0;

// Names the edge of the selection a command refers to. kBoth goes with kRange, which reads start
// and end directly.
enum class PlayAt
{
    kStart,
    kEnd,
    kBoth
};

// kFrom sets no stop, kTo sets a stop without moving the transport, and the other three locate
// first and then arm a stop. kTo can turn into kPrerollTo at run time.
enum class PlayMode
{
    kFrom,
    kTo,
    kPostrollFrom,
    kPrerollTo,
    kRange
};

struct PlayCommand
{
    // Compared as a whole and by case with the action's name, so a renamed action no longer finds
    // its row.
    const char8* name;
    PlayAt at;
    PlayMode mode;
};

constexpr PlayCommand kPlayCommands[] = {
    {"Play from Selection Start", PlayAt::kStart, PlayMode::kFrom},
    {"Play from Selection End", PlayAt::kEnd, PlayMode::kFrom},
    {"Play to Selection Start", PlayAt::kStart, PlayMode::kTo},
    {"Play to Selection End", PlayAt::kEnd, PlayMode::kTo},
    {"Postroll from Selection Start", PlayAt::kStart, PlayMode::kPostrollFrom},
    {"Postroll from Selection End", PlayAt::kEnd, PlayMode::kPostrollFrom},
    {"Preroll to Selection Start", PlayAt::kStart, PlayMode::kPrerollTo},
    {"Preroll to Selection End", PlayAt::kEnd, PlayMode::kPrerollTo},
    {"Play Selection Range", PlayAt::kBoth, PlayMode::kRange},
};

TTime playTime(double seconds)
{
    return TTime(TTimeDomain::secondsDomain, seconds);
}

} // namespace

// The tests run from the action to the selection, and the check pass answers before the transport
// is looked up. A positive check therefore says that the command is known and the view has a
// range, not that a transport exists.
int32 playAroundSelection(IPlaySelection* view, GAction* action, bool checkOnly)
{
    if (!view || !action || std::strcmp(action->getCategory().text8(), "Transport") != 0) return 0;
    const FString& name = action->getName();
    const PlayCommand* command = nullptr;
    for (const PlayCommand& entry : kPlayCommands)
        if (std::strcmp(name.text8(), entry.name) == 0) command = &entry;
    if (!command) return 0;
    double start = 0.0, end = 0.0;
    if (!view->getPlayRange(start, end)) return 0;
    if (checkOnly) return 1;
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return 0;
    TransportDevice* device = TransportDevice::getInstance();
    // Without a device both rolls are 0, which makes the preroll and postroll modes fall back to
    // the default roll.
    const double preRoll = device ? device->getPreRollTime() : 0.0;
    const double postRoll = device ? device->getPostRollTime() : 0.0;

    // The stop is armed only after the locate: the locate must not meet it.
    const auto locateThenArm = [transport](double position, double stopAt)
    {
        // The previous stop is replaced before the locate, so the jump does not run into that one
        // either.
        transport->setAutoStop(-1.0, false);
        transport->locate(playTime(position));
        // The wait keeps the order: the new stop is set only after the transport has worked
        // through the locate.
        transport->waitForCommands();
        transport->setAutoStop(stopAt, false);
    };
    const double position = command->at == PlayAt::kEnd ? end : start;
    PlayMode mode = command->mode;
    // A stop behind the play position could not be reached by playing on, so the command becomes a
    // preroll. With the edge at 10, the transport at 12 and a preroll of 0, playback starts at 8
    // and stops at 10.
    if (mode == PlayMode::kTo && position < transport->getPositionSeconds()) mode = PlayMode::kPrerollTo;
    switch (mode)
    {
    case PlayMode::kRange:
    {
        const int32 phase = transport->getRunPhase();
        // A running transport is stopped, and the stop waited for, before the range is located.
        if (phase == TGTransport::kRunning || phase == TGTransport::kStarted)
        {
            transport->stop();
            transport->waitForCommands();
        }
        // Here the rolls count only when switched on, and the default roll is not used. A
        // selection from 10 to 14 with a preroll of 1.5 on and the postroll off plays from 8.5 to
        // 14.
        const double stopAt = end + (device && device->isPostRollOn() ? postRoll : 0.0);
        const double from = start - (device && device->isPreRollOn() ? preRoll : 0.0);
        locateThenArm(from, stopAt);
        break;
    }
    case PlayMode::kTo:
        // Nothing is located: playback goes on from where the transport stands up to the edge.
        transport->setAutoStop(position, false);
        break;
    case PlayMode::kPostrollFrom:
        // The on/off switch of the roll is not consulted, since the command itself asks for one.
        // From 10, a postroll of 3 stops at 13 and a postroll of 0 stops at 12.
        locateThenArm(position, position + (postRoll > 0.0 ? postRoll : kPlayDefaultRoll));
        break;
    case PlayMode::kPrerollTo:
        // The mirror case: the roll lies before the edge and the edge itself is the stop.
        locateThenArm(position - (preRoll > 0.0 ? preRoll : kPlayDefaultRoll), position);
        break;
    case PlayMode::kFrom:
        transport->locate(playTime(position));
        break;
    }
    // Shared by all modes and kept last, so position and stop are in place before playback begins.
    transport->start();
    return 1;
}

// ---------------------------------------------------------------------------
// Part ranges

void MEventViewer::drawBackgroundHook(UDrawPort& port, const Veltraxon::Rect& rect)
{
    drawPartRanges(port, URect(rect));
}

void MEventViewer::drawPartRanges(UDrawPort& port, const URect& updateRect)
{
    int32 left = 0, right = 0;
    MContext* first = getFirstContext();
    if (!first || !getPartBorders(left, right)) return;
    // These colours stand when there is no default scheme; the same numbers are passed to the
    // lookups as well.
    UColor outside(10), others(8);
    if (const UScheme* scheme = UScheme::getDefault())
    {
        scheme->lookupColor("partRange1", 10, outside);
        scheme->lookupColor("partRange2", 8, others);
    }
    // Clips each area to the update rectangle and drops what ends up empty, so callers need not
    // test for visibility. With an update from 100 to 300, an area from 250 to 400 is cut to 250
    // to 300, and one from 320 to 400 vanishes.
    const auto fill = [&port, &updateRect](const URect& area, const UColor& colour)
    {
        URect clipped(std::max(area.left, updateRect.left), std::max(area.top, updateRect.top),
                      std::min(area.right, updateRect.right), std::min(area.bottom, updateRect.bottom));
        if (clipped.right <= clipped.left || clipped.bottom <= clipped.top) return;
        port.setBrush(UBrush(colour));
        port.fillRect(clipped);
    };
    fill(URect(updateRect.left, updateRect.top, left, updateRect.bottom), outside);
    fill(URect(right, updateRect.top, updateRect.right, updateRect.bottom), outside);

    int32 low = 0, high = 0;
    // Only the returned answer matters here; low and high are not read. True selects the layout in
    // which each context has a band of its own.
    const bool stacked = contextValueRange(first, low, high);
    if (stacked)
    {
        URect band;
        getContextBounds(first, band);
        // With stacked contexts the space above and below the first one's band is shaded too,
        // across the full width.
        fill(URect(updateRect.left, updateRect.top, updateRect.right, band.top), outside);
        fill(URect(updateRect.left, band.bottom, updateRect.right, updateRect.bottom), outside);
    }
    for (MContext* context : contextList())
    {
        if (context == first) continue;
        URect bounds;
        if (!getContextBounds(context, bounds)) continue;
        if (stacked)
        {
            // The inset of one pixel on each side keeps neighbouring bands apart: bounds from 0 to
            // 20 are filled from 1 to 19.
            const URect inset(bounds.left + 1, bounds.top + 1, bounds.right - 1, bounds.bottom - 1);
            fill(inset, others);
            port.setPen(UPen(others));
            port.drawRect(inset);
            continue;
        }
        // Another part of the same track, beside the current one.
        if (context->getTrack() != first->getTrack()) continue;
        // Painted after the outside shade, because these parts lie in the area it has already
        // covered.
        fill(URect(bounds.left, updateRect.top, bounds.right, updateRect.bottom), others);
        port.setPen(UPen(others));
        // Each edge is tested by itself, as a part may be only half in view. The right side of the
        // update rectangle is exclusive, so an edge exactly there is not drawn.
        for (int32 x : {bounds.left, bounds.right})
            if (x >= updateRect.left && x < updateRect.right)
            {
                port.moveTo(Veltraxon::Point(x, updateRect.top));
                port.lineTo(Veltraxon::Point(x, updateRect.bottom - 1));
            }
    }
}

// ---------------------------------------------------------------------------
// Accepting dropped data

bool MEventViewer::acceptsObject(const Veltraxon::Point& where, CmObject* object)
{
    return canAccept(where, object);
}

bool MEventViewer::canAccept(const Veltraxon::Point&, CmObject* data)
{
    MContext* first = getFirstContext();
    MEditMethods* methods = first ? first->getEditMethods() : nullptr;
    if (!data || !methods) return false;
    // Anything but a matrix is judged directly: first by canAccept, then, for an event, by whether
    // it could be inserted.
    if (!data->isA("MTransferMatrix"))
        return methods->canAccept(data, first) ||
               (data->isA("MEvent") && methods->canInsert(first, static_cast<MEvent*>(data)));
    auto* matrix = static_cast<MTransferMatrix*>(data);
    // The iterator is owned here, so the early return below frees it too.
    std::unique_ptr<CmIterator> tracks(matrix->getTracks().newIterator());
    while (tracks && !tracks->done())
    {
        CmObject* element = tracks->next();
        if (!element || !element->isA("MTransferTrack")) continue;
        auto* track = static_cast<MTransferTrack*>(element);
        // The entry of the shown track; copies from a part name the part.
        MEvent* source = track->getSource();
        if (!source || (source != first->getTrack() && source != first->getOwner())) continue;
        // Both sides must be musical or both not; an entry in the other kind of domain is passed
        // over even if its source matches.
        if (track->getDomain().isMusical() != first->getDomain().isMusical()) continue;
        std::unique_ptr<CmIterator> events(track->getEvents().newIterator());
        // One usable event is enough to accept the whole matrix, and the rest are not tested. An
        // empty matrix, or one without a matching entry, is refused.
        while (events && !events->done())
            if (CmObject* event = events->next();
                event && (methods->canAccept(event, first) ||
                          (event->isA("MEvent") && methods->canInsert(first, static_cast<MEvent*>(event)))))
                return true;
    }
    return false;
}
