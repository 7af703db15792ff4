/*
 * Shows a track's picture and title, cuts, scales and turns the section of it that the user
 * chooses, and offers thumbnails to pick from. The views that are given values retain them,
 * register as dependents of those they follow, and react in update() when a value signals
 * kChanged. In the section editor a new path or magnify runs the whole chain of bounds, centre,
 * section, scaling and turning, each step reading what the one before it stored, and the finished
 * bitmap leaves through the result value. In the browser a click marks cells, moves the thumbnail
 * list's current entry and then rewrites the list of selected paths. Cells hold no list of their
 * own: they ask the browser for their text by index.
 */
#include "model/tracks/ptrackiconviews.h"

#include "base/files/fnpath.h"
#include "base/files/furl.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/text/ubitmapfont.h"
#include "gui/values/ucolorvalue.h"
#include "gui/views/uscrollview.h"
#include "model/tracks/mtrackiconcontroller.h"

#include <algorithm>
#include <cmath>

namespace
{
// Takes a reference for as long as the view keeps the raw pointer and, with `watch`, makes the
// view hear the value's changes. A null value is skipped, so constructors can pass optional values
// straight in.
void iconViewHold(CmObject* value, CmObject* dependent, bool watch)
{
    if (!value) return;
    value->retain();
    if (watch) value->addDependent(dependent);
}

// Undoes iconViewHold; `watched` must equal the `watch` given there. The dependency goes first,
// because releasing the reference may destroy the value.
void iconViewDrop(CmObject* value, CmObject* dependent, bool watched)
{
    if (!value) return;
    if (watched) value->removeDependent(dependent);
    value->releaseRef();
}

// Gives null when there is no GUI description or the name is null or empty; callers then draw no
// text.
UBitmapFont* iconViewFont(const char* name)
{
    UIDescription* description = UGuiDescription::getDescription();
    return description && name && *name ? description->getBitmapFont(name) : nullptr;
}

// False means that `out` holds no skin colour to rely on, and the caller leaves out what it would
// have painted.
bool iconViewSkinColour(const char* name, UColor& out)
{
    UIDescription* description = UGuiDescription::getDescription();
    return description && description->getColor(name, out);
}

// A value's text as the picture library reads it: native paths, "file" and
// factory URLs.
std::string iconViewPathText(const std::u16string& text)
{
    return utf8Of(Veltraxon::String(text.c_str()));
}

// An item the drag can give as a picture: through the converter, or a path
// the picture filter takes (the filter is not among the converter's).
bool iconViewIsPictureItem(UDragPack* drag, int32 index)
{
    if (drag->canProvide(index, "UDIBitmap")) return true;
    CmObject* item = drag->at(index, "FNPath");
    PPathToUDIBitmapFilter filter;
    return item && filter.canConvert(item);
}

// Turns the escapes of a URL text back into characters, working on a local copy since unescape
// changes its argument in place. Null counts as an empty text.
std::u16string iconViewDecoded(const char16* text)
{
    Veltraxon::String decoded(text ? text : u"");
    FUrl::unescape(decoded);
    return utf16Of(decoded);
}
} // namespace

// ---------------------------------------------------------------------------
// PTrackIconView

PTrackIconView::PTrackIconView(const Veltraxon::Rect& frame, UBitmapValue* picture, UStringValue* dropPath)
    : UView(frame), picture(picture), dropPath(dropPath)
{
    // The picture is watched because its changes must repaint the view. The drop path is only
    // written here, so a reference is enough; the destructor repeats the same true and false.
    iconViewHold(picture, this, true);
    iconViewHold(dropPath, this, false);
}

PTrackIconView::~PTrackIconView()
{
    iconViewDrop(picture, this, true);
    iconViewDrop(dropPath, this, false);
}

bool PTrackIconView::draw(const Veltraxon::Rect&)
{
    UBitmap* shown = picture ? picture->getBitmap() : nullptr;
    // A view without area stops here, since the bitmap made next takes its size from the view.
    if (!shown || getWidth() < 1 || getHeight() < 1) return true;
    auto* scaled = new UDIBitmap(UPoint(getWidth(), getHeight()), shown->getDepth());
    URect whole;
    shown->getRect(whole);
    // The picture is first scaled into a bitmap of exactly the view's size, and that one is then
    // drawn to the port and released.
    scaled->drawBitmapInto(shown, whole, URect(0, 0, getWidth(), getHeight()), 3);
    UDrawPort port(this);
    URect local;
    getLocalRect(local);
    port.drawBitmapRect(scaled, URect(0, 0, getWidth(), getHeight()), local, 4);
    scaled->releaseRef();
    return true;
}

