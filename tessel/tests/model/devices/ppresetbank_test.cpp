// Preset banks: the global numbering across a bank tree, change announcements
// at the root, and host presets kept in the preset pool.

#include "model/devices/presets/ppresetbank.h"

#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/streams/fmemorystream.h"
#include "devicetesting.h"
#include "gui/prompt/ucommondialog.h"
#include "model/devices/presets/ppresetchoicevalue.h"
#include "presettesting.h"

#include <gtest/gtest.h>

using namespace DeviceTesting;
using namespace PresetTesting;

namespace
{

// A bank with a fixed number of presets named "<title> <i>".
class CountBank : public PPresetBank
{
public:
    CountBank(const char16* title, int32 count, FNode* parent = nullptr)
        : PPresetBank(title, parent), count(count)
    {
    }
    CmObject* clone() const override { return new CountBank(*this); }

    int32 getBankKind() override { return 0; }
    int32 countPresets() override { return count; }
    // The text lives in a member because the caller gets a bare pointer. The next call overwrites
    // it, so a caller that needs two names has to copy the first.
    const char16* getPresetName(int32 index) override
    {
        // An index below 0 or at count and above has no name. With a count of 3, index 2 answers
        // "Root 2" and index 3 answers null.
        if (index < 0 || index >= count) return nullptr;
        // The index becomes a single character, which gives a digit for 0 to 9. The banks here
        // stay within that range.
        name = std::u16string(getTitle().text16()) + u" " + std::u16string(1, char16(u'0' + index));
        return name.c_str();
    }
    int32 getCurrentPreset(PDeviceNode* /*node*/) override { return current; }

    int32 count;
    int32 current = 0;
    std::u16string name;
};

// The tree of the edge cases: a root of 3 with sub-banks of 2 and 4.
struct PresetTree
{
    PresetTree() : root(new CountBank(u"Root", 3))
    {
        // Both sub-banks are made without a parent and linked by addChild. The order of the two
        // calls fixes the numbering: First gets 3 and 4, Second gets 5 to 8.
        first = new CountBank(u"First", 2);
        second = new CountBank(u"Second", 4);
        root->addChild(first);
        root->addChild(second);
    }
    // Only the root's reference is given back. The sub-banks were handed over through addChild and
    // get no release of their own here.
    ~PresetTree() { root->releaseRef(); }
    // A copy would release the same root a second time, so copying is ruled out.
    PresetTree(const PresetTree&) = delete;
    PresetTree& operator=(const PresetTree&) = delete;

    CountBank* root;
    CountBank* first;
    CountBank* second;
};

// Reads the root's pending pair while the change is announced.
class PendingReader : public ChangeRecorder
{
public:
    // The pair has to be read inside the callback: once the announcement is over, the root answers
    // 0 for both values.
    void update(CmObject* sender, int32 code) override
    {
        ChangeRecorder::update(sender, code);
        // The cast needs every sender to be a bank, so attach this reader to banks only.
        auto* bank = static_cast<PPresetBank*>(sender);
        seen.emplace_back(bank->getPendingStart(), bank->getPendingCount());
    }
    std::vector<std::pair<int32, int32>> seen;
};

// Holds the reference that came with new and releases it when the scope ends, also when a failed
// ASSERT leaves the test early.
struct BankNodeHolder
{
    // Takes over the caller's reference and adds none, so the caller must not release the node as
    // well.
    explicit BankNodeHolder(BankNode* node) : node(node) {}
    ~BankNodeHolder() { node->releaseRef(); }
    BankNodeHolder(const BankNodeHolder&) = delete;
    BankNodeHolder& operator=(const BankNodeHolder&) = delete;
    BankNode* operator->() const { return node; }
    BankNode* node;
};

// Names the next stored preset through the text prompt.
class TextPrompt
{
public:
    // A null answer plays a user who cancels. The runner found here is kept and put back by the
    // destructor, so prompts can be nested as long as they end in reverse order.
    explicit TextPrompt(const char16* answer)
    {
        // The runner captures this object, so the prompt must stay alive and in place while it is
        // installed. That is also why it cannot be copied.
        previous = UCommonDialog::setTextRunner(
            [this, answer](const char16*, const char16*, const char16*, Veltraxon::String& out)
            {
                // Counted before the answer is looked at, so a declined prompt counts too.
                asked++;
                if (!answer) return false;
                out.assign(answer);
                return true;
            });
    }
    ~TextPrompt() { UCommonDialog::setTextRunner(previous); }
    TextPrompt(const TextPrompt&) = delete;
    TextPrompt& operator=(const TextPrompt&) = delete;

