#pragma once
// The light of a play-order pad: a box in the pad's colour, in full while
// the pad plays and in the blink phase while it is queued, washed out
// otherwise. Skins
// make it by the control class "playorderpadlight" inside a pad's template;
// it is bound to the pad's "padActivity" and also watches "padColor" and
// "padBlinker".

#include "gui/controls/ucontrol.h"

class FViewNode;
class IController;

namespace PlayOrder
{

class PadLight : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(PadLight, UControl)

public:
    PadLight(const Veltraxon::Rect& frame, UValue* activity, UValue* color, UValue* blinker);
    PadLight(const PadLight&) = delete;
    PadLight& operator=(const PadLight&) = delete;
    ~PadLight() override;
    CmObject* clone() const override { return nullptr; }

    // Whether the light shows bright now.
    bool isLit() const;
    bool draw(const Veltraxon::Rect& area) override;
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;

    static UView* create(FViewNode* node, IController* controller);
    static void registerCreator();

private:
    UValue* color;   // held
    UValue* blinker; // held
};

} // namespace PlayOrder
