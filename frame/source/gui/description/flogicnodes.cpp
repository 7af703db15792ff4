#include "gui/description/flogicnodes.h"

#include "base/containers/cmarray.h"
#include "base/streams/fstreamer.h"
#include "gui/description/fattributesyntax.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace
{

const UWordEntry kForStyleWords[] = {{"failskip", 0x1, 0}, {"failspace", 0x2, 0}, {nullptr, 0, 0}};

} // namespace

std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) bar = text.size();
        size_t first = start, last = bar;
        while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
            ++first;
        while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
            --last;
        if (last > first) words.push_back(text.substr(first, last - first));
        start = bar + 1;
    }
    return words;
}

void addBuildFlags(UBuildFlags& flags, const std::vector<std::string>& words)
{
    for (const std::string& word : words)
        if (word != "MAC" && std::find(flags.begin(), flags.end(), word) == flags.end())
            flags.push_back(word);
}

void removeBuildFlags(UBuildFlags& flags, const std::vector<std::string>& words)
{
    for (const std::string& word : words)
    {
        auto found = std::find(flags.begin(), flags.end(), word);
        if (found != flags.end()) flags.erase(found);
    }
}

// Comments.

void FCommentNode::setAttributes(const CmArray& attributes)
{
    name = getAttributeString(attributes, "comment");
}

void FCommentNode::writeAttributes(CmArray& attributes) const
{
    setAttribute(attributes, "comment", name.c_str());
}

// Definitions.

void FDefinitionNode::setAttributes(const CmArray& attributes)
{
    FTagNode::setAttributes(attributes);
    value = getAttributeInt(attributes, "value", 0);
}

void FDefinitionNode::writeAttributes(CmArray& attributes) const
{
    FTagNode::writeAttributes(attributes);
    setAttributeInt(attributes, "value", value);
}

bool FDefinitionNode::load(Veltraxon::FStreamer& stream)
{
    int32 read = 0;
    if (!FTagNode::load(stream) || !stream.readInt32(read)) return false;
    value = read;
    return true;
}

bool FDefinitionNode::save(Veltraxon::FStreamer& stream) const
{
    return FTagNode::save(stream) && stream.writeInt32(value);
}

// Variants, properties.

void FVariantNode::setAttributes(const CmArray& attributes)
{
    name = getAttributeString(attributes, "condition");
}

void FVariantNode::writeAttributes(CmArray& attributes) const
{
    setAttribute(attributes, "condition", name.c_str());
}

void FPropertyNode::setAttributes(const CmArray& attributes)
{
    name = getAttributeString(attributes, "name");
    data = getAttributeString(attributes, "value");
}

void FPropertyNode::writeAttributes(CmArray& attributes) const
{
    setAttribute(attributes, "name", name.c_str());
    setAttribute(attributes, "value", data.c_str());
}

// Loops.

void FForLoopNode::setAttributes(const CmArray& attributes)
{
    name = getAttributeString(attributes, "variable");
    getAttributePoint(attributes, "range", range);
    getAttributePoint(attributes, "offset", offset);
    step = getAttributeInt(attributes, "step", 1);
    condition = getAttributeString(attributes, "condition");
    style = parseWords(getAttributeText(attributes, "style"), kForStyleWords);
}

void FForLoopNode::writeAttributes(CmArray& attributes) const
{
    setAttribute(attributes, "variable", name.c_str());
    setAttributePoint(attributes, "range", range);
    setAttributePoint(attributes, "offset", offset);
    setAttributeInt(attributes, "step", step);
    setAttribute(attributes, "condition", condition.c_str());
}

int32 FForLoopNode::countIterations() const
{
    // A step below 1 counts as 1, so that the count never divides by 0.
    const int64 stride = step < 1 ? 1 : step;
    const int64 count = (std::llabs(int64(range.y) - range.x) + 1) / stride;
    return int32(std::min<int64>(count, kMaxIterations));
}

std::vector<FForLoopNode::Iteration> FForLoopNode::plan(const std::function<bool(int32 value)>& test) const
{
    std::vector<Iteration> iterations;
    const int64 stride = step < 1 ? 1 : step;
    const int64 increment = range.y > range.x ? stride : range.y < range.x ? -stride : 0;
    int64 current = range.x;
    int64 dx = 0, dy = 0;
    for (int32 i = 0, n = countIterations(); i < n; ++i)
    {
        const int32 value = int32(current);
        current += increment;
        if (!condition.empty() && !(test && test(value)))
        {
            if (style & kFailSkip) continue;
            if (!(style & kFailSpace)) break;
        }
        else
            iterations.push_back({value, UPoint(int32(dx), int32(dy))});
        dx += offset.x;
        dy += offset.y;
    }
    return iterations;
}

// Sets and mutables.

void FConditionNode::setAttributes(const CmArray& attributes)
{
    name = getAttributeString(attributes, "condition");
}

void FConditionNode::writeAttributes(CmArray& attributes) const
{
    setAttribute(attributes, "condition", name.c_str());
}

void FMutableNode::setAttributes(const CmArray& attributes)
{
    variable = getAttributeString(attributes, "variable");
    setting = getAttributeString(attributes, "setting");
    impose = getAttributeString(attributes, "impose");
    child = getAttributeString(attributes, "child");
}

void FMutableNode::writeAttributes(CmArray& attributes) const
{
    setAttribute(attributes, "variable", variable.c_str());
    setAttribute(attributes, "setting", setting.c_str());
    setAttribute(attributes, "impose", impose.c_str());
    setAttribute(attributes, "child", child.c_str());
}

std::vector<std::pair<std::string, std::string>> FMutableNode::variables() const
{
    const std::vector<std::string> names = splitWords(variable);
    const std::vector<std::string> values = splitWords(setting);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        pairs.emplace_back(names[i], values[i]);
    return pairs;
}
