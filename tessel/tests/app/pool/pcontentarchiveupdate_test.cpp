// The next edition of a content library written from its folder by the Media
// menu's command: named after the archive with the new edition, beside it;
// a file of that name, an archive without an edition to follow and a file
// that is no archive are refused with what the alert says, and nothing is
// written or replaced.

#include "app/pool/pcontentarchiveupdate.h"

#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "gui/dialogs/ualert.h"
#include "gui/files/ufileselector.h"
#include "media/content/archiveinfo.h"
#include "media/content/contentpack.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Each test gets a fresh fixture and with it an empty temporary folder, so archives written by one
// test cannot collide with another's. "Drums" is both the folder packed and the folder the next
// edition is made from.
class ContentArchiveUpdateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        WzMedia::ContentPack::registerKinds();
        write("Drums/Kick.wav", "kick bytes");
    }
    std::string at(const std::string& name) const { return temp.at(name); }
    void write(const std::string& name, const std::string& bytes) const
    {
        // Creates the missing folders on the way, since opening an output stream does not. The
        // stream is a temporary, so the file is closed and complete when the next statement ends.
        std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
        std::ofstream(at(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    // The archive packed from "Drums" with that edition; the folder then
    // carries the next edition's description.
    void pack(const char* name, const char* edition)
    {
        // Each call rewrites the one description in "Drums", so after several calls the folder
        // carries the edition of the last one, whichever archive is updated later.
        FNPath folder = FNPath::fromNative(at("Drums"), FPath::kFolder);
        FNPath file = FNPath::fromNative(at(name), FPath::kFile);
        auto* archive = new WzMedia::ContentPack(&file);
        WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
        info->shortName.assign("Drums");
        info->longName.assign("Drum Kit");
        info->edition.assign(edition);
        archive->setArchiveInfo(info);
        ASSERT_TRUE(archive->packFolder(&folder, 1, nullptr, nullptr));
        ASSERT_TRUE(archive->close());
        archive->releaseRef();
        std::filesystem::create_directories(at("Drums/.veltraxon"));
        FNPath described = FNPath::fromNative(at("Drums/.veltraxon/archive.xml"), FPath::kFile);
        ASSERT_TRUE(info->saveToFile(described));
        // The info is still needed for the description after the archive has been released, so
        // this reference is given up last.
        info->releaseRef();
    }
    std::string update(const char* archive, std::u16string& problem)
    {
        return PContentArchiveUpdate::update(FNPath::fromNative(at(archive), FPath::kFile),
                                             FNPath::fromNative(at("Drums"), FPath::kFolder), problem);
    }

    QuivraTesting::TempFolder temp{"contentarchiveupdate"};
};

} // namespace

TEST_F(ContentArchiveUpdateTest, TheNextEditionIsNamedAfterTheArchiveBesideIt)
{
    // Going from 9 to 10 shows that the edition is counted as a number: raising the last character
    // alone would not give a second digit.
    pack("Kit.qebsound", "9");
    std::u16string problem;
    EXPECT_EQ(update("Kit.qebsound", problem), at("Kit 10.qebsound"));
    EXPECT_TRUE(problem.empty()) << utf8Of(Veltraxon::String(problem.c_str()));
    FNPath written = FNPath::fromNative(at("Kit 10.qebsound"), FPath::kFile);
    // Opens the written file again, so the edition is checked in the archive itself and not just
    // in its name.
    WzMedia::ContentPack* next = WzMedia::openContentPack(&written);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(utf8Of(next->getInfo().edition), "10");
    next->releaseRef();
}

TEST_F(ContentArchiveUpdateTest, WhatCannotBeWrittenIsRefusedAndNothingIsReplaced)
{
    // Edition 1 leads to "Drums 2.qebsound", the very name taken by the next line. The later pack
    // leaves edition 0 in the folder's description, yet this archive is still expected to fail on
    // the taken name, so the number has to come from the archive.
    pack("Drums.qebsound", "1");
    write("Drums 2.qebsound", "someone's file");
    write("Notes.txt", "no archive");
    pack("Zero.qebsound", "0");
    struct Case
    {
        const char* archive;
        const char* refusal;
    };
    for (const Case& each : {Case{"Drums.qebsound", "A file of the new edition's name is there already:"},
                             Case{"Notes.txt", "The file is no content archive."},
                             Case{"Zero.qebsound", "The archive has no edition to follow."},
                             Case{"Missing.qebsound", "The file is no content archive."}})
    {
        SCOPED_TRACE(each.archive);
        std::u16string problem;
        EXPECT_EQ(update(each.archive, problem), "");
        // Widens the text character by character, which is correct only while the refusals are
        // plain ASCII.
        const std::u16string refusal(each.refusal,
                                     each.refusal + std::char_traits<char>::length(each.refusal));
        // Only the start is compared, because a message may go on after the fixed words, as the
        // one ending in a colon suggests.
        EXPECT_EQ(problem.substr(0, refusal.size()), refusal);
    }
    // A refusal must also leave the disk alone: the file in the way keeps its bytes, and the names
    // that counting on from 0 or from nothing would give do not appear.
    EXPECT_EQ(QuivraTesting::readFile(at("Drums 2.qebsound")), "someone's file");
    EXPECT_FALSE(std::filesystem::exists(at("Zero 1.qebsound")));
    EXPECT_FALSE(std::filesystem::exists(at("Notes 1.txt")));
}

namespace
{

// The two dialogs' answers in turn, and the alerts shown.
std::vector<std::string> gArchiveUpdateChoices;
std::vector<std::string> gArchiveUpdateAlerts;

void answerArchiveUpdateDialog(const UFileSelector::Request& request, UFileSelector::Answer& answer)
{
    // With no choice left, the answer gets no path. Otherwise each dialog uses up one entry, so
    // the choices must be listed in the order the dialogs appear.
    if (gArchiveUpdateChoices.empty()) return;
    const FPath::Kind kind = request.kind == UFileSelector::kChooseFolder ? FPath::kFolder : FPath::kFile;
    answer.paths.add(new FNPath(FNPath::fromNative(gArchiveUpdateChoices.front(), kind)));
    gArchiveUpdateChoices.erase(gArchiveUpdateChoices.begin());
}

int32 answerArchiveUpdateAlert(const UAlert::Request& request)
{
    // A request without text is recorded as an empty alert, so it still counts in the comparison.
    gArchiveUpdateAlerts.push_back(utf8Of(Veltraxon::String(request.text ? request.text : u"")));
    return 1;
}

} // namespace

// The command as the Media menu runs it: the archive chosen, then the folder;
// the alert tells where the next edition went, or why none was written.
TEST_F(ContentArchiveUpdateTest, TheCommandsAlertTellsWhereTheEditionWentOrWhyNoneWasWritten)
{
    pack("Kit.qebsound", "9");
    write("Notes.txt", "no archive");
    // Both setters return what was installed before; the end of the test puts it back, so later
    // tests in the process do not get these answers.
    const UFileSelector::Runner runnerBefore = UFileSelector::setRunner(answerArchiveUpdateDialog);
    const UAlert::Presenter presenterBefore = UAlert::setPresenter(answerArchiveUpdateAlert);
    const struct
    {
        const char* archive;
        std::string alert;
    } cases[] = {{"Notes.txt", "The file is no content archive."},
                 {"Kit.qebsound", "The next edition was written as\n" + at("Kit 10.qebsound")}};
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.archive);
        gArchiveUpdateChoices = {at(each.archive), at("Drums")};
        gArchiveUpdateAlerts.clear();
        PContentArchiveUpdate::run();
        // This holds for "Notes.txt" too: the folder is asked for even when the chosen file turns
        // out to be no archive.
        EXPECT_TRUE(gArchiveUpdateChoices.empty()) << "both dialogs were asked";
        // Comparing the whole list also checks that exactly one alert was shown for each run.
        EXPECT_EQ(gArchiveUpdateAlerts, std::vector<std::string>{each.alert});
    }
    UAlert::setPresenter(presenterBefore);
    UFileSelector::setRunner(runnerBefore);
}
