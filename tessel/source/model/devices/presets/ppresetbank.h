#pragma once
// Preset banks: trees of banks, each with a title, presets addressed by a
// local index and sub-banks (its child nodes).
//
// PPresetBank is the base every kind of bank derives from (the host's own
// presets here, plug-in presets and the ROM banks of MIDI device definitions
// elsewhere). Across a bank tree every preset has one global index: a bank's
// own presets first, then those of its sub-banks, sub-bank after sub-bank, each
// numbered the same way. The preset choice of a device node holds such an
// index, so a bank that inserts or removes presets announces it at the root of
// its tree (`notifyPresetsChanged`): during the change notice the root's
// pending pair tells the first global index affected and how many presets came
// (positive) or went (negative), and the choices renumber themselves.
//
// PHostPresets keeps its presets in a list of the preset pool (FPresetPool),
// found by its bank ID; the list's sub-lists are its sub-banks. Its presets are
// attribute lists (FAttribPreset) holding a device node's parameter state.

#include "base/archive/fattributes.h"
#include "base/strings/fstring.h"
#include "base/trees/fnode.h"
#include "gui/presets/upresetlistvalue.h"

class CmContainer;
class FPresetList;
class PDeviceNode;
class PPresetEditController;

class PPresetBank : public FNode
{
    CM_DECLARE_ABSTRACT_CLASS(PPresetBank, FNode)

    explicit PPresetBank(const char16* title = nullptr, FNode* parent = nullptr);
    PPresetBank(const PPresetBank& other);
    // Tells the dependents 2 (destroyed) first.
    ~PPresetBank() override;

    // The bank behind an object, or null.
    static PPresetBank* cast(CmObject* object);

    // ----- Virtual operations, in slot order -----
    // 2 for host presets, 0 for the other kinds.
    virtual int32 getBankKind() = 0;
    virtual const char8* getBankID() { return nullptr; }
    virtual bool isRenamable() { return false; }
    // Sets the title when the bank is renamable; true.
    virtual bool rename(const char16* text);
    virtual void setTitle(const char16* text);
    virtual const Veltraxon::String& getTitle() const { return title; }
    virtual int32 countPresets() = 0;
    virtual const char16* getPresetName(int32 index) = 0;
    virtual bool canRenamePresets() { return false; }
    virtual bool renamePreset(const char16* /*name*/, int32 /*index*/) { return false; }
    // Sets the node's preset choice to the preset's global index; true.
    virtual bool selectPreset(int32 index, PDeviceNode* node);
    // The node's preset hooks, told the index, the preset object and this
    // bank; false without node.
    virtual bool beforeApply(int32 index, PDeviceNode* node, CmObject* object);
    virtual bool afterApply(int32 index, PDeviceNode* node, CmObject* object);
    // The preset the node has selected according to the bank.
    virtual int32 getCurrentPreset(PDeviceNode* node) = 0;
    // Answers whether an entry was stored.
    virtual bool storePreset(CmObject* /*source*/, const char16* /*name*/) { return false; }
    virtual bool replacePreset(int32 /*index*/, CmObject* /*source*/, const char16* /*name*/)
    {
        return false;
    }
    virtual bool removePreset(int32 /*index*/) { return false; }
    // Removes the presets whose stored content equals an attribute list of the
    // container; true only when every removal succeeded.
    virtual bool removeMatchingPresets(CmContainer& container);
    virtual bool canRemovePreset(int32 /*index*/) { return false; }
    virtual PPresetEditController* createPresetEditor(int32 /*index*/) { return nullptr; }
    virtual int32 reservedBankQuery1() { return 0; }
    // The stored object of a preset with a reference for the caller; null
    // when it has none or it is no attribute list.
    virtual FAttributes* getPresetObject(int32 /*index*/) { return nullptr; }
    // The index of the first preset whose stored content writes the same bytes
    // as the object; -1 when none does.
    virtual int32 findPreset(CmObject* /*object*/) { return -1; }
    virtual bool applyPresetObject(FAttributes* /*object*/, PDeviceNode* /*node*/) { return false; }
    virtual const char16* getNameOfPreset(CmObject* /*object*/) { return nullptr; }
    virtual int32 reservedBankQuery2() { return -1; }
    virtual int32 countSubBanks() { return countChildren(); }
    virtual FNode* getSubBank(int32 index) { return getChild(index); }
    // The patch bank editor passes -1 for `where`.
    virtual PPresetBank* createSubBank(const char16* /*name*/, int32 /*where*/) { return nullptr; }
    virtual int32 reservedBankQuery3() { return 0; }
    virtual int32 reservedBankQuery4() { return 0; }
    virtual bool canCreateSubBanks() { return false; }
    virtual bool reservedBankQuery5() { return true; }

