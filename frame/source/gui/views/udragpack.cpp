/*
 * Carries a drag from its start to the drop, whether it began here or in another program.
 * UDragEvents passes window events to the current pack, which finds the target view under the
 * pointer, asks whether it accepts and keeps the feedback in step. For a drag begun here doDrag
 * gives the display an offer and a tracker, and the tracker calls the same event functions; a
 * foreign drag comes in through handlePlatformEvent. The current pack is a file-level pointer, so
 * one drag runs at a time. Entering a window takes or creates a reference to the pack, and leaving
 * or dropping gives it up.
 */
#include "gui/views/udragpack.h"

#include "base/containers/cmlinkedlist.h"
#include "base/convert/uconverter.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/dropdata.h"
#include "platform/display/keytranslation.h"
#include "platform/files/fileops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace DropData = Platform::DropData;

namespace
{

// Borrowed, not retained: two of the constructors set it and the destructor clears it.
UDragPack* currentPack = nullptr;
// Read once, when a pack is built from a platform drag; a change during a drag does not affect
// that pack.
bool resolvePaths = false;

UDragPack::Runner& runner()
{
    // A local static is built at the first call, so it can be used no matter in which order the
    // program's statics are set up.
    static UDragPack::Runner installed;
    return installed;
}

UPoint controllerMouse()
{
    int32 h = 0, v = 0;
    UController::instance().getMousePosition(h, v);
    return UPoint(h, v);
}

UPoint toLocal(UView* view, const UPoint& global)
{
    Veltraxon::Point p(global.x, global.y);
    view->globalToLocal(p);
    return UPoint(p.x, p.y);
}

// The right and bottom edges are exclusive. A view with no visible part contains no point.
bool inside(UView* view, const UPoint& local)
{
    URect visible;
    if (!view->getVisibleRect(visible)) return false;
    return local.x >= visible.left && local.x < visible.right && local.y >= visible.top &&
           local.y < visible.bottom;
}

bool isInWindow(UView* view, UWindow* window)
{
    // The walk starts with the view itself, so the window counts as being in itself and can be a
    // target.
    for (UView* v = view; v; v = v->getParent())
        if (v == window) return true;
    return false;
}

CmObject* textObject(const std::string& utf8)
{
    // The bytes are read as UTF-8 and widened before they are wrapped. The caller gets the new
    // object's reference and releases it.
    Veltraxon::String text(utf8.c_str());
    text.toWideString(65001);
    return new CmString(text);
}

// The auto-scroller of the drags: the scroll view around the target moves
// while the mouse is held within 20 pixels of its edge or beyond it, paced by
// the scroll value. One drag runs at a time; a new pack resets it.
UScroller& dragScroller()
{
    static UScroller scroller(nullptr, 20);
    return scroller;
}

// True when the mouse asks the scroll view around the target to move.
bool autoScrollDue(UView* target, const UPoint& global)
{
    // Only works out whether a scroll is due; dragMoved carries it out. The view is set anew each
    // time because the target can change between two moves.
    UScroller& scroller = dragScroller();
    scroller.setView(target);
    const UPoint local = toLocal(target, global);
    const Veltraxon::Point mouse(local.x, local.y);
    return scroller.computeScroll(&mouse);
}

} // namespace

UDragPack::UDragPack(CmObject* object, UView* source, int32 options) : source(source)
{
    dragScroller().reset();
    if (options & 0x1) flags |= kConstrainInSource;
    if (options & 0x2) flags |= kConstrainInSource2;
    if (options & 0x4) flags |= kConstrainAlways;
    if (options & 0x8) flags |= kAlternateAllowed;
    int32 h = 0, v = 0;
    // The drag starts at the last mouse position the controller recorded. Without a source there
    // are no local coordinates to keep, so localStart is left alone.
    UController::instance().getLastMousePosition(h, v);
    startPoint = dragPoint = UPoint(h, v);
    if (source) localStart = toLocal(source, startPoint);
    currentPack = this;
    // The own drag must exist before the object is added, because add writes the offered flavours
    // into it.
    ownDrag = new UPlatformDrag;
    ownDrag->mouse = startPoint;
    platform = ownDrag;
    if (object) add(object);
}

UDragPack::UDragPack(const UPlatformDrag* drag) : platform(drag), flags(kForeign)
{
    // A pack for a given platform drag has no ownDrag. Therefore doDrag runs nothing for it
    // without a runner, and add only fills the package without offering anything.
    dragScroller().reset();
    currentPack = this;
    if (drag) dragPoint = startPoint = drag->mouse;
    readItems();
    if (::resolvePaths) UDataPackage::resolvePaths();
}

