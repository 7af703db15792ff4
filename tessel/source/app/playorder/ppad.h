#pragma once
// One pad of the play-order page: a small controller owning the values its
// skin views bind to. It knows nothing of ranges or engines; presses,
// releases and assignment changes go to its receiver, which tells it its
// activity and colour back.

#include "gui/commands/ukeycode.h"
#include "gui/values/fcontroller.h"

class UColor;
class UMenu;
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
    ~PPad() override;
    CmObject* clone() const override { return nullptr; }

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

    UValue* findValue(const char8* name) override;
    // Its letter's key, and Space on the Stop pad, press and release it;
    // nothing with Option, Command or Control held.
    bool onKeyDown(UKeyCode key) override;
    bool onKeyUp(UKeyCode key) override;
    // The pad button and the assignment menu.
    void update(CmObject* sender, int32 code) override;

private:
    UValue* own(int32 tag) const;
    bool isMyKey(UKeyCode key) const;

    UValueContainer* values = nullptr;
    IPadReceiver* receiver;
    UMenu* menu;
};

} // namespace PlayOrder
