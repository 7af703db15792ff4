#pragma once
// PUniRemote, the generic remote: a MIDI remote that a user sets up for any
// control surface. Its control table says which messages each control sends;
// its banks say what each control drives while the bank is active. Each
// control index has one binding (PUniRemoteControl) in a flat table, bound to
// the value the active bank's entry addresses, so an incoming control reaches
// its binding without a search.
//
// The idle pass runs, in this order: the queued MIDI events, the deferred
// notifying sets ("setvalue") of the bindings a surface moved, the deferred
// touch releases ("untouch"), the refresh check that blanks unbound controls,
// and the queued events once more. Settings live in the preference group named
// after the device ("Auto Select" and "Smart Switch Delay" written at each
// change, "defaultBank" at each bank selection).

#include "base/files/fnpath.h"
#include "remote/pmidiremote.h"
#include "remote/puniremotebank.h"
#include "remote/remoteclass.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class FFileType;
class FStream;
class PDeviceNode;
class PUniRemoteControl;
class PUniRemoteControlEntry;
class PUniRemoteControlMap;
class UValue;
class UView;

class PUniRemote : public PMidiRemote
{
    REMOTE_DECLARE_CLASS_NO_CLONE(PUniRemote, PMidiRemote)

    static constexpr const char8* kComponentName = "Generic Remote";
    static constexpr const char8* kCommandCategory = "Remote";
    static constexpr int32 kMaxBindings = 1024;
    // Own value tags.
    static constexpr int32 kBankTag = 1024;
    static constexpr int32 kCatchModeTag = 1025;
    static constexpr int32 kAutoSelectTag = 1026;
    static constexpr int32 kSmartSwitchTag = 1027;
    // Refresh delays after a rebinding and after a mixer change.
    static constexpr uint32 kRebindRefresh = 333;
    static constexpr uint32 kMixerRefresh = 499;

    explicit PUniRemote(const char8* name = kComponentName);
    PUniRemote(const PUniRemote&) = delete;
    PUniRemote& operator=(const PUniRemote&) = delete;
    ~PUniRemote() override;

    // ----- Overrides -----
    void update(CmObject* sender, int32 code) override;
    // The remote's settings live in the preferences, not in the device archive.
    bool readBinary(FArchive& /*archive*/) override { return true; }
    bool writeBinary(FArchive& /*archive*/) override { return true; }
    bool notify(FMessage& message) override;
    bool getParameterName(int32 tag, Veltraxon::String& out) override;
    bool getParameterShortName(int32 tag, Veltraxon::String& out, int32 maxChars) override;
    UValue* getParameterByTag(int32 tag) override;
    void reset() override;
    UValue* findValueByPath(const char8* path) override;
    CmObject* createView(int32 kind, int32 flags) override;
    bool activatePorts() override;
    bool deactivatePorts() override;
    virtual void restart();
    void suspend() override;
    void resume() override;
    void storeDeviceSettings() override;
    void handleMidiEvent(PMidiEvent* event) override;
    void releaseLocks() override;

