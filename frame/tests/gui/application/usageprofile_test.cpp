// The usage profile: counting, the settings file's texts, and sending.

#include "gui/application/usageprofile.h"

#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/notify/falerthost.h"
#include "gui/application/uapplication.h"
#include "storage/xml/fxmlarchive.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::vector<std::u16string> usageAlerts;

int32 usageRecordAlert(const FAlertRequest& request)
{
    usageAlerts.emplace_back(request.text ? request.text : u"");
    return 1;
}

std::u16string usageWide(const Veltraxon::ConstString& text)
{
    return text.text16() ? std::u16string(text.text16()) : std::u16string();
}

} // namespace

TEST(UsageProfilerTest, ProfileTextsReadAsTheirSeparatorsSay)
{
    struct Case
    {
        const char16* text;
        bool kept;
        const char16* category;
        const char16* name;
        int32 count;
    };
    const Case cases[] = {
        {u"Edit-//A//-Cut-//B//-12", true, u"Edit", u"Cut", 12},
        {u"Edit///Cut///12", true, u"Edit", u"Cut", 12},
        {u"Edit-//A//-Cut///12", true, u"Edit", u"Cut", 12},
        {u"Edit-//A//-Cut-//B//-", true, u"Edit", u"Cut", 0},
        {u"Edit-//A//-Cut-//B//-many", true, u"Edit", u"Cut", 0},
        {u"-//A//-Cut-//B//-3", false, nullptr, nullptr, 0},
        {u"///Cut///3", false, nullptr, nullptr, 0},
        {u"Edit-//A//--//B//-3", false, nullptr, nullptr, 0},
        {u"Edit Cut 3", false, nullptr, nullptr, 0},
        {u"Edit-//A//-Cut", false, nullptr, nullptr, 0},
        {u"", false, nullptr, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16>::length(c.text)));
        UsageProfile* record = UsageProfiler::parse(c.text);
        ASSERT_EQ(record != nullptr, c.kept);
        if (!record) continue;
        EXPECT_EQ(usageWide(record->category), c.category);
        EXPECT_EQ(usageWide(record->name), c.name);
        EXPECT_EQ(record->count, c.count);
        record->releaseRef();
    }
}

TEST(UsageProfilerTest, RestoreSkipsMalformedTextsAndAddsToTheList)
{
    CmLinkedList list;
    list.ownership = 1;
    list.append(new UsageProfile(u"Old", u"Kept", 1));
    auto* attributes = new FAttributes;
    attributes->addString(UsageProfiler::kProfilesKey, u"A///B///2");
    attributes->addString(UsageProfiler::kProfilesKey, u"///B///2");
    attributes->addString(UsageProfiler::kProfilesKey, u"C-//A//-D-//B//-5");
    UsageProfiler profiler(&list);
    EXPECT_TRUE(profiler.restoreAttributes(*attributes));
    attributes->releaseRef();
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(usageWide(static_cast<UsageProfile*>(list.at(1))->name), u"B");
    EXPECT_EQ(static_cast<UsageProfile*>(list.at(2))->count, 5);
}

TEST(UsageProfilerTest, StoringNeedsAnApplication)
{
    CmLinkedList list;
    UsageProfiler profiler(&list);
    auto* attributes = new FAttributes;
    ASSERT_EQ(UApplication::current(), nullptr);
    EXPECT_FALSE(profiler.storeAttributes(*attributes));
    attributes->releaseRef();
}

TEST(UsageProfilesTest, CountingAddsPerPairAndOnlyWhileProfiling)
{
    UsageProfiles profiles;
    profiles.countUsage(u"Edit", u"Cut", 3);
    EXPECT_EQ(profiles.getRecordCount(), 0) << "nothing is counted while profiling is off";
    profiles.setUsageProfiling(true);
    profiles.countUsage(u"Edit", u"Cut", 3);
    profiles.countUsage(u"Edit", u"Cut", 4);
    profiles.countUsage(u"Cut", u"Edit", 1);
    profiles.countUsage(u"Edit", u"Cut", 0);
    profiles.countUsage(u"Edit", u"Cut", -5);
    profiles.countUsage(nullptr, u"Cut", 2);
    profiles.countUsage(u"Edit", nullptr, 2);
    EXPECT_EQ(profiles.getRecordCount(), 2);
    EXPECT_EQ(profiles.getCount(u"Edit", u"Cut"), 7);
    EXPECT_EQ(profiles.getCount(u"Cut", u"Edit"), 1);
    EXPECT_EQ(profiles.getCount(u"edit", u"cut"), -1) << "names compare exactly";
}

