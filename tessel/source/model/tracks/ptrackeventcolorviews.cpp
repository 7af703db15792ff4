/*
 * Draws a track's colour as a field and shows track texts whose colour follows it, and builds
 * these views by name for the colour controller. Each view retains the controller; the two text
 * views also register as dependents of its "color" value, so a change arrives in update, which
 * picks the text colour through textColorFor and redraws. createView chooses the class, the shown
 * value and the fallback colour from the name, then sets the font and runs that same update path
 * once more.
 */
#include "model/tracks/ptrackeventcolorviews.h"

#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/description/fviewnode.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/tracks/mtrackeventcolorcontroller.h"
#include "model/tracks/mdevicetrackevent.h"

#include <cstring>

// ---------------------------------------------------------------------------
// PTrackEventColorField

PTrackEventColorField::PTrackEventColorField(MTrackEventColorController* owner, const Veltraxon::Rect& frame,
                                             int32 style)
    : UColorSetPopup(owner ? owner->getColorSet() : nullptr, frame, style | kAddedStyle,
                     owner ? owner->findValue("color") : nullptr),
      controller(owner), lineColor(UColor::kGray50)
{
    // A null owner is accepted: the base class then gets neither a colour set nor a value.
    if (controller)
    {
        controller->retain();
        setDefaultColor(controller->getDefaultColor());
    }
    // Without a default scheme the grey from the initializer list stays.
    if (UScheme* scheme = UScheme::getDefault()) scheme->getColor("trackListLine", lineColor);
}

PTrackEventColorField::PTrackEventColorField(const PTrackEventColorField& other)
    : UColorSetPopup(other), controller(other.controller), lineColor(other.lineColor)
{
    if (controller) controller->retain();
}

PTrackEventColorField::~PTrackEventColorField()
{
    if (controller) controller->release();
}

bool PTrackEventColorField::draw(const Veltraxon::Rect&)
{
    const UValue* value = getValue();
    // With no value, or a disabled one, nothing is painted, not even the divider lines, and the
    // call still reports success.
    if (!value || !value->isEnabled()) return true;
    const int32 style = getPopupStyle();
    UDrawPort port(this);
    if (!(style & kNoField))
    {
        UColor shown;
        // When no colour can be shown, the default colour taken from the controller fills the
        // field instead.
        if (!getShownColor(shown)) shown = getDefaultColor();
        port.setBrush(UBrush(shown));
        port.fillRect(Veltraxon::Rect(0, 0, getWidth(), getHeight()));
    }
    // Drawn after the field, which would otherwise cover the lines. At a height of 20 they fill 0
    // to 1 and 19 to 20; at a height of 1 both fall on the same row. They do not depend on
    // kNoField, so a view without a field can still have them.
    if ((style & kDividerLines) && getHeight() > 0)
    {
        port.setBrush(UBrush(lineColor));
        port.fillRect(Veltraxon::Rect(0, 0, getWidth(), 1));
        port.fillRect(Veltraxon::Rect(0, getHeight() - 1, getWidth(), getHeight()));
    }
    return true;
}

// ---------------------------------------------------------------------------
// PTrackEventColorTextLink

PTrackEventColorTextLink::PTrackEventColorTextLink(MTrackEventColorController* owner, const UColor& textColor)
    : controller(owner), storedTextColor(textColor)
{
    if (controller) controller->retain();
}

PTrackEventColorTextLink::PTrackEventColorTextLink(const PTrackEventColorTextLink& other)
    : controller(other.controller), storedTextColor(other.storedTextColor)
{
    // Each copy takes a reference of its own, to balance the release in its destructor.
    if (controller) controller->retain();
}

PTrackEventColorTextLink::~PTrackEventColorTextLink()
{
    if (controller) controller->release();
}

UValue* PTrackEventColorTextLink::getColorValue() const
{
    // Looked up on each call and returned without a reference; null when there is no controller.
    return controller ? controller->findValue("color") : nullptr;
}

// False means that the stored colour was used and that the second argument was left untouched, so
// callers must not use it then.
bool PTrackEventColorTextLink::textColorFor(UColor& text, UColor& other) const
{
    const UValue* value = getColorValue();
    if (!controller || !value || !value->isEnabled())
    {
        text = storedTextColor;
        return false;
    }
    // An answer of 1 gives white text with black as the other colour; any other answer gives black
    // text with white.
    const bool light = controller->computeInverse() == 1;
    text = UColor(light ? UColor::kWhite : UColor::kBlack);
    other = UColor(light ? UColor::kBlack : UColor::kWhite);
    return true;
}

