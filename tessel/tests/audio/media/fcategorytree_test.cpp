/*
 * Checks the two-level trees of categories and entries: loading them from XML, counting their
 * leaves, choosing from popup menus, looking up colours and transposition locks, and storing nodes
 * and restoring them. Helper functions build the documents as nested text, and a tree reads them
 * through a memory stream. The menu tests replace the popup runner with one that records the menu
 * and answers a preset tag, so no menu has to be opened. The last test reads the vocabulary files
 * in the source tree and checks their general shape.
 */
#include "audio/media/fcategorytree.h"

#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/variant.h"
#include "gui/graphics/urect.h"
#include "gui/menus/umenu.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// tessel/program/vocabularies from this file's tessel/tests/audio/media.
std::filesystem::path vocabularyFolder()
{
    // Four steps up: media, audio, tests, tessel. Moving this file to another depth breaks the
    // path.
    return QuivraTesting::sourcePath(__FILE__).parent_path().parent_path().parent_path().parent_path() / "program" /
           "vocabularies";
}

std::string categoryText(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    // 65001 is the code page number of UTF-8. The conversion changes the string in place, hence
    // the copy.
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

// A tree of the name read from the document text.
struct LoadedTree
{
    // The stream reads from the member bytes, a copy of the document, so a temporary text may be
    // passed. loaded is set in the body, once tree and bytes both exist.
    LoadedTree(const char* name, const std::string& document) : tree(new FXmlTree(name)), bytes(document)
    {
        auto* stream = new FMemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
        loaded = tree->load(stream);
        stream->releaseRef();
    }
    ~LoadedTree() { tree->releaseRef(); }
    FXmlTree* tree;
    std::string bytes;
    bool loaded = false;
};

// Writes one archived object: its name as the member "String", followed by inner, which is empty
// or a list from children(). Nothing is escaped, so a name must not contain characters special to
// XML. The callers give each object in a document its own ID.
std::string category(const char* cls, const char* name, const std::string& inner, int id)
{
    return "<obj class=\"" + std::string(cls) + "\" ID=\"" + std::to_string(id) + "\"><string name=\"String\" value=\"" +
           name + "\"/>" + inner + "</obj>";
}

std::string children(const std::string& inner)
{
    return "<list name=\"Children\" type=\"obj\">" + inner + "</list>";
}

// The root element carries the tree's name. A tree of another name refuses the document, which the
// test of foreign documents relies on.
std::string document(const char* root, const std::string& inner)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + std::string(root) + ">" + children(inner) + "</" + root +
           ">";
}

// A (a1, a2), B (no entries), C (c1).
std::string abcDocument(const char* root)
{
    return document(root, category("CategoryNode", "A",
                                   children(category("TypeNode", "a1", "", 2) + category("TypeNode", "a2", "", 3)),
                                   1) +
                              category("CategoryNode", "B", "", 4) +
                              category("CategoryNode", "C", children(category("TypeNode", "c1", "", 6)), 5));
}

TEST(CategoryTreeTexts, PathsEntriesAndTitles)
{
    const struct
    {
        const char* text;
        const char* display;
        bool hasEntry;
        const char* entry;
    } cases[] = {
        {"Brass|Horn", "(Brass) Horn", true, "Horn"},
        {"Horn", "(Horn", true, "Horn"},
        {"A|B|C", "(A) B) C", true, "B|C"},
        {"", "", false, ""},
    };
    // Displaying puts "(" before a text that is not empty and turns each "|" into ") ", so "A|B|C"
    // reads "(A) B) C". The entry is what follows the first "|", here "B|C", or the whole text
    // when there is none. An empty text has no entry.
    for (const auto& each : cases)
    {
        Veltraxon::String text(each.text);
        FXmlTree::displayPath(text);
        EXPECT_EQ(categoryText(text), each.display) << each.text;
        Veltraxon::String entry;
        EXPECT_EQ(FXmlTree::entryPart(Veltraxon::String(each.text), entry), each.hasEntry) << each.text;
        EXPECT_EQ(categoryText(entry), each.entry) << each.text;
    }
    Veltraxon::String title;
    // A name that starts with "?" is titled "Other"; a "?" at the end, as in "Misc?", changes
    // nothing.
    FXmlTree::menuTitle(Veltraxon::String("?Misc"), title);
    EXPECT_EQ(categoryText(title), "Other");
    FXmlTree::menuTitle(Veltraxon::String("Misc?"), title);
    EXPECT_EQ(categoryText(title), "Misc?");
    UNode brass("Brass", nullptr);
    UNode horn("Horn", nullptr);
    Veltraxon::String path;
    // The path is joined from the two names alone: neither node has a parent, and they are not
    // linked to each other.
    FXmlTree::makePath(&brass, &horn, path);
    EXPECT_EQ(categoryText(path), "Brass|Horn");
}

