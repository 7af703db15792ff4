#pragma once
// Shared pieces of the description tests: attribute lists written as
// initialiser lists, nodes made from them as the parser makes them, a scope
// that restores the description's option word and condition test, and
// records through memory streams.

#include "base/containers/cmarray.h"
#include "base/streams/fmemorystream.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/felementtable.h"
#include "gui/description/ftagnode.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace DescriptionTesting
{

struct ListDeleter
{
    void operator()(CmArray* list) const { list->releaseRef(); }
};
using List = std::unique_ptr<CmArray, ListDeleter>;

inline List attributes(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    List list(newAttributeList());
    for (const auto& entry : entries)
        setAttribute(*list, entry.first, entry.second);
    return list;
}

// A node of the element's class given the attributes, as the parser makes it.
template <class T = FTagNode>
std::unique_ptr<T> parsed(const char* element,
                          std::initializer_list<std::pair<const char*, const char*>> entries)
{
    FTagNode* node = createNode(elementKind(element));
    if (!node) return nullptr;
    node->setAttributes(*attributes(entries));
    return std::unique_ptr<T>(static_cast<T*>(node));
}

// The attribute's value as written back; "<absent>" when not written.
inline std::string written(const FTagNode& node, const char* name)
{
    List list(newAttributeList());
    node.writeAttributes(*list);
    const char* text = getAttributeText(*list, name);
    return text ? text : "<absent>";
}

// Restores the option word and the condition test (the program's own is
// installed at start-up) at the end of a test.
class OptionScope
{
public:
    explicit OptionScope(uint32 options = FTagNode::kDefaultOptions)
        : saved(FTagNode::getOptions()), savedTest(FTagNode::getConditionTest())
    {
        FTagNode::setOptions(options);
    }
    ~OptionScope()
    {
        FTagNode::setOptions(saved);
        FTagNode::setConditionTest(savedTest);
        FTagNode::failNextGrowthsForTesting(0);
    }
    OptionScope(const OptionScope&) = delete;
    OptionScope& operator=(const OptionScope&) = delete;

private:
    uint32 saved;
    FTagNode::ConditionTest savedTest;
};

struct StreamDeleter
{
    void operator()(FMemoryStream* stream) const { stream->release(); }
};
using Stream = std::unique_ptr<FMemoryStream, StreamDeleter>;

inline Stream saved(const FTagNode& node)
{
    Stream stream(new FMemoryStream);
    node.save(*stream);
    stream->rewind();
    return stream;
}

// A fresh node of the same class read from the other's record.
template <class T>
std::unique_ptr<T> roundTrip(const T& node)
{
    Stream stream = saved(node);
    std::unique_ptr<T> copy(static_cast<T*>(node.newInstance()));
    if (!copy->load(*stream)) return nullptr;
    return copy;
}

} // namespace DescriptionTesting
