/*
 * Paints a transpose event as a coloured body, a bar and a signed number, and turns a click on the
 * number into an edit of the value. The drawing and the mouse code take the number's box from the
 * same labelRect, so the number reacts exactly where it is painted. updateCursor and
 * createManipulator look the event up through transposeEventAt and hand what they don't treat
 * themselves to MEventImage. The colours sit in one table shared by the images, built from the
 * skin on first use and kept until releaseColorTable is called, here by the terminator.
 */
#include "app/scheme/ptesseltransposeeventimage.h"

#include "base/components/fcomponentregistry.h"
#include "base/controller/icontroller.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "editors/timeview/mtimeview.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "model/contexts/mcontext.h"
#include "model/events/meventcontroller.h"
#include "model/nodes/mdatanode.h"
#include "model/tempo/mtransposetrackevent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

CM_IMPLEMENT_CLASS(PTesselTransposeEventImage, MEventImage, 1);

namespace
{

std::array<UColor, PTesselTransposeEventImage::kColorCount> transposeImageColors;
// Tells whether the table holds the current skin's colours. The array itself is static, so letting
// the table go means no more than clearing this flag.
bool transposeImageColorsBuilt = false;

CmObject* transposeImageCreate(Veltraxon::FUnknown* view, FComponentDescription*)
{
    return PTesselTransposeEventImage::create(view);
}

// Registers the image unless the name is already taken for "MEventImage", so an earlier
// registration stays in force and a second run adds nothing. Without a registry nothing happens.
void transposeImageRegister()
{
    // An earlier registration under this name stays in force, and a second run adds nothing.
    if (FComponentRegistry* registry = FComponentRegistry::instance())
        if (!registry->findDescription("MEventImage", "PTransposeEventImage"))
            registry->registerComponent("MEventImage", "PTransposeEventImage", 1, transposeImageCreate);
}

FInitializer transposeImageInitializer(transposeImageRegister, "PTesselTransposeTrackImage");
FTerminator transposeImageTerminator(&PTesselTransposeEventImage::releaseColorTable,
                                     "PTesselTransposeTrackImage");

UFont transposeImageLabelFont()
{
    const UScheme* scheme = UScheme::getDefault();
    return scheme ? scheme->getFont(UScheme::kSmallLabelFont) : UFont();
}

// At least 1, so that the label box keeps some height even if the font reports none.
int32 transposeImageLineHeight()
{
    UFont font = transposeImageLabelFont();
    TextMetrics metrics;
    font.getFontMetrics(metrics);
    // At least 1, so that the label box keeps some height even if the font reports none.
    return std::max<int32>(metrics.height, 1);
}

// The cursor comes with a reference, which is given back only after the controller has received
// the cursor. A null cursor is passed on as it is.
void transposeImageShowCursor(int32 number, MTimeView* view)
{
    UCursor* cursor = UCursor::getCursor(number);
    UController::instance().setCursor(cursor, view);
    // The cursor came with a reference, given back only after the controller has received it.
    if (cursor) cursor->releaseRef();
}

bool transposeImageSelectTool(GTool* tool)
{
    return tool && (tool->isA("GSelectTool") || tool->isA("PRangeSelectTool"));
}

void transposeImageFrame(UDrawPort& port, const URect& rect)
{
    port.drawRect(rect);
}

} // namespace

PTesselTransposeEventImage::PTesselTransposeEventImage(MTimeView* view) : MEventImage(view) {}

PTesselTransposeEventImage::PTesselTransposeEventImage(const PTesselTransposeEventImage& other)
    : MEventImage(other), PTesselEventImageScheme(other)
{
}

// Any object that isn't an MTimeView gives null here, so the component never yields an image
// without a view.
CmObject* PTesselTransposeEventImage::create(Veltraxon::FUnknown* view)
{
    auto* timeView = static_cast<MTimeView*>(CmObject::castFromUnknown(view, "MTimeView"));
    return timeView ? new PTesselTransposeEventImage(timeView) : nullptr;
}

