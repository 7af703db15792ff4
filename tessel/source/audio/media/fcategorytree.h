#pragma once
// The vocabularies of musical material: instrument categories and their
// instruments, styles and sub-styles, sound characters, post-production
// categories. Each is a two-level tree of names (the root's children are the
// categories, theirs the entries) loaded once from the bundle's resource
// "<name>.xml", an attribute document whose element is the tree's name and
// whose content is the root node's stored attributes. A missing or broken
// resource leaves the bare root. The same tree without a name is filled by
// code.
//
// Attribute values name an entry by its path, "category|entry".

#include "base/trees/unode.h"

#include <string>

class FStream;
class UMenu;
class UPoint;

namespace WzMedia
{
class IAttributes;
}

// A category: the index of its colour in the program's colour set.
class CategoryNode : public UNode
{
    CM_DECLARE_CLASS(CategoryNode, UNode)

    CategoryNode() = default;
    CategoryNode(const Veltraxon::ConstString& name, UNode* parent) : UNode(name, parent) {}
    CategoryNode(const CategoryNode& other) = default;
    // "ColorIndex" first (a category without one has -1), then the node.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    int32 colorIndex = -1;
};

// An instrument: its General MIDI program and whether its material has no
// pitch to transpose.
class TypeNode : public UNode
{
    CM_DECLARE_CLASS(TypeNode, UNode)

    TypeNode() = default;
    TypeNode(const Veltraxon::ConstString& name, UNode* parent) : UNode(name, parent) {}
    TypeNode(const TypeNode& other) = default;
    // "gmPrg" and "transposeLock" first (low 8 bits kept), then the node.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    int8 gmPrg = -1;
    uint8 transposeLock = 0;
};

class FXmlTree : public UTree
{
    CM_DECLARE_CLASS_IDENTITY(FXmlTree, UTree)
    CmObject* clone() const override { return nullptr; }

public:
    // Loads the resource "<name>.xml" unless the name is empty.
    explicit FXmlTree(const char* name);
    FXmlTree(const FXmlTree&) = delete;
    FXmlTree& operator=(const FXmlTree&) = delete;
    ~FXmlTree() override;

    UNode* getRoot() const override { return root; }
    const std::string& getTreeName() const { return treeName; }
    // Reads the tree from an attribute document of the tree's name into the
    // root; false (the root keeps what it had) when it does not read.
    bool load(FStream* stream);

    // The root has the category, which has the entry.
    bool hasEntry(const Veltraxon::ConstString& entry, const Veltraxon::ConstString& category) const;
    // The text after the first "|", or the whole text; false when empty.
    static bool entryPart(const Veltraxon::ConstString& text, Veltraxon::String& entry);
    static void makePath(const UNode* category, const UNode* entry, Veltraxon::String& path);
    // "Brass|Horn" becomes "(Brass) Horn".
    static void displayPath(Veltraxon::String& text);
    // The name, or "Other" for one beginning with "?".
    static void menuTitle(const Veltraxon::ConstString& name, Veltraxon::String& title);

    // One entry per child of the node; with `submenus` a child with children
    // becomes a submenu of them. Bit (i % 32) of `checkMask` checks child i.
    // The entries' tags count them in display order from 1.
    static void buildMenu(UMenu& menu, const UNode* node, bool submenus, uint32 checkMask);
    // The flat menu of the categories: the index chosen (and its node), -1
    // when dismissed.
    int32 popupCategories(const UPoint& where, UNode*& category, uint32 checkMask) const;
    // The two-level menu: the entry chosen and its category, or a category
    // without entries and a null entry; false when dismissed.
    bool popupEntries(const UPoint& where, UNode*& entry, UNode*& category) const;
    // Maps an index counted over the menu's leaves (entries, and categories
    // without entries) to its entry and category; false outside.
    bool entryAtLeaf(int32 index, UNode*& entry, UNode*& category) const;

private:
    std::string treeName;
    UNode* root;
};

class FCategoryTree : public FXmlTree
{
public:
    static FCategoryTree& instance();
    // The terminator's half: the next instance() loads again.
    static void destroy();

    // Whether the instrument forbids transposing its material: the category
    // of that name has one of the path's parts (from the last) as a locked
    // instrument.
    bool testInstrument(const std::string& category, const std::string& instrument) const;
    bool isTransposeLocked(WzMedia::IAttributes* attributes) const;

    // The colour index of the category of that exact name; -1 for none.
    int32 getColorIndex(const std::string& category) const;
    // Gives the category (made when missing) the colour index.
    void setColorIndex(const std::string& category, int32 index);

    FCategoryTree() : FXmlTree("typelist") {}
};

class FStyleTree : public FXmlTree
{
public:
    static FStyleTree& instance();
    static void destroy();
    FStyleTree() : FXmlTree("stylelist") {}
};

class FCharacterTree : public FXmlTree
{
public:
    static FCharacterTree& instance();
    static void destroy();
    FCharacterTree() : FXmlTree("characterlist") {}
};

class FPostCategoryTree : public FXmlTree
{
public:
    static FPostCategoryTree& instance();
    static void destroy();
    FPostCategoryTree() : FXmlTree("postcategorylist") {}
};
