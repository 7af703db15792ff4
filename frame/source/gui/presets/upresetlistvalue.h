#pragma once
// The value behind every preset menu. Its number is the position of the
// current preset in a flat view of one preset list and all its sub-lists: the
// list's own presets first, then those of the sub-lists, breadth first. Behind
// the presets come the entries of the preset hooks, for each hook a separator
// and one entry per action, so that a preset menu can carry commands such as
// "Store Preset"; choosing one runs the action and leaves the number alone.
//
// Setting the number applies the preset, in one of three ways the creator
// chooses: through a preset storage (IPresetStorage), which makes the object
// to store from a context and applies a chosen one to it; in object mode,
// where a preset pointer names the target, storing keeps a clone of it and
// applying exchanges the target for a clone of the preset in every pointer
// that names it; in attributes mode, where the target's attribute list is
// stored and restored. Storing and renaming ask for a name (or a name
// callback gives one) and refuse names a preset already has unless the user
// agrees to overwrite a modifiable one.

#include "base/values/uvalue.h"
#include "gui/presets/fpresetpointer.h"

class FPresetList;
class UMenu;
class UPoint;

namespace Veltraxon
{

class IList;

// The storage of a preset value's state. Slot order is fixed.
class IPresetStorage : public FUnknown
{
public:
    // A new object holding the state to store, with one reference for the
    // caller; null when there is nothing to store.
    virtual CmObject* createPresetObject(CmObject* context) = 0;
    // Brings the context into the state the preset object holds.
    virtual bool applyPresetObject(CmObject* context, CmObject* presetObject) = 0;

    static const FUID iid;

protected:
    ~IPresetStorage() = default;
};

// Supplies the name to store under instead of asking the user.
class IPresetNameCallback : public FUnknown
{
public:
    // False cancels storing.
    virtual bool getPresetName(CmObject* target, String& name) = 0;

    static const FUID iid;

protected:
    ~IPresetNameCallback() = default;
};

// Actions a preset menu lists behind the presets. Slot order is fixed.
class IPresetValueHook : public FUnknown
{
public:
    virtual ~IPresetValueHook() = default;
    virtual int32 getActionCount() = 0;
    // Null for an index that is no action.
    virtual const char16* getActionTitle(int32 index) = 0;
    // -1 is the separator in front of the actions.
    virtual bool performAction(int32 index, CmObject* target, IPresetStorage* storage) = 0;

    static const FUID iid;
};

} // namespace Veltraxon

class UPresetListValue : public UValue
{
    CM_DECLARE_CLASS_NO_RECORD(UPresetListValue, UValue)

    // The number when no preset is chosen.
    static constexpr int32 kNoPreset = -1;
    // Modes: bit 0 set stores attribute lists; a storage sets kStorageMode.
    static constexpr uint16 kObjectMode = 0;
    static constexpr uint16 kAttributesMode = 1;
    static constexpr uint16 kStorageMode = 2;
    // Without a context, storing asks for the name first and lets the storage
    // make the object from it.
    static constexpr uint32 kNameFirst = 0x1000000;

    // Through a storage. Holds a use of and a reference to the list; context
    // and storage are not held.
    UPresetListValue(CmObject* context, FPresetList* list, Veltraxon::IPresetStorage* storage);
    // Object or attributes mode over a target (which then selects the preset
    // equal to it).
    UPresetListValue(CmObject* target, FPresetList* list, uint16 mode);
    // Takes its own use of the list, reference to the hook list and
    // registered target pointer.
    UPresetListValue(const UPresetListValue& other);
    UPresetListValue& operator=(const UPresetListValue&) = delete;
    ~UPresetListValue() override;

    void update(CmObject* sender, int32 code) override;
    // "MenuSelect" sets the value to its "Tag"; every message counts as handled.
    bool notify(FMessage& message) override;
    void setValue(int32 value) override;
    int32 getValue() const override { return index; }
    int32 getMin() const override;
    int32 getMax() const override;
    void toString(Veltraxon::String& out) const override;
    // Renames the current preset; false when the name is taken or the preset
    // cannot be renamed.
    void fromString(const char16* text) override;
    int32 getValueType() const override { return 1; }

    // New operations, in slot order.
    virtual bool storePreset(const char16* promptTitle);
    virtual bool removePreset();
    virtual bool renamePreset();
    virtual bool isPresetModifiable();

    // The list takes a reference to the hook (an IPresetValueHook face).
    void addHook(Veltraxon::FUnknown* hook);
    // Creators set the name-first flag (kNameFirst).
    void setNameFirst(bool on) { setFlag(kNameFirst, on); }
    // Not held; derived values and the preset banks set it.
    void setNameCallback(Veltraxon::IPresetNameCallback* callback) { nameCallback = callback; }

    FPresetList* getList() const { return list; }
    CmObject* getTarget() const { return target.getObject(); }
    CmObject* getContext() const { return context; }
    uint16 getMode() const { return mode; }
    // Presets in the list and all its sub-lists.
    int32 countPresets() const;

    // This value's menu, one reference for the caller.
    UMenu* createMenu();
    // The menu of a list: sub-lists as submenus (breadth first), presets as
    // items tagged with their flat index, the selected one checked; items
    // send "MenuSelect" to the target. Fills `menu` when given, else a new
    // one (with a reference for the caller).
    static UMenu* createMenu(FPresetList* list, int32 selected, CmObject* target, UMenu* menu,
                             bool separatorFirst);
    // The sub-list holding a flat index and the index within it. False for a
    // negative index, no list, or an index beyond the presets of a list with
    // sub-lists.
    static bool resolveIndex(int32& flatIndex, FPresetList*& list);
    // Pops the list's menu at a screen point; the chosen preset's object (no
    // reference added), or null.
    static CmObject* choosePreset(FPresetList* list, const UPoint& where);

protected:
    void holdList();
    bool apply();
    // -3 ask again, -2 refuse, -1 free, else the position of the preset to
    // overwrite.
    int32 checkName(FPresetList* in, const Veltraxon::String& name, bool askOverwrite);
    // The flat index of the first preset of a (sub-)list; -1 when it is not
    // among this value's lists.
    int32 firstFlatIndexOf(const FPresetList* sub) const;
    // A hook of the hook list with a reference for the caller; null for one
    // that does not answer the hook interface.
    Veltraxon::IPresetValueHook* hookAt(int32 position) const;
    int32 countHooks() const;

    int32 index = kNoPreset;
    uint16 mode = kObjectMode;
    FPresetPointer target;
    CmObject* context = nullptr;
    FPresetList* list = nullptr;
    Veltraxon::IPresetStorage* storage = nullptr;
    Veltraxon::IList* hooks = nullptr;
    Veltraxon::IPresetNameCallback* nameCallback = nullptr;
};
