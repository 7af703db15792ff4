#pragma once
// PRemote, the base of every remote control device: a studio device that a
// hardware controller stands for, listed under the category "Remote Devices".
// It keeps the hardware's command buttons, each running a program command;
// the assignment of every button lives per device in the preferences pool (a
// PCommandDesc under the group named after the device and the button's name),
// seeded from the button's factory assignment at the first activation and
// read back at every later one. Activation is guarded by `active`, so that a
// second activation reads nothing again, and suspend/resume put back exactly
// the state found. GUI thread only.

#include "model/devices/nodes/pdevice.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class IRemoteControlHook;
class PRemoteCommandButton;

// One stored command assignment; empty texts mean not assigned.
class PCommandDesc : public CmObject
{
    CM_DECLARE_CLASS(PCommandDesc, CmObject)

    PCommandDesc() = default;
    PCommandDesc(const PCommandDesc& other) = default;
    PCommandDesc& operator=(const PCommandDesc&) = delete;

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    FString category;
    FString command;
};

class PRemote : public PDevice
{
    CM_DECLARE_CLASS(PRemote, PDevice)

    static constexpr const char8* kCategory = "Remote Devices";

    explicit PRemote(const char8* name = nullptr);
    // The same buttons (not owned), factory assignments and states.
    PRemote(const PRemote& other);
    PRemote& operator=(const PRemote&) = delete;
    ~PRemote() override;

    static constexpr int32 kSetupView = 100;
    static constexpr const char8* kCommandsTemplate = "HWRemoteCommandsSetup";

    // Kind 100 with command buttons: the command page (the template
    // "HWRemoteCommandsSetup"); none otherwise.
    CmObject* createView(int32 kind, int32 flags) override;
    bool activatePorts() override;
    bool deactivatePorts() override;
    // The studio suspends and resumes its devices through these.
    void suspendProcessing() override { suspend(); }
    void resumeProcessing() override { resume(); }

    // ----- Own virtual operations -----
    virtual void suspend();
    virtual void resume();
    virtual const char16* getCategory();
    // Asked to connect a program value with a remote control; 0: not connected.
    virtual int32 connectDynamic(std::intptr_t /*value*/, std::intptr_t /*control*/) { return 0; }
    // Brings the remote back to its start state ("ResetAll"); nothing here.
    virtual void reset() {}

    int32 addControl(PRemoteCommandButton* button);
    // `table` holds `count` triples (name, category, command).
    int32 addCommandButtons(PRemoteCommandButton* buttons, const char8* const* table, int32 count);
    int32 removeControl(PRemoteCommandButton* button);
    PRemoteCommandButton* getControl(int32 index) const;
    int32 getControlCount() const { return static_cast<int32>(controls.size()); }
    // Every button's stored assignment becomes its factory one again.
    void resetCommandAssignment();

    bool isActive() const { return active; }
    IRemoteControlHook* getRemoteControlHook() const { return remoteControlHook; }
    void setRemoteControlHook(IRemoteControlHook* hook) { remoteControlHook = hook; }
    // The device's name (its title) in UTF-8: the group of its settings.
    std::string getDeviceName() const;

    // The preferences pool under the device's group.
    CmObject* getPreference(const char8* key, const char8* className) const;
    bool setPreference(const char8* key, CmObject* object) const;

    // Registers the category with the studio (once, at start-up).
    static void registerCategory();

protected:
    bool active = false;
    bool wasActive = false;
    IRemoteControlHook* remoteControlHook = nullptr;

private:
    std::vector<PRemoteCommandButton*> controls;
    std::map<std::string, std::pair<FString, FString>> factoryAssignments;
};
