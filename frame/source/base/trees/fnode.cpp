/*
 * Builds and searches a tree of named nodes and turns positions in it into text paths. Sibling
 * names are kept apart by `setID`, which asks the parent for clashes; adding, inserting and
 * re-parenting therefore set the parent pointer first and then pass the node's own name through
 * `setID` when it is taken. The list owns one reference to each child, while parent pointers own
 * nothing and are cleared when a child outlives its place. `FNodeID::getPath` decodes a binary
 * record into the same kind of path that `findByPath` walks.
 */
#include "base/trees/fnode.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"

#include <cstdio>
#include <cstring>
#include <string>

CM_IMPLEMENT_CLASS(FTree, CmObject, 1);
CM_IMPLEMENT_CLASS(FNode, CmObject, 1);
CM_IMPLEMENT_CLASS(FNodeID, FMemoryStream, 1);

namespace
{

// Numbered identifiers stop below this; beyond it a name is given up on.
constexpr int32 kMaxSuffix = 99999999;
// The formatted "text number" is cut to this many bytes with its terminator.
constexpr int32 kIdBufferSize = 1024;

} // namespace

// ---------------------------------------------------------------------------
// FNode

FNode::FNode(const char8* id, FNode* parentNode) : parent(parentNode)
{
    // The parent is already set at this point, and `setID` needs it to find clashes. Called from a
    // constructor, it is this class's version that runs, not an override.
    setID(id);
}

FNode::FNode(const FNode& other) : CmObject(other), identifier(other.identifier), parent(other.parent) {}

FNode::~FNode()
{
    removeAllChildren();
    delete children;
}

void FNode::releaseChild(FNode* child, const FNode* holder)
{
    // A child that someone else still holds must not point at a parent that
    // no longer lists it and may be gone; one that goes now keeps its pointer.
    if (child->getRefCount() > 1 && child->parent == holder) child->parent = nullptr;
    child->releaseRef();
}

bool FNode::makeChildren()
{
    if (!children) children = new (std::nothrow) CmArray(5, 5);
    return children != nullptr;
}

bool FNode::isSameID(const FNode* other) const
{
    return other && identifier == other->identifier.text8();
}

void FNode::setID(const char8* text)
{
    if (!text)
    {
        identifier.assign("");
        return;
    }
    if (!parent)
    {
        if (*text) identifier.assign(text);
        return;
    }
    const FNode* holder = parent->findChild(text);
    // Finding this node itself is no clash, so a listed node can be given the name it already has.
    if (!holder || holder == this)
    {
        identifier.assign(text);
        return;
    }
    char8 candidate[kIdBufferSize];
    // With "Gain" and "Gain 2" taken by siblings, a request for "Gain" tries 2, finds it taken,
    // and settles on "Gain 3".
    for (int32 number = 2; number < kMaxSuffix; ++number)
    {
        int written = std::snprintf(candidate, sizeof candidate, "%s %d", text, number);
        bool cut = written < 0 || written >= kIdBufferSize;
        holder = parent->findChild(candidate);
        if (!holder)
        {
            identifier.assign(candidate);
            return;
        }
        // Once the number no longer fits, every later candidate repeats one
        // already found taken, so counting on would change nothing.
        if (holder == this || cut) return;
    }
}

void FNode::getPath(Veltraxon::String& out, const FNode* stop) const
{
    if (!parent || this == stop)
    {
        out.assign("");
        return;
    }
    // The recursion reaches the top first, so names are added downwards. For Gain under Mixer
    // under the root, the root clears `out`, Mixer assigns its name, and Gain appends the
    // separator and its own.
    parent->getPath(out, stop);
    if (out.isEmpty())
        out.assign(identifier);
    else
    {
        out.append(kSeparator);
        out.append(identifier);
    }
}

FNode* FNode::findChild(const char8* id) const
{
    if (!children || !id) return nullptr;
    int32 total = children->count();
    for (int32 i = 0; i < total; ++i)
    {
        auto* child = static_cast<FNode*>(children->at(i));
        if (child->identifier == id) return child;
    }
    return nullptr;
}

int32 FNode::countChildren() const
{
    return children ? children->count() : 0;
}

FNode* FNode::getChild(int32 index) const
{
    return children ? static_cast<FNode*>(children->at(index)) : nullptr;
}

bool FNode::addChild(FNode* node)
{
    if (!node || !makeChildren()) return false;
    if (children->indexOfIdentical(node) >= 0) return true;
    // Set before the name check, because `setID` looks for clashes among the children of the
    // node's current parent. The node is not listed yet, so a match found below is a different
    // node.
    node->parent = this;
    if (findChild(node->identifier.text8()))
    {
        // A copy is passed because `setID` writes to the identifier whose text it would otherwise
        // be reading.
        std::string own(node->identifier.text8());
        node->setID(own.c_str());
    }
    return children->add(node);
}

bool FNode::insertChild(FNode* node, int32 index)
{
    if (!node || !makeChildren()) return false;
    node->parent = this;
    if (findChild(node->identifier.text8()))
    {
        std::string own(node->identifier.text8());
        node->setID(own.c_str());
    }
    return index < 0 ? children->add(node) : children->insertAt(index, node);
}

bool FNode::removeChild(FNode* node)
{
    if (!node || !children) return false;
    int32 index = children->indexOfIdentical(node);
    // A node that is not ours keeps the parent it has.
    if (index < 0) return false;
    node->parent = nullptr;
    return children->removeAt(index);
}

int32 FNode::indexOfChild(const FNode* node) const
{
    return children && node ? children->indexOfIdentical(node) : -1;
}