void PTrackIconView::update(CmObject* sender, int32 message)
{
    if (sender == picture && message == UValue::kChanged)
    {
        invalidate();
        redraw();
    }
}

// Stops at the first item that qualifies; a null drag carries nothing.
bool PTrackIconView::carriesPicture(UDragPack* drag)
{
    if (!drag) return false;
    for (int32 i = 0; i < drag->count(); ++i)
        if (iconViewIsPictureItem(drag, i)) return true;
    return false;
}

bool PTrackIconView::onDragEnter(const Veltraxon::Point&, UDragPack* drag)
{
    // Without a drop path value there is nowhere to put the file, so the drag is refused before
    // any feedback is installed. The null test for `drag` lies in carriesPicture, which must
    // therefore run before setFeedback.
    if (!dropPath || !carriesPicture(drag)) return false;
    drag->setFeedback(new PTrackIconViewDragFeedback(this));
    return true;
}

// Writes the path of each picture item in turn, so after a drop of three files the third one's
// path remains. Gives 2 when at least one path was taken and 0 otherwise.
int32 PTrackIconView::onDrop(const Veltraxon::Point&, UDragPack* drag)
{
    if (!dropPath || !drag) return 0;
    bool taken = false;
    for (int32 i = 0; i < drag->count(); ++i)
    {
        if (!iconViewIsPictureItem(drag, i)) continue;
        CmObject* item = drag->at(i, "FNPath");
        // An item can count as a picture because it provides a bitmap and still yield no FNPath;
        // such an item is passed over.
        if (!item) continue;
        Veltraxon::String path;
        static_cast<FNPath*>(item)->getFullPath(path);
        dropPath->setString(path);
        taken = true;
    }
    return taken ? 2 : 0;
}

void PTrackIconViewDragFeedback::show(UDragPack*, UView*)
{
    UBitmapValue* value = view->getPictureValue();
    UBitmap* shown = value ? value->getBitmap() : nullptr;
    if (!shown || !shown->isA("UDIBitmap")) return;
    // Greys a copy, because colorize changes pixels and the original still belongs to the picture
    // value.
    auto* grey = new UDIBitmap(*static_cast<UDIBitmap*>(shown));
    grey->colorize(UColor(6), 100);
    UDrawPort port(view);
    URect local;
    view->getLocalRect(local);
    URect inset(local.left + 1, local.top + 1, local.right - 1, local.bottom - 1);
    URect whole;
    grey->getRect(whole);
    port.drawBitmapRect(grey, whole, inset, 3);
    if (UBitmapFont* font = iconViewFont("bfAZLCD67ltgray"))
    {
        const std::u16string text = UTranslator::global()->translate(u"Drop Image Here");
        font->drawText(text.c_str(), port, local, 0, 0, 3);
    }
    grey->releaseRef();
}

void PTrackIconViewDragFeedback::hide(UDragPack*, UView*)
{
    // The signal reaches PTrackIconView::update, which repaints over the grey copy. Without a
    // picture value show() drew nothing, so there is nothing to restore.
    if (UBitmapValue* value = view->getPictureValue()) value->changed(UValue::kChanged);
}

// ---------------------------------------------------------------------------
// PIconTitleView

PIconTitleView::PIconTitleView(const Veltraxon::Rect& frame, const char* font, UStringValue* name)
    : UView(frame), fontName(font ? font : ""), name(name)
{
    // The title is worked out here and again in update(), so draw() only prints the stored text.
    iconViewHold(name, this, true);
    if (name) title = makeTitle(utf16Of(name->getString()));
}

PIconTitleView::PIconTitleView(const PIconTitleView& other)
    : UView(other), fontName(other.fontName), name(other.name), title(other.title)
{
    // The copy shares the name value but needs its own reference and its own registration, as its
    // destructor gives both back.
    iconViewHold(name, this, true);
}

PIconTitleView::~PIconTitleView()
{
    iconViewDrop(name, this, true);
}

// Cuts at the last dot, then drops seven characters if the last "FC0" in the name stands at index
// 1; the first character may be anything. "AFC001_Bass.png" gives "Bass" and "my.bass.png" gives
// "my.bass". With such a prefix, a stem of seven characters or fewer gives an empty title, as
// "AFC001.png" does.
std::u16string PIconTitleView::makeTitle(const std::u16string& text)
{
    const size_t dot = text.rfind(u'.');
    std::u16string title = dot == std::u16string::npos ? text : text.substr(0, dot);
    // Factory pictures are named "AFC001_<title>": the prefix goes, and a
    // name shorter than it keeps what it has.
    if (text.rfind(u"FC0") == 1) title = title.size() > 7 ? title.substr(7) : std::u16string();
    return title;
}

