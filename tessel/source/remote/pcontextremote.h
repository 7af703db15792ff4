#pragma once
// The context remote: a generic remote whose controls drive controls of the
// program's own GUI. Every remote item (a GUI control under a definition
// view) is reached by its context name "context:<user path>|<view path>|
// <value path>" through the sub-controller "context"; the remote keeps one
// bank per user path, named by it, and selects the bank of the context the
// item views report as current. The user assigns controls to items by MIDI
// learn or from a list while the remote setup mode is on.
//
// The MIDI input's delivery thread decides which messages to withhold from
// the other receivers of a merged input. It never reads banks or the table:
// the GUI thread publishes an immutable filter (the status, channel and
// address of every control the active bank assigns) after each change, and a
// replaced filter is freed only once no delivery is inside `receive`.

#include "remote/icontextremote.h"
#include "model/devices/ports/pportvalue.h"
#include "remote/puniremote.h"
#include "remote/puniremotebank.h"

#include <atomic>
#include <optional>
#include <vector>

class PMidiEventAnalyzer;
class PRemoteViewsController;
class PContextController;
struct UniControlData;

class PContextRemoteBank : public PUniRemoteBank
{
    REMOTE_DECLARE_CLASS_NO_CLONE(PContextRemoteBank, PUniRemoteBank)

    // Device 0 is the remote itself (when given), then the mixer.
    explicit PContextRemoteBank(PUniRemoteControlMap* controlMap = nullptr, const char8* name = nullptr,
                                const char8* ownDeviceName = nullptr);
};

// The sub-controller "context": a context name's rest (user path, view path
// and value path joined by "|") resolves through the item views.
class PContextController : public CmObject, public IController
{
    CM_DECLARE_CLASS_IDENTITY(PContextController, CmObject)
    FClass* classInfo() const override { return &PContextController::classRecord; }
    static FClass classRecord;
    CmObject* clone() const override { return nullptr; }

    PContextController() = default;
    PContextController(const PContextController&) = delete;
    PContextController& operator=(const PContextController&) = delete;
    ~PContextController() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult handleMessage(FMessage* /*message*/) override { return Veltraxon::kResultFalse; }
    UValue* getValue(const char8* path) override { return findValueByPath(path); }
    bool hasProperty(const char8* /*name*/) override { return false; }
    CmObject* queryValue(const char8* /*name*/) override { return nullptr; }
    UView* createSubView(FViewNode* /*node*/) override { return nullptr; }
    UView* verifyView(UView* view, FViewNode* /*node*/) override { return view; }
    void reservedControllerSlot() override {}

    UValue* findValueByPath(const char8* path);
    // Retained; none lets the previous one go.
    void setViews(PRemoteViewsController* views);

private:
    PRemoteViewsController* views = nullptr;
};

// The menu of the MIDI port input port 0 listens to; the studio's merged
// input is offered as "All Available Inputs".
class PInputPortValue : public PPortValue
{
    CM_DECLARE_CLASS_NO_RECORD(PInputPortValue, PPortValue)

    explicit PInputPortValue(PPort* input);
    void getPortText(PPort* port, Veltraxon::String& out) const override;
};

class PContextRemote : public PUniRemote, public IContextRemote
{
    REMOTE_DECLARE_CLASS_NO_CLONE(PContextRemote, PUniRemote)

    static constexpr const char8* kDeviceName = "Context Remote";
    static constexpr const char8* kSettingsFile = "ContextController.xml";
    static constexpr uint32 kNotRemovable = 0x80;
    // Address flags.
    static constexpr uint32 kPushButton = 0x001;
    static constexpr uint32 kToggle = 0x100;
    static constexpr uint32 kNotAutomated = 0x200;

    explicit PContextRemote(const char8* name = kDeviceName);
    PContextRemote(const PContextRemote&) = delete;
    PContextRemote& operator=(const PContextRemote&) = delete;
    ~PContextRemote() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    static constexpr int32 kInputPortTag = 1000;

