/*
 * Keeps the links of a node tree and carries settings and state changes down it, mostly by storing
 * a value in the node and then calling the same virtual method on each child. Overrides therefore
 * hear a change at their own level and must call the base version for it to travel further.
 * Setters that call stateEdited do so after storing, so whoever sees the new count also sees the
 * new value.
 */
#include "audio/engine/qebprocessnode.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(QebProcessNode, CmObject, 1);

QebProcessNode::QebProcessNode(const char16* nodeName)
{
    if (nodeName) name.assign(nodeName);
}

// The edit count, the idle marks and tablesSet start at their defaults, so a copy is never taken
// for idle on the original's marks.
QebProcessNode::QebProcessNode(const QebProcessNode& other)
    : CmObject(other), inverseSliceSize(other.inverseSliceSize), blockSize(other.blockSize),
      sliceSize(other.sliceSize), bufferSetCount(other.bufferSetCount), currentBufferSet(other.currentBufferSet),
      enabled(other.enabled), sampleRate(other.sampleRate), inverseSampleRate(other.inverseSampleRate),
      name(other.name), parent(other.parent), children(other.children)
{
}

QebProcessNode::~QebProcessNode()
{
    // A copy shares its original's parent without being its child.
    if (parent)
    {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // A copy holds children whose parent is still the original; only links to this node are cut.
    for (QebProcessNode* child : children)
        if (child->parent == this) child->parent = nullptr;
}

void QebProcessNode::setName(const Veltraxon::String& value)
{
    name = value;
}

void QebProcessNode::addChild(QebProcessNode* node)
{
    if (!node) return;
    // Duplicates are judged by isEqual, not by address, so an equal but distinct node is turned
    // away too.
    for (QebProcessNode* child : children)
        if (child->isEqual(node)) return;
    node->setParent(this);
    node->setBlockSize(blockSize, sliceSize);
    node->setSampleRate(sampleRate);
    children.push_back(node);
}

void QebProcessNode::setRoot(QebProcessNode* top)
{
    stateEdited();
    for (QebProcessNode* child : children)
        child->setRoot(top);
}

void QebProcessNode::setBlockSize(int32 frames, int32 slice)
{
    blockSize = frames;
    sliceSize = slice;
    // A slice can be 0: a block of 3 frames has its two low bits cleared by computeSliceSize. The
    // inverse is then 0 instead of a division by zero; a slice of 64 gives 0.015625.
    inverseSliceSize = slice < 1 ? 0.0 : 1.0 / slice;
    stateEdited();
    for (QebProcessNode* child : children)
        child->setBlockSize(frames, slice);
}

void QebProcessNode::setSampleRate(double rate)
{
    sampleRate = rate;
    inverseSampleRate = rate > 0.0 ? 1.0 / rate : 0.0;
    stateEdited();
    for (QebProcessNode* child : children)
        child->setSampleRate(rate);
}

void QebProcessNode::activate()
{
    stateEdited();
    for (QebProcessNode* child : children)
        child->activate();
}

void QebProcessNode::prepare()
{
    stateEdited();
    for (QebProcessNode* child : children)
        child->prepare();
}

void QebProcessNode::setEnabled(bool state)
{
    enabled = state;
    stateEdited();
}

void QebProcessNode::setProcessFlags(int32 flags)
{
    stateEdited();
    for (QebProcessNode* child : children)
        child->setProcessFlags(flags);
}

void QebProcessNode::reset()
{
    stateEdited();
    for (QebProcessNode* child : children)
        child->reset();
}

void QebProcessNode::applyBufferSetCount(int32 count)
{
    bufferSetCount = count;
    // The old index may lie beyond the new count, such as set 3 after a change to 2 sets.
    currentBufferSet = 0;
    for (QebProcessNode* child : children)
        child->applyBufferSetCount(count);
}

void QebProcessNode::start()
{
    stateEdited();
    // A disabled node shields its whole subtree, enabled children included.
    if (!enabled) return;
    for (QebProcessNode* child : children)
        child->start();
}

void QebProcessNode::stop()
{
    stateEdited();
    if (!enabled) return;
    for (QebProcessNode* child : children)
        child->stop();
}

void QebProcessNode::selectBufferSet(int32 index) QUIVRA_NONBLOCKING
{
    currentBufferSet = index;
    for (QebProcessNode* child : children)
        child->selectBufferSet(index);
}

bool QebProcessNode::process() QUIVRA_NONBLOCKING
{
    // The base neither produces output nor visits its children; running them is left to overrides.
    return false;
}

void QebProcessNode::restartAfterStop() QUIVRA_NONBLOCKING
{
    if (!enabled) return;
    for (QebProcessNode* child : children)
        child->restartAfterStop();
}

void QebProcessNode::finishBeforeStop() QUIVRA_NONBLOCKING
{
    if (!enabled) return;
    for (QebProcessNode* child : children)
        child->finishBeforeStop();
}

void QebProcessNode::setParent(QebProcessNode* node)
{
    parent = node;
    // Runs after parent is stored; a detached node becomes the top of its own subtree.
    setRoot(node ? node->getTop() : this);
}

void QebProcessNode::removeChild(QebProcessNode* node)
{
    auto found = std::find(children.begin(), children.end(), node);
    if (found == children.end()) return;
    // Touches only the node's side, so the iterator stays valid for the erase.
    node->setParent(nullptr);
    children.erase(found);
}

void QebProcessNode::removeAllChildren()
{
    for (QebProcessNode* child : children)
        child->setParent(nullptr);
    children.clear();
}

QebProcessNode* QebProcessNode::getTop()
{
    QebProcessNode* top = this;
    while (top->parent)
        top = top->parent;
    return top;
}

QebProcessNode* QebProcessNode::getChild(int32 index) const
{
    return index >= 0 && index < getChildCount() ? children[static_cast<size_t>(index)] : nullptr;
}