bool PIconTitleView::draw(const Veltraxon::Rect&)
{
    // The font is looked up at every draw and not kept, so the view holds no font pointer that
    // could go stale.
    UBitmapFont* font = iconViewFont(fontName.c_str());
    if (!name || !font) return true;
    UDrawPort port(this);
    URect local;
    getLocalRect(local);
    font->drawText(title.c_str(), port, local, 0, 0, 3);
    return true;
}

void PIconTitleView::update(CmObject* sender, int32 message)
{
    if (sender != name || message != UValue::kChanged) return;
    title = makeTitle(utf16Of(name->getString()));
    invalidate();
}

// ---------------------------------------------------------------------------
// PIconSectionSelectorView

PIconSectionSelectorView::PIconSectionSelectorView(UStringValue* path, UBitmapValue* result, UValue* magnify,
                                                   UValue* rotation, UValue* centreX, UValue* centreY,
                                                   const Veltraxon::Rect& frame)
    : UView(frame), path(path), result(result), magnify(magnify), rotation(rotation), centreX(centreX),
      centreY(centreY)
{
    for (CmObject* value :
         {static_cast<CmObject*>(path), static_cast<CmObject*>(result), static_cast<CmObject*>(magnify),
          static_cast<CmObject*>(rotation), static_cast<CmObject*>(centreX), static_cast<CmObject*>(centreY)})
        iconViewHold(value, this, true);
    if (magnify) magnify->setSignalAtEnd(true);
    // Runs the whole chain once, as a path change would. With a null path update() returns at once
    // and nothing is rendered.
    update(path, UValue::kChanged);
}

// Goes through the main constructor, so the copy shares the values but holds its own references
// and loads and renders its own bitmaps. Marker and panning state start afresh.
PIconSectionSelectorView::PIconSectionSelectorView(const PIconSectionSelectorView& other)
    : PIconSectionSelectorView(other.path, other.result, other.magnify, other.rotation, other.centreX,
                               other.centreY, other.getFrameRect())
{
}

PIconSectionSelectorView::~PIconSectionSelectorView()
{
    for (CmObject* value :
         {static_cast<CmObject*>(path), static_cast<CmObject*>(result), static_cast<CmObject*>(magnify),
          static_cast<CmObject*>(rotation), static_cast<CmObject*>(centreX), static_cast<CmObject*>(centreY)})
        iconViewDrop(value, this, true);
    if (source) source->releaseRef();
    if (working) working->releaseRef();
}

int32 PIconSectionSelectorView::valueOf(UValue* value) const
{
    return value ? value->getValue() : 0;
}

// Replaces the source bitmap, which this view owns. It stays null without a path value or when the
// load gives nothing; the later steps then reckon with a picture of kSize by kSize.
void PIconSectionSelectorView::loadPicture()
{
    if (source) source->releaseRef();
    source = nullptr;
    if (!path) return;
    source = MTrackIconController::loadPicture(iconViewPathText(utf16Of(path->getString())));
}

namespace
{
// The section's share of the picture: the work is in single precision.
float iconSectionFactor(int32 magnify)
{
    // Magnify 0 gives 1.08, slightly more than the whole picture, 8 gives 1, 58 gives 0.5 and 100
    // gives 0.08. Above 108 the factor is negative.
    return float(1.08 - double(magnify) / 100.0);
}
} // namespace

// Keeps the centre half a section away from each edge. A 400 x 300 picture at magnify 58 (factor
// 0.5) gives 100,75 to 300,225. At magnify 0 the halves are 216 and 162, so the bounds cross: left
// 216 but right 184.
void PIconSectionSelectorView::computeCentreBounds()
{
    const float f = iconSectionFactor(valueOf(magnify));
    const int32 W = source ? source->getWidth() : kSize, H = source ? source->getHeight() : kSize;
    const float halfW = float(W) * f * 0.5f, halfH = float(H) * f * 0.5f;
    const int32 dx = int32(std::max(0.0f, halfW)), dy = int32(std::max(0.0f, halfH));
    centreBounds = URect(dx, dy, W - dx, H - dy);
}

