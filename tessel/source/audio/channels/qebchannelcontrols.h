#pragma once
// The controls of the channel strips that know channel values: a menu of a
// value's states, the routing menu that jumps to the channel behind a bus,
// the solo switch with its solo-defeat look, the talkback switch (a tap
// latches, a hold is momentary), the fader whose handle shows a frozen
// channel, the input-gain knob that moves only with a modifier key, the
// remote-control marker, the plug-in type menu of an effect slot, the plain
// fader of the studio strips, and the level meter of every meter channel. The
// skin places them by element class ("QebMeter", "QebTalkbackControl" ...),
// registered at start-up.

#include "gui/controls/ubitmapknob.h"
#include "gui/controls/ubitmapscale.h"
#include "gui/controls/ubitmapslider.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uswitch.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/urect.h"

class FViewNode;
class IController;
class UBitmap;

class QEBMenuControl : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(QEBMenuControl, UControl)

    QEBMenuControl(const Veltraxon::Rect& frame, UValue* value, UBitmap* background, const UPoint& offset);
    QEBMenuControl(const QEBMenuControl& other);
    QEBMenuControl& operator=(const QEBMenuControl&) = delete;
    ~QEBMenuControl() override;
    CmObject* clone() const override { return new QEBMenuControl(*this); }

    // The wheel does not step these menus.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    // A menu of every state of the value by its own text; cancelled, the
    // value stays.
    bool onMouseDown(const Veltraxon::Point& where) override;

    virtual void setFont(const UFont& font) { textFont = font; }
    void setTextAlignment(int32 alignment) { textAlignment = alignment; }
    void setTextInvisible(bool state) { textInvisible = state; }
    void setShowFirst(bool state) { showFirst = state; }
    bool isTextInvisible() const { return textInvisible; }
    bool isShowingFirst() const { return showFirst; }
    // The text drawn now; empty when none is.
    Veltraxon::String shownText() const;

protected:
    // Whether the value shows its first state, whose text is left out
    // unless `showFirst`.
    virtual bool isAtFirst(const UValue& value) const;

    UBitmap* background = nullptr;
    UFont textFont;
    UPoint offset;
    int32 textAlignment = 0;
    bool textInvisible = false;
    bool showFirst = false;
};

class QEBChannelBusMenuControl : public QEBMenuControl
{
    CM_DECLARE_CLASS_IDENTITY(QEBChannelBusMenuControl, QEBMenuControl)

    // Shows its text at every value unless the value is a send's destination,
    // whose "no bus" shows none.
    QEBChannelBusMenuControl(const Veltraxon::Rect& frame, UValue* value, UBitmap* background,
                             const UPoint& offset);
    CmObject* clone() const override { return new QEBChannelBusMenuControl(*this); }

    // With the command key the channel that owns the chosen bus is selected
    // (unless `noSelectBus`); otherwise the routing menu pops up.
    bool onMouseDown(const Veltraxon::Point& where) override;
    void setNoSelectBus(bool state) { noSelectBus = state; }

protected:
    // A routing value's first state is "no bus", whatever its range.
    bool isAtFirst(const UValue& value) const override;

private:
    bool noSelectBus = false;
};

// The plug-in type menu of an effect slot: pops up the bound menu value's
// own menu (plug-ins by kind), not the value's states.
class QebFxTypeMenu : public QEBMenuControl
{
    CM_DECLARE_CLASS_IDENTITY(QebFxTypeMenu, QEBMenuControl)

    using QEBMenuControl::QEBMenuControl;
    CmObject* clone() const override { return new QebFxTypeMenu(*this); }

    // Nothing while the value is disabled; not handled unless the value (or
    // a proxy's target) is a menu value. An entry chosen beyond the value's
    // maximum (one the menu added for this pop-up) raises the maximum first.
    bool onMouseDown(const Veltraxon::Point& where) override;
};

class QEBSoloControl : public USwitch
{
    CM_DECLARE_CLASS_IDENTITY(QEBSoloControl, USwitch)

    // Follows `soloDefeat` (not counted) for its alternate look.
    QEBSoloControl(const Veltraxon::Rect& frame, UValue* value, UBitmap* bitmap, UValue* soloDefeat);
    QEBSoloControl(const QEBSoloControl&) = delete;
    QEBSoloControl& operator=(const QEBSoloControl&) = delete;
    ~QEBSoloControl() override;
    CmObject* clone() const override { return nullptr; }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool draw(const Veltraxon::Rect& update) override;
    // View flag 0x10 while the channel is exempt from solo.
    static constexpr uint32 kDefeatedLook = 0x10;
    UValue* getSoloDefeat() const { return soloDefeat; }

private:
    void follow(UValue* value);
    UValue* soloDefeat = nullptr;
};

