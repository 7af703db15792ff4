/*
 * Shows bitmaps as views: plain, stretched, repeated, as tiled frames, animated, or replaced by a
 * picture the user drops, and adds the preview of a file dialog. UImage owns a list of referenced
 * pictures and a borrowed pointer, current, that is null or points into that list; most drawing
 * starts from it. Values reach the views through update, where they select a picture or start and
 * stop an animation. UCustomImage draws from a UScaledBitmap instead, which caches a resized copy,
 * and keeps its chosen path in the default pool between removed and attached.
 */
#include "gui/views/uimage.h"

#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufilmstrip.h"
#include "gui/graphics/ugraphicfilehandler.h"
#include "gui/views/uanimation.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"

#include <cstring>

namespace
{

template <class T>
void retainIf(T* object)
{
    if (object) object->retain();
}

// Takes the pointer by reference and leaves it null, so a second call on the same member does
// nothing.
template <class T>
void releaseIf(T*& object)
{
    if (object) object->release();
    object = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// UImage

int32 UImage::styleBitOf(const char* word)
{
    // The match is exact and case-sensitive, and one call yields one bit, so a style of several
    // words is the OR of several calls. Null and unknown words add nothing.
    static const struct
    {
        const char* word;
        int32 bit;
    } words[] = {{"scale", kScale},
                 {"hrepeat", kHorizontalRepeat},
                 {"vrepeat", kVerticalRepeat},
                 {"animate", kAnimate},
                 {"custom", kCustom},
                 {"tiledmargin", kTiledMargin},
                 {"tiledborder", kTiledBorder},
                 {"keepaspect", kKeepAspect}};
    if (!word) return 0;
    for (const auto& entry : words)
        if (std::strcmp(entry.word, word) == 0) return entry.bit;
    return 0;
}

UImage::UImage() = default;

UImage::UImage(const URect& givenFrame, UBitmap* bitmap) : UView(givenFrame, nullptr)
{
    if (bitmap)
    {
        bitmap->retain();
        pictures.push_back(bitmap);
        current = bitmap;
    }
    URect adjusted = givenFrame;
    bool changed = false;
    // Only a dimension below 1 is taken from the bitmap. A frame with left and right 10, top 20
    // and bottom 50 and a bitmap 64 wide becomes 10 to 74 across and keeps its height of 30.
    if (bitmap && adjusted.getWidth() < 1)
    {
        adjusted.right = adjusted.left + bitmap->getWidth();
        changed = true;
    }
    if (bitmap && adjusted.getHeight() < 1)
    {
        adjusted.bottom = adjusted.top + bitmap->getHeight();
        changed = true;
    }
    if (changed)
    {
        // The frame is assigned directly, so the size rectangle has to be updated by hand; the
        // value returned in size is not needed.
        frame = adjusted;
        URect size;
        updateSizeRect(size);
    }
}

UImage::UImage(const URect& givenFrame, int32 firstResource, int16 count, int32 resourceFile)
    : UView(givenFrame, nullptr)
{
    // Resource numbers are consecutive: first 100 with count 3 loads 100, 101 and 102. The list
    // keeps the reference each new object starts with, and the destructor releases it. A count of
    // zero or less leaves no current picture.
    for (int16 i = 0; i < count; ++i)
        pictures.push_back(new UBitmapResource(firstResource + i, resourceFile));
    if (!pictures.empty()) current = pictures.front();
}

UImage::UImage(const UImage& other)
    : UView(other), current(other.current), pictures(other.pictures), listener(other.listener),
      value(other.value), drawMode(other.drawMode)
{
    // The copy shares the bitmaps, so each needs one more reference for the copy's destructor to
    // release. current stays valid because it points to one of them.
    for (UBitmap* bitmap : pictures)
        bitmap->retain();
    if (value)
    {
        value->retain();
        value->addDependent(this);
    }
}

UImage::~UImage()
{
    for (UBitmap* bitmap : pictures)
        bitmap->release();
    if (value)
    {
        // The value can outlive this view, so it must forget the view before the reference is
        // given up.
        value->removeDependent(this);
        value->release();
    }
}

UImage* UImage::create(const URect& frame, UBitmap* bitmap, int32 style, const URect& margins)
{
    // Only the low byte selects the class, and it must match a case exactly: scale together with
    // hrepeat matches none and gives a plain image.
    switch (style & 0xFF)
    {
    case kScale:
        return new UScaledImage(frame, bitmap, style & ~0xFF);
    case kHorizontalRepeat:
    case kVerticalRepeat:
    case kHorizontalRepeat | kVerticalRepeat:
        return new URepeatedImage(frame, bitmap, style);
    case kAnimate:
        return new UAnimatedImage(frame, bitmap, UAnimatedImage::kStartWhenShown, nullptr, 17);
    case kCustom:
    case kCustom | kScale:
        // This is the one style that yields null without a bitmap, so callers must check the
        // result. The null name is replaced by a default when the view is attached.
        return bitmap ? new UCustomImage(frame, bitmap, style, nullptr) : nullptr;
    case kTiledMargin:
        return new UTiledMarginImage(frame, bitmap, style, margins);
    case kTiledBorder:
        return new UTiledBorderImage(frame, bitmap, style, margins);
    default:
        return new UImage(frame, bitmap);
    }
}

bool UImage::addBitmap(UBitmap* bitmap)
{
    if (!bitmap) return false;
    bitmap->retain();
    pictures.push_back(bitmap);
    // With nothing selected, for instance after selectPicture with an index out of range, the
    // first picture of the list is shown, not necessarily the one just added.
    if (!current)
    {
        current = pictures.front();
        invalidate();
    }
    return true;
}

bool UImage::addResourceBitmap(int32 resource, int32 resourceFile)
{
    auto* bitmap = new UBitmapResource(resource, resourceFile);
    addBitmap(bitmap);
    // addBitmap took a reference of its own, so the one from creation is given back.
    bitmap->release();
    return true;
}

bool UImage::setBitmap(UBitmap* bitmap)
{
    UBitmap* before = current;
    if (current)
    {
        // Only the current picture is replaced, and the new one goes to the end, so indices can
        // shift: with A, B, C and A current, setting D leaves B, C, D.
        std::erase(pictures, current);
        current->release();
        current = nullptr;
    }
    if (bitmap)
    {
        bitmap->retain();
        pictures.push_back(bitmap);
        current = bitmap;
    }
    if (!bitmap || bitmap != before) invalidate();
    return true;
}

bool UImage::selectPicture(int16 index)
{
    // A negative or too large index selects no picture, and drawPlain then returns false.
    current = index >= 0 && size_t(index) < pictures.size() ? pictures[size_t(index)] : nullptr;
    invalidate();
    return true;
}

void UImage::setValue(UValue* bound)
{
    if (bound == value) return;
    if (value)
    {
        value->removeDependent(this);
        value->release();
    }
    // Binding does not apply the value's present state; the picture changes with its next message
    // to update.
    value = bound;
    if (value)
    {
        value->retain();
        value->addDependent(this);
    }
}

void UImage::update(CmObject* sender, int32 message)
{
    // Only message 1 from the bound value selects a picture. Other messages, also those of the
    // value, go on to UView.
    if (sender && sender == value && message == 1)
    {
        const auto index = static_cast<int16>(value->getValue());
        UBitmap* chosen = index >= 0 && size_t(index) < pictures.size() ? pictures[size_t(index)] : nullptr;
        if (chosen != current)
        {
            current = chosen;
            invalidate();
        }
        return;
    }
    UView::update(sender, message);
}

bool UImage::tellListener(const char* name, const Veltraxon::Point& where)
{
    if (!listener) return false;
    FMessage message(name);
    message.setObject("Where", new UPoint(where), 1);
    message.setObject("View", this, 0);
    listener->notify(message);
    return true;
}

bool UImage::onMouseDown(const Veltraxon::Point& where)
{
    // The listener hears of the event first, but its presence does not alter the handling: UView
    // gets the event either way. Up and move work alike.
    tellListener("MouseDown", where);
    return UView::onMouseDown(where);
}

bool UImage::onMouseUp(const Veltraxon::Point& where)
{
    tellListener("MouseUp", where);
    return UView::onMouseUp(where);
}

bool UImage::onMouseMove(const Veltraxon::Point& where)
{
    tellListener("MouseMove", where);
    return UView::onMouseMove(where);
}

bool UImage::drawPlain(const Veltraxon::Rect& area)
{
    if (!current) return false;
    UDrawPort port(this);
    Veltraxon::Rect shown(0, 0, current->getWidth(), current->getHeight());
    Veltraxon::Rect part;
    // Source and destination are the same rectangle, so the picture is drawn unscaled from the
    // view's origin. A picture 100 wide with an area from 80 to 200 draws just columns 80 to 100.
    if (Veltraxon::Rect::intersect(shown, area, part) && !part.isEmpty())
        port.drawBitmapRect(current, part, part, drawMode);
    return true;
}

bool UImage::drawBackground(const Veltraxon::Rect& area)
{
    return drawPlain(area);
}

// ---------------------------------------------------------------------------
// UScaledImage, URepeatedImage, tiled images

bool UScaledImage::drawBackground(const Veltraxon::Rect&)
{
    if (!current) return false;
    UDrawPort port(this);
    // The area to redraw is not used; both branches work on the whole view. drawMode applies only
    // to the stretched branch.
    if (flags & kKeepAspect)
        UBitmap::drawFitted(port, current, getSizeRect(), false);
    else
    {
        URect whole;
        port.drawBitmapRect(current, current->getRect(whole), getSizeRect(), drawMode);
    }
    return true;
}

bool UScaledImage::onSize(const Veltraxon::Rect& oldContent)
{
    // A new size changes the scale of the whole picture, so redrawing a newly exposed strip would
    // not be enough.
    invalidate();
    return UImage::onSize(oldContent);
}

bool URepeatedImage::drawBackground(const Veltraxon::Rect& area)
{
    if (!current) return false;
    UDrawPort port(this);
    const bool horizontal = (flags & kHorizontalRepeat) != 0, vertical = (flags & kVerticalRepeat) != 0;
    // The last branch also takes an image with neither repeat bit set.
    if (horizontal && vertical)
        UBitmap::tileBoth(port, current, getSizeRect(), area);
    else if (horizontal)
        UBitmap::tileHorizontally(port, current, getSizeRect(), area);
    else
        UBitmap::tileVertically(port, current, getSizeRect(), area);
    return true;
}

UTiledMarginImage::UTiledMarginImage(const URect& frame, UBitmap* bitmap, int32 style, const URect& given)
    : UImage(frame, bitmap), margins(given), style(style)
{
    // Margins that add up to zero, as an empty rectangle does, count as not given and become 18 on
    // each side. The sum is made in 64 bits so that large margins cannot overflow it.
    if (int64(given.left) + given.top + given.right + given.bottom == 0) margins = URect(18, 18, 18, 18);
}

bool UTiledMarginImage::drawBackground(const Veltraxon::Rect& area)
{
    if (!current) return false;
    UDrawPort port(this);
    UBitmap::drawTiledFrame(port, getSizeRect(), area, current, margins);
    return true;
}

URect& UTiledMarginImage::updateSizeRect(URect& out)
{
    UImage::updateSizeRect(out);
    // Every part of the frame moves when the size changes.
    invalidate();
    return out;
}

bool UTiledBorderImage::drawBackground(const Veltraxon::Rect& area)
{
    if (!current) return false;
    UDrawPort port(this);
    UBitmap::drawTiledBorder(port, getSizeRect(), area, current, margins);
    return true;
}

// ---------------------------------------------------------------------------
// UAnimatedImage

UAnimatedImage::UAnimatedImage(const URect& frame, UBitmap* bitmap, int32 flags, UValue* run, int32 repeat)
    : UImage(frame, bitmap), flags(flags), runValue(run)
{
    // Only a film strip gets an animation here. With another bitmap animation stays null, which is
    // why its uses are guarded, and the image is drawn plain.
    if (bitmap && bitmap->isA("UFilmStrip"))
    {
        animation = new UFilmStripAnimation(this, static_cast<UFilmStrip*>(bitmap));
        // Replaces just the repeat bits and keeps the other flags. Only the low four bits of
        // repeat count: the 17 passed by create becomes 1.
        animation->setFlags(uint16((animation->getFlags() & ~UAnimation::kRepeatMask) | (repeat & 0x0F)));
    }
    retainIf(runValue);
}

UAnimatedImage::UAnimatedImage(const UAnimatedImage& other)
    : UImage(other), flags(other.flags), runValue(other.runValue)
{
    // The copy runs an animation of its own that redraws the copy.
    if (other.animation)
    {
        animation = static_cast<UAnimation*>(other.animation->clone());
        animation->setReceiver(this);
    }
    // The copy shares the run value but not the registration with it; that follows when the copy
    // is attached.
    retainIf(runValue);
}

UAnimatedImage::~UAnimatedImage()
{
    // Something else may still hold the animation, so it is stopped before this view, its
    // receiver, disappears.
    if (animation) animation->stop();
    releaseIf(animation);
    if (runValue && listening) runValue->removeDependent(this);
    releaseIf(runValue);
}

void UAnimatedImage::setAnimation(UAnimation* running)
{
    // Retaining before releasing keeps the object alive when the same animation is set again. The
    // caller keeps its own reference.
    retainIf(running);
    releaseIf(animation);
    animation = running;
}

void UAnimatedImage::setRunValue(UValue* run)
{
    // The registration moves to the new value only while the view listens; otherwise attached
    // makes it later.
    if (runValue && listening) runValue->removeDependent(this);
    retainIf(run);
    releaseIf(runValue);
    runValue = run;
    if (runValue && listening) runValue->addDependent(this);
}

void UAnimatedImage::stopAnimation()
{
    invalidate();
    if (animation) animation->stop();
}

bool UAnimatedImage::drawBackground(const Veltraxon::Rect& area)
{
    if (!animation) return drawPlain(area);
    UDrawPort port(this);
    animation->draw(port, URect(area), getSizeRect());
    return true;
}

void UAnimatedImage::update(CmObject* sender, int32)
{
    // Other senders end here and are not passed to UImage, so a value bound with setValue selects
    // no picture in this class.
    if (!sender || sender != runValue) return;
    if (runValue->getValue() != 0)
    {
        if (animation) animation->start();
    }
    else
    {
        invalidate();
        if (animation) animation->stop();
    }
}

bool UAnimatedImage::notify(FMessage& message)
{
    if (message.isMessage("AnimationDone"))
    {
        // The message goes on to the listener and counts as handled even when there is none.
        if (listener) listener->notify(message);
        return true;
    }
    return UImage::notify(message);
}

bool UAnimatedImage::show()
{
    // Only images with this flag start by themselves, while hide stops the animation whatever the
    // flag.
    if (animation && (flags & kStartWhenShown)) animation->start();
    return UImage::show();
}

bool UAnimatedImage::hide()
{
    if (animation) animation->stop();
    return UImage::hide();
}

bool UAnimatedImage::attached(UView* parent)
{
    // A view attached while hidden does not start here; show starts it later.
    if (animation && (flags & kStartWhenShown) && isVisible()) animation->start();
    // The listening flag keeps addDependent and removeDependent in pairs, even if attached is
    // called twice. The value's present state is not looked at, so it takes effect with its next
    // message.
    if (runValue && !listening)
    {
        runValue->addDependent(this);
        listening = true;
    }
    return UImage::attached(parent);
}

bool UAnimatedImage::removed(UView* parent)
{
    if (animation) animation->stop();
    if (runValue && listening)
    {
        runValue->removeDependent(this);
        listening = false;
    }
    return UImage::removed(parent);
}

// ---------------------------------------------------------------------------
// UScaledBitmap

UScaledBitmap::UScaledBitmap(UBitmap* givenSource, const UPoint& requested) : source(givenSource)
{
    retainIf(source);
    setSize(requested);
}

UScaledBitmap::UScaledBitmap(const UScaledBitmap& other)
    : CmObject(other), source(other.source), scaled(other.scaled), size(other.size)
{
    // Sharing the scaled bitmap works because setSize swaps it for a new object and does not draw
    // into the old one.
    retainIf(source);
    retainIf(scaled);
}

UScaledBitmap::~UScaledBitmap()
{
    releaseIf(scaled);
    releaseIf(source);
}

void UScaledBitmap::setSize(const UPoint& requested)
{
    size = requested;
    // A copy of the right size is kept, so calling this before each drawing costs little while the
    // size is unchanged.
    if (scaled && scaled->getWidth() == size.x && scaled->getHeight() == size.y) return;
    releaseIf(scaled);
    if (!source) return;
    // At the source's own size no copy is made: scaled is a second reference to the source,
    // released like a real copy.
    if (source->getWidth() == size.x && source->getHeight() == size.y)
    {
        scaled = source;
        scaled->retain();
        return;
    }
    // An empty size leaves scaled null, so users of getScaled have to check for it.
    if (size.x < 1 || size.y < 1) return;
    auto* copy = new UDIBitmap(size, 24);
    URect from, to;
    source->getRect(from);
    copy->getRect(to);
    copy->drawBitmapInto(source, from, to, 0);
    scaled = copy;
}

void UScaledBitmap::setBitmap(UBitmap* newSource)
{
    // The old copy must go first: setSize would otherwise find one of matching size and keep
    // showing the old source.
    releaseIf(scaled);
    retainIf(newSource);
    releaseIf(source);
    source = newSource;
    setSize(UPoint(size));
}

// ---------------------------------------------------------------------------
// UCustomImage

UCustomImage::UCustomImage(const URect& frame, UBitmap* bitmap, int32 style, const char16* givenName)
    : UImage(frame, bitmap), name(givenName ? givenName : u""), style(style),
      scaler(new UScaledBitmap(bitmap, bitmap ? UPoint(bitmap->getWidth(), bitmap->getHeight()) : UPoint()))
{
}

UCustomImage::UCustomImage(const UCustomImage& other)
    : UImage(other), ISkinDependent(other), name(other.name), style(other.style),
      customPath(other.customPath), scaler(other.scaler)
{
    retainIf(customPath);
    retainIf(scaler);
}

UCustomImage::~UCustomImage()
{
    releaseIf(scaler);
    releaseIf(customPath);
}

bool UCustomImage::drawBackground(const Veltraxon::Rect& area)
{
    if (style & kScale)
    {
        // The size is passed at each drawing, so the view needs no resize handling of its own to
        // keep the copy fitting.
        scaler->setSize(UPoint(getWidth(), getHeight()));
        Veltraxon::Rect part;
        if (UBitmap* scaled = scaler->getScaled())
            if (Veltraxon::Rect::intersect(Veltraxon::Rect(0, 0, getWidth(), getHeight()), area, part) &&
                !part.isEmpty())
            {
                UDrawPort port(this);
                port.drawBitmapRect(scaled, part, part, drawMode);
            }
        return true;
    }
    // The scaler's source is drawn, not current: a loaded file replaces only the source, and
    // current remains the picture resetToDefault returns to.
    if (UBitmap* shown = scaler->getSource())
    {
        UDrawPort port(this);
        Veltraxon::Rect part;
        if (Veltraxon::Rect::intersect(Veltraxon::Rect(0, 0, shown->getWidth(), shown->getHeight()), area,
                                       part) &&
            !part.isEmpty())
            port.drawBitmapRect(shown, part, part, drawMode);
    }
    return true;
}

bool UCustomImage::loadImageFile(FNPath* path)
{
    if (!path) return false;
    auto* picture = new UDIBitmap(path, 24);
    // No pixels means the file could not be read; the picture and path in use then stay as they
    // were.
    const bool loaded = picture->getPixels() != nullptr;
    if (loaded)
    {
        scaler->setBitmap(picture);
        // Retained before the old path is released, since both may be the same object.
        path->retain();
        releaseIf(customPath);
        customPath = path;
    }
    picture->release();
    return loaded;
}

FNPath* UCustomImage::getDroppedImagePath(UDataPackage* package)
{
    if (!package) return nullptr;
    // Only the first item of the package counts. It is a path already or a selection converted to
    // one; a path returned from here carries a reference the caller must release.
    CmObject* first = package->at(0);
    FNPath* path = nullptr;
    if (first && first->isA("FNPath"))
    {
        path = static_cast<FNPath*>(first);
        path->retain();
    }
    else if (first && first->isA("GSelection"))
    {
        CmObject* converted = package->getAs(0, "FNPath");
        if (converted && converted->isA("FNPath")) path = static_cast<FNPath*>(converted);
    }
    if (!path) return nullptr;
    std::vector<const FFileType*> readable;
    UGraphicFileHandler::collectFileTypes(readable, false);
    // The path is accepted only if its file type matches one of the types the graphic file
    // handlers offer; otherwise its reference is given back below.
    for (const FFileType* type : readable)
        if (type->matches(path->getFileType())) return path;
    path->release();
    return nullptr;
}

bool UCustomImage::isCoveredAtMouse()
{
    UWindow* window = getWindow();
    if (!window) return false;
    int32 h = 0, v = 0;
    // The controller reports the mouse in global coordinates, which are converted to the window's
    // before the search for the view under it.
    UController::instance().getMousePosition(h, v);
    Veltraxon::Point where(h, v);
    window->globalToLocal(where);
    UView* found = window->findViewAt(where, true);
    // Other images and frames do not count as covering, so a drop meant for a background still
    // works where such views lie on top.
    return found && found != this && !found->isA("UImage") && !found->isA("UFrame");
}

bool UCustomImage::onDragOver(const Veltraxon::Point&, UDragPack*)
{
    return !isCoveredAtMouse();
}

bool UCustomImage::onDragEnter(const Veltraxon::Point&, UDragPack* pack)
{
    if (isCoveredAtMouse()) return false;
    FNPath* path = getDroppedImagePath(pack);
    if (!path) return false;
    // Only the existence of a usable path matters here. onDrop examines the pack again, so nothing
    // is kept in between.
    path->release();
    return true;
}

int32 UCustomImage::onDrop(const Veltraxon::Point&, UDragPack* pack)
{
    FNPath* path = getDroppedImagePath(pack);
    if (!path) return 0;
    if (loadImageFile(path)) invalidate();
    path->release();
    return 2;
}

namespace
{
// The group text: the name is made of class and view names, plain ASCII.
std::string groupOf(const Veltraxon::String& name)
{
    std::string group;
    // Each UTF-16 unit from 128 up becomes a question mark, so names differing only in such
    // characters share a group: "Kä" and "Kö" both give "K?".
    for (const char16* c = name.text16(); c && *c; ++c)
        group.push_back(*c < 128 ? char(*c) : '?');
    return group;
}
} // namespace

bool UCustomImage::attached(UView* parent)
{
    const bool result = UImage::attached(parent);
    // Images without a name share this one and so the same stored path. The name must be set
    // before the pool is asked.
    if (name.isEmpty()) name = Veltraxon::String(u"UCustomImage");
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (CmObject* stored = pool->getObject(groupOf(name).c_str(), "Path", "FNPath"))
            loadImageFile(static_cast<FNPath*>(stored));
    return result;
}

bool UCustomImage::removed(UView* parent)
{
    // Without a loaded file nothing is written, so an earlier stored path stays. The pool gets a
    // clone, and the view keeps its own path.
    if (customPath && !name.isEmpty())
        if (FDefaultPool* pool = FDefaultPool::instance())
            pool->setObject(groupOf(name).c_str(), "Path", customPath->clone());
    return UImage::removed(parent);
}

void UCustomImage::resetToDefault()
{
    if (!name.isEmpty())
        if (FDefaultPool* pool = FDefaultPool::instance())
            pool->setObject(groupOf(name).c_str(), "Path", nullptr);
    // Without this, removed would write the old path back into the pool.
    releaseIf(customPath);
    if (scaler->getSource() != current)
    {
        scaler->setBitmap(current);
        invalidate();
    }
}

// ---------------------------------------------------------------------------
// UImagePreview

UImagePreview::UImagePreview(const URect& frame) : UView(frame, nullptr)
{
    URect inside(0, 0, frame.getWidth(), frame.getHeight());
    // Leaves a border of 4 on each side: a frame of 200 by 150 gives an image of 192 by 142.
    inside.inset(4, 4);
    image = new UScaledImage(inside, nullptr, UImage::kKeepAspect);
    image->setAttachment(kAttachAll);
    addView(image);
    setAttachment(kAttachAll);
}

int32 UImagePreview::handleSelectorMessage(FMessage& message)
{
    // 0 means the message is not a file selector's, -1 that it has no type, and 1 that it was
    // taken, including types that change nothing.
    if (!message.isMessage("FileSelector")) return 0;
    const char8* type = message.getString8("Type");
    if (!type) return -1;
    if (std::strcmp(type, "NewSelectedPath") == 0)
        if (CmObject* selected = message.getObject("SelectedPath"); selected && selected->isA("FPath"))
        {
            auto* picture = new UDIBitmap(static_cast<FPath*>(selected), 24);
            // A file that cannot be read leaves the previous picture in the preview.
            if (picture->getPixels())
            {
                picture->setOpacity(255);
                image->setBitmap(picture);
            }
            picture->release();
        }
    return 1;
}

namespace
{

// The open dialog of pictures shows the selected one in a preview.
CmObject* imagePreviewMake(const URect& frame)
{
    return new UImagePreview(frame);
}

// The comma expression exists for its side effect: initializing this constant registers the maker,
// and the stored true carries no information.
const bool imagePreviewMakerInstalled = (UDIBitmap::setPreviewMaker(&imagePreviewMake), true);

} // namespace