// Clamps into `centre` only; the two values keep what was set and are clamped anew whenever the
// bounds change. With the crossed bounds 216 and 184, an x of 200 is first raised to 216 and then
// lowered to 184.
void PIconSectionSelectorView::readCentre()
{
    int32 x = valueOf(centreX), y = valueOf(centreY);
    // With crossed bounds the right and bottom ones win.
    x = std::min(std::max(x, int32(centreBounds.left)), int32(centreBounds.right));
    y = std::min(std::max(y, int32(centreBounds.top)), int32(centreBounds.bottom));
    centre = UPoint(x, y);
}

// Gives the source rectangle around `centre`. A 400 x 300 picture at magnify 58, centred at
// 200,150, first gets 200 x 150, is widened to 200 x 200 and ends as 100,50 to 300,250. At magnify
// 0 the result is the whole picture, 0,0 to 400,300.
void PIconSectionSelectorView::computeSection()
{
    const float f = iconSectionFactor(valueOf(magnify));
    const int32 W = source ? source->getWidth() : kSize, H = source ? source->getHeight() : kSize;
    const float fw = float(W) * f, fh = float(H) * f;
    int32 w = int32(std::floor(fw)), h = int32(std::floor(fh));
    // The shorter side grows to the longer one, as far as the picture allows, so the section is
    // square unless the picture is too small for that.
    if (w <= h)
        w = std::min(W, h);
    else
        h = std::min(H, w);
    int32 left = centre.x - w / 2, top = centre.y - h / 2;
    // A section that would start before the picture keeps its full size from 0. With height 200
    // and centre y 75, top is -25 and bottom becomes 200, not 175.
    int32 right = left > 0 ? left + w : w;
    int32 bottom = top > 0 ? top + h : h;
    // Past the far edge the section is pushed back instead of cut: centre y 225 gives 125 to 325,
    // which becomes 100 to 300 in a picture 300 high. Only a section larger than the picture loses
    // size, when negative edges are raised to 0 at the end.
    if (right > W)
    {
        left -= right - W;
        right = W;
    }
    if (bottom > H)
    {
        top -= bottom - H;
        bottom = H;
    }
    section = URect(std::max(left, 0), std::max(top, 0), right, bottom);
}

// Needs a current `section`, so computeSection must run first. Without a source `working` stays
// null, which rotateResult takes as nothing to show.
void PIconSectionSelectorView::scaleSection(bool)
{
    if (working) working->releaseRef();
    working = nullptr;
    if (!source) return;
    working = new UDIBitmap(UPoint(kSize, kSize), source->getDepth());
    working->drawBitmapInto(source, section, URect(0, 0, kSize, kSize), 3);
}

// Turns a fresh bitmap out of `working` and leaves `working` unturned, so a change of rotation
// alone needs no new scaling. Without a working bitmap the result still gets a new bitmap, so no
// earlier picture stays there.
void PIconSectionSelectorView::rotateResult()
{
    auto* turned = new UDIBitmap(UPoint(kSize, kSize), 32);
    if (working)
    {
        switch (valueOf(rotation))
        {
        case 1:
            turned->rotateLeftFrom(working);
            break;
        case 2:
            turned->rotateHalfFrom(working);
            break;
        case 3:
            turned->rotateRightFrom(working);
            break;
        default:
            turned->drawBitmapInto(working, URect(0, 0, kSize, kSize), URect(0, 0, kSize, kSize), 0);
            break;
        }
        turned->pixelsModified();
    }
    if (result) result->setBitmap(turned);
    // Gives up only this method's own reference, after the result value has been handed the
    // bitmap.
    turned->releaseRef();
}

// Runs just the steps that depend on the sender. The order matters: the bounds need the source
// size and magnify, the centre needs the bounds, the section needs the centre, and the bitmap
// needs the section.
void PIconSectionSelectorView::update(CmObject* sender, int32 message)
{
    if (message != UValue::kChanged || !sender) return;
    if (sender == path)
    {
        loadPicture();
        computeCentreBounds();
        readCentre();
        computeSection();
        scaleSection(!path->isEditing());
        rotateResult();
    }
    else if (sender == magnify)
    {
        computeCentreBounds();
        readCentre();
        computeSection();
        scaleSection(!magnify->isEditing());
        rotateResult();
    }
    else if (sender == centreX || sender == centreY)
    {
        readCentre();
        computeSection();
        // Outside panning a new centre only moves the section; the bitmap follows at the next
        // change of path or magnify. During a pan each move renders at once.
        if (panning)
        {
            scaleSection(false);
            rotateResult();
        }
    }
    else if (sender == rotation)
        rotateResult();
}

// The longer side decides, as it is the one that fills kSize: a 400 x 300 section gives 400 / 186,
// about 2.15. An empty section gives 0.
double PIconSectionSelectorView::sectionScale() const
{
    return double(std::max(section.getWidth(), section.getHeight())) / double(kSize);
}

