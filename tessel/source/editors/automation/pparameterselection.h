#pragma once
// "Add Parameter", the modal dialog in which the user picks parameters of a
// lane's device for automation: the device's parameters as a tree (a folder
// per sub-device, unless the sub-device is shown without one or merges into
// one entry with its only parameter). OK creates the automation tracks that
// are missing and has the lane the dialog came from show the first chosen
// parameter ("SelectTrack" to its controller).
//
// PParameterDescription is one parameter as the tree and the lane's
// parameter menu list it: the text shown, the device node and the tag.

#include "base/strings/vstring.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/tree/gtreeinformer.h"

#include <vector>

class GTreeView;
class MAutomationTrackEvent;
class PDeviceNode;

class PParameterDescription : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PParameterDescription, CmObject)

public:
    // The node is not held: the device tree outlives the menus and dialogs
    // that list it.
    PParameterDescription(const Veltraxon::String& text, PDeviceNode* node, int32 tag)
        : text(text), node(node), tag(tag)
    {
    }
    PParameterDescription(const PParameterDescription& other) = default;
    CmObject* clone() const override { return new PParameterDescription(*this); }

    const Veltraxon::String& getText() const { return text; }
    void setText(const Veltraxon::String& newText) { text = newText; }
    PDeviceNode* getNode() const { return node; }
    int32 getTag() const { return tag; }

private:
    Veltraxon::String text;
    PDeviceNode* node = nullptr;
    int32 tag = -1;
};

// The tree model of the dialog: a parameter's title is its description's
// text, a folder's its entry name.
class GParamTreeInformer : public GTreeInformer
{
    CM_DECLARE_CLASS_NO_RECORD(GParamTreeInformer, GTreeInformer)

public:
    // Retains the tree and becomes its informer.
    explicit GParamTreeInformer(GTree* tree) : GTreeInformer(tree, kNoInPlaceEdit) {}
    const char16* getTitle(CmObject* object) override;
    bool isFolder(CmObject* object, GTreeEntry* parent) override;
    int32 getObjectIcon(CmObject* object, bool open, UBitmap*& icon) override;
    bool canRename(CmObject* /*object*/) override { return false; }
};

class PSelectParamDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(PSelectParamDialog, UModalDialog)

public:
    static constexpr int32 kWidth = 300;
    static constexpr int32 kHeight = 400;
    static constexpr const char16* kHelpTopic = u"automation parameter";
    // Sub-device flags of the device node, as stored in "NodeFlags". A merged
    // sub-device whose automation lives with its parent gives no folder: its
    // parameters join the parent's. 0x2 (no folder of its own) only drops the
    // node from parameter paths (the lane's parameter menu).
    static constexpr uint32 kShownWithoutFolder = 0x2;
    static constexpr uint32 kAutomationWithParent = 0x4;
    static constexpr uint32 kMergedEntry = 0x10;

    // The lane is held while the dialog lives.
    explicit PSelectParamDialog(MAutomationTrackEvent* track);
    PSelectParamDialog(const PSelectParamDialog&) = delete;
    PSelectParamDialog& operator=(const PSelectParamDialog&) = delete;
    ~PSelectParamDialog() override;
    CmObject* clone() const override { return nullptr; }

    // OK carries out the choice and closes; Cancel closes.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    GTree* getTree() const { return tree; }
    GTreeView* getTreeView() const { return treeView; }
    // What OK does: creates the missing tracks of the selected parameters
    // and asks the lane to show the first; false when the lane has no node
    // (the dialog then stays open).
    bool applyChoice();
    // The parameters the selection stands for (a folder for everything
    // below it), each once, in tree order.
    void collectChosen(std::vector<PParameterDescription*>& out) const;

    // Builds the device's parameters under the parent entry; true when
    // anything was added.
    static bool buildTree(GTree* tree, GTreeEntry* parent, PDeviceNode* device);

private:
    MAutomationTrackEvent* track = nullptr;
    GTree* tree = nullptr;
    GParamTreeInformer* informer = nullptr;
    GTreeView* treeView = nullptr;
};
