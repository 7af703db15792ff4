/*
 * Keeps the choices a user makes about a time scale: the snap step, the zoom position and the
 * display format. The snap list watches the scale and swaps its entries when the display format
 * changes, with one remembered selection per format family that can be stored and restored. The
 * zoom value holds a fine position beside its integer and tells the scale's owner when an edit
 * begins and ends. The menu view turns a button press into a popup, whose choice goes to the scale
 * or, with a modifier held, to the transport.
 */
#include "editors/timescale/ptimescalevalues.h"

#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescaleview.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uswitch.h"
#include "gui/controls/uupdownbox.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/uframe.h"
#include "transport/values/ttimefields.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <cmath>
#include <cstdio>

CM_IMPLEMENT_CLASS(PTimeScaleSnapValue, UStringListValue, 1);
CM_IMPLEMENT_CLASS(PTimeScaleValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(PTimeScaleMenu, UView, 1);

namespace
{

// Storage keys by family (bars and beats, seconds, frames, film, samples).
const char8* const kSnapValueKeys[5] = {"Scale Mode PPQ", "Scale Mode Seconds", "Scale Mode Frames",
                                        "Scale Mode Film", "Scale Mode Samples"};
// Indexes into the entry lists built by refreshFromScale, so reordering entries there changes
// their meaning: 3 is "1000 ms" for seconds but "1 frame" for frames and "2 frames" for film.
constexpr int32 kSnapValueDefaults[5] = {0, 3, 3, 3, 3};

// Without a translator the source text itself is shown, so the lists are never left without words.
const char16* snapValueTranslated(const char16* text)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(text) : text;
}

} // namespace

// ---------------------------------------------------------------------------
// PTimeScaleSnapValue

PTimeScaleSnapValue::PTimeScaleSnapValue(PTimeScale* scale)
{
    if (scale) refreshFromScale(*scale);
}

// The family is copied along with the base list, because it says which remembered slot the current
// selection belongs to.
PTimeScaleSnapValue::PTimeScaleSnapValue(const PTimeScaleSnapValue& other)
    : UStringListValue(other), family(other.family)
{
    for (int32 i = 0; i < 5; ++i)
        remembered[i] = other.remembered[i];
}

int32 PTimeScaleSnapValue::familyOf(int32 type)
{
    switch (type)
    {
    case TTimeDomain::kMusical:
        return kBarsBeats;
    case TTimeDomain::kSeconds:
        return kSeconds;
    case TTimeDomain::kFilm16mm:
    case TTimeDomain::kFilm35mm:
        return kFilm;
    case TTimeDomain::kSamples:
        return kSamples;
    // Every type not named above counts as a frame format.
    default:
        return kFrames;
    }
}

// For the family on show this can lag behind getValue(), since refreshFromScale writes the slot
// only when it rebuilds the list. An index outside the five families gives 0.
int32 PTimeScaleSnapValue::getRemembered(int32 whichFamily) const
{
    return whichFamily >= 0 && whichFamily < 5 ? remembered[whichFamily] : 0;
}

void PTimeScaleSnapValue::update(CmObject* sender, int32 code)
{
    if (code == 2 || !sender || !sender->isA("PTimeScale")) return;
    auto* scale = static_cast<PTimeScale*>(sender);
    // The scale tells its dependents of every change; only a display change
    // can change the entries.
    if (scale->getFlags() & PTimeScale::kDisplayChanged) refreshFromScale(*scale);
}

