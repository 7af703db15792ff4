/*
 * Holds back each file chosen in a browser as one timed message. A new choice cancels the waiting
 * timer and starts another; when it fires, or flush forces it, the message returns through notify,
 * which stores the path and calls the client. Reset and destruction cancel first, so nothing old
 * arrives afterwards.
 */
#include "media/browser/applyclientstate.h"

#include "base/containers/cmlinkedlist.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/windows/utimer.h"

namespace WzMedia
{

ApplyClientState::ApplyClientState(ISelectMediaClient* client) : client(client), pending(new CmLinkedList)
{
    pending->ownership = 1;
}

ApplyClientState::~ApplyClientState()
{
    // Cancelled while the list still holds the timers; after the release they could no longer be
    // reached from here.
    dropPending();
    pending->releaseRef();
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    setLastApplied(nullptr);
}

void ApplyClientState::setLastApplied(FPath* path)
{
    if (path == lastApplied) return;
    if (path) path->addRef();
    if (lastApplied) lastApplied->releaseRef();
    lastApplied = path;
}

void ApplyClientState::dropPending()
{
    for (int32 i = 0; i < pending->count(); ++i)
        static_cast<UMessageTimer*>(pending->at(i))->cancel();
    pending->removeAll();
}

bool ApplyClientState::hasPending() const
{
    return pending->count() > 0;
}

void ApplyClientState::apply(FPath* path)
{
    dropPending();
    if (!path) return;
    auto* message = new FMessage("applySelection");
    message->setObject("path", path->clone(), 1);
    // The list takes the timer's first reference and loses it when it fires.
    new UMessageTimer(this, kApplyDelay, message, pending);
}

uint8 ApplyClientState::reset()
{
    dropPending();
    setLastApplied(nullptr);
    return client ? client->reset() : 0;
}

void ApplyClientState::flush()
{
    if (pending->count() == 0) return;
    // The first entry is the only one, since apply empties the list before it adds a timer.
    auto* timer = static_cast<UMessageTimer*>(pending->at(0));
    timer->deliverNow();
}

bool ApplyClientState::notify(FMessage& message)
{
    if (!message.isMessage("applySelection")) return false;
    auto* path = dynamic_cast<FPath*>(message.getObject("path"));
    if (!path) return false;
    // Stored before the client is called, so a client that asks for the last applied path
    // meanwhile gets this one.
    setLastApplied(path);
    if (client) client->apply(path);
    return true;
}

} // namespace WzMedia
