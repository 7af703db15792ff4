/*
 * Turns the one shared mode value into a colour for each event and into the menu that changes the
 * mode. A pick in the menu comes back as "MenuSelect", where a mode entry does no more than write
 * the mode value; the value's change notice then reaches update, which moves the check mark and
 * redraws the owner. A change made by another controller therefore takes the same path. "Setup..."
 * goes a longer way round: it posts a message to the controller itself, and the colour set dialog
 * runs when that message arrives.
 */
#include "editors/midi/pmidicolorcontroller.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "editors/timeview/meventimage.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/colorsets/ucolorsetupcontroller.h"
#include "gui/graphics/ucolor.h"
#include "gui/menus/umenu.h"
#include "gui/values/umenuvalue.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"
#include "midi/model/mmidievent.h"
#include "midi/setup/pmidisetup.h"
#include "model/contexts/mcontext.h"
#include "model/quantize/mgridquantize.h"
#include "model/root/mroot.h"

#include <cmath>
#include <string_view>

namespace
{

// The same numbers as in PMidiColorSets, repeated here, so the two lists must change together.
// They start at 1, which showMode relies on when it tests for a set above 0.
constexpr int32 kChannelSet = 1;
constexpr int32 kPitchSet = 2;
constexpr int32 kVelocitySet = 3;
constexpr int32 kGridMatchSet = 4;
// The MIDI status byte that starts a system exclusive message, which has neither a channel nor a
// key to be coloured by.
constexpr int32 kSysexStatus = 0xF0;
constexpr const char8* kOpenSelectorMessage = "Open ColorSelector";

const UTranslatedString gMidiColorSetup(u"Setup...");

// The lookup hands out a plain CmObject, so the class is checked before the cast. Null stands for
// a missing object and for one of another class alike, which leaves callers a single test.
UColorSet* midiColorSet(int32 index)
{
    CmObject* object = PMidiSetup::instance()->getColorSet(index);
    return object && object->isA("UColorSet") ? static_cast<UColorSet*>(object) : nullptr;
}

// The set's entry, palette colour 1 outside it (or without the set).
UColor setEntry(int32 set, int32 index)
{
    // The index comes from event data, so it is checked on each call: in a set of 16 entries an
    // index of 16 gives white, as does a negative one.
    const UColorSet* colors = midiColorSet(set);
    if (!colors || index < 0 || index >= colors->countColors()) return UColor(UColor::kWhite);
    return colors->getColor(index);
}

} // namespace

PMidiColorController::PMidiColorController(CmObject* eventOwner) : owner(eventOwner)
{
    // Without a mode value the controller still answers: getMode gives -1 and eventColor paints
    // unmuted MIDI events blue.
    modeValue = PMidiSetup::instance()->getEventColorMode();
    if (!modeValue) return;
    modeValue->addRef();
    modeValue->addDependent(this);
}

PMidiColorController::~PMidiColorController()
{
    // A posted "Open ColorSelector" must not reach a controller that went.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    if (menuValue) menuValue->release();
    if (!modeValue) return;
    // The dependency ends before the reference does. A mode value that lives on would otherwise
    // send its next change to a deleted controller.
    modeValue->removeDependent(this);
    modeValue->release();
}

// Modes and sets are numbered in different orders: velocity is mode 0 but set 3, channel is mode 2
// but set 1. A mode can therefore not serve as a set index directly.
int32 PMidiColorController::colorSetOfMode(int32 mode)
{
    switch (mode)
    {
    case kVelocity:
        return kVelocitySet;
    case kPitch:
        return kPitchSet;
    case kChannel:
        return kChannelSet;
    case kGridMatch:
        return kGridMatchSet;
    default:
        return -1;
    }
}

UValue* PMidiColorController::findValue(const char8* name)
{
    if (!name || std::string_view(name) != "midiColor") return nullptr;
    // The controller keeps this reference and releases it in its destructor; the caller gets the
    // pointer without one of its own.
    if (!menuValue) menuValue = buildMenuValue();
    return menuValue;
}

