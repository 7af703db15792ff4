// A content library's next edition written from its folder in the running
// program, under openbox on a server of the suite's own, as a user writes it:
// Media > Update Content Archive from Folder... asks for the library's
// archive, then for the folder of its next edition; the program writes the
// new archive beside the old one, named with the new edition, and says so.
// The archive and the folder are our own test files; the new archive is
// opened and read back here.

#include "tessel/tests/app/projectwindow/windowfit.h"

#include "base/files/fnpath.h"
#include "base/streams/fstream.h"
#include "base/strings/utf8text.h"
#include "media/content/archiveinfo.h"
#include "media/content/contentpack.h"
#include "storage/archives/fvfilesystem.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace ContentArchiveProgramTest
{

using QuivraTesting::runWithDisplay;
using WindowFitTesting::RecordLine;

constexpr const char* kProject = "Untitled";
constexpr const char* kArchiveDialog = "Choose the Content Archive to Update";
constexpr const char* kFolderDialog = "Choose the Folder of Its Next Edition";

class ContentArchiveUnderOpenbox : public WindowFitTesting::UnderOpenbox<QuivraTesting::ProgramOnDisplay>
{
protected:
    ContentArchiveUnderOpenbox() : UnderOpenbox("contentarchiveprogram") {}

    std::string home() const { return temp.at("home"); }
    static void write(const std::string& file, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    static WzMedia::ArchiveInfo* description(const char* edition, const char* longName)
    {
        WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
        info->shortName.assign("Drums");
        info->longName.assign(longName);
        info->edition.assign(edition);
        return info;
    }
    // "Drums.qebsound" of edition 1 in the home folder, packed from the
    // folder "Drums" beside it, which then gets a new file and the
    // description of its next edition.
    ::testing::AssertionResult writeLibrary()
    {
        WzMedia::ContentPack::registerKinds();
        write(home() + "/Drums/Kick.wav", "kick bytes");
        write(home() + "/Drums/Loops/Groove.mid", "groove");
        FNPath folder = FNPath::fromNative(home() + "/Drums", FPath::kFolder);
        FNPath file = FNPath::fromNative(home() + "/Drums.qebsound", FPath::kFile);
        auto* pack = new WzMedia::ContentPack(&file);
        WzMedia::ArchiveInfo* first = description("1", "Drums");
        pack->setArchiveInfo(first);
        first->releaseRef();
        const bool packed = pack->packFolder(&folder, 1, nullptr, nullptr) && pack->close();
        pack->releaseRef();
        if (!packed) return ::testing::AssertionFailure() << "the first edition was not packed";
        write(home() + "/Drums/Snare.wav", "snare bytes");
        std::filesystem::create_directories(home() + "/Drums/.veltraxon");
        WzMedia::ArchiveInfo* next = description("1", "Drums, second edition");
        FNPath described = FNPath::fromNative(home() + "/Drums/.veltraxon/archive.xml", FPath::kFile);
        const bool saved = next->saveToFile(described);
        next->releaseRef();
        if (!saved) return ::testing::AssertionFailure() << "the next edition's description was not written";
        return ::testing::AssertionSuccess();
    }
    // The row of a name in the home folder as the file dialog lists it:
    // folders first, then by name; hidden names left out.
    int rowOf(const std::string& name, bool foldersOnly)
    {
        std::vector<std::pair<bool, std::string>> entries;
        for (const auto& item : std::filesystem::directory_iterator(home()))
        {
            const std::string each = item.path().filename().string();
            const bool folder = item.is_directory() && item.path().extension() != ".qebsound";
            if (each.empty() || each[0] == '.' || (foldersOnly && !folder)) continue;
            entries.emplace_back(!folder, each);
        }
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b)
                  {
                      if (a.first != b.first) return a.first < b.first;
                      return strcasecmp(a.second.c_str(), b.second.c_str()) < 0;
                  });
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].second == name) return static_cast<int>(i);
        return -1;
    }
    // In a file dialog (starting in the home folder): a click on the row of
    // the name, then on OK.
    ::testing::AssertionResult pick(const std::string& title, const std::string& name, bool foldersOnly)
    {
        const std::string dialog = findWindow(title);
        if (dialog.empty()) return ::testing::AssertionFailure() << "no dialog \"" << title << "\"";
        RecordLine drawn;
        if (!waitForLine("window", title, "", drawn))
            return ::testing::AssertionFailure() << title << " never drew";
        if (!waitForText(title, home()))
            return ::testing::AssertionFailure() << title << " does not show the home";
        Platform::Image shown;
        settledShot(dialog, shown);
        const int row = rowOf(name, foldersOnly);
        if (row < 0) return ::testing::AssertionFailure() << name << " is not in the home folder";
        if (!WindowFitTesting::clickInWindow(display(), dialog, kFirstRowX, kFirstRowY + row * kRowHeight))
            return ::testing::AssertionFailure() << "the click on the row was not sent";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        RecordLine ok;
        if (!WindowFitTesting::lastLine(recordPath(), "view", title, "OK", ok))
            return ::testing::AssertionFailure() << title << " has no OK";
        if (!WindowFitTesting::clickInWindow(display(), dialog, ok.box.centreX(), ok.box.centreY()))
            return ::testing::AssertionFailure() << "the click on OK was not sent";
        if (!waitUntilGone(title)) return ::testing::AssertionFailure() << "OK left " << title << " open";
        return ::testing::AssertionSuccess();
    }
    bool waitForText(const std::string& window, const std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            std::ifstream in(recordPath());
            for (std::string line; std::getline(in, line);)
                if (line == "text\t" + window + "\t" + text) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // A member's bytes in the archive; empty when it has none.
    static std::string member(WzMedia::ContentPack& pack, const char* path)
    {
        const std::u16string wide(path, path + std::strlen(path));
        FPath entry(wide.c_str(), FPath::kFile);
        FStream* stream = pack.openFile(&entry, 5, nullptr);
        if (!stream) return {};
        std::string out;
        char block[4096];
        for (int64 count; (count = stream->readRaw(block, sizeof(block))) > 0;)
            out.append(block, static_cast<std::size_t>(count));
        pack.closeFile(stream);
        return out;
    }

    // The first row of a file dialog's list, below its path line.
    static constexpr int kFirstRowX = 60;
    static constexpr int kFirstRowY = 49;
    static constexpr int kRowHeight = 18;
};