    bool notify(FMessage& message) override;
    CmObject* queryValue(const char8* name) override;
    // "inputPort": the input's port menu, made on first request.
    UValue* findValueByPath(const char8* path) override;
    // A port chosen in "inputPort" is stored and the remote restarts on it.
    void update(CmObject* sender, int32 code) override;
    using PUniRemote::update;
    PInputPortValue* peekInputPortValue() const { return inputPortValue; }
    bool activatePorts() override;
    bool deactivatePorts() override;
    void suspend() override;
    void resume() override;
    void storeDeviceSettings() override;
    bool receive(std::intptr_t context, PMidiEvent* event) override;
    void handleMidiEvent(PMidiEvent* event) override;
    PUniRemoteBank* newBank(PUniRemoteControlMap* map, const char8* name) override;
    void selectBank(int32 index) override;
    void descriptionImported() override;
    bool isPlainGenericRemote() const override { return false; }
    // Its banks follow the GUI context; no status window offers them.
    bool hasStatusWindow() const override { return false; }

    // ----- IContextRemote -----
    int32 remoteSetupActivated(bool on) override;
    int32 remoteItemSelected(PRemoteItem* item) override;
    int32 remoteItemDeselected() override;
    int32 remoteItemsUpdated() override;
    int32 collectRemoteObjects(CmArray& list) override;
    int32 getItemUserPath(PRemoteItem* item, Veltraxon::String& text) override;
    bool isAssignedInUserPath(PRemoteControlDescription* object, const char8* userPath) override;
    bool isAssignedToItem(PRemoteItem* item, PRemoteControlDescription* object) override;
    int32 assignRemoteObject(PRemoteItem* item, PRemoteControlDescription* object) override;
    int32 resetAssignment(PRemoteItem* item) override;
    int32 renameRemoteObject(PRemoteControlDescription* object, const char8* name) override;

    // ----- Contexts -----
    static std::optional<std::string> makeContextName(const PRemoteItem* item);
    static std::optional<UniValueAddress> makeItemAddress(const PRemoteItem* item);
    static std::optional<std::string> getUserPath(const UniValueAddress& address);
    int32 findOrCreateBank(const std::string& userPath, bool create);
    void selectBankForUserPath(const std::string& userPath);
    void followContext(bool force);
    void refreshItems();
    void setRowInUserPathBanks(int32 row, const std::string& userPath, const UniValueAddress* address);
    void showAssignment(PRemoteItem* item, int32 row);
    void clearItemsWithName(const char8* name);
    static int32 findRowOfAddress(PUniRemoteBank* bank, const UniValueAddress& address);

    // ----- Assignment -----
    bool isControlUsedInUserPath(const UniControlData* data, const char8* userPath);
    bool isControlAssignedTo(const UniControlData* data, const UniValueAddress* address);
    // `item` none: the item of the learn target. A new control is added to
    // the table unless it is full (then nothing is assigned).
    void assignControl(const UniControlData* data, PRemoteItem* item);
    void assignControlToRow(int32 row, PRemoteItem* item);
    void unassignAddress(const UniValueAddress& address);

    const std::optional<UniValueAddress>& getLearnTarget() const { return learnTarget; }
    PMidiEventAnalyzer* getAnalyzer() const { return analyzer; }
    PContextController* getContextController() const { return contextController; }
    PRemoteViewsController* getViews() const { return views; }
    bool isContextActive() const { return active.load(); }

    // The start-up hook: the one context remote, added to the studio.
    static void startUp();

    // The filter the delivery thread reads.
    struct FilterEntry
    {
        uint8 status;
        uint8 channel;
        uint16 address;
    };
    // Publishes the active bank's assigned controls for `receive`.
    void publishFilter();
    // Frees replaced filters no delivery can still be reading.
    void releaseRetiredFilters();
    static bool filterMatches(const std::vector<FilterEntry>& filter, const PMidiEvent& event);

private:
    void setViews(PRemoteViewsController* newViews);
    bool handleDescription(FMessage& message);
    bool handleAnswer(FMessage& message);

    PRemoteViewsController* views = nullptr;
    PContextController* contextController = nullptr;
    PMidiEventAnalyzer* analyzer = nullptr;
    PInputPortValue* inputPortValue = nullptr;
    std::optional<UniValueAddress> learnTarget;

    std::atomic<const std::vector<FilterEntry>*> filter{nullptr};
    std::vector<const std::vector<FilterEntry>*> retiredFilters;
    std::atomic<int32> deliveries{0};
    std::atomic<bool> active{false};
    std::atomic<bool> learning{false};
};