UMenuValue* PMidiColorController::buildMenuValue()
{
    auto* menu = new UMenu;
    // Read before the loop overwrites the value; it is needed to put the mode back and to check
    // the right entry.
    const int32 current = getMode();
    if (modeValue)
    {
        // Each mode's text is the value's own: step through the modes
        // without telling anybody, then put the mode back.
        modeValue->enableNotify(false);
        for (int32 v = modeValue->getMin(); v <= modeValue->getMax(); ++v)
        {
            modeValue->setValue(v);
            Veltraxon::String text;
            modeValue->toString(text);
            if (UCommandMenuItem* item = menu->addCommandItem(text.text16(), kFirstModeTag + v, this))
                item->setFlag(UMenuItem::kFixedEnabled, true);
        }
        // Put back while notices are still off. In the other order each controller would hear a
        // mode change that never took place.
        modeValue->setValue(current);
        modeValue->enableNotify(true);
    }
    menu->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    // Enabled by the mode, not by asking the target.
    if (UCommandMenuItem* setup = menu->addCommandItem(gMidiColorSetup.getText(), kSetupTag, this))
        setup->setFlag(UMenuItem::kFixedEnabled, true);
    // The value takes over the menu.
    auto* value = new UMenuValue(menu, true);
    // Stored before the call below, because showMode works on the member and returns at once while
    // it is null.
    menuValue = value;
    showMode(current);
    return value;
}

void PMidiColorController::showMode(int32 mode)
{
    if (!menuValue) return;
    UMenu* menu = menuValue->getMenu();
    for (int32 i = 0; i < menu->getItemCount(); ++i)
    {
        UCommandMenuItem* item = menu->getItem(i);
        const int32 tag = item->getTag();
        // The separator (0) and "Setup..." (1003) lie below the first mode tag and take no check
        // mark.
        if (tag < kFirstModeTag) continue;
        const bool current = tag - kFirstModeTag == mode;
        item->setChecked(current);
        if (current) menu->setTitle(item->getTitle().text16());
    }
    // Greyed for "Part" and for a negative mode, where colorSetOfMode gives -1 and there would be
    // nothing to edit.
    if (UCommandMenuItem* setup = menu->findItem(kSetupTag)) setup->setEnabled(colorSetOfMode(mode) > 0);
    // The value is given the entry's tag: mode 3 is stored as 1007. A negative mode has no entry
    // and leaves the value as it was.
    if (mode >= 0) menuValue->setValue(kFirstModeTag + mode);
}

bool PMidiColorController::notify(FMessage& message)
{
    if (message.isMessage("MenuSelect"))
    {
        int64 tag = 0;
        // A missing tag or one outside 1003 to 1202 is left unanswered. Mode tags go back by
        // subtraction: 1006 - 1004 is mode 2.
        if (message.getInt("Tag", tag) != Veltraxon::kResultOk || tag < kSetupTag || tag > kLastMenuTag)
            return false;
        if (tag == kSetupTag)
        {
            // The dialog is modal: opened from here it would run inside the
            // menu's own tracking.
            if (FMessenger* messenger = FMessenger::instance())
                messenger->postMessage(static_cast<CmObject*>(this), new FMessage(kOpenSelectorMessage), true);
        }
        else if (modeValue)
            modeValue->setValue(int32(tag) - kFirstModeTag);
        return true;
    }
    if (message.isMessage(kOpenSelectorMessage)) return openColorSelector() > 0;
    return false;
}

int32 PMidiColorController::openColorSelector()
{
    // The mode is read again here, since it may have changed between the menu pick and the arrival
    // of the posted message.
    const int32 set = colorSetOfMode(getMode());
    if (set < 0) return -1;
    CmObject* object = PMidiSetup::instance()->getColorSet(set);
    if (!object || !object->isA("UColorSet")) return -1;
    auto* colors = static_cast<UColorSet*>(object);
    // The set stays while the dialog runs, whatever else lets it go.
    colors->retain();
    auto* dialog = new UColorSetupController(nullptr, colors, kDialogName);
    const bool confirmed = dialog->runModal(0, nullptr) == Veltraxon::kResultOk;
    dialog->releaseRef();
    colors->releaseRef();
    // The mode is the same but its colours are not. Announcing the value as changed makes each
    // listening controller redraw its owner; a cancelled dialog announces nothing, yet still
    // counts as having run.
    if (confirmed && modeValue) modeValue->changed(UValue::kChanged);
    return 1;
}