namespace
{

// A shown proxy without a target shows the track's mixer index.
void trackColorTextPointProxy(UValue* shown, MTrackEventColorController* controller)
{
    auto* proxy = dynamic_cast<UValueProxy*>(shown);
    // A proxy that already has a target keeps it. Since each recolouring comes through here, a
    // proxy still without one is tried again at the next colour change.
    if (!proxy || proxy->getTarget() || !controller) return;
    if (UValue* index = controller->findValue("mixerIndex")) proxy->setTarget(index);
}

void trackColorTextSetColor(UTextDisplay& view, const UColor& color)
{
    // Works on a copy of the view's font, so that only the colour differs when it is set back.
    UFont font(view.getTextFont());
    font.setColor(color);
    view.setFont(font);
}

} // namespace

// ---------------------------------------------------------------------------
// PTrackEventColorTextDisp

PTrackEventColorTextDisp::PTrackEventColorTextDisp(MTrackEventColorController* owner, const Veltraxon::Rect& frame,
                                                   UValue* value, const UColor& textColor)
    : UTextDisplay(frame, 0, value, nullptr, -1), PTrackEventColorTextLink(owner, textColor)
{
    setShownValue(value);
    // From here on a change of the track colour reaches update; the destructor undoes this.
    if (UValue* color = getColorValue()) color->addDependent(this);
    applyColor();
}

PTrackEventColorTextDisp::PTrackEventColorTextDisp(const PTrackEventColorTextDisp& other)
    : UTextDisplay(other), PTrackEventColorTextLink(other)
{
    // The member starts out null in the copy, so this call takes the copy's own reference to the
    // value.
    setShownValue(other.shown);
    if (UValue* color = getColorValue()) color->addDependent(this);
}

PTrackEventColorTextDisp::~PTrackEventColorTextDisp()
{
    // Base destructors run after this body, so the link still holds the controller here and the
    // colour value can be reached. Moving this into the link's destructor would need the same
    // order: dependency first, controller last.
    if (UValue* color = getColorValue()) color->removeDependent(this);
    if (shown) shown->release();
}

void PTrackEventColorTextDisp::setShownValue(UValue* value)
{
    if (value == shown) return;
    // The new value is retained before the old one goes, in case the old one held the last other
    // reference to it.
    if (value) value->retain();
    if (shown) shown->release();
    shown = value;
    if (shown) setValue(shown);
}

void PTrackEventColorTextDisp::applyColor()
{
    trackColorTextPointProxy(shown, getController());
    UColor text, other;
    // Only the text colour is used here; the edit view also uses the second colour, as its
    // background.
    textColorFor(text, other);
    trackColorTextSetColor(*this, text);
}

void PTrackEventColorTextDisp::update(CmObject* sender, int32 code)
{
    // The sender is tested first because without a controller the colour value is null too, and a
    // null sender would match it. Messages from other senders, the shown value among them, go on
    // to the base class.
    if (sender && sender == getColorValue() && code == UValue::kChanged)
    {
        applyColor();
        invalidate();
        return;
    }
    UTextDisplay::update(sender, code);
}

// ---------------------------------------------------------------------------
// PTrackEventColorTextEdit

PTrackEventColorTextEdit::PTrackEventColorTextEdit(MTrackEventColorController* owner, const Veltraxon::Rect& frame,
                                                   UValue* value, const UColor& textColor)
    : UTextEdit(frame, 0, value, nullptr, -1), PTrackEventColorTextLink(owner, textColor)
{
    setShownValue(value);
    if (UValue* color = getColorValue()) color->addDependent(this);
    applyColor();
}

PTrackEventColorTextEdit::PTrackEventColorTextEdit(const PTrackEventColorTextEdit& other)
    : UTextEdit(other), PTrackEventColorTextLink(other)
{
    setShownValue(other.shown);
    if (UValue* color = getColorValue()) color->addDependent(this);
}

PTrackEventColorTextEdit::~PTrackEventColorTextEdit()
{
    if (UValue* color = getColorValue()) color->removeDependent(this);
    if (shown) shown->release();
}

void PTrackEventColorTextEdit::setShownValue(UValue* value)
{
    if (value == shown) return;
    if (value) value->retain();
    if (shown) shown->release();
    shown = value;
    if (shown) setValue(shown);
}

void PTrackEventColorTextEdit::applyColor()
{
    trackColorTextPointProxy(shown, getController());
    UColor text, other;
    // The background gets the opposite standard colour, for example white behind black text, but
    // only while the track colour applies; otherwise the second colour has not been filled in by
    // the call.
    if (textColorFor(text, other)) setBackgroundBrush(UBrush(other));
    trackColorTextSetColor(*this, text);
}

void PTrackEventColorTextEdit::update(CmObject* sender, int32 code)
{
    if (sender && sender == getColorValue() && code == UValue::kChanged)
    {
        applyColor();
        invalidate();
        return;
    }
    UTextEdit::update(sender, code);
}

// ---------------------------------------------------------------------------
// MTrackEventColorController views