void PTimeScaleSnapValue::refreshFromScale(PTimeScale& scale)
{
    const int32 next = familyOf(scale.getDomain().getType());
    // Bars and beats are rebuilt even when already shown, because their entries also depend on
    // whether the scale has a quantizer. The other families have the same kinds of step each time,
    // so their list and selection stay.
    if (next != kBarsBeats && next == family) return;
    // Listeners stay quiet during the rebuild and get one notice at the end, when entries,
    // selection and family agree again.
    enableNotify(false);
    // The selection must be saved before the list is emptied; when bars and beats follow
    // themselves, the same number is read back below.
    if (family >= 0) remembered[family] = getValue();
    removeAll();
    switch (next)
    {
    case kBarsBeats:
        appendString(snapValueTranslated(u"Bar"));
        appendString(snapValueTranslated(u"Beat"));
        if (scale.getQuantizer())
            appendString(snapValueTranslated(u"Use Quantize"));
        else
        {
            appendString(snapValueTranslated(u"8th"));
            appendString(snapValueTranslated(u"16th"));
            appendString(snapValueTranslated(u"32th"));
            appendString(snapValueTranslated(u"64th"));
        }
        break;
    case kSeconds:
        appendString(u"1 ms");
        appendString(u"10 ms");
        appendString(u"100 ms");
        appendString(u"1000 ms");
        break;
    case kFrames:
        appendString(snapValueTranslated(u"Subframe"));
        appendString(snapValueTranslated(u"1/4 frame"));
        appendString(snapValueTranslated(u"1/2 frame"));
        appendString(snapValueTranslated(u"1 frame"));
        appendString(snapValueTranslated(u"2 frames"));
        appendString(snapValueTranslated(u"1 second"));
        break;
    case kFilm:
        appendString(snapValueTranslated(u"1/4 frame"));
        appendString(snapValueTranslated(u"1/2 frame"));
        appendString(snapValueTranslated(u"1 frame"));
        appendString(snapValueTranslated(u"2 frames"));
        appendString(snapValueTranslated(u"1 foot"));
        break;
    default:
    {
        appendString(snapValueTranslated(u"1 sample"));
        appendString(snapValueTranslated(u"10 samples"));
        appendString(snapValueTranslated(u"100 samples"));
        char text[64];
        Veltraxon::String word(snapValueTranslated(u"samples"));
        // The last step is one second's worth of samples: a period of 1/44100 gives "44100.0
        // samples".
        std::snprintf(text, sizeof(text), "%.1f ", 1.0 / scale.getDomain().getPeriod());
        Veltraxon::String entry(text);
        entry.append(word);
        appendString(entry.text16());
        break;
    }
    }
    int32 index = remembered[next];
    // The musical list has three entries with a quantizer and six without. A remembered 5 ("64th")
    // therefore becomes 2 ("Use Quantize") once a quantizer is set.
    if (next == kBarsBeats && index > count() - 1) index = count() - 1;
    setValue(index);
    family = next;
    enableNotify(true);
    changed(kChanged);
}

void PTimeScaleSnapValue::restoreSettings(FDefaults& defaults)
{
    for (int32 i = 0; i < 5; ++i)
    {
        int32 number = 0;
        remembered[i] = defaults.getInt(kSnapValueKeys[i], number) ? number : 0;
    }
    // Forgetting the family makes the next refresh rebuild the list from the numbers just read,
    // instead of returning early or saving the old selection over them.
    family = kNone;
}

void PTimeScaleSnapValue::storeSettings(FDefaults& defaults)
{
    // The family on show is stored from the live selection, as its remembered slot may be out of
    // date.
    for (int32 i = 0; i < 5; ++i)
        defaults.setInt(kSnapValueKeys[i], i == family ? getValue() : remembered[i]);
}

// Fills in only the keys that are missing, so stored choices survive. It has to run before
// restoreSettings to have an effect there, which takes 0 for a missing key.
void PTimeScaleSnapValue::registerDefaults(FDefaults& defaults)
{
    for (int32 i = 0; i < 5; ++i)
    {
        int32 number = 0;
        if (!defaults.getInt(kSnapValueKeys[i], number))
            defaults.setInt(kSnapValueKeys[i], kSnapValueDefaults[i]);
    }
}

// ---------------------------------------------------------------------------
// PTimeScaleValue