// ---------------------------------------------------------------------------
// Colours

const UColor* PTesselTransposeEventImage::getColorTable()
{
    if (transposeImageColorsBuilt) return transposeImageColors.data();
    UColor seed(UColor::kOrange);
    UColor back(UColor::kGray30);
    if (UScheme* scheme = UScheme::getDefault())
    {
        scheme->findColor("seedEventColor", seed);
        // A failed lookup must leave the plain grey, whatever it did to the variable.
        if (!scheme->findColor("eventBack", back)) back = UColor(UColor::kGray30);
    }
    int hue = 0, lightness = 0, saturation = 0;
    // Only the seed's lightness and saturation reach the table; its hue is replaced in each entry
    // below.
    seed.getHSL(hue, lightness, saturation);
    // Fifths apart: seven semitones a step, on the colour class's hue scale
    // (the HSL path takes hues past 255).
    for (int32 i = 0; i < 12; ++i)
    {
        UColor colour = seed;
        // Entry 1 gets hue 7 * 30 = 210, entry 2 gets 14 % 12 = 2 and so hue 60, entry 11 gets 77
        // % 12 = 5 and so hue 150. As 7 and 12 share no factor, the twelve hues all differ.
        colour.setHSL((7 * i % 12) * 30, lightness, saturation);
        transposeImageColors[size_t(i)] = colour;
    }
    transposeImageColors[kNoShiftColor] = back;
    transposeImageColorsBuilt = true;
    return transposeImageColors.data();
}

void PTesselTransposeEventImage::releaseColorTable()
{
    transposeImageColorsBuilt = false;
}

// Up and down by the same amount share a colour, and whole octaves share entry 0: 5 and -5 both
// take entry 5, 12 and -24 take entry 0. The remainder never exceeds 11, so it can't run into the
// no-shift entry.
const UColor& PTesselTransposeEventImage::colorOf(int32 value)
{
    const UColor* table = getColorTable();
    return table[value == 0 ? kNoShiftColor : std::abs(value) % 12];
}

// ---------------------------------------------------------------------------
// Geometry

URect PTesselTransposeEventImage::barRect(const URect& eventRect, int32 value)
{
    URect shrunk(eventRect);
    shrunk.inset(3, 3);
    const float t = float(shrunk.top), b = float(shrunk.bottom);
    const float h = (b - t) * 0.5f;
    int32 top = 0, bottom = 0;
    if (value >= 1)
    {
        const int32 c = int32(std::trunc(t + h));
        top = int32(std::trunc(c + h * value / -24.0));
        bottom = c + 1;
    }
    else if (value <= -1)
    {
        const int32 c = int32(std::trunc(t + h + 1.0f));
        top = c - 1;
        bottom = int32(std::trunc(c + 1 + h * value / -24.0));
    }
    else
    {
        const int32 c = int32(std::trunc(t + h));
        top = c;
        bottom = c + 1;
    }
    return URect(shrunk.left, top, shrunk.right, bottom);
}

// The number takes the half the bar leaves free: a bar going down leaves the top, a bar going up
// the bottom. For an event at left 100, top 0, bottom 30 and a line height of 10, -3 gives the box
// 104, 1, 128, 11 and +3 gives 104, 18, 128, 28.
URect PTesselTransposeEventImage::labelRect(const URect& eventRect, int32 value)
{
    const int32 line = transposeImageLineHeight();
    const int32 left = eventRect.left + 4;
    if (value < 0)
    {
        const int32 top = eventRect.top + 1;
        return URect(left, top, left + kLabelWidth, top + line);
    }
    const int32 bottom = eventRect.bottom - 2;
    return URect(left, bottom - line, left + kLabelWidth, bottom);
}

Veltraxon::String PTesselTransposeEventImage::labelText(int32 value)
{
    // The longest int32 takes eleven characters with its sign, so 16 bytes are enough. Zero comes
    // out as "+0".
    char text[16];
    std::snprintf(text, sizeof text, "%+d", value);
    return Veltraxon::String(text);
}

