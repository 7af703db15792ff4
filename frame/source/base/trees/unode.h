#pragma once
// The generic tree: UNode is a named node with an ordered list of child nodes,
// UTree the base of tree objects that hand out a root node. A node writes its
// name and its children into an attribute list and reads them back, so a whole
// tree travels through the attribute archives. Unlike FNode, names need not be
// unique among siblings and no paths are formed.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class CmArray;
class CmContainer;
class UNode;

class UTree : public CmObject
{
    CM_DECLARE_CLASS(UTree, CmObject)

    UTree() = default;
    UTree(const UTree& other) = default;
    ~UTree() override = default;

    // The root node; none here, derived trees answer the node they keep.
    virtual UNode* getRoot() const { return nullptr; }
};

class UNode : public CmObject
{
    CM_DECLARE_CLASS(UNode, CmObject)

    UNode() = default;
    // Sets the name and the parent link only; the node does not enter the
    // parent's child list.
    UNode(const Veltraxon::ConstString& name, UNode* parent);
    // Copies the name and the parent link; the copy has no children, so each
    // child stays held by one node only.
    UNode(const UNode& other);
    UNode& operator=(const UNode&) = delete;
    // Releases the children from the last to the first.
    ~UNode() override;

    // The name under "String", the children in the object list "Children".
    bool storeAttributes(FAttributes& attributes) override;
    // Adds the "Children" entries up to the first that is not a UNode, then
    // reads the name.
    bool restoreAttributes(FAttributes& attributes) override;

    // True when both names are the same text (case-sensitive).
    virtual bool hasSameName(const UNode* other) const;

    const Veltraxon::String& getName() const { return name; }
    UNode* getParent() const { return parent; }
    int32 countChildren() const;
    UNode* childAt(int32 index) const;
    // Takes over the caller's reference. A child the list already contains
    // (by isEqual) answers true and changes nothing: the caller keeps its
    // reference. Null answers false.
    bool addChild(UNode* child);
    // The first child with this name (case-sensitive), or null.
    UNode* findChild(const Veltraxon::ConstString& childName) const;
    // Adds this node first when `includeSelf`, then each child, preceded by its
    // own descendants when `deep`.
    void collectNodes(CmContainer& list, bool deep, bool includeSelf);

protected:
    Veltraxon::String name;
    UNode* parent = nullptr;
    CmArray* children = nullptr;
};