    // ----- The bank tree -----
    // The topmost node above the bank (the bank itself without parent).
    PPresetBank* getRootBank();
    // Sets the root's pending pair, announces change 1 at the root and resets
    // the pair.
    void notifyPresetsChanged(int32 start, int32 count);
    int32 getPendingStart() const { return pendingStart; }
    int32 getPendingCount() const { return pendingCount; }

    // ----- Global preset indices -----
    // The presets of the bank and of all banks below it.
    int32 totalPresets();
    // The global index of the bank's first preset.
    int32 offset();
    // -1 when the local index is not below countPresets().
    int32 globalIndex(int32 local);
    // The bank below (or at) this one that holds a global index counted from
    // this bank, with the local index; null beyond the tree.
    PPresetBank* locate(int32 global, int32& local);
    // The global index of the preset whose content equals the object; -1 when
    // none does.
    int32 globalIndexOf(CmObject* object);

private:
    FString title;
    int32 pendingStart = 0;
    int32 pendingCount = 0;
};

// The attribute list in which a host preset keeps a node's parameter state.
class FAttribPreset : public FAttributes
{
    CM_DECLARE_CLASS(FAttribPreset, FAttributes)

    FAttribPreset() = default;
    FAttribPreset(const FAttribPreset& other) = default;
    // Tells the dependents 2 before the list goes.
    ~FAttribPreset() override;
};

class PHostPresets : public PPresetBank,
                     public Veltraxon::IPresetStorage,
                     public Veltraxon::IPresetNameCallback
{
    CM_DECLARE_CLASS(PHostPresets, PPresetBank)

    static constexpr int32 kBankKind = 2;

    PHostPresets();
    // Looks the list up and builds the sub-banks.
    PHostPresets(const char16* title, const char8* bankID, int32 storageType);
    // A sub-bank over a sub-list: the sub-list's name, the parent's storage
    // type and bank ID.
    PHostPresets(FPresetList* subList, PHostPresets* parent);
    // Copies storage type, bank ID and list (no sub-banks).
    PHostPresets(const PHostPresets& other);
    PHostPresets& operator=(const PHostPresets&) = delete;
    ~PHostPresets() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // "Bank Name", "Storage Type", "Bank ID"; restoring builds the sub-banks.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // Version (0; above 100 fails), title, storage type, bank ID.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    int32 getBankKind() override { return kBankKind; }
    const char8* getBankID() override { return bankID.text8(); }
    int32 countPresets() override;
    const char16* getPresetName(int32 index) override;
    // Applies the stored preset first; false for a null node or when the
    // preset cannot be applied, leaving the choice as it was.
    bool selectPreset(int32 index, PDeviceNode* node) override;
    int32 getCurrentPreset(PDeviceNode* /*node*/) override { return 0; }
    bool storePreset(CmObject* source, const char16* name) override;
    // Stores the new preset first and removes the old one only then, so that a
    // failed store loses nothing.
    bool replacePreset(int32 index, CmObject* source, const char16* name) override;
    bool removePreset(int32 index) override;
    FAttributes* getPresetObject(int32 index) override;
    int32 findPreset(CmObject* object) override;
    // The node's preset hooks around restoring its parameter state; true only
    // when all three succeed.
    bool applyPresetObject(FAttributes* object, PDeviceNode* node) override;
    const char16* getNameOfPreset(CmObject* object) override;
    PPresetBank* createSubBank(const char16* name, int32 where) override;
    bool canCreateSubBanks() override { return true; }

    // IPresetStorage: a node's parameter state in a new FAttribPreset, or an
    // attribute list as it is.
    CmObject* createPresetObject(CmObject* source) override;
    // A parameter state restored into the node the value stands for.
    bool applyPresetObject(CmObject* context, CmObject* preset) override;
    // IPresetNameCallback: the name handed to storePreset; false without one.
    bool getPresetName(CmObject* target, Veltraxon::String& name) override;

    int32 getStorageType() const { return storageType; }
    // The pool's list of the bank ID, looked up on first use and then kept.
    FPresetList* getList();

private:
    void setList(FPresetList* newList);
    // Replaces the sub-banks by one per sub-list of the list.
    void buildSubBanks();

    int32 storageType = 0;
    FString bankID;
    FPresetList* list = nullptr;
    const char16* pendingName = nullptr;
};
