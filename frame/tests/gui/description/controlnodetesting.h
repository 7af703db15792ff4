#pragma once
// Round trips of the control and display nodes, driven by tables: a node made
// from an element's attributes is written back, read again from what it
// wrote and from its compiled-cache record, and every attribute it writes is
// compared. A record leaves some fields out on purpose; a case names them
// with the value the node read from the record writes instead.

#include "descriptiontesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ControlNodeTesting
{

using Entries = std::vector<std::pair<std::string, std::string>>;

// Every attribute the node writes, in written order.
inline Entries writtenEntries(const FTagNode& node)
{
    DescriptionTesting::List list(newAttributeList());
    node.writeAttributes(*list);
    Entries entries;
    for (int32 i = 0, n = list->count(); i < n; ++i)
        entries.emplace_back(getAttributeNameAt(*list, i), getAttributeTextAt(*list, i));
    return entries;
}

inline DescriptionTesting::List listOf(const Entries& entries)
{
    DescriptionTesting::List list(newAttributeList());
    for (const auto& [name, value] : entries)
        setAttribute(*list, name.c_str(), value.c_str());
    return list;
}

template <class T = FTagNode>
std::unique_ptr<T> made(const char* element, const Entries& entries)
{
    FTagNode* node = createNode(elementKind(element));
    if (!node) return nullptr;
    node->setAttributes(*listOf(entries));
    return std::unique_ptr<T>(static_cast<T*>(node));
}

// A fresh node of the same class given what the node wrote.
inline std::unique_ptr<FTagNode> reread(const FTagNode& node)
{
    std::unique_ptr<FTagNode> copy(node.newInstance());
    copy->setAttributes(*listOf(writtenEntries(node)));
    return copy;
}

inline std::string valueIn(const Entries& entries, const std::string& name)
{
    for (const auto& [key, value] : entries)
        if (key == name) return value;
    return "<absent>";
}

struct Case
{
    const char* element;
    Entries attributes;
    // Attributes the node must write, with their texts.
    Entries written;
    // What the node read from the record writes where the record leaves a field
    // out ("<absent>": not written at all).
    Entries lostInRecord = {};
    bool valid = true;
};

inline std::string describe(const Case& c)
{
    std::string text = c.element;
    for (const auto& [name, value] : c.attributes)
        text += " " + name + "='" + value + "'";
    return text;
}

// The written texts, the XML round trip (attributes -> node -> attributes ->
// node gives the same attributes) and the record round trip.
inline void checkCase(const Case& c)
{
    SCOPED_TRACE(describe(c));
    auto node = made(c.element, c.attributes);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->isValid(), c.valid);
    const Entries first = writtenEntries(*node);
    for (const auto& [name, value] : c.written)
        EXPECT_EQ(valueIn(first, name), value) << name;

    EXPECT_EQ(writtenEntries(*reread(*node)), first);

    auto loaded = DescriptionTesting::roundTrip(*node);
    ASSERT_NE(loaded, nullptr);
    Entries expected;
    for (auto [name, value] : first)
    {
        for (const auto& [lost, after] : c.lostInRecord)
            if (name == lost) value = after;
        if (value != "<absent>") expected.emplace_back(name, value);
    }
    EXPECT_EQ(writtenEntries(*loaded), expected);
    // The record of the node read back is the very same record.
    auto again = DescriptionTesting::roundTrip(*loaded);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(writtenEntries(*again), expected);
}

inline void checkCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        checkCase(c);
}

// A record cut short by `missing` bytes never loads.
inline bool loadsWhenCut(const FTagNode& node, int64 missing)
{
    DescriptionTesting::Stream whole = DescriptionTesting::saved(node);
    const int64 size = whole->getSize() - missing;
    std::vector<uint8> bytes(size_t(size > 0 ? size : 0) + 1);
    whole->readRaw(bytes.data(), size);
    DescriptionTesting::Stream cut(new FMemoryStream);
    cut->writeRaw(bytes.data(), size);
    cut->rewind();
    std::unique_ptr<FTagNode> copy(node.newInstance());
    return copy->load(*cut);
}

} // namespace ControlNodeTesting