// Turns the point back into the unrotated view, takes off the empty margin beside the shorter side
// and scales to source pixels. For a 400 x 300 section without rotation the short side shows as
// 139 pixels and the margin is 23, so a release at 100,93 gives u 100 and v 70, hence centre
// 215,150. A release outside the view is not limited here; readCentre does that.
void PIconSectionSelectorView::placeCentreAt(const Veltraxon::Point& release)
{
    const double s = sectionScale();
    const int32 width = section.getWidth(), height = section.getHeight();
    // The test for a positive scale avoids a division by zero when the section is empty; the
    // margin is then 0.
    const int32 shortSide = s > 0 ? int32(double(std::min(width, height)) / s) : kSize;
    const int32 margin = (kSize - shortSide) / 2;
    double u = release.x, v = release.y;
    switch (valueOf(rotation))
    {
    case 1:
        // Inverse of the quarter turn counter-clockwise: the source's x axis runs up the view, so
        // x comes from the distance to the bottom edge and y from the view's x. The other cases
        // follow in the same way.
        u = kSize - release.y;
        v = release.x;
        break;
    case 2:
        u = kSize - release.x;
        v = kSize - release.y;
        break;
    case 3:
        u = release.y;
        v = kSize - release.x;
        break;
    default:
        break;
    }
    if (height >= width)
        u -= margin;
    else
        v -= margin;
    if (centreX) centreX->setValue(int32(u * s));
    if (centreY)
    {
        centreY->setValue(int32(v * s));
        // One signal after both values are set is enough, since update() reads both coordinates
        // whichever of them sends it.
        centreY->changed(UValue::kChanged);
    }
    markerPoint = UPoint(release.x, release.y);
    markerPending = true;
}

// The picture follows the mouse, so the centre moves the opposite way, along axes turned by the
// rotation. With a 200 pixel section (scale about 1.075) and no rotation, a drag of 10 to the
// right moves the centre x from 200 to 189. Each call starts from the press point and the centre
// at that time, so rounding does not add up over a long drag.
Veltraxon::Point PIconSectionSelectorView::panCentre(const Veltraxon::Point& p0, const Veltraxon::Point& c0,
                                                     const Veltraxon::Point& p) const
{
    const double s = sectionScale();
    switch (valueOf(rotation))
    {
    case 1:
        return Veltraxon::Point(int32(std::floor((p.y - p0.y) * s + c0.x)),
                                int32(std::floor((p0.x - p.x) * s + c0.y)));
    case 2:
        return Veltraxon::Point(int32(std::floor((p0.x - p.x) * -s + c0.x)),
                                int32(std::floor((p0.y - p.y) * -s + c0.y)));
    case 3:
        return Veltraxon::Point(int32(std::floor((p0.y - p.y) * s + c0.x)),
                                int32(std::floor((p.x - p0.x) * s + c0.y)));
    default:
        return Veltraxon::Point(int32(std::floor((p0.x - p.x) * s + c0.x)),
                                int32(std::floor((p0.y - p.y) * s + c0.y)));
    }
}

// At magnify 0 a click places the centre when the button goes up; at other settings the drag pans.
// Both loops stay in here until the release and call idleStep between passes.
bool PIconSectionSelectorView::onMouseDown(const Veltraxon::Point& where)
{
    // A new press discards a marker that has not been painted yet.
    markerPending = false;
    ControlTracking::Hold hold(this);
    Veltraxon::Point last = where;
    if (valueOf(magnify) == 0)
    {
        while (ControlTracking::mouseStillDown())
        {
            last = ControlTracking::mouseIn(this);
            ControlTracking::idleStep();
        }
        // Where the button went up, also when that was before the press was
        // handled or between two passes.
        last = ControlTracking::mouseIn(this);
        placeCentreAt(last);
        invalidate();
        redraw();
        return true;
    }
    // Must be set before the first centre change, or update() would move the section without
    // rendering it.
    panning = true;
    const Veltraxon::Point c0(valueOf(centreX), valueOf(centreY));
    // The button is asked before the pointer, so that the pass that finds it
    // released still pans to where it went up (a drag released between two
    // passes, or before the press was handled, ends where the user let go).
    for (;;)
    {
        const bool down = ControlTracking::mouseStillDown();
        const Veltraxon::Point p = ControlTracking::mouseIn(this);
        // Passes without movement set nothing, so a plain press and release leaves the centre
        // values alone.
        if (p.x != last.x || p.y != last.y)
        {
            last = p;
            const Veltraxon::Point c = panCentre(where, c0, p);
            if (centreX) centreX->setValue(c.x);
            if (centreY)
            {
                centreY->setValue(c.y);
                centreY->changed(UValue::kChanged);
            }
        }
        if (!down) break;
        ControlTracking::idleStep();
    }
    // Renders the final section once more and hands it to the result. After that panning is off,
    // and later centre changes no longer render.
    scaleSection(true);
    panning = false;
    if (working) rotateResult();
    return true;
}

