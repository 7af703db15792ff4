#pragma once
// The arpeggiator's editor: the skin's "MidiArpeggiatorView" built for the
// effect as controller, in a window of its own. The dialog holds its effect
// and is its dependent while it lives; it has nothing to follow, since the
// template's controls follow the effect's values themselves.
//
// GUI thread only.

#include "gui/views/ubaseview.h"

class PMidiEffectBase;

class PArpeggiatorDialog : public UBaseView
{
    CM_DECLARE_CLASS_IDENTITY(PArpeggiatorDialog, UBaseView)

    static constexpr int32 kViewFlags = 0x400F2;
    static constexpr int32 kBackgroundBrush = 17;
    static constexpr const char8* kTemplate = "MidiArpeggiatorView";

    explicit PArpeggiatorDialog(PMidiEffectBase* effect);
    PArpeggiatorDialog(const PArpeggiatorDialog& other);
    PArpeggiatorDialog& operator=(const PArpeggiatorDialog&) = delete;
    ~PArpeggiatorDialog() override;
    CmObject* clone() const override { return new PArpeggiatorDialog(*this); }

    // The effect's changes reach the template's controls through its values.
    void update(CmObject*, int32) override {}
    using CmObject::update;

    PMidiEffectBase* getEffect() const { return effect; }

    // The translated name its window title ends with.
    static const char16* getName();

private:
    PMidiEffectBase* effect;
};
