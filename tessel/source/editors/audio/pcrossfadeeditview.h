#pragma once
// A crossfade's two curves as one object, and the view that edits them.
//
// PCurveLink holds the fade-out of the earlier event as member 0 and the
// fade-in of the later one as member 1; it is a preset object, so that a
// stored pair can be recreated by name. PCrossFadeEditView shows one fade
// panel per member, fade-out above fade-in, each naming its member through
// its own preset pointer: a new pair assigned to the view's holder reaches
// both panels.

#include "gui/presets/fpresetpointer.h"
#include "gui/views/uview.h"

class MInterpolator;
class PFadeEditView;

class PCurveLink : public FMultiPreset
{
    CM_DECLARE_CLASS(PCurveLink, FMultiPreset)

    // Empty, as the class registry makes it.
    PCurveLink() = default;
    // Takes over the caller's references.
    PCurveLink(MInterpolator* fadeOut, MInterpolator* fadeIn);
    // The copy form (clones of the members).
    PCurveLink(const PCurveLink& other) = default;

    MInterpolator* getFadeOut() const;
    MInterpolator* getFadeIn() const;
};

class PCrossFadeEditView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PCrossFadeEditView, UView)

    // Holds the link (the view is its owner).
    explicit PCrossFadeEditView(PCurveLink* link);
    PCrossFadeEditView(const PCrossFadeEditView&) = delete;
    PCrossFadeEditView& operator=(const PCrossFadeEditView&) = delete;
    ~PCrossFadeEditView() override;
    CmObject* clone() const override { return nullptr; }

    PCurveLink* getLink() const { return link.get(); }
    // The holder, for assigning another pair (FPresetPointer::replaceObject).
    FPresetPtr<PCurveLink>& getLinkHolder() { return link; }
    PFadeEditView* getFadeOutPanel() const { return fadeOutPanel; }
    PFadeEditView* getFadeInPanel() const { return fadeInPanel; }

private:
    FPresetPtr<PCurveLink> link;
    PFadeEditView* fadeOutPanel = nullptr;
    PFadeEditView* fadeInPanel = nullptr;
};
