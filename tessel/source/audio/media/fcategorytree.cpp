/*
 * Keeps the named two-level trees, fills them from XML resources and turns them into menus and
 * lookups. A tree reads its document once in its constructor, through load into the root's
 * restoreAttributes. The pop-up functions build a menu from the nodes and map the chosen position
 * back to a node, so the menu builder and entryAtLeaf have to walk the tree in the same order. The
 * four shared trees are made on first use and released by terminators at the end of the file.
 */
#include "audio/media/fcategorytree.h"

#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"
#include "base/strings/variant.h"
#include "gui/graphics/urect.h"
#include "gui/menus/umenu.h"
#include "storage/resources/uresource.h"
#include "base/streams/fstream.h"
#include "storage/xml/fxmlarchive.h"

#include <vector>

CM_IMPLEMENT_CLASS(CategoryNode, UNode, 1);
CM_IMPLEMENT_CLASS(TypeNode, UNode, 1);

bool CategoryNode::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("ColorIndex", colorIndex);
    return UNode::storeAttributes(attributes);
}

bool CategoryNode::restoreAttributes(FAttributes& attributes)
{
    int32 index = -1;
    // A missing colour resets the node to -1 instead of keeping what it held before.
    colorIndex = attributes.getInt("ColorIndex", index) ? index : -1;
    return UNode::restoreAttributes(attributes);
}

bool TypeNode::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("gmPrg", gmPrg);
    // Written as a signed byte: a lock of 200 goes out as -56, and the mask in restoreAttributes
    // brings it back as 200.
    attributes.setInt("transposeLock", static_cast<int8>(transposeLock));
    return UNode::storeAttributes(attributes);
}

bool TypeNode::restoreAttributes(FAttributes& attributes)
{
    // The lock falls back to 0 when its attribute is missing, whereas gmPrg keeps its present
    // value.
    transposeLock = 0;
    int32 number = 0;
    if (attributes.getInt("gmPrg", number)) gmPrg = static_cast<int8>(number & 0xFF);
    if (attributes.getInt("transposeLock", number)) transposeLock = static_cast<uint8>(number & 0xFF);
    return UNode::restoreAttributes(attributes);
}

// ---------------------------------------------------------------------------
// FXmlTree

FXmlTree::FXmlTree(const char* name) : treeName(name ? name : ""), root(new UNode("root", nullptr))
{
    // Without a name there is no resource to look for; the bare root is ready for nodes added by
    // code.
    if (treeName.empty()) return;
    const std::string resourceName = treeName + ".xml";
    UResource resource(UResource::kData, resourceName.c_str(), 0);
    FStream* stream = resource.openStream();
    if (!stream) return;
    load(stream);
    stream->releaseRef();
}

FXmlTree::~FXmlTree()
{
    root->releaseRef();
}

bool FXmlTree::load(FStream* stream)
{
    // The tree's name is the element to read, so a nameless tree cannot load.
    if (!stream || treeName.empty()) return false;
    auto* list = new FAttributes;
    bool read;
    {
        FXmlArchive archive(stream, false);
        read = archive.readAttributes(treeName.c_str(), *list);
    }
    // The result tells whether the document was read; what the root makes of its attributes is not
    // reported. The stream stays the caller's to release.
    if (read) root->restoreAttributes(*list);
    list->releaseRef();
    return read;
}

bool FXmlTree::hasEntry(const Veltraxon::ConstString& entry, const Veltraxon::ConstString& category) const
{
    if (entry.isEmpty() || category.isEmpty() || !root) return false;
    const UNode* found = root->findChild(category);
    return found && found->findChild(entry);
}

bool FXmlTree::entryPart(const Veltraxon::ConstString& text, Veltraxon::String& entry)
{
    if (text.isEmpty()) return false;
    const int32 bar = text.findNext(0, u'|');
    if (bar < 0)
        entry.assign(text);
    else
        text.extract(bar + 1, text.length() - bar - 1, entry);
    return true;
}

void FXmlTree::makePath(const UNode* category, const UNode* entry, Veltraxon::String& path)
{
    // The bar is written even when a side is missing: a category alone gives "Brass|", an entry
    // alone "|Horn".
    path.assign(category ? category->getName() : Veltraxon::String());
    path.append(u"|");
    if (entry) path.append(entry->getName());
}

void FXmlTree::displayPath(Veltraxon::String& text)
{
    if (text.isEmpty()) return;
    // Widened first because the texts put in are UTF-16. "Brass|Horn" turns into "Brass) Horn",
    // then gets its opening bracket.
    text.toWideString();
    text.replaceAll(u"|", u") ");
    text.insertAt(0, u"(");
}

