#include "gui/description/ftagnode.h"

#include "base/containers/cmtarray.h"
#include "base/object/fseam.h"
#include "base/streams/fstreamer.h"
#include "base/strings/fstring.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/fviewnode.h"

#include <cctype>
#include <cstring>
#include <new>
#include <strings.h>

namespace
{

uint32 options = FTagNode::kDefaultOptions;
FTagNode::ConditionTest conditionTest = nullptr;
int32 failingGrowths = 0;

constexpr int32 kGrowthStep = 10;
constexpr int32 kPropertyKind = 41;
constexpr int32 kVariantKind = 38;

int compareNames(const std::string& a, const char* b)
{
    return std::strcmp(a.c_str(), b);
}

} // namespace

uint32 FTagNode::getOptions()
{
    return options;
}

void FTagNode::setOptions(uint32 newOptions)
{
    options = newOptions;
}

QUIVRA_SEAM(fTagNodeSetConditionTestSeam, "FTagNode::setConditionTest", "frame_gui");

void FTagNode::setConditionTest(ConditionTest test)
{
    fTagNodeSetConditionTestSeam.setInstalled(test != nullptr);
    conditionTest = test;
}

FTagNode::ConditionTest FTagNode::getConditionTest()
{
    return conditionTest;
}

bool FTagNode::conditionHolds(const std::string& condition)
{
    if (condition.empty() || !conditionTest) return true;
    return conditionTest(condition.c_str());
}

void FTagNode::failNextGrowthsForTesting(int32 count)
{
    failingGrowths = count > 0 ? count : 0;
}

FTagNode::FTagNode(const char* name) : name(name ? name : "") {}

FTagNode::~FTagNode()
{
    for (int32 i = 0; i < childCount; ++i)
        delete children[i];
    delete[] children;
}

void FTagNode::setAttributes(const CmArray& attributes)
{
    const char* text = getAttributeText(attributes, "name");
    name = text ? text : "";
    text = getAttributeText(attributes, "data");
    data = text ? text : "";
}

void FTagNode::writeAttributes(CmArray& attributes) const
{
    setAttribute(attributes, "name", name.c_str());
    setAttribute(attributes, "data", data.c_str());
}

void FTagNode::resolve()
{
    for (int32 i = 0; i < childCount; ++i)
        children[i]->resolve();
}

UIDescription* FTagNode::getDescription() const
{
    return parent ? parent->getDescription() : nullptr;
}

bool FTagNode::writeText(Veltraxon::FStreamer& stream, const std::string& text)
{
    // The reader takes leading mark bytes for the mark of UTF-8 text and drops
    // them, so such a text goes in the marked form (text, zero, mark behind
    // it), from which they come back. That form is read as UTF-8: a text that
    // is not cannot be written so that it reads back.
    static constexpr char kMark[] = "\xEF\xBB\xBF";
    if (text.compare(0, 3, kMark) != 0)
        return FString::writeToStreamer(stream, text.c_str(), int32(text.size()), true);
    if (text.size() > size_t(0x7FFFFFFF - 4)) return false;
    Veltraxon::String check;
    check.assign(text.c_str(), int32(text.size()), true);
    if (!check.toWideString(65001)) return false;
    const int32 size = int32(text.size());
    static const char zero = 0;
    return stream.writeInt32(size + 4) && stream.writeRaw(text.data(), size) == size &&
           stream.writeRaw(&zero, 1) == 1 && stream.writeRaw(kMark, 3) == 3;
}

bool FTagNode::readText(Veltraxon::FStreamer& stream, std::string& text)
{
    Veltraxon::String read;
    if (!FString::readFromStreamer(read, stream, true)) return false;
    if (read.isWide() && !read.toMultiByte(65001)) return false;
    text.assign(read.text8(), size_t(read.length()));
    return true;
}

bool FTagNode::load(Veltraxon::FStreamer& stream)
{
    return readText(stream, name) && readText(stream, data);
}

bool FTagNode::save(Veltraxon::FStreamer& stream) const
{
    return writeText(stream, name) && writeText(stream, data);
}

// Tree building.

bool FTagNode::growForOne()
{
    if (childCount < capacity) return true;
    if (failingGrowths > 0)
    {
        --failingGrowths;
        return false;
    }
    auto* grown = new (std::nothrow) FTagNode*[size_t(capacity + kGrowthStep)];
    if (!grown) return false;
    if (childCount > 0) std::memcpy(grown, children, sizeof(FTagNode*) * size_t(childCount));
    delete[] children;
    children = grown;
    capacity += kGrowthStep;
    return true;
}