TEST(UsageProfilesTest, AFullCounterStaysFull)
{
    UsageProfiles profiles;
    profiles.setUsageProfiling(true);
    const int32 top = std::numeric_limits<int32>::max();
    profiles.countUsage(u"A", u"B", top);
    profiles.countUsage(u"A", u"B", 1);
    EXPECT_EQ(profiles.getCount(u"A", u"B"), top);
    profiles.countUsage(u"A", u"B", top);
    EXPECT_EQ(profiles.getCount(u"A", u"B"), top);
    profiles.countUsage(u"A", u"C", top);
    EXPECT_EQ(profiles.getTotal(), 2 * static_cast<int64>(top)) << "the total is not 32-bit";
}

TEST(UsageProfilesTest, CountsFromManyThreadsAllArrive)
{
    UsageProfiles profiles;
    profiles.setUsageProfiling(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&profiles, t]
            {
                for (int i = 0; i < 500; ++i)
                    profiles.countUsage(u"Thread", t % 2 ? u"Odd" : u"Even", 1);
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(profiles.getCount(u"Thread", u"Odd"), 1000);
    EXPECT_EQ(profiles.getCount(u"Thread", u"Even"), 1000);
}

// The settings files below a temporary config home, with an application for
// the name and version, the alerts recorded and a recording "xdg-email" first
// on PATH.
class UsageProfileFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        realPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        environment.redirect(temp.path, {"XDG_CONFIG_HOME", "XDG_DATA_HOME"});
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        application = new UApplication(UApplication::kNoPlatform, u"Quivra");
        application->setVersion(u"1.2", u"345");
        usageAlerts.clear();
        previousPresenter = FAlertHost::setPresenter(&usageRecordAlert);
        UsageProfiles::setAddress(u"profiles@example.org");
    }
    void TearDown() override
    {
        FAlertHost::setPresenter(previousPresenter);
        delete application;
        if (files) files->releaseRef();
        environment.restore();
    }
    std::filesystem::path settingsFile(const char* name) const
    {
        return temp.get() / "XDG_CONFIG_HOME" / "Quivra" / name;
    }
    // A script that writes its arguments, one a line, into `mail.args`.
    void installRecordingMailer()
    {
        const std::filesystem::path bin = temp.get() / "bin";
        std::filesystem::create_directories(bin);
        const std::filesystem::path script = bin / "xdg-email";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                              << (temp.get() / "mail.part").string() << "\"\nmv \""
                              << (temp.get() / "mail.part").string() << "\" \""
                              << (temp.get() / "mail.args").string() << "\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        environment.set("PATH", (bin.string() + ":" + realPath).c_str());
    }
    std::vector<std::string> recordedMail() const
    {
        const std::filesystem::path file = temp.get() / "mail.args";
        for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    QuivraTesting::TempFolder temp;
    QuivraTesting::ScopedEnvironment environment;
    std::string realPath;
    FNFileSystem* files = nullptr;
    UApplication* application = nullptr;
    FAlertHost::Presenter previousPresenter = nullptr;
};

