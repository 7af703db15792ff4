#pragma once
// Definitions, templates and the logic elements inside templates that repeat
// ("for"), select ("variant"), parameterise ("set", "mutable", "controller")
// or annotate ("property", "comment") the content the view builder makes.
// The nodes keep what the element said; the loop plan and the flag
// operations here are what the builder applies while it walks a template.

#include "gui/description/ftagnode.h"
#include "gui/graphics/urect.h"

#include <functional>
#include <string>
#include <vector>

// The builder's set flags while one build runs.
using UBuildFlags = std::vector<std::string>;

// Pieces of a text split at "|", trimmed, empty ones dropped.
std::vector<std::string> splitWords(const std::string& text);
// Adds each word unless present or "MAC"; removes the first equal entry of each.
void addBuildFlags(UBuildFlags& flags, const std::vector<std::string>& words);
void removeBuildFlags(UBuildFlags& flags, const std::vector<std::string>& words);

class FCommentNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FCommentNode, FTagNode, 1)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    // Comments may arrive in pieces.
    void appendText(const char* text) { name += text ? text : ""; }
};

class FDefinitionsNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FDefinitionsNode, FTagNode, 29)
};

class FDefinitionNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FDefinitionNode, FTagNode, 30)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    int32 getValue() const { return value; }
    void setValue(int32 newValue) { value = newValue; }

private:
    int32 value = 0;
};

class FTemplatesNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FTemplatesNode, FTagNode, 33)
};

// The condition is kept in the name.
class FVariantNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FVariantNode, FTagNode, 38)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    const std::string& getCondition() const { return name; }
    // An empty condition always builds.
    bool holds() const { return conditionHolds(name); }
};

class FControllerNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FControllerNode, FTagNode, 39)
};

// The value is kept in data.
class FPropertyNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FPropertyNode, FTagNode, 41)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
};

class FForLoopNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FForLoopNode, FTagNode, 42)
public:
    static constexpr int32 kFailSkip = 0x1;
    static constexpr int32 kFailSpace = 0x2;
    // A skin cannot ask for more copies than this.
    static constexpr int32 kMaxIterations = 100000;

    struct Iteration
    {
        int32 value;
        UPoint offset; // by how much the views this iteration built are moved
    };

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;

    // The iterations that build content, in order, with the variable's value
    // and the running offset; `test` answers the condition for a value (it
    // is asked only when the condition is not empty).
    std::vector<Iteration> plan(const std::function<bool(int32 value)>& test) const;
    int32 countIterations() const;

    const std::string& getVariable() const { return name; }
    const UPoint& getRange() const { return range; }
    const UPoint& getOffset() const { return offset; }
    const std::string& getCondition() const { return condition; }
    int32 getStep() const { return step; }
    int32 getStyle() const { return style; }

private:
    UPoint range;
    UPoint offset;
    std::string condition;
    int32 step = 1;
    int32 style = 0;
};

// "set": the flag list is kept in the name.
class FConditionNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FConditionNode, FTagNode, 43)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    // Before and after the content is built.
    void begin(UBuildFlags& flags) const { addBuildFlags(flags, splitWords(name)); }
    void end(UBuildFlags& flags) const { removeBuildFlags(flags, splitWords(name)); }
};

class FMutableNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FMutableNode, FTagNode, 44)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    const std::string& getVariable() const { return variable; }
    const std::string& getSetting() const { return setting; }
    const std::string& getImpose() const { return impose; }
    const std::string& getChildTemplate() const { return child; }
    // The (name, value) pairs pushed while the content is built.
    std::vector<std::pair<std::string, std::string>> variables() const;

private:
    std::string variable;
    std::string setting;
    std::string impose;
    std::string child;
};
