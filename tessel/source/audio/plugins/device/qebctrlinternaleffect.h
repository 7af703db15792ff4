#pragma once
// QebCtrlInternalEffect, the device of one hosted plug-in.
//
// Loading a class makes the component instance (or takes a ready one), its
// controller (wrapped around the same object when the component is its own
// controller, else made from the class the component names), connects the
// two through their connection points, gives the controller this device as
// its component handler, makes the processing operator, turns the event
// buses into MIDI ports and builds the unit tree with one host value per
// parameter. Unloading takes all of this down in the reverse order.
//
// The MIDI ports are made through a port maker that the MIDI ports install
// at start-up; without one, plain ports of the "midi" kind stand in. The
// parameter flow to and from the processor and the device state in the
// project hook in through the virtual operations marked below.
//
// Copies would share the instances and the operator: the class refuses
// them (clone answers null).

#include "audio/plugins/device/qebparameterflow.h"
#include "audio/plugins/device/qebpluginautomation.h"
#include "audio/plugins/host/qebparameterchanges.h"
#include "audio/plugins/interface/qebinterfaces.h"
#include "audio/plugins/qebopeffect.h"
#include "base/values/uvalueproxy.h"
#include "gui/values/uvaluecontainer.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "transport/transport/itransport.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

class FComponentDescription;
class QebAudioComponent;
class QebEditController;
class QebParamValue;
class QebUnitNode;
class UStringValue;
class UStringListValue;
class UView;
class FViewNode;

namespace WzMedia
{
class PresetMenuValue;
class IMediaResultList;
}

// The host's lookup of the parameter under a point of a plug-in's editor.
class IPlugViewValueLookup : public Veltraxon::FUnknown
{
public:
    // 1 with `value` and `title` set when `view` names a parameter of this
    // device at (x, y); 0 otherwise.
    virtual int32 findParameterAt(Veltraxon::FUnknown* view, int32 x, int32 y, UValue*& value,
                                  Veltraxon::String& title) = 0;

    static constexpr Veltraxon::FUID iid = Veltraxon::FUID::fromHex("48CEA6A46C614C839DFFFAC810648BF2");

protected:
    ~IPlugViewValueLookup() = default;
};