bool PIconSectionSelectorView::onMouseEnter(const Veltraxon::Point&)
{
    // One cursor for a press that will pan, another for a click that will place the centre. The
    // choice is made on entry, so a magnify change under a resting pointer shows at the next
    // entry.
    setCursor(valueOf(magnify) > 0 ? 5 : 1);
    return true;
}

bool PIconSectionSelectorView::onMouseLeave(const Veltraxon::Point&)
{
    setCursor(int32(0));
    return true;
}

bool PIconSectionSelectorView::draw(const Veltraxon::Rect&)
{
    // Only the marker is painted here; the section bitmap goes out through the result value. The
    // flag is cleared below, so the marker lasts until the next repaint.
    if (!markerPending) return true;
    const int32 x = markerPoint.x, y = markerPoint.y;
    UDrawPort port(this);
    port.setPen(UPen(UColor::kBlack));
    port.moveTo(Veltraxon::Point(x - 4, y));
    port.lineTo(Veltraxon::Point(x + 4, y));
    port.moveTo(Veltraxon::Point(x, y - 4));
    port.lineTo(Veltraxon::Point(x, y + 4));
    // White strokes inside the longer black ones, with a black centre point, keep the cross
    // visible on dark and light pictures.
    port.setPen(UPen(UColor::kWhite));
    port.moveTo(Veltraxon::Point(x, y + 2));
    port.lineTo(Veltraxon::Point(x, y - 2));
    port.moveTo(Veltraxon::Point(x + 2, y));
    port.lineTo(Veltraxon::Point(x - 2, y));
    port.setBrush(UBrush(UColor(UColor::kBlack)));
    port.fillRect(Veltraxon::Rect(x, y, x + 1, y + 1));
    markerPending = false;
    return true;
}

// ---------------------------------------------------------------------------
// PTrackIconBrowserView

PTrackIconBrowserView::PTrackIconBrowserView(const Veltraxon::Rect& frame, UStringListValue* thumbnails,
                                             UStringListValue* selected)
    : URowColumn(frame, 50), thumbnails(thumbnails), selected(selected)
{
    iconViewHold(thumbnails, this, true);
    iconViewHold(selected, this, true);
    setAttachment(kAttachAll);
    setMargins(11, 11, 23, 23);
    if (thumbnails) setCellCount(thumbnails->count());
}

PTrackIconBrowserView::~PTrackIconBrowserView()
{
    iconViewDrop(thumbnails, this, true);
    iconViewDrop(selected, this, true);
}

// The size falls steadily from 133 at a height of 415 and stops at 0.84 of that: 450 gives 124,
// and from about 501 on it stays at 111. At 415 the formula gives exactly 1, so there is no jump.
int32 PTrackIconBrowserView::cellSizeFor(int32 parentHeight)
{
    if (parentHeight <= 415) return 133;
    const double g = double(950 - parentHeight) / 535.0;
    return int32(g < 0.84 ? 0.84 * 133 : g * 133);
}

int32 PTrackIconBrowserView::columnsFor(int32 width, int32 cellSize)
{
    // A narrow browser still shows one column.
    return cellSize > 1 ? std::max(1, width / (cellSize - 1)) : 1;
}

// Counts only the preview cells, so other child views do not disturb the indexes.
int32 PTrackIconBrowserView::countCells() const
{
    int32 cells = 0;
    for (UView* child : subViews())
        if (child->isA("PTrackIconPreviewView")) ++cells;
    return cells;
}

PTrackIconPreviewView* PTrackIconBrowserView::cellAt(int32 index) const
{
    for (UView* child : subViews())
        if (child->isA("PTrackIconPreviewView") &&
            static_cast<PTrackIconPreviewView*>(child)->getIndex() == index)
            return static_cast<PTrackIconPreviewView*>(child);
    return nullptr;
}