PTimeScaleValue::PTimeScaleValue(PTimeScale* scale) : UIntValue(0, 1000), scale(scale) {}

void PTimeScaleValue::setValue(int32 number)
{
    const int32 bounded = bound(number);
    // The position is set before the base class is called, so a listener told of the new number
    // already reads the matching position: 250 gives 0.25.
    position = static_cast<float>(bounded) / 1000.0f;
    UIntValue::setValue(bounded);
}

void PTimeScaleValue::setNormalized(float normalized)
{
    // NaN passes both range tests below, as its comparisons are false, so it is turned away first.
    if (std::isnan(normalized)) return;
    if (normalized < 0.0f) normalized = 0.0f;
    if (normalized > 1.0f) normalized = 1.0f;
    // Both old states are read before either changes. Going from 0.5 to 0.5003 leaves the integer
    // at 500, so only this flag shows the move.
    const bool moved = normalized != position;
    const int32 before = getValue();
    position = normalized;
    // The base version is called on purpose: this class's own setValue would round the position
    // back to thousandths.
    UIntValue::setValue(static_cast<int32>(std::floor(normalized * 1000.0f + 0.5f)));
    // The integer may stay while the position moves: the scale still hears it.
    if (moved && getValue() == before) changed(kChanged);
}

void PTimeScaleValue::beginEdit()
{
    // A scale without an owner can still be edited; the bracket around the edit is then kept by
    // the base class alone.
    if (scale && scale->getOwner()) scale->getOwner()->setScaleEditing(true);
    UIntValue::beginEdit();
}

void PTimeScaleValue::endEdit()
{
    if (scale && scale->getOwner()) scale->getOwner()->setScaleEditing(false);
    UIntValue::endEdit();
}

// ---------------------------------------------------------------------------
// PTimeScaleMenu

PTimeScaleMenu::PTimeScaleMenu() = default;

PTimeScaleMenu::PTimeScaleMenu(const Veltraxon::Rect& frame, PTimeScaleView* target)
    : UView(frame), target(target)
{
    build();
}

PTimeScaleMenu::PTimeScaleMenu(const PTimeScaleMenu& other) : UView(other), target(other.target) {}

PTimeScaleMenu::~PTimeScaleMenu()
{
    if (buttonValue)
    {
        // Drops the dependency and then the reference taken by creating the value in build().
        buttonValue->removeDependent(this);
        buttonValue->releaseRef();
    }
}

void PTimeScaleMenu::build()
{
    buttonValue = new UValue;
    buttonValue->setController(this, kButtonTag, false);
    buttonValue->addDependent(this);
    URect local;
    getLocalRect(local);
    // Both kinds of control work on the same buttonValue, so update() needs no knowledge of which
    // one was built.
    if (UBitmap* ghost = UGuiDescription::getBitmap("bmPopupGhostButton"))
    {
        // The skin's ghost button on a frame in the ruler's background.
        auto* frame = new UFrame(local, 0, nullptr);
        UColor back(UColor::kWhite);
        // White remains when there is no scheme or it lacks the colour.
        if (const UScheme* scheme = UScheme::getDefault()) scheme->findColor("rulerback", back);
        frame->setBackgroundBrush(UBrush(back));
        frame->setAttachment(kAttachAll);
        const int32 w = ghost->getWidth();
        const int32 h = ghost->getHeight();
        const int32 x = (local.getWidth() - w) / 2 + 1;
        const int32 y = (local.getHeight() - h) / 2 + 1;
        auto* button = new USwitch(URect(x, y, x + w, y + h), buttonValue, ghost, 0x404);
        button->setAttachment(kAttachAll);
        frame->addView(button);
        addView(frame);
        return;
    }
    auto* box = new UUpDownBox(local, 8, buttonValue, nullptr);
    box->setAttachment(kAttachAll);
    addView(box);
}