    // ----- Own virtual operations, in slot order -----
    virtual PUniRemoteControlMap* newControlMap(const char8* name);
    virtual PUniRemoteBank* newBank(PUniRemoteControlMap* map, const char8* name);
    virtual PDevice* getBankDevice(int32 deviceIndex) const;
    virtual PDeviceNode* resolveTarget(const UniValueAddress& address);
    virtual UValue* resolveValue(const UniValueAddress& address);
    // The value that the node's sub-controller of that name answers for
    // `valueName`; none without either.
    static UValue* findSubControllerValue(PDeviceNode& node, const std::string& controllerName,
                                          const std::string& valueName);
    virtual bool acceptValue(UValue* /*value*/, int32 /*index*/, int32 /*number*/) { return true; }
    virtual void valueSent(UValue* /*value*/, int32 /*index*/, int32 /*number*/) {}
    virtual void valueReleased(UValue* /*value*/, int32 /*index*/, int32 /*number*/) {}
    virtual bool interceptValue(int32 /*index*/, PUniRemoteControlEntry* /*entry*/, PUniDescription* /*bankEntry*/,
                                UValue* /*value*/)
    {
        return false;
    }
    virtual void descriptionImported() {}
    virtual bool isPlainGenericRemote() const { return isTypeOf("PUniRemote"); }
    virtual bool hasStatusWindow() const { return true; }
    virtual void transmitControl(PUniRemoteControlEntry* entry, int32 index, int32 value);
    virtual void showText(PUniRemoteControlEntry* /*entry*/, int32 /*index*/, const char16* /*text*/) {}
    virtual void showValueText(PUniRemoteControlEntry* entry, int32 index, UValue* value);
    virtual bool isStepped() const { return false; }
    virtual void controlChanged(int32 index, int32 value);
    virtual bool addBank(PUniRemoteBank* bank);
    virtual bool removeBank(int32 index);
    virtual void nextBank();
    virtual void previousBank();
    virtual void selectBank(int32 index);
    virtual bool setBank(PUniRemoteBank* bank);
    virtual void clearBank();
    virtual bool selectLayer(const char8* layerName);
    virtual void shiftChannels(int32 delta);
    virtual bool performCommand(int32 index, PUniRemoteBankCommandEntry* entry);
    virtual void unbindControl(int32 index);

    // ----- Banks -----
    PUniRemoteBank* getBank(int32 index) const;
    int32 countBanks() const { return static_cast<int32>(banks.size()); }
    int32 findBankByName(const char8* name) const;
    int32 selectBankByName(const char8* name);
    void selectDefaultBank();
    bool bindActiveBank();
    void bindLayer(int32 layerIndex);
    void rebindSelectedChannel();
    void rebindRow(int32 row);
    void unbindDevice(PDevice* device);
    void untouchChannel(int32 channelCode);
    void unbindChannel(int32 channelCode);
    void extendRefreshDeadline(uint32 milliseconds);
    void refreshControls();
    PUniRemoteBank* getActiveBank() const { return activeBank; }
    // Takes the table (the old one goes with its banks' references).
    void setControlMap(PUniRemoteControlMap* map);
    PUniRemoteControlMap* getControlMap() const { return controlMap; }

    // ----- What the bindings use -----
    PUniRemoteControl* getBinding(int32 index) const;
    void queueSend(PUniRemoteControl* control);
    void queueRelease(PUniRemoteControl* control);
    void endTouch(int32 index);
    void noteUnbound() { ++unboundCount; }
    double getLastInputTime() const { return lastInputTime; }
    bool isCatchModeOn() const;
    bool isAutoSelectOn() const;
    int32 getSmartSwitchDelay() const;
    UValue* getSelectedChannelValue(int32 deviceIndex) const;
    uint32 getRefreshDeadline() const { return refreshDeadline; }
    int32 getUnboundCount() const { return unboundCount; }
    UIntValue& getChannelShift() { return channelShift; }
    PUniBankValue& getBankValue() { return bankValue; }
    // The device a bank names: exact display name, the mixer under its older
    // names, else a loaded instrument's unique name or a device path.
    PDevice* findDeviceByName(const char8* name) const;
    // The channel node of a device at a number (see PRemoteDeviceDirectory).
    static PDeviceNode* getChannel(PDevice* device, int32 number);

    // Registers the component "Generic Remote" and the shared defaults.
    static void registerComponent();

    // ----- Views and windows (puniremote_windows.cpp) -----
    static constexpr int32 kStatusViewKind = 0;
    static constexpr int32 kSetupViewKind = 100;
    static constexpr int32 kControlTableViewKind = 2000;
    static constexpr int32 kBankViewKind = 2001;
    // The status window while it exists.
    UView* getStatusWindow() const { return statusWindow; }