// Keeps the cell indexes gapless from 0: a new cell takes the current count as its index, and the
// highest index is removed first. Growing from 3 to 5 adds cells 3 and 4. Any change of the count
// clears the marks, while an unchanged count leaves them.
void PTrackIconBrowserView::setCellCount(int32 wanted)
{
    for (int32 cells = countCells(); cells < wanted; ++cells)
    {
        addView(new PTrackIconPreviewView(cells));
        setSelectionRange(-1, -1);
    }
    for (int32 cells = countCells(); cells > wanted; --cells)
        if (PTrackIconPreviewView* last = cellAt(cells - 1))
        {
            removeView(last);
            // Gives back the cell's reference after it has left the view, which also frees its
            // thumbnail when this was the last one.
            last->releaseRef();
            setSelectionRange(-1, -1);
        }
}

// Also runs during a click, because clickCell signals the thumbnail list. The count is the same
// then, so the marks just made survive. The repaint lets each cell compare its text and reload if
// its entry changed.
void PTrackIconBrowserView::update(CmObject* sender, int32 message)
{
    if (sender != thumbnails || message != UValue::kChanged) return;
    setCellCount(thumbnails->count());
    onSize(getFrameRect());
    invalidate();
}

bool PTrackIconBrowserView::onSize(const Veltraxon::Rect& oldContent)
{
    UView* scroll = getParent();
    while (scroll && !scroll->isA("UScrollView"))
        scroll = scroll->getParent();
    // Without a scroll view that has both a height and a parent there is nothing to measure
    // against, so the plain row and column layout takes over.
    if (!scroll || scroll->getHeight() < 1 || !scroll->getParent()) return URowColumn::onSize(oldContent);
    const int32 c = cellSizeFor(scroll->getParent()->getHeight());
    const int32 columns = columnsFor(scroll->getWidth(), c);
    const int32 cells = countCells();
    // Rounds up, so a partly filled last row counts: 10 cells in 4 columns need 3 rows, 399 pixels
    // at cell size 133. An empty browser gets a height of 10.
    const int32 rows = (cells + columns - 1) / columns;
    const int32 height = rows * c > 0 ? rows * c : 10;
    URect frame = getFrameRect();
    if (frame.getHeight() != height)
    {
        frame.bottom = frame.top + height;
        UView::setFrameRect(frame, false);
        static_cast<UScrollView*>(scroll)->adjustScrollRanges();
    }
    for (UView* child : subViews())
        if (child->isA("PTrackIconPreviewView"))
        {
            URect cell = child->getFrameRect();
            // The cell itself is 23 pixels smaller than the size used for rows and columns, 110
            // for 133, which leaves the gap between thumbnails. arrange() runs after the loop,
            // when all cells have their new size.
            cell.right = cell.left + (c - 23);
            cell.bottom = cell.top + (c - 23);
            child->setFrameRect(cell, false);
        }
    arrange();
    return true;
}

// Both ends are included. As indexes start at 0, -1,-1 unmarks every cell. The published list is
// not touched; publishSelection does that.
void PTrackIconBrowserView::setSelectionRange(int32 first, int32 last)
{
    selectionFirst = first;
    selectionLast = last;
    for (UView* child : subViews())
        if (child->isA("PTrackIconPreviewView"))
        {
            auto* cell = static_cast<PTrackIconPreviewView*>(child);
            cell->setSelected(first <= cell->getIndex() && cell->getIndex() <= last);
        }
}

void PTrackIconBrowserView::clickCell(int32 index, bool shift, bool command)
{
    PTrackIconPreviewView* cell = cellAt(index);
    if (!cell) return;
    if (shift)
    {
        // Shift moves the end of the range nearer to the click. From 2 to 6 the middle is 4, so a
        // click on 3 gives 3 to 6, on 5 gives 2 to 5 and on 9 gives 2 to 9. Without a range the
        // cell becomes one by itself.
        if (selectionFirst < 0 || selectionLast < 0)
            setSelectionRange(index, index);
        else if ((selectionFirst + selectionLast) / 2 >= index)
            setSelectionRange(index, selectionLast);
        else
            setSelectionRange(selectionFirst, index);
    }
    else if (command)
        cell->setSelected(!cell->isSelected());
    else
        setSelectionRange(index, index);
    // There can be a cell without an entry while the list has shrunk and not yet signalled. `cell`
    // is not used after the signal, since update() may remove cells.
    if (thumbnails && index < thumbnails->count())
    {
        thumbnails->setValue(index);
        thumbnails->changed(UValue::kChanged);
    }
    publishSelection();
}