class QebCtrlInternalEffect : public QebCtrlEffect,
                              public Veltraxon::Qeb::IComponentHandler,
                              public Veltraxon::Qeb::IUnitHandler,
                              public Veltraxon::Qeb::IComponentPortHandler,
                              public IPlugViewValueLookup
{
    CM_DECLARE_CLASS_IDENTITY(QebCtrlInternalEffect, QebCtrlEffect)
    FClass* classInfo() const override { return &QebCtrlInternalEffect::classRecord; }
    static FClass classRecord;
    CmObject* clone() const override { return nullptr; }

public:
    // Restart flags of the plug-in interface.
    static constexpr int32 kReloadComponent = 1;
    static constexpr int32 kIoChanged = 2;
    static constexpr int32 kValuesChanged = 4;
    static constexpr int32 kLatencyChanged = 8;
    static constexpr int32 kTitlesChanged = 16;
    // Change codes told around a bus change.
    static constexpr int32 kBusesChanging = 1026;
    static constexpr int32 kBusesChanged = 1027;
    static constexpr int32 kAudioBusActivated = 1031;
    static constexpr int32 kTagBase = 4201;
    static constexpr int32 kBypassTag = 4102;
    static constexpr int32 kSideChainTag = 4107;
    static constexpr int32 kMidiSignalTag = 4103;
    // The program list whose change refreshes the values.
    static constexpr int32 kProgramListFXPL = 0x4658504C;

    QebCtrlInternalEffect();
    QebCtrlInternalEffect(const QebCtrlInternalEffect&) = delete;
    QebCtrlInternalEffect& operator=(const QebCtrlInternalEffect&) = delete;
    // Unloads, then releases the operator and the event lists.
    ~QebCtrlInternalEffect() override;

    // The creator the component registry calls for an object that answers
    // the component interface: a ready device with one reference, or null.
    static QebCtrlInternalEffect* create(Veltraxon::FUnknown* plugin, FComponentDescription* classRecord);
    // Installs the creator (start-up).
    static void registerCreator();

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Loading -----
    bool setPlugin(const Veltraxon::FUID& classId, const char8* nodeName) override;
    // With a ready component instance (one reference taken).
    bool setPlugin(const Veltraxon::FUID& classId, const char8* nodeName, QebAudioComponent* ready);
    bool unloadPlugin() override;
    bool isLoaded() const override { return component != nullptr; }
    bool isPlaceholder() const override { return placeholderInUse; }
    bool isUnloaded() const override { return unloaded; }
    PPort* firstMidiInput() override;
    bool setupOperator() override;
    QebOpEffect* getOperator() const override { return effect; }
    bool activateAudioBus(int32 direction, int32 index, bool state) override;
    bool audioBusName(int32 direction, int32 index, Veltraxon::String& name) override;
    uint64 getCategoryFlags() override;
    int32 parameterCount() override;
    bool saveComponentState(Veltraxon::IBStream* stream) override;
    bool restoreComponentState(Veltraxon::IBStream* stream) override;
    bool setProgramState(Veltraxon::IBStream* stream, int32 programIndex) override;
    void setMidiInputsActive(bool state) override;
    Veltraxon::FUnknown* createPluginView() override;
    // The generic editor's "parameters" element; others go to the base.
    UView* createSubView(FViewNode* node) override;
    QebUnitNode* unitForEventChannel(int32 direction, int32 busIndex, int32 channel) override;
    bool hasSideChainNodes() const override;
    // Also on every unit node.
    void setAutomationEnabled(bool state) override;
    bool componentIsSuspendable();
    const char16* parameterTitleOf(int32 tag) override;
    // A remote representation (8 cells per page) loaded from the file named
    // by `info` (a RepresentationInfo): its node interface with one
    // reference, or null when no file could be read.
    Veltraxon::FUnknown* makeRepresentation(Veltraxon::FUnknown* info) override;

    // ----- Device-tree operations -----
    PPort* findPort(const char8* deviceID, const char8* portName, bool input) override;
    void setFreezeLock(bool on) override;
    int32 perform(int32 kind, int32 a, int32 b) override;
    void update(CmObject* sender, int32 code) override;
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;

    // ----- What other devices and the parameter flow use (hook points) -----
    // The plug-in parameter of a tag (above 4200), else the device's own value.
    virtual UValue* getValueByTag(int32 tag);
    UValue* getParameterByTag(int32 tag) override { return getValueByTag(tag); }
    UValue* findValueByPath(const char8* path) override;
    // The device state in the project.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // The component's state from a stream (the engine's binary path).
    bool restoreState(Veltraxon::FStreamer& stream) override;
    // A host value of a parameter changed on the GUI side: hands it on to the
    // processor (the parameter flow) and the controller.
    virtual void parameterChanged(QebParamValue* value);
    // An edit of a parameter by tag, normalised 0..1, as a user makes it.
    virtual bool performEdit(int32 tag, float normalized);
    // The operator's bus arrangements; false while locked or without operator.
    virtual bool setBusArrangement(CmArray* inputs, CmArray* outputs);
    // Builds the unit tree and the values from the controller.
    virtual void buildParameters();
    virtual void refreshParameters(bool titles, bool values);
    // What the operator asks for each block; the parameter flow fills them.
    virtual void supplyBlock(double start, double length, QebEffectBlock& block) QUIVRA_NONBLOCKING;
    virtual void supplyChanges(double start, double length, QebEffectBlock& block) QUIVRA_NONBLOCKING;
    virtual void blockProcessed(double samplePosition, int64 systemTime, double blockTime) QUIVRA_NONBLOCKING;

    // ----- Device state (qebctrlinternaleffect_state.cpp) -----
    // Mode 2 leaves the side-chain nodes' identifiers as they are. True, also
    // when the class is missing.
    virtual bool restoreAttributesEx(FAttributes& attributes, int32 mode);
    bool unloadKeepingState() override;
    bool reloadPlugin() override;
    FAttributes* getUnloadAttributes() const { return unloadAttributes; }
    // The class record of a stored identifier: registered under it, or, for
    // an identifier made from the older text form, the installed class with
    // the same old plug-in identifier, whose identifier `classId` receives.
    static FComponentDescription* findClass(Veltraxon::FUID& classId);
    // Registers the missing-plug-in placeholder under an identifier with a
    // name and whether it stands in for an instrument; the placeholder
    // installs it at start-up.
    using PlaceholderRegistrar = bool (*)(const Veltraxon::FUID& classId, const char16* name,
                                          bool instrument);
    static void setPlaceholderRegistrar(PlaceholderRegistrar registrar);
    static PlaceholderRegistrar getPlaceholderRegistrar() { return placeholderRegistrar(); }

    // ----- Parameter flow (qebctrlinternaleffect_flow.cpp) -----
    // A device value changed: plug-in parameters go to the controller and
    // the processor; `time` is not used for them.
    bool valueChanged(UValue* value, double time) override;
    // A change the automation track hands back once it has seen it: plug-in
    // parameters go on as valueChanged sends them, the rest as the base takes
    // them.
    bool acceptValueChange(UValue* value, double time) override;
    // The track that automates the device: its lanes reach the processor
    // through the device's own automation client (see qebpluginautomation.h).
    void setAutomationLink(IDeviceAutomation* link) override;
    // Ends the edits latched while automation was written; true.
    bool transportStopped();
    // Not held; null for none. The device starts with its own, over the
    // automation track it is linked to.
    void setAutomationClient(IQebAutomationClient* client);
    IQebAutomationClient* getAutomationClient() const { return automationClient; }
    QebParameterFlow& getParameterFlow() { return flow; }
    // The idle pass: MIDI activity, changes that wait, the processor's
    // changes whose time has come. `milliseconds` is the pass's time.
    void idle(int64 milliseconds);
    bool notify(FMessage& message) override;
    // "title" or "unit" followed by a parameter index: a text value made on
    // the first request and kept; "param" and an index: the parameter's
    // value. Null for other paths.
    UValue* findFlowValueByPath(const char8* path);
    // "hasProgram", "multiProgram", "hasParam", "isReadOnly" and "isReverse"
    // followed by a parameter index, and keys beginning with "hasBypass";
    // others go to the base.
    bool hasProperty(const char8* name) override;
    // Plug-in parameters are the tags above 4200 but the program-change and
    // bypass parameters.
    bool isPluginParameterTag(int32 tag) const override;

    // ----- Parameters by tag (qebctrlinternaleffect_flow.cpp) -----
    // Plug-in tags answer the parameter's title, "-" for a tag without one.
    bool getParameterName(int32 tag, Veltraxon::String& out) override;
    // As getParameterName, cut to `maxChars` when that is above 0.
    bool getParameterShortName(int32 tag, Veltraxon::String& out, int32 maxChars) override;
    // Never while the device's automation is off; plug-in tags answer the
    // parameter's own flag.
    bool isAutomatable(int32 tag) override;
    // Sets the host value (its dependents are told) and the controller's.
    void setParameterNormalized(int32 tag, float normalized) override;
    // The controller's conversions for plug-in tags.
    double normalizedToPlain(int32 tag, double value) override;
    double plainToNormalized(int32 tag, double value) override;
    // Kind 1: the automatable plug-in parameters but the one of `excludeTag`;
    // whether the container holds any afterwards.
    bool collectValues(int32 kind, int32 excludeTag, CmContainer& container) override;
    // With a knob-mode controller the device's bypass tag stands for the
    // plug-in's bypass parameter.
    bool translateTag(int32 oldTag, int32& newTag) override;
    // The unit node a plug-in parameter lives in, searched breadth first;
    // null for other values.
    PDeviceNode* nodeForValue(UValue* value);
    bool hasUnits() const { return getRootUnit() != nullptr; }
    int32 findParameterAt(Veltraxon::FUnknown* view, int32 x, int32 y, UValue*& value,
                          Veltraxon::String& title) override;

    // ----- Presets and programs (presets/qebctrlinternaleffect_presets.cpp) -----
    static constexpr int32 kFileMenuTag = 4106;
    static constexpr int32 kPresetStoreTag = 4108;
    static constexpr int32 kPresetListTag = 4109;
    static constexpr int32 kOpenPresetBrowserTag = 4110;
    // The file menu, "PresetStore" and "openPresetBrowser"; the file menu's
    // entries follow the loaded plug-in.
    UValueContainer& getPresetValues() { return presetValues; }
    void makePresetValues();
    // "karnProg", made on first request.
    UStringValue* getProgramNameValue();
    // The preset list value ("mediaPresetMenu", "preset"; synchronous for
    // "karnboxPresetSyncronous"), made on first request.
    WzMedia::PresetMenuValue* getPresetListValue(bool synchronous);
    // "Presets/QEB Presets/<vendor>/<name>", dots made underscores; false
    // without a class record.
    bool presetFolder(Veltraxon::String& path) const;
    // The folder on disk that holds this class's presets; false without one.
    bool presetFolderOnDisk(std::string& folder) const;
    bool savePreset();
    // Null position: the browser's own. False when nothing was chosen.
    bool browsePresets(const int32* screenX = nullptr, const int32* screenY = nullptr);
    bool loadPreset(const std::string& path);
    bool importFxpFxb();
    bool convertPresets(int32 kind);
    const std::string& getCurrentPreset() const { return currentPreset; }
    // The preset the device holds (a browse put back the state before it):
    // the preset menu chooses it without a notice.
    void setCurrentPreset(const std::string& path);
    // Held; null for none.
    FAttributes* getBrowserConfiguration() const { return browserConfiguration; }
    void setBrowserConfiguration(FAttributes* configuration);
    // The views of a GUI description the device makes itself: the program
    // name field for "programName", a label with the title for "name"; the
    // caller's reference, or null for other nodes.
    UView* createDescriptionView(FViewNode* node);
    // What the file menu's remote-representation entries ask of the module
    // that builds representations, once the user has given the texts.
    struct RemoteFileRequest
    {
        bool createFromFactory = false;
        Veltraxon::String name;
        Veltraxon::String vendor;
        Veltraxon::String version;
        int32 cellsPerPage = 8;
    };
    using RemoteFileHandler = bool (*)(QebCtrlInternalEffect& device, const RemoteFileRequest& request);
    // Installed by the remote representations at start-up; answers the one before.
    static RemoteFileHandler setRemoteFileHandler(RemoteFileHandler handler);
    // The prompts of "Create Rerur XML File from Factory" (create) and "Load
    // Rerur XML File", then the handler; false when a prompt is declined or
    // no handler is installed.
    bool remoteFileEntry(bool create);

    // ----- IComponentHandler -----
    Veltraxon::tresult startEdit(Veltraxon::Qeb::ParamID id) override { return editStarted(id); }
    Veltraxon::tresult applyEdit(Veltraxon::Qeb::ParamID id, Veltraxon::Qeb::ParamValue value) override
    {
        return editValue(id, value);
    }
    Veltraxon::tresult finishEdit(Veltraxon::Qeb::ParamID id) override { return editEnded(id); }
    Veltraxon::tresult restartComponent(int32 flags) override { return restartRequested(flags); }
    virtual Veltraxon::tresult editStarted(Veltraxon::Qeb::ParamID id);
    virtual Veltraxon::tresult editValue(Veltraxon::Qeb::ParamID id, Veltraxon::Qeb::ParamValue value);
    virtual Veltraxon::tresult editEnded(Veltraxon::Qeb::ParamID id);
    virtual Veltraxon::tresult restartRequested(int32 flags);

    // ----- IUnitHandler -----
    Veltraxon::tresult notifyUnitSelection(int32 /*unitId*/) override { return Veltraxon::kResultOk; }
    Veltraxon::tresult notifyProgramListChange(int32 listId, int32 programIndex) override;

    // ----- IComponentPortHandler -----
    Veltraxon::tresult requestBusActivation(int32, int32, int32, Veltraxon::Qeb::TBool) override
    {
        return Veltraxon::kResultFalse;
    }
    Veltraxon::tresult requestBusRename(int32, int32, int32, const char16*) override
    {
        return Veltraxon::kResultFalse;
    }

    // ----- Parts -----
    // The handler the controller was given; null while no plug-in is loaded.
    Veltraxon::Qeb::IComponentHandler* getComponentHandler() const { return handler; }
    QebAudioComponent* getComponent() const { return component; }
    QebEditController* getController() const { return controller; }
    QebParameterChanges& getInputChanges() { return inputChanges; }
    QebParameterChanges& getOutputChanges() { return outputChanges; }
    SChangeRing& getChangeHistory() { return changeHistory; }
    QebEventList* getInputEvents() const { return inputEvents; }
    QebEventList* getOutputEvents() const { return outputEvents; }
    QebUnitNode* getRootUnit() const;
    bool hasKnobModeController() const { return knobMode; }
    bool hasControllerEventInput() const { return controllerEventInput; }
    bool hasMidiInput() const { return midiInput; }
    UValue& getSideChainValue() { return sideChainActive; }
    UValue& getMidiActivityValue() { return midiActivity; }
    // Points to the plug-in's bypass parameter when it has one.
    UValueProxy& getBypassValue() { return bypass; }
    // Whether the plug-in counts as an instrument (its category says so).
    bool isInstrumentPlugin() const;
    // The category text of the loaded class.
    Veltraxon::String categoryText() const;

    // The texts of the controller for a parameter tag; false without one.
    bool valueToText(int32 tag, float normalized, Veltraxon::String& text);
    bool textToValue(int32 tag, const char16* text, float& normalized);
    bool lookupText(int32 tag, Veltraxon::String& text);
    bool lookupValue(int32 tag, const char16* text, float& normalized);

    // Makes the port of one event bus; the MIDI ports install theirs.
    struct MidiPortMaker
    {
        PPort* (*input)(QebCtrlInternalEffect& device, int32 bus, const char8* name,
                        bool sideChain) = nullptr;
        PPort* (*output)(QebCtrlInternalEffect& device, int32 bus, const char8* name) = nullptr;
        // Opens (true) or flushes, closes and resets (false) an input made by `input`.
        void (*activateInput)(PPort* port, bool state) = nullptr;
    };
    static void setMidiPortMaker(const MidiPortMaker& maker);
    static const MidiPortMaker& getMidiPortMaker();

protected:
    int32 editorParameterCount() override { return parameterCount(); }
    void enableOperator(bool state) override;
    void renameOperator(const Veltraxon::String& title) override;
    void makeMidiPorts();
    void removeMidiPorts();
    // The node name from the class identifier and its usage serial.
    void assignNodeName(const Veltraxon::FUID& classId, const char8* nodeName);
    void makePortNamesUnique();
    bool nameUsedByOtherPorts() const;

    void setUnloaded(bool state) { unloaded = state; }
    void setPlaceholderInUse(bool state) { placeholderInUse = state; }

private:
    // The operator's view of the device.
    class OperatorLink final : public QebEffectController
    {
    public:
        explicit OperatorLink(QebCtrlInternalEffect& device) : device(device) {}
        int32 getDeviceKind() const override { return device.getKind(); }
        void supplyBlock(double start, double length, QebEffectBlock& block) QUIVRA_NONBLOCKING override
        {
            device.supplyBlock(start, length, block);
        }
        void supplyChanges(double start, double length, QebEffectBlock& block) QUIVRA_NONBLOCKING override
        {
            device.supplyChanges(start, length, block);
        }
        void blockProcessed(double position, int64 systemTime, double blockTime) QUIVRA_NONBLOCKING override
        {
            device.blockProcessed(position, systemTime, blockTime);
        }

    private:
        QebCtrlInternalEffect& device;
    };

    // What the controller holds as its component handler: a face of its own
    // that forwards to the device while it is loaded. The controller keeps a
    // reference on its handler; were that the device, the device would keep
    // itself alive through its own plug-in.
    class HandlerFace final : public Veltraxon::Qeb::IComponentHandler,
                              public Veltraxon::Qeb::IUnitHandler,
                              public Veltraxon::Qeb::IComponentPortHandler
    {
    public:
        explicit HandlerFace(QebCtrlInternalEffect* device) : device(device) {}
        void forget() { device = nullptr; }

        Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
        uint32 addRef() override { return ++count; }
        uint32 release() override;
        Veltraxon::tresult startEdit(Veltraxon::Qeb::ParamID id) override;
        Veltraxon::tresult applyEdit(Veltraxon::Qeb::ParamID id, Veltraxon::Qeb::ParamValue value) override;
        Veltraxon::tresult finishEdit(Veltraxon::Qeb::ParamID id) override;
        Veltraxon::tresult restartComponent(int32 flags) override;
        Veltraxon::tresult notifyUnitSelection(int32 unitId) override;
        Veltraxon::tresult notifyProgramListChange(int32 listId, int32 programIndex) override;
        Veltraxon::tresult requestBusActivation(int32, int32, int32, Veltraxon::Qeb::TBool) override
        {
            return Veltraxon::kResultFalse;
        }
        Veltraxon::tresult requestBusRename(int32, int32, int32, const char16*) override
        {
            return Veltraxon::kResultFalse;
        }

    private:
        ~HandlerFace() = default;
        QebCtrlInternalEffect* device;
        std::atomic<uint32> count{1};
    };

    void connectInstances();
    void disconnectInstances();
    void restoreLoaded(FAttributes& attributes, int32 mode);
    void restorePlaceholderBuses(FAttributes& attributes);
    void storeSideChainIds(FAttributes& attributes) const;
    void restoreSideChainIds(FAttributes& attributes);
    bool restoreUnloaded(FAttributes& kept);
    static PlaceholderRegistrar& placeholderRegistrar();
    void connectParameterFlow();
    void connectEventPorts();
    void disconnectParameterFlow();
    double cursorTime() const;

    // Hears the transport stop while edits are latched.
    class LatchListener final : public ITransport
    {
    public:
        explicit LatchListener(QebCtrlInternalEffect& device) : device(device) {}
        bool start() override { return true; }
        bool stop() override { return device.transportStopped(); }
        bool locate(const TTime& /*position*/) override { return true; }
        bool setLocators(const TTime& /*left*/, const TTime& /*right*/) override { return true; }

    private:
        QebCtrlInternalEffect& device;
    };
    void handleSideChainChange();

    QebAudioComponent* component = nullptr;
    QebEditController* controller = nullptr;
    QebOpEffect* effect = nullptr;
    SChangeRing changeHistory;
    QebParameterChanges inputChanges;
    QebParameterChanges outputChanges;
    QebEventList* inputEvents = nullptr;
    QebEventList* outputEvents = nullptr;
    UValueProxy bypass;
    UValue midiActivity;
    UValue sideChainActive;
    OperatorLink* link;
    HandlerFace* handler = nullptr;
    Veltraxon::String titleBuffer;
    // Set while the values take the controller's own (no echo to it).
    bool refreshing = false;
    bool placeholderInUse = false;
    bool knobMode = false;
    bool controllerEventInput = false;
    bool unloaded = false;
    bool midiInput = false;
    QebParameterFlow flow;
    FAttributes* unloadAttributes = nullptr; // held
    // The stored list of a class that could not be loaded, written back as
    // it came so that saving loses nothing; held.
    FAttributes* missingAttributes = nullptr;
    IQebAutomationClient* automationClient = nullptr;
    QebPluginAutomation ownAutomation{*this, kTagBase};
    std::vector<QebParamValue*> latched; // one reference each
    LatchListener latchListener{*this};
    bool transportListening = false;
    // The freeze lock greys the preset values: their notices are no edits.
    bool lockingPresets = false;
    int64 lastActivityTime = 0;
    // The "title" and "unit" values asked for by path, one reference each.
    std::vector<std::pair<std::string, UStringValue*>> pathValues;
    void updatePathValues();
    void releasePathValues();

    // Presets and programs.
    bool updatePresets(CmObject* sender, int32 code);
    bool notifyPresets(FMessage& message, bool& answer);
    UValue* findPresetValueByPath(const char8* path);
    void buildFileMenu();
    // The class's presets the media database finds, adopted by the menu's
    // list; the loaded preset stays chosen.
    void refillPresetList();
    // Chooses the listed preset of the path (0 when unlisted) without a notice.
    void selectListedPreset(const std::string& path);
    void fileMenuChosen(const Veltraxon::String& entry);
    void storePresetAttributes(FAttributes& attributes);
    void restorePresetAttributes(FAttributes& attributes);
    void releasePresetFields();
    UValueContainer presetValues;
    UStringValue* programName = nullptr;            // held
    WzMedia::PresetMenuValue* presetList = nullptr; // held
    FAttributes* browserConfiguration = nullptr;    // held
    std::string currentPreset;
};
