/*
 * Ties a tree of views to one platform window: creates and destroys that window, turns its events
 * into mouse, key, wheel and focus calls, and draws and presents what has become invalid. Events
 * enter at dispatchEvent, which finds the object by platform id and hands over to handleEvent; an
 * expose goes on through updateNow, drawArea and drawContent. Frames set by the program go to the
 * platform first, and the frame the display then reports is adopted. Windows are reference counted
 * and end in dispose, which close reaches after asking the controller. The lists and flags at the
 * top are shared between windows, while state bits decide which steps run.
 */
#include "gui/views/uwindow.h"

#include "gui/schemes/uscheme.h"
#include "gui/views/udragpack.h"
#include "gui/views/uieventcollection.h"
#include "gui/views/uscrollview.h"
#include "gui/views/utrackingpass.h"
#include "gui/windows/upopupwindow.h"
#include "gui/windows/utimer.h"
#include "gui/windows/uwindowmover.h"

#include "base/archive/fattributes.h"
#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/iguiapplication.h"
#include "gui/controller/ucontroller.h"
#include "gui/controller/uinputrouting.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/udrawrecord.h"
#include "gui/graphics/uphysicaldrawdevice.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/menus/uviewcontextmenu.h"
#include "gui/values/fcontroller.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/keytranslation.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/text/textcodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>

QUIVRA_DEFINE_IID(Veltraxon::IWindow, "700851E0B2394C5EBC49049007A045FD");
QUIVRA_DEFINE_IID(Veltraxon::ICloseWindowNotification, "3D1F7A9C52E04B8E9A6D2C41B7E08F15");

