#pragma once
// The framework's named tree. Every node has an identifier that is unique
// among its siblings, a plain back pointer to its parent and an ordered child
// list that holds one reference to each child. A node is addressed from the
// root by the identifiers below the root joined with "\" (the root's own name
// is never part of a path), which is what settings store to find a node again.
//
// FNodeID is the binary form of such a path: per element, root first, the
// marker 0x434F4E54 ("CONT") and the identifier as a binary text record. It is
// written byte-reversed by default; a reader recognises the other order by the
// reversed marker.

#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"

class CmArray;
class CmContainer;
class FNode;

class FTree : public CmObject
{
    CM_DECLARE_CLASS(FTree, CmObject)

    FTree() = default;
    FTree(const FTree& other) = default;
    ~FTree() override = default;

    // The root node; none here, derived trees answer the node they keep.
    virtual FNode* getRoot() const { return nullptr; }
};

class FNode : public CmObject
{
    CM_DECLARE_CLASS(FNode, CmObject)

    FNode() = default;
    // Sets the parent pointer, then the identifier (made unique among the
    // parent's children); the node does not enter the parent's list.
    FNode(const char8* id, FNode* parent);
    // Copies the identifier and the parent pointer; the copy has no children,
    // so no child list is ever held by two nodes.
    FNode(const FNode& other);
    FNode& operator=(const FNode&) = delete;
    // Releases the children from the last to the first.
    ~FNode() override;

    // "IDString" and the object list "Children".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // True when both identifiers are the same text (case-sensitive).
    virtual bool isSameID(const FNode* other) const;
    virtual const FString& getID() const { return identifier; }
    // Null empties the identifier. Without a parent an empty text changes
    // nothing; with one, a text a sibling already has becomes "text 2",
    // "text 3" ... (the first free one; when this node already has the one
    // found, or none is free, the identifier stays as it was).
    virtual void setID(const char8* text);
    // The identifiers below the root (or below `stop`) joined with "\"; empty
    // for the root and for `stop` itself.
    virtual void getPath(Veltraxon::String& out, const FNode* stop = nullptr) const;
    // The first child with this identifier (case-sensitive), or null.
    virtual FNode* findChild(const char8* id) const;
    virtual FNode* getParent() const { return parent; }
    virtual int32 countChildren() const;
    virtual FNode* getChild(int32 index) const;
    // Takes over the caller's reference. A node already in the list answers
    // true and changes nothing; null answers false.
    virtual bool addChild(FNode* node);
    // At `index`, or at the end when it is negative; takes over the reference.
    virtual bool insertChild(FNode* node, int32 index);
    // Hands the list's reference back to the caller and clears the parent.
    virtual bool removeChild(FNode* node);
    virtual int32 indexOfChild(const FNode* node) const;
    // Releases every child, from the last to the first.
    virtual void removeAllChildren();
    // -1 without a parent.
    virtual int32 getIndexInParent() const;

    // Sets the parent pointer only (the node does not enter the parent's list)
    // and makes the identifier unique among the new parent's children.
    void setParent(FNode* node);
    bool hasChild(const char8* id) const { return findChild(id) != nullptr; }
    // The node at a path below this one; an empty path answers this node when
    // `selfWhenEmpty` is set. A path ending with "\" finds nothing.
    FNode* findByPath(const char8* path, bool selfWhenEmpty = true);
    // Adds this node first when `includeSelf`, then each child, preceded by its
    // own descendants when `recursive`.
    void collectNodes(CmContainer& container, bool recursive, bool includeSelf);
    // Renames later children that repeat an earlier child's identifier; true
    // when nothing had to change.
    bool makeChildIDsUnique();

    static constexpr char8 kSeparator = '\\';

private:
    // Makes the list on first use; false when it cannot be had.
    bool makeChildren();
    // Gives back one child's reference. A child that outlives it forgets this
    // node, which may be about to go.
    static void releaseChild(FNode* child, const FNode* holder);

    FString identifier;
    FNode* parent = nullptr;
    CmArray* children = nullptr;
};

class FNodeID : public FMemoryStream
{
    CM_DECLARE_CLASS(FNodeID, FMemoryStream)

    // Byte order 1: values byte-reversed relative to the host.
    FNodeID();
    // Copies the other stream's byte order and contents.
    FNodeID(const FNodeID& other) = default;
    ~FNodeID() override = default;

    // Another FNodeID with the same bytes.
    bool isEqual(const CmObject* other) const override;

    // Reads the path from the start. A reversed first marker toggles the byte
    // order. The first element is the root's name: it is kept only with
    // `includeFirst`. False when the data does not start with the marker in
    // either order or an identifier record cannot be read; otherwise the path
    // ends at the first value that is not the marker (or a short read).
    bool getPath(Veltraxon::String& out, bool includeFirst);

    static constexpr int32 kMarker = 0x434F4E54; // "CONT"
};