void FXmlTree::menuTitle(const Veltraxon::ConstString& name, Veltraxon::String& title)
{
    if (!name.isEmpty() && name.getChar16(0) == u'?')
        title.assign(u"Other");
    else
        title.assign(name);
}

namespace
{
// Tags count the command entries in display order from 1, so that a tag
// names one entry of the whole menu and its submenus (a submenu's is 0).
void categoryTreeFillMenu(UMenu& menu, const UNode* node, bool submenus, uint32 checkMask, int32& nextTag)
{
    for (int32 i = 0; i < node->countChildren(); ++i)
    {
        const UNode* child = node->childAt(i);
        Veltraxon::String title;
        FXmlTree::menuTitle(child->getName(), title);
        title.toWideString();
        if (submenus && child->countChildren() > 0)
        {
            auto* submenu = new UMenu(title.text16());
            // The counter is passed on by reference, so numbering runs through the submenus: Brass
            // with Horn and Tuba, then an empty Drums, gives the tags 1, 2 and 3. The mask is 0
            // because it speaks of the top level's children.
            categoryTreeFillMenu(*submenu, child, true, 0, nextTag);
            menu.addItem(submenu);
            continue;
        }
        auto* entry = new UCommandMenuItem(title.text16(), nextTag, nullptr);
        // The remainder keeps the shift within 32 bits; a mask of 5 checks children 0 and 2, and
        // also 32 and 34 where they exist.
        if (checkMask & (1u << (i % 32))) entry->setChecked(true);
        menu.addItem(entry);
        ++nextTag;
    }
}
} // namespace

void FXmlTree::buildMenu(UMenu& menu, const UNode* node, bool submenus, uint32 checkMask)
{
    if (!node) return;
    int32 nextTag = 1;
    categoryTreeFillMenu(menu, node, submenus, checkMask, nextTag);
}

int32 FXmlTree::popupCategories(const UPoint& where, UNode*& category, uint32 checkMask) const
{
    category = nullptr;
    auto* menu = new UMenu;
    buildMenu(*menu, root, false, checkMask);
    // A position counted from 0, not a tag. It is cut to 16 signed bits, so 65535 reads as -1,
    // that is, dismissed.
    const int32 chosen = static_cast<int16>(menu->popup(where, -1));
    menu->releaseRef();
    // In the flat menu each category has one entry, so the position is the child's index once it
    // is in range.
    if (chosen < 0 || chosen >= root->countChildren()) return -1;
    category = root->childAt(chosen);
    return chosen;
}

// Counts down through the leaves as the two-level menu shows them. With Brass (Horn, Tuba), an
// empty Drums and Strings (Violin), index 3 becomes 1 after Brass and 0 after Drums, which gives
// Violin; index 2 gives Drums with a null entry. The count holds for two levels, so entries must
// not have children of their own.
bool FXmlTree::entryAtLeaf(int32 index, UNode*& entry, UNode*& category) const
{
    entry = nullptr;
    category = nullptr;
    if (index < 0) return false;
    for (int32 c = 0; c < root->countChildren(); ++c)
    {
        UNode* each = root->childAt(c);
        const int32 entries = each->countChildren();
        if (entries == 0)
        {
            if (index == 0)
            {
                category = each;
                return true;
            }
            --index;
            continue;
        }
        if (index < entries)
        {
            category = each;
            entry = each->childAt(index);
            return true;
        }
        index -= entries;
    }
    return false;
}

bool FXmlTree::popupEntries(const UPoint& where, UNode*& entry, UNode*& category) const
{
    entry = nullptr;
    category = nullptr;
    auto* menu = new UMenu;
    buildMenu(*menu, root, true, 0);
    const int32 chosen = menu->popup(where, -1);
    menu->releaseRef();
    // A dismissed menu gives a negative index, which entryAtLeaf turns into false with both nodes
    // null.
    return entryAtLeaf(chosen, entry, category);
}

// ---------------------------------------------------------------------------
// The four vocabularies

namespace
{
FCategoryTree* gCategoryTree = nullptr;
FStyleTree* gStyleTree = nullptr;
FCharacterTree* gCharacterTree = nullptr;
FPostCategoryTree* gPostCategoryTree = nullptr;

template <typename Tree>
Tree& categoryTreeInstance(Tree*& slot)
{
    // The first call reads the resource in the constructor; later calls return the same tree until
    // it is destroyed.
    if (!slot) slot = new Tree;
    return *slot;
}

template <typename Tree>
void categoryTreeDestroy(Tree*& slot)
{
    if (!slot) return;
    Tree* gone = slot;
    // The slot is emptied before the release, so code running during the destruction cannot get
    // hold of the dying tree through it.
    slot = nullptr;
    gone->releaseRef();
}

// A text as the tree's names hold it.
Veltraxon::String categoryTreeName(const std::string& utf8)
{
    Veltraxon::String name;
    name.fromUtf8(utf8.c_str());
    return name;
}
} // namespace

