/*
 * Stores an editor's view state for zoom undo and resumes its auto-scroll when the transport
 * stops. An undo command is filled from the controller when made and swaps contents with it on
 * each apply; the history is a bounded stack of such commands. The listener stands apart from
 * them: it holds the transport from construction until unregister and passes a stop on to the
 * controller.
 */
#include "editors/timeedit/pzoomhistory.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/views/uscale.h"
#include "transport/transport/tgtransport.h"

// ---------------------------------------------------------------------------
// PZoomUndoCommand

PZoomUndoCommand::PZoomUndoCommand(PTimeEditController* controller) : controller(controller)
{
    if (controller) controller->captureZoomState(left, right, verticalZoom);
}

PZoomUndoCommand::PZoomUndoCommand(const PZoomUndoCommand& other)
    : PZoomCommand(other), controller(other.controller), left(other.left), right(other.right),
      verticalZoom(other.verticalZoom)
{
    // Each command releases its scale on destruction, so the copy needs a reference of its own.
    if (verticalZoom) verticalZoom->retain();
}

PZoomUndoCommand::~PZoomUndoCommand()
{
    if (verticalZoom) verticalZoom->releaseRef();
}

void PZoomUndoCommand::apply()
{
    if (!controller) return;
    TTime nowLeft;
    TTime nowRight;
    UScale* nowZoom = nullptr;
    // The present state is taken before the stored one is restored, or the entry would capture
    // what it had just put back. An entry holding 0 to 10 seconds, applied while the editor shows
    // 4 to 6, ends up holding 4 to 6.
    controller->captureZoomState(nowLeft, nowRight, nowZoom);
    controller->restoreZoomState(left, right, verticalZoom);
    left.setTime(nowLeft);
    right.setTime(nowRight);
    if (verticalZoom) verticalZoom->releaseRef();
    // Takes over the reference that came with the capture, so there is no retain.
    verticalZoom = nowZoom;
}

// ---------------------------------------------------------------------------
// PZoomHistory

PZoomHistory::PZoomHistory(uint32 maxDepth) : maxDepth(maxDepth)
{
    entries.ownership = 2;
}

PZoomHistory::PZoomHistory(const PZoomHistory& other)
    : CmObject(other), entries(other.entries), maxDepth(other.maxDepth)
{
}

void PZoomHistory::add(PZoomCommand* entry)
{
    if (!entry) return;
    entries.push(entry);
    if (maxDepth == kNoLimit) return;
    // With a depth of 3, adding a fourth entry pushes out the first.
    while (static_cast<uint32>(entries.count()) > maxDepth)
        if (CmObject* oldest = entries.removeBottom()) oldest->releaseRef();
}

PZoomCommand* PZoomHistory::entryAt(int32 index) const
{
    const int32 n = entries.count();
    if (index < 0 || index >= n) return nullptr;
    // The stack's top is the newest.
    return static_cast<PZoomCommand*>(entries.at(n - 1 - index));
}

// ---------------------------------------------------------------------------
// PAutoScrollTransportListener

PAutoScrollTransportListener::PAutoScrollTransportListener(PTimeEditController* controller)
    : controller(controller)
{
    if (TGTransport* global = TGTransport::getGlobal())
    {
        transport = global;
        global->retain();
        registered = global->addListener(this);
    }
}

// The transport and registered members keep their defaults, so destroying the copy doesn't touch
// the original's registration.
PAutoScrollTransportListener::PAutoScrollTransportListener(const PAutoScrollTransportListener& other)
    : CmObject(other), ITransport(other), controller(other.controller)
{
}

PAutoScrollTransportListener::~PAutoScrollTransportListener()
{
    unregister();
}

void PAutoScrollTransportListener::unregister()
{
    if (transport)
    {
        if (registered) static_cast<TGTransport*>(transport)->removeListener(this);
        transport->releaseRef();
    }
    // Clearing both lets the destructor call this again after an earlier unregister without a
    // second removal or release.
    transport = nullptr;
    registered = false;
}

bool PAutoScrollTransportListener::stop()
{
    if (!controller) return true;
    // The stop may come on the transport's thread: the controller hears of it
    // on the GUI thread, and not at all once it is gone.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<CmObject*>(controller), new FMessage("ResumeAutoScroll"), true);
    else
        controller->suspendAutoScroll(false);
    return true;
}
