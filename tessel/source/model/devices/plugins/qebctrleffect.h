#pragma once
// QebCtrlEffect, the base of every device that hosts a plug-in.
//
// It adds to a studio device what all hosted plug-ins share: the "on" switch
// (tag 4098) that activates the processing, the "edit" switch (tag 4101) that
// keeps the editor window open, the kind of use (effect, instrument, panner,
// offline), the automation switch, the freeze lock, the window-title prefix,
// and the plug-in device interface through which views and remote controls
// address a plug-in device without knowing its class. The hosting proper
// (instances, operator, ports, parameters) is the plug-in device
// controller's, one layer up; the operations it implements answer nothing
// here.
//
// Editors are kept as data until the GUI builds windows: `createEditorView`
// answers a frame describing content, header, separator, scroll and window
// style, and `openEditor` an editor window record with its title and layer.
//
// The model recognises plug-in devices by this class name; the engine's
// placeholder classes keep state bytes as they came through `restoreState`.

#include "base/object/fuid.h"
#include "model/devices/nodes/pdevice.h"

#include <string>
#include <vector>

namespace Veltraxon
{
class FStreamer;
class IBStream;

namespace QebPlugDevice
{
// What views and remote controls ask of any plug-in device; slot order is fixed.
class IQebPlugDevice : public FUnknown
{
public:
    virtual bool isPluginParameter(int32 tag) = 0;

    static const FUID iid;

protected:
    ~IQebPlugDevice() = default;
};

class IQebPlugDevice2 : public IQebPlugDevice
{
public:
    // Null when the tag names no plug-in parameter.
    virtual const char16* parameterTitle(int32 tag) = 0;
    virtual uint64 categoryFlags() = 0;
    // The remote representation's node interface, or null.
    virtual FUnknown* createRepresentation(FUnknown* info) = 0;

    static const FUID iid;

protected:
    ~IQebPlugDevice2() = default;
};
} // namespace QebPlugDevice
} // namespace Veltraxon

class PPort;
class QebOpEffect;
class QebUnitNode;

// The content of a plug-in editor, as the window toolkit will build it.
class QebEditorFrame : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(QebEditorFrame, CmObject)
    CmObject* clone() const override { return nullptr; }

    static constexpr uint32 kPluginViewStyle = 0x421F2;
    static constexpr uint32 kGenericStyle = 0x431F3;
    static constexpr int32 kGenericMinWidth = 270;
    static constexpr int32 kGenericMaxHeight = 400;
    static constexpr int32 kSeparatorHeight = 8;

    QebEditorFrame() = default;
    QebEditorFrame(const QebEditorFrame&) = delete;
    ~QebEditorFrame() override;

    // The plug-in's own view (one reference), or null for the generic editor.
    Veltraxon::FUnknown* pluginView = nullptr;
    bool generic = false;
    // The content: its full height and what the window shows of it.
    int32 width = 0;
    int32 contentHeight = 0;
    int32 visibleHeight = 0;
    bool scrollBar = false;
    int32 headerHeight = 0;
    bool header = false;
    bool separator = false;
    uint32 windowStyle = 0;
    // The frame's view name: the device's node name.
    FString name;

    int32 totalHeight() const { return visibleHeight + headerHeight + (separator ? kSeparatorHeight : 0); }
};

// An open plug-in editor: the frame put into a window of its own.
class QebEditorWindow : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(QebEditorWindow, CmObject)
    CmObject* clone() const override { return nullptr; }

    static constexpr uint32 kViewFlags = 0x2008;
    // The window state that lets the device choose the layer.
    static constexpr int32 kChooseLayer = 4;
    static constexpr int32 kFloatingLayer = 2;

    explicit QebEditorWindow(QebEditorFrame* frame) : frame(frame) {}
    QebEditorWindow(const QebEditorWindow&) = delete;
    ~QebEditorWindow() override;

    QebEditorFrame* getFrame() const { return frame; }

    Veltraxon::String title;
    // 0 no explicit layer, 2 floating, else the window state passed on.
    int32 layer = 0;
    uint32 viewFlags = kViewFlags;
    bool front = false;
    int32 raised = 0;

private:
    QebEditorFrame* frame;
};

class QebCtrlEffect : public PDevice, public Veltraxon::QebPlugDevice::IQebPlugDevice2
{
    CM_DECLARE_CLASS(QebCtrlEffect, PDevice)

    // Kinds of use, set by the owners.
    enum Kind : int32
    {
        kEffect = 2,
        kOffline = 4,
        kSynthSlot = 8,
        kPanner = 16,
        kInstrumentSlot = 32,
    };