// ---------------------------------------------------------------------------
// Drawing

void PTesselTransposeEventImage::draw(MEvent* event, MContext* context, UDrawPort& port,
                                      const Veltraxon::Rect& eventRect, const Veltraxon::Rect& updateRect,
                                      const Veltraxon::Rect& visibleRect)
{
    if (!event || !event->isA("MTransposeEvent")) return;
    const int32 value = static_cast<MTransposeEvent*>(event)->getTransposeValue();
    MTimeView* view = getView();
    MEventImageDrawRecord record;
    record.image = this;
    record.eventRect = eventRect;
    // An event without length still gets one pixel of width, or the clip below would be empty and
    // the event would vanish.
    if (record.eventRect.right <= record.eventRect.left) record.eventRect.right = record.eventRect.left + 1;
    record.visibleRect = visibleRect;
    record.updateRect = updateRect;
    // A row of the event area shows the area's selection.
    if (view && view->hasViewerFlag(kViewShowsSelection))
        if (GSelection* selection = view->getSelection()) record.selected = selection->contains(event);
    record.color = colorOf(value);
    getInnerRect(record.eventRect, record.innerRect);

    Veltraxon::Rect savedClip;
    port.getClipRect(savedClip);
    Veltraxon::Rect clip(record.eventRect);
    // Nothing of the event lies in the port's clip. The port's clip hasn't been changed yet, so
    // there is nothing to put back; any return added further down must restore savedClip first.
    if (!clip.bound(savedClip)) return;
    port.setClipRect(clip);

    // Must come before the bar: the pen colour it leaves is read by the next step.
    PTesselEventImageScheme::drawBackground(port, record);
    // The bar in the contents colour the body step left on the pen.
    UBrush bar(port.getPen().getColor());
    port.setBrush(bar);
    port.fillRect(barRect(record.eventRect, value));
    // The double frame below marks a selected event: the scheme's selected
    // name bar would cover a row this low, bar and value with it.
    MEventImageDrawRecord outline(record);
    outline.selected = false;
    PTesselEventImageScheme::drawLabels(port, outline, event, context);

    if (record.selected)
    {
        // Two nested frames, the second one pixel further in on each side.
        URect frame(record.eventRect);
        frame.inset(0, 1);
        transposeImageFrame(port, frame);
        frame.inset(1, 1);
        transposeImageFrame(port, frame);
    }

    port.setFont(transposeImageLabelFont());
    port.setPenColor(UColor::kBlack);
    const Veltraxon::String text = labelText(value);
    port.drawString(text.text16(), labelRect(record.eventRect, value), 0, 0);
    port.setClipRect(savedClip);
}

// ---------------------------------------------------------------------------
// Mouse

MTransposeEvent* PTesselTransposeEventImage::transposeEventAt(const Veltraxon::Point& point, URect& rect,
                                                              MContext*& context)
{
    MTimeView* view = getView();
    MEvent* event = nullptr;
    context = nullptr;
    // The context is written by the lookup, so it may be set even when null is returned; callers
    // go by the returned event.
    if (!view || !view->findEventAt(point, event, context) || !event || !event->isA("MTransposeEvent"))
        return nullptr;
    if (!view->getEventRect(event, context, rect)) return nullptr;
    // The event counts only if the first owner of its parent node is a transpose track. Elsewhere
    // it keeps the base image's mouse behaviour.
    MDataNode* node = event->getParentNode();
    MEvent* track = node ? node->getFirstOwner() : nullptr;
    if (!track || !track->isA("MTransposeTrackEvent")) return nullptr;
    return static_cast<MTransposeEvent*>(event);
}