namespace
{

// Upper limit for drawing an update piece by piece in updateNow: 2 to 32 rectangles may be drawn
// separately if they are sparse enough, while 33 or more go out as one bounding rectangle.
constexpr size_t kMostPiecesDrawnApart = 32;

// The windows of this process by platform window, for the event dispatch.
std::map<uint32, UWindow*>& windowsByPlatform()
{
    // Made on first use and not deleted, so a window destroyed late, while the process ends, can
    // still take its entry out. A plain static object could already have been destroyed by then.
    // allWindows works the same way.
    static auto* windows = new std::map<uint32, UWindow*>;
    return *windows;
}

// Converts edges to position and size: left 10, top 20, right 110, bottom 70 becomes x 10, y 20,
// width 100, height 50.
Platform::PixelRect pixelRect(const Veltraxon::Rect& r)
{
    return {r.left, r.top, r.getWidth(), r.getHeight()};
}

// While set, canClose lets a window close although a modal loop runs. It does not lift the second
// test there, which refuses a window other than the current modal one.
bool gCloseOverride = false;
bool gLiveResize = false;
// While set, setPosition moves a window exactly where it is asked to, without pulling it back into
// the work area.
bool gMoverDragging = false;
// True while resizePlatformWindow applies a size. setSize returns early during that time, so a
// controller or view that answers the size change with another setSize cannot start a nested
// resize. The flag belongs to the process, so it holds back setSize on other windows too.
bool gNativeResize = false;
// Decides in onCollapsed whether attached windows are minimized and restored together with their
// parent.
bool gChildrenFollow = false;

// Every window of the process, in creation order.
std::vector<UWindow*>& allWindows()
{
    static auto* windows = new std::vector<UWindow*>;
    return *windows;
}

// An opacity from outside (settings, stored layouts): 0 to 1, and a value
// that is no number counts as opaque.
float sanitizedOpacity(double value)
{
    // This has to come before the clamp: infinities count as opaque as well, so minus infinity
    // gives 1.0, whereas a finite -0.5 is clamped to 0.0.
    if (!std::isfinite(value)) return 1.0f;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

void attachWindowTo(FMessage& message, UWindow* window)
{
    message.setObject("Window", window, 0);
}

} // namespace

// The window starts hidden, whatever the view base class set, and stays so until show. The
// platform window is made here, while a derived class is not yet constructed, so the kind found at
// this point is that of a plain window; createNativeWindow corrects it once the object is
// complete.
UWindow::UWindow(const Veltraxon::Rect& frameRect, const char16* text) : UView(frameRect, text)
{
    flags &= ~kVisible;
    allWindows().push_back(this);
    createPlatformWindow();
}

// Makes a window without a platform window. It gets one in setFrameRect, as soon as the frame is
// no longer empty and its native kind calls for one.
UWindow::UWindow() : UView()
{
    flags &= ~kVisible;
    sizeLimits = URect(0, 0, 0, 0);
    allWindows().push_back(this);
}

// The copy takes over look, limits, names and settings version and gets a platform window of its
// own. Controllers, menu bar, attached windows, overlays and state bits are not copied, so it
// starts hidden and unconnected even if the source is on screen.
UWindow::UWindow(const UWindow& other)
    : UView(other), style(other.style), sizeLimits(other.sizeLimits), idealRect(other.idealRect),
      opacity(other.opacity), resizable(other.resizable), helpTopic(other.helpTopic),
      windowName(other.windowName), windowTag(other.windowTag), settingsVersion(other.settingsVersion),
      popupWindow(other.popupWindow)
{
    // Assignment copies the brush whole (its copy starts opaque).
    backgroundBrush = other.backgroundBrush;
    flags &= ~kVisible;
    allWindows().push_back(this);
    createPlatformWindow();
}

// A pop-up keeps the platform id of its owner, not a pointer, or 0 without an owner.
// applyPlatformHints prefers this id to any other owner. The popupWindow mark also keeps it out of
// the windows menu and stops it from becoming the active window.
UWindow::UWindow(const Veltraxon::Rect& frameRect, const char16* text, UWindow* owner)
    : UView(frameRect, text), popupOwner(owner ? owner->getPlatformWindow() : 0), popupWindow(true)
{
    flags &= ~kVisible;
    allWindows().push_back(this);
    createPlatformWindow();
}

// On failure platformWindow stays 0 and the object lives on without a window on screen; show,
// hide, setSize and the drawing methods check for that and return early. The id is entered in the
// map first, so dispatchEvent can find the object, and the hints follow because applyPlatformHints
// needs the id.
void UWindow::createPlatformWindow()
{
    std::string name;
    Platform::encodeText(Platform::TextEncoding::Utf8, title.text16(), size_t(title.length()), name);
    Platform::WindowOptions options;
    // Pop-ups and tool tips are placed by the program (override-redirect).
    options.popup = popupWindow || getNativeKind() == NativeKind::kPopup;
    options.transientFor = popupOwner;
    platformWindow = UPlatformDisplay::get().createWindow(pixelRect(frame), name, options);
    if (platformWindow)
    {
        windowsByPlatform()[platformWindow] = this;
        applyPlatformHints();
    }
}

UWindow::UWindow(const Veltraxon::Rect& frameRect, int32 styleBits, const char16* text, WithoutPlatformWindow)
    : UView(frameRect, text), style(static_cast<uint32>(styleBits))
{
    flags &= ~kVisible;
    // The two style bits are kept in step: whoever passes kResizable gets kResizableMark as well.
    // The public constructor with style bits does the same.
    if (style & kResizable) style |= kResizableMark;
    resizable = (style & kResizable) != 0;
    allWindows().push_back(this);
}

// Replaces the platform window by an existing one, which from then on belongs to this object: its
// destructor destroys whichever id it holds. The old window is taken out of the map before it is
// destroyed, so events still queued for it no longer find this object. An id of 0 leaves the
// object without a platform window.
void UWindow::adoptPlatformWindow(uint32 id)
{
    if (platformWindow == id) return;
    if (platformWindow)
    {
        windowsByPlatform().erase(platformWindow);
        UPlatformDisplay::get().destroyWindow(platformWindow);
    }
    platformWindow = id;
    if (platformWindow) windowsByPlatform()[platformWindow] = this;
}

// Overlays are noted without taking a reference, and null, the window itself and duplicates are
// ignored. An overlay is told through followOwner when this window moves, collapses, expands or is
// destroyed, and must be removed here if it goes first.
void UWindow::addOverlayWindow(UWindow* overlay)
{
    if (overlay && overlay != this &&
        std::find(overlayWindows.begin(), overlayWindows.end(), overlay) == overlayWindows.end())
        overlayWindows.push_back(overlay);
}

void UWindow::removeOverlayWindow(UWindow* overlay)
{
    std::erase(overlayWindows, overlay);
}

bool UWindow::parentMoved()
{
    UView::parentMoved();
    // Runs over a copy of the list, since an overlay may add or remove itself while it follows.
    for (UWindow* overlay : std::vector<UWindow*>(overlayWindows))
        overlay->followOwner(kOwnerMoved);
    return true;
}

UWindow::UWindow(const Veltraxon::Rect& frameRect, int32 styleBits, const char16* text)
    : UWindow(frameRect, text)
{
    style = static_cast<uint32>(styleBits);
    if (style & kResizable) style |= kResizableMark;
    resizable = (style & kResizable) != 0;
    // The delegated constructor has already made the platform window and given it hints from the
    // default style. They are sent again now that the style bits are known.
    if (platformWindow) applyPlatformHints();
}

UWindow::~UWindow()
{
    // A screen the idle pass holds outlives the window: it lets go of the
    // window (and its back buffer) now, not when the pass releases it.
    letAttachedScreenGo();
    // Overlays are told first, while the window is still whole. The copy lets an overlay take
    // itself off the list in response without disturbing the loop.
    for (UWindow* overlay : std::vector<UWindow*>(overlayWindows))
        overlay->followOwner(kOwnerGone);
    overlayWindows.clear();
    stopDragTimer();
    std::erase(allWindows(), this);
    if (controllerInterface) controllerInterface->release();
    controllerInterface = nullptr;
    if (UController::instance().getCurrentWindow() == this) UController::instance().setCurrentWindow(nullptr);
    if (listedInMenus) UMenuBar::windowGone(this);
    if (UDesktop::getActiveWindow() == this) UDesktop::setActiveWindow(nullptr);
    // Messages still queued for this window, such as the one deferClose posts, would otherwise be
    // delivered to a destroyed object.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    setMenuBar(nullptr);
    // Windows still attached at this point lose their back pointer before the reference is given
    // up, so one that lives on does not keep a host that is gone.
    for (UWindow* window : attachedWindows)
    {
        window->host = nullptr;
        window->release();
    }
    // The children go first: they may still ask for the window.
    removeAllViews();
    // The platform window goes last, after the views, and leaves the map first so that no event
    // can be dispatched to this object any more.
    if (platformWindow)
    {
        windowsByPlatform().erase(platformWindow);
        UPlatformDisplay::get().destroyWindow(platformWindow);
    }
}

Platform::Surface* UWindow::getBackBuffer() const
{
    return platformWindow ? UPlatformDisplay::get().getBackBuffer(platformWindow) : nullptr;
}

// The caller receives one reference on either path and must give it back with releaseRef. While a
// device exists, nested callers share it, so they draw with the same context; a new screen is made
// only when the window has none.
UDrawDevice* UWindow::getDrawDevice(Veltraxon::Point&)
{
    if (drawDevice)
    {
        drawDevice->retain();
        return drawDevice;
    }
    // The screen makes itself the window's own device; its first reference
    // is the caller's.
    return new UScreen(this, nullptr);
}

bool UWindow::invalidRect(const Veltraxon::Rect& r)
{
    if (!platformWindow || r.isEmpty()) return false;
    return UPlatformDisplay::get().invalidate(platformWindow, pixelRect(r));
}

bool UWindow::validRect(const Veltraxon::Rect& r)
{
    if (!platformWindow) return false;
    return UPlatformDisplay::get().validate(platformWindow, pixelRect(r));
}

// Returns false without a platform window and true when already shown. The first part runs only
// when the window is not on screen: settings, the controller's "Before Open", attaching the views,
// a first picture, mapping, then zoom, menu entry and activation. Settings come before the
// controller, so the controller sees the size and position the window will really have.
bool UWindow::show()
{
    if (!platformWindow) return false;
    const bool shownBefore = hasState(kWasShown);
    // kShowing holds until the end of this method. dispose returns at once while it is set, so a
    // controller called on the way cannot have the window taken down in the middle of being shown.
    state |= kWasShown | kShowing;
    if (!shownOnScreen)
    {
        // A window zoomed while hidden carries only the state bit. It is remembered here, cleared
        // after mapping and followed by a real zoom, because zoom does nothing when the bit
        // already has the wanted value.
        const bool wasZoomed = hasState(kZoomed);
        const bool applyingLayout = UDesktop::isApplyingLayout();
        // Stored settings are applied on the first show only. Hiding and showing again keeps the
        // size and position the window has by then.
        if (!hasState(kSettingsApplied)) applySettings();
        state |= kUpdateLocked | kSettingsApplied;
        firstDrawPending = true;
        if (controller || controllerInterface)
        {
            FMessage message("Before Open");
            sendToController(message);
        }
        flags |= kVisible;
        shownOnScreen = true;
        attached(nullptr);
        invalidate();
        // The window maps with its whole picture: drawn only once the event
        // loop comes round, it would first show what lies below it (about a
        // second on a busy machine). The region stays invalid: the first
        // draw after show comes as before, lifts the lock and marks the
        // window drawn.
        {
            // drawContent sets kDrawn, but this early picture is not to count as the first draw,
            // so the bit is put back to what it was.
            const bool drawnBefore = hasState(kDrawn);
            drawArea(Veltraxon::Rect(0, 0, getWidth(), getHeight()));
            setStateBits(kDrawn, drawnBefore);
            UPlatformDisplay::get().drawnBeforeShow(platformWindow);
        }
        UPlatformDisplay::get().showWindow(platformWindow);
        (void)shownBefore;
        // Setting the position the window already has is not idle: setPosition pulls a corner that
        // lies outside the work area back into it, for instance one stored on a larger screen.
        setPosition(Veltraxon::Point(frame.left, frame.top));
        if (wasZoomed)
        {
            setStateBits(kZoomed, false);
            zoom(true);
        }
        URect size;
        updateSizeRect(size);
        updateFrameFromNative();
        // Pop-ups (menus, choosers) are no windows of the windows menu.
        if (!listedInMenus && !popupWindow && !isA("UPopupWindow"))
        {
            listedInMenus = true;
            UMenuBar::windowShown(this);
        }
        // Pop-ups leave the current window alone, and while a whole layout is being applied no
        // window activates itself, so the order in which they are shown does not decide which one
        // is active.
        if (!applyingLayout && UController::instance().getCurrentWindow() != this && !popupWindow) activate();
    }
    flags |= kVisible;
    setStateBits(kShowing, false);
    return true;
}

// Puts the window back into the state before its first draw: not drawn, updates locked and the
// first draw pending, so the next show can go through the same steps. The object and its platform
// window stay alive. Hiding a hidden window succeeds without doing anything.
bool UWindow::hide()
{
    if (!platformWindow) return false;
    if (!shownOnScreen) return true;
    setStateBits(kDrawn, false);
    state |= kUpdateLocked;
    firstDrawPending = true;
    removed(nullptr);
    shownOnScreen = false;
    UPlatformDisplay::get().hideWindow(platformWindow);
    flags &= ~kVisible;
    return true;
}

// An unchanged frame returns at once, which also ends the chain when a size handler sets the frame
// just applied. An empty frame is kept in the object but not sent to the platform. An object that
// has no platform window yet gets it here once its frame has an area.
bool UWindow::setFrameRect(const Veltraxon::Rect& newFrame, bool redraw)
{
    if (newFrame == static_cast<const Veltraxon::Rect&>(frame)) return true;
    // The platform window first: the size handling reads its frame back.
    if (platformWindow && !newFrame.isEmpty())
        UPlatformDisplay::get().setFrame(platformWindow, pixelRect(newFrame));
    const bool result = UView::setFrameRect(newFrame, redraw);
    if (!platformWindow && !frame.isEmpty() && getNativeKind() != NativeKind::kNone) createPlatformWindow();
    return result;
}

namespace
{

// The shown controls and labels under `view`, wherever they lie (also beyond
// the window's edge, which is what a check of the layout looks for). Inside a
// scroll view only those wholly within what it shows: what it holds beyond
// its edge is scrolled to, not cut, and what is scrolled away cannot be
// clicked. `clip` is the window rectangle the enclosing scroll views show.
void noteLaidOutViews(UView& view, const std::string& title, const std::optional<Veltraxon::Rect>& clip)
{
    for (UView* child : view.subViews())
    {
        // A hidden view takes its whole branch with it: views below it are not noted even if they
        // are marked as shown.
        if (!child->isShown()) continue;
        const bool scrolls = child->isA("UScrollView");
        Veltraxon::Point origin;
        if (!child->getWindowOrigin(origin))
        {
            // A view that cannot tell its place in the window is not noted itself, but its
            // children are still tried with the same clip. For a scroll view the branch ends, as
            // there is no box to clip its contents to.
            if (!scrolls) noteLaidOutViews(*child, title, clip);
            continue;
        }
        const Veltraxon::Rect box(origin.x, origin.y, origin.x + child->getWidth(),
                                  origin.y + child->getHeight());
        // Without a clip everything counts as in sight. With one, the box must lie wholly inside:
        // in a clip of 0 0 100 100, a box of 90 10 120 30 ends at 120, beyond 100, and is left
        // out.
        const bool inSight = !clip || (box.left >= clip->left && box.top >= clip->top &&
                                       box.right <= clip->right && box.bottom <= clip->bottom);
        if (inSight && (scrolls || child->isA("UControl") || child->isA("ULabel")))
            UDrawRecord::note("view\t" + title + "\t" + std::to_string(box.left) + " " +
                              std::to_string(box.top) + " " + std::to_string(box.right) + " " +
                              std::to_string(box.bottom) + "\t" + child->className() + "\t" +
                              utf8Of(child->getTitle()));
        if (!scrolls)
            noteLaidOutViews(*child, title, clip);
        else if (inSight)
        {
            // Nested scroll views narrow the clip: what the inner one shows is cut to what the
            // outer one shows before its contents are judged.
            Veltraxon::Rect shown = box;
            if (clip) shown.bound(*clip);
            noteLaidOutViews(*child, title, shown);
        }
    }
}

} // namespace

void UWindow::noteLayout()
{
    const std::string title = utf8Of(getTitle());
    // The size last: a reader that finds it has the views before it.
    noteLaidOutViews(*this, title, std::nullopt);
    UDrawRecord::note("window\t" + title + "\t" + std::to_string(getWidth()) + " " +
                      std::to_string(getHeight()));
}

// A null answer is a valid one and means the application's scheme; otherwise it is whichever
// scheme is current at the time of the call. drawArea keeps the answer in force for the whole
// update.
UScheme* UWindow::getSchemeToDrawIn() const
{
    return drawScheme == DrawScheme::kApplication ? nullptr : UScheme::peekCurrent();
}

// Draws one rectangle into the back buffer without presenting it; the caller brings it to the
// screen. While updateArea is set, presentDrawn does nothing, so views that draw during an update
// do not copy half-finished pixels out.
void UWindow::drawArea(const Veltraxon::Rect& area)
{
    if (UDrawRecord::isOn()) noteLayout();
    updateArea = area;
    const UCurrentSchemeScope scheme(getSchemeToDrawIn());
    {
        // One screen for the whole update, clipped to the area.
        const bool madeBefore = drawDevice != nullptr;
        // Has to be read before getDrawDevice, which creates the device if there is none;
        // afterwards the two cases could no longer be told apart.
        Veltraxon::Point origin;
        UDrawDevice* screen = getDrawDevice(origin);
        // A screen made before the update (a port held open across a scroll's
        // pixel copy, which draws the uncovered strip at once, or a screen
        // kept for an idle pass) is not clipped to the area: a view partly in
        // it would draw its whole self again, over pixels the copy put right.
        // The clip goes on below a second level, which the device's own
        // clip changes go back to.
        UPhysicalDrawDevice* physical = madeBefore && screen->isA("UPhysicalDrawDevice")
                                            ? static_cast<UPhysicalDrawDevice*>(screen)
                                            : nullptr;
        Platform::GraphicsContext* context = physical ? physical->getContext() : nullptr;
        if (context)
        {
            context->save();
            context->clipToRect(area.left, area.top, area.getWidth(), area.getHeight());
            context->setAntialias(false);
            context->save();
            // The clip was changed on the context directly, behind the cache, so what the cache
            // remembers no longer holds. The same is needed after the two restores below.
            if (UGraphicsStateCache* cache = physical->getStateCache()) cache->reset();
        }
        drawContent(area);
        if (context)
        {
            context->restore();
            context->restore();
            if (UGraphicsStateCache* cache = physical->getStateCache()) cache->reset();
        }
        // Gives back the reference from getDrawDevice. A screen made for this update can end here,
        // while one held by someone else goes on.
        screen->releaseRef();
    }
    updateArea = URect();
}

// Takes the invalid region from the display, marks it valid, then draws and presents it. When
// nothing is invalid, a window on screen is simply marked as drawn. The argument has no effect.
// True means that the update was looked after, which includes the case where a locked window only
// noted the area for later.
bool UWindow::updateNow(bool)
{
    if (!platformWindow) return false;
    Platform::Display& display = UPlatformDisplay::get();
    const Platform::UpdateRegion* region = display.getUpdateRegion(platformWindow);
    if (region && !region->isEmpty() && shownOnScreen)
    {
        // Bounds and pieces are copied out of the region, because validating the window below
        // empties the region they come from.
        Platform::PixelRect bounds = region->getBounds();
        std::vector<Platform::PixelRect> rects = region->getRects();
        Veltraxon::Rect area(bounds.x, bounds.y, bounds.x + bounds.width, bounds.y + bounds.height);
        // Something changed on screen: what follows it (a meter, a running
        // display) is looked at a busy period apart again.
        UCarbonEventHandler::noteActivity();
        // The display exposes a window as long as its region is invalid, so a
        // locked window takes the area over and asks for it again on unlock.
        display.validate(platformWindow, bounds);
        // The first draw after show lifts the lock show set.
        if (firstDrawPending)
        {
            firstDrawPending = false;
            setStateBits(kUpdateLocked, false);
        }
        // A locked window collects what it would have drawn in one growing rectangle.
        // setUpdateLocked hands that rectangle back to the display when the lock goes.
        if (isUpdateLocked())
        {
            if (lockedArea.isEmpty())
                lockedArea = area;
            else
                lockedArea.join(area);
            return true;
        }
        if (!lockedArea.isEmpty())
        {
            // What was collected under a lock joins the new area, and the list of pieces no longer
            // describes the result. Clearing it sends the update down the branch that draws the
            // bounds at once.
            area.join(lockedArea);
            bounds = pixelRect(area);
            lockedArea = URect();
            rects.clear();
        }
        // A few small pieces are drawn and copied out one by one; many, or
        // pieces that cover most of their bounds, as the bounds at once.
        int64_t covered = 0;
        // Counted in 64 bits, since width times height added over many pieces can exceed 32. Two
        // pieces of 100 by 100 in bounds of 1000 by 1000 cover 20000; twice that is below 1000000,
        // so they are drawn apart. Two halves of the same bounds cover it all and are drawn as
        // one.
        for (const Platform::PixelRect& r : rects)
            covered += int64_t(r.width) * r.height;
        if (rects.size() > 1 && rects.size() <= kMostPiecesDrawnApart &&
            covered * 2 < int64_t(bounds.width) * bounds.height)
        {
            for (const Platform::PixelRect& r : rects)
            {
                drawArea(Veltraxon::Rect(r.x, r.y, r.x + r.width, r.y + r.height));
                display.present(platformWindow, r);
            }
        }
        else
        {
            drawArea(area);
            display.present(platformWindow, bounds);
        }
    }
    else if (shownOnScreen)
        state |= kDrawn;
    // Left lies right of right and top below bottom, so the remembered clip matches no real
    // rectangle and the next clip is not mistaken for the one already set.
    stateCache.clipRect = URect(30000, 30000, -30000, -30000);
    return true;
}

// A locked window draws nothing and returns false; its region stays invalid with the display until
// a later update takes it up.
bool UWindow::drawNow(bool force)
{
    if (!platformWindow) return false;
    if (isUpdateLocked()) return false;
    return updateNow(force);
}

bool UWindow::drawContent(const Veltraxon::Rect& area)
{
    state |= kDrawn;
    drawBackground(area);
    return draw(area);
}

bool UWindow::drawBackground(const Veltraxon::Rect& area)
{
    if (!platformWindow || (style & kTransparentBackground)) return false;
    UDrawPort port(this);
    port.eraseRect(area);
    return true;
}

// Unlocking does not draw by itself: the area collected meanwhile is made invalid again and drawn
// with the next update. It also cancels a pending first draw, since the lock that draw was to lift
// is gone.
void UWindow::setUpdateLocked(bool locked)
{
    setStateBits(kUpdateLocked, locked);
    if (!locked) firstDrawPending = false;
    if (locked || lockedArea.isEmpty()) return;
    invalidRect(lockedArea);
    lockedArea = URect();
}

// For views that draw outside an update, for instance while the mouse is tracked. Inside one,
// updateNow presents the whole piece after drawing it.
void UWindow::presentDrawn(const Veltraxon::Rect& r)
{
    if (!shownOnScreen || !updateArea.isEmpty() || r.isEmpty()) return;
    UPlatformDisplay::get().present(platformWindow, pixelRect(r));
}

// Moves the pixels within r by delta, using only those that lie in r both before and after. For r
// 0 0 100 200 and a delta of 0, -20, the source is 0 20 100 200, which lands on 0 0 100 180 and is
// presented. The uncovered strip from 180 to 200 is not drawn here. A shift as large as r leaves
// nothing to copy.
void UWindow::scrollPixels(const Veltraxon::Rect& r, const Veltraxon::Point& delta)
{
    Platform::Surface* buffer = getBackBuffer();
    if (!buffer) return;
    Veltraxon::Rect source = r;
    source.offset(-delta.x, -delta.y);
    if (!source.bound(r)) return;
    buffer->copyArea(pixelRect(source), delta.x, delta.y);
    source.offset(delta);
    if (shownOnScreen) UPlatformDisplay::get().present(platformWindow, pixelRect(source));
}

// One view per host: registering a host again replaces its view, and a host of 0 or a null view
// just removes the entry. The view is not referenced, so it must be unregistered before it goes.
// handleEvent uses the pairs to give the focus to the view whose embedded window took the
// keyboard.
void UWindow::registerEmbedHost(uint64 host, UView* view)
{
    unregisterEmbedHost(host);
    if (host && view) embedHosts.emplace_back(host, view);
}

void UWindow::unregisterEmbedHost(uint64 host)
{
    for (auto it = embedHosts.begin(); it != embedHosts.end(); ++it)
        if (it->first == host)
        {
            embedHosts.erase(it);
            return;
        }
}

// Entry point for one platform event of this window. Events that can end the window (drop,
// pointer, state change) hold a reference while they are handled, and isDisposed is asked before
// the window is used again.
void UWindow::handleEvent(const Platform::DisplayEvent& event)
{
    switch (event.kind)
    {
    case Platform::DisplayEventKind::kExpose:
        updateNow(false);
        break;
    case Platform::DisplayEventKind::kDragEnter:
    case Platform::DisplayEventKind::kDragMove:
    {
        UDragEvents::handlePlatformEvent(this, event);
        // A drag resting over a scroll view keeps it scrolling.
        dragPoint = UPoint(frame.left + event.x, frame.top + event.y);
        Veltraxon::Point where(event.x, event.y);
        UView* under = findViewAt(where, true);
        const bool overScroller = under && (under->isA("UScrollView") || under->findScrollView());
        // The timer repeats while the pointer rests over a scroll view; notify recognises it and
        // reports dragPoint again, so scrolling goes on without new drag events. The point is kept
        // in screen coordinates, hence the frame's corner added above.
        if (overScroller && !dragTimer)
            dragTimer = new UTimer(this, 0, 10);
        else if (!overScroller)
            stopDragTimer();
        break;
    }
    case Platform::DisplayEventKind::kDragLeave:
        stopDragTimer();
        UDragEvents::handlePlatformEvent(this, event);
        break;
    case Platform::DisplayEventKind::kDrop:
    {
        stopDragTimer();
        retain();
        UDragPack* pack = UDragPack::getCurrent();
        // Settled before the drop is handled, because the current pack may be gone afterwards.
        const bool ours = pack && pack->getWindow() == this;
        UDragEvents::handlePlatformEvent(this, event);
        // A drop that did something brings its window to the front.
        if (ours && UDragEvents::getLastDropResult() != 0 && !isDisposed()) bringToFront();
        release();
        break;
    }
    case Platform::DisplayEventKind::kConfigure:
    {
        // Records wait in the queue behind later changes (our own next
        // frame, the server's late answers to earlier ones): the display's
        // frame is the current one, the record's may be stale.
        const Platform::PixelRect f = UPlatformDisplay::get().getFrame(platformWindow);
        // Calls the base class directly. The window's own setFrameRect would send the frame back
        // to the platform, which is where it has just come from.
        if (f.width > 0 && f.height > 0)
            UView::setFrameRect(Veltraxon::Rect(f.x, f.y, f.x + f.width, f.y + f.height), false);
        break;
    }
    case Platform::DisplayEventKind::kCloseRequest:
    {
        // The window manager's close box: the close that asks first; a
        // refusal keeps the window. Deferred, so the window does not go
        // under its own event handling.
        deferClose(this);
        break;
    }
    case Platform::DisplayEventKind::kMotion:
    case Platform::DisplayEventKind::kButtonPress:
    case Platform::DisplayEventKind::kButtonRelease:
        deliverPointer(event);
        break;
    case Platform::DisplayEventKind::kFocusIn:
        if (!isActive() && !isDisposed()) activate();
        break;
    case Platform::DisplayEventKind::kFocusOut:
        if (isActive()) deactivate();
        break;
    case Platform::DisplayEventKind::kEmbeddedFocus:
        for (const auto& [host, view] : embedHosts)
            if (host == event.embedHost)
            {
                if (!hasFocus(view))
                {
                    setFocus(nullptr);
                    setFocus(view);
                }
                if (!isActive() && !isDisposed()) activate();
                break;
            }
        break;
    case Platform::DisplayEventKind::kStateChange:
        handleStateChange(event.state);
        break;
    case Platform::DisplayEventKind::kWheel:
        handleWheel(event);
        break;
    case Platform::DisplayEventKind::kKeyPress:
    case Platform::DisplayEventKind::kKeyRelease:
        handleKey(event, event.kind == Platform::DisplayEventKind::kKeyPress);
        break;
    default:
        break;
    }
}

// Keeps one view of the whole process as the view under the mouse and sends enter, move and leave
// as that changes. The old view is left first, then the new one is recorded, then entered, so a
// handler called on entry already finds itself recorded. Each view gets the point in its own
// coordinates.
void UWindow::trackMouse(const Veltraxon::Point& where)
{
    UController& controller = UController::instance();
    UView* under = findViewAt(where, true);
    // This view may belong to another window. In that case it is replaced without a leave call
    // from here.
    auto* previous = static_cast<UView*>(controller.getMouseView());
    auto local = [&where](UView* view)
    {
        Veltraxon::Point p = where;
        return view->fromWindowCoords(p);
    };
    if (under == previous)
    {
        if (under) under->onMouseMove(local(under));
        return;
    }
    if (previous && previous->getWindow() == this) previous->onMouseLeave(local(previous));
    controller.setMouseView(under);
    if (under) under->onMouseEnter(local(under));
}

void UWindow::handleWheel(const Platform::DisplayEvent& event)
{
    mousePosition = UPoint(event.x, event.y);
    UController::instance().setModifiers(static_cast<int32>(
        UCarbonEventHandler::toToolkitModifiers(Platform::toPlatformModifiers(event.modifiers))));
    Veltraxon::Point where(event.x, event.y);
    fromWindowCoords(where);
    UController& controller = UController::instance();
    // While a pop-up of another window is open the wheel does nothing here.
    if (UPopupWindow* popup = UPopupWindow::getOpenPopup(); popup && popup != this) return;
    // One message per axis that moved; horizontal movement goes negated.
    for (int axis = 0; axis < 2; ++axis)
    {
        // Example: an event with wheelX 3 and wheelY 0 sends a single message with Distance -3 and
        // Axis 2. An event with movement on both axes sends two, the vertical one first.
        const int32 delta = axis == 0 ? event.wheelY : -event.wheelX;
        if (delta == 0) continue;
        FMessage message("Wheel");
        message.setInt("Distance", delta);
        message.setInt("Axis", axis == 1 ? 2 : 1);
        // The text being edited first.
        if (auto* editor = static_cast<UView*>(controller.getActiveTextEditor());
            editor && editor->notify(message))
            continue;
        CmArray under; // outermost first
        collectViewsAt(where, under, true);
        std::vector<UView*> views;
        for (int32 i = under.count() - 1; i >= 0; --i)
            views.push_back(static_cast<UView*>(under.at(i)));
        // Sideways: the innermost scroll view before the views inside it.
        if (axis == 1)
        {
            auto scroller =
                std::find_if(views.begin(), views.end(), [](UView* v) { return v->isA("UScrollView"); });
            if (scroller != views.end() && (*scroller)->notify(message)) continue;
        }
        // From the innermost view outwards until one takes the message, so a list inside a scroll
        // view gets the wheel before the scroll view around it.
        for (UView* view : views)
            if (view->notify(message)) break;
    }
}

// Brings the window in line with what the platform reports, whether the program or the window
// manager asked for it. When the bits already agree nothing happens, which is how the later record
// of a change made by zoom passes without effect.
void UWindow::handleStateChange(uint32 platformState)
{
    const bool iconic = (platformState & Platform::DisplayEvent::kIconified) != 0;
    const bool maximized = (platformState & Platform::DisplayEvent::kMaximized) != 0;
    Platform::Display& display = UPlatformDisplay::get();
    // The controller is asked and told several things below and may close the window while
    // answering.
    retain();
    if (iconic != hasState(kMinimized))
    {
        bool refused = false;
        // collapseRequested marks a change that collapse itself asked for; the controller is not
        // asked about that again. An answer of 1 refuses the window manager's minimize, and the
        // platform window is then restored.
        if (iconic && !collapseRequested)
        {
            // The window manager's own minimize: the controller may keep the window.
            FMessage message("MsgWindowWillMinimize");
            attachWindowTo(message, this);
            refused = sendToController(message) == 1;
        }
        collapseRequested = false;
        if (refused)
            display.iconifyWindow(platformWindow, false);
        else
            onCollapsed(iconic);
    }
    // While iconified the maximized bit is left unread, so a window that was maximized before it
    // was minimized is not reported as zoomed until it comes back.
    if (!iconic && maximized != hasState(kZoomed) && !isDisposed())
    {
        if (maximized)
        {
            FMessage message("MsgWindowWillMaximize");
            attachWindowTo(message, this);
            if (sendToController(message) == 1)
                display.maximizeWindow(platformWindow, false);
            else
            {
                // This is the rectangle zoom returns to when the window is restored through the
                // program.
                userRect = frame;
                onZoomed(true);
            }
        }
        else
            onZoomed(false);
    }
    release();
}

// Records the state of the mouse with the controller first, since handlers read it from there,
// then passes the event to the skin's handlers and after them to the window. Events give positions
// within the window; the controller keeps screen positions, so the frame's corner is added.
bool UWindow::deliverPointer(const Platform::DisplayEvent& event)
{
    bool handled = false;
    mousePosition = UPoint(event.x, event.y);
    UController& controller = UController::instance();
    controller.setMousePosition(frame.left + event.x, frame.top + event.y);
    const int32 modifiers = static_cast<int32>(
        UCarbonEventHandler::toToolkitModifiers(Platform::toPlatformModifiers(event.modifiers)));
    controller.setModifiers(modifiers);
    const int32 buttons = UController::clickButtonsFor(event.button, modifiers);
    Veltraxon::Point where(event.x, event.y);
    fromWindowCoords(where);
    if (event.kind == Platform::DisplayEventKind::kButtonPress)
    {
        controller.setMouseButtons(controller.getMouseButtons() | buttons);
        controller.setClickButtons(buttons);
        controller.setClickPosition(frame.left + event.x, frame.top + event.y);
        UCarbonEventHandler::setPressTime(event.time);
        UCarbonEventHandler::hideToolTip();
        // Swallowed under a modal or exclusive window; an inactive
        // window is selected first.
        retain();
        if (UInputRouting::takeMouseDown(this))
        {
            // The skin's mouse handlers first: a control's press may
            // track the mouse until the release. The press is one user
            // action however long it tracks.
            UController::ActionScope action;
            UIEventCollection::instance().mouseDown(this, where);
            // The skin's handlers may have closed the window. The reference keeps the object in
            // memory, but a disposed window must not get the press.
            if (!isDisposed()) handled = onMouseDown(where);
        }
        else
            handled = true; // swallowed
        UCarbonEventHandler::setPressTime(0);
        release();
    }
    else if (event.kind == Platform::DisplayEventKind::kButtonRelease)
    {
        controller.setMouseButtons(controller.getMouseButtons() & ~buttons);
        if (UInputRouting::takeMouseUp(this))
        {
            retain();
            UIEventCollection::instance().mouseUp(this, where);
            if (!isDisposed()) handled = onMouseUp(where);
            release();
        }
        else
            handled = true;
    }
    else
    {
        retain();
        UIEventCollection::instance().mouseMoved(this, where);
        // onMouseMove answers true while the window is being dragged by its content. Enter and
        // leave calls are held back then, as the views move along with the pointer.
        if (!isDisposed() && !onMouseMove(where)) trackMouse(where);
        handled = true;
        if (!isDisposed() && controller.areToolTipsEnabled())
            UCarbonEventHandler::trackToolTip(this, Veltraxon::Point(event.x, event.y));
        release();
    }
    return handled;
}

void UWindow::handleKey(const Platform::DisplayEvent& event, bool down)
{
    UKeyCode key;
    UCarbonEventHandler::keyFromEvent(event, key);
    // A modifier alone is a key of its own, with the modifiers it leaves.
    uint8 bit = 0;
    // Pressing adds the key's own bit and releasing removes it: with modifiers 1 and a bit of 2,
    // the press is sent with 3, and a release reported with 3 is sent with 1.
    if (const uint8 modifierKey = UCarbonEventHandler::modifierKeyFor(event.keysym, bit))
        key = UKeyCode(0, modifierKey,
                       static_cast<uint8>(down ? (key.modifiers | bit) : (key.modifiers & ~bit)));
    deliverKey(key, down);
}

// Offers a key in a fixed order and returns true at the first taker: hooks, the block by a modal
// window, command keys in the menus, the focus view and its parents, plain keys in the menus,
// navigation, and last virtual keys in the menus. Text fields thus get plain characters before a
// menu command of the same key can.
bool UWindow::deliverKey(const UKeyCode& key, bool down)
{
    UController& controller = UController::instance();
    controller.setModifiers(key.modifiers);
    if (UInputRouting::dispatchKeyToHooks(key, down)) return true;
    // Swallowed under a modal or exclusive window: consumed.
    if (!UInputRouting::takeKey(this)) return true;
    // Command keys are the menus' key equivalents first: a window with a bar
    // of its own answers its keys before the application's bar, whose
    // entries of the same keys stand for other commands.
    if (down && key.character && (key.modifiers & UKeyCode::kCommand))
    {
        if (menuBar && menuBar->handleKeyEquivalent(key)) return true;
        IGuiApplication* application = IGuiApplication::current();
        UMenuBar* bar = UController::instance().getMenuBar();
        // With an application object the key goes to it alone; the controller's menu bar is asked
        // only when there is none.
        if (application ? application->handleMenuKey(key) : bar && bar->handleKeyEquivalent(key)) return true;
    }
    auto* focus = static_cast<UView*>(controller.getFocusView());
    if (focus && focus->getWindow() == this)
    {
        for (UView* view = focus; view; view = view->getParent())
            if (down ? view->onKeyDown(key) : view->onKeyUp(key)) return true;
    }
    else if (down ? onKeyDown(key) : onKeyUp(key))
        return true; // no focus view: the window's own keys (close, help)
    // A plain key no view took may be a key command ("1" shows the mixer).
    if (down && key.character && !(key.modifiers & UKeyCode::kCommand))
        if (IGuiApplication* application = IGuiApplication::current();
            application && application->handleMenuKey(key))
            return true;
    // Releases end here, as the remaining steps act on a press. Without this a Tab or a menu key
    // would work twice.
    if (!down) return false;
    if (UInputRouting::handleNavigationKey(key, this)) return true;
    // So is a virtual key nobody took (the pad keys, Space, Del with Ctrl;
    // keys with a character were asked above): the window's own bar, then
    // the application's menus and its key commands.
    if (key.character) return false;
    if (menuBar && menuBar->handleKeyEquivalent(key)) return true;
    IGuiApplication* application = IGuiApplication::current();
    return application && application->handleMenuKey(key);
}

// A view of another window is ignored. Passing null drops the focus only if it lies in this
// window, so one window cannot take the keyboard away from a view in another.
void UWindow::setFocus(UView* view)
{
    UController& controller = UController::instance();
    if (view)
    {
        if (view->getWindow() == this) controller.setFocusView(view);
        return;
    }
    if (auto* focus = static_cast<UView*>(controller.getFocusView()); focus && focus->getWindow() == this)
        controller.setFocusView(nullptr);
}

bool UWindow::hasFocus(UView* view) const
{
    return view && UController::instance().getFocusView() == view && view->getWindow() == this;
}

// Searches from the focused view in the given direction and starts again at the other end when
// nothing follows, so the focus goes round in a circle. If the focus is elsewhere, or on the
// window itself, it begins with the first or last view that can take it. False means that no view
// can.
bool UWindow::moveFocus(bool forward)
{
    auto* focus = static_cast<UView*>(UController::instance().getFocusView());
    UView* next = nullptr;
    if (focus && focus->getWindow() == this && focus != this)
        next = forward ? findDeepAfter(canTakeFocus, nullptr, focus)
                       : findDeepBefore(canTakeFocus, nullptr, focus);
    if (!next) next = forward ? findFirstFocusable() : findLastFocusable();
    if (!next) return false;
    UController::instance().setFocusView(next);
    noteFocus(next);
    return true;
}

void UWindow::noteFocus(UView* view)
{
    if (!view || !UDrawRecord::isOn()) return;
    UWindow* window = view->getWindow();
    Veltraxon::Point origin;
    if (!window || !view->getWindowOrigin(origin)) return;
    UDrawRecord::note("focus\t" + utf8Of(window->getTitle()) + "\t" + std::to_string(origin.x) + " " +
                      std::to_string(origin.y) + " " + std::to_string(origin.x + view->getWidth()) + " " +
                      std::to_string(origin.y + view->getHeight()) + "\t" + view->className() + "\t" +
                      utf8Of(view->getTitle()));
}

UWindow* UWindow::fromPlatformWindow(uint32 id)
{
    auto found = windowsByPlatform().find(id);
    return found == windowsByPlatform().end() ? nullptr : found->second;
}

// Returns false for a window this process does not have in its map, including one just destroyed
// whose events are still queued.
bool UWindow::dispatchEvent(const Platform::DisplayEvent& event)
{
    auto found = windowsByPlatform().find(event.window);
    if (found == windowsByPlatform().end())
    {
        // A release whose window has gone still ends the press: held
        // buttons would stop every idle work that waits for them.
        if (event.kind == Platform::DisplayEventKind::kButtonRelease)
        {
            UController& controller = UController::instance();
            const int32 modifiers = static_cast<int32>(
                UCarbonEventHandler::toToolkitModifiers(Platform::toPlatformModifiers(event.modifiers)));
            controller.setMouseButtons(controller.getMouseButtons() &
                                       ~UController::clickButtonsFor(event.button, modifiers));
        }
        return false;
    }
    // The window may be destroyed within this call, so neither it nor the map entry is used
    // afterwards.
    found->second->handleEvent(event);
    return true;
}

void UWindow::setMenuBar(UMenuBar* bar)
{
    if (bar == menuBar) return;
    // The new bar is referenced before the old one is let go, and the old one is uninstalled
    // before the new one is installed, so two bars are not attached to the window at the same
    // time. Null just removes the bar, as the destructor does.
    if (bar) bar->retain();
    if (menuBar)
    {
        menuBar->uninstall();
        menuBar->releaseRef();
    }
    menuBar = bar;
    if (menuBar) menuBar->install(this);
}

// Besides the platform title, this updates the windows menu, tells the controller and marks the
// desktop as changed. createNativeWindow calls it with the title already set to repeat all of that
// for a new platform window.
void UWindow::setTitle(const char16* text)
{
    UView::setTitle(text);
    if (platformWindow)
    {
        // Cut at 65535 characters, as the platform title always was.
        const size_t length = std::min<size_t>(size_t(title.length()), 65535);
        std::string name;
        Platform::encodeText(Platform::TextEncoding::Utf8, title.text16(), length, name);
        UPlatformDisplay::get().setTitle(platformWindow, name);
    }
    if (listedInMenus) UMenuBar::windowRetitled(this);
    FMessage message("MsgWindowTitle");
    attachWindowTo(message, this);
    sendToController(message);
    if (UDesktop* desktop = UDesktop::getDesktop()) desktop->changed(1);
}

bool UWindow::hasTitle(const char16* text) const
{
    return title == text;
}

// ----- Interface ------------------------------------------------------------

tresult UWindow::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IWindow::iid))
    {
        // The interface is a member of the window, not an object of its own, so the reference
        // counted here is the window's and keeps both alive.
        addRef();
        *obj = static_cast<Veltraxon::IWindow*>(&windowInterface);
        return Veltraxon::kResultOk;
    }
    return UView::queryInterface(iid, obj);
}