    int32 asked = 0;

private:
    UCommonDialog::TextRunner previous;
};

} // namespace

TEST(PPresetBank, GlobalIndicesNumberTheRootFirstThenEachSubBank)
{
    PresetTree tree;
    // 3 + 2 + 4 = 9 presets: the root holds 0 to 2, First 3 and 4, Second 5 to 8.
    EXPECT_EQ(tree.root->totalPresets(), 9);
    EXPECT_EQ(tree.root->offset(), 0);
    EXPECT_EQ(tree.first->offset(), 3);
    EXPECT_EQ(tree.second->offset(), 5);
    // A global index is the bank's offset plus the local index: 3 + 1 = 4 here, and 5 + 3 = 8 for
    // Second below.
    EXPECT_EQ(tree.first->globalIndex(1), 4);
    EXPECT_EQ(tree.second->globalIndex(3), 8);
    // Second has local indices 0 to 3, so 4 is one past its end and gives -1 rather than a number
    // beyond the tree.
    EXPECT_EQ(tree.second->globalIndex(4), -1);
    EXPECT_EQ(tree.root->globalIndex(-1), -1);

    struct Case
    {
        int32 global;
        CountBank* bank;
        int32 local;
    };
    // The first and last preset of each bank, where a wrong offset would show as the neighbouring
    // bank.
    const Case cases[] = {{0, tree.root, 0},  {2, tree.root, 2},   {3, tree.first, 0},
                          {4, tree.first, 1}, {5, tree.second, 0}, {8, tree.second, 3}};
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, so a locate that left it untouched would fail the
        // comparison.
        int32 local = -1;
        EXPECT_EQ(tree.root->locate(c.global, local), c.bank) << c.global;
        EXPECT_EQ(local, c.local) << c.global;
    }
    int32 local = -1;
    // The last global index is 8, so 9 is the first one that belongs to no bank.
    EXPECT_EQ(tree.root->locate(9, local), nullptr);
    EXPECT_EQ(tree.root->locate(-1, local), nullptr);
    EXPECT_EQ(tree.second->getRootBank(), tree.root);
    EXPECT_EQ(tree.root->getRootBank(), tree.root);
}

TEST(PPresetBank, ChangesAreAnnouncedAtTheRootWithThePendingPair)
{
    PresetTree tree;
    PendingReader reader;
    tree.root->addDependent(&reader);
    // Called on the sub-bank, yet the sender seen is the root. The 3 arrives as 3 and not as 6, so
    // the start is taken as given and First's offset is not added.
    tree.first->notifyPresetsChanged(3, -2);
    EXPECT_EQ(reader.seen, (std::vector<std::pair<int32, int32>>{{3, -2}}));
    EXPECT_EQ(reader.senders, (std::vector<CmObject*>{tree.root}));
    EXPECT_EQ(tree.root->getPendingStart(), 0);
    EXPECT_EQ(tree.root->getPendingCount(), 0);
    // The reader is destroyed before the tree because it was declared later, so it has to be taken
    // off the root while both still exist.
    tree.root->removeDependent(&reader);
}

