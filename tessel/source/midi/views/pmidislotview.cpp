/*
 * Shows one effect slot of a MIDI channel and lets the user open or replace its effect. Drawing
 * and clicks both look the effect up in the channel at that moment and keep no copy, so they
 * follow whatever the slot holds. Choosing from the menu hands the change to a command, which may
 * destroy this view before the call returns.
 */
#include "midi/views/pmidislotview.h"

#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/strings/vstring.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/mmidieffectcommands.h"
#include "midi/effects/base/peffectlistvalue.h"
#include "midi/effects/base/pmidieffectbase.h"

#include <string>

using Veltraxon::Point;
using Veltraxon::Rect;

PMidiSlotView::PMidiSlotView(PMidiChannel* channel, int32 kind, int32 index)
    : UView(Rect(0, 0, kWidth, kHeight)), channel(channel), kind(kind), index(index)
{
}

PMidiEffectBase* PMidiSlotView::getEffect() const
{
    if (!channel) return nullptr;
    IMidiSlotEffect* effect = kind == 0 ? channel->getInsert(index) : channel->getSend(index);
    PDevice* device = effect ? effect->getEffectDevice() : nullptr;
    // The type is checked before the cast; a device of another class is treated like an empty
    // slot.
    return device && device->isA("PMidiEffectBase") ? static_cast<PMidiEffectBase*>(device) : nullptr;
}

bool PMidiSlotView::draw(const Rect&)
{
    UDrawPort port(this);
    const Rect box(0, 0, getWidth(), getHeight());
    port.setPenColor(UColor::kGray50);
    port.drawRect(box);
    // Builds a single digit, so index 0 shows as "1" and the scheme holds for indexes 0 to 8.
    const std::u16string number = std::u16string(1, static_cast<char16>(u'1' + index));
    port.setPenColor(UColor::kBlack);
    port.drawString(number.c_str(), Rect(2, 0, kNumberWidth, getHeight()), 0, 0);
    if (PMidiEffectBase* effect = getEffect())
        port.drawString(effect->getTitleString().text16(), Rect(kNumberWidth + 2, 0, getWidth() - 2, getHeight()),
                        0x1, 0);
    return true;
}

bool PMidiSlotView::onMouseDown(const Point& where)
{
    if (!channel) return false;
    if (PMidiEffectBase* effect = getEffect(); effect && where.x >= kNumberWidth)
    {
        effect->openView(1, channel->getName().text16());
        return true;
    }
    chooseEffect();
    return true;
}

void PMidiSlotView::chooseEffect()
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    auto* choice = new PEffectListValue;
    // Entry 0 is "No Effect", the empty slot.
    choice->setValue(0);
    // If the effect's description is not found, the menu opens on entry 0.
    if (PMidiEffectBase* effect = getEffect())
        if (FComponentDescription* description = registry->findById(effect->getClassId()))
            choice->selectByName(description->getNameString().text16());
    const int32 shown = choice->getValue();
    // The choice may rebuild the slots view, and this view with it.
    retain();
    // A local pointer with its own reference, because the view does not hold the channel and both
    // are needed after the menu closes.
    PMidiChannel* owner = channel;
    owner->retain();
    Point corner(0, getHeight());
    localToGlobal(corner);
    const int32 chosen = UOptionMenu::popupValueMenu(corner, choice, false, false);
    const int32 entry = choice->getValue();
    // A negative result means nothing was picked; picking the entry already shown makes no command
    // either.
    if (chosen >= 0 && entry != shown)
    {
        FComponentDescription* description = nullptr;
        if (const char16* name = entry > 0 ? PEffectListValue::entryAt(entry) : nullptr)
        {
            const Veltraxon::String text(name);
            description = registry->findDescription(PMidiEffectBase::kCategory, text.text8());
        }
        // A null description empties the slot, so it is passed on for entry 0 alone; a named
        // effect that is not registered changes nothing.
        if (entry == 0 || description) MMidiEffectChoiceCommand::choose(*owner, kind, index, description);
    }
    owner->releaseRef();
    choice->releaseRef();
    // Must stay last, as it may destroy this view.
    release();
}
