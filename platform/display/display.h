#pragma once
// The connection to the screens and the windows on them, with two backends
// behind one interface: X11 (display_x11.cpp) and a headless one on which the
// GUI's tests run (HeadlessDisplay). Both keep, per window, a back buffer (an
// image surface the size of the window, into which all drawing goes) and an
// update region (what needs drawing). Presenting copies a part of the back
// buffer onto the screen.
//
// Events arrive as records (DisplayEvent). Exposure is not handed out piece
// by piece: exposed rectangles join the window's update region, and once no
// other event is pending, each shown window with a non-empty region yields
// one Expose record naming the region's bounds. The receiver draws the region
// into the back buffer, validates it and presents it.

#include "platform/display/cursor.h"
#include "platform/display/updateregion.h"
#include "platform/graphics/surface.h"
#include "platform/imageio/image.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform
{

class Overlay;

using WindowId = uint32_t; // 0 is no window

// The cursor shown over the application's windows: a theme cursor, else the
// image of a record, else (neither) the arrow.
struct ShownCursor
{
    static constexpr int32_t kNoTheme = -1;

    int32_t themeCursor = kNoTheme;
    bool hasImage = false;
    CursorRecord image;

    bool operator==(const ShownCursor& other) const = default;
};

// How a window is made. A pop-up (a menu) is placed by us, not by the
// window manager (override-redirect), and is transient for the window it
// belongs to.
//
// A transparent window shows what lies below wherever its back buffer is
// transparent: on X11 through a 32-bit visual with alpha while a compositing
// manager runs, else through a shape that leaves out the undrawn pixels
// (made again at each present).
//
// A window with a foreign parent lives inside another program's window (its
// server identifier, see the foreign hosts below): its frame, like every
// frame, is in screen coordinates; the window manager never sees it.
struct WindowOptions
{
    bool popup = false;
    WindowId transientFor = 0;
    bool transparent = false;
    uint64_t foreignParent = 0;
};

// What the window manager is told of a window: its kind, decoration, size
// limits, name and opacity (EWMH and ICCCM on X11).
struct WindowHints
{
    enum class Kind
    {
        kNormal,  // documents and dialogs
        kDialog,  // a modal dialog, transient for its owner
        kUtility, // a panel, unmapped while the application is inactive
        kPopup,   // pop-ups and tool tips, placed by the program
        kSplash,  // the start-up picture: undecorated, kept above, no task bar entry
    };
    Kind kind = Kind::kNormal;
    bool modal = false;
    WindowId transientFor = 0;
    bool titleBar = true;
    bool closeBox = true;
    bool collapseBox = true;
    bool zoomBox = true;
    bool resizable = true;
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0; // 0: no limit
    double opacity = 1.0;

    bool operator==(const WindowHints& other) const = default;
};

// One display (monitor) of the screen. The displays come in the platform's
// order with the primary one first, so display 0 is the main display.
struct ScreenInfo
{
    int32_t depth = 24;        // bits of colour per pixel
    int32_t bitsPerPixel = 32; // the size of a pixel in memory, padding included
    PixelRect bounds;
    // The part windows may use (without panels and docks): the desktop's work
    // area within the bounds; empty when the platform does not say, which
    // users read as the whole bounds.
    PixelRect available = {};
};

enum class DisplayEventKind
{
    kExpose,       // `area`: the bounds of the update region
    kConfigure,    // `area`: the window's new frame
    kCloseRequest, // the user asked to close the window
    kButtonPress,  // `button` 1 primary, 2 middle, 3 secondary at (x, y)
    kButtonRelease,
    kMotion,
    kWheel,    // `wheelX`, `wheelY` in steps; positive y is away from the user
    kKeyPress, // `keycode`, `keysym`
    kKeyRelease,
    // A drag from another program over the window: `dragTypes` (MIME types
    // and "UTF8_STRING") and the pointer at (x, y). The receiver answers
    // enter and move with answerDrag, a drop with finishDrop.
    kDragEnter,
    kDragMove,
    kDragLeave,
    kDrop,
    // The keyboard focus came to the window or left it; on leaving, `state`
    // has kFocusStaysInApplication when another of our windows takes it.
    kFocusIn,
    kFocusOut,
    // The window manager changed the window's state: `state` holds
    // kIconified and kMaximized as they are now.
    kStateChange,
    // Displays were added, removed or rearranged (`window` is 0).
    kScreensChanged,
    // The input focus went to another client's window inside one of our
    // embed hosts (`embedHost`); `window` is the window holding the host.
    kEmbeddedFocus,
};

// Event kinds as bits, for the waits that look for some kinds only.
constexpr uint32_t eventKindBit(DisplayEventKind kind)
{
    return 1u << static_cast<uint32_t>(kind);
}

enum class WaitResult
{
    kEvent,   // one of the kinds asked for came
    kTimeout, // none came in time
    kNoInput, // none can ever come (a headless display with nothing queued)
};

struct DisplayEvent
{
    DisplayEventKind kind = DisplayEventKind::kExpose;
    WindowId window = 0;
    PixelRect area;
    int32_t x = 0; // the pointer in window coordinates
    int32_t y = 0;
    int32_t button = 0;
    uint32_t modifiers = 0; // kShift, kControl, kAlt, kMeta
    // The server's time of a press or release, in milliseconds (it wraps);
    // 0 when the event did not come from the server.
    uint32_t time = 0;
    int32_t wheelX = 0;
    int32_t wheelY = 0;
    uint32_t keysym = 0;  // the keysym at level 0 (without Shift)
    // The keysym the layout gives for the held Shift, Caps Lock and level
    // keys (Shift+1 is '!'), Control left out; 0 when the display has none.
    uint32_t typedKeysym = 0;
    uint32_t keycode = 0; // the server's keycode of the key
    // A key press's character when the input method composed it (a dead key
    // and a letter, a compose sequence), UTF-8; empty for plain keys.
    std::string text;
    uint32_t state = 0;
    std::vector<std::string> dragTypes;
    uint64_t embedHost = 0;

    static constexpr uint32_t kIconified = 1;
    static constexpr uint32_t kMaximized = 2;
    static constexpr uint32_t kFocusStaysInApplication = 4;

    static constexpr uint32_t kShift = 1;
    static constexpr uint32_t kControl = 2;
    static constexpr uint32_t kAlt = 4;
    static constexpr uint32_t kMeta = 8;
};

// What a drag that we start offers: its types, the data of each (asked when
// a receiver wants them), and a picture that follows the pointer.
struct DragOffer
{
    std::vector<std::string> types;
    // Types only our own windows see: no other program is told of them.
    std::vector<std::string> privateTypes;
    std::function<bool(const std::string& type, std::vector<uint8_t>& out)> data;
    const Surface* image = nullptr;
    int32_t imageOffsetX = 0; // the picture's corner relative to the pointer
    int32_t imageOffsetY = 0;
};

// Our own windows' side of a drag we run: the pointer over one of them (in
// its coordinates), leaving it, and the drop.
class DragTracker
{
public:
    virtual ~DragTracker() = default;
    virtual void moved(WindowId window, int32_t x, int32_t y, uint32_t modifiers) = 0;
    virtual void left(WindowId window) = 0;
    // Whether a drop is possible where the pointer is now.
    virtual bool canDrop() = 0;
    // The drop result; 0 when nothing took it. `modifiers` are the keys the
    // release carried (DisplayEvent's bits): a key pressed after the button
    // went up, before the drop was handled, is no part of it.
    virtual int32_t dropped(WindowId window, int32_t x, int32_t y, uint32_t modifiers) = 0;
};

enum class DragOutcome
{
    kDropped,   // on one of our windows or another program's
    kRefused,   // released where nothing took it
    kCancelled, // Escape, or nothing can run a drag
};

class Display
{
public:
    // A connection to an X server (`name` as in DISPLAY; null takes the
    // environment's). Null when it cannot connect. `useSharedMemory` lets
    // presenting go through the shared-memory extension when the server has
    // it.
    static std::unique_ptr<Display> openX11(const char* name = nullptr, bool useSharedMemory = true);

    virtual ~Display();

    virtual int32_t getScreenCount() const = 0;
    // A default record outside the range.
    virtual ScreenInfo getScreen(int32_t index) const = 0;
    virtual int32_t getDefaultScreen() const { return 0; }

    // A new hidden window on the default screen; 0 when it cannot be made.
    WindowId createWindow(const PixelRect& frame, const std::string& title,
                          const WindowOptions& options = WindowOptions());
    // The options the window was made with; defaults for an unknown window.
    WindowOptions getOptions(WindowId window) const;

    // Pointer and keyboard go to the shown window (events elsewhere arrive
    // in its coordinates) until released: how a pop-up menu sees the click
    // outside it. False when the server refuses the grab.
    virtual bool grabInput(WindowId window);
    virtual void releaseInput();
    WindowId getGrabbedWindow() const { return grabbed; }
    void destroyWindow(WindowId window);
    bool showWindow(WindowId window);
    bool hideWindow(WindowId window);
    bool isShown(WindowId window) const;
    bool exists(WindowId window) const { return windows.count(window) != 0; }
    // The frame in screen coordinates; empty for an unknown window.
    PixelRect getFrame(WindowId window) const;
    // Moves and sizes the platform window; the back buffer follows the size
    // and a configure record is queued. False for an unknown window or an
    // empty frame.
    bool setFrame(WindowId window, const PixelRect& frame);
    bool setHints(WindowId window, const WindowHints& hints);
    WindowHints getHints(WindowId window) const;
    // Whether the keyboard focus is in one of our windows, and whether a key
    // (the server's keycode) is down now. Headless: always focused, no key down.
    virtual bool hasKeyboardFocus() const { return true; }
    // Asks for the user's attention to the window (the window manager marks
    // it, the bell rings) or, with `demand` false, withdraws the request.
    // Headless keeps the window's state and counts the requests.
    virtual void requestAttention(WindowId window, bool demand)
    {
        attentionWindow = demand ? window : 0;
        if (demand) attentionRequests++;
    }
    WindowId getAttentionWindow() const { return attentionWindow; }
    int32_t countAttentionRequests() const { return attentionRequests; }
    virtual bool isKeyDown(uint32_t /*keycode*/) const { return false; }
    virtual bool isAnyKeyDown() const { return false; }
    // The pointer now, in screen coordinates, and the buttons held (bit 0
    // button 1, bit 1 button 2, bit 2 button 3): what ends a tracking loop
    // even when the release went to another program. False when the platform
    // cannot say (headless, until a test places the pointer).
    virtual bool queryPointer(int32_t& /*x*/, int32_t& /*y*/, uint32_t& /*buttons*/) const { return false; }
    // Where the pointer was last seen, in screen coordinates, and the buttons
    // held then, as the records of our windows told it (motion, buttons, and
    // the pointer coming onto or going off a window): no question to the
    // server, so a caller that looks often (the idle pass) costs the server
    // nothing. False before anything was seen. Headless: what queryPointer
    // answers.
    virtual bool lastSeenPointer(int32_t& x, int32_t& y, uint32_t& buttons) const;
    // Presses seen so far (the buttons going from none held to some), as the
    // records of our windows told them.
    uint64_t getPressesSeen() const { return pressesSeen; }
    // Where the buttons went up after press number `press` (screen
    // coordinates), reading what the server sent so far: a drag whose
    // release is handled late ends there, not where the pointer went since.
    // False while that release was not seen, or when it is long past.
    // `modifiers` are the keys the release carried (DisplayEvent's bits): a
    // key pressed after the button went up is no part of the drag.
    bool releaseAfterPress(uint64_t press, int32_t& x, int32_t& y, uint32_t& modifiers);
    // Requests sent to the server so far; 0 headless. How a test sees that
    // an idle program asks the server nothing.
    virtual uint64_t getRequestCount() const { return 0; }
    // The keysym an X keycode gives at level 0 of the keyboard's current
    // group, read from the server's layout now; 0 without one. Headless (and
    // any display without a layout): a US keyboard.
    virtual uint32_t keysymAtLevel0(uint32_t keycode) const;
    // The modifier keys held now (DisplayEvent's kShift, kControl, kAlt,
    // kMeta), read from the server rather than from the events; false when
    // the platform cannot say (headless).
    virtual bool queryModifiers(uint32_t& /*modifiers*/) const { return false; }
    // Pointer hiding and warping, for controls that drag with the pointer out
    // of sight (the popup slider). The position is in screen coordinates;
    // hiding is counted, as the server does, so each hide needs its show.
    // Headless records both and moves its reported pointer.
    virtual bool warpPointer(int32_t x, int32_t y);
    // Hands a drag of the window to the window manager (EWMH
    // _NET_WM_MOVERESIZE), the pointer at a screen point with the button
    // held. False when the manager does not offer it (or headless): the
    // caller then moves the window itself.
    virtual bool beginSystemMove(WindowId window, int32_t x, int32_t y, int32_t button);
    virtual void hidePointer() { pointerHides++; }
    virtual void showPointer()
    {
        if (pointerHides > 0) pointerHides--;
    }
    bool isPointerHidden() const { return pointerHides > 0; }
    // Minimizes (iconifies) or restores; zooms (maximizes) or restores. The
    // state is what the platform reports back: without a window manager
    // nothing iconifies.
    bool iconifyWindow(WindowId window, bool iconify);
    // Takes an iconified window out of the Dock: the restore request, with
    // the window counted as not iconified at once (the manager's report of
    // the normal state is then no change). False when it is not iconified.
    bool deiconifyWindow(WindowId window);
    bool maximizeWindow(WindowId window, bool maximize);
    bool isIconified(WindowId window) const;
    bool isMaximized(WindowId window) const;
    // Asks the window manager to activate the window (_NET_ACTIVE_WINDOW on
    // X11; with no manager that offers it, the window takes the input focus
    // itself once it is mapped); activation itself arrives as kFocusIn.
    // Headless: nothing (a test posts the focus records). False for an
    // unknown window.
    bool activateWindow(WindowId window);
    // What the window manager's frame adds around the window (left, top,
    // right, bottom); all 0 headless, before the manager framed it or without
    // a manager.
    virtual PixelRect getFrameExtents(WindowId) const { return PixelRect(); }
    // The desktop's double-click time in milliseconds (XSETTINGS
    // "Net/DoubleClickTime"); 0 when the desktop does not say.
    virtual int32_t getDoubleClickTime() const { return 0; }
    // How far in pixels the pointer must move from a press, with the button
    // held, before the press counts as a drag (XSETTINGS
    // "Net/DndDragThreshold"); 0 when the desktop does not say.
    virtual int32_t getDragThreshold() const { return 0; }
    // The window's title (UTF-8).
    bool setTitle(WindowId window, const std::string& title);
    std::string getTitle(WindowId window) const;
    // Null for an unknown window.
    Surface* getBackBuffer(WindowId window);
    // The transparent layers shown over the window's picture (platform/
    // display/overlay.h), the last added on top. Not held: an owner takes its
    // layer off before it goes. Adding a layer that is there, or removing one
    // that is not, changes nothing; both are false for an unknown window.
    bool addOverlay(WindowId window, const Overlay* overlay);
    bool removeOverlay(WindowId window, const Overlay* overlay);
    const std::vector<const Overlay*>& getOverlays(WindowId window) const;
    // What the screen shows of the window: its back buffer with the layers
    // laid over, as straight A, R, G, B; false for an unknown window.
    bool readPicture(WindowId window, Image& out) const;

    // The update region: rectangles in window coordinates, clipped to the
    // window. False for an unknown window.
    bool invalidate(WindowId window, const PixelRect& rect);
    bool validate(WindowId window, const PixelRect& rect);
    const UpdateRegion* getUpdateRegion(WindowId window) const;

    // Copies the back buffer inside `area` to the screen.
    virtual void present(WindowId window, const PixelRect& area) = 0;
    // The back buffer of a hidden window holds its whole picture: the next
    // show maps the window with it, so that its first picture on the screen
    // is whole rather than what lay below it until the first draw.
    void drawnBeforeShow(WindowId window);
    // Sends what is queued for the server; nothing headless.
    virtual void flush() {}
    // The event loop saw the connection readable: the next read takes what
    // came. Reads only happen then, so that an idle pass costs no system
    // call on the connection.
    virtual void connectionReadable() {}

    // ----- Foreign hosts -----
    // Another program's window that windows of ours live in (a plug-in's
    // host, a window handed over by its server identifier). We never move,
    // size, map, unmap or destroy it. Whether it exists now; its top-left
    // corner on the screen; and whether it composites the windows inside it
    // (X11 always does).
    virtual bool hasForeignWindow(uint64_t /*host*/) const { return false; }
    virtual bool getForeignOrigin(uint64_t /*host*/, int32_t& /*x*/, int32_t& /*y*/) const { return false; }
    virtual bool isCompositingHost(uint64_t host) const { return hasForeignWindow(host); }
    // Our windows made inside the host, in creation order.
    std::vector<WindowId> getWindowsIn(uint64_t host) const;

    // ----- Embed hosts -----
    // A child window of ours inside `window` at `frame` (window coordinates)
    // that another client builds its own window in: a plug-in editor given
    // its server identifier as the parent. The client's first window made in
    // it is caught, kept at (0, 0) of it and sized with it, and its taking the
    // input focus is reported as kEmbeddedFocus. Answers the host's server
    // identifier; 0 when it cannot be made.
    virtual uint64_t createEmbedHost(WindowId window, const PixelRect& frame);
    // Moves and sizes the host; the caught client follows.
    virtual void placeEmbedHost(uint64_t host, const PixelRect& frame);
    // Unmaps and destroys the host; a client window still inside goes with it.
    virtual void destroyEmbedHost(uint64_t host);
    // The client window caught in the host; 0 while there is none.
    virtual uint64_t getEmbeddedClient(uint64_t host) const;
    // The host's frame in its window; empty for an unknown host.
    virtual PixelRect getEmbedHostFrame(uint64_t host) const;

    // The descriptor to wait on for incoming events; -1 when there is none.
    virtual int getConnectionFd() const { return -1; }
    // The next event, read without waiting (see above); false when none.
    bool nextEvent(DisplayEvent& event);
    // Whether an event is waiting: a record, or a shown window with
    // something to draw.
    bool hasPendingEvents();
    // Looks for the first event of the kinds in `kindMask` (eventKindBit),
    // waiting up to `timeoutMicros` (-1 for no limit) for one to come; other
    // events stay queued in their order. With `remove` the event found leaves
    // the queue. An Expose comes from the update region as in nextEvent; it
    // stays until the region is drawn.
    WaitResult waitForEvent(uint32_t kindMask, int64_t timeoutMicros, DisplayEvent& event, bool remove);
    // Whether a queued event of the kinds in `kindMask` answers `matches`,
    // read without waiting; the queue stays as it is.
    bool hasQueuedEvent(uint32_t kindMask, const std::function<bool(const DisplayEvent&)>& matches);
    // Shows a cursor over every window, those made later too.
    virtual void showCursor(const ShownCursor& cursor) = 0;
    // The server's own window identifier; 0 headless.
    virtual uint64_t getNativeWindow(WindowId) const { return 0; }

    // Drags from other programs (XDND version 5 on X11). Tells the source
    // whether a drop is possible where the pointer is now.
    virtual bool answerDrag(WindowId, bool /*accept*/) { return false; }
    // The data of one of the drag's types, asked of the source (waiting at
    // most two seconds); false when it sends none.
    virtual bool readDropData(WindowId, const std::string& /*type*/, std::vector<uint8_t>& /*out*/)
    {
        return false;
    }
    // Tells the source that the drop was taken (or refused).
    virtual void finishDrop(WindowId, bool /*accepted*/) {}
    // Runs a drag from one of our windows until the button is released or
    // Escape cancels it: a nested loop with the pointer and keyboard grabbed,
    // our own windows reached through the tracker, other programs' through
    // XDND. `result` is the drop result of our own window.
    virtual DragOutcome runDrag(WindowId /*from*/, const DragOffer& /*offer*/, DragTracker& /*tracker*/,
                                int32_t& result)
    {
        result = 0;
        return DragOutcome::kCancelled;
    }

    // ----- Clipboard -----
    // The CLIPBOARD selection. Text travels as UTF-8 ("UTF8_STRING" and
    // "text/plain;charset=utf-8"); what another program sends is checked:
    // invalid sequences are replaced, and a transfer stops at
    // kClipboardMaxBytes and at the time given. The default (headless) keeps
    // the clipboard in the process; X11 owns the server's selection and
    // serves other programs, large texts in pieces (INCR).
    static constexpr size_t kClipboardMaxBytes = 16 * 1024 * 1024;
    static constexpr const char* kClipboardTextType = "text/plain;charset=utf-8";
    static constexpr const char* kClipboardPngType = "image/png";
    virtual bool setClipboardText(const std::string& utf8);
    // Files go as the file managers take them: "text/uri-list" (one URI a
    // line), "x-special/gnome-copied-files" ("copy", then one URI a line)
    // and their paths one a line as text. An empty list offers nothing.
    static constexpr const char* kClipboardUriListType = "text/uri-list";
    static constexpr const char* kClipboardCopiedFilesType = "x-special/gnome-copied-files";
    virtual bool setClipboardFiles(const std::vector<std::string>& paths);
    // The data of each type setClipboardFiles offers for the absolute paths.
    static std::map<std::string, std::string> clipboardFileOffers(const std::vector<std::string>& paths);
    // False when there is no text; reading waits at most `timeoutMillis` for
    // each answer of another owner.
    virtual bool getClipboardText(std::string& out, int32_t timeoutMillis = 1000);
    // Takes the clipboard with nothing on it.
    virtual bool clearClipboard();
    // Whether the clipboard's owner offers the MIME type ("text/plain;
    // charset=utf-8" stands for text in any of its forms); our own empty
    // text is none.
    virtual bool clipboardOffers(const std::string& type, int32_t timeoutMillis = 1000);

protected:
    struct WindowRecord
    {
        PixelRect frame;
        std::string title;
        WindowOptions options;
        WindowHints hints;
        bool iconified = false;
        bool maximized = false;
        bool shown = false;
        bool presented = false; // the back buffer has reached the screen since it was made
        bool drawnHidden = false; // the back buffer holds the picture the next show maps with
        Surface backBuffer;
        UpdateRegion region;
        std::vector<const Overlay*> overlays;
    };

    Display() = default;
    WindowRecord* find(WindowId window) const;
    // The next window with something to draw, taking turns; 0 when none.
    WindowId nextExposed(PixelRect& area);
    // Backend hooks: `record` is set up (frame, title, an empty back buffer).
    virtual bool createNative(WindowId window, WindowRecord& record) = 0;
    virtual void destroyNative(WindowId window, WindowRecord& record) = 0;
    virtual void showNative(WindowId window, WindowRecord& record, bool show) = 0;
    // The platform side of setFrame, setHints and setTitle; nothing by default.
    virtual void moveNative(WindowId, WindowRecord&) {}
    virtual void hintsNative(WindowId, WindowRecord&) {}
    virtual void titleNative(WindowId, WindowRecord&) {}
    // Headless: the request takes effect at once.
    virtual void iconifyNative(WindowId, WindowRecord& record, bool iconify) { record.iconified = iconify; }
    virtual void maximizeNative(WindowId, WindowRecord& record, bool maximize)
    {
        record.maximized = maximize;
    }
    virtual void activateNative(WindowId window, WindowRecord&);
    // Records a state the window manager reported and queues kStateChange
    // when it differs from the one known.
    void stateReported(WindowId window, bool iconified, bool maximized);
    // Makes the back buffer fit the record's frame; the default gives it a
    // new surface of its own.
    virtual bool sizeBackBuffer(WindowId window, WindowRecord& record);
    // Reads pending events into `queue`, exposure into the regions.
    virtual void readEvents() {}
    // Waits up to `timeoutMicros` (-1: no limit) for input from the server;
    // false when none can come in that time. Headless nothing ever comes.
    virtual bool waitForInput(int64_t) { return false; }
    // A record of a window told where the pointer is (screen coordinates).
    void pointerSeen(int32_t x, int32_t y, uint32_t buttons, uint32_t modifiers = 0);
    // Sets a new frame from the server: resizes the back buffer when the size
    // changed (its new pixels need drawing) and queues a Configure record.
    void configured(WindowId window, const PixelRect& frame);

    std::deque<DisplayEvent> queue;

    WindowId grabbed = 0;
    int32_t pointerHides = 0; // hides not yet matched by a show
    WindowId attentionWindow = 0;
    int32_t attentionRequests = 0;

    // The in-process clipboard of the default: the data of each type offered.
    std::map<std::string, std::string> clipboardData;
    bool clipboardHeld = false;

private:
    bool pointerWasSeen = false;
    int32_t seenX = 0, seenY = 0;
    uint32_t seenButtons = 0;
    uint64_t pressesSeen = 0;
    // The last few releases, each with the press it ended.
    struct SeenRelease
    {
        uint64_t press = 0;
        int32_t x = 0, y = 0;
        uint32_t modifiers = 0;
    };
    std::array<SeenRelease, 4> releasesSeen{};
    size_t nextRelease = 0;
    std::map<WindowId, std::unique_ptr<WindowRecord>> windows;
    WindowId nextWindow = 1;
    WindowId lastExposed = 0;
};

// The backend without a server: windows draw into their back buffers only,
// screens and events are what the test scripts.
class HeadlessDisplay : public Display
{
public:
    // One screen of depth 24 (32 bits per pixel), 1920 x 1080, unless given.
    HeadlessDisplay();
    explicit HeadlessDisplay(std::vector<ScreenInfo> screens);

    int32_t getScreenCount() const override { return int32_t(screens.size()); }
    ScreenInfo getScreen(int32_t index) const override;
    // Replaces the displays, as when monitors are plugged or unplugged, and
    // queues kScreensChanged.
    void setScreens(std::vector<ScreenInfo> newScreens);

    void present(WindowId window, const PixelRect& area) override;
    // The areas presented so far, oldest first.
    const std::vector<std::pair<WindowId, PixelRect>>& getPresented() const { return presented; }
    void clearPresented() { presented.clear(); }

    void showCursor(const ShownCursor& cursor) override
    {
        shownCursor = cursor;
        cursorChanges++;
    }
    // The cursor last shown (the arrow at first) and how often one was.
    const ShownCursor& getShownCursor() const { return shownCursor; }
    int32_t getCursorChanges() const { return cursorChanges; }

    // Queues an event as if the server had sent it.
    void postEvent(const DisplayEvent& event) { queue.push_back(event); }
    // Exposes a part of a window, as when something that covered it goes away.
    void expose(WindowId window, const PixelRect& rect) { invalidate(window, rect); }
    // Moves or resizes a window, as the window manager does.
    void configure(WindowId window, const PixelRect& frame) { configured(window, frame); }
    // A record of a window telling where the pointer is and which buttons
    // are held (a motion, a press, a release), as a server's would.
    void seePointer(int32_t x, int32_t y, uint32_t buttons, uint32_t modifiers = 0)
    {
        pointerSeen(x, y, buttons, modifiers);
    }
    // Where the pointer is and which buttons are held, for queryPointer.
    void setPointer(int32_t x, int32_t y, uint32_t buttons)
    {
        pointerKnown = true;
        pointerX = x;
        pointerY = y;
        pointerButtons = buttons;
    }
    bool queryPointer(int32_t& x, int32_t& y, uint32_t& buttons) const override
    {
        x = pointerX;
        y = pointerY;
        buttons = pointerButtons;
        return pointerKnown;
    }
    bool lastSeenPointer(int32_t& x, int32_t& y, uint32_t& buttons) const override
    {
        return queryPointer(x, y, buttons);
    }
    // The keys held now, for queryModifiers; unset, it answers none known.
    void setHeldModifiers(uint32_t modifiers)
    {
        modifiersKnown = true;
        heldModifiers = modifiers;
    }
    void forgetHeldModifiers() { modifiersKnown = false; }
    bool queryModifiers(uint32_t& modifiers) const override
    {
        modifiers = heldModifiers;
        return modifiersKnown;
    }
    bool warpPointer(int32_t x, int32_t y) override
    {
        // A pointer a test placed moves; one it did not stays unknown, so
        // the controller's recorded position keeps answering.
        warps.emplace_back(x, y);
        pointerX = x;
        pointerY = y;
        return true;
    }
    // The warps so far, oldest first.
    const std::vector<std::pair<int32_t, int32_t>>& getPointerWarps() const { return warps; }
    void clearPointerWarps() { warps.clear(); }
    // The drag threshold the desktop publishes (0: none).
    void setDragThreshold(int32_t pixels) { dragThreshold = pixels; }
    int32_t getDragThreshold() const override { return dragThreshold; }
    // The window manager's state change of a window (minimized, maximized).
    void reportState(WindowId window, bool iconified, bool maximized)
    {
        stateReported(window, iconified, maximized);
    }

    // A drag we run, scripted: each step moves the pointer over a window
    // (window 0: outside ours), releases the button, or presses Escape.
    struct DragStep
    {
        enum Kind
        {
            kMove,
            kRelease,
            kEscape,
        } kind = kMove;
        WindowId window = 0;
        int32_t x = 0, y = 0;
        uint32_t modifiers = 0;
    };
    void scriptDrag(std::vector<DragStep> steps) { dragScript = std::move(steps); }
    DragOutcome runDrag(WindowId from, const DragOffer& offer, DragTracker& tracker,
                        int32_t& result) override;
    // The types of the last drag run.
    const std::vector<std::string>& getOfferedTypes() const { return offeredTypes; }

    // The data a scripted drag from another program offers, by type.
    void setDropData(const std::string& type, std::vector<uint8_t> data) { dropData[type] = std::move(data); }

    // Another program's window, scripted: its frame on the screen and whether
    // it composites what lies inside it.
    void addForeignHost(uint64_t host, const PixelRect& frame, bool compositing);
    void removeForeignHost(uint64_t host) { foreignHosts.erase(host); }
    // Empty for an unknown host.
    PixelRect getForeignFrame(uint64_t host) const;
    bool hasForeignWindow(uint64_t host) const override { return foreignHosts.count(host) != 0; }
    bool getForeignOrigin(uint64_t host, int32_t& x, int32_t& y) const override;
    bool isCompositingHost(uint64_t host) const override;

    // Another program takes the clipboard offering these types and bytes.
    void offerClipboard(std::map<std::string, std::string> data)
    {
        clipboardData = std::move(data);
        clipboardHeld = true;
    }
    bool answerDrag(WindowId, bool accept) override
    {
        dragAnswers.push_back(accept);
        return true;
    }
    bool readDropData(WindowId, const std::string& type, std::vector<uint8_t>& out) override;
    void finishDrop(WindowId, bool accepted) override { finishedDrops.push_back(accepted); }

    // Embed hosts: numbered of their own; a test plays the client.
    uint64_t createEmbedHost(WindowId window, const PixelRect& frame) override;
    void placeEmbedHost(uint64_t host, const PixelRect& frame) override;
    void destroyEmbedHost(uint64_t host) override { embedHosts.erase(host); }
    uint64_t getEmbeddedClient(uint64_t host) const override;
    PixelRect getEmbedHostFrame(uint64_t host) const override;
    // A client window appears in the host; false for an unknown host.
    bool addEmbeddedClient(uint64_t host, uint64_t client);
    // The client takes the input focus: queues kEmbeddedFocus.
    bool focusEmbeddedClient(uint64_t host);
    size_t countEmbedHosts() const { return embedHosts.size(); }
    const std::vector<bool>& getDragAnswers() const { return dragAnswers; }
    const std::vector<bool>& getFinishedDrops() const { return finishedDrops; }

protected:
    bool createNative(WindowId window, WindowRecord& record) override;
    void destroyNative(WindowId, WindowRecord&) override {}
    void showNative(WindowId window, WindowRecord& record, bool show) override;

private:
    std::vector<ScreenInfo> screens;
    std::vector<std::pair<WindowId, PixelRect>> presented;
    ShownCursor shownCursor;
    int32_t cursorChanges = 0;
    std::map<std::string, std::vector<uint8_t>> dropData;
    std::vector<bool> dragAnswers;
    std::vector<bool> finishedDrops;
    std::vector<DragStep> dragScript;
    std::vector<std::string> offeredTypes;
    struct ForeignHost
    {
        PixelRect frame;
        bool compositing = true;
    };
    std::map<uint64_t, ForeignHost> foreignHosts;
    struct EmbedHost
    {
        WindowId window = 0;
        PixelRect frame;
        uint64_t client = 0;
    };
    std::map<uint64_t, EmbedHost> embedHosts;
    uint64_t nextEmbedHost = 0x7E000001;
    bool pointerKnown = false;
    bool modifiersKnown = false;
    uint32_t heldModifiers = 0;
    int32_t dragThreshold = 0;
    int32_t pointerX = 0, pointerY = 0;
    uint32_t pointerButtons = 0;
    std::vector<std::pair<int32_t, int32_t>> warps;
};

} // namespace Platform