bool FTagNode::insertAt(FTagNode* child, int32 index)
{
    if (!child || !growForOne()) return false;
    std::memmove(children + index + 1, children + index, sizeof(FTagNode*) * size_t(childCount - index));
    children[index] = child;
    ++childCount;
    child->parent = this;
    return true;
}

bool FTagNode::addChild(FTagNode* child)
{
    return insertAt(child, childCount);
}

bool FTagNode::insertChild(FTagNode* child, int32 index)
{
    if (index < 0) index = 0;
    if (index > childCount) index = childCount;
    return insertAt(child, index);
}

bool FTagNode::removeChild(FTagNode* child)
{
    for (int32 i = 0; i < childCount; ++i)
        if (children[i] == child)
        {
            std::memmove(children + i, children + i + 1, sizeof(FTagNode*) * size_t(childCount - i - 1));
            --childCount;
            return true;
        }
    return false;
}

bool FTagNode::addSorted(FTagNode* child)
{
    if (!child) return false;
    if (!(options & kOptionSortedSections)) return addChild(child);
    const char* key = child->name.c_str();
    const int32 n = childCount;
    if (n == 0 || compareNames(children[0]->name, key) > 0) return insertAt(child, 0);
    if (compareNames(children[n - 1]->name, key) <= 0) return insertAt(child, n);
    int32 lo = 0, hi = n - 1, mid = (lo + hi) / 2;
    while (lo <= hi)
    {
        const int c = compareNames(children[mid]->name, key);
        if (c == 0) break;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
        if (lo <= hi) mid = (lo + hi) / 2;
    }
    // The last child compares greater, so the walk always stops inside.
    int32 at = mid;
    while (at < n && compareNames(children[at]->name, key) <= 0)
        ++at;
    return insertAt(child, at);
}

int32 FTagNode::removeChildrenOfKind(int32 kind)
{
    int32 kept = 0;
    for (int32 i = 0; i < childCount; ++i)
        if (children[i]->getKind() != kind) children[kept++] = children[i];
    const int32 removed = childCount - kept;
    childCount = kept;
    return removed;
}

FTagNode* FTagNode::getChild(int32 index) const
{
    return index >= 0 && index < childCount ? children[index] : nullptr;
}

void FTagNode::appendChild(FTagNode* child)
{
    if (child && !addChild(child)) delete child;
}

int32 FTagNode::removeChildren(int32 kind)
{
    int32 kept = 0, removed = 0;
    for (int32 i = 0; i < childCount; ++i)
    {
        if (children[i]->getKind() == kind)
        {
            delete children[i];
            ++removed;
        }
        else
            children[kept++] = children[i];
    }
    childCount = kept;
    return removed;
}

FTagNode* FTagNode::findChild(int32 kind, const char* childName) const
{
    if (!childName) return nullptr;
    for (int32 i = 0; i < childCount; ++i)
        if (children[i]->getKind() == kind && children[i]->name == childName) return children[i];
    return nullptr;
}

// Lookups.

FTagNode* FTagNode::findChild(const char* childName, int32 kind, bool deep) const
{
    if (!childName) return nullptr;
    for (int32 i = 0; i < childCount; ++i)
    {
        FTagNode* child = children[i];
        if (child->name == childName && child->isKind(kind)) return child;
        if (deep)
            if (FTagNode* found = child->findChild(childName, kind, true)) return found;
    }
    return nullptr;
}

