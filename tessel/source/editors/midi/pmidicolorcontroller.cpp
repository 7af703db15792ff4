#include "editors/midi/pmidicolorcontroller.h"

#include "base/values/ustringlistvalue.h"
#include "editors/timeview/meventimage.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/graphics/ucolor.h"
#include "midi/model/mmidievent.h"
#include "midi/setup/pmidisetup.h"

namespace
{

constexpr int32 kChannelSet = 1;
constexpr int32 kPitchSet = 2;
constexpr int32 kVelocitySet = 3;
constexpr int32 kSysexStatus = 0xF0;

UColorSet* midiColorSet(int32 index)
{
    CmObject* object = PMidiSetup::instance()->getColorSet(index);
    return object && object->isA("UColorSet") ? static_cast<UColorSet*>(object) : nullptr;
}

// The set's entry, palette colour 1 outside it (or without the set).
UColor setEntry(int32 set, int32 index)
{
    const UColorSet* colors = midiColorSet(set);
    if (!colors || index < 0 || index >= colors->countColors()) return UColor(UColor::kWhite);
    return colors->getColor(index);
}

} // namespace

PMidiColorController::PMidiColorController(CmObject* eventOwner) : owner(eventOwner)
{
    modeValue = PMidiSetup::instance()->getEventColorMode();
    if (!modeValue) return;
    modeValue->addRef();
    modeValue->addDependent(this);
}

PMidiColorController::~PMidiColorController()
{
    if (!modeValue) return;
    modeValue->removeDependent(this);
    modeValue->release();
}

int32 PMidiColorController::getMode() const
{
    return modeValue ? modeValue->getValue() : -1;
}

const UColor& PMidiColorController::eventColor(MEvent* event, MContext* context, int32 range)
{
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
        if (midi->getStatus() == kSysexStatus)
            *shared = UColor(UColor::kGray50);
        else if (mode == kChannel)
            *shared = setEntry(kChannelSet, midi->getChannel());
        else if (mode == kPitch && event->isA("MMidiNote"))
            *shared = setEntry(kPitchSet, midi->getData1() % 12);
        else
        {
            const UColorSet* ramp = midiColorSet(kVelocitySet);
            if (!ramp || ramp->countColors() < 2 || range <= 0)
                *shared = UColor(UColor::kWhite);
            else
            {
                const float t = float(double(midi->getValue()) / double(range));
                *shared = UColor(ramp->getColor(0), ramp->getColor(1), t);
            }
        }
    }
    else
        *shared = UColor(UColor::kGray50);
    return *shared;
}