TEST(PPresetBank, BaseSelectionSetsTheChoiceAndTheHooksNeedANode)
{
    PresetTree tree;
    BankNodeHolder node(new BankNode);
    // setBank takes over the reference it is given; tests that make a bank just for a node never
    // release it. This root is also released by the tree, so it needs a second reference.
    tree.root->retain();
    node->setBank(tree.root);
    EXPECT_TRUE(tree.second->selectPreset(2, node.node));
    // Second starts at 5, so its local preset 2 becomes global 7 in the node's choice.
    EXPECT_EQ(node->getPresetChoice()->getValue(), 7);
    // Index -1 stands for no preset: the call still answers true, but the choice keeps its 7.
    EXPECT_TRUE(tree.second->selectPreset(-1, node.node));
    EXPECT_EQ(node->getPresetChoice()->getValue(), 7);
    // Without a node there is nobody to ask, and both hooks answer false.
    EXPECT_FALSE(tree.root->beforeApply(0, nullptr, nullptr));
    EXPECT_FALSE(tree.root->afterApply(0, nullptr, nullptr));
    EXPECT_TRUE(tree.root->beforeApply(0, node.node, nullptr));
    // Only beforeApply got a node, so "did" is missing from the list.
    EXPECT_EQ(node->hooks, (std::vector<std::string>{"will"}));
    // A bank that is not renamable keeps its title, and says yes.
    EXPECT_TRUE(tree.root->rename(u"Other"));
    EXPECT_EQ(DeviceTesting::text16(tree.root->getTitle()), u"Root");
    CmArray empty(0, 1);
    EXPECT_FALSE(tree.root->removeMatchingPresets(empty));
}

TEST(PHostPresets, PresetsAndSubBanksComeFromThePoolList)
{
    PoolList pool;
    PoolList::fill(pool.list, u"Own", 3);
    PoolList::fill(pool.list->addSubList(u"Leads"), u"Lead", 2);
    FPresetList* pads = pool.list->addSubList(u"Pads");
    PoolList::fill(pads, u"Pad", 4);
    // Soft hangs below Pads and not below the pool list, so it counts as a sub-bank of the Pads
    // bank and not of the host bank.
    PoolList::fill(pads->addSubList(u"Soft"), u"Soft", 1);

    // The id ties the bank to the pool's list. Its presets and sub-banks are taken from there, and
    // nothing is added to the bank by hand.
    auto* bank = new PHostPresets(u"Host", pool.id.c_str(), 7);
    EXPECT_EQ(bank->getBankKind(), 2);
    EXPECT_STREQ(bank->getBankID(), pool.id.c_str());
    EXPECT_EQ(bank->getStorageType(), 7);
    EXPECT_EQ(bank->countPresets(), 3);
    ASSERT_EQ(bank->countSubBanks(), 2);
    auto* leads = static_cast<PHostPresets*>(bank->getSubBank(0));
    auto* padBank = static_cast<PHostPresets*>(bank->getSubBank(1));
    EXPECT_EQ(text16(leads->getTitle()), u"Leads");
    // A sub-bank carries the id and storage type of the bank above it, while its title comes from
    // its own sub-list.
    EXPECT_STREQ(leads->getBankID(), pool.id.c_str());
    EXPECT_EQ(leads->getStorageType(), 7);
    EXPECT_EQ(padBank->countSubBanks(), 1);
    // The total runs through every level, so the one preset of Soft, two levels down, is part of
    // the 10.
    EXPECT_EQ(bank->totalPresets(), 3 + 2 + 4 + 1);
    EXPECT_EQ(std::u16string(padBank->getPresetName(2)), u"Pad 2");
    EXPECT_TRUE(bank->canCreateSubBanks());
    EXPECT_FALSE(bank->isRenamable());
    EXPECT_FALSE(bank->canRenamePresets());

    // A sub-bank made through the bank is also a sub-list of the pool list.
    PPresetBank* made = bank->createSubBank(u"Basses", -1);
    // With -1 as position, the new sub-bank ends up last, after Leads and Pads, which is index 2
    // of the pool list.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(bank->countSubBanks(), 3);
    EXPECT_EQ(pool.list->countSubLists(), 3);
    EXPECT_EQ(DeviceTesting::text16(pool.list->getSubList(2)->getName()), u"Basses");
    // This bank was never given to a node, so the test still holds its reference.
    bank->releaseRef();
}