// A pack made this way does not become the current one, so the window events do not reach it.
UDragPack::UDragPack() : dragRect(0, 0, 0, 0) {}

UDragPack::~UDragPack()
{
    // Without this the target would go on sending notices to a pack that no longer exists.
    if (target) target->removeDependent(this);
    target = nullptr;
    delete feedback;
    delete ownDrag;
    // A newer pack may have taken the place already, and its pointer must survive the end of this
    // one.
    if (currentPack == this) currentPack = nullptr;
}

UDragPack* UDragPack::getCurrent()
{
    return currentPack;
}

void UDragPack::setResolvePaths(bool state)
{
    ::resolvePaths = state;
}

// A drag begun here already has its pack, which gets one more reference; otherwise a new pack is
// made and its first reference serves. Either is given back by dragLeft or drop.
UDragPack* UDragPack::enterPlatformDrag(const UPlatformDrag* drag, UWindow* window)
{
    UDragPack* pack = currentPack;
    if (pack)
        pack->retain();
    else
        pack = new UDragPack(drag);
    if (drag) pack->platform = drag;
    pack->window = window;
    if (drag) pack->lastModifiers = uint32(drag->modifiers);
    return pack;
}

QUIVRA_OPTIONAL_SEAM(uDragPackSetRunnerSeam, "UDragPack::setRunner", "frame_gui");

UDragPack::Runner UDragPack::setRunner(Runner newRunner)
{
    // The seam records whether a runner is in place; passing null turns it off again.
    uDragPackSetRunnerSeam.setInstalled(newRunner != nullptr);
    // The former runner is handed back, so that a caller can put it in place again.
    Runner before = std::move(runner());
    runner() = std::move(newRunner);
    return before;
}

namespace
{

// Our windows' side of a drag that the display runs.
class PackTracker : public Platform::DragTracker
{
public:
    explicit PackTracker(UDragPack& pack) : pack(pack) {}
    void moved(Platform::WindowId id, int32_t x, int32_t y, uint32_t modifiers) override
    {
        UWindow* window = UWindow::fromPlatformWindow(id);
        if (!window) return;
        const UPoint global = globalOf(window, x, y);
        // The position is set before any target is called, since findTarget reads the mouse back
        // from the controller.
        UController::instance().setMousePosition(global.x, global.y);
        // The drag loop holds the thread: the targets read the keys of the
        // motion from the controller.
        setControllerModifiers(modifiers);
        auto* drag = const_cast<UPlatformDrag*>(pack.getPlatformDrag());
        if (drag) drag->mouse = global;
        // The first motion in a window has no separate entry call here; a window differing from
        // the pack's stands for it.
        if (pack.getWindow() != window)
            UDragEvents::enter(window, drag);
        else
            UDragEvents::within(window, global);
    }
    void left(Platform::WindowId id) override
    {
        UWindow* window = UWindow::fromPlatformWindow(id);
        // Leaving brings no position along, so one far outside is passed to the target. A window
        // the pack is not in has nothing to leave.
        if (window && pack.getWindow() == window) UDragEvents::leave(window, UPoint(-30000, -30000));
    }
    bool canDrop() override { return pack.canDrop(); }
    int32_t dropped(Platform::WindowId id, int32_t x, int32_t y, uint32_t modifiers) override
    {
        UWindow* window = UWindow::fromPlatformWindow(id);
        if (!window) return 0;
        // The keys of the release: one pressed after the last motion counts,
        // one pressed after the button went up (the next shortcut, Ctrl+S
        // right after a move, on a busy program) does not, where asking the
        // server now would make the move a copy.
        setControllerModifiers(modifiers);
        return UDragEvents::drop(window, globalOf(window, x, y));
    }

private:
    // Two steps are needed: the display's modifiers become platform modifiers, and those become
    // the toolkit's.
    static void setControllerModifiers(uint32_t displayModifiers)
    {
        UController::instance().setModifiers(static_cast<int32>(
            UCarbonEventHandler::toToolkitModifiers(Platform::toPlatformModifiers(displayModifiers))));
    }
    static UPoint globalOf(UWindow* window, int32_t x, int32_t y)
    {
        // Turns a position within the window into a global one: frame corner (200, 100) and event
        // (15, 30) give (215, 130).
        const URect& frame = window->getFrameRect();
        return UPoint(frame.left + x, frame.top + y);
    }
    UDragPack& pack;
};

} // namespace