TEST_F(ContentArchiveUnderOpenbox, TheNextEditionIsWrittenFromTheFolderBesideTheArchive)
{
    ASSERT_TRUE(writeLibrary());
    start();
    const std::string window = findWindow(kProject);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settledShot(window, started));
    ASSERT_TRUE(chooseMenuEntry(window, kProject, "Media", "Update Content Archive from Folder..."));
    ASSERT_TRUE(pick(kArchiveDialog, "Drums.qebsound", false));
    ASSERT_TRUE(pick(kFolderDialog, "Drums", true));

    const std::string alert = findNamelessWindow();
    ASSERT_FALSE(alert.empty()) << "the program said nothing";
    const std::string written = home() + "/Drums 2.qebsound";
    EXPECT_TRUE(waitForText("", written)) << "the alert does not name the new archive";
    ASSERT_TRUE(std::filesystem::exists(written)) << "no next edition beside the archive";
    ASSERT_TRUE(keyTo(alert, "Return"));

    FNPath file = FNPath::fromNative(written, FPath::kFile);
    WzMedia::ContentPack* next = WzMedia::openContentPack(&file);
    ASSERT_NE(next, nullptr) << "the next edition does not open";
    EXPECT_EQ(utf8Of(next->getInfo().edition), "2");
    EXPECT_EQ(utf8Of(next->getInfo().longName), "Drums, second edition");
    EXPECT_EQ(member(*next, "/Kick.wav"), "kick bytes");
    EXPECT_EQ(member(*next, "/Loops/Groove.mid"), "groove");
    EXPECT_EQ(member(*next, "/Snare.wav"), "snare bytes") << "the file added to the folder";
    next->releaseRef();
    // The first edition stays as it was.
    FNPath old = FNPath::fromNative(home() + "/Drums.qebsound", FPath::kFile);
    WzMedia::ContentPack* first = WzMedia::openContentPack(&old);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(utf8Of(first->getInfo().edition), "1");
    EXPECT_EQ(member(*first, "/Snare.wav"), "");
    first->releaseRef();

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0) << QuivraTesting::readFile(errorPath());
}

} // namespace ContentArchiveProgramTest
