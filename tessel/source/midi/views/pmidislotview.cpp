#include "midi/views/pmidislotview.h"

#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "midi/channel/pmidichannel.h"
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
    return device && device->isA("PMidiEffectBase") ? static_cast<PMidiEffectBase*>(device) : nullptr;
}

bool PMidiSlotView::draw(const Rect&)
{
    UDrawPort port(this);
    const Rect box(0, 0, getWidth(), getHeight());
    port.setPenColor(UColor::kGray50);
    port.drawRect(box);
    const std::u16string number = std::u16string(1, static_cast<char16>(u'1' + index));
    port.setPenColor(UColor::kBlack);
    port.drawString(number.c_str(), Rect(2, 0, kNumberWidth, getHeight()), 0, 0);
    if (PMidiEffectBase* effect = getEffect())
        port.drawString(effect->getTitleString().text16(), Rect(kNumberWidth + 2, 0, getWidth() - 2, getHeight()),
                        0x1, 0);
    return true;
}

bool PMidiSlotView::onMouseDown(const Point&)
{
    PMidiEffectBase* effect = getEffect();
    if (!effect) return false;
    effect->openView(1, channel->getName().text16());
    return true;
}
