#pragma once
// The location tree of a media browser window: it shows a tree of location
// nodes (mediatreenode.h) below a root node and serves the nodes' requests to
// insert, remove, expand, update and reload their entries.

#include "gui/values/fcontroller.h"

namespace WzMedia
{

class Node;
class SubNodesIterator;

class MediaTreeController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaTreeController, FController)
    CmObject* clone() const override { return nullptr; }

public:
    MediaTreeController();
    MediaTreeController(const MediaTreeController&) = delete;
    MediaTreeController& operator=(const MediaTreeController&) = delete;
    // Clears the root node's controller pointer and releases the root.
    ~MediaTreeController() override;

    // Keeps a reference to the node (null allowed) and becomes its controller.
    void setRootNode(Node* node);
    Node* getRootNode() const { return rootNode; }

    // ----- Node services -----
    // The tree takes a reference of its own to the child.
    bool insertNode(Node* parent, Node* child, bool open);
    bool removeNode(Node* node);
    bool expandNode(Node* node, bool open);
    bool updateNode(Node* node);
    bool reloadNode(Node* node);
    // Over the node's loaded child entries (the caller deletes it); null when
    // the node has no entry or no loaded children.
    SubNodesIterator* newChildEntryIterator(Node* node);

private:
    Node* rootNode = nullptr;
};

} // namespace WzMedia