namespace
{

struct TrackColorFieldName
{
    const char8* name;
    int32 style;
};

// The name is the one used in the GUI description, and the style goes to PTrackEventColorField. Of
// these bits draw tests two: 0x10000000 is kDividerLines, so "colorpopupdiv" gets a field with
// lines, and 0x4000000 is kNoField, so "colorpopuponly" fills nothing.
constexpr TrackColorFieldName kTrackColorFieldNames[] = {
    {"colorpopup", 0},          {"colorpopupdiv", 0x10000000},  {"colorpopupgadget", 0x2000000},
    {"colorfield", 0x1000000},  {"colorpopuponly", 0x4000000},  {"colorblock", 0x9000000},
};

constexpr int32 kTrackColorIndexFont = 5;
constexpr int32 kTrackColorTitleFont = 4;
constexpr int32 kTrackColorNameFont = 12;
constexpr int32 kTrackColorSchemeText = 13;

PMixerChannel* trackColorMixerChannel(MTrackEvent* track)
{
    // A null track, a track of another class and a device that is no mixer channel all end in
    // null.
    auto* deviceTrack = dynamic_cast<MDeviceTrackEvent*>(track);
    return deviceTrack ? dynamic_cast<PMixerChannel*>(deviceTrack->getDevice()) : nullptr;
}

UColor trackColorSchemeColor(int32 index)
{
    UScheme* scheme = UScheme::getDefault();
    return scheme ? scheme->getColor(index) : UColor(UColor::kBlack);
}

template <typename View> View* trackColorWithFont(View* view, int32 fontIndex, const UColor& color)
{
    // Setting the font replaces the colour that the view's constructor had applied, which is why
    // the update below must come after it. Without a default scheme the view keeps its font.
    if (UScheme* scheme = UScheme::getDefault())
    {
        UFont font(scheme->getFont(fontIndex));
        font.setColor(color);
        view->setFont(font);
    }
    // The colour the font carries now is the one the track colour replaces.
    view->update(view->getColorValue(), UValue::kChanged);
    return view;
}

} // namespace

// Gives a new view, or null for a null or unknown name. Names must match exactly. Without a node
// the frame is an empty rectangle and the attributes count as not given.
UView* MTrackEventColorController::createView(const char8* name, FViewNode* node)
{
    if (!name) return nullptr;
    const Veltraxon::Rect frame = node ? Veltraxon::Rect(node->getRect()) : Veltraxon::Rect();
    for (const TrackColorFieldName& field : kTrackColorFieldNames)
        if (std::strcmp(name, field.name) == 0) return new PTrackEventColorField(this, frame, field.style);

    if (std::strcmp(name, "mixerIndex") == 0)
    {
        PMixerChannel* channel = trackColorMixerChannel(track);
        // Without a mixer channel the view is still made, just with no value to show.
        UValue* index = channel ? &channel->getMixerIndexValue() : nullptr;
        const UColor black(UColor::kBlack);
        return trackColorWithFont(new PTrackEventColorTextDisp(this, frame, index, black), kTrackColorIndexFont,
                                  black);
    }
    if (std::strcmp(name, "qebiTitle") == 0)
    {
        const UColor text = trackColorSchemeColor(kTrackColorSchemeText);
        auto* view = new PTrackEventColorTextDisp(this, frame, nullptr, text);
        const char* data = node ? node->getAttribute("data") : nullptr;
        // This title has no value behind it: its text is set once, from the node.
        if (data) view->setText(Veltraxon::String(data));
        return trackColorWithFont(view, kTrackColorTitleFont, text);
    }
    const bool trackName = std::strcmp(name, "colortrackname") == 0;
    // Both names give the same kind of edit view and differ in the source of the text: the track's
    // own controller or its mixer channel. If that source is missing, the view is made without a
    // value.
    if (trackName || std::strcmp(name, "colormixername") == 0)
    {
        UValue* shown = nullptr;
        if (trackName)
        {
            // The controller the track keeps, without a reference: one taken here
            // would keep the controller, and through it the track, for good.
            if (auto* events = dynamic_cast<FController*>(track ? track->peekController() : nullptr))
                shown = events->findValue("name");
        }
        else if (PMixerChannel* channel = trackColorMixerChannel(track))
            shown = channel->findValueByPath("name");
        // A colour given in the description goes before the scheme's. It becomes the stored text
        // colour, shown whenever the track colour is missing or disabled.
        const char* given = node ? node->getAttribute("defaultcolor") : nullptr;
        const UColor text = given ? UColor(given, UColor::kBlack) : trackColorSchemeColor(kTrackColorSchemeText);
        return trackColorWithFont(new PTrackEventColorTextEdit(this, frame, shown, text), kTrackColorNameFont, text);
    }
    return nullptr;
}

void MTrackEventColorController::applyCategoryColour(MTrackEvent*, FViewNode*) {}