void PTimeScaleMenu::update(CmObject* sender, int32 code)
{
    if (sender == buttonValue && code == UValue::kChanged && buttonValue->getValue() != 0)
    {
        // The value acts as a trigger. It returns to 0 before the popup opens, so the next press
        // is a change again, and silently, so the reset does not come back here.
        buttonValue->enableNotify(false);
        buttonValue->setValue(0);
        buttonValue->enableNotify(true);
        if (!target) return;
        // The popup starts 80 pixels left of this view, at its lower edge.
        Veltraxon::Point where(-80, getHeight());
        localToGlobal(where);
        showFormatMenu(*target, where);
        return;
    }
    UView::update(sender, code);
}

// ---------------------------------------------------------------------------
// The display-format menu

void applyFormatMenuChoice(PTimeScale& scale, int32 item, int32 modifiers)
{
    // Serves only to translate between menu numbers and formats. Items 0 to formatCount - 1 are
    // formats, and the next two are the linear modes: with 8 formats, items 8 and 9.
    TTimeFormatValue formats;
    const int32 formatCount = formats.getMax() - formats.getMin() + 1;
    if (item >= 0 && item < formatCount)
    {
        const int32 index = formats.getMin() + item;
        // With any modifier the transport's format is changed instead, and this scale is not set
        // directly.
        if (modifiers != 0)
        {
            if (TransportDevice* device = TransportDevice::getInstance())
                if (UValue* format = device->findValueByTag(TransportDevice::kTimeFormat))
                    format->setValueAndUpdate(index);
            return;
        }
        formats.setValue(index);
        scale.setDisplayFormat(formats.getDomain().getType());
        return;
    }
    if (!(scale.getFlags() & PTimeScale::kOffersLinearModes)) return;
    if (item == formatCount)
        scale.setLinearZoom();
    else if (item == formatCount + 1)
        scale.setMusicalZoom(scale.getTempoTrack(), scale.getSignatureTrack());
}

void showFormatMenu(PTimeScaleView& view, const Veltraxon::Point& where)
{
    PTimeScale* scale = view.getTimeScale();
    if (!scale) return;
    UMenu menu;
    TTimeFormatValue formats;
    int32 checked = -1;
    int32 item = 0;
    for (int32 index = formats.getMin(); index <= formats.getMax(); ++index, ++item)
    {
        formats.setValue(index);
        Veltraxon::String text;
        formats.toString(text);
        menu.addCommandItem(text.text16(), item, nullptr);
        const TTimeDomain domain = formats.getDomain();
        const TTimeDomain& shown = scale->getDomain();
        // Musical formats match whatever their period; others must agree in type and period, which
        // tells apart two rates of one type. With several matches the last one is checked.
        if ((domain.isMusical() && shown.isMusical()) ||
            (domain.getType() == shown.getType() && domain.getPeriod() == shown.getPeriod()))
            checked = item;
    }
    const int32 formatCount = item;
    if (scale->getFlags() & PTimeScale::kOffersLinearModes)
    {
        menu.addCommandItem(UCommandMenuItem::kSeparatorText, -2, nullptr);
        UCommandMenuItem* linear =
            menu.addCommandItem(snapValueTranslated(u"Time Linear"), formatCount, nullptr);
        UCommandMenuItem* musical =
            menu.addCommandItem(snapValueTranslated(u"Bars+Beats Linear"), formatCount + 1, nullptr);
        (scale->isTimeLinear() ? linear : musical)->setChecked(true);
    }
    const int32 chosen = menu.popup(UPoint(where.x, where.y), checked);
    if (chosen < 0) return;
    UCommandMenuItem* entry = menu.getLeafItem(chosen);
    if (!entry || entry->isSeparator()) return;
    // The tag is passed on, not the chosen index, because the separator has a place in the menu
    // but none in the item numbering. Modifiers are read after the popup closes, so keys held at
    // the moment of choosing count.
    applyFormatMenuChoice(*scale, entry->getTag(), UController::instance().getModifiers());
}
