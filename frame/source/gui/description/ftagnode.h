#pragma once
// The in-memory form of a skin's GUI description: one node per XML element,
// its class chosen by the element's name through the element table
// (felementtable.h), the node's kind being the row of that element. Nodes are
// plain objects owned by their parent (the root by its description), so that
// a tree is deleted with its root; they keep what their element said and make
// no views or bitmaps themselves.
//
// Every class writes its base class's record first and then its own fields,
// which is the form the compiled cache stores node by node.
//
// One process-wide option word steers the description (sorted sections,
// includes, translated titles ...); it starts at 0x1D.

#include "base/object/ftypes.h"

#include <string>

class UIDescription;
class FViewNode;
template <class T>
class CmTArray;
class CmArray;
namespace Veltraxon
{
class FStreamer;
}

class FTagNode
{
public:
    // Option bits of the description's option word.
    static constexpr uint32 kOptionResetScheme = 0x01;
    static constexpr uint32 kOptionKeepComments = 0x02;
    static constexpr uint32 kOptionFollowIncludes = 0x04;
    static constexpr uint32 kOptionSortedSections = 0x08;
    static constexpr uint32 kOptionTranslateTitles = 0x10;
    static constexpr uint32 kDefaultOptions = 0x1D;

    // Kinds the older callers name (rows of the element table).
    static constexpr int32 kCursorKind = 14;
    static constexpr int32 kColorKind = 22;
    static constexpr int32 kSizeKind = 23;
    static constexpr int32 kFontKind = 37;
    static constexpr int32 kFirstViewKind = 45;

    static uint32 getOptions();
    static void setOptions(uint32 options);

    // The loader's condition test (variants, includes). Until one is
    // installed every condition holds.
    using ConditionTest = bool (*)(const char* condition);
    static void setConditionTest(ConditionTest test);
    static ConditionTest getConditionTest();
    static bool conditionHolds(const std::string& condition);

    explicit FTagNode(const char* name = nullptr);
    FTagNode(const FTagNode&) = delete;
    FTagNode& operator=(const FTagNode&) = delete;

    // Virtual operations, in slot order.
    virtual ~FTagNode();
    virtual void setAttributes(const CmArray& attributes);
    virtual void writeAttributes(CmArray& attributes) const;
    virtual void resolve();
    virtual bool isValid() const { return true; }
    virtual void setText(const char* /*text*/) {}
    virtual const char* getText() const { return nullptr; }
    virtual UIDescription* getDescription() const;
    virtual bool load(Veltraxon::FStreamer& stream);
    virtual bool save(Veltraxon::FStreamer& stream) const;
    virtual FTagNode* newInstance() const { return new FTagNode; }
    virtual int32 getKind() const { return 0; }
    virtual bool isKind(int32 kind) const { return kind == 0; }

    const std::string& getName() const { return name; }
    void setName(const std::string& text) { name = text; }
    const std::string& getData() const { return data; }
    void setData(const std::string& text) { data = text; }
    FTagNode* getParent() const { return parent; }
    void setParent(FTagNode* node) { parent = node; }

    // Tree building. Growing the child array can fail: the child is then not
    // added, the tree is unchanged and the caller keeps the child.
    bool addChild(FTagNode* child);
    bool insertChild(FTagNode* child, int32 index);
    // Neither deletes the child nor clears its parent.
    bool removeChild(FTagNode* child);
    // Name order with option 0x08 (equal names keep their arrival order);
    // otherwise addChild.
    bool addSorted(FTagNode* child);
    // Hands the removed children to the caller; the number removed.
    int32 removeChildrenOfKind(int32 kind);
    // Forgets every child without deleting any (they moved elsewhere).
    void detachChildren() { childCount = 0; }

    int32 countChildren() const { return childCount; }
    // None outside 0..count - 1.
    FTagNode* getChild(int32 index) const;

    // Lookups: exact names, none when nothing matches.
    FTagNode* findChild(const char* name, int32 kind, bool deep) const;
    static FTagNode* findChildSorted(const FTagNode* parent, const char* name, int32 kind);
    FTagNode* findResource(const char* name, int32 kind) const;
    FTagNode* findViewByName(const char* name) const;
    FTagNode* findView(const char* name, bool skipFailedVariants) const;
    FTagNode* findAncestor(int32 kind) const;
    bool isAncestorOf(const FTagNode* node) const;
    FTagNode* previousViewSibling() const;
    void collectChildren(CmTArray<FTagNode*>& list, const char* prefix, int32 kind) const;
    bool collectViews(CmTArray<FViewNode*>& list) const;

    // Property children: extra named values of a node.
    const char* getAttribute(const char* name, int32 index = 0) const;
    FTagNode* findProperty(const char* name, int32 index = 0) const;
    int32 countProperties(const char* name) const;
    const char* getPropertyName(int32 index) const;
    const char* getPropertyValue(int32 index) const;
    bool getBoolAttribute(const char* name, bool defaultValue) const;
    int32 getIntAttribute(const char* name, int32 defaultValue) const;

    // The older callers' names: append (deleting the child when it cannot be
    // added), remove and delete every child of a kind, and the child of a
    // kind and name.
    void appendChild(FTagNode* child);
    int32 removeChildren(int32 kind);
    FTagNode* findChild(int32 kind, const char* name) const;

    // Tests let the next growths of child arrays fail, as when memory runs out.
    static void failNextGrowthsForTesting(int32 count);

    // Record helpers shared by the node classes: narrow texts in the binary
    // string form, 16-bit texts as marked UTF-8, colours as three 16-bit words.
    static bool writeText(Veltraxon::FStreamer& stream, const std::string& text);
    static bool readText(Veltraxon::FStreamer& stream, std::string& text);

protected:
    std::string name;
    std::string data;

private:
    bool growForOne();
    bool insertAt(FTagNode* child, int32 index);

    FTagNode* parent = nullptr;
    FTagNode** children = nullptr;
    int32 childCount = 0;
    int32 capacity = 0;
};

// Declares getKind, isKind and newInstance of a node class whose row is
// `kind` and whose base class is `Base`.
#define QUIVRA_TAG_NODE_KIND(Class, Base, kind)                                                              \
public:                                                                                                      \
    static constexpr int32 kKind = kind;                                                                     \
    int32 getKind() const override                                                                           \
    {                                                                                                        \
        return kKind;                                                                                        \
    }                                                                                                        \
    bool isKind(int32 k) const override                                                                      \
    {                                                                                                        \
        return k == kKind || Base::isKind(k);                                                                \
    }                                                                                                        \
    FTagNode* newInstance() const override                                                                   \
    {                                                                                                        \
        return new Class;                                                                                    \
    }