TEST(CategoryTreeLoading, TheLeafIndicesOfTheTwoLevelMenu)
{
    LoadedTree loaded("typelist", abcDocument("typelist"));
    ASSERT_TRUE(loaded.loaded);
    // Leaves are counted in menu order, and a category without entries counts as one leaf itself:
    // a1 is 0, a2 is 1, B is 2 and c1 is 3. Index 2 therefore finds a category but no entry, and 4
    // is past the end.
    const struct
    {
        int32 index;
        bool found;
        const char* entry;
        const char* category;
    } cases[] = {
        {0, true, "a1", "A"}, {1, true, "a2", "A"}, {2, true, nullptr, "B"},
        {3, true, "c1", "C"}, {4, false, nullptr, nullptr}, {-1, false, nullptr, nullptr},
    };
    for (const auto& each : cases)
    {
        UNode* entry = nullptr;
        UNode* category = nullptr;
        EXPECT_EQ(loaded.tree->entryAtLeaf(each.index, entry, category), each.found) << each.index;
        // A null node and a null expectation both become an empty text, so one comparison covers
        // leaves with and without an entry.
        EXPECT_EQ(entry ? categoryText(entry->getName()) : "", each.entry ? each.entry : "") << each.index;
        EXPECT_EQ(category ? categoryText(category->getName()) : "", each.category ? each.category : "")
            << each.index;
    }
    EXPECT_TRUE(loaded.tree->hasEntry(Veltraxon::String("a2"), Veltraxon::String("A")));
    // The entry has to stand under the category that is given: a2 exists, but in A.
    EXPECT_FALSE(loaded.tree->hasEntry(Veltraxon::String("a2"), Veltraxon::String("C")));
    EXPECT_FALSE(loaded.tree->hasEntry(Veltraxon::String(""), Veltraxon::String("A")));
}

class CategoryMenuTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The runner receives the menu in place of a popup and returns a tag as the user's choice.
        // A test sets answer before the call and reads shown, checked and submenus after it. The
        // lambda captures the fixture, so TearDown has to put the previous runner back before the
        // fixture is gone.
        previous = UMenu::setPopupRunner([this](UMenu& menu, const UPoint&) {
            shown.clear();
            checked.clear();
            submenus = 0;
            for (int32 i = 0; i < menu.getItemCount(); ++i)
            {
                UMenuItem* item = menu.getItem(i);
                shown.push_back(categoryText(item->getTitle()));
                checked.push_back(item->isChecked());
                if (item->isA("UMenu")) ++submenus;
            }
            return answer;
        });
    }
    void TearDown() override { UMenu::setPopupRunner(previous); }
    UMenu::PopupRunner previous;
    // -1 means that the menu was closed without a choice.
    int32 answer = -1;
    std::vector<std::string> shown;
    std::vector<bool> checked;
    int submenus = 0;
};

