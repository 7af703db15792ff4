/*
 * Reads B-tree nodes directly and turns them into a text picture or a pass or fail result for
 * gtest. The picture is built breadth first, one level per round, so a test can compare a tree's
 * shape with a literal string. The check runs depth first in element order and hands the leaf
 * depth, the element total, the previous element and the fault text by reference through the
 * recursion. Once a fault is set, the remaining calls return at once and the caller reports that
 * text.
 */
#pragma once
// Test helpers that look inside B-tree nodes: a level-by-level description and
// a check of every structural rule.

#include "base/containers/cmtbtree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The nodes level by level: elements of a node joined by spaces, nodes by
// ", ", levels by " / ". Order 3 with 1..7: "4 / 2, 6 / 1, 3, 5, 7".
template <class T, class Format>
std::string describeTree(const CmBTreeDetail::Node<T>* root, Format format)
{
    std::string text;
    std::vector<const CmBTreeDetail::Node<T>*> level;
    if (root) level.push_back(root);
    while (!level.empty())
    {
        if (!text.empty()) text += " / ";
        std::vector<const CmBTreeDetail::Node<T>*> below;
        for (size_t n = 0; n < level.size(); ++n)
        {
            if (n > 0) text += ", ";
            for (int32 i = 0; i < level[n]->count; ++i)
                text += (i > 0 ? " " : "") + format(level[n]->elements[i]);
            // A node with `count` elements has `count + 1` child slots, hence `<=`. A leaf's slots
            // are null and add nothing, so `below` stays empty after the last level and the outer
            // loop ends.
            for (int32 i = 0; i <= level[n]->count; ++i)
                if (level[n]->children[i]) below.push_back(level[n]->children[i]);
        }
        level.swap(below);
    }
    return text;
}

namespace CmBTreeInspect
{

template <class T, class Before>
void walk(const CmBTreeDetail::Node<T>* node, int32 order, int32 depth, int32& leafDepth, int32& elements,
          const T*& previous, Before before, std::string& fault)
{
    if (!fault.empty()) return;
    // For order 3 a node other than the root holds 1 to 2 elements, for order 6 it holds 2 to 5.
    // The root is excused from the minimum but must hold at least one.
    const int32 minimum = (order - 1) / 2;
    if (node->count > order - 1) fault = "node overfull";
    if (node->parent && node->count < minimum) fault = "node underfull";
    if (!node->parent && node->count < 1) fault = "empty root";
    // Reads slots up to and including index `order`, so a node's child array must reach that far.
    // With order 3 and one element, slots 2 and 3 must be null.
    for (int32 i = node->count + 1; i <= order; ++i)
        if (node->children[i]) fault = "child beyond the count";
    const bool leaf = node->children[0] == nullptr;
    for (int32 i = 0; i <= node->count; ++i)
    {
        const CmBTreeDetail::Node<T>* child = node->children[i];
        if (leaf != (child == nullptr)) fault = "inner node with a missing child";
        if (child && child->parent != node) fault = "wrong parent link";
    }
    if (leaf)
    {
        // -1 means that no leaf has been met yet; the first leaf sets the depth that the others
        // must match.
        if (leafDepth < 0) leafDepth = depth;
        if (leafDepth != depth) fault = "leaves at different depths";
    }
    // A faulty node is not descended into, which keeps its message from being replaced by one from
    // its subtree.
    if (!fault.empty()) return;
    for (int32 i = 0; i <= node->count; ++i)
    {
        if (node->children[i])
            walk(node->children[i], order, depth + 1, leafDepth, elements, previous, before, fault);
        if (i < node->count)
        {
            // Only a true inversion is a fault: equal neighbours pass, because neither comes
            // before the other.
            if (previous && before(node->elements[i], *previous)) fault = "elements out of order";
            previous = &node->elements[i];
            ++elements;
        }
    }
}

} // namespace CmBTreeInspect

// Every rule of a B-tree of that order holding `count` elements;
// `before(a, b)` is true when a must come before b.
template <class T, class Before>
::testing::AssertionResult treeIsSound(const CmBTreeDetail::Node<T>* root, int32 order, int32 count,
                                       Before before)
{
    if (!root)
        return count == 0 ? ::testing::AssertionSuccess()
                          : ::testing::AssertionFailure() << "no root for " << count << " elements";
    if (root->parent) return ::testing::AssertionFailure() << "root has a parent";
    int32 leafDepth = -1, elements = 0;
    const T* previous = nullptr;
    std::string fault;
    CmBTreeInspect::walk(root, order, 0, leafDepth, elements, previous, before, fault);
    if (!fault.empty()) return ::testing::AssertionFailure() << fault;
    if (elements != count)
        return ::testing::AssertionFailure() << elements << " elements, expected " << count;
    return ::testing::AssertionSuccess();
}