int32 UDragPack::doDrag()
{
    // An installed runner replaces the display's drag entirely; the result it reports is whatever
    // it left in the pack.
    if (runner())
    {
        runner()(*this);
        return dropResult;
    }
    // The display runs the drag: our own windows through the tracker, other
    // programs through their drag protocol.
    if (!ownDrag) return dropResult;
    Platform::DragOffer offer;
    std::string files;
    // The display asks for data by type and not by item, so the file lists of all items are joined
    // into one here. Two items with one path each give a single list of two.
    for (const std::vector<UDragFlavor>& item : ownDrag->items)
        for (const UDragFlavor& flavor : item)
        {
            if (flavor.type == DropData::kUriListType) files.append(flavor.data.begin(), flavor.data.end());
            // Each type is offered once per list however many items carry it. Flavours meant only
            // for the sender go into a separate list.
            std::vector<std::string>& list = flavor.senderOnly ? offer.privateTypes : offer.types;
            if (std::find(list.begin(), list.end(), flavor.type) == list.end()) list.push_back(flavor.type);
        }
    // The file list is copied into the function, but the pack is captured by pointer and must live
    // until runDrag returns.
    offer.data = [this, files](const std::string& type, std::vector<uint8_t>& out)
    {
        if (type == DropData::kUriListType)
        {
            out.assign(files.begin(), files.end());
            return !files.empty();
        }
        // Other types are produced only when a receiver asks, so no conversion is done for types
        // nobody takes.
        return sendFlavorData(type, out);
    };
    offer.image = dragImage.get();
    offer.imageOffsetX = imageOffset.x;
    offer.imageOffsetY = imageOffset.y;
    UWindow* from = source ? source->getWindow() : nullptr;
    PackTracker tracker(*this);
    int32_t result = 0;
    UPlatformDisplay::get().runDrag(from ? from->getPlatformWindow() : 0, offer, tracker, result);
    // The value is the one UDragPack::drop stored when the tracker reported the release over one
    // of our windows.
    return dropResult;
}

// Offering an object: a path as a file list, anything else as the
// sender-only object plus a promised type per file type it can be written in.
bool UDragPack::add(CmObject* object)
{
    if (!UDataPackage::add(object)) return false;
    // Without an own drag there is nothing to offer, and the object is simply kept in the package.
    if (!ownDrag) return true;
    std::vector<UDragFlavor> item;
    if (std::strcmp(object->className(), "FNPath") == 0)
    {
        std::string native;
        // A path that has no native form adds no flavour, but its item is still appended below.
        if (static_cast<FNPath*>(object)->toNative(native))
        {
            std::string list = DropData::writeUriList({native});
            item.push_back(
                {DropData::kUriListType, std::vector<uint8>(list.begin(), list.end()), false, false});
        }
    }
    else
    {
        item.push_back({DropData::kObjectType, {}, true, false});
        if (CmLinkedList* types = UConverter::instance()->getExportFileTypes(object))
        {
            for (int32 i = 0, n = types->count(); i < n; ++i)
            {
                uint32 code = static_cast<FFileType*>(types->at(i))->getMacType();
                // A promised type carries no bytes; sendFlavorData makes them on request. File
                // types whose code is 0 are left out.
                if (code) item.push_back({DropData::ownType(code), {}, false, true});
            }
            types->release();
        }
    }
    // One item is appended per object, even an empty one, which is why offerPathOfLast can take
    // the last item for the last object.
    ownDrag->items.push_back(std::move(item));
    return true;
}

// Adds a file list beside the flavours the last item already has. If it already has one, that
// stays and the answer is still true. The answer is false without an own drag, without items, or
// for a path with no native form.
bool UDragPack::offerPathOfLast(FPath* path)
{
    auto* file = dynamic_cast<FNPath*>(path);
    std::string native;
    if (!ownDrag || ownDrag->items.empty() || !file || !file->toNative(native)) return false;
    std::vector<UDragFlavor>& item = ownDrag->items.back();
    for (const UDragFlavor& flavor : item)
        if (flavor.type == DropData::kUriListType) return true;
    const std::string list = DropData::writeUriList({native});
    item.push_back({DropData::kUriListType, std::vector<uint8>(list.begin(), list.end()), false, false});
    return true;
}

void UDragPack::removeAll()
{
    UDataPackage::removeAll();
    // The offer is emptied with the package, so that no flavour remains for an object that is
    // gone.
    if (ownDrag) ownDrag->items.clear();
}