// Compares addresses with the living windows and does not look into the pointer it is given. A
// null, a window already destroyed or another implementation of the interface therefore gives
// nullptr.
UWindow* UWindow::fromIWindow(Veltraxon::IWindow* window)
{
    for (UWindow* each : allWindows())
        if (&each->windowInterface == window) return each;
    return nullptr;
}

tresult UWindow::WindowInterface::attachToDesktop()
{
    window.attachToDesktop();
    return Veltraxon::kResultOk;
}

tresult UWindow::WindowInterface::setParentWindow(Veltraxon::IWindow* parent)
{
    UWindow* parentWindow = UWindow::fromIWindow(parent);
    if (!parentWindow) return Veltraxon::kResultFalse;
    parentWindow->addChildWindow(&window);
    return Veltraxon::kResultOk;
}

tresult UWindow::WindowInterface::setVisible(bool visible)
{
    return (visible ? window.show() : window.hide()) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

tresult UWindow::WindowInterface::setWindowState(int32 value)
{
    window.setWindowState(value);
    return Veltraxon::kResultOk;
}

tresult UWindow::WindowInterface::activate()
{
    // Goes further than UWindow::activate: a minimized window is brought back and the platform is
    // asked to raise it.
    window.bringToFront();
    return Veltraxon::kResultOk;
}

const char8* UWindow::WindowInterface::getTitleText()
{
    // The text is kept in a member so that the returned pointer stays valid after the call. It
    // holds until the title is asked for again through this interface or the window ends.
    titleText.clear();
    Platform::encodeText(Platform::TextEncoding::Utf8, window.getTitle().text16(),
                         size_t(window.getTitle().length()), titleText);
    return titleText.c_str();
}

tresult UWindow::WindowInterface::setTitle(const char16* text)
{
    window.setTitle(text);
    return Veltraxon::kResultOk;
}

tresult UWindow::WindowInterface::close()
{
    return window.close() ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

tresult UWindow::WindowInterface::redraw()
{
    window.drawNow(true);
    return Veltraxon::kResultOk;
}

tresult UWindow::WindowInterface::addCloseNotification(Veltraxon::ICloseWindowNotification* observer)
{
    window.addCloseNotification(observer);
    return Veltraxon::kResultOk;
}

tresult UWindow::WindowInterface::removeCloseNotification(Veltraxon::ICloseWindowNotification* observer)
{
    window.removeCloseNotification(observer);
    return Veltraxon::kResultOk;
}

Veltraxon::FUnknown* UWindow::WindowInterface::findControllerValue(const char8* name)
{
    return window.findControllerValue(name);
}

// ----- Controller -----------------------------------------------------------

void UWindow::setController(CmObject* newController)
{
    // A controller given as a plain object is only pointed to, without a reference, so it must
    // outlive the window or be replaced first. A controller given as an interface is referenced,
    // and that reference is dropped here.
    if (controllerInterface)
    {
        controllerInterface->release();
        controllerInterface = nullptr;
    }
    controller = newController == this ? nullptr : newController;
}

void UWindow::setController(IController* newController)
{
    if (newController == controllerInterface) return;
    if (controllerInterface) controllerInterface->release();
    controllerInterface = nullptr;
    controller = nullptr;
    if (!newController) return;
    // A window is never its own controller: its messages would come back.
    CmObject* object = CmObject::castFromUnknown(newController, "CmObject");
    if (object == this) return;
    newController->addRef();
    controllerInterface = newController;
    // Both members may now stand for the same controller. sendToController and notify ask the
    // interface first; the object is used where a class name is needed, and it is null for a
    // controller that is no CmObject.
    controller = object;
}

void UWindow::setFocusController(IController* focus)
{
    // Naming the window's main controller means that no special focus controller is wanted. The
    // previous one is told that it lost the focus before the new one, or else the main controller,
    // is told that it has it. No reference is taken, so a focus controller has to be reset here
    // before it goes.
    if (focus == controllerInterface) focus = nullptr;
    if (focus == focusController) return;
    if (focusController)
    {
        FMessage reset("ResetControllerFocus");
        focusController->handleMessage(&reset);
    }
    focusController = focus;
    if (IController* told = focusController ? focusController : controllerInterface)
    {
        FMessage set("SetControllerFocus");
        told->handleMessage(&set);
    }
}

namespace
{

// Whether a controller interface handled a message the window hands on
// (notify's answer). Interfaces answer with the answer codes (1 handled, -1
// refused, 0 not), except the plain FController, whose handleMessage answers
// a result code (kResultOk, 0, when it handled the message). So an FController
// is asked through dispatchMessage, and its answer left for the command
// manager as its handleMessage would leave it.
bool uwindowControllerHandled(IController* controller, FMessage& message)
{
    auto* own = dynamic_cast<FController*>(controller);
    if (!own) return controller->handleMessage(&message) != 0;
    const int32 result = own->dispatchMessage(message);
    if (result != 0 && !GCommandManager::hasAnswer(message)) GCommandManager::answer(message, result);
    return result != 0;
}

} // namespace

// An interface's answer is passed through unchanged: 1 handled, 0 not, -1 refused. A plain object
// can only say yes or no, so it has no way to give the -1 by which close is refused. With no
// controller the answer is 0.
int32 UWindow::sendToController(FMessage& message)
{
    if (controllerInterface) return controllerInterface->handleMessage(&message);
    if (controller) return controller->notify(message) ? 1 : 0;
    return 0;
}

CmObject* UWindow::findControllerValue(const char8* name)
{
    if (!controllerInterface || !name) return nullptr;
    CmObject* object = controllerInterface->queryValue(name);
    return object && object->isA("UValue") ? object : nullptr;
}

// Finds the single base view that fills a window, as in a dialog built around one. Such a view
// receives the keys and messages the window does not use and lends its class name to the settings.
// With a second view beside it the answer is null and the window acts for itself.
UView* UWindow::onlyBaseView() const
{
    if (countSubViews() != 1) return nullptr;
    UView* child = getFirstSubView();
    return child && child->isA("UBaseView") ? child : nullptr;
}

void UWindow::stopDragTimer()
{
    if (!dragTimer) return;
    UTimer* timer = dragTimer;
    // The member is cleared first, so a tick already under way no longer matches in notify, and
    // the receiver is taken off before the timer is destroyed.
    dragTimer = nullptr;
    timer->clearReceiver();
    UTimer::destroy(timer);
}

void UWindow::notifyMessage(const char8* name)
{
    FMessage message(name);
    notify(message);
}

// The window deals with its own messages first, then asks the focus controller, then the main
// controller. When there is a main controller its answer is final; the base view and the views
// below are asked only in a window without one.
bool UWindow::notify(FMessage& message)
{
    if (message.isMessage("Timer") && dragTimer && message.getObject("Timer") == dragTimer)
    {
        UDragEvents::within(this, dragPoint);
        return true;
    }
    if (message.isMessage("MenuSelect"))
    {
        CmObject* item = message.getObject("MenuItem");
        auto* entry = item && item->isA("UMenuItem") ? static_cast<UMenuItem*>(item) : nullptr;
        // Entries that stand for a window carry a negative tag and have that window as their
        // target. Other menu choices are not handled by the window.
        if (entry && entry->getTag() < 0 && entry->getTarget() == this)
        {
            bringToFront();
            return true;
        }
        return false;
    }
    if (message.isMessage("Activate"))
    {
        bringToFront();
        return true;
    }
    if (message.isMessage("closeWindow"))
    {
        close();
        return true;
    }
    if (message.isMessage("redrawWindow"))
    {
        drawNow(true);
        return true;
    }
    if (focusController && uwindowControllerHandled(focusController, message)) return true;
    if (controllerInterface) return uwindowControllerHandled(controllerInterface, message);
    if (controller) return sendToController(message) != 0;
    if (message.isMessage("ContextMenu")) return false;
    if (UView* base = onlyBaseView()) return base->notify(message);
    return UView::notify(message);
}

// ----- Activation -----------------------------------------------------------

bool UWindow::windowActivated(bool active)
{
    // Pop-ups and full-screen windows come and go without changing which window counts as active.
    // On deactivation the active window is cleared only if it is still this one, because the next
    // window may have announced itself already.
    if (!isA("UPopupWindow") && !isA("UFullScreenWindow") && !popupWindow)
    {
        if (active)
            UDesktop::setActiveWindow(this);
        else if (UDesktop::getActiveWindow() == this)
            UDesktop::setActiveWindow(nullptr);
    }
    FMessage message("MsgWindowOnActivate");
    message.setInt("State", active ? 1 : 0);
    sendToController(message);
    // A copy, since showing or hiding a child runs its controller, which may attach or detach
    // windows. Children with this style bit are on screen only as long as their parent is active.
    for (UWindow* child : std::vector<UWindow*>(attachedWindows))
        if (child->style & kFollowsParentActivation) active ? child->show() : child->hide();
    return UView::windowActivated(active);
}

void UWindow::activate()
{
    windowActivated(true);
    UController::instance().setCurrentWindow(this);
}

void UWindow::deactivate()
{
    windowActivated(false);
}

bool UWindow::isActive() const
{
    return UDesktop::getActiveWindow() == this;
}

void UWindow::bringToFront()
{
    // A window minimized without collapse box was hidden: show it again.
    if (hasState(kMinimized) && !(style & kCollapseBox)) collapse(false);
    // Covers a window with a collapse box: it is only marked as no longer minimized here, and the
    // platform brings it back when it is activated below.
    setStateBits(kMinimized, false);
    frontCount++;
    UDesktop::setActiveWindow(this);
    UController::instance().setCurrentWindow(this);
    // The window manager decides the keyboard focus; its answer comes as focus records.
    if (shownOnScreen) UPlatformDisplay::get().activateWindow(platformWindow);
}

bool UWindow::isFrontWindow()
{
    const int32 plane = UDesktop::getPlane(this);
    return plane >= 0 && UDesktop::getFrontWindow(plane) == this;
}

// ----- Closing --------------------------------------------------------------

void UWindow::setCloseOverride(bool on)
{
    gCloseOverride = on;
}

bool UWindow::isCloseOverride()
{
    return gCloseOverride;
}

// Two separate conditions: inside a modal loop nothing closes unless the override is set, and
// while a modal window is known only that window may close, override or not.
bool UWindow::canClose()
{
    UController& app = UController::instance();
    if (app.isInModalLoop() && !gCloseOverride) return false;
    if (app.getModalWindow() && app.getModalWindow() != this) return false;
    return true;
}

// Asks before it acts: false means that the window stays, because of a modal window, a controller
// answering -1 or a child that refused. Children closed before a refusing one remain closed. A
// window already disposed counts as closed.
bool UWindow::close()
{
    if (isDisposed()) return true;
    if (!canClose()) return false;
    if (controller || controllerInterface)
    {
        FMessage message("MsgCloseRequest");
        attachWindowTo(message, this);
        if (sendToController(message) == -1) return false;
    }
    while (!attachedWindows.empty())
    {
        UWindow* child = attachedWindows.front();
        if (!child->close()) return false;
        // The child agreed but is still attached, which happens when its dispose could not run.
        // Going on would ask the same child for ever.
        if (!attachedWindows.empty() && attachedWindows.front() == child) return false;
    }
    dispose();
    return true;
}

// Posts the close as a message that notify handles later, once the handler now running has
// returned. True says that there was a window to ask, not that it will close.
bool UWindow::deferClose(UWindow* window)
{
    if (!window) return false;
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(window, new FMessage("closeWindow"), true);
    return true;
}

// Takes the window down without asking. It runs once: the disposed bit is set at the start and
// stops a second call made by an observer, a child or a controller on the way. While show is
// running it does nothing.
void UWindow::dispose()
{
    if (hasState(kShowing) || isDisposed()) return;
    state |= kDisposed | kUpdateLocked;
    const bool wasShown = hasState(kWasShown);
    stopDragTimer(); // its receiver is this window
    // A drag over the window leaves it (when it is over this one), else the
    // current pack kept the window and the reference its entry took.
    UDragEvents::leave(this, UPoint(-30000, -30000));
    retain(); // until the end, whoever lets go on the way

    // An observer may unregister itself while it is told.
    for (size_t i = 0; i < closeObservers.size();)
    {
        // The index moves on only if the same observer still stands there. With A and B listed and
        // A removing itself while told, B slides to index 0 and is told next instead of being
        // skipped.
        Veltraxon::ICloseWindowNotification* observer = closeObservers[i];
        observer->windowClosed(&windowInterface);
        if (i < closeObservers.size() && closeObservers[i] == observer) ++i;
    }
    closeObservers.clear();

    // Done while the views and the frame are still in place, because their state is what gets
    // stored. A window that was never shown stores nothing and leaves earlier settings as they
    // are.
    if (wasShown) storeSettings();

    UWindow* parentWindow = host;
    if (parentWindow)
    {
        std::erase(parentWindow->attachedWindows, this);
        host = nullptr;
        if (parentWindow->listedInMenus && listedInMenus) UMenuBar::windowRetitled(parentWindow);
    }
    while (!attachedWindows.empty())
    {
        // Always takes the first child, because dispose removes a child from this list through its
        // host and an index would no longer fit.
        UWindow* child = attachedWindows.front();
        child->dispose();
        // A child that could not go (its show runs) is let go here.
        if (!attachedWindows.empty() && attachedWindows.front() == child)
        {
            attachedWindows.erase(attachedWindows.begin());
            child->host = nullptr;
            child->release();
        }
    }

    if (shownOnScreen) removed(nullptr);
    flags &= ~kVisible;
    UController& app = UController::instance();
    if (wasShown)
    {
        onFocusOut();
        if (auto* editor = static_cast<UView*>(app.getActiveTextEditor());
            editor && editor->getWindow() == this)
            app.setFocusView(nullptr);
    }
    // Any view of this window gives the keyboard back, not only a text
    // editor: a list that kept it (a pop-up's) would leave no view of a
    // later window the focus, since a list takes it only when none is held.
    if (auto* focus = static_cast<UView*>(app.getFocusView()); focus && focus->getWindow() == this)
        app.setFocusView(nullptr);
    // After the focus is given up, the controller also drops what it still remembers of this
    // window, so later mouse events do not reach views that are gone.
    app.forgetView(this);
    if (UDesktop::getActiveWindow() == this) UDesktop::setActiveWindow(nullptr);
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    if (shownOnScreen)
    {
        shownOnScreen = false;
        UPlatformDisplay::get().hideWindow(platformWindow);
    }
    if (listedInMenus)
    {
        // Cleared before the menu is told, so the destructor does not report the same window a
        // second time.
        listedInMenus = false;
        UMenuBar::windowGone(this);
    }
    // The reference the window system holds: the parent's or the desktop's.
    if (parentWindow)
        release();
    else
        UDesktop::removeWindow(this);
    // Gives back the reference taken at the start. The object may be destroyed by this line, so
    // nothing may follow it.
    release();
}

void UWindow::addCloseNotification(Veltraxon::ICloseWindowNotification* observer)
{
    // Observers are not referenced and duplicates are not filtered: one added twice has two
    // entries, and each removal takes away one. An observer that ends before the window has to
    // remove itself.
    if (observer) closeObservers.push_back(observer);
}

void UWindow::removeCloseNotification(Veltraxon::ICloseWindowNotification* observer)
{
    auto found = std::find(closeObservers.begin(), closeObservers.end(), observer);
    if (found != closeObservers.end()) closeObservers.erase(found);
}

// ----- Child windows --------------------------------------------------------

void UWindow::addChildWindow(UWindow* window)
{
    if (!window || window == this || window->host == this) return;
    if (std::find(attachedWindows.begin(), attachedWindows.end(), window) != attachedWindows.end()) return;
    if (UWindow* previous = window->host)
    {
        // The reference moves with the window.
        std::erase(previous->attachedWindows, window);
    }
    // No reference is taken: the one that exists for the window passes to the parent, which gives
    // it up in removeChildWindow or when the child is disposed. A window that already has a parent
    // moves over together with that reference.
    window->host = this;
    attachedWindows.push_back(window);
    if (UDesktop* desktop = UDesktop::getDesktop()) desktop->changed(1);
}

void UWindow::removeChildWindow(UWindow* window)
{
    auto found = std::find(attachedWindows.begin(), attachedWindows.end(), window);
    if (found == attachedWindows.end()) return;
    attachedWindows.erase(found);
    window->host = nullptr;
    if (UDesktop* desktop = UDesktop::getDesktop()) desktop->changed(1);
    // Comes last because it can destroy the window; by then neither side points to the other.
    window->release();
}

UWindow* UWindow::getAttachedWindow(int32 index) const
{
    if (index < 0 || index >= countAttachedWindows()) return nullptr;
    return attachedWindows[static_cast<size_t>(index)];
}

void UWindow::attachToDesktop()
{
    // A window belongs either to a parent or to the desktop, and is entered once. The reference
    // taken here is the desktop's and ends when dispose takes the window off it.
    if (host || UDesktop::getPlane(this) >= 0) return;
    retain();
    UDesktop::addWindow(this);
}

void UWindow::collectAll(std::vector<UWindow*>& out)
{
    out.insert(out.end(), allWindows().begin(), allWindows().end());
}

void UWindow::refresh(int32 mode)
{
    refreshes++;
    if (mode == 1) invalidate();
}

void UWindow::setSchemeColor(const char*)
{
    // Dialogs ask for their colour by name; the window keeps nothing.
}

// ----- Settings and stored attributes ---------------------------------------

void UWindow::setWindowName(const char8* name, int32 version)
{
    windowName.assign(name ? name : "");
    settingsVersion = version;
}

const Veltraxon::String& UWindow::getSettingsName()
{
    // The name is worked out once and then kept, so it does not change when a controller is set
    // later. A single base view of a class of its own gives its class name; a plain UBaseView
    // gives the controller's class name, or the window's without one; other windows use their own.
    if (!windowName.isEmpty()) return windowName;
    const char* name = className();
    if (UView* base = onlyBaseView())
    {
        name = base->className();
        if (std::strcmp(name, "UBaseView") == 0) name = controller ? controller->className() : className();
    }
    windowName.assign(name);
    return windowName;
}

FDefaults* UWindow::getSettingsGroup()
{
    std::string name;
    const Veltraxon::String& settingsName = getSettingsName();
    Platform::encodeText(Platform::TextEncoding::Utf8, settingsName.text16(), size_t(settingsName.length()),
                         name);
    return FDefaultPool::instance()->getDefaults(name.c_str(), settingsVersion, true);
}

void UWindow::applySettings()
{
    // The opacity mark is compared as a whole, so it counts only if every bit of it is set, while
    // one of the other three bits is enough to go on.
    if (!(style & (kStoreSize | kStoreLocation | kStoreSubviews)) &&
        (style & kOpacityStored) != kOpacityStored)
        return;
    FDefaults* group = getSettingsGroup();
    if (!group) return;
    // The size comes before the position, because setPosition judges by the current size whether
    // the window still lies within the work area. Values that were not stored leave the window as
    // it is, except the opacity, which becomes 1.
    if (style & kStoreSize)
        if (auto* size = static_cast<UPoint*>(group->getObject("Size", "UPoint"))) setSize(*size);
    if (style & kStoreLocation)
        if (auto* where = static_cast<UPoint*>(group->getObject("Location", "UPoint"))) setPosition(*where);
    if ((style & kOpacityStored) == kOpacityStored)
    {
        double value = 1.0;
        if (!group->getFloat("Opacity", value)) value = 1.0;
        setOpacity(static_cast<float>(value));
    }
    if ((style & kStoreSubviews) && countSubViews() > 0)
        if (auto* views = static_cast<FAttributes*>(group->getObject("Subviews", "FAttributes")))
            restoreViewState(*views);
}

void UWindow::storeSettings()
{
    // The message goes out even if the window stores nothing, since a controller or base view may
    // have data of its own to save. The base view is told only if the controller did not answer.
    FMessage message("Before Close");
    attachWindowTo(message, this);
    if (sendToController(message) == 0)
        if (UView* base = onlyBaseView()) base->notify(message);
    if (!(style & (kStoreSize | kStoreLocation | kStoreSubviews)) &&
        (style & kOpacityStored) != kOpacityStored)
        return;
    FDefaults* group = getSettingsGroup();
    if (!group) return;
    if (style & kStoreSize)
    {
        auto* size = new UPoint;
        getSize(*size);
        group->setObject("Size", size);
    }
    if (style & kStoreLocation)
    {
        auto* where = new UPoint;
        getPosition(*where);
        group->setObject("Location", where);
    }
    if ((style & kStoreSubviews) && countSubViews() > 0)
    {
        auto* views = new FAttributes;
        storeViewState(*views);
        group->setObject("Subviews", views);
    }
    if ((style & kOpacityStored) == kOpacityStored) group->setFloat("Opacity", double(opacity));
}

// Writes the window into a list for a stored layout, separate from the settings group. Minimized
// and Maximized are written only when they apply; restoreAttributes reads a missing entry as 0.
// The size is kept only for windows the user can resize.
bool UWindow::storeAttributes(FAttributes& list)
{
    UPoint where;
    getPosition(where);
    list.setObject("Position", new UPoint(where), 1);
    if (style & kResizable)
    {
        UPoint size;
        getSize(size);
        list.setObject("Size", new UPoint(size), 1);
    }
    if (hasState(kMinimized)) list.setInt("Minimized", 1);
    if (hasState(kZoomed)) list.setInt("Maximized", 1);
    if ((style & kOpacityStored) == kOpacityStored) list.setFloat("Opacity", double(opacity));
    if (style & kStoreSubviews) storeViewState(list);
    return true;
}

bool UWindow::restoreAttributes(FAttributes& list)
{
    int32 value = 0;
    // Zoom and collapse are settled first, as they decide what the frame stands for. A window that
    // is hidden and minimized or zoomed then keeps its place, because the stored position and size
    // would be those of another state.
    if (style & kZoomBox)
    {
        value = 0;
        list.getInt("Maximized", value);
        zoom(value != 0);
    }
    if (style & kCollapseBox)
    {
        value = 0;
        list.getInt("Minimized", value);
        collapse(value != 0);
    }
    if (isVisible() || !(state & (kMinimized | kZoomed)))
    {
        if (CmObject* where = list.getXmlObject("Position", "UPoint"))
            setPosition(*static_cast<UPoint*>(where));
        if (style & kResizable)
            if (CmObject* size = list.getXmlObject("Size", "UPoint")) setSize(*static_cast<UPoint*>(size));
    }
    if ((style & kOpacityStored) == kOpacityStored)
    {
        double opacityValue = 1.0;
        if (!list.getFloat("Opacity", opacityValue)) opacityValue = 1.0;
        setOpacity(static_cast<float>(opacityValue));
    }
    if (style & kStoreSubviews) restoreViewState(list);
    return true;
}

void UWindow::setOpacity(float value)
{
    opacity = sanitizedOpacity(value);
    if (platformWindow) applyPlatformHints();
}

void UWindow::setLiveResize(bool on)
{
    gLiveResize = on;
}

bool UWindow::isLiveResize()
{
    return gLiveResize;
}

void UWindow::setMoverDragging(bool on)
{
    gMoverDragging = on;
}

bool UWindow::isMoverDragging()
{
    return gMoverDragging;
}

void UWindow::setChildrenFollow(bool on)
{
    gChildrenFollow = on;
}

bool UWindow::isChildrenFollow()
{
    return gChildrenFollow;
}

void UWindow::setWindowState(int32 value)
{
    // 1 minimizes, 2 zooms and 0 undoes whichever of the two applies; other values are ignored.
    if (value == 1)
        collapse(true);
    else if (value == 2)
        zoom(true);
    else if (value == 0)
    {
        if (hasState(kZoomed)) zoom(false);
        if (hasState(kMinimized)) collapse(false);
    }
}

// ----- Native kind and hints ------------------------------------------------

UWindow::NativeKind UWindow::getNativeKind()
{
    // The first match wins, so the order counts: pop-ups before dialogs, and modal dialogs before
    // plain ones. A modal dialog without title bar is treated as a document window here, though
    // applyPlatformHints still marks it modal. The last test wants the exact class name, so a
    // derived class that none of the tests knows gets kNone and no platform window.
    if (popupWindow || isA("UPopupWindow") || isA("UToolTipWindow")) return NativeKind::kPopup;
    if (isA("UModalDialog")) return (style & kNoTitleBar) ? NativeKind::kDocument : NativeKind::kModalDialog;
    if (isA("UDocWindow") || isA("UDialog")) return NativeKind::kDocument;
    if (isA("UPanel")) return NativeKind::kPanel;
    // Plain windows of the older callers stand for documents.
    if (std::strcmp(className(), "UWindow") == 0) return NativeKind::kDocument;
    return NativeKind::kNone;
}

// To be called once the object is fully constructed, when its real class is known. It removes a
// platform window the class should not have, replaces one of the wrong kind, creates a missing
// one, and then sends hints and title. False means that the window has none.
bool UWindow::createNativeWindow()
{
    if (getNativeKind() == NativeKind::kNone)
    {
        if (platformWindow)
        {
            windowsByPlatform().erase(platformWindow);
            UPlatformDisplay::get().destroyWindow(platformWindow);
            platformWindow = 0;
        }
        return false;
    }
    // A window of the pop-up kind made through a base constructor got an
    // ordinary platform window: it must be placed by the program.
    const bool popupKind = getNativeKind() == NativeKind::kPopup;
    if (platformWindow && UPlatformDisplay::get().getOptions(platformWindow).popup != popupKind)
    {
        windowsByPlatform().erase(platformWindow);
        UPlatformDisplay::get().destroyWindow(platformWindow);
        platformWindow = 0;
    }
    if (!platformWindow) createPlatformWindow();
    if (!platformWindow) return false;
    applyPlatformHints();
    setTitle(title.text16());
    setIdealSize(idealRect);
    return true;
}

// Sends a complete set of hints computed from the current members, so it can be repeated after any
// change of style, limits or opacity. Without a platform window it does nothing, and creation
// makes up for it.
void UWindow::applyPlatformHints()
{
    if (!platformWindow) return;
    Platform::WindowHints hints;
    const NativeKind kind = getNativeKind();
    using Kind = Platform::WindowHints::Kind;
    hints.kind = kind == NativeKind::kModalDialog ? Kind::kDialog
                 : kind == NativeKind::kPanel     ? Kind::kUtility
                 : kind == NativeKind::kPopup     ? Kind::kPopup
                 : kind == NativeKind::kSplash    ? Kind::kSplash
                                                  : Kind::kNormal;
    const bool modal = isA("UModalDialog") && kind != NativeKind::kSplash;
    hints.modal = modal;
    // A panel floats above the documents as the desktop's planes keep it:
    // the window manager knows that only from a transient owner.
    if (modal || kind == NativeKind::kPopup || kind == NativeKind::kPanel)
    {
        // The parent window comes first, then whichever window is active; the window itself is
        // left out. An owner given to the pop-up constructor overrides both.
        UWindow* owner = host ? host : UDesktop::getActiveWindow();
        if (owner && owner != this) hints.transientFor = owner->getPlatformWindow();
        if (popupOwner) hints.transientFor = popupOwner;
    }
    hints.titleBar = !(style & kNoTitleBar);
    // A modal dialog gets neither close nor collapse box, whatever its style says.
    hints.closeBox = (style & kCloseBox) && !modal;
    hints.collapseBox = (style & kCollapseBox) && !modal;
    hints.zoomBox = (style & kZoomBox) != 0;
    hints.resizable = resizable;
    URect answer;
    getSizeAnswer(answer);
    hints.minWidth = answer.left;
    hints.minHeight = answer.top;
    hints.maxWidth = answer.right;
    hints.maxHeight = answer.bottom;
    hints.opacity = opacity;
    UPlatformDisplay::get().setHints(platformWindow, hints);
}

// ----- Update lock guard ----------------------------------------------------

UWindowUpdateLock::UWindowUpdateLock(UWindow* lockedWindow) : window(lockedWindow)
{
    if (!window) return;
    // The reference lets the guard outlive a close of the window within its scope. The former lock
    // state is remembered so that guards can be nested: an inner one puts the lock back, and only
    // the outermost draws.
    window->retain();
    previous = window->isUpdateLocked();
    window->setUpdateLocked(true);
}

UWindowUpdateLock::UWindowUpdateLock(UView* view, bool invalidate)
    : UWindowUpdateLock(view ? view->getWindow() : nullptr)
{
    // A window was found only if the view was not null, so the view can be used here.
    if (window && invalidate) view->invalidate();
}

UWindowUpdateLock::~UWindowUpdateLock()
{
    if (!window) return;
    window->setUpdateLocked(previous);
    // Draws everything that changed under the lock in one go, instead of waiting for the event
    // loop.
    if (!previous) window->drawNow(true);
    window->releaseRef();
}

// ----- Geometry -------------------------------------------------------------

void UWindow::getPosition(UPoint& out) const
{
    out = UPoint(frame.left, frame.top);
}

void UWindow::getSize(UPoint& out) const
{
    out = UPoint(frame.getWidth(), frame.getHeight());
}

// Moves the window but keeps it reachable. With a work area of 0 0 1000 800 and a window of 300 by
// 200, x 900 stays, as the window still overlaps the area inset by 50. At x 980 it does not, since
// 980 is beyond 950, so x becomes 700 and the window fits wholly. A negative x or y is always
// raised to the area's edge.
void UWindow::setPosition(const Veltraxon::Point& wanted)
{
    Veltraxon::Point where = wanted;
    if (platformWindow && !gMoverDragging)
    {
        const URect area = UDesktop::getWorkArea();
        const int32 width = frame.getWidth(), height = frame.getHeight();
        bool keep;
        // The frame of a minimized window says little about what is on screen, so only the corner
        // is tested.
        if (hasState(kMinimized))
            keep = area.pointInside(where);
        else
        {
            URect moved(where.x, where.y, where.x + width, where.y + height);
            URect inner = area;
            inner.inset(50, 50);
            keep = !inner.isEmpty() &&
                   std::max(moved.left, inner.left) < std::min(moved.right, inner.right) &&
                   std::max(moved.top, inner.top) < std::min(moved.bottom, inner.bottom);
        }
        if (!keep)
        {
            // Wholly inside: the area less the window's size holds the corner.
            where.x = std::min(where.x, area.right - width);
            where.y = std::min(where.y, area.bottom - height);
        }
        where.x = std::max(where.x, area.left);
        where.y = std::max(where.y, area.top);
    }
    URect moved = frame;
    moved.offset(where.x - frame.left, where.y - frame.top);
    setFrameRect(moved, false);
    // Called even if the frame did not change, so overlays and views that depend on the screen
    // position are brought up to date.
    parentMoved();
}

void UWindow::setSize(const Veltraxon::Point& wanted)
{
    if (!platformWindow) return;
    Veltraxon::Point size = wanted;
    // An upper limit of 0 means none. The lower limit is applied last and wins if the two
    // contradict each other.
    size.x = std::max(std::min(size.x, sizeLimits.right > 0 ? sizeLimits.right : size.x), sizeLimits.left);
    size.y = std::max(std::min(size.y, sizeLimits.bottom > 0 ? sizeLimits.bottom : size.y), sizeLimits.top);
    if (size.x == frame.getWidth() && size.y == frame.getHeight()) return;
    const URect area = UDesktop::getWorkArea();
    size.x = std::min(size.x, area.getWidth());
    size.y = std::min(size.y, area.getHeight());
    if (gNativeResize) return;
    if (hasState(kMinimized))
    {
        // A minimized window is not resized at once; onCollapsed applies this size when the window
        // comes back.
        pendingSize = UPoint(size.x, size.y);
        onSize(contentRect);
        return;
    }
    resizePlatformWindow(size);
}

void UWindow::resizePlatformWindow(const Veltraxon::Point& size)
{
    gNativeResize = true;
    URect sized(frame.left, frame.top, frame.left + size.x, frame.top + size.y);
    setFrameRect(sized, false);
    gNativeResize = false;
}

// Merges instead of replacing: a value of 0 or less keeps the earlier limit on that side. A
// resizable window whose given minimum and maximum are equal in both directions becomes fixed. A
// current size outside the new limits is corrected through setSize.
void UWindow::setSizeLimits(const Veltraxon::Rect& limits)
{
    if (limits.left > 0) sizeLimits.left = limits.left;
    if (limits.top > 0) sizeLimits.top = limits.top;
    if (limits.right > 0) sizeLimits.right = limits.right;
    if (limits.bottom > 0) sizeLimits.bottom = limits.bottom;
    if ((style & kResizable) && platformWindow)
        setResizable(!(limits.left == limits.right && limits.top == limits.bottom));
    applyPlatformHints();
    Veltraxon::Point size(frame.getWidth(), frame.getHeight());
    Veltraxon::Point clamped = size;
    // std::clamp requires the lower bound not to exceed the upper, so the upper one is raised to
    // the lower where needed.
    clamped.x = std::clamp(clamped.x, sizeLimits.left, std::max(sizeLimits.left, sizeLimits.right));
    clamped.y = std::clamp(clamped.y, sizeLimits.top, std::max(sizeLimits.top, sizeLimits.bottom));
    if (clamped.x != size.x || clamped.y != size.y) setSize(clamped);
}

// The limits as the window manager is to see them: at least 10 by 10, and a maximum no larger than
// the work area. With no maximum width set, neither maximum is touched.
void UWindow::getSizeAnswer(URect& out) const
{
    out = sizeLimits;
    out.left = std::max<int32>(out.left, 10);
    out.top = std::max<int32>(out.top, 10);
    if (out.right > 0)
    {
        const URect area = UDesktop::getWorkArea();
        if (!area.isEmpty())
        {
            out.right = std::min(out.right, area.getWidth());
            out.bottom = std::min(out.bottom, area.getHeight());
        }
    }
}

void UWindow::setResizable(bool on)
{
    resizable = on;
}

void UWindow::setIdealSize(const Veltraxon::Rect& ideal)
{
    idealRect = URect(ideal.left, ideal.top, ideal.right, ideal.bottom);
}

void UWindow::setIdealSizeToWorkArea()
{
    // With a work area of 0 0 1000 800 and a title bar of 20 this gives 2 22 997 797. The top
    // leaves room for the title bar, since the rectangle describes the content.
    URect area = UDesktop::getWorkArea();
    area.inset(2, 2);
    area.top += getTitleBarHeight();
    area.right -= 1;
    area.bottom -= 1;
    setIdealSize(area);
}

void UWindow::centerOnScreen()
{
    const URect area = UDesktop::getWorkArea();
    const int32 x = area.left + (area.getWidth() - frame.getWidth()) / 2;
    const int32 y = area.top + (area.getHeight() - frame.getHeight()) / 2;
    // A window larger than the work area gives a negative offset here; setPosition then puts its
    // top left corner at the area's corner, so the title stays in view.
    setPosition(Veltraxon::Point(x, y));
}

void UWindow::onSizeStart()
{
    FMessage message("MsgWindowSizeStart");
    sendToController(message);
}

void UWindow::onSizeEnd()
{
    FMessage message("MsgWindowSizeEnd");
    sendToController(message);
}

bool UWindow::onSize(const Veltraxon::Rect& oldContent)
{
    // The display may hold a newer frame than the one being applied: take
    // it before the single layout pass, so that the children move once, by
    // the whole change from the content they were laid out for. A nested
    // setFrameRect here would lay them out from a size they never had and
    // count the change twice.
    bool moved = false;
    if (platformWindow && !hasState(kMinimized))
    {
        const Platform::PixelRect native = UPlatformDisplay::get().getFrame(platformWindow);
        const URect bounds(native.x, native.y, native.x + native.width, native.y + native.height);
        if (native.height != 0 && bounds != frame)
        {
            // Has to be found out before the frame is replaced in the next line. The views are
            // told of the move only after the layout.
            moved = bounds.left != frame.left || bounds.top != frame.top;
            frame = bounds;
        }
    }
    URect size;
    updateSizeRect(size);
    // A change of size ends the edit in this window (only there: a dialog
    // placed while a field of another window edits leaves that field its
    // focus). A move alone keeps it: a window manager places a dialog after
    // its field took the focus, and the keys typed then are the user's.
    UController& app = UController::instance();
    if (auto* editor = static_cast<UView*>(app.getActiveTextEditor());
        editor && editor->getWindow() == this &&
        (size.getWidth() != oldContent.getWidth() || size.getHeight() != oldContent.getHeight()))
    {
        editor->onFocusOut();
        app.setFocusView(nullptr);
    }
    const bool wasLocked = isUpdateLocked();
    // Holds back drawing while the views are laid out one after another, so the window is drawn
    // once below, in its final state. If it was locked before, whoever locked it draws.
    setStateBits(kUpdateLocked, true);
    UView::onSize(oldContent);
    if (moved) parentMoved();
    setStateBits(kUpdateLocked, wasLocked);
    FMessage message("MsgWindowSized");
    attachWindowTo(message, this);
    message.setObject("OldSize",
                      new URect(oldContent.left, oldContent.top, oldContent.right, oldContent.bottom), 1);
    sendToController(message);
    if (!wasLocked) drawNow(true);
    return true;
}

// Adopts the display's frame through the base class, which does not send it back to the platform.
// A minimized window is left out, and a height of 0 means that the display has no usable frame
// yet.
void UWindow::updateFrameFromNative()
{
    if (!platformWindow || hasState(kMinimized)) return;
    const Platform::PixelRect native = UPlatformDisplay::get().getFrame(platformWindow);
    if (native.height == 0) return;
    const URect bounds(native.x, native.y, native.x + native.width, native.y + native.height);
    if (bounds != frame) UView::setFrameRect(bounds, false);
}

URect& UWindow::updateSizeRect(URect& out)
{
    return UView::updateSizeRect(out);
}

// ----- Minimize and zoom ----------------------------------------------------

void UWindow::collapse(bool minimize)
{
    // Windows with a collapse box are iconified by the platform; the others are hidden and shown
    // instead. If the platform has not carried out the request by the time it is asked, the method
    // returns with collapseRequested set, and handleStateChange finishes the job when the record
    // arrives.
    if (!platformWindow) return;
    if (hasState(kMinimized) == minimize) return;
    if (style & kCollapseBox)
    {
        if (isVisible())
        {
            Platform::Display& display = UPlatformDisplay::get();
            collapseRequested = minimize;
            display.iconifyWindow(platformWindow, minimize);
            // The state is what the platform reports: a window manager does it
            // later (a state record follows), none never.
            if (display.isIconified(platformWindow) != minimize) return;
            collapseRequested = false;
        }
    }
    else if (minimize)
        hide();
    else
    {
        // Cleared before show, because updateFrameFromNative and setPosition treat a minimized
        // window differently and would pass over its real frame.
        setStateBits(kMinimized, false);
        show();
    }
    onCollapsed(minimize);
}

// The common end of minimizing and restoring, reached from collapse or from a state record. It
// sets the bits, adopts the frame, applies a size asked for meanwhile, and then tells overlays and
// attached windows.
void UWindow::onCollapsed(bool minimized)
{
    if (minimized)
    {
        state |= kMinimized;
        const int32 plane = UDesktop::getPlane(this);
        if (plane >= 0 && UDesktop::getFrontWindow(plane) == this) UDesktop::sendToBack(this);
        setStateBits(kZoomed, false);
    }
    else
    {
        setStateBits(kMinimized, false);
        updateFrameFromNative();
        URect size;
        updateSizeRect(size);
        if (pendingSize.x > 0 && pendingSize.y > 0)
        {
            // Copied and cleared before use, so a size handler that runs within the resize does
            // not find it pending again.
            const UPoint pending = pendingSize;
            pendingSize = UPoint();
            resizePlatformWindow(pending);
        }
    }
    for (UWindow* overlay : std::vector<UWindow*>(overlayWindows))
        overlay->followOwner(minimized ? kOwnerCollapsed : kOwnerExpanded);
    // A window minimized by hiding stops here and leaves its attached windows alone.
    if (!isVisible() && minimized) return;
    for (UWindow* child : std::vector<UWindow*>(attachedWindows))
    {
        // On restoring, children without a collapse box come back in any case, since the user has
        // no icon to bring them back with. The others follow their parent only if gChildrenFollow
        // is set.
        if (!minimized && !(child->style & kCollapseBox))
            child->collapse(false);
        else if (gChildrenFollow)
            child->collapse(minimized);
    }
}

void UWindow::zoom(bool zoomed)
{
    if (!platformWindow || hasState(kZoomed) == zoomed) return;
    // A hidden window only notes the wish; show carries it out once the window is mapped.
    if (!isVisible())
    {
        setStateBits(kZoomed, zoomed);
        return;
    }
    if (!zoomed && hasState(kMinimized)) return;
    // Zoom toggles between the user's rectangle and the ideal one.
    if (zoomed)
    {
        // Taken before the frame changes, as it is what the window returns to. An ideal rectangle
        // that is empty is filled in from the work area and kept for the next time.
        userRect = frame;
        URect ideal = idealRect;
        if (ideal.isEmpty())
        {
            setIdealSizeToWorkArea();
            ideal = idealRect;
        }
        setFrameRect(ideal, false);
    }
    else if (!userRect.isEmpty())
        setFrameRect(userRect, false);
    UPlatformDisplay::get().maximizeWindow(platformWindow, zoomed);
    // Sets the state bit at once, so the platform's own record of the change later finds nothing
    // left to do.
    onZoomed(zoomed);
}

void UWindow::onZoomed(bool zoomed)
{
    if (zoomed)
    {
        state |= kZoomed;
        setStateBits(kMinimized, false);
    }
    else
        setStateBits(kZoomed, false);
    FMessage message("MsgWindowMaximized");
    attachWindowTo(message, this);
    message.setInt("state", zoomed ? 1 : 0);
    sendToController(message);
}

// Places windows in steps down and to the right of this one, the last in the list first. With this
// window at 100 100, the first goes to 112 124 and the next to 124 148. One that would pass the
// reduced area starts again near its left or top edge, each direction by itself. Without a list
// the attached windows are taken.
void UWindow::cascadeChildWindows(const std::vector<UWindow*>* list, const std::vector<UWindow*>* excluded)
{
    const std::vector<UWindow*> windows = list ? *list : attachedWindows;
    if (windows.empty()) return;
    URect area = UDesktop::getWorkArea();
    area.right -= 100;
    area.bottom -= 100;
    Veltraxon::Point where(frame.left, frame.top);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    {
        UWindow* window = *it;
        if (excluded && std::find(excluded->begin(), excluded->end(), window) != excluded->end()) continue;
        where.x += 12;
        where.y += 24;
        if (where.x + window->frame.getWidth() > area.right) where.x = area.left + 24;
        if (where.y + window->frame.getHeight() > area.bottom) where.y = area.top + 24;
        window->setPosition(where);
    }
}

// ----- Keys and clicks ------------------------------------------------------

bool UWindow::onKeyDown(const UKeyCode& key)
{
    constexpr uint8 kEscape = 6, kReturn = 4, kEnter = 19, kF1 = 40;
    // Only windows with a controller close by key, as it is asked first. An answer of 1 means that
    // it has dealt with the key itself and the window stays; otherwise the close is deferred, so
    // the window does not go within its own key handling.
    if ((style & kKeysClose) && (controller || controllerInterface) && key.modifiers == 0)
    {
        const char* name = key.virtualKey == kEscape                               ? "MsgCloseEscape"
                           : key.virtualKey == kReturn || key.virtualKey == kEnter ? "MsgCloseEnter"
                                                                                   : nullptr;
        if (name)
        {
            FMessage message(name);
            attachWindowTo(message, this);
            if (sendToController(message) != 1) deferClose(this);
            return true;
        }
    }
    if (key.virtualKey == kF1 && (key.modifiers == 0 || key.modifiers == 7) && UController::hasHelp() &&
        !helpTopic.isEmpty())
    {
        UController::openHelp(helpTopic.text16());
        return true;
    }
    if (UView* base = onlyBaseView()) return base->onKeyDown(key);
    return UView::onKeyDown(key);
}

bool UWindow::onKeyUp(const UKeyCode& key)
{
    if (UView* base = onlyBaseView()) return base->onKeyUp(key);
    return UView::onKeyUp(key);
}

bool UWindow::onMouseDown(const Veltraxon::Point& where)
{
    retain();
    UController& app = UController::instance();
    // Sets the mark that a press is being handled and returns the old value. A press can track the
    // mouse in a loop of its own, during which further events arrive; those find the mark set and
    // go unhandled.
    const bool wasInactive = app.setInactive(true);
    bool handled = false;
    // Presses on other windows are ignored while one is handled, except on
    // the processing window: the long operation runs inside its own press.
    if (!wasInactive || (app.getProcessingWindow() && app.getProcessingWindow() == this))
    {
        // A press anywhere outside the text being edited ends the edit, before the view under the
        // mouse gets the press and reads values that depend on it.
        if (auto* editor = static_cast<UView*>(app.getActiveTextEditor());
            editor && editor->getWindow() == this && findViewAt(where, true) != editor)
            app.setFocusView(nullptr);
        if (app.getClickButtons() != 4)
            handled = UView::onMouseDown(where);
        else
        {
            // The deepest view under the click; one on the way down that
            // takes right clicks (flag 0x8) gets it first.
            UView* deepest = findViewAt(where, true);
            if (!deepest) deepest = this;
            std::vector<UView*> path;
            // Collected from the clicked view upwards and put in front each time, so the path runs
            // from the outermost view to the clicked one. The window itself is not part of it.
            for (UView* view = deepest; view && view != this; view = view->getParent())
                path.insert(path.begin(), view);
            for (UView* view : path)
            {
                if (!(view->getFlags() & kTakesRightClick)) continue;
                Veltraxon::Point local = where;
                view->fromWindowCoords(local);
                if (view->onMouseDown(local))
                {
                    handled = true;
                    break;
                }
            }
            if (!handled)
            {
                FMessage message("RightMouseClick");
                attachWindowTo(message, this);
                message.setObject("MouseView", deepest, 0);
                Veltraxon::Point origin(0, 0);
                localToGlobal(origin);
                message.setObject("Position", new UPoint(origin), 1);
                handled = sendToController(message) == 1;
            }
            // Otherwise the views from the clicked one up offer their context
            // menus; a click no view made a menu of goes down the tree as any
            // other click.
            if (!handled && !isDisposed()) handled = ViewPopupContextMenu(deepest, true);
            if (!handled && !isDisposed()) handled = UView::onMouseDown(where);
        }
        // The old value is put back before the window mover is tried, so the mark covers only the
        // handling by the views. A press nobody took, with the button still down, may then drag
        // the whole window.
        app.setInactive(wasInactive);
        if (!handled && !isDisposed() && UTrackingPass::isMouseDown())
            if (UWindowMover* mover = UWindowMover::getMover()) handled = mover->handleMouseDown(this);
    }
    release();
    return handled;
}

// True means that the window is being dragged and the views get no enter or leave calls. If the
// button is already up although a move is still noted, the release did not arrive here; the move
// is ended and the event treated as an ordinary one.
bool UWindow::onMouseMove(const Veltraxon::Point&)
{
    UWindowMover* mover = UWindowMover::getMover();
    if (!(style & kMovableByContent) || !mover || !mover->isMoving()) return false;
    if (UController::instance().getMouseButtons() & 1)
    {
        mover->trackMove(this);
        return true;
    }
    mover->endMove(this);
    return false;
}

// Ends a drag by content before the views see the release, which they still get in any case.
bool UWindow::onMouseUp(const Veltraxon::Point& where)
{
    if (style & kMovableByContent)
        if (UWindowMover* mover = UWindowMover::getMover(); mover && mover->isMoving()) mover->endMove(this);
    return UView::onMouseUp(where);
}
