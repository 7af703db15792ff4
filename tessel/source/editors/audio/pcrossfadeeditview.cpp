#include "editors/audio/pcrossfadeeditview.h"

#include "editors/audio/pfadeeditview.h"
#include "gui/schemes/uscheme.h"
#include "model/curves/minterpolator.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(PCurveLink, FMultiPreset, 0);

PCurveLink::PCurveLink(MInterpolator* fadeOut, MInterpolator* fadeIn)
{
    addObject(fadeOut);
    addObject(fadeIn);
}

MInterpolator* PCurveLink::getFadeOut() const
{
    CmObject* member = objectAt(0);
    return member && member->isA("MInterpolator") ? static_cast<MInterpolator*>(member) : nullptr;
}

MInterpolator* PCurveLink::getFadeIn() const
{
    CmObject* member = objectAt(1);
    return member && member->isA("MInterpolator") ? static_cast<MInterpolator*>(member) : nullptr;
}

PCrossFadeEditView::PCrossFadeEditView(PCurveLink* shown)
    : UView(Veltraxon::Rect(0, 0, 10, 10)), link(shown, this)
{
    UScheme* scheme = UScheme::getDefault();
    const int32 m = scheme ? scheme->getMetric(0) : 4;
    int32 top = m;
    int32 right = m;
    for (int32 member = 0; member < 2; ++member)
    {
        PCurveLink* pair = link.get();
        MInterpolator* curve = pair ? (member == 0 ? pair->getFadeOut() : pair->getFadeIn()) : nullptr;
        if (!curve) continue;
        auto* panel = new PFadeEditView(nullptr, curve, member == 1, false);
        panel->setMinimumPoints(2);
        panel->sizeToFit(0, 0);
        const URect& size = panel->getFrameRect();
        panel->setFrameRect(URect(m, top, m + size.getWidth(), top + size.getHeight()), false);
        addView(panel);
        (member == 0 ? fadeOutPanel : fadeInPanel) = panel;
        top += size.getHeight() + m;
        right = std::max(right, m + size.getWidth() + m);
    }
    setFrameRect(URect(0, 0, right, top), false);
}

PCrossFadeEditView::~PCrossFadeEditView() = default;