// Turns the type's name back into the code that add put into it and exports the object to memory
// in that format. When it returns false, `out` has not been touched.
bool UDragPack::sendFlavorData(const std::string& type, std::vector<uint8>& out)
{
    uint32 code = 0;
    CmObject* first = at(0);
    if (!first || !DropData::readOwnType(type, code)) return false;
    FMemoryStream stream;
    // The export call gets only the object and the stream, so the wanted format has to be set on
    // the stream beforehand.
    stream.setFileType(FFileType(code));
    if (!UConverter::instance()->exportObject(first, &stream)) return false;
    const auto* bytes = static_cast<const uint8*>(stream.getData());
    out.assign(bytes, bytes + stream.getSize());
    return true;
}

// Reading a foreign drag: each item's flavours in order until one gives
// paths; otherwise the last text.
void UDragPack::readItems()
{
    if (!platform) return;
    for (const std::vector<UDragFlavor>& item : platform->items)
    {
        bool gotPaths = false;
        std::string text;
        bool hasText = false;
        for (const UDragFlavor& flavor : item)
        {
            // Neither kind brings bytes with it that could be read here.
            if (flavor.senderOnly || flavor.promised) continue;
            if (flavor.type == DropData::kUriListType)
            {
                for (const std::string& native :
                     DropData::readUriList(flavor.data.data(), flavor.data.size()))
                {
                    Platform::ItemInfo info;
                    // The list does not say what a path is, so the file system is asked. If the
                    // query fails, the path is taken as a file.
                    bool folder = Platform::getItemInfo(native.c_str(), true, info, nullptr) &&
                                  info.kind == Platform::kItemFolder;
                    FNPath* path =
                        new FNPath(FNPath::fromNative(native, folder ? FPath::kFolder : FPath::kFile));
                    // The base class is called directly: the objects are received here, not
                    // offered.
                    UDataPackage::add(path);
                    path->release();
                    gotPaths = true;
                }
                // Once an item has given paths its remaining flavours are skipped. A list without
                // any path lets the loop go on to a text.
                if (gotPaths) break;
            }
            else if (flavor.type == DropData::kTextType || flavor.type == "text/plain;charset=utf-8")
            {
                text = DropData::readText(flavor.data.data(), flavor.data.size());
                hasText = true;
            }
        }
        if (!gotPaths && hasText)
        {
            CmObject* object = textObject(text);
            UDataPackage::add(object);
            object->release();
        }
    }
}

// Target and feedback.

void UDragPack::leaveTarget()
{
    // Only ends the dependency. The target hears nothing of it, so a caller that owes it an
    // onDragLeave must call that first.
    if (target) target->removeDependent(this);
    target = nullptr;
}

void UDragPack::setTarget(UView* view)
{
    // Setting the same view again must not drop and renew the dependency.
    if (view == target) return;
    leaveTarget();
    target = view;
    if (target) target->addDependent(this);
}

void UDragPack::setFeedback(IDragFeedback* newFeedback)
{
    // Takes ownership of the new feedback. If the old one was showing, the new one is shown in its
    // place; if there is no new one, the visible flag is cleared.
    const bool wasVisible = feedback && (flags & kFeedbackVisible);
    if (wasVisible) feedback->hide(this, target);
    delete feedback;
    feedback = newFeedback;
    if (wasVisible && feedback)
        feedback->show(this, target);
    else if (wasVisible)
        flags &= ~kFeedbackVisible;
}

void UDragPack::releaseFeedback()
{
    // Hiding needs the target, so this has to run before leaveTarget.
    if (feedback && (flags & kFeedbackVisible)) feedback->hide(this, target);
    delete feedback;
    feedback = nullptr;
}

void UDragPack::showFeedback()
{
    // The flag keeps show and hide paired: a second call in a row does nothing.
    if (!feedback || (flags & kFeedbackVisible)) return;
    feedback->show(this, target);
    flags |= kFeedbackVisible;
}

void UDragPack::hideFeedback()
{
    if (!feedback || !(flags & kFeedbackVisible)) return;
    feedback->hide(this, target);
    flags &= ~kFeedbackVisible;
}

void UDragPack::setDragImage(UBitmap* picture, const UPoint* offset)
{
    if (!ownDrag || !picture) return;
    dragImage = picture->createPlatformImage();
    // Without an offset the picture is placed so that the pointer keeps its spot in the dragged
    // rectangle. For a press at (50, 40) and a rectangle starting at (30, 35) the grab offset is
    // (20, 5) and the image offset (-20, -5). So setDragRect has to be called before this.
    imageOffset = offset ? *offset : UPoint(-grabOffset.x, -grabOffset.y);
}

