#pragma once
// PDeviceNode, the node of the studio's device tree.
//
// Every object of the studio that the user can see, automate, name or connect
// (devices, slots, channels, channel folders, parameter groups) is a device
// node. A node is at once a named tree node (unique identity among its
// siblings), a controller for GUI descriptions, a parameter owner and a device
// for outside components:
//
// - Parameters are UValue members described by one static table per class
//   (PParamInfo rows: tag, member, name, titles, options). A class overrides
//   `getInfo` to answer its row count for selector 0 and hands every other
//   selector to `lookupInfo` with its table. A value is bound to its node
//   (owner and tag) the first time the table hands it out, so that making a
//   node touches none of its values.
// - Values are found by value paths: bracketed class identifiers step down the
//   tree ("[<32 hex digits>]" names the node itself by one of its class
//   identifiers, "[<32 hex digits>,<index>]" its index-th child carrying the
//   identifier), followed by a value name or "[Tag:<tag>]".
// - The automation switches (write and read enable) are held at the nearest
//   automation owner (node flag 8) and passed down to the nodes below it and
//   to the automation track linked to the node.
// - The node reacts to changes of its own bound values in `update`, as their
//   owner.
//
// Outside components see the node through Veltraxon::IDevice2, a separate
// sub-object whose operations forward to the node.

#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/controller/icontroller.h"
#include "base/object/cmuid.h"
#include "base/strings/fstring.h"
#include "base/trees/fnode.h"
#include "base/values/uvalue.h"
#include "model/devices/nodes/idevice.h"

#include <cstdint>

class CmContainer;
class FArchive;
class FMessage;
class PDeviceNode;
class PParameterSelection;
class PPresetBank;
class PPresetChoiceValue;
class UTranslatedString;
class UWindow;

// One row of a class's parameter table.
struct PParamInfo
{
    int32 tag;
    // The member value of the node (see PPARAM_MEMBER).
    UValue* (*member)(PDeviceNode* node);
    // The name used in value paths.
    const char8* name;
    // Display names; may be null.
    UTranslatedString* title;
    UTranslatedString* shortTitle;
    // Switched on for the value each time the row hands it out: edit
    // bracketing (value option 1) and value option 2.
    uint8 bracketEdits;
    uint8 option2;
};

// The member accessor of a table row; use it inside the class's table definition.
#define PPARAM_MEMBER(Class, member)                                                                         \
    [](PDeviceNode* node) -> UValue* { return &static_cast<Class*>(node)->member; }

class PDeviceNode : public FNode, public IController
{
    CM_DECLARE_CLASS(PDeviceNode, FNode)

    // Tags used by the node itself.
    static constexpr int32 kTitleTag = 1024;
    static constexpr int32 kWriteEnableTag = 4013;
    static constexpr int32 kReadEnableTag = 4014;
    // Change codes it sends.
    static constexpr int32 kFreezeLockChanged = 1024;
    static constexpr int32 kAutomationChanged = 1025;

    // Node flags.
    static constexpr uint32 kAutomationOwner = 8;
    static constexpr uint32 kFreezeLock = 64;

    // Selectors of getInfo.
    enum InfoSelector
    {
        kInfoCount = 0,
        kInfoTag = 1,
        kInfoName = 2,
        kInfoTitle = 3,
        kInfoShortTitle = 4,
        kInfoValue = 5,
        kInfoValueByName = 6,
        kInfoAutomatable = 7,
        kInfoOption2 = 8,
    };

    // The identity is made unique among the parent's children; the node does
    // not enter the parent's list. Without a title the translated name is
    // shown.
    PDeviceNode(const char8* name = nullptr, const char16* title = nullptr, FNode* parent = nullptr);
    // A clone: identity, title, class name, enable states, flags, class
    // identifiers and the modified mark; no parent, children, automation link
    // or lazily made values.
    PDeviceNode(const PDeviceNode& other);
    PDeviceNode& operator=(const PDeviceNode&) = delete;
    // Tells the dependents 2 (destroyed) first.
    ~PDeviceNode() override;

    // Answers IController, Veltraxon::IDevice and Veltraxon::IDevice2.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- CmObject and FNode operations -----
    void update(CmObject* sender, int32 code) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // True when a "Get Value Name" message got its name.
    bool notify(FMessage& message) override;
    // By identity, else the first child node whose title is the text.
    FNode* findChild(const char8* id) const override;
    // Tell the automation link in charge (createTrackFor, removeAutomationOf).
    bool addChild(FNode* node) override;
    bool removeChild(FNode* node) override;