FCategoryTree& FCategoryTree::instance()
{
    return categoryTreeInstance(gCategoryTree);
}
void FCategoryTree::destroy()
{
    categoryTreeDestroy(gCategoryTree);
}
FStyleTree& FStyleTree::instance()
{
    return categoryTreeInstance(gStyleTree);
}
void FStyleTree::destroy()
{
    categoryTreeDestroy(gStyleTree);
}
FCharacterTree& FCharacterTree::instance()
{
    return categoryTreeInstance(gCharacterTree);
}
void FCharacterTree::destroy()
{
    categoryTreeDestroy(gCharacterTree);
}
FPostCategoryTree& FPostCategoryTree::instance()
{
    return categoryTreeInstance(gPostCategoryTree);
}
void FPostCategoryTree::destroy()
{
    categoryTreeDestroy(gPostCategoryTree);
}

bool FCategoryTree::testInstrument(const std::string& category, const std::string& instrument) const
{
    const UNode* found = getRoot() ? getRoot()->findChild(categoryTreeName(category)) : nullptr;
    if (!found) return false;
    std::vector<std::string> parts;
    size_t start = 0;
    // "Brass|Horn" gives "Brass" here and leaves start at 6; the rest, "Horn", is added after the
    // loop. A text without a bar is a single part.
    for (size_t bar = instrument.find('|'); bar != std::string::npos; bar = instrument.find('|', start))
    {
        parts.push_back(instrument.substr(start, bar - start));
        start = bar + 1;
    }
    parts.push_back(instrument.substr(start));
    // An unlocked or unknown part does not end the search: one locked part is enough, so the order
    // affects how soon the answer comes and not what it is.
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
    {
        const UNode* entry = found->findChild(categoryTreeName(*part));
        if (entry && entry->isA("TypeNode") && static_cast<const TypeNode*>(entry)->transposeLock) return true;
    }
    return false;
}

bool FCategoryTree::isTransposeLocked(WzMedia::IAttributes* attributes) const
{
    if (!attributes || !getRoot()) return false;
    Variant category;
    Variant instrument;
    // 0 means the attribute was read. Both are needed; without either one the material counts as
    // free to transpose.
    if (attributes->getAttribute("MusicalCategory", category) != 0 ||
        attributes->getAttribute("MusicalInstrument", instrument) != 0)
        return false;
    Veltraxon::String categoryText;
    Veltraxon::String instrumentText;
    if (!categoryText.fromVariant(category) || !instrumentText.fromVariant(instrument)) return false;
    // 65001 is the UTF-8 code page, the form that testInstrument expects and converts back for the
    // lookup.
    categoryText.toMultiByte(65001);
    instrumentText.toMultiByte(65001);
    return testInstrument(categoryText.text8() ? categoryText.text8() : "",
                          instrumentText.text8() ? instrumentText.text8() : "");
}

int32 FCategoryTree::getColorIndex(const std::string& category) const
{
    if (category.empty() || !getRoot()) return -1;
    const UNode* found = getRoot()->findChild(categoryTreeName(category));
    // -1 stands both for a category that is not there and for one without a colour, so callers
    // cannot tell them apart.
    if (!found || !found->isA("CategoryNode")) return -1;
    return static_cast<const CategoryNode*>(found)->colorIndex;
}

void FCategoryTree::setColorIndex(const std::string& category, int32 index)
{
    if (category.empty() || !getRoot()) return;
    const Veltraxon::String name = categoryTreeName(category);
    UNode* found = getRoot()->findChild(name);
    if (!found)
    {
        // The new node goes to the tree with its creating reference. The change lives in memory;
        // nothing here writes it to the resource.
        found = new CategoryNode(name, getRoot());
        getRoot()->addChild(found);
    }
    if (found->isA("CategoryNode")) static_cast<CategoryNode*>(found)->colorIndex = index;
}

namespace
{
// Each destroy does nothing for a tree that was never asked for, so all four can be registered
// regardless of use.
FTerminator categoryTreeTerminator(&FCategoryTree::destroy, "FCategoryTree");
FTerminator styleTreeTerminator(&FStyleTree::destroy, "FStyleTree");
FTerminator characterTreeTerminator(&FCharacterTree::destroy, "FCharacterTree");
FTerminator postCategoryTreeTerminator(&FPostCategoryTree::destroy, "FPostCategoryTree");
} // namespace