TEST_F(CategoryMenuTest, TheTwoLevelMenuAnswersTheEntryAndItsCategory)
{
    LoadedTree loaded("typelist", abcDocument("typelist"));
    // Tags start at 1, one above the leaf index: a1 is leaf 0 and tag 1, B is leaf 2 and tag 3, c1
    // is leaf 3 and tag 4. B can be chosen itself because it has no entries.
    const struct
    {
        int32 tag;
        bool chosen;
        const char* entry;
        const char* category;
    } cases[] = {{1, true, "a1", "A"}, {3, true, nullptr, "B"}, {4, true, "c1", "C"}, {-1, false, nullptr, nullptr}};
    for (const auto& each : cases)
    {
        answer = each.tag;
        UNode* entry = nullptr;
        UNode* category = nullptr;
        EXPECT_EQ(loaded.tree->popupEntries(UPoint(5, 5), entry, category), each.chosen) << each.tag;
        EXPECT_EQ(shown, (std::vector<std::string>{"A", "B", "C"}));
        // A and C open submenus; B has no entries and is a plain item.
        EXPECT_EQ(submenus, 2);
        EXPECT_EQ(entry ? categoryText(entry->getName()) : "", each.entry ? each.entry : "") << each.tag;
        EXPECT_EQ(category ? categoryText(category->getName()) : "", each.category ? each.category : "");
    }
}