void PMidiColorController::update(CmObject* sender, int32 message)
{
    // A null sender is tested on its own, as it would equal a null modeValue.
    if (!sender || sender != modeValue)
    {
        FController::update(sender, message);
        return;
    }
    showMode(getMode());
    if (owner && owner->isA("UView"))
    {
        // Held while the whole editor invalidates, drawn once at the end.
        UWindowUpdateLock hold(static_cast<UView*>(owner), true);
    }
}

// Colours by the distance of the event's start from its grid point, in 32nds of a step. With a
// step of 0.25 and a start 0.05 past the point, 0.05 / 0.25 * 32 = 6.4 gives entry 6; half a step
// gives 16, the last of the 17 entries. Gray marks a distance that can't be measured for want of a
// root, tempo track, grid setup or step.
UColor PMidiColorController::gridMatchColor(MEvent* event, MContext* context)
{
    MRoot* root = context ? context->getRoot() : nullptr;
    if (!root || !root->getTempoTrack()) return UColor(UColor::kGray50);
    CmObject* current = PMidiSetup::instance()->getQuantize();
    if (!current || !current->isA("MGridQuantize")) return UColor(UColor::kGray50);
    const auto* setup = static_cast<MGridQuantize*>(current);
    // Only the grid counts: swing and a magnetic area would move the points
    // the distance is measured from.
    MGridQuantize grid;
    grid.setGrid(setup->getGrid());
    grid.setType(setup->getType());
    grid.setTuplet(setup->getTuplet());
    const double step = grid.getStep();
    // Guards the division by the step further down.
    if (step <= 0.0) return UColor(UColor::kGray50);
    // The start is in seconds while the grid is musical, hence the conversion and the demand for a
    // tempo track above.
    const double position = context->secondsToPpq(context->getEventStart(event));
    const double snapped = grid.quantize(position, root->getSignatureTrack(), 0);
    const auto index = static_cast<int32>(std::fabs(snapped - position) / step * 32.0);
    return setEntry(kGridMatchSet, index);
}

int32 PMidiColorController::getMode() const
{
    return modeValue ? modeValue->getValue() : -1;
}

const UColor& PMidiColorController::eventColor(MEvent* event, MContext* context, int32 range)
{
    // One colour for all controllers together, made on the first call and kept: a call through
    // another controller overwrites it too.
    static UColor* shared = new UColor;
    if (event && event->isMuted())
    {
        *shared = UColor(UColor::kWhite);
        return *shared;
    }
    if (!event || !event->isA("MMidiEvent"))
    {
        *shared = UColor(UColor::kGray50);
        return *shared;
    }
    auto* midi = static_cast<MMidiEvent*>(event);
    // Muted events and those that are not MIDI have been dealt with by now, so they look the same
    // in each mode. Of the negative modes, -1 is plain blue and -2 plain white.
    const int32 mode = getMode();
    if (mode == -1)
        *shared = UColor(UColor::kBlue);
    else if (mode == -2)
        *shared = UColor(UColor::kWhite);
    else if (mode == kPart)
    {
        if (!MEventImage::findEventColour(event, context, *shared)) *shared = UColor(UColor::kWhite);
    }
    else if (mode == kVelocity || mode == kPitch || mode == kChannel)
    {
        // System exclusive is sorted out before the three modes part. In pitch mode a note is
        // folded to its pitch class: key 61 gives 61 % 12 = 1, the second entry.
        if (midi->getStatus() == kSysexStatus)
            *shared = UColor(UColor::kGray50);
        else if (mode == kChannel)
            *shared = setEntry(kChannelSet, midi->getChannel());
        else if (mode == kPitch && event->isA("MMidiNote"))
            *shared = setEntry(kPitchSet, midi->getData1() % 12);
        else
        {
            // Velocity mode ends here, and so does pitch mode for an event that is not a note,
            // which is then coloured by its value along the ramp.
            const UColorSet* ramp = midiColorSet(kVelocitySet);
            if (!ramp || ramp->countColors() < 2 || range <= 0)
                *shared = UColor(UColor::kWhite);
            else
            {
                // With a range of 127 a value of 64 gives about 0.5, midway between the ramp's two
                // ends.
                const float t = float(double(midi->getValue()) / double(range));
                *shared = UColor(ramp->getColor(0), ramp->getColor(1), t);
            }
        }
    }
    else
        *shared = mode == kGridMatch ? gridMatchColor(event, context) : UColor(UColor::kGray50);
    return *shared;
}