    // ----- Own virtual operations, in slot order -----
    // The parent's answer; null without parent.
    virtual CmObject* getNotificationTarget();
    // Binds the title (tag 1024) when it has no owner yet; a non-empty
    // replacement registered for the text is shown instead.
    virtual void setTitle(const char16* text);
    virtual const Veltraxon::String& getTitleString() const { return title.getString(); }
    // The name value (tag 1024) that tracks follow and rename; bound to the
    // node on first request.
    UStringValue* getTitleValue()
    {
        if (!title.getOwner()) bindOwnValue(title, kTitleTag);
        return &title;
    }
    virtual int32 countClassIDs() const;
    // Null out of range.
    virtual CmUID* getClassID(int32 index) const;
    virtual int32 countParameters();
    // -1 outside the table.
    virtual int32 getParameterTag(int32 index);
    virtual bool getParameterName(int32 tag, Veltraxon::String& out);
    virtual bool getParameterNameByIndex(int32 index, Veltraxon::String& out);
    // `maxChars` is for derived classes.
    virtual bool getParameterShortName(int32 tag, Veltraxon::String& out, int32 maxChars);
    virtual bool isAutomatable(int32 tag);
    virtual bool getAutomatableTag(int32 index, int32& tag);
    virtual UValue* getParameterByTag(int32 tag);
    // The value's set-and-update; nothing without parameter.
    virtual void setParameterValue(int32 tag, int32 value);
    // 0 without parameter.
    virtual int32 getParameterValue(int32 tag);
    // "volume" (1025, automation owners only), "pan" (1026, 1032), "mute" (1027).
    virtual const char8* getStandardName(int32 tag);
    virtual bool hasStandardName(const char8* name, int32 tag);
    // Derived classes add values of a kind to the container.
    virtual bool collectValues(int32 kind, int32 excludeTag, CmContainer& container);
    // Called after a device reset its ports and by the studio after it
    // started its devices.
    virtual void portsReset() {}
    // The value a path names; null when it does not resolve.
    virtual UValue* findValueByPath(const char8* path);
    // A user's edit of one of the node's values at a time: recorded by the
    // automation link when the value brackets its edits.
    virtual bool valueChanged(UValue* value, double time);
    virtual bool acceptValueChange(UValue* value, double time);
    // Derived MIDI channels answer a transport object.
    virtual CmObject* getTimeSource() { return nullptr; }
    virtual void setParameterNormalized(int32 tag, float normalized);
    virtual double normalizedToPlain(int32 tag, double value);
    virtual double plainToNormalized(int32 tag, double value);
    virtual void setWriteEnable(bool on, bool fromOwner);
    virtual bool isWriteEnabled() const;
    // Binds the value with tag 4013.
    virtual UValue* getWriteEnableValue();
    virtual void setReadEnable(bool on, bool fromOwner);
    virtual bool isReadEnabled() const;
    // Binds the value with tag 4014.
    virtual UValue* getReadEnableValue();
    // Keeps the link with a reference of its own; null switches read and
    // write enable off.
    virtual void setAutomationLink(IDeviceAutomation* link);
    virtual bool hasPresetSource() { return false; }
    // The object that lists the node's presets (the root of a preset bank
    // tree); none in the base.
    virtual CmObject* getPresetSource(int32 /*index*/) { return nullptr; }
    // The normalized values of the parameters of the node and of the nodes
    // below it, into an attribute list and back (see pparameterstate.h).
    virtual bool storeParameterState(FAttributes& attributes, PParameterSelection* selection);
    virtual bool restoreParameterState(FAttributes& attributes);
    // A preset bank calls these before and after it applies a preset.
    virtual bool willApplyPreset(int32 index, CmObject* preset, PPresetBank* bank);
    virtual bool didApplyPreset(int32 index, CmObject* preset, PPresetBank* bank);
    // Made on first request when the node's preset source is a preset bank,
    // starting at the bank's current preset of the node; null otherwise.
    virtual PPresetChoiceValue* getPresetChoice();
    virtual int32 countHeldDevices() { return 0; }
    virtual PDeviceNode* getHeldDevice(int32 /*index*/) { return nullptr; }
    // Kind 0 (a channel's settings window) through the view factory first;
    // otherwise, or when it answers none, the parent's view; null without
    // parent.
    virtual CmObject* createView(int32 kind, int32 flags);
    // The views of kind 0 belong to the application layer, which installs
    // their maker at start-up; it answers a new reference or none.
    using ViewFactory = CmObject* (*)(PDeviceNode& node, int32 kind);
    static void setViewFactory(ViewFactory factory);
    static constexpr int32 kSettingsView = 0;
    // Derived slots and channels read their settings (mode 2 from a
    // duplicate, 3 over a live node).
    virtual bool readSettings(FAttributes& /*attributes*/, int32 /*mode*/) { return false; }
    // Called by the studio after a project's device states were restored.
    virtual void projectLoaded() {}
    virtual void setFreezeLock(bool on);
    // The class's parameter table (selectors above); null in the base.
    virtual std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name);
    // A state block of the node in a binary archive; derived channels read
    // theirs, the base has none.
    virtual bool readState(FArchive& /*archive*/, int32 /*mode*/) { return false; }
    // Called once a load restored the node and everything around it; nothing
    // in the base.
    virtual void restoreDone() {}
    // The nodes outside components see below this one (Veltraxon::IDevice):
    // the children unless a node shows others.
    virtual int32 getChildCount() { return countChildren(); }
    virtual PDeviceNode* getDeviceChild(int32 index);
    // What the automation asks of a node. The parameter its lanes show first
    // (-1: none).
    virtual int32 getDefaultAutomationTag() { return -1; }
    // The current tag of a tag of an older version of the node; false when it
    // stays as it is.
    virtual bool translateTag(int32 /*oldTag*/, int32& /*newTag*/) { return false; }
    // The tag and sub-node of an old tag of a converted file: 0 resolved,
    // -1 unknown, -2 refused (its automation is dropped).
    virtual int32 lookupOldTag(int32 oldTag, int32& newTag, PDeviceNode*& subNode);
    // The category of a parameter: "volume" for 1025 of a node with its own
    // switches (flag 8), "pan" for 1026 and 1032, "mute" for 1027, else none
    // (empty).
    virtual FString getParameterCategory(int32 tag);
    // The automation of a tag changed; nothing in the base.
    virtual void automationChanged(int32 /*tag*/) {}
    bool isParameterCategory(const char8* name, int32 tag)
    {
        return name && getParameterCategory(tag) == name;
    }

    // ----- IController, in slot order -----
    // "Get Value Name": 1 when the name was written, -1 when it could not be,
    // 0 for other messages that `notify` does not take.
    tresult handleMessage(FMessage* message) override;
    UValue* getValue(const char8* path) override { return findValueByPath(path); }
    // "HasPresetValue": whether the node has a preset choice.
    bool hasProperty(const char8* name) override;
    CmObject* queryValue(const char8* /*name*/) override { return nullptr; }
    // A "PresetChoice" control for the element "Presets"; null otherwise.
    UView* createSubView(FViewNode* node) override;
    UView* verifyView(UView* view, FViewNode* /*node*/) override { return view; }
    void reservedControllerSlot() override {}

    // ----- Non-virtual operations -----
    // Puts the identifier at the front (a reference is added).
    void addClassID(CmUID* id);
    const FString& getClassName() const { return nodeClassName; }
    uint32 getNodeFlags() const { return nodeFlags; }
    void setNodeFlags(uint32 flags) { nodeFlags = flags; }
    // The document model's name for readSettings.
    bool restoreState(FAttributes& attributes, int32 mode) { return readSettings(attributes, mode); }
    void setModified() { modified = 1; }
    // Clears the mark of the node and of every node below it.
    void clearModified();
    // True when the node or any node below it is marked.
    bool isModified() const;
    // Binds every table value to the node.
    void fetchAllParameters();
    // The titles from the topmost device node above down to this one, joined
    // with " - ".
    void getFullTitle(Veltraxon::String& out) const;
    IDeviceAutomation* getAutomationLink() const { return automationLink; }
    // Asks the application ("CreateAutomation") for the node's device track,
    // which carries its automation.
    void requestAutomation();
    // What a write switch turned on asks for, so that writing lasts: the
    // automation layer's giver finds the track that automates the node (the
    // track playing through it, or its device track) or asks for one, and
    // binds its automation node. It lives above the devices, which install it
    // at start-up; without one the node only asks (`requestAutomation`).
    using AutomationGiver = void (*)(PDeviceNode* node);
    static void setAutomationGiver(AutomationGiver giver);
    bool isAutomationDisabled();
    // The extra dependent told of freeze-lock changes; not held.
    void setObserver(CmObject* object) { observer = object; }
    // The sub-object outside components see; no reference added.
    Veltraxon::IDevice2* getDeviceInterface() { return &device; }

    // The shared table lookup behind getInfo.
    static std::intptr_t lookupInfo(PDeviceNode* node, int32 selector, int32 indexOrTag, const char8* name,
                                    const PParamInfo* table, int32 count);

    // ----- Process-wide operations -----
    // Shows `text` in place of the title `key` from now on.
    static void registerTitleReplacement(const char16* key, const char16* text);
    // The node's window: its view when that is a window, the window of its
    // view, or a new window (style 255 at 100, 100) around the view. With
    // `show` a new window is shown and given to the desktop. Null without view.
    static UWindow* openDeviceWindow(PDeviceNode* node, bool show);
    static void openFirstDeviceWindow(CmContainer& container);
    // The node's readSettings of the list under the key; false without one.
    static bool readSettingsFromKey(FAttributes& attributes, const char8* key, PDeviceNode* node, int32 mode);
    // Reads past one node record of the binary form; always true.
    static bool skipBinary(FArchive& archive);

    // The base class identifiers every node starts with, process-wide constants.
    static CmUID* getBaseClassID(int32 index);

