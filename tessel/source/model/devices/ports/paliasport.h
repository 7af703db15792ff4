#pragma once
// Alias ports and the missing ports dialog.
//
// When a stored connection names a port that is not present (an interface not
// plugged in, a device of another computer), the port registry puts an alias
// port in its place: it keeps the connections alive, shows the user what is
// missing ("Missing: <name>") and hands its connections to a port of the same
// identity that registers later. Once it has no connection left it asks the
// registry, through the messenger, to remove it. An alias can also be replaced
// by another present port: automatically, by matching descriptors, or by the
// user in the missing ports dialog ("MissingPortsDialog"), whose rows
// (PPortMapping) pair each missing port with the port chosen for it and can
// remember the choice as an identity mapping.

#include "base/containers/cmarray.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/values/fcontroller.h"
#include "model/devices/ports/pport.h"

class PPortDescriptor;

class PAliasPort : public PPort, public Veltraxon::IAudioPort
{
    CM_DECLARE_CLASS_NO_RECORD(PAliasPort, PPort)

    // Holds a reference to the descriptor (which must not be null).
    explicit PAliasPort(PPortDescriptor* descriptor);
    PAliasPort(const PAliasPort& other);
    ~PAliasPort() override;

    // Answers IAudioPort; the rest as a port.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    const char8* getType() override;
    // "alias".
    const char8* getSubType() override { return "alias"; }
    // The descriptor's identity when it is valid.
    bool getID(PPortID& out) override;
    // The device part of the descriptor's identity.
    bool getDeviceName(Veltraxon::String& out) override;
    const FString& getSystemName() override;
    // "Missing: " and the port's display name.
    void getDisplayName(Veltraxon::String& out) override;
    // Asks the registry to check the alias once the last connection went.
    bool removeConnection(PPort* other) override;

    // ----- Own virtual operations, in slot order -----
    // The descriptor's role.
    const char8* getRole() override;
    // The audio port operations, answered neutrally by an alias.
    int32 reservedAudioQuery1() override { return 0; }
    int32 reservedAudioQuery2() override { return 0; }
    void reservedAudioHook() override {}
    int32 reservedAudioQuery3() override { return 0; }

    PPortDescriptor* getDescriptor() const { return descriptor; }

private:
    PPortDescriptor* descriptor;
    FString role8;
};

// One row of the missing ports dialog.
class PPortMapping : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PPortMapping, CmObject)

    // Holds a reference to the alias.
    explicit PPortMapping(PAliasPort* alias);
    PPortMapping(const PPortMapping& other);
    PPortMapping& operator=(const PPortMapping&) = delete;
    ~PPortMapping() override;

    PAliasPort* getAlias() const { return alias; }
    // The chosen port; not held.
    PPort* target = nullptr;
    bool mapAlways = false;

private:
    PAliasPort* alias;
};

// The controller of the missing ports dialog: one row per alias port, in the
// standard port order.
class PAliasPortController : public FController
{
    CM_DECLARE_CLASS_NO_RECORD(PAliasPortController, FController)

    // Keeps the alias ports of the container (other objects are skipped).
    explicit PAliasPortController(CmContainer& aliasPorts);
    PAliasPortController(const PAliasPortController& other);

    // "Mappings": the tree of the rows.
    UView* createView(const char8* name, FViewNode* node) override;
    UValue* findValue(const char8* /*path*/) override { return nullptr; }
    // "modal apply" applies the choices.
    bool notify(FMessage& message) override;

    // Each row with a target: the target takes the alias's connections, and
    // with "Map Always" the identity mapping is added.
    void apply();

    int32 countMappings() const { return mappings.count(); }
    PPortMapping* getMapping(int32 index) const;

private:
    CmArray mappings;
};

// The tree of the dialog: the controller is the root, its rows are the
// mappings, and a row's children are the ports connected to its alias.
class PAliasPortInformer : public GTreeInformer
{
    CM_DECLARE_CLASS_NO_RECORD(PAliasPortInformer, GTreeInformer)

    PAliasPortInformer() = default;
    PAliasPortInformer(const PAliasPortInformer& other) = default;

    const char16* getTitle(CmObject* object) override;
    // A mapping's track icon by its alias's type.
    int32 getObjectIcon(CmObject* object, bool open, UBitmap*& icon) override;
    // With flag 0: name, direction, target and "Map Always".
    bool setupColumns(CmObject* object, UColumnList& list, int32 flag) override;
    bool drawCell(GTreeEntry* entry, UDrawPort& port, const URect& rect, int32 column, int32 extra) override;
    // `flags` are the modifier keys of the click.
    bool onCellClick(GTreeEntry* entry, const URect& cell, int32 column, GTreeViewerBase* viewer,
                     int32 flags) override;
    bool isFolder(CmObject* object, GTreeEntry* parent) override;
    bool getSubObjects(CmObject* object, CmContainer& out, int32& options) override;
    int32 hasSubObjects(CmObject* object, bool foldersOnly) override;

    // Columns of the rows.
    static constexpr int32 kNameColumn = 0;
    static constexpr int32 kDirectionColumn = 1;
    static constexpr int32 kTargetColumn = 2;
    static constexpr int32 kMapAlwaysColumn = 3;

    // Chooses a row's target in the port menu (column 2).
    void choosePort(PPortMapping* mapping, const URect& cell);
};