void UDragPack::setDragRect(const URect& rect)
{
    dragRect = rect;
    grabOffset = UPoint(localStart.x - rect.left, localStart.y - rect.top);
}

void UDragPack::updateMousePosition()
{
    if (window)
    {
        Veltraxon::Point p;
        window->getMousePosition(p);
        dragPoint = UPoint(p.x, p.y);
    }
    else if (platform)
        dragPoint = platform->mouse;
}

void UDragPack::setModifierInterpreter(ModifierTest alternate, ModifierTest constrain)
{
    // An empty test brings back the built-in key, which is option for the first and command for
    // the second.
    alternateTest = std::move(alternate);
    constrainTest = std::move(constrain);
}

bool UDragPack::isOptionDrag(int32 modifiers) const
{
    // The permission from the constructor's options comes first; a test set by
    // setModifierInterpreter cannot override it.
    if (!(flags & kAlternateAllowed)) return false;
    return alternateTest ? alternateTest(modifiers) : (modifiers & UController::kOption) != 0;
}

bool UDragPack::isCommandDrag(int32 modifiers) const
{
    return constrainTest ? constrainTest(modifiers) : (modifiers & UController::kCommand) != 0;
}

void UDragPack::findTarget(UView* view, const UPoint& local)
{
    // A disabled view also shuts out everything inside it, since its children are not searched.
    if (!view || !view->isEnabled()) return;
    if (inside(view, local))
    {
        // The target is set before the view is asked, so that the view already finds itself as the
        // pack's target. A refusal takes it back below.
        setTarget(view);
        if (view->onDragEnter(Veltraxon::Point(local.x, local.y), this))
        {
            // Two answers are kept apart: onDragEnter makes the view the target, while onDragOver
            // decides whether a drop is possible at this point.
            if (view->onDragOver(Veltraxon::Point(local.x, local.y), this))
                flags |= kCanDrop;
            else
                flags &= ~kCanDrop;
            dragPoint = controllerMouse();
            if (!(flags & kOutlineDrawn) && (flags & kCanDrop) && feedback && !(flags & kFeedbackVisible))
            {
                feedback->show(this, target);
                flags |= kFeedbackVisible;
            }
            return;
        }
        leaveTarget();
    }
    // Reached when the view refused or the point lies outside it. The children are tried in
    // reverse order, each with the point in its own coordinates, until one has become the target.
    UView::ReversedWalk walk(view);
    for (UView* child = nullptr; !target && (child = walk.next());)
    {
        Veltraxon::Point p(local.x, local.y);
        child->parentToLocal(p);
        findTarget(child, UPoint(p.x, p.y));
    }
}

void UDragPack::constrain(UPoint& point)
{
    // Movement is constrained only while the drag is over the view it came from.
    if (!((flags & (kConstrainInSource | kConstrainInSource2)) && target == source && source)) return;
    const int32 modifiers = UController::instance().getModifiers();
    // With this flag the axis is chosen afresh on every movement. With the command key it is
    // chosen once and kept until the key is let go.
    if (flags & kConstrainAlways)
        flags &= ~(kHoldHorizontal | kHoldVertical);
    else if (!isCommandDrag(modifiers))
    {
        flags &= ~(kHoldHorizontal | kHoldVertical);
        return;
    }
    if (!(flags & (kHoldHorizontal | kHoldVertical)))
    {
        // The mouse of this movement, in the source's coordinates.
        UPoint m = toLocal(source, point);
        // The axis with the smaller travel is held. From start (100, 100) to (130, 110) the
        // vertical travel of 10 is less than 30, so y is held and the point becomes (130, 100).
        // Equal travel holds x.
        flags |=
            std::abs(localStart.y - m.y) < std::abs(localStart.x - m.x) ? kHoldVertical : kHoldHorizontal;
    }
    Veltraxon::Point start(localStart.x, localStart.y);
    source->localToGlobal(start);
    if (flags & kHoldVertical) point.y = start.y;
    if (flags & kHoldHorizontal) point.x = start.x;
}