    static constexpr int32 kOnTag = 4098;
    static constexpr int32 kEditTag = 4101;
    static constexpr int32 kFirstPluginTag = 4201;
    // Change codes told to the dependents around an activation.
    static constexpr int32 kActivating = 1028;
    static constexpr int32 kActivated = 1029;
    // Editor flags of createEditorView.
    static constexpr int32 kNoHeader = 8;
    static constexpr int32 kOwnViewOnly = 16;
    // Node flags the automation switch sets.
    static constexpr uint32 kReadWriteDisabled = 2 | 4;

    explicit QebCtrlEffect(int32 kind = kEffect, const char8* name = nullptr);
    // A field copy for the classes the audio layer derives; the plug-in device
    // controller refuses copies.
    QebCtrlEffect(const QebCtrlEffect& other);
    // Closes the editor, removes the child nodes.
    ~QebCtrlEffect() override;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Device-node operations -----
    void update(CmObject* sender, int32 code) override;
    // Writes nothing: the controller writes its own keys.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool isAutomatable(int32 tag) override;
    void setFreezeLock(bool on) override;
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;
    tresult handleMessage(FMessage* message) override;

    // ----- Own virtual operations, in slot order -----
    virtual bool setPlugin(const Veltraxon::FUID& /*classId*/, const char8* /*nodeName*/) { return false; }
    virtual bool unloadPlugin() { return false; }
    virtual bool isLoaded() const { return false; }
    virtual bool isPlaceholder() const { return false; }
    virtual bool isUnloaded() const { return false; }
    // False when no class is loaded (all zeros).
    virtual bool getClassId(Veltraxon::FUID& uid) const;
    virtual bool unloadKeepingState() { return false; }
    virtual bool reloadPlugin() { return false; }
    virtual PPort* firstMidiInput() { return nullptr; }
    // 1028, the "on" value, the MIDI inputs, the operator, then 1029; nothing
    // when unchanged.
    virtual void setActive(bool state);
    virtual QebCtrlEffect* plugDevice() { return this; }
    virtual void setAutomationEnabled(bool state);
    virtual bool isAutomationEnabled() const { return automationEnabled; }
    virtual bool setProgramState(Veltraxon::IBStream* /*stream*/, int32 /*programIndex*/) { return false; }
    virtual int32 parameterCount() { return 0; }
    virtual QebUnitNode* unitForEventChannel(int32 /*direction*/, int32 /*busIndex*/, int32 /*channel*/)
    {
        return nullptr;
    }
    virtual QebOpEffect* getOperator() const { return nullptr; }
    virtual bool setupOperator() { return false; }
    virtual bool activateAudioBus(int32 /*direction*/, int32 /*index*/, bool /*state*/) { return false; }
    virtual bool audioBusName(int32 /*direction*/, int32 /*index*/, Veltraxon::String& /*name*/)
    {
        return false;
    }
    virtual bool isPluginParameterTag(int32 tag) const { return tag > 4200; }
    virtual const char16* parameterTitleOf(int32 /*tag*/) { return nullptr; }
    virtual uint64 getCategoryFlags() { return 0; }
    virtual Veltraxon::FUnknown* makeRepresentation(Veltraxon::FUnknown* /*info*/) { return nullptr; }
    // The editor's window, brought to the front when it is open; null while
    // frozen or when no view can be made.
    virtual QebEditorWindow* openEditor(const char16* title, int32 mode, int32 windowState, bool toFront);
    virtual bool saveComponentState(Veltraxon::IBStream* /*stream*/) { return false; }
    virtual bool restoreComponentState(Veltraxon::IBStream* /*stream*/) { return false; }
    // The plug-in's own view with one reference, or null.
    virtual Veltraxon::FUnknown* createPluginView() { return nullptr; }
    virtual void setMidiInputsActive(bool /*state*/) {}
    // Whether the operator has a side-chain node; the controller knows.
    virtual bool hasSideChainNodes() const { return false; }

    // ----- Queries and editor -----
    // "automation", "onOffButton", "instrument", "hasSidechain"; others go to the base.
    bool query(const char8* key);
    // Kind 0 answers 2; other kinds are values of the class's table (their value, 0 without).
    virtual int32 perform(int32 kind, int32 a, int32 b);
    // Flags 0 toggles "edit"; otherwise the frame with one reference, or null.
    virtual CmObject* createEditorView(int32 flags);
    void closeEditor();
    QebEditorWindow* getEditorWindow() const { return editorWindow; }
    void setContextTitle(const char16* text);
    const Veltraxon::String& getContextTitle() const { return contextTitle; }
    // The context title, " - " and the device's title.
    void getWindowTitle(Veltraxon::String& out) const;
    // Takes every MIDI port of the device out of the port registry.
    void unregisterMidiPorts();

