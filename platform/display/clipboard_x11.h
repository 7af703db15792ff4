#pragma once
// The CLIPBOARD selection of an X server. Setting it makes a small window of
// ours the owner; other programs' requests are served from the event stream
// (handle): TARGETS, then the text as UTF8_STRING and as
// "text/plain;charset=utf-8", or whatever types were offered (files). Data larger than one request goes in pieces
// (INCR): each piece is written once the requestor deleted the one before,
// as its property-change events come in, so serving never blocks the GUI.
//
// Reading asks the owner and waits a bounded time for each answer, pieces
// included, and stops at a size bound; only the events of the transfer are
// taken from the queue meanwhile, every other event stays queued in its
// order. What arrives is checked by SelectionTransfer (selectiontransfer.h).

#include <X11/Xlib.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Platform
{

// Asks the owner of `selection` for its data as `target` into `property` of
// `window` (which must select PropertyChangeMask) and takes the 8-bit answer,
// whole or in pieces, at most `maxBytes`. Each answer is waited for at most
// `timeoutMillis`, the whole transfer at most four times that. False when
// the owner refuses, sends something else or too much, or is too slow.
bool convertSelection(::Display* connection, Window window, Atom selection, Atom target, Atom property,
                      Time time, int timeoutMillis, long maxBytes, std::string& out);

class X11Clipboard
{
public:
    explicit X11Clipboard(::Display* connection);
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // Takes the selection with `text`; false when the server gives it to
    // someone else.
    bool set(const std::string& text);
    // Takes the selection with the data of each type (a MIME type or an
    // atom name); the text is the data of "UTF8_STRING".
    bool set(const std::map<std::string, std::string>& offers);
    // Takes the selection offering nothing but its list of targets.
    bool clear();
    // The text on the clipboard as valid UTF-8 (invalid sequences replaced);
    // our own without asking the server. False when nobody owns it, the
    // owner offers no text, or it does not answer in time.
    bool get(std::string& out, int timeoutMillis);
    // Whether the owner lists the MIME type among its targets; text in any
    // of its forms counts as "text/plain;charset=utf-8".
    bool offers(const std::string& mimeType, int timeoutMillis);
    // Serves a request for our selection, the next piece of a transfer, or
    // notes the selection's loss; true when the event was the clipboard's.
    bool handle(const XEvent& event);

    // Pieces of large texts are at most this long.
    static constexpr size_t kPieceBytes = 64 * 1024;
    // Transfers in pieces still running (serving side).
    size_t countRunningTransfers() const { return outgoing.size(); }

private:
    struct Outgoing
    {
        Window requestor = 0;
        Atom property = 0;
        Atom type = 0;
        std::string data;
        size_t sent = 0;
        bool ended = false; // the empty piece was written
        std::chrono::steady_clock::time_point lastStep;
    };

    void serve(const XSelectionRequestEvent& request);
    // Writes the next piece after the requestor deleted the last; false when
    // the transfer is over.
    bool sendPiece(Outgoing& transfer);
    void endTransfer(size_t index);
    void dropStaleTransfers();
    bool readTargets(std::vector<Atom>& out, int timeoutMillis);
    // The largest value we write in one request.
    size_t wholeLimit() const;

    ::Display* connection;
    Window window = 0;
    Atom clipboard = 0, utf8 = 0, plainText = 0, targets = 0, incr = 0, property = 0;
    std::string text;
    bool owned = false;
    bool hasText = false;
    // What a requestor gets of each target but TARGETS.
    std::vector<std::pair<Atom, std::string>> offered;
    std::vector<Outgoing> outgoing;
};

} // namespace Platform