// Rebuilds the list from the marks on the cells, not from the stored range, because Command clicks
// can leave gaps. The texts go in decoded, unlike those of thumbnailText, and one signal at the
// end covers the whole list.
void PTrackIconBrowserView::publishSelection()
{
    if (!selected) return;
    selected->removeAll();
    for (UView* child : subViews())
        if (child->isA("PTrackIconPreviewView"))
        {
            auto* cell = static_cast<PTrackIconPreviewView*>(child);
            if (!cell->isSelected()) continue;
            const std::u16string text = iconViewDecoded(thumbnailText(cell->getIndex()).c_str());
            selected->appendString(text.c_str());
        }
    selected->changed(UValue::kChanged);
}

std::u16string PTrackIconBrowserView::thumbnailText(int32 index) const
{
    if (!thumbnails || index < 0 || index >= thumbnails->count()) return {};
    const char16* text = thumbnails->getString(index);
    return text ? std::u16string(text) : std::u16string();
}

void PTrackIconBrowserView::setHovered(int32 index)
{
    // Mouse moves within one cell repeat the same index and must not repaint. A real change
    // repaints the whole browser, as the old cell loses its frame and the new one gains it.
    if (hovered == index) return;
    hovered = index;
    invalidate();
}

// ---------------------------------------------------------------------------
// PTrackIconPreviewView

PTrackIconPreviewView::PTrackIconPreviewView(int32 index) : UView(URect(0, 0, 133, 133)), index(index) {}

PTrackIconPreviewView::~PTrackIconPreviewView()
{
    if (bitmap) bitmap->releaseRef();
}

// Null until the cell has been added to a browser; callers then show no thumbnail and ignore the
// mouse.
PTrackIconBrowserView* PTrackIconPreviewView::browser() const
{
    UView* parent = getParent();
    return parent && parent->isA("PTrackIconBrowserView") ? static_cast<PTrackIconBrowserView*>(parent)
                                                          : nullptr;
}

void PTrackIconPreviewView::setSelected(bool state)
{
    if (selected == state) return;
    selected = state;
    invalidate();
}

// The cell owns the bitmap, so callers must not release it. The text is remembered even when the
// load gives nothing, so a picture that cannot be read is not tried again at each repaint, only
// once its text changes.
UDIBitmap* PTrackIconPreviewView::loadThumbnail()
{
    PTrackIconBrowserView* owner = browser();
    const std::u16string text = owner ? owner->thumbnailText(index) : std::u16string();
    if (text != url || (!bitmap && !text.empty() && url.empty()))
    {
        if (bitmap) bitmap->releaseRef();
        bitmap = nullptr;
        url = text;
        bitmap = MTrackIconController::loadPicture(iconViewPathText(text));
    }
    return bitmap;
}

bool PTrackIconPreviewView::draw(const Veltraxon::Rect&)
{
    UDrawPort port(this);
    URect local;
    getLocalRect(local);
    if (UDIBitmap* shown = loadThumbnail())
    {
        URect whole;
        shown->getRect(whole);
        port.drawBitmapRect(shown, whole, local, 4);
    }
    PTrackIconBrowserView* owner = browser();
    const bool hovered = owner && owner->getHovered() == index;
    UColor colour;
    // The hover frame runs along the edge and the selection frame 2 pixels inside it, so a cell
    // can show both. A colour missing from the skin just leaves its frame out.
    if (hovered && iconViewSkinColour("objectHoverColor", colour))
    {
        port.setPen(UPen(colour));
        port.drawRect(local);
    }
    if (selected && iconViewSkinColour("objectSelectColor", colour))
    {
        port.setPen(UPen(colour));
        port.drawRect(URect(local.left + 2, local.top + 2, local.right - 2, local.bottom - 2));
    }
    return true;
}

bool PTrackIconPreviewView::onMouseDown(const Veltraxon::Point&)
{
    PTrackIconBrowserView* owner = browser();
    if (!owner) return false;
    const int32 modifiers = UController::instance().getModifiers();
    owner->clickCell(index, (modifiers & UKeyCode::kShift) != 0, (modifiers & UKeyCode::kCommand) != 0);
    return true;
}

bool PTrackIconPreviewView::onMouseMove(const Veltraxon::Point&)
{
    // Moves set the hover as well as entries, which restores it if the leave of a neighbouring
    // cell arrives after this cell's enter and resets it to -1.
    if (PTrackIconBrowserView* owner = browser()) owner->setHovered(index);
    return true;
}

bool PTrackIconPreviewView::onMouseEnter(const Veltraxon::Point&)
{
    if (PTrackIconBrowserView* owner = browser()) owner->setHovered(index);
    return true;
}

bool PTrackIconPreviewView::onMouseLeave(const Veltraxon::Point&)
{
    if (PTrackIconBrowserView* owner = browser()) owner->setHovered(-1);
    return true;
}