TEST_F(UsageProfileFileTest, SavedProfileReadsBackAndCarriesNameVersionAndTotal)
{
    UsageProfiles profiles;
    profiles.setUsageProfiling(true);
    profiles.countUsage(u"Edit", u"Cut", 5);
    profiles.countUsage(u"Edit", u"Paste", 2147483647);
    profiles.countUsage(u"File", u"Save", 1);
    ASSERT_TRUE(profiles.saveUsageProfile());
    ASSERT_TRUE(std::filesystem::exists(settingsFile("Usage Profile")));
    std::ifstream in(settingsFile("Usage Profile"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("UsageProfile"), std::string::npos);
    EXPECT_NE(text.str().find("Edit-//A//-Cut-//B//-5"), std::string::npos);
    EXPECT_NE(text.str().find("Quivra"), std::string::npos);
    EXPECT_NE(text.str().find("1.2"), std::string::npos);
    EXPECT_NE(text.str().find("2147483653"), std::string::npos) << "the 64-bit total";

    auto* attributes = new FAttributes;
    ASSERT_TRUE(FXmlArchive::loadAttributes(UsageProfiles::kFileName, UsageProfiles::kRootKey, *attributes));
    EXPECT_EQ(attributes->getInt64Value(UsageProfiler::kTotalKey), 2147483653LL);
    attributes->releaseRef();

    UsageProfiles restored;
    EXPECT_FALSE(restored.loadUsageProfile()) << "nothing is read while profiling is off";
    EXPECT_EQ(restored.getRecordCount(), 0);
    restored.setUsageProfiling(true);
    restored.countUsage(u"Other", u"One", 1);
    ASSERT_TRUE(restored.loadUsageProfile());
    EXPECT_EQ(restored.getRecordCount(), 4) << "records are added to what the list holds";
    EXPECT_EQ(restored.getCount(u"Edit", u"Paste"), 2147483647);
    EXPECT_EQ(restored.getCount(u"File", u"Save"), 1);
}

TEST_F(UsageProfileFileTest, MissingOrBrokenFileLeavesTheList)
{
    UsageProfiles profiles;
    profiles.setUsageProfiling(true);
    profiles.countUsage(u"A", u"B", 1);
    EXPECT_FALSE(profiles.loadUsageProfile());
    std::filesystem::create_directories(settingsFile("Usage Profile").parent_path());
    std::ofstream(settingsFile("Usage Profile")) << "<UsageProfile><list name=\"Profiles\"";
    EXPECT_FALSE(profiles.loadUsageProfile());
    EXPECT_EQ(profiles.getRecordCount(), 1);
    EXPECT_EQ(profiles.getCount(u"A", u"B"), 1);
}

TEST_F(UsageProfileFileTest, TooLittleIsRefusedWithTheAlertAndNothingSent)
{
    installRecordingMailer();
    struct Case
    {
        int records;
        int usesEach;
    };
    // Four records with 100 uses fail on the record count; five with 3 each on
    // the sum; the alert names 20 in both.
    for (const Case& c : {Case{4, 25}, Case{5, 3}, Case{0, 0}})
    {
        SCOPED_TRACE(c.records);
        usageAlerts.clear();
        UsageProfiles profiles;
        profiles.setUsageProfiling(true);
        for (int i = 0; i < c.records; ++i)
            profiles.countUsage(u"Cat", std::u16string(1, static_cast<char16>(u'a' + i)).c_str(), c.usesEach);
        EXPECT_EQ(profiles.sendUsageProfile(UsageProfiles::getAddress().text16(), u"Quivra"), 0);
        ASSERT_EQ(usageAlerts.size(), 1u);
        EXPECT_EQ(usageAlerts[0], u"Too few actions, yet (less than 20). Continue working with the program and try "
                                  u"again later.");
        EXPECT_EQ(profiles.getRecordCount(), c.records) << "the counts stay";
    }
    EXPECT_FALSE(std::filesystem::exists(settingsFile("Usage Profile")));
    EXPECT_FALSE(std::filesystem::exists(settingsFile("Sent Usage Profile")));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(temp.get() / "mail.args"));
}

TEST_F(UsageProfileFileTest, SendingRenamesTheFileAndMailsItAsAnAttachment)
{
    // The recording script stands in for the desktop's own mail program,
    // which must exist where the program runs.
    bool realTool = false;
    std::stringstream folders(realPath);
    for (std::string folder; std::getline(folders, folder, ':');)
        realTool = realTool || (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / "xdg-email"));
    EXPECT_TRUE(realTool) << "xdg-email (xdg-utils) is missing: run ./dev deps";
    installRecordingMailer();
    // An older sent file is replaced.
    std::filesystem::create_directories(settingsFile("Sent Usage Profile").parent_path());
    std::ofstream(settingsFile("Sent Usage Profile")) << "old";

    UsageProfiles profiles;
    profiles.setUsageProfiling(true);
    for (const char16* name : {u"Cut", u"Copy", u"Paste", u"Undo", u"Redo"})
        profiles.countUsage(u"Edit", name, 4);
    ASSERT_EQ(profiles.sendUsageProfile(u"profiles@example.org", u"Quivra"), 1);
    EXPECT_TRUE(usageAlerts.empty());
    EXPECT_EQ(profiles.getRecordCount(), 0) << "the list is emptied once sent";
    EXPECT_FALSE(std::filesystem::exists(settingsFile("Usage Profile")));
    ASSERT_TRUE(std::filesystem::exists(settingsFile("Sent Usage Profile")));
    std::ifstream in(settingsFile("Sent Usage Profile"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Edit-//A//-Redo-//B//-4"), std::string::npos);

    const std::vector<std::string> arguments = recordedMail();
    const std::vector<std::string> expected = {"--subject", "Quivra", "--attach",
                                               settingsFile("Sent Usage Profile").string(),
                                               "mailto:profiles@example.org"};
    EXPECT_EQ(arguments, expected);
}
