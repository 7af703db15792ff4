#pragma once
// One pad of the play-order page: a small controller owning the values its
// skin views bind to. It knows nothing of ranges or engines; presses,
// releases and assignment changes go to its receiver, which tells it its
// activity and colour back.

#include "gui/commands/ukeycode.h"
#include "gui/controller/iinputhooks.h"
#include "gui/values/fcontroller.h"
#include "gui/values/umenuvalue.h"
#include "gui/views/uview.h"

#include <vector>

class FAttributes;
class UColor;
class UMenu;
class UTimer;
class UValueContainer;

namespace PlayOrder
{

class PPad;

class IKeyboardReceiver
{
public:
    // True when the key was taken.
    virtual bool onKeyDown(UKeyCode key) = 0;
    virtual bool onKeyUp(UKeyCode key) = 0;

protected:
    ~IKeyboardReceiver() = default;
};

class IPadReceiver
{
public:
    virtual bool padPressed(PPad* pad) = 0;
    virtual bool padReleased(PPad* pad) = 0;
    virtual void padAssignmentChanged(PPad* pad) = 0;

protected:
    ~IPadReceiver() = default;
};

// A pad's assignment. Stepping runs the other way round to the plain menu
// value (decrement goes down the menu) and passes over disabled items, the
// letters without a range.
class UPadMenuValue : public UMenuValue
{
    CM_DECLARE_CLASS_NO_RECORD(UPadMenuValue, UMenuValue)

public:
    // The menu stays the caller's: the value takes a reference of its own.
    explicit UPadMenuValue(UMenu* menu);
    void decrement() override;
    void increment() override;

private:
    void stepOver(int32 direction);
};

class PPad : public FController, public IKeyboardReceiver
{
    CM_DECLARE_CLASS_IDENTITY(PPad, FController)

public:
    enum Tag : int32
    {
        kLabelTag = 0,
        kMenuTag = 1,
        kColorTag = 2,
        kPadTag = 3,
        kAssignedTag = 4,
        kActivityTag = 5,
        kBlinkerTag = 6,
        kRemoteTag = 7,
    };
    // Assignments: 0 to 25 the letters, then these.
    static constexpr int32 kStop = 26;
    static constexpr int32 kNone = 27;
    enum Activity : int32
    {
        kIdle = 0,
        kPlaying = 1,
        kQueued = 2,
    };

    // The menu is shared by all pads; the assignment value holds it.
    PPad(IPadReceiver* receiver, UMenu* menu);
    PPad(const PPad&) = delete;
    PPad& operator=(const PPad&) = delete;
    // Stops the blink timer.
    ~PPad() override;
    CmObject* clone() const override { return nullptr; }
    static constexpr uint32 kBlinkMilliseconds = 400;

    // -1 without the assignment value.
    int32 getAssignment() const;
    // The receiver hears of it.
    void setAssignment(int32 index);
    void setLabel(const char16* text);
    // Empty without the label value.
    const char16* getLabel() const;
    void setColor(const UColor& color);
    int32 getActivity() const;
    // A playing pad is never put back to queued.
    void setActivity(int32 state);
    UMenu* getMenu() const { return menu; }
    bool isBlinking() const { return blinkTimer != nullptr; }
    // The view built for "PlayOrderPad", kept (not held) until it goes.
    UView* getPadView() const { return padView; }

    UValue* findValue(const char8* name) override;
    // Keeps the view built for "PlayOrderPad"; hands every view back.
    UView* verifyView(UView* view, FViewNode* node) override;
    // Appends "PadLabel" and "PadAssignment"; a list of pads stored in turn
    // gives one entry per pad under each key.
    bool storeAttributes(FAttributes& attributes) override;
    // Takes the next entry under each key: false, with the label untouched,
    // when no assignment is left.
    bool restoreAttributes(FAttributes& attributes) override;
    // "Timer": the blink phase turns.
    bool notify(FMessage& message) override;
    // Its letter's key, and Space on the Stop pad, press and release it;
    // nothing with Option, Command or Control held.
    bool onKeyDown(UKeyCode key) override;
    bool onKeyUp(UKeyCode key) override;
    // The pad button and the assignment menu.
    void update(CmObject* sender, int32 code) override;

private:
    UValue* own(int32 tag) const;
    bool isMyKey(UKeyCode key) const;
    void stopBlinking();
    void forgetPadView();

    UValueContainer* values = nullptr;
    IPadReceiver* receiver;
    UMenu* menu;
    UTimer* blinkTimer = nullptr;
    UView* padView = nullptr; // watched, not held
};

// A view without drawing of its own that, while it is in a shown window,
// sees the application's keys before the windows do and hands them to its
// receivers in turn until one takes the key: the pads first, the pad
// controller last.
class KeyboardReceiverView : public UView, public IKeyboardHook
{
    CM_DECLARE_CLASS_IDENTITY(KeyboardReceiverView, UView)

public:
    explicit KeyboardReceiverView(const Veltraxon::Rect& frame);
    KeyboardReceiverView(const KeyboardReceiverView& other);
    KeyboardReceiverView& operator=(const KeyboardReceiverView&) = delete;
    ~KeyboardReceiverView() override;
    CmObject* clone() const override { return new KeyboardReceiverView(*this); }

    // Not held; null is ignored.
    void addReceiver(IKeyboardReceiver* receiver);
    int32 countReceivers() const { return static_cast<int32>(receivers.size()); }
    bool isHooked() const { return hooked; }

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool attached(UView* parent) override;
    bool removed(UView* parent) override;
    // Both as a view and as the hook.
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode& key) override;

private:
    void hook(bool state);

    std::vector<IKeyboardReceiver*> receivers;
    bool hooked = false;
};

} // namespace PlayOrder