protected:
    CmLinkedList& getClassIDList() { return classIDs; }
    // Makes the preset choice for a source (a preset bank) and an index;
    // false when the source is none.
    bool makePresetChoice(CmObject* source, int32 index);
    void setPresetChoice(PPresetChoiceValue* choice);
    // Binds a value of the node's own, heard at once.
    void bindOwnValue(UValue& value, int32 tag);

private:
    // The Veltraxon::IDevice2 face; counts on the node.
    class DeviceInterface final : public Veltraxon::IDevice2
    {
    public:
        explicit DeviceInterface(PDeviceNode& node) : node(node) {}

        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
        {
            return node.queryInterface(iid, obj);
        }
        uint32 addRef() override { return node.addRef(); }
        uint32 release() override { return node.release(); }
        const char8* getName() override;
        const char16* getTitle() override;
        int32 countParameters() override { return node.countParameters(); }
        int32 getParameterTag(int32 index) override { return node.getParameterTag(index); }
        const char16* getParameterNameText(int32 tag) override;
        Veltraxon::IValue2* getValue(const char8* path) override;
        Veltraxon::IValue2* getValueByTag(int32 tag) override;
        int32 countChildren() override { return node.getChildCount(); }
        Veltraxon::IDevice* getChildDevice(int32 index) override;
        const char16* getPathText() override;
        const char16* getParameterShortNameText(int32 tag, int32 maxChars) override;

    private:
        PDeviceNode& node;
    };

    // The node that matched `path`'s bracketed components from this node, with
    // the resolved components cut from `path`; null when they do not resolve.
    PDeviceNode* resolvePath(FString& path, Veltraxon::FUID* matched);
    // "Get Value Name": 0 other message, -1 failed, 1 written.
    int32 answerValueName(FMessage& message);
    // The node itself or the nearest node above with flag 8.
    PDeviceNode* findAutomationOwner();
    UValue* getDisableAutomation();
    // A change of the preset choice applies the chosen preset to the node.
    void applyChosenPreset();
    // The node's reaction to a change of a write (4013) or read (4014) switch.
    void reactToEnable(UValue* sender, bool write);
    // The automation link of this node or of the nearest device node above
    // that has one.
    IDeviceAutomation* findLinkInCharge() const;

    UStringValue title;
    FString nodeClassName;
    IDeviceAutomation* automationLink = nullptr;
    UValue writeEnable;
    UValue readEnable;
    UValue* disableAutomation = nullptr;
    CmObject* observer = nullptr;
    uint32 nodeFlags = 0;
    PPresetChoiceValue* presetChoice = nullptr;
    CmLinkedList classIDs;
    uint8 modified = 0;
    DeviceInterface device{*this};
};

// What a track input or output, a channel or a MIDI device node is connected to.
class PConnectionInfo
{
public:
    enum Type : uint16
    {
        kDevice = 0,        // a device by name
        kDeviceChannel = 1, // a device and a channel number
        kNotConnected = 2,
        kPort = 3, // a device and a port name
    };

    PConnectionInfo() = default;
    explicit PConnectionInfo(const char8* deviceName);
    PConnectionInfo(const char8* deviceName, int32 channelID);
    PConnectionInfo(const char8* deviceName, const char8* portName);
    // Takes its own reference to the object; `reserved` starts at 0.
    PConnectionInfo(const PConnectionInfo& other);
    // As the copy, but `reserved` keeps its value.
    PConnectionInfo& operator=(const PConnectionInfo& other);
    ~PConnectionInfo();

    // Equal types other than 2, equal device names and equal port names; the
    // channel is not compared.
    bool operator==(const PConnectionInfo& other) const;

    // Takes a reference to the new object, drops the one to the old.
    void setObject(CmObject* newObject);
    CmObject* getObject() const { return object; }

    uint16 type = kNotConnected;
    FString deviceName;
    FString portName;
    int32 channelID = 0;
    int32 reserved = 0;

private:
    CmObject* object = nullptr;
};
