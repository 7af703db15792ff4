/*
 * Draws and refreshes the parts of a track's header row that depend on the track: name colour,
 * notes tip, control alignment and meter deflection. The name and notes views hold a counted
 * reference to their event and read it when they draw or when the pointer enters, so nothing here
 * listens for changes of the event. The alignment view puts one inner container between itself and
 * its children, and a size change ends in layout(), which places that container. The meter sends
 * its level and its maximum through the same conversion.
 */
#include "editors/tracklist/ptrackheaderviews.h"

#include "audio/channels/qebvolumelaw.h"
#include "base/strings/utranslator.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uskincolor.h"
#include "gui/text/utexteditorbuffer.h"
#include "model/events/mevent.h"
#include "model/events/meventcontroller.h"

CM_IMPLEMENT_CLASS(MEventContrastNameView, UTextEdit, 0);
CM_IMPLEMENT_CLASS(MEventNotepadTipView, UView, 0);
CM_IMPLEMENT_CLASS(PTrackControlAlignView, UView, 0);
CM_IMPLEMENT_CLASS(UVuBarScale, UBarScale, 0);

using Veltraxon::Rect;

namespace
{

UTranslatedString gNotepadIsEmpty(u"Notepad is empty");

} // namespace

// ---------------------------------------------------------------------------
// Name field

MEventContrastNameView::MEventContrastNameView(const Rect& frame, UValue* value, MEvent* event)
    : UTextEdit(frame, 0, value, nullptr, -1), event(event)
{
    setStyle(kNameStyle);
    setAlignment(1);
    if (UScheme* scheme = UScheme::getDefault()) setFont(scheme->getFont(kNameFont));
    if (event) event->retain();
}

MEventContrastNameView::MEventContrastNameView(const MEventContrastNameView& other)
    : UTextEdit(other), event(other.event)
{
    // The copy shares the event and takes a reference of its own, because each destructor releases
    // one.
    if (event) event->retain();
}

MEventContrastNameView::~MEventContrastNameView()
{
    if (event) event->releaseRef();
}

const UColor& MEventContrastNameView::selectedColor()
{
    static const USkinColor color("trackNameSelect", 1);
    return color;
}

const UColor& MEventContrastNameView::normalColor()
{
    static const USkinColor color("trackNameNormal", 1);
    return color;
}

bool MEventContrastNameView::draw(const Rect& update)
{
    // The colour goes into a copy of the font at each draw, so a changed selection shows with the
    // next redraw; setFont() has to come before the base class draws the text.
    UFont font = textFont;
    font.setColor(event && event->isSelected() ? selectedColor() : normalColor());
    setFont(font);
    return UTextEdit::draw(update);
}

// ---------------------------------------------------------------------------
// Notepad icon

MEventNotepadTipView::MEventNotepadTipView(const Rect& frame, MEvent* event) : UView(frame), event(event)
{
    if (event) event->retain();
    updateTip();
}

MEventNotepadTipView::MEventNotepadTipView(const MEventNotepadTipView& other)
    : UView(other), event(other.event)
{
    if (event) event->retain();
}

MEventNotepadTipView::~MEventNotepadTipView()
{
    if (event) event->releaseRef();
}

void MEventNotepadTipView::updateTip()
{
    if (!event) return;
    auto* notes =
        static_cast<UTextEditorBuffer*>(event->getObject(MEventController::kNotepadId, "UTextEditorBuffer"));
    Veltraxon::String text;
    // Missing notes and notes that yield no line both end in the translated text.
    if (notes && notes->getSingleLineText(text, kTipLength))
        setToolTip(text.text16());
    else
        setToolTip(gNotepadIsEmpty.getText());
}

bool MEventNotepadTipView::onMouseEnter(const Veltraxon::Point&)
{
    updateTip();
    return true;
}

bool MEventNotepadTipView::onMouseLeave(const Veltraxon::Point&)
{
    setToolTip(u"");
    return true;
}

// ---------------------------------------------------------------------------
// Row-aligned container

namespace
{

int32 skinRowHeight()
{
    // Stays 0 without a description or definition; layout() then takes no height as too low and
    // lets the container fill the view.
    int32 height = 0;
    if (UIDescription* description = UGuiDescription::getDescription())
        if (!description->getDefinition("trackRowHeight", height)) height = 0;
    return height;
}

} // namespace

PTrackControlAlignView::PTrackControlAlignView()
{
    setUp(0);
}

PTrackControlAlignView::PTrackControlAlignView(const Rect& frame, int32 attachment)
    : UView(frame), rowHeight(skinRowHeight())
{
    setUp(attachment);
}

PTrackControlAlignView::PTrackControlAlignView(const Rect& frame, int32 attachment, int32 rowHeight)
    : UView(frame), rowHeight(rowHeight)
{
    setUp(attachment);
}

PTrackControlAlignView::PTrackControlAlignView(const PTrackControlAlignView& other)
    : UView(other), rowHeight(other.rowHeight)
{
    setUp(static_cast<int32>(other.getAttachment()));
}

void PTrackControlAlignView::setUp(int32 attachment)
{
    container = new UView(Rect(0, 0, getWidth(), getHeight()));
    setAttachment(static_cast<uint16>(attachment));
    // Calls the base class directly, since this class's own addView() would put the container into
    // itself.
    UView::addView(container);
    layout();
}

bool PTrackControlAlignView::addView(UView* view)
{
    return container->addView(view);
}

bool PTrackControlAlignView::removeView(UView* view)
{
    // The container is the direct child, so it is removed from this view; other views are looked
    // for inside it.
    if (view == container) return UView::removeView(view);
    return container->removeView(view);
}

bool PTrackControlAlignView::onSize(const Rect& oldContent)
{
    UView::onSize(oldContent);
    layout();
    return true;
}

bool PTrackControlAlignView::setChildFrame(UView* child, const Rect& frame, bool redraw)
{
    const bool done = UView::setChildFrame(child, frame, redraw);
    if (done) layout();
    return done;
}

void PTrackControlAlignView::layout()
{
    if (!container) return;
    const int32 width = getWidth(), height = getHeight();
    Rect r(0, 0, width, height);
    // A view 20 high with rows of 32 gives a top of (20 - 32) / 2 = -6. The division drops the
    // fraction towards zero, so a difference of one pixel gives 0.
    if (height < rowHeight) r = Rect(0, (height - rowHeight) / 2, width, rowHeight);
    container->setFrameRect(r, true);
}

// ---------------------------------------------------------------------------
// Meter

float UVuBarScale::scaledLevel(UValue* value)
{
    // One level of proxy is followed, and the null test comes after it so that it also covers a
    // proxy without a target.
    if (value && value->isA("UValueProxy")) value = static_cast<UValueProxy*>(value)->getTarget();
    if (!value || !value->isA("UFloatValue")) return 0.0f;
    return static_cast<float>(QebVolumeLaw::meterDeflection(static_cast<UFloatValue*>(value)->getFloat()));
}

float UVuBarScale::getLevel()
{
    return scaledLevel(getValue());
}

float UVuBarScale::getMaximumLevel()
{
    return scaledLevel(getMaximumValue());
}
