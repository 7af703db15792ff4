#pragma once
// The windows of the generic remote: its status window (a floating panel
// with the bank menu and the switch that wants the setup window) and the one
// setup window of all generic remotes (a document holding the setup view:
// the control table and the bank panel stacked in PUniRemoteContainerView).
// Both take their position from points shared by all generic remotes, which
// the remotes store per device, and write it back when a shown window is
// hidden or closed. PRemoteRadioGroup is the radio-group value the remotes
// use for option values.
//
// A remote that goes closes its windows (see PUniRemote's destructor): the
// windows hold a plain pointer to it.

#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "gui/layout/urowcolumn.h"
#include "gui/windows/udocwindow.h"
#include "gui/windows/upanel.h"
#include "remote/remoteclass.h"

class PUniRemote;
class UValueContainer;

namespace UniRemoteWindows
{
// The positions shared by all generic remotes, (50, 50) at start-up.
UPoint& setupWindowLocation();
UPoint& statusWindowLocation();
} // namespace UniRemoteWindows

class PUniRemoteSetupWindow : public UDocWindow
{
    CM_DECLARE_CLASS_IDENTITY(PUniRemoteSetupWindow, UDocWindow)

    static constexpr int32 kStyle = 0x1EA;
    // Told to the dependents (the status window) before the window closes.
    static constexpr int32 kClosing = 2;

    explicit PUniRemoteSetupWindow(PUniRemote* remote);
    PUniRemoteSetupWindow(const PUniRemoteSetupWindow&) = delete;
    PUniRemoteSetupWindow& operator=(const PUniRemoteSetupWindow&) = delete;
    ~PUniRemoteSetupWindow() override;
    CmObject* clone() const override { return nullptr; }

    bool close() override;
    void dispose() override;
    bool hide() override;

    PUniRemote* getRemote() const { return remote; }
    // The one open setup window, or none.
    static PUniRemoteSetupWindow* getOpen();

private:
    void keepPosition();

    PUniRemote* remote;
    bool closing = false;
};

class PUniRemoteStatusWindow : public UPanel
{
    CM_DECLARE_CLASS_IDENTITY(PUniRemoteStatusWindow, UPanel)

    static constexpr int32 kStyle = 0x400D2;

    explicit PUniRemoteStatusWindow(PUniRemote* remote);
    PUniRemoteStatusWindow(const PUniRemoteStatusWindow&) = delete;
    PUniRemoteStatusWindow& operator=(const PUniRemoteStatusWindow&) = delete;
    ~PUniRemoteStatusWindow() override;
    CmObject* clone() const override { return nullptr; }

    // The toggle opens, fronts or closes the setup window; the setup window's
    // going turns it off.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    void dispose() override;
    bool hide() override;

    UValue* getSetupToggle() const { return setupToggle; }
    PUniRemote* getRemote() const { return remote; }
    class UOptionMenu* getBankMenu() const { return bankMenu; }

private:
    void watchSetupWindow(PUniRemoteSetupWindow* window);
    void keepPosition();

    PUniRemote* remote;
    UValue* setupToggle = nullptr;
    UOptionMenu* bankMenu = nullptr;
    PUniRemoteSetupWindow* watched = nullptr;
};

// The setup view's panels one above the other; it hears each and passes the
// changes on, and sends "Apply" to every panel.
class PUniRemoteContainerView : public URowColumn
{
    CM_DECLARE_CLASS_IDENTITY(PUniRemoteContainerView, URowColumn)

    explicit PUniRemoteContainerView(const URect& frame);
    PUniRemoteContainerView(const PUniRemoteContainerView& other) : URowColumn(other) {}
    ~PUniRemoteContainerView() override;
    CmObject* clone() const override { return new PUniRemoteContainerView(*this); }

    bool addView(UView* view) override;
    bool removeView(UView* view) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;
};

// An integer value whose number is the index of the chosen one of several
// named on/off choices; a chosen choice cannot be switched off by itself.
// With a target it mirrors another value (and refuses switches while the
// target is disabled, when asked to).
class PRemoteRadioGroup : public UIntValue
{
    REMOTE_DECLARE_CLASS_NO_CLONE(PRemoteRadioGroup, UIntValue)

    explicit PRemoteRadioGroup(const char8* name = nullptr);
    PRemoteRadioGroup(const PRemoteRadioGroup&) = delete;
    PRemoteRadioGroup& operator=(const PRemoteRadioGroup&) = delete;
    ~PRemoteRadioGroup() override;

    void setValue(int32 index) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    virtual UValue* findChoice(const char8* name);

    UValue* addChoice(const char8* name, bool select);
    bool enableChoice(const char8* name, bool enabled);
    void setTarget(UValue* value, bool updateNow, bool refuseWhenDisabled);
    void clearTarget();
    bool selectByName(const char8* name);
    bool select(int32 index);

    int32 getSelected() const { return selected; }
    const FString& getName() const { return name; }
    int32 countChoices() const;
    UValue* getChoice(int32 index) const;
    UValue* getTarget() const { return target; }

private:
    void switchChoice(int32 index, bool on, bool notify);
    int32 indexOfChoice(const CmObject* value) const;

    bool refuseWhenTargetDisabled = false;
    int32 selected = -1;
    FString name;
    UValue* target = nullptr;
    UValueContainer* choices = nullptr;
    // Set while the group switches choices itself.
    bool switching = false;
};
