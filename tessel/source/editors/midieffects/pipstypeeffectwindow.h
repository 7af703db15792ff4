#pragma once
// The phrase player's editor window: the effect's template built for the
// effect as controller, and the drop target through which a MIDI part from
// the event area becomes the effect's phrase. The window follows its effect
// without holding it: it closes when the effect goes, and the desktop finds
// the open window of an effect by asking it "ModelCompare".
//
// GUI thread only.

#include "gui/views/ubaseview.h"

class PIps;

class PIpsTypeEffectWindow : public UBaseView
{
    CM_DECLARE_CLASS_IDENTITY(PIpsTypeEffectWindow, UBaseView)

    static constexpr int32 kWidth = 442;
    static constexpr int32 kHeight = 301;
    static constexpr int32 kViewFlags = 0x420F2;

    // A template the description does not know leaves the window empty.
    PIpsTypeEffectWindow(PIps* effect, const char8* templateName);
    // The same effect, followed as well.
    PIpsTypeEffectWindow(const PIpsTypeEffectWindow& other);
    PIpsTypeEffectWindow& operator=(const PIpsTypeEffectWindow&) = delete;
    ~PIpsTypeEffectWindow() override;
    CmObject* clone() const override { return new PIpsTypeEffectWindow(*this); }

    // The effect going away (2) closes the window; other notices are not its.
    void update(CmObject* sender, int32 code) override;
    // "ModelCompare": whether "Model" is this window's effect.
    bool notify(FMessage& message) override;
    // Keys go on to the enclosing views.
    bool onKeyDown(const UKeyCode& key) override;
    // One dragged item is a candidate; the drop decides.
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* drag) override;
    bool onDragLeave(const Veltraxon::Point&, UDragPack*) override { return true; }
    // 2 when the one item is an event-area selection whose first event is a
    // MIDI part that became the phrase; 0, changing nothing, otherwise.
    int32 onDrop(const Veltraxon::Point& where, UDragPack* drag) override;

    PIps* getEffect() const { return effect; }

private:
    PIps* effect;
};