void FNode::removeAllChildren()
{
    if (!children) return;
    for (int32 i = children->count() - 1; i >= 0; --i)
    {
        auto* child = static_cast<FNode*>(children->at(i));
        // Taken off the list before the release, so the list does not keep a pointer to a child
        // that may be gone. Going backwards leaves the remaining indexes valid.
        children->removeAt(i);
        releaseChild(child, this);
    }
}

int32 FNode::getIndexInParent() const
{
    return parent ? parent->indexOfChild(this) : -1;
}

void FNode::setParent(FNode* node)
{
    parent = node;
    if (node && node->findChild(identifier.text8()))
    {
        std::string own(identifier.text8());
        setID(own.c_str());
    }
}

FNode* FNode::findByPath(const char8* path, bool selfWhenEmpty)
{
    if (!path || !*path) return selfWhenEmpty ? this : nullptr;
    FNode* node = this;
    for (;;)
    {
        // One level is taken per turn. "Mixer\Gain\Level" looks up Mixer, then Gain below it, and
        // the last piece, having no separator, is answered directly by `findChild`.
        const char8* separator = std::strchr(path, kSeparator);
        if (!separator) return node->findChild(path);
        std::string head(path, static_cast<size_t>(separator - path));
        node = node->findChild(head.c_str());
        path = separator + 1;
        // The rest is looked up with the flag clear: a trailing "\" finds nothing.
        if (!node || !*path) return nullptr;
    }
}

void FNode::collectNodes(CmContainer& container, bool recursive, bool includeSelf)
{
    if (includeSelf) container.add(this);
    int32 total = countChildren();
    for (int32 i = 0; i < total; ++i)
    {
        FNode* child = getChild(i);
        // The flag for the node itself is clear because the next line adds the child. For A
        // holding B and D, with C under B, the order is A, C, B, D.
        if (recursive) child->collectNodes(container, true, false);
        container.add(child);
    }
}

bool FNode::makeChildIDsUnique()
{
    bool unchanged = true;
    int32 total = countChildren();
    for (int32 i = 0; i < total; ++i)
        for (int32 j = i + 1; j < total; ++j)
        {
            FNode* first = getChild(i);
            FNode* later = getChild(j);
            if (!first->isSameID(later)) continue;
            // Trimming the number off first means a repeated "Gain 2" is renamed starting from
            // "Gain", not extended to "Gain 2 2". `setID` then checks the result against the
            // parent's whole list, not only this pair.
            FString stripped(later->identifier);
            stripped.trim(Veltraxon::String::kTrimNonAlpha);
            std::string text(stripped.text8());
            later->setID(text.c_str());
            unchanged = false;
        }
    return unchanged;
}

bool FNode::storeAttributes(FAttributes& attributes)
{
    attributes.setString("IDString", identifier.text8());
    int32 total = countChildren();
    for (int32 i = 0; i < total; ++i)
        attributes.addListObject("Children", getChild(i), false);
    return true;
}

bool FNode::restoreAttributes(FAttributes& attributes)
{
    while (CmObject* object = attributes.nextListObject("Children"))
    {
        // The list's answer carries a reference; the child list takes it over.
        auto* node = object->isA("FNode") ? static_cast<FNode*>(object) : nullptr;
        // A node already listed needs its own test: `addChild` would answer true without taking
        // the reference, which would then never be given back.
        if (!node || indexOfChild(node) >= 0 || !addChild(node)) object->releaseRef();
    }
    // Assigned directly, so no sibling check happens here. Without either form of the entry the
    // identifier stays as it was.
    if (const char8* text = attributes.getString8Ptr("IDString"))
        identifier.assign(text);
    else if (const char16* wide = attributes.getString16Ptr("IDString"))
    {
        identifier.assign(wide);
        // Lookups compare the 8-bit text, so a wide name is converted before it is used.
        identifier.toMultiByte();
    }
    return true;
}

// ---------------------------------------------------------------------------
// FNodeID

FNodeID::FNodeID()
{
    setByteOrder(1);
}

bool FNodeID::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("FNodeID")) return false;
    const auto* id = static_cast<const FNodeID*>(other);
    if (getSize() != id->getSize()) return false;
    // Two empty streams are equal without their data pointers being used.
    return getSize() == 0 || std::memcmp(getData(), id->getData(), static_cast<size_t>(getSize())) == 0;
}

bool FNodeID::getPath(Veltraxon::String& out, bool includeFirst)
{
    rewind();
    int32 marker = 0;
    if (!readInt32(marker)) return false;
    if (marker != kMarker)
    {
        // Read in the wrong order the marker appears as 0x544E4F43, and swapping its bytes gives
        // the expected value. The order is switched before the records that follow are read, and
        // it stays switched for later calls.
        auto reversed = static_cast<int32>(__builtin_bswap32(static_cast<uint32>(marker)));
        if (reversed != kMarker) return false;
        setByteOrder(getByteOrder() ? 0 : 1);
    }
    FString element;
    // The first element is read even when it is not wanted, to move the stream past it.
    if (!element.readBinary(*this)) return false;
    FString path;
    if (includeFirst) path.assign(element);
    while (readInt32(marker) && marker == kMarker)
    {
        // A marker promises an identifier, so a failed read here is an error, whereas a missing
        // marker just ends the path. `out` is written only on success.
        if (!element.readBinary(*this)) return false;
        if (!path.isEmpty()) path.append(FNode::kSeparator);
        path.append(element);
    }
    out.assign(path);
    return true;
}