class QebTalkbackControl : public USwitch
{
    CM_DECLARE_CLASS_IDENTITY(QebTalkbackControl, USwitch)

    static constexpr int32 kHoldMilliseconds = 500;

    QebTalkbackControl(const Veltraxon::Rect& frame, UValue* value, UBitmap* bitmap);
    CmObject* clone() const override { return new QebTalkbackControl(*this); }

    // A press arms the hold only while talkback is off.
    bool onMouseDown(const Veltraxon::Point& where) override;
    // Released after a hold, or on a latched switch without a fresh press:
    // talkback goes off.
    bool onMouseUp(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;
    int64 getPressTime() const { return pressTime; }

private:
    void releaseTalkback();
    int64 pressTime = -1;
};

class QebChanFaderControl : public UBitmapSlider
{
    CM_DECLARE_CLASS_IDENTITY(QebChanFaderControl, UBitmapSlider)

    // Follows the channel's `freeze` value (not counted) to show the frozen
    // handle while it is on.
    QebChanFaderControl(const Veltraxon::Rect& frame, int32 style, UValue* value, UBitmap* handle,
                        UBitmap* frozenHandle, UBitmap* background, const UPoint& offset, UValue* freeze);
    QebChanFaderControl(const QebChanFaderControl&) = delete;
    QebChanFaderControl& operator=(const QebChanFaderControl&) = delete;
    ~QebChanFaderControl() override;
    CmObject* clone() const override { return nullptr; }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    UValue* getFreezeValue() const { return freezeValue; }

private:
    void showHandle();
    UBitmap* normalHandle = nullptr;
    UBitmap* frozenHandle = nullptr;
    UValue* freezeValue = nullptr;
};

class QEBInputGain : public UBitmapKnob
{
    CM_DECLARE_CLASS_IDENTITY(QEBInputGain, UBitmapKnob)

    using UBitmapKnob::UBitmapKnob;
    CmObject* clone() const override { return new QEBInputGain(*this); }

    // Only with shift, option or command: a plain click must not move the
    // gain of a live input.
    bool onMouseDown(const Veltraxon::Point& where) override;
};

class QebChanRemotedControl : public USwitchBase
{
    CM_DECLARE_CLASS_IDENTITY(QebChanRemotedControl, USwitchBase)

    QebChanRemotedControl(const Veltraxon::Rect& frame, UValue* value);
    CmObject* clone() const override { return new QebChanRemotedControl(*this); }

    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseDown(const Veltraxon::Point&) override { return true; }

private:
    UColor lineColor;
};

// One meter: the level and the held maximum of one meter channel, through
// the meter deflection law.
class QebMeterBitmapScale : public UBitmapScale
{
    CM_DECLARE_CLASS_IDENTITY(QebMeterBitmapScale, UBitmapScale)

    using UBitmapScale::UBitmapScale;
    CmObject* clone() const override { return new QebMeterBitmapScale(*this); }

    float getLevel() override;
    float getMaximumLevel() override;
    // The deflection of a float value (or a proxy of one); 0 for any other.
    static float deflectionOf(UValue* value);
};

// A channel's meters side by side, one per meter channel; the loudest
// channel alone when the strip is too narrow or the element asks for it.
class QebMeterScale : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(QebMeterScale, UControl)

    // Takes a reference on both bitmaps (the background may be null).
    QebMeterScale(const Veltraxon::Rect& frame, UValue* value, UBitmap* meter, UBitmap* background,
                  const UPoint& offset);
    QebMeterScale(const QebMeterScale& other);
    QebMeterScale& operator=(const QebMeterScale&) = delete;
    ~QebMeterScale() override;
    CmObject* clone() const override { return new QebMeterScale(*this); }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    void setValue(UValue* value) override;
    // Toggles the mixer's "Meter Hold".
    bool onMouseDown(const Veltraxon::Point& where) override;

    void setSmall(bool state) { small = state; }
    bool isSmall() const { return small; }
    // Lays the meters out again for the value as it is now.
    void rebuild();

private:
    UBitmap* meterBitmap = nullptr;
    UBitmap* backgroundBitmap = nullptr;
    UPoint offset;
    bool small = false;
};

namespace QebChannelControls
{
// The element classes, as the start-up registers them.
void registerClasses();
// The creators, for the skin and for tests.
UView* createMeter(FViewNode* node, IController* controller);
UView* createMeterSmall(FViewNode* node, IController* controller);
} // namespace QebChannelControls