TEST(PHostPresets, ABankWhoseIdNamesNoListHasNothingAndCannotStore)
{
    auto* bank = new PHostPresets(u"Nowhere", "no such preset list", 0);
    EXPECT_EQ(bank->getList(), nullptr);
    EXPECT_EQ(bank->countPresets(), 0);
    EXPECT_EQ(bank->countSubBanks(), 0);
    EXPECT_EQ(bank->getPresetName(0), nullptr);
    EXPECT_EQ(bank->createSubBank(u"Sub", -1), nullptr);
    BankNodeHolder node(new BankNode);
    // The node is a usable source, so the refusal comes from the missing list alone.
    EXPECT_FALSE(bank->storePreset(node.node, u"Name"));
    bank->releaseRef();
}

TEST(PHostPresets, SelectingAppliesTheStoredSnapshotBetweenTheNodesHooks)
{
    PoolList pool;
    // The volume ends at 127 for a stored 1.0 and at 12 for 0.1, because 0.1 of 127 is 12.7 and
    // the fraction is dropped.
    pool.list->addPreset(snapshot(1025, 0.1), u"Quiet", true);
    pool.list->addPreset(snapshot(1025, 1.0), u"Loud", true);
    // A preset whose stored object is not an attribute list.
    pool.list->addPreset(new CmObject, u"Odd", true);
    BankNodeHolder node(new BankNode);
    auto* bank = new PHostPresets(u"Host", pool.id.c_str(), 0);
    node->setBank(bank);
    ASSERT_NE(node->getPresetChoice(), nullptr);

    EXPECT_TRUE(bank->selectPreset(1, node.node));
    EXPECT_EQ(node->volume.getValue(), 127);
    EXPECT_EQ(node->getPresetChoice()->getValue(), 1);
    // Both hooks ran once, "will" ahead of "did", around the change of the volume.
    EXPECT_EQ(node->hooks, (std::vector<std::string>{"will", "did"}));

    // Not an attribute list: false, and the choice stays.
    node->hooks.clear();
    EXPECT_FALSE(bank->selectPreset(2, node.node));
    EXPECT_EQ(node->getPresetChoice()->getValue(), 1);
    // The stored object is checked before the node hears anything, so neither hook has run.
    EXPECT_TRUE(node->hooks.empty());
    EXPECT_FALSE(bank->selectPreset(0, nullptr));

    // A refusing hook makes the apply answer false, but every step runs.
    node->refuseBefore = true;
    // The answer alone does not tell whether the node changed: here it is false although the
    // volume has already moved to 12.
    EXPECT_FALSE(bank->selectPreset(0, node.node));
    EXPECT_EQ(node->volume.getValue(), 12);
    EXPECT_EQ(node->hooks, (std::vector<std::string>{"will", "did"}));
    // The choice follows a successful apply only, so it still names preset 1 while the volume is
    // that of preset 0.
    EXPECT_EQ(node->getPresetChoice()->getValue(), 1);
}

TEST(PHostPresets, FindPresetComparesArchivedContent)
{
    PoolList pool;
    // B and C have equal content and differ only in the name given to the pool, so a search by
    // content can meet two candidates.
    pool.list->addPreset(snapshot(1025, 0.5, "a"), u"A", true);
    pool.list->addPreset(snapshot(1025, 0.7, "b"), u"B", true);
    pool.list->addPreset(snapshot(1025, 0.7, "b"), u"C", true);
    auto* bank = new PHostPresets(u"Host", pool.id.c_str(), 0);

    // Same content, another object: found, at the lower of two equal presets.
    FAttribPreset* wanted = snapshot(1025, 0.7, "b");
    EXPECT_EQ(bank->findPreset(wanted), 1);
    EXPECT_EQ(std::u16string(bank->getNameOfPreset(wanted)), u"B");
    // The bank is the root of its tree with offset 0, so global and local index are the same.
    EXPECT_EQ(bank->globalIndexOf(wanted), 1);
    FAttribPreset* missing = snapshot(1025, 0.9, "z");
    EXPECT_EQ(bank->findPreset(missing), -1);
    EXPECT_EQ(bank->getNameOfPreset(missing), nullptr);
    EXPECT_EQ(bank->findPreset(nullptr), -1);

    // Removing matching presets removes each that is found.
    CmArray container(0, 4);
    // With ownership set, the container releases the objects added below, which is why the test
    // does not release them itself.
    container.ownership = 1;
    container.add(snapshot(1025, 0.5, "a"));
    // A plain object matches no preset. It is passed over and does not spoil the answer for the
    // snapshot that was found.
    container.add(new CmObject);
    EXPECT_TRUE(bank->removeMatchingPresets(container));
    EXPECT_EQ(bank->countPresets(), 2);
    // Searching takes no ownership, so both probes are still the test's to release.
    wanted->releaseRef();
    missing->releaseRef();
    bank->releaseRef();
}

