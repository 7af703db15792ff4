/*
 * Reads and serves the X11 CLIPBOARD selection through one unmapped window, with values sent whole
 * or in INCR pieces. Reading blocks: askOwner requests a conversion, takeProperty collects the
 * answer, and convertSelection repeats the collecting for pieces until a deadline. Serving is
 * driven by events: the program must pass its events to handle, which answers requests from
 * `offered` and sends the next piece when a requestor deletes the previous one. `owned`, `offered`
 * and `text` describe the current offer and change together, while a transfer under way carries
 * its own copy of the data.
 */
#include "platform/display/clipboard_x11.h"

#include "platform/display/display.h"
#include "platform/display/dropdata.h"
#include "platform/display/selectiontransfer.h"
#include "platform/display/x11errors.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>

namespace Platform
{

namespace
{

using SteadyClock = std::chrono::steady_clock;

// An incremental transfer that has not moved for this long is given up.
constexpr auto kStaleTransfer = std::chrono::seconds(30);

// Carries the window and property to isNewPropertyValue: Xlib takes a plain function there, which
// cannot capture them.
struct PropertyWait
{
    Window window;
    Atom property;
};

// Runs inside XCheckIfEvent, so it must not call Xlib itself. The state test matters because
// takeProperty's own deletions raise PropertyNotify on the same window and property; taken for
// pieces, they would lead to reads of a property that is gone.
Bool isNewPropertyValue(::Display*, XEvent* event, XPointer argument)
{
    const auto* wait = reinterpret_cast<const PropertyWait*>(argument);
    return event->type == PropertyNotify && event->xproperty.window == wait->window &&
           event->xproperty.atom == wait->property && event->xproperty.state == PropertyNewValue;
}

// Waits until `take` finds its event or the deadline passes; the other
// events stay queued.
template <typename Take>
bool waitFor(::Display* connection, SteadyClock::time_point deadline, Take take)
{
    for (;;)
    {
        // Tried before the clock is looked at, so an event already queued is found even with a
        // timeout of zero.
        if (take()) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        // The cast cuts fractions off, so less than a millisecond left counts as passed. poll may
        // also return early, on a signal or for an unrelated event; the loop then simply tries
        // again with the time that remains.
        if (left.count() <= 0) return false;
        pollfd descriptor{ConnectionNumber(connection), POLLIN, 0};
        poll(&descriptor, 1, int(left.count()));
        XEventsQueued(connection, QueuedAfterReading);
    }
}

// Reads the property whole and deletes it; false when it is missing (`type`
// None) or larger than `maxBytes`.
bool takeProperty(::Display* connection, Window window, Atom property, long maxBytes, Atom& type, int& format,
                  std::string& bytes)
{
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    type = None;
    // One long more than the bound, so that a larger value shows in `after`.
    if (XGetWindowProperty(connection, window, property, 0, maxBytes / 4 + 1, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success)
        return false;
    // Xlib hands back a buffer even for a property of length zero, so an empty value counts as
    // good. The incremental transfer depends on this, because an empty piece marks its end.
    bool good = data != nullptr && after == 0 && type != None;
    if (good)
    {
        // Items of format 32 come as longs, whatever their size on the wire.
        const size_t itemBytes = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        // On a system with 8-byte longs, three items of format 32 take 12 bytes on the wire but 24
        // here, and callers must step through them as longs.
        bytes.assign(reinterpret_cast<const char*>(data), size_t(count) * itemBytes);
    }
    // Xlib allocates the buffer for a refused value too, so it is freed on both outcomes.
    if (data) XFree(data);
    return good;
}

// Asks the owner to put the selection as `target` into `property` of
// `window`; true once it answered by the deadline with the property set.
bool askOwner(::Display* connection, Window window, Atom selection, Atom target, Atom property, Time time,
              SteadyClock::time_point deadline)
{
    // A late answer to an earlier request must not pass for this one's.
    XEvent reply;
    // The round trip brings answers already sent by the server into the queue, where the loop
    // below can discard them.
    XSync(connection, False);
    while (XCheckTypedWindowEvent(connection, window, SelectionNotify, &reply))
    {
    }
    // Clears what an abandoned read may have left, since the server deletes a property on reading
    // only when nothing of it remains unread.
    XDeleteProperty(connection, window, property);
    XConvertSelection(connection, selection, target, property, window, time);
    XFlush(connection);
    if (!waitFor(connection, deadline,
                 [&] { return XCheckTypedWindowEvent(connection, window, SelectionNotify, &reply); }))
        return false;
    // An owner that cannot supply the target answers as well, but with None for the property.
    return reply.xselection.property != None;
}

} // namespace

bool convertSelection(::Display* connection, Window window, Atom selection, Atom target, Atom property,
                      Time time, int timeoutMillis, long maxBytes, std::string& out)
{
    out.clear();
    const auto step = std::chrono::milliseconds(std::max(timeoutMillis, 0));
    // Bounds the whole exchange, the owner's first answer included. With a timeout of 500 ms the
    // owner has 500 ms to answer and each piece 500 ms to arrive, but all of it must end within
    // 2000 ms. A negative timeout counts as zero.
    const SteadyClock::time_point end = SteadyClock::now() + 4 * step;
    if (!askOwner(connection, window, selection, target, property, time, SteadyClock::now() + step))
        return false;

    SelectionTransfer transfer(size_t(std::max(maxBytes, 0L)));
    Atom type = 0;
    int format = 0;
    std::string bytes;
    if (!takeProperty(connection, window, property, maxBytes, type, format, bytes)) return false;
    // The type, not the format, tells an incremental transfer: the property then holds an
    // announced size instead of the data.
    if (type == XInternAtom(connection, "INCR", False))
    {
        // Deleting the announcement (done above) asks for the first piece.
        const uint64_t announced = format == 32 && bytes.size() >= sizeof(long)
                                       ? uint64_t(*reinterpret_cast<const unsigned long*>(bytes.data()))
                                       : 0;
        transfer.takeAnnouncement(announced);
        PropertyWait wait{window, property};
        while (transfer.getState() == SelectionTransfer::State::kIncremental)
        {
            XFlush(connection);
            XEvent event;
            if (!waitFor(connection, std::min(end, SteadyClock::now() + step),
                         [&] {
                             return XCheckIfEvent(connection, &event, isNewPropertyValue,
                                                  reinterpret_cast<XPointer>(&wait));
                         }))
            {
                // The owner stopped sending or the overall deadline passed. Pieces received so far
                // are given up, since a cut text would look like a complete one.
                transfer.fail();
                break;
            }
            if (!takeProperty(connection, window, property, maxBytes, type, format, bytes))
            {
                // The notice of the announcement itself may still have been
                // queued: a value that is gone again was no piece.
                if (type == None) continue;
                // A value was there but could not be taken whole, so going on would leave a gap in
                // the data.
                transfer.fail();
                break;
            }
            transfer.takePiece(format, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
    }
    else
        transfer.takeWhole(format, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // `out` was cleared at the start and is filled only here, so a failed read leaves it empty
    // rather than partial.
    if (transfer.getState() != SelectionTransfer::State::kDone) return false;
    out = transfer.getData();
    return true;
}

// The connection is borrowed: the destructor removes the window but leaves the connection open, so
// it must outlive this object. The window is never mapped; it only owns the selection and receives
// answers.
X11Clipboard::X11Clipboard(::Display* display) : connection(display)
{
    clipboard = XInternAtom(connection, "CLIPBOARD", False);
    utf8 = XInternAtom(connection, "UTF8_STRING", False);
    plainText = XInternAtom(connection, Display::kClipboardTextType, False);
    targets = XInternAtom(connection, "TARGETS", False);
    incr = XInternAtom(connection, "INCR", False);
    property = XInternAtom(connection, "QUIVRA_CLIPBOARD", False);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    window = XCreateWindow(connection, DefaultRootWindow(connection), -10, -10, 1, 1, 0, CopyFromParent,
                           InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
    // Without this mask no PropertyNotify would arrive for the window, and incremental reads would
    // run into their timeout.
    XSelectInput(connection, window, PropertyChangeMask);
}

X11Clipboard::~X11Clipboard()
{
    // Runs while the connection and window still exist, because endTransfer also withdraws the
    // event selection made on each requestor's window.
    while (!outgoing.empty())
        endTransfer(outgoing.size() - 1);
    if (window) XDestroyWindow(connection, window);
}

bool X11Clipboard::set(const std::string& newText)
{
    // The same text goes out under both names, as other programs may ask for either one.
    return set(
        std::map<std::string, std::string>{{"UTF8_STRING", newText}, {Display::kClipboardTextType, newText}});
}

// Replaces the whole offer; types left out of the new map are no longer served. The "UTF8_STRING"
// entry is also kept in `text`, from which get answers when this window is the owner.
bool X11Clipboard::set(const std::map<std::string, std::string>& offers)
{
    offered.clear();
    text.clear();
    hasText = false;
    for (const auto& [type, data] : offers)
    {
        offered.emplace_back(XInternAtom(connection, type.c_str(), False), data);
        if (type == "UTF8_STRING")
        {
            text = data;
            hasText = true;
        }
    }
    XSetSelectionOwner(connection, clipboard, window, CurrentTime);
    // XSetSelectionOwner reports no result, so asking for the owner afterwards is how a refusal is
    // noticed.
    owned = XGetSelectionOwner(connection, clipboard) == window;
    XFlush(connection);
    return owned;
}

// Empties the clipboard by taking it over with nothing to offer. The former owner loses it, and
// later requests for data are answered with a refusal.
bool X11Clipboard::clear()
{
    text.clear();
    hasText = false;
    offered.clear();
    XSetSelectionOwner(connection, clipboard, window, CurrentTime);
    owned = XGetSelectionOwner(connection, clipboard) == window;
    XFlush(connection);
    return owned;
}

bool X11Clipboard::get(std::string& out, int timeoutMillis)
{
    out.clear();
    const Window owner = XGetSelectionOwner(connection, clipboard);
    if (owner == None) return false;
    // Our own text is returned directly. A request to ourselves would sit in the queue unanswered,
    // since this thread would be waiting for the reply instead of serving it.
    if (owner == window && owned)
    {
        out = text;
        return hasText;
    }
    std::string bytes;
    const auto start = SteadyClock::now();
    bool received = convertSelection(connection, window, clipboard, utf8, property, CurrentTime,
                                     timeoutMillis, long(Display::kClipboardMaxBytes), bytes);
    // A refusal may mean the owner speaks only the MIME name; a silent owner
    // is not asked twice.
    if (!received && SteadyClock::now() - start < std::chrono::milliseconds(timeoutMillis))
        received = convertSelection(connection, window, clipboard, plainText, property, CurrentTime,
                                    timeoutMillis, long(Display::kClipboardMaxBytes), bytes);
    if (!received) return false;
    out = DropData::readText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

// Asks the owner for its list of types only, without fetching any data. `out` stays empty on
// failure.
bool X11Clipboard::readTargets(std::vector<Atom>& out, int timeoutMillis)
{
    out.clear();
    if (!askOwner(connection, window, clipboard, targets, property, CurrentTime,
                  SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMillis, 0))))
        return false;
    Atom type = 0;
    int format = 0;
    std::string bytes;
    // A list of a few hundred targets at most.
    if (!takeProperty(connection, window, property, 4096, type, format, bytes) || format != 32) return false;
    const auto* atoms = reinterpret_cast<const long*>(bytes.data());
    for (size_t i = 0; i < bytes.size() / sizeof(long); ++i)
        out.push_back(Atom(atoms[i]));
    return true;
}

bool X11Clipboard::offers(const std::string& mimeType, int timeoutMillis)
{
    const bool textType = mimeType == Display::kClipboardTextType || mimeType == "UTF8_STRING";
    const Window owner = XGetSelectionOwner(connection, clipboard);
    if (owner == None) return false;
    if (owner == window && owned)
    {
        // Empty data counts as not offered, so a caller is not led to paste nothing.
        if (textType) return hasText && !text.empty();
        const Atom asked = XInternAtom(connection, mimeType.c_str(), False);
        for (const auto& [atom, data] : offered)
            if (atom == asked) return !data.empty();
        return false;
    }
    // From here on `offered` is the other owner's list and hides the member of the same name.
    std::vector<Atom> offered;
    if (!readTargets(offered, timeoutMillis)) return false;
    const Atom wanted = XInternAtom(connection, mimeType.c_str(), False);
    // Either text name will do for a text type, because get tries both of them.
    for (Atom atom : offered)
        if (atom == wanted || (textType && (atom == utf8 || atom == plainText))) return true;
    return false;
}

size_t X11Clipboard::wholeLimit() const
{
    // Room for the request's own header in the largest request the server takes.
    const long units = XExtendedMaxRequestSize(connection) > 0 ? XExtendedMaxRequestSize(connection)
                                                               : XMaxRequestSize(connection);
    // Request sizes come in units of four bytes: 65535 units are 262140 bytes, and less 256 that
    // leaves 261884. Four pieces are the upper bound even where the server would take more.
    return std::min<size_t>(size_t(units) * 4 - 256, 4 * kPieceBytes);
}

// True means the event was meant for the clipboard and is used up; false leaves it to the caller.
bool X11Clipboard::handle(const XEvent& event)
{
    if (event.type == SelectionClear && event.xselectionclear.window == window &&
        event.xselectionclear.selection == clipboard)
    {
        // Another client took the selection, so the offer is dropped. Transfers under way go on
        // from their own copies.
        owned = false;
        hasText = false;
        text.clear();
        offered.clear();
        return true;
    }
    if (event.type == SelectionRequest && event.xselectionrequest.owner == window &&
        event.xselectionrequest.selection == clipboard)
    {
        serve(event.xselectionrequest);
        return true;
    }
    if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
    {
        // Matched by window and property together, since one requestor may be receiving several
        // types at once through different properties.
        for (size_t i = 0; i < outgoing.size(); ++i)
        {
            Outgoing& transfer = outgoing[i];
            if (transfer.requestor != event.xproperty.window || transfer.property != event.xproperty.atom)
                continue;
            // endTransfer erases the entry, which makes `transfer` and the index invalid, so the
            // loop must be left right after it.
            if (!sendPiece(transfer)) endTransfer(i);
            return true;
        }
    }
    // Late answers to reads that gave up.
    if ((event.type == SelectionNotify || event.type == PropertyNotify) && event.xany.window == window)
        return true;
    return false;
}

void X11Clipboard::serve(const XSelectionRequestEvent& request)
{
    dropStaleTransfers();
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None means refusal and stays unless a branch below has stored something, so a request for an
    // unknown type still gets its answer and the requestor need not wait for a timeout.
    reply.xselection.property = None;
    // Old clients name no property: the target's name serves as one.
    const Atom into = request.property != None ? request.property : request.target;
    // The requestor may be gone by now: its errors are not ours.
    X11ErrorTrap trap(connection);
    const std::string* data = nullptr;
    for (const auto& [atom, bytes] : offered)
        if (atom == request.target) data = &bytes;
    if (owned && request.target == targets)
    {
        // TARGETS names itself first, then each offered type. Atom is an unsigned long, which is
        // the item size Xlib expects for format 32.
        std::vector<Atom> list{targets};
        for (const auto& offer : offered)
            list.push_back(offer.first);
        XChangeProperty(connection, request.requestor, into, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
        reply.xselection.property = into;
    }
    else if (owned && data)
    {
        if (data->size() <= wholeLimit())
        {
            XChangeProperty(connection, request.requestor, into, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data->data()), int(data->size()));
            reply.xselection.property = into;
        }
        else
        {
            // In pieces: the size goes first, each piece follows a deletion.
            XSelectInput(connection, request.requestor, PropertyChangeMask);
            const long size = long(data->size());
            // Property changes are selected before this announcement is written: the requestor may
            // delete it at once, and that deletion is what makes handle send the first piece.
            XChangeProperty(connection, request.requestor, into, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            Outgoing transfer;
            transfer.requestor = request.requestor;
            transfer.property = into;
            transfer.type = request.target;
            // Copied, because set, clear or the loss of the selection may empty `offered` long
            // before the last piece is sent.
            transfer.data = *data;
            transfer.lastStep = SteadyClock::now();
            // The trap above ends with this function while pieces are sent later. endTransfer
            // makes the matching forgetX11Resource call.
            tolerateX11Resource(request.requestor);
            outgoing.push_back(std::move(transfer));
            reply.xselection.property = into;
        }
    }
    // Sent last, so that the property is already in place when the requestor reads this notice.
    XSendEvent(connection, request.requestor, False, NoEventMask, &reply);
    XFlush(connection);
}

// Answers one deletion by the requestor. False means that the deleted piece was the closing empty
// one and the caller should remove the transfer.
bool X11Clipboard::sendPiece(Outgoing& transfer)
{
    if (transfer.ended) return false;
    // Once everything is sent this is zero, which yields the closing empty piece. Data of two and
    // a half pieces goes out as full, full, half and empty, and the fifth deletion finds `ended`
    // set.
    const size_t length = std::min(kPieceBytes, transfer.data.size() - transfer.sent);
    XChangeProperty(connection, transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(transfer.data.data() + transfer.sent),
                    int(length));
    XFlush(connection);
    transfer.sent += length;
    // Each step restarts the stale timer, so a slow but moving transfer is kept however long it
    // takes in total.
    transfer.lastStep = SteadyClock::now();
    // The empty piece ends it; after that the transfer only waits to go.
    if (length == 0) transfer.ended = true;
    return true;
}

void X11Clipboard::endTransfer(size_t index)
{
    const Window requestor = outgoing[index].requestor;
    outgoing.erase(outgoing.begin() + std::ptrdiff_t(index));
    const bool stillUsed =
        std::any_of(outgoing.begin(), outgoing.end(),
                    [requestor](const Outgoing& other) { return other.requestor == requestor; });
    // A client has one event mask per window. Clearing it now would cut off the other transfers to
    // the same requestor, which would never hear of their deletions.
    if (stillUsed) return;
    {
        X11ErrorTrap trap(connection);
        // Trapped because the requestor may have destroyed its window by now.
        XSelectInput(connection, requestor, NoEventMask);
    }
    forgetX11Resource(requestor);
}

void X11Clipboard::dropStaleTransfers()
{
    const auto now = SteadyClock::now();
    // Counting down keeps the indices still to be visited valid when endTransfer erases an entry.
    // This runs at each new request, not on a timer.
    for (size_t i = outgoing.size(); i-- > 0;)
        if (now - outgoing[i].lastStep > kStaleTransfer) endTransfer(i);
}

} // namespace Platform
