#pragma once
// Remote controls: the program-side object of one physical control of a
// remote device. A fader or button is bound to a program value: it keeps a
// position in its own range that follows the value, drives the value when the
// hardware moves, and brackets a held control with the value's begin-edit and
// end-edit so that automation and undo see one gesture. A command button runs
// a program command instead.
//
// Remote::DynamicConnector pairs the value the user last touched (through the
// values' learn observer) with the control the user last moved and asks the
// remote to connect them.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"
#include "base/values/ulearnobserver.h"

#include <cstdint>

class PRemote;
class UValue;

// Told which remote control an incoming event moved.
class IRemoteControlHook
{
public:
    virtual void controlMoved(std::intptr_t control) = 0;

protected:
    ~IRemoteControlHook() = default;
};

class PRemoteControl : public CmObject
{
    CM_DECLARE_CLASS(PRemoteControl, CmObject)

    static constexpr uint32 kTouched = 0x1;

    explicit PRemoteControl(const char8* name = nullptr, UValue* value = nullptr);
    // The same name, range, position and flags, bound to the same value.
    PRemoteControl(const PRemoteControl& other);
    PRemoteControl& operator=(const PRemoteControl&) = delete;
    ~PRemoteControl() override;

    void update(CmObject* sender, int32 code) override;

    // ----- Own virtual operations, in slot order -----
    virtual void valueChanged() {}
    virtual void setValue(UValue* newValue);
    virtual bool isEditing() const;
    virtual void finishEdit();
    virtual void setTouched(bool touched);
    // Toggles the bound value between its two ends.
    virtual void press(bool down);
    virtual void hook1() {}
    virtual void hook2() {}
    virtual bool getValueState4() const;

    UValue* getValue() const { return value; }
    const FString& getName() const { return name; }
    void setName(const char8* text) { name.assign(text ? text : ""); }
    int32 getRange() const { return range; }
    void setRange(int32 n) { range = n; }
    int32 getPosition() const { return position; }
    // Clamped to 0 ... range; sets the bound value to the matching number.
    void setPosition(int32 p);
    uint32 getFlags() const { return flags; }
    int32 getTag() const;
    void setTag(int32 tag);
    void setValueFormatter(CmObject* formatter, int32 tag);

protected:
    // The position the value stands at: 0 when its ends are equal.
    static int32 positionOf(UValue& value, int32 range);
    void setFlag(uint32 bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

    FString name;
    UValue* value = nullptr;
    int32 position = 0;
    int32 range = 127;
    uint32 flags = 0;
};

class PRemoteFader : public PRemoteControl
{
    CM_DECLARE_CLASS(PRemoteFader, PRemoteControl)

    explicit PRemoteFader(const char8* name = nullptr, UValue* value = nullptr);
    PRemoteFader(const PRemoteFader& other) = default;
};

class PRemoteButton : public PRemoteControl
{
    CM_DECLARE_CLASS(PRemoteButton, PRemoteControl)

    explicit PRemoteButton(const char8* name = nullptr, UValue* value = nullptr);
    PRemoteButton(const PRemoteButton& other) = default;
};

class PRemoteCommandButton : public PRemoteControl
{
    CM_DECLARE_CLASS(PRemoteCommandButton, PRemoteControl)

    explicit PRemoteCommandButton(const char8* name = nullptr);
    PRemoteCommandButton(const PRemoteCommandButton& other) = default;

    // Runs the command on the press only.
    void press(bool down) override;

    void setCommand(const char8* newCategory, const char8* newCommand);
    const FString& getCategory() const { return category; }
    const FString& getCommand() const { return command; }

private:
    FString category;
    FString command;
};

namespace Remote
{

class DynamicConnector : public ULearnObserver, public IRemoteControlHook
{
public:
    explicit DynamicConnector(PRemote* target) : target(target) {}
    DynamicConnector(const DynamicConnector&) = delete;
    DynamicConnector& operator=(const DynamicConnector&) = delete;
    virtual ~DynamicConnector() = default;

    void valueTouched(UValue* value) override;
    void controlMoved(std::intptr_t control) override;

    void tryConnect();
    bool setFixedControl(std::intptr_t id);
    bool start();
    // Leaves `running` set, so a stopped connector refuses a later start.
    bool stop();
    bool clear();
    void clearIds();
    bool getIds(std::intptr_t& valueOut, std::intptr_t& controlOut) const;
    bool isComplete() const;
    bool isRunning() const { return running; }

private:
    std::intptr_t effectiveControl() const { return fixedControl ? fixedControl : movedControl; }

    PRemote* target;
    std::intptr_t touchedValue = 0;
    std::intptr_t movedControl = 0;
    std::intptr_t fixedControl = 0;
    bool running = false;
};

} // namespace Remote