TEST(PHostPresets, StoringAddsANamedSnapshotAndAnswersWhetherItStored)
{
    PoolList pool;
    PoolList::fill(pool.list, u"Own", 2);
    FPresetList* sub = pool.list->addSubList(u"Sub");
    PoolList::fill(sub, u"Sub", 2);
    BankNodeHolder node(new BankNode);
    auto* bank = new PHostPresets(u"Host", pool.id.c_str(), 0);
    node->setBank(bank);
    // The choice names the sub-bank's second preset (global 3).
    node->getPresetChoice()->setFromBank(3);
    node->volume.setValue(64);

    EXPECT_TRUE(bank->storePreset(node.node, u"Mine"));
    ASSERT_EQ(bank->countPresets(), 3);
    EXPECT_EQ(std::u16string(bank->getPresetName(2)), u"Mine");
    // The object comes with a reference for the caller, which is released below.
    FAttributes* stored = bank->getPresetObject(2);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->isA("FAttribPreset"));
    EXPECT_EQ(stored->getListCount("Parameter Tags"), 2);
    stored->releaseRef();
    // The preset came in before the sub-bank's: the choice follows its preset.
    EXPECT_EQ(node->getPresetChoice()->getValue(), 4);

    // Without a name the user is asked; declining stores nothing.
    {
        TextPrompt prompt(nullptr);
        EXPECT_FALSE(bank->storePreset(node.node, nullptr));
        EXPECT_EQ(prompt.asked, 1);
    }
    {
        TextPrompt prompt(u"Asked");
        EXPECT_TRUE(bank->storePreset(node.node, nullptr));
        EXPECT_EQ(std::u16string(bank->getPresetName(3)), u"Asked");
    }
    // Something that is neither a node nor an attribute list stores nothing.
    auto* other = new CmObject;
    EXPECT_FALSE(bank->storePreset(other, u"Nothing"));
    other->releaseRef();
    EXPECT_FALSE(bank->storePreset(nullptr, u"Nothing"));
    // Two presets at the start plus Mine and Asked make 4; the declined prompt and the two
    // unusable sources added none.
    EXPECT_EQ(bank->countPresets(), 4);
}

TEST(PHostPresets, ReplacingStoresFirstAndNeverLosesThePreset)
{
    PoolList pool;
    // The last argument says whether the user may remove the preset. Keep is added with false, and
    // the refusals further down rest on that.
    pool.list->addPreset(snapshot(1025, 0.1, "keep"), u"Keep", false);
    pool.list->addPreset(snapshot(1025, 0.2, "old"), u"Old", true);
    BankNodeHolder node(new BankNode);
    auto* bank = new PHostPresets(u"Host", pool.id.c_str(), 0);
    node->setBank(bank);
    node->volume.setValue(100);

    // The new preset is stored at the end and the old one removed after that: Keep, Old, New
    // becomes Keep, New, so New lands at index 1.
    EXPECT_TRUE(bank->replacePreset(1, node.node, u"New"));
    ASSERT_EQ(bank->countPresets(), 2);
    EXPECT_EQ(std::u16string(bank->getPresetName(0)), u"Keep");
    EXPECT_EQ(std::u16string(bank->getPresetName(1)), u"New");

    // A store that fails leaves the old preset where it was.
    auto* notStorable = new CmObject;
    EXPECT_FALSE(bank->replacePreset(1, notStorable, u"Lost"));
    notStorable->releaseRef();
    ASSERT_EQ(bank->countPresets(), 2);
    EXPECT_EQ(std::u16string(bank->getPresetName(1)), u"New");
    // A preset the user may not remove is not replaced, and nothing is added.
    EXPECT_FALSE(bank->replacePreset(0, node.node, u"Other"));
    EXPECT_EQ(bank->countPresets(), 2);
    EXPECT_FALSE(bank->removePreset(0));
    EXPECT_TRUE(bank->removePreset(1));
    EXPECT_EQ(bank->countPresets(), 1);
}