void UDragPack::dragMoved(const UPoint& global)
{
    if (!window) return;
    UController::instance().getModifiers();
    if (target)
    {
        UPoint p = toLocal(target, global);
        // The present target stays as long as the pointer is inside it and it belongs to the
        // pack's window; no other view is searched for meanwhile.
        if (inside(target, p) && isInWindow(target, window))
        {
            UPoint point = global;
            constrain(point);
            UPoint local = toLocal(target, point);
            bool drop = target->onDragOver(Veltraxon::Point(local.x, local.y), this);
            flags = drop ? flags | kCanDrop : flags & ~kCanDrop;
            if (!drop)
                hideFeedback();
            else if (feedback && !(flags & kFeedbackVisible))
            {
                // The point has to be stored before showing, because a feedback reads it from the
                // pack, as UStandardDragFeedback::show does.
                dragPoint = point;
                showFeedback();
            }
            else if (feedback && !(point == dragPoint))
                feedback->move(this, target, point);
            dragPoint = point;
            // The feedback is hidden only around a scroll: hiding it at every
            // move would redraw all of it each time instead of what moved.
            if (!(target->getFlags() & UView::kNoDragAutoscroll) &&
                UController::instance().getMouseButtons() && target && autoScrollDue(target, global))
            {
                // Feedback drawn before the scroll would be moved along with the content, so it is
                // taken away first.
                const bool wasVisible = flags & kFeedbackVisible;
                hideFeedback();
                dragScroller().scroll();
                if (wasVisible && canDrop()) showFeedback();
                // Scrolling may change the answer, so the target is asked once more and the
                // feedback follows this second answer.
                bool again = target->onDragOver(Veltraxon::Point(local.x, local.y), this);
                flags = again ? flags | kCanDrop : flags & ~kCanDrop;
                if (!again)
                    hideFeedback();
                else
                    showFeedback();
            }
            return;
        }
        // The order matters: the target hears of the leave and the feedback is hidden while the
        // target is still set, and only then is it let go.
        target->onDragLeave(Veltraxon::Point(p.x, p.y), this);
        releaseFeedback();
        // With the axis flags cleared, a return to the source chooses the direction anew.
        flags &= ~(kCanDrop | kHoldHorizontal | kHoldVertical);
        leaveTarget();
    }
    // The same movement goes on to look for a new target, starting at the window.
    UPoint inWindow = toLocal(window, global);
    findTarget(window, inWindow);
}

void UDragPack::trackModifiers()
{
    // Needed because dragMoved moves the feedback only when the point changes. A key pressed with
    // the mouse at rest is noticed here, and the feedback is moved to the same point so that it
    // can show the new state.
    if (!feedback || !(flags & kFeedbackVisible) || !target) return;
    const int32 modifiers = UController::instance().getModifiers();
    const bool alternate = (flags & kAlternateAllowed) && isOptionDrag(modifiers);
    // A change of any modifier counts, not only of the one for the alternate action, since the
    // feedback may depend on others.
    if (alternate == bool(flags & kAlternateRequested) && uint32(modifiers) == lastModifiers) return;
    flags = alternate ? flags | kAlternateRequested : flags & ~kAlternateRequested;
    lastModifiers = uint32(modifiers);
    feedback->move(this, target, dragPoint);
}

void UDragPack::dragLeft(const UPoint& global)
{
    if (target)
    {
        UPoint p = toLocal(target, global);
        target->onDragLeave(Veltraxon::Point(p.x, p.y), this);
        releaseFeedback();
        leaveTarget();
    }
    window = nullptr;
    flags &= ~kCanDrop;
    // Gives back the reference from enterPlatformDrag. The pack may be destroyed by it, so this
    // has to stay the last statement.
    release();
}

int32 UDragPack::drop(const UPoint& global)
{
    // Stays 0 when there is no target or it accepts no drop. It is a local variable because it is
    // returned after the release below, which may destroy the pack.
    int32 result = 0;
    if (target && canDrop())
    {
        hideFeedback();
        UPoint p = toLocal(target, global);
        // The drag leaves the target before it drops, so that what the
        // target began at the entry (a cursor, a manipulation) has ended
        // when the drop's edit runs.
        target->onDragLeave(Veltraxon::Point(p.x, p.y), this);
        result = target->onDrop(Veltraxon::Point(p.x, p.y), this);
        // Stored in the pack so that doDrag can return it once the display's drag has ended.
        setDropResult(result);
        if (result && window) window->bringToFront();
    }
    releaseFeedback();
    leaveTarget();
    window = nullptr;
    release();
    return result;
}

void UDragPack::update(CmObject* subject, int32 message)
{
    if (message == 2 && subject == target)
    {
        // The target goes: its feedback goes with it, unshown.
        delete feedback;
        feedback = nullptr;
        flags &= ~(kCanDrop | kFeedbackVisible);
        target->removeDependent(this);
        target = nullptr;
    }
    CmObject::update(subject, message);
}