    // ----- The description file -----
    // "Generic Remote" as XML ("xml") and in the binary form ("grmt").
    static const FFileType& getXmlFileType();
    static const FFileType& getBinaryFileType();
    // True when the file replaced the table and the banks (no bank is active
    // afterwards); a file that cannot be read or parsed changes nothing.
    bool importDescription(const FNPath& path);
    bool importDescription(FStream& stream);
    // Written to a temporary file beside the target, synced and renamed over
    // it: a failed export leaves the old file. The path becomes the
    // "RemoteScript" on success.
    bool exportDescription(const FNPath& path, bool withBanks);
    bool exportDescription(FStream& stream, bool withBanks);
    // The binary form ("grmt"): the table, the count of banks and each
    // bank, each in its binary archive form. The import replaces the table
    // and the banks as the description's does; a stream that holds no whole
    // table and bank count changes nothing. Neither touches the script path.
    bool importBinary(FStream& stream);
    bool exportBinary(FStream& stream);
    // On a file; the export is written as the description's is, so a failed
    // one leaves the old file.
    bool importBinary(const FNPath& path);
    bool exportBinary(const FNPath& path);
    // The import's reading: the table into `map`, then the banks `makeBank`
    // makes on it, appended to `banks` (the caller's references); false,
    // with no bank made, without a whole table and bank count.
    static bool readBinaryForm(FStream& stream, PUniRemoteControlMap& map,
                               const std::function<PUniRemoteBank*(PUniRemoteControlMap*)>& makeBank,
                               std::vector<PUniRemoteBank*>& banks);
    // The description last read or written.
    const FNPath& getRemoteScript() const { return descriptionPath; }
    const FString& getCommandCategory() const { return commandCategory; }

protected:
    void setCommandCategory(const char8* category) { commandCategory.assign(category ? category : ""); }

private:
    // Takes the table and the banks read on it in place of the current ones
    // (ending an active bank's binding first).
    void adoptDescription(PUniRemoteControlMap* map, std::vector<PUniRemoteBank*>& read);
    // The status window offered to the studio as a device window (or no more).
    void registerStatusWindow(bool on);
    void readWindowLocations();
    void storeWindowLocations();
    // Closes the status window and the setup window built for this remote.
    void closeWindows();
    // True when the sender was the status window (then forgotten when it goes).
    bool statusWindowNotice(CmObject* sender, int32 code);

    void prepareBindings();
    void tearDownBindings();
    void releaseBinding(int32 index);
    void watchValue(UValue* value, bool on);
    void removeFromPending(PUniRemoteControl* control);
    void setBankRange(int32 maximum);
    bool interpretAction(FMessage& message);
    std::string preferenceGroup() const { return getDeviceName(); }

    PUniRemoteControlMap* controlMap = nullptr;
    PUniRemoteBank* activeBank = nullptr;
    FNPath descriptionPath{FPath::kFile};
    UIntValue channelShift{0, 0};
    FString commandCategory{kCommandCategory};
    UValue* transportValue = nullptr;
    UValue* autoSelect = nullptr;
    UValue* catchMode = nullptr;
    UIntValue smartSwitchDelay{0, 2000};
    std::vector<PDevice*> bankDevices;
    std::vector<UValue*> selectedChannelValues;
    std::vector<PUniRemoteBank*> banks;
    PUniBankValue bankValue{this};
    std::array<PUniRemoteControl*, kMaxBindings> bindings{};
    uint32 refreshDeadline = 0;
    int32 unboundCount = 0;
    std::vector<PUniRemoteControl*> pendingSends;
    std::vector<PUniRemoteControl*> pendingReleases;
    double lastInputTime = 0.0;
    bool commandTarget = false;
    UView* statusWindow = nullptr;
    // The studio knows this remote's device window by this number.
    int32 panelOwner = 0;
    // Set while the remote changes the selector's range itself: only a new
    // index selects a bank.
    bool settingBankRange = false;
};