TEST_F(CategoryMenuTest, TheFlatMenuChecksByMaskAndTitlesTheOtherCategory)
{
    LoadedTree loaded("stylelist",
                      document("stylelist", category("UNode", "Rock", children(category("UNode", "Punk", "", 2)), 1) +
                                                category("UNode", "?Misc", "", 3)));
    answer = 2;
    UNode* chosen = nullptr;
    // Bit n of the mask checks category n: 0x2 has only bit 1 set, so Rock stays unchecked and the
    // second item is checked. The chosen tag 2 comes back as index 1.
    EXPECT_EQ(loaded.tree->popupCategories(UPoint(0, 0), chosen, 0x2), 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Rock", "Other"}));
    EXPECT_EQ(checked, (std::vector<bool>{false, true}));
    // Rock has the entry Punk, yet the flat menu makes no submenu of it.
    EXPECT_EQ(submenus, 0);
    ASSERT_NE(chosen, nullptr);
    // The title is "Other"; the name stays for values and look-ups.
    EXPECT_EQ(categoryText(chosen->getName()), "?Misc");
    answer = -1;
    // chosen still holds the node from the call before, so the null afterwards shows that a closed
    // menu clears it.
    EXPECT_EQ(loaded.tree->popupCategories(UPoint(0, 0), chosen, 0), -1);
    EXPECT_EQ(chosen, nullptr);
}

TEST(CategoryTreeLoading, BrokenOrForeignDocumentsLeaveTheBareRoot)
{
    const struct
    {
        const char* what;
        const char* tree;
        std::string bytes;
    } cases[] = {
        {"another tree's document", "typelist", abcDocument("stylelist")},
        {"broken XML", "typelist", abcDocument("typelist").substr(0, 120)},
        {"nothing", "typelist", ""},
    };
    // The cut at 120 characters falls inside the first category, while its elements are still
    // open. A failed load must leave no nodes behind: the root keeps its name "root" and has no
    // children.
    for (const auto& each : cases)
    {
        LoadedTree loaded(each.tree, each.bytes);
        EXPECT_FALSE(loaded.loaded) << each.what;
        EXPECT_EQ(loaded.tree->getRoot()->countChildren(), 0) << each.what;
        EXPECT_EQ(categoryText(loaded.tree->getRoot()->getName()), "root") << each.what;
    }
    // Without a resource of the name.
    auto* missing = new FXmlTree("nosuchvocabulary");
    EXPECT_EQ(missing->getRoot()->countChildren(), 0);
    missing->releaseRef();
    auto* bare = new FXmlTree("");
    EXPECT_EQ(bare->getRoot()->countChildren(), 0);
    bare->releaseRef();
}

TEST(CategoryTreeLoading, AChildListEndsAtItsFirstObjectThatIsNoNode)
{
    // The list holds three nodes with an FAttributes object before the last. Reading stops at that
    // object, so "one" and "two" are kept and "four" is dropped, while the document as a whole
    // still counts as loaded.
    const std::string entries = category("TypeNode", "one", "", 2) + category("TypeNode", "two", "", 3) +
                                "<obj class=\"FAttributes\" ID=\"4\"/>" + category("TypeNode", "four", "", 5);
    LoadedTree loaded("typelist", document("typelist", category("CategoryNode", "Keys", children(entries), 1)));
    ASSERT_TRUE(loaded.loaded);
    ASSERT_EQ(loaded.tree->getRoot()->countChildren(), 1);
    EXPECT_EQ(loaded.tree->getRoot()->childAt(0)->countChildren(), 2);
}

// The caller receives the reference from new and has to release it. The stream reads from a local
// copy that ends with this function, so the tree must have taken over all it needs by the time
// load returns.
FCategoryTree* categoryTreeOf(const std::string& bytes)
{
    auto* tree = new FCategoryTree;
    std::string copy = bytes;
    auto* stream = new FMemoryStream(copy.data(), static_cast<int32>(copy.size()));
    EXPECT_TRUE(tree->load(stream));
    stream->releaseRef();
    return tree;
}

// Like category(), with the two integers an entry stores beside its name; lock is written as
// given, so values above 255 can be tried.
std::string lockedEntry(const char* name, int lock, int gm, int id)
{
    return "<obj class=\"TypeNode\" ID=\"" + std::to_string(id) + "\"><int name=\"gmPrg\" value=\"" +
           std::to_string(gm) + "\"/><int name=\"transposeLock\" value=\"" + std::to_string(lock) +
           "\"/><string name=\"String\" value=\"" + name + "\"/></obj>";
}

TEST(CategoryTreeServices, ColoursAndTranspositionLocks)
{
    // The parts of the instrument path are looked up among the entries of the stored category, and
    // one locked part is enough. 0x101 counts as locked because its low 8 bits are 1. Drums exists
    // but has no entries, so the locks set under Keys do not reach it.
    const struct
    {
        const char* what;
        int pianoLock;
        int organLock;
        const char* category; // null: none stored
        const char* instrument;
        bool locked;
    } cases[] = {
        {"the last part locked", 0, 1, "Keys", "Keys|Piano|Organ", true},
        {"an earlier part locked", 1, 0, "Keys", "Keys|Piano|Organ", true},
        {"none locked", 0, 0, "Keys", "Keys|Piano|Organ", false},
        {"a lock in the low 8 bits", 0, 0x101, "Keys", "Organ", true},
        {"another category", 1, 1, "Drums", "Keys|Piano", false},
        {"no category", 1, 1, nullptr, "Keys|Piano", false},
        {"no instrument", 1, 1, "Keys", nullptr, false},
    };
    for (const auto& each : cases)
    {
        const std::string entries = lockedEntry("Piano", each.pianoLock, 0, 2) + lockedEntry("Organ", each.organLock, 16, 3);
        const std::string doc =
            document("typelist", "<obj class=\"CategoryNode\" ID=\"1\"><int name=\"ColorIndex\" value=\"7\"/>"
                                 "<string name=\"String\" value=\"Keys\"/>" +
                                     children(entries) + "</obj>" + category("CategoryNode", "Drums", "", 9) +
                                     category("UNode", "Plain", "", 10));
        FCategoryTree* tree = categoryTreeOf(doc);
        WzMedia::PAttributes attributes;
        // A null in the table leaves the attribute out altogether, which is not the same as
        // storing an empty text.
        if (each.category) attributes.setAttribute("MusicalCategory", Variant(each.category), 0);
        if (each.instrument) attributes.setAttribute("MusicalInstrument", Variant(each.instrument), 0);
        EXPECT_EQ(tree->isTransposeLocked(&attributes), each.locked) << each.what;
        // 7 is the ColorIndex written into the document for Keys; in the checks that follow, -1
        // stands for no colour.
        EXPECT_EQ(tree->getColorIndex("Keys"), 7);
        // A category without its colour, an entry's name, a plain node.
        EXPECT_EQ(tree->getColorIndex("Drums"), -1);
        EXPECT_EQ(tree->getColorIndex("Organ"), -1);
        EXPECT_EQ(tree->getColorIndex("Plain"), -1);
        EXPECT_EQ(tree->getColorIndex(""), -1);
        tree->releaseRef();
    }
    auto* empty = new FCategoryTree;
    // Null attributes are allowed and answer as not locked.
    EXPECT_FALSE(empty->isTransposeLocked(nullptr));
    empty->releaseRef();
}

TEST(CategoryTreeLoading, NodesStoreAndRestoreTheirFields)
{
    auto* root = new UNode("root", nullptr);
    // Naming the parent in the constructor does not add the node to it; addChild does. That is why
    // one addChild on root gives exactly one child after restoring.
    auto* keys = new CategoryNode(Veltraxon::String("Keys"), root);
    keys->colorIndex = 3;
    root->addChild(keys);
    auto* organ = new TypeNode(Veltraxon::String("Organ"), keys);
    organ->gmPrg = -1;
    organ->transposeLock = 1;
    keys->addChild(organ);
    auto* list = new FAttributes;
    root->storeAttributes(*list);
    // Made under another name, so that finding "root" at the end shows that the name was restored
    // as well.
    auto* copy = new UNode("other", nullptr);
    copy->restoreAttributes(*list);
    ASSERT_EQ(copy->countChildren(), 1);
    // The child has to come back as its own class: a plain UNode would have no colorIndex, and the
    // cast on the next line would be wrong.
    ASSERT_TRUE(copy->childAt(0)->isA("CategoryNode"));
    EXPECT_EQ(static_cast<CategoryNode*>(copy->childAt(0))->colorIndex, 3);
    ASSERT_EQ(copy->childAt(0)->countChildren(), 1);
    auto* back = static_cast<TypeNode*>(copy->childAt(0)->childAt(0));
    ASSERT_TRUE(back->isA("TypeNode"));
    EXPECT_EQ(back->gmPrg, -1);
    EXPECT_EQ(back->transposeLock, 1);
    EXPECT_EQ(categoryText(copy->getName()), "root");
    list->releaseRef();
    copy->releaseRef();
    root->releaseRef();
}

TEST(CategoryTreeLoading, TheShippedVocabulariesRead)
{
    // The counts are lower bounds, so a vocabulary may gain categories without a change here,
    // while one that reads as empty fails.
    const struct
    {
        const char* name;
        int32 least;
    } cases[] = {{"typelist", 10}, {"stylelist", 5}, {"characterlist", 3}, {"postcategorylist", 3}};
    for (const auto& each : cases)
    {
        const std::string bytes =
            QuivraTesting::readFile(vocabularyFolder() / (std::string(each.name) + ".xml"));
        LoadedTree loaded(each.name, bytes);
        EXPECT_TRUE(loaded.loaded) << each.name;
        EXPECT_GE(loaded.tree->getRoot()->countChildren(), each.least) << each.name;
        for (int32 i = 0; i < loaded.tree->getRoot()->countChildren(); ++i)
            EXPECT_FALSE(loaded.tree->getRoot()->childAt(i)->getName().isEmpty()) << each.name;
    }
    // The characters are pairs of opposites without entries.
    LoadedTree characters("characterlist", QuivraTesting::readFile(vocabularyFolder() / "characterlist.xml"));
    UNode* characterRoot = characters.tree->getRoot();
    EXPECT_EQ(characterRoot->countChildren() % 2, 0);
    for (int32 i = 0; i < characterRoot->countChildren(); ++i)
        EXPECT_EQ(characterRoot->childAt(i)->countChildren(), 0) << i;
    const std::string types =
        QuivraTesting::readFile(vocabularyFolder() / "typelist.xml");
    FCategoryTree* tree = categoryTreeOf(types);
    // Both calls give the category and a path that repeats it before the entry; the answers rest
    // on what typelist.xml stores for them.
    EXPECT_TRUE(tree->testInstrument("Drum&Perc", "Drum&Perc|Kick"));
    EXPECT_FALSE(tree->testInstrument("Keyboard", "Keyboard|Piano"));
    // Checks only that Brass has a colour, -1 being the answer for none, so the file may change
    // which one.
    EXPECT_GE(tree->getColorIndex("Brass"), 0);
    tree->releaseRef();
}

} // namespace