    // The node flag of an effect the program puts in by itself: false keeps
    // automation off the device and every unit node below it (the device's
    // read and write flags set), true lets it on again.
    void setNodeFlag(bool flag) { setAutomationEnabled(flag); }

    UValue& getOnValue() { return on; }
    UValue& getEditValue() { return edit; }
    bool isActive() const { return active; }
    int32 getKind() const { return kind; }
    void setKind(int32 value) { kind = value; }

    // The old text form of a plug-in identifier: `uid` all zeros when it
    // cannot be converted; `name` the plug-in name it carries.
    static void classIdFromText(const char16* text, Veltraxon::FUID& uid, Veltraxon::String& name);

    // "Plug-ins Always on Top" and the application's floating flag (1 floats).
    static bool& alwaysOnTop();
    static int32& applicationFloatingFlag();
    // The application's mode (7 forces the generic editor for small plug-ins).
    static int32& applicationMode();
    // The size of a GUI-description template ("plugGenericEditor",
    // "QEBFxHeader"); false when unknown. Installed by the GUI layer.
    using TemplateSizer = bool (*)(const char8* name, QebCtrlEffect& device, int32& width, int32& height);
    static void setTemplateSizer(TemplateSizer sizer);
    // The GUI's side of the editor window records: told when a record is
    // made (`open` true) and before it goes, so that a real window shows
    // while the record lives. Installed at start-up by the plug-in editor
    // windows; absent, the records stay data.
    using EditorPresenter = void (*)(QebCtrlEffect& device, QebEditorWindow& window, bool open);
    static void setEditorPresenter(EditorPresenter presenter);
    static void registerPreferences();

    // ----- The engine's names -----
    int32 getType() const { return kind; }
    void setType(int32 value) { kind = value; }
    // Set while the slot holds an instrument that produces sound.
    bool getSlotFlag() const { return slotFlag; }
    void setSlotFlag(bool state) { slotFlag = state; }
    // The class identifier as the engine's registry names it.
    const std::string& getClassId() const { return classIdText; }
    void setClassId(const char8* value) { classIdText = value ? value : ""; }
    // The name the user gave the plug-in (empty for none).
    const Veltraxon::String& getPluginName() const { return pluginName; }
    void setPluginName(const char16* text) { pluginName = Veltraxon::String(text ? text : u""); }
    // Reads the stream to its end as the plug-in's state. False when the
    // plug-in cannot take it; the state held before stays then.
    virtual bool restoreState(Veltraxon::FStreamer& stream);
    const std::vector<uint8>& getState() const { return state; }

protected:
    // Whether the plug-in can take these bytes; any in the base.
    virtual bool acceptsState(const std::vector<uint8>& /*bytes*/) const { return true; }
    // The parameter count the generic-editor decision uses.
    virtual int32 editorParameterCount() { return parameterCount(); }
    // What the controller does with its operator when the device switches
    // on or off and when its title changes; nothing here.
    virtual void enableOperator(bool /*state*/) {}
    virtual void renameOperator(const Veltraxon::String& /*title*/) {}
    void setLoadedClassId(const Veltraxon::FUID& uid) { loadedClassId = uid; }
    const Veltraxon::FUID& loadedClass() const { return loadedClassId; }
    // The MIDI ports of the device, of the "midi" kind, for renaming.
    void renamePorts(const Veltraxon::String& fullTitle);

private:
    // IQebPlugDevice2, forwarding to the virtual operations.
    bool isPluginParameter(int32 tag) override { return isPluginParameterTag(tag); }
    const char16* parameterTitle(int32 tag) override { return parameterTitleOf(tag); }
    uint64 categoryFlags() override { return getCategoryFlags(); }
    Veltraxon::FUnknown* createRepresentation(Veltraxon::FUnknown* info) override
    {
        return makeRepresentation(info);
    }
    void editChanged();

    Veltraxon::String contextTitle;
    UValue on;
    UValue edit;
    Veltraxon::FUID loadedClassId;
    int32 kind;
    bool automationEnabled = true;
    bool active = false;
    bool switching = false;
    bool buildingEditor = false;
    QebEditorWindow* editorWindow = nullptr;

    bool slotFlag = false;
    std::string classIdText;
    Veltraxon::String pluginName;
    std::vector<uint8> state;
};
