// The plug-in classes the start-up records: audio module classes only, with
// their factory's vendor, each report kept; the entries of earlier starts
// restored, new pairs added once, and the stored list the same on every save
// without new entries.

#include "media/content/startupinformation.h"

#include "base/components/fmodule.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "platform/files/standardfolders.h"
#include "storage/settings/fdefaultsfile.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace WzMedia;

namespace
{

// A factory that only tells its vendor.
class VendorFactory : public Veltraxon::IPluginFactory
{
public:
    // Only the pointer is stored, so the text must outlive the factory; the tests pass a string
    // literal.
    explicit VendorFactory(const char* vendor) : vendor(vendor) {}
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // The count is a constant and nothing is ever deleted, because the tests create the factory on
    // the stack.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult getFactoryInfo(Veltraxon::PluginFactoryInfo* info) override
    {
        // Clearing first and copying at most one character less than the field holds keeps the
        // vendor terminated; a longer name would be cut.
        std::memset(info, 0, sizeof(*info));
        std::strncpy(info->vendor, vendor, sizeof(info->vendor) - 1);
        return Veltraxon::kResultOk;
    }
    int32 countClasses() override { return 0; }
    tresult getClassInfo(int32, Veltraxon::PluginClassInfo*) override { return Veltraxon::kResultFalse; }
    tresult createInstance(const char8*, const char8*, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kResultFalse;
    }

private:
    const char* vendor;
};

Veltraxon::PluginClassInfo16 startupClassInfo(const char* category, const char16* name)
{
    Veltraxon::PluginClassInfo16 info;
    std::memset(&info, 0, sizeof(info));
    std::strncpy(info.category, category, sizeof(info.category));
    // At most 63 characters are copied, and the cleared structure supplies the terminating zero:
    // "Reverb" fills 0 to 5 and position 6 stays zero.
    for (int i = 0; name[i] && i < 63; ++i)
        info.name[i] = name[i];
    return info;
}

// Turns each entry into "vendor/name" in UTF-8 and keeps the list's order. The cast is unchecked,
// so the list must hold nothing but QebPluginInfo objects.
std::vector<std::string> startupEntries(const CmLinkedList& list)
{
    std::vector<std::string> out;
    for (int32 i = 0; i < list.count(); ++i)
    {
        auto* entry = static_cast<QebPluginInfo*>(list.at(i));
        out.push_back(utf8Of(Veltraxon::String(entry->vendor.c_str())) + "/" +
                      utf8Of(Veltraxon::String(entry->name.c_str())));
    }
    return out;
}

class StartupInformationTest : public ::testing::Test
{
protected:
    // The pool is shared by the whole process, and a new StartupInformation restores what it finds
    // there. Clearing the group before and after each test keeps entries from leaking into the
    // next one.
    void SetUp() override { forget(); }
    void TearDown() override { forget(); }
    static void forget() { FDefaultPool::instance()->removeDefaults(StartupInformation::kGroup); }
    static std::string storedXml()
    {
        CmObject* list = FDefaultPool::instance()->getObject(StartupInformation::kGroup, StartupInformation::kListKey,
                                                             "CmLinkedList");
        // A marker of its own tells a missing list from an empty one, which would give "".
        if (!list) return "<none>";
        std::string out;
        for (const std::string& entry : startupEntries(*static_cast<CmLinkedList*>(list)))
            out += entry + ";";
        return out;
    }
};

TEST_F(StartupInformationTest, OnlyAudioModuleClassesWithAFactoryAreRecordedEveryTimeTheyAreReported)
{
    StartupInformation information;
    VendorFactory factory("Tonwerk");
    // The category must match as a whole and in its case: one character more, one less or
    // lower-case letters are all rejected.
    const struct
    {
        const char* category;
        bool recorded;
    } cases[] = {
        {"Audio Module Class", true},
        {"Audio Module Class X", false},
        {"Audio Module Clas", false},
        {"audio module class", false},
        {"Component Controller Class", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        // The list keeps growing through the loop, so the difference is checked and not the total.
        const int32 before = information.classes.count();
        information.recordClass(&factory, startupClassInfo(c.category, u"Reverb"));
        EXPECT_EQ(information.classes.count() - before, c.recorded ? 1 : 0) << "'" << c.category << "'";
    }
    // No factory to be had: nothing, whatever the class.
    information.recordClass(nullptr, startupClassInfo("Audio Module Class", u"Delay"));
    FModule unloadable;
    information.classHook(&unloadable, startupClassInfo("Audio Module Class", u"Delay"));
    information.classHook(nullptr, startupClassInfo("Audio Module Class", u"Delay"));
    // The same pair again is kept again.
    information.recordClass(&factory, startupClassInfo("Audio Module Class", u"Reverb"));
    // The exact list also proves that none of the three Delay reports got through: just the one
    // match from the table and the repeated report are there.
    EXPECT_EQ(startupEntries(information.classes), (std::vector<std::string>{"Tonwerk/Reverb", "Tonwerk/Reverb"}));
    EXPECT_EQ(information.fresh.count(), 0) << "the class hook records no new entry";
}

TEST_F(StartupInformationTest, EarlierStartsAreRestoredNewPairsJoinOnceAndSavesRepeatThemselves)
{
    {
        StartupInformation first;
        EXPECT_EQ(first.recorded.count(), 0);
        // Of these three calls only the first records something; a pair with either half null is
        // dropped.
        first.addSeen(u"Tonwerk", u"Reverb");
        first.addSeen(u"Tonwerk", nullptr);
        first.addSeen(nullptr, u"Reverb");
        first.store();
    }
    EXPECT_EQ(storedXml(), "Tonwerk/Reverb;");

    // The first object is gone by now, so whatever this one restores has come through the pool.
    StartupInformation second;
    EXPECT_EQ(startupEntries(second.recorded), std::vector<std::string>{"Tonwerk/Reverb"});
    second.addSeen(u"Tonwerk", u"Reverb");
    EXPECT_EQ(second.fresh.count(), 0) << "recorded before";
    second.addSeen(u"tonwerk", u"Reverb");
    second.addSeen(u"Tonwerk", u"Delay");
    EXPECT_EQ(startupEntries(second.fresh), (std::vector<std::string>{"tonwerk/Reverb", "Tonwerk/Delay"}))
        << "compared exactly";
    // A new pair joins both lists, but the restored Tonwerk/Reverb is not in classes, even though
    // it was seen again in this start.
    EXPECT_EQ(startupEntries(second.classes), (std::vector<std::string>{"tonwerk/Reverb", "Tonwerk/Delay"}));
    second.store();
    const std::string once = storedXml();
    // Restored entries come first, then the new ones in the order they were seen.
    EXPECT_EQ(once, "Tonwerk/Reverb;tonwerk/Reverb;Tonwerk/Delay;");
    // The new pairs are still held by the object, and a second store() must not append them again.
    second.store();
    EXPECT_EQ(storedXml(), once) << "a second save without new entries writes the same list";
}

// What one start records reaches the next through the defaults file: the
// pool written to "Defaults.xml" and read back gives the same entries, wide
// texts included.
TEST_F(StartupInformationTest, TheEntriesComeBackFromTheDefaultsFile)
{
    QuivraTesting::TempFolder temp{"startupinformation"};
    QuivraTesting::ScopedStandardFolders folders;
    // Sends the settings folder to the temporary one, so that the defaults file is written and
    // read there.
    ASSERT_TRUE(folders.set(Platform::kSettingsFolder, temp.path));
    FDefaultPool* pool = FDefaultPool::instance();
    {
        StartupInformation first;
        first.addSeen(u"T\u00f6nwerk", u"Hall \u2192 Plate");
        first.addSeen(u"Tonwerk", u"Delay");
        first.store();
    }
    ASSERT_TRUE(FDefaultsFile::save(FDefaultPool::kFileName, FDefaultPool::kRootElement, pool));
    const std::string written = QuivraTesting::readFile(temp.path + "/Defaults.xml");
    EXPECT_NE(written.find(StartupInformation::kListKey), std::string::npos);
    EXPECT_NE(written.find(StartupInformation::kGroup), std::string::npos);

    // Empties the pool, so that the entries checked below can only have come from the file; the
    // next line confirms that nothing is left.
    forget();
    EXPECT_EQ(storedXml(), "<none>");
    ASSERT_TRUE(FDefaultsFile::load(FDefaultPool::kFileName, FDefaultPool::kRootElement, pool));
    StartupInformation next;
    EXPECT_EQ(startupEntries(next.recorded),
              (std::vector<std::string>{"T\xc3\xb6nwerk/Hall \xe2\x86\x92 Plate", "Tonwerk/Delay"}));
    next.addSeen(u"Tonwerk", u"Delay");
    EXPECT_EQ(next.fresh.count(), 0) << "known from the file";
}

TEST(QebPluginInfo, OrdersByVendorThenNameAndCopiesBoth)
{
    const QebPluginInfo a(u"A", u"Z");
    const QebPluginInfo b(u"B", u"A");
    const QebPluginInfo a2(u"A", u"Z");
    const QebPluginInfo lower(u"a", u"Z");
    // The vendor decides first: A/Z comes before B/A although its name is the later one.
    EXPECT_LT(a.compare(&b), 0);
    EXPECT_GT(b.compare(&a), 0);
    EXPECT_EQ(a.compare(&a2), 0);
    EXPECT_TRUE(a.isEqual(&a2));
    // Case counts here too, which is why addSeen() can take "tonwerk" and "Tonwerk" for two
    // vendors.
    EXPECT_FALSE(a.isEqual(&lower));
    EXPECT_LT(QebPluginInfo(u"A", u"B").compare(&a), 0) << "the name after an equal vendor";
    // The clone is a new reference that the test must release; it is compared through the base
    // class pointer.
    CmObject* copy = b.clone();
    EXPECT_TRUE(copy->isEqual(&b));
    copy->releaseRef();
}

} // namespace
