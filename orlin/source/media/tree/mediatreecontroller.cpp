#include "media/tree/mediatreecontroller.h"

#include "media/tree/mediatreenode.h"

namespace WzMedia
{

MediaTreeController::MediaTreeController() = default;

MediaTreeController::~MediaTreeController()
{
    setRootNode(nullptr);
}

void MediaTreeController::setRootNode(Node* node)
{
    if (node == rootNode) return;
    if (node) node->retain();
    if (rootNode)
    {
        if (rootNode->isA("WzMedia::RootNode"))
        {
            auto* root = static_cast<RootNode*>(rootNode);
            if (root->getTreeController() == this) root->setTreeController(nullptr);
        }
        rootNode->releaseRef();
    }
    rootNode = node;
    if (rootNode && rootNode->isA("WzMedia::RootNode"))
        static_cast<RootNode*>(rootNode)->setTreeController(this);
}

bool MediaTreeController::insertNode(Node* /*parent*/, Node* /*child*/, bool /*open*/)
{
    return false;
}

bool MediaTreeController::removeNode(Node* /*node*/)
{
    return false;
}

bool MediaTreeController::expandNode(Node* /*node*/, bool /*open*/)
{
    return false;
}

bool MediaTreeController::updateNode(Node* /*node*/)
{
    return false;
}

bool MediaTreeController::reloadNode(Node* /*node*/)
{
    return false;
}

SubNodesIterator* MediaTreeController::newChildEntryIterator(Node* /*node*/)
{
    return nullptr;
}

} // namespace WzMedia