bool PTesselTransposeEventImage::updateCursor(const Veltraxon::Point& point)
{
    MTimeView* view = getView();
    GTool* tool = view ? view->getTool() : nullptr;
    // Also covers a missing view, as the tool is null then; below this line the view is known to
    // exist.
    if (!transposeImageSelectTool(tool)) return MEventImage::updateCursor(point);
    URect rect;
    MContext* context = nullptr;
    MTransposeEvent* event = transposeEventAt(point, rect, context);
    // Tested before the strip because the two overlap: with the event at 100 the label spans 104
    // to 128 and the strip ends at 120, and the shared part belongs to the label.
    if (event && labelRect(rect, event->getTransposeValue()).pointInside(point))
    {
        transposeImageShowCursor(kCursorHandle, view);
        return true;
    }
    if (event && point.x < rect.left + kBaseStripWidth) return MEventImage::updateCursor(point);
    // Reached over empty space as well as over an event right of the strip, so in this mode both
    // show the create cursor.
    if (view->selectToolMode() == 2)
    {
        transposeImageShowCursor(kCursorCreate, view);
        return true;
    }
    return MEventImage::updateCursor(point);
}

GManipulator* PTesselTransposeEventImage::createManipulator(GTool* tool, const Veltraxon::Point& point)
{
    if (!transposeImageSelectTool(tool)) return MEventImage::createManipulator(tool, point);
    URect rect;
    MContext* context = nullptr;
    MTransposeEvent* event = transposeEventAt(point, rect, context);
    // With the Option modifier down a click on the number isn't an edit but goes to the base image
    // like any other.
    if (!event || (UController::instance().getModifiers() & UController::kOption))
        return MEventImage::createManipulator(tool, point);
    // Selected before the editor opens. The check is needed because a range tool also gets this
    // far and need not be a GSelectTool.
    if (tool->isA("GSelectTool")) static_cast<GSelectTool*>(tool)->selectObject(event, true);
    const URect label = labelRect(rect, event->getTransposeValue());
    // Once the editor is open the click is used up, so the base image isn't asked. If no editor
    // could be opened, the click falls through to it.
    if (label.pointInside(point) && editValueInPlace(event, context, label))
        return new GNullManipulator(true);
    return MEventImage::createManipulator(tool, point);
}

bool PTesselTransposeEventImage::editValueInPlace(MTransposeEvent* event, MContext* context,
                                                  const URect& labelBox)
{
    MTimeView* view = getView();
    // Returns a reference that each way out of this method has to release.
    CmObject* object = event->getController();
    if (!view || !object || !object->isA("MEventController"))
    {
        if (object) object->releaseRef();
        return false;
    }
    auto* controller = static_cast<MEventController*>(object);
    // Set before the value is fetched, so that the edit works in the context the event was found
    // in.
    controller->setContext(context);
    UValue* value = controller->getValue("value");
    if (!value)
    {
        controller->releaseRef();
        return false;
    }
    Veltraxon::Point topLeft(labelBox.left, labelBox.top);
    // The label box is in view coordinates, while the popup is placed in global ones.
    view->localToGlobal(topLeft);
    const URect frame(topLeft.x, topLeft.y, topLeft.x + labelBox.getWidth(),
                      topLeft.y + labelBox.getHeight());
    auto* window = new UPopupWindow(frame, 0, nullptr);
    window->setPopupState(UPopupWindow::kCloseOnDeactivate, true);
    // The window holds the controller, and with it the value the edit is
    // bound to.
    window->setController(static_cast<IController*>(controller));
    auto* edit = new UTextEdit(URect(0, 0, labelBox.getWidth(), labelBox.getHeight()),
                               UTextEdit::kCloseWindow, value, nullptr, 0);
    window->addView(edit);
    window->setContentFocus(edit);
    if (UWindow* owner = view->getWindow())
        owner->addAttachedWindow(window);
    else
        UDesktop::addWindow(window);
    window->show();
    UController::instance().setFocusView(edit);
    // Only now, after the window has taken its own hold; released earlier, the value under the
    // edit could go away with the controller.
    controller->releaseRef();
    return true;
}