TEST(PHostPresets, StoredFormsKeepTitleStorageTypeAndBankID)
{
    PoolList pool;
    PoolList::fill(pool.list->addSubList(u"Sub"), u"S", 1);
    auto* bank = new PHostPresets(u"Stored", pool.id.c_str(), 5);

    auto* attributes = new FAttributes;
    ASSERT_TRUE(bank->storeAttributes(*attributes));
    auto* restored = new PHostPresets;
    ASSERT_TRUE(restored->restoreAttributes(*attributes));
    EXPECT_EQ(text16(restored->getTitle()), u"Stored");
    EXPECT_EQ(restored->getStorageType(), 5);
    EXPECT_STREQ(restored->getBankID(), pool.id.c_str());
    EXPECT_EQ(restored->countSubBanks(), 1);
    // Restoring again does not double the sub-banks.
    ASSERT_TRUE(restored->restoreAttributes(*attributes));
    EXPECT_EQ(restored->countSubBanks(), 1);
    restored->releaseRef();
    attributes->releaseRef();

    auto* stream = new FMemoryStream;
    {
        // The second argument selects writing. The archive has its own scope so that it is
        // finished before the stream is rewound and read.
        FNewArchive archive(stream, true);
        ASSERT_TRUE(bank->writeBinary(archive));
    }
    stream->seek(0, 0);
    auto* read = new PHostPresets;
    {
        FNewArchive archive(stream, false);
        ASSERT_TRUE(read->readBinary(archive));
    }
    EXPECT_EQ(text16(read->getTitle()), u"Stored");
    EXPECT_EQ(read->getStorageType(), 5);
    EXPECT_STREQ(read->getBankID(), pool.id.c_str());
    EXPECT_EQ(read->countSubBanks(), 1);
    read->releaseRef();

    // A version above 100 is refused before anything is read.
    stream->seek(0, 0);
    // Overwrites only the leading number, where the version stands. The rest of the earlier data
    // stays in place, so the refusal is due to the version alone.
    stream->writeInt32(101);
    stream->seek(0, 0);
    auto* refused = new PHostPresets;
    {
        FNewArchive archive(stream, false);
        EXPECT_FALSE(refused->readBinary(archive));
    }
    // The title is still empty, which shows that reading stopped before the first field.
    EXPECT_TRUE(refused->getTitle().isEmpty());
    refused->releaseRef();
    stream->releaseRef();

    // Made by class name, the bank is empty.
    CmObject* made = FClassRegistry::instance()->createInstance("PHostPresets");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<PHostPresets*>(made)->countPresets(), 0);
    made->releaseRef();
    bank->releaseRef();
}

TEST(FAttribPreset, TellsItsDependentsWhenItGoes)
{
    auto* preset = new FAttribPreset;
    ChangeRecorder recorder;
    preset->addDependent(&recorder);
    // This drops the last reference. The recorder hears code 2 while the preset is going, and
    // there is nothing left to detach it from afterwards.
    preset->releaseRef();
    EXPECT_EQ(recorder.codes, (std::vector<int32>{2}));
    CmObject* made = FClassRegistry::instance()->createInstance("FAttribPreset");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("FAttributes"));
    made->releaseRef();
}