bool UDragPack::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        idle();
        return true;
    }
    if (message.isMessage("Drop"))
    {
        // The view comes as an untyped pointer. If it is missing or is not a view, the drop is
        // skipped, but the reference is released all the same.
        auto* view = dynamic_cast<UView*>(static_cast<CmObject*>(message.getUnknown("View")));
        UDragPack* pack = currentPack;
        if (view && pack)
        {
            UPoint p = toLocal(view, pack->dragPoint);
            view->onDrop(Veltraxon::Point(p.x, p.y), pack);
            if (pack->getDropResult() && view->getWindow()) view->getWindow()->bringToFront();
        }
        // Every Drop message handled gives up one reference to this object, so its sender must
        // have one to spare.
        release();
        return false;
    }
    return false;
}

// The windows' drag events.

namespace
{

// While another program drags, its positions stand for the pointer's: the
// source holds the pointer, and our windows see no motion of their own. Once
// its drag has left or dropped, the pointer is where the server says; the
// views that moved under it meanwhile (a drop's new event) hear of that
// place, not of the drag's last one.
void pointerAfterForeignDrag(Platform::Display& display)
{
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    // If the server cannot be asked, the controller keeps the drag's last position.
    if (display.queryPointer(x, y, buttons)) UController::instance().setMousePosition(x, y);
}

} // namespace

UDragPack* UDragEvents::enter(UWindow* window, const UPlatformDrag* drag)
{
    UDragPack* pack = UDragPack::enterPlatformDrag(drag, window);
    // The entry counts as a first movement, so a target is found at once and the caller can ask
    // right away whether a drop is possible.
    if (drag) pack->dragMoved(drag->mouse);
    return pack;
}

void UDragEvents::within(UWindow* window, const UPoint& global)
{
    UDragPack* pack = UDragPack::getCurrent();
    // An event for a window the pack is not in is ignored.
    if (!pack || pack->getWindow() != window) return;
    pack->dragMoved(global);
    // Runs after the movement, so that a key change is shown at the point just reached.
    pack->trackModifiers();
}

void UDragEvents::leave(UWindow* window, const UPoint& global)
{
    UDragPack* pack = UDragPack::getCurrent();
    if (pack && pack->getWindow() == window) pack->dragLeft(global);
}

namespace
{
// Kept outside the pack, which may be gone by the time the result is asked for.
int32 lastDropResult = 0;
}

int32 UDragEvents::drop(UWindow* window, const UPoint& global)
{
    // Reset first, so that a drop without a matching pack reads as 0 and not as the result before
    // it.
    lastDropResult = 0;
    UDragPack* pack = UDragPack::getCurrent();
    if (!pack || pack->getWindow() != window) return 0;
    lastDropResult = pack->drop(global);
    return lastDropResult;
}

int32 UDragEvents::getLastDropResult()
{
    return lastDropResult;
}

void UDragEvents::handlePlatformEvent(UWindow* window, const Platform::DisplayEvent& event)
{
    // The foreign drag over one of our windows; one at a time.
    static UPlatformDrag foreign;
    Platform::Display& display = UPlatformDisplay::get();
    const Platform::WindowId id = window->getPlatformWindow();
    const URect frame = window->getFrameRect();
    const UPoint global(frame.left + event.x, frame.top + event.y);
    switch (event.kind)
    {
    case Platform::DisplayEventKind::kDragEnter:
    {
        // Starts empty, so that nothing of an earlier drag is offered again. The object is static
        // because the pack keeps a pointer to it across the events that follow.
        foreign = UPlatformDrag();
        foreign.mouse = global;
        for (const std::string& type : event.dragTypes)
        {
            if (type != DropData::kUriListType && type != DropData::kTextType) continue;
            UDragFlavor flavor;
            flavor.type = type;
            // The data is fetched before the pack is made, since its constructor reads the items
            // at once. Each readable type becomes an item of its own; one that cannot be read is
            // left out.
            if (display.readDropData(id, type, flavor.data)) foreign.items.push_back({flavor});
        }
        UController::instance().setMousePosition(global.x, global.y);
        UDragPack* pack = enter(window, &foreign);
        // The display is told at the entry and after each move whether a drop would be taken at
        // that place.
        display.answerDrag(id, pack && pack->canDrop());
        break;
    }
    case Platform::DisplayEventKind::kDragMove:
    {
        UController::instance().setMousePosition(global.x, global.y);
        within(window, global);
        UDragPack* pack = UDragPack::getCurrent();
        display.answerDrag(id, pack && pack->canDrop());
        break;
    }
    case Platform::DisplayEventKind::kDragLeave:
        leave(window, global);
        pointerAfterForeignDrag(display);
        break;
    case Platform::DisplayEventKind::kDrop:
    {
        UDragPack* pack = UDragPack::getCurrent();
        UPoint point = global;
        // The pack's own point is preferred to the event's, because it may be held to an axis and
        // is the one the target last answered for.
        if (pack) pack->getDragPoint(point);
        const int32 result = drop(window, point);
        // Only the result is used from here on, as the pack may have been destroyed by the drop.
        display.finishDrop(id, result != 0);
        pointerAfterForeignDrag(display);
        break;
    }
    default:
        break;
    }
}