FTagNode* FTagNode::findChildSorted(const FTagNode* parent, const char* childName, int32 kind)
{
    if (!parent || !childName) return nullptr;
    const int32 n = parent->childCount;
    FTagNode* const* list = parent->children;
    if (n < 3)
    {
        for (int32 i = 0; i < n; ++i)
            if (list[i]->name == childName && list[i]->isKind(kind)) return list[i];
        return nullptr;
    }
    int32 lo = 0, hi = n - 1;
    while (lo <= hi)
    {
        const int32 mid = (lo + hi) / 2;
        const int c = compareNames(list[mid]->name, childName);
        if (c == 0)
        {
            if (list[mid]->isKind(kind)) return list[mid];
            for (int32 i = mid - 1; i >= 0 && list[i]->name == childName; --i)
                if (list[i]->isKind(kind)) return list[i];
            for (int32 i = mid + 1; i < n && list[i]->name == childName; ++i)
                if (list[i]->isKind(kind)) return list[i];
            return nullptr;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

FTagNode* FTagNode::findResource(const char* childName, int32 kind) const
{
    if (options & kOptionSortedSections) return findChildSorted(this, childName, kind);
    return findChild(childName, kind, false);
}

FTagNode* FTagNode::findViewByName(const char* viewName) const
{
    if (!viewName) return nullptr;
    for (int32 i = 0; i < childCount; ++i)
    {
        FTagNode* child = children[i];
        if (child->isKind(kFirstViewKind) && child->name == viewName) return child;
        if (child->childCount == 0) continue;
        if (child->getKind() == kVariantKind && !conditionHolds(child->name)) continue;
        if (FTagNode* found = child->findViewByName(viewName)) return found;
    }
    return nullptr;
}

FTagNode* FTagNode::findView(const char* viewName, bool skipFailedVariants) const
{
    return skipFailedVariants ? findViewByName(viewName) : findChild(viewName, kFirstViewKind, true);
}

FTagNode* FTagNode::findAncestor(int32 kind) const
{
    for (FTagNode* node = parent; node; node = node->parent)
        if (node->getKind() == kind) return node;
    return nullptr;
}

bool FTagNode::isAncestorOf(const FTagNode* node) const
{
    for (const FTagNode* above = node ? node->parent : nullptr; above; above = above->parent)
        if (above == this) return true;
    return false;
}

FTagNode* FTagNode::previousViewSibling() const
{
    if (!parent) return nullptr;
    int32 index = -1;
    for (int32 i = 0; i < parent->childCount; ++i)
        if (parent->children[i] == this) index = i;
    for (int32 i = index - 1; i >= 0; --i)
        if (parent->children[i]->getKind() > kFirstViewKind - 1) return parent->children[i];
    return nullptr;
}

void FTagNode::collectChildren(CmTArray<FTagNode*>& list, const char* prefix, int32 kind) const
{
    const size_t prefixLength = prefix ? std::strlen(prefix) : 0;
    for (int32 i = 0; i < childCount; ++i)
    {
        FTagNode* child = children[i];
        if (kind != 0 &&
            (!child->isKind(kind) || child->name.compare(0, prefixLength, prefix ? prefix : "") != 0))
            continue;
        list.add(child);
    }
}

bool FTagNode::collectViews(CmTArray<FViewNode*>& list) const
{
    bool added = false;
    for (int32 i = 0; i < childCount; ++i)
    {
        FTagNode* child = children[i];
        if (child->isKind(kFirstViewKind))
            added = list.add(static_cast<FViewNode*>(child)) || added;
        else
            added = child->collectViews(list) || added;
    }
    return added;
}

// Property children.

FTagNode* FTagNode::findProperty(const char* propertyName, int32 index) const
{
    if (!propertyName) return nullptr;
    for (int32 i = 0; i < childCount; ++i)
        if (children[i]->getKind() == kPropertyKind && children[i]->name == propertyName && index-- == 0)
            return children[i];
    return nullptr;
}

const char* FTagNode::getAttribute(const char* propertyName, int32 index) const
{
    FTagNode* property = findProperty(propertyName, index);
    return property ? property->data.c_str() : nullptr;
}

int32 FTagNode::countProperties(const char* propertyName) const
{
    int32 count = 0;
    for (int32 i = 0; i < childCount; ++i)
        if (children[i]->getKind() == kPropertyKind && (!propertyName || children[i]->name == propertyName))
            ++count;
    return count;
}

const char* FTagNode::getPropertyName(int32 index) const
{
    for (int32 i = 0; i < childCount; ++i)
        if (children[i]->getKind() == kPropertyKind && index-- == 0) return children[i]->name.c_str();
    return nullptr;
}

const char* FTagNode::getPropertyValue(int32 index) const
{
    for (int32 i = 0; i < childCount; ++i)
        if (children[i]->getKind() == kPropertyKind && index-- == 0) return children[i]->data.c_str();
    return nullptr;
}

bool FTagNode::getBoolAttribute(const char* propertyName, bool defaultValue) const
{
    const char* value = getAttribute(propertyName);
    if (!value) return defaultValue;
    return std::strchr(value, '1') || strcasestr(value, "yes") || strcasestr(value, "true");
}

int32 FTagNode::getIntAttribute(const char* propertyName, int32 defaultValue) const
{
    const char* value = getAttribute(propertyName);
    if (!value) return defaultValue;
    int64 number = 0;
    if (!Veltraxon::ConstString::scanInt64(value, number, true)) return 0;
    return int32(uint32(uint64(number)));
}