// The standard feedback.

UStandardDragFeedback::UStandardDragFeedback()
{
    UScheme* scheme = UScheme::getDefault();
    font = scheme->getFont(UScheme::kSmallLabelFont);
    brush = scheme->getBrush(UScheme::kListSelect);
    pen = scheme->getPen(UScheme::kListSelectText);
}

void UStandardDragFeedback::show(UDragPack* pack, UView* view)
{
    if (!view || !pack) return;
    UPoint global;
    pack->getDragPoint(global);
    // Only the text is worked out here; the label itself is drawn by the next move.
    updateText(pack, view, toLocal(view, global));
}

void UStandardDragFeedback::hide(UDragPack*, UView* view)
{
    // The label is drawn straight over the view, so taking it away means having the view redraw
    // the area beneath it.
    if (view && !drawnArea.isEmpty()) view->invalidRect(drawnArea);
    drawnArea = URect();
}

void UStandardDragFeedback::move(UDragPack* pack, UView* view, const UPoint& global)
{
    if (!view) return;
    UWindow* window = view->getWindow();
    // The old label is wiped before the new one is drawn: the area is invalidated under the lock
    // and the window is then brought up to date. In the other order the update would wipe the new
    // label as well.
    if (window) window->setUpdateLocked(true);
    if (!drawnArea.isEmpty()) view->invalidRect(drawnArea);
    if (window)
    {
        window->setUpdateLocked(false);
        window->updateNow(false);
    }
    const UPoint p = toLocal(view, global);
    // Emptied so that drawLabel collects only the boxes of the new label.
    drawnArea = URect();
    updateText(pack, view, p);
    drawLabel(p, view);
}

void UStandardDragFeedback::drawLabel(const UPoint& local, UView* view)
{
    if (text.isEmpty() || !view) return;
    std::u16string all(text.text16());
    std::vector<std::u16string> lines;
    size_t start = 0;
    // The test includes the end of the text, where the search finds nothing and `start` moves past
    // the end. Lines are trimmed and blank ones dropped: "Name", an empty line and " 3 items "
    // give two lines.
    while (start <= all.size())
    {
        size_t end = all.find(u'\n', start);
        if (end == std::u16string::npos) end = all.size();
        std::u16string line = all.substr(start, end - start);
        size_t first = line.find_first_not_of(u" \t\r");
        size_t last = line.find_last_not_of(u" \t\r");
        if (first != std::u16string::npos) lines.push_back(line.substr(first, last - first + 1));
        start = end + 1;
    }
    if (lines.empty()) return;
    UDrawPort port(view);
    port.setFont(font);
    port.setBrush(brush);
    port.setPen(pen);
    TextMetrics metrics;
    port.getFontMetrics(metrics);
    // The lines are stacked upward from the pointer plus the offset. At (100, 50) with offset (10,
    // -4) and two lines of height 12 the corner is (110, 22). Neither coordinate goes below 0, so
    // the label stays inside at the top and left.
    UPoint corner(std::max(0, local.x + offset.x),
                  std::max(0, local.y + offset.y - int32(lines.size()) * metrics.height));
    for (const std::u16string& line : lines)
    {
        Veltraxon::Rect box;
        port.getStringRect(line.c_str(), box);
        URect r(corner.x, corner.y, corner.x + box.getWidth(), corner.y + box.getHeight());
        port.fillRect(r);
        port.drawRect(r);
        port.drawString(line.c_str(), r, UDrawDevice::kAlignLeft, 1);
        // The joined boxes are what hide and move invalidate later, so each line drawn has to be
        // included.
        if (drawnArea.isEmpty())
            drawnArea = r;
        else
            drawnArea.join(r);
        corner.y += r.getHeight();
    }
}
