/*
 * Lets a test run a media list command and see what it did to its host and to a real database. The
 * fixture's loop makes a sound file, inserts it as a ListCmdStored, waits for the writer and
 * selects the DatabaseMedium it finds in the ListCmdHost; run then wraps a command in an action
 * message and passes it with that host to MediaListCommands::notify. What is scheduled for commit
 * goes through listCmdSchedule into listCmdBase, so SetUp sets that pointer before installing the
 * function, and storedText waits for the writer before it reads.
 */
#pragma once
// What the media list commands' tests share: the list controller as the
// commands see it (recording what they ask of it), media stored in a real
// media database in the test's folder over sox-made loop files, and the
// commit scheduler's seam writing what it is handed into that database.

#include "media/browser/medialistcommands.h"

#include "media/commit/commitscheduler.h"
#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/lists/medialistimp.h"

#include "attributes/attributetesting.h"
#include "audio/media/mediacommit.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/actions/gaction.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "database/databasetesting.h"
#include "files/formats/formattesting.h"
#include "gui/controller/ucontroller.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/windows/uclipboard.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ListCommandsTesting
{

using namespace WzMedia;

// 705600 frames at 44100 Hz last 16 seconds; with the default 8 beats that is a tempo of 30.
inline constexpr int64 kListCmdFrames = 705600;

// What the controller is asked by the commands.
class ListCmdHost final : public IMediaListCommandHost
{
public:
    ListCmdHost() : selection(new ListMedium) {}
    ~ListCmdHost() { selection->releaseRef(); }
    // A copy would release the same selection twice.
    ListCmdHost(const ListCmdHost&) = delete;
    ListCmdHost& operator=(const ListCmdHost&) = delete;

    ListMedium* getSelection() override { return selection; }
    void dropSelection() override
    {
        // The old list is replaced, not emptied, so whoever holds a reference of its own keeps its
        // media. A pointer from getSelection without one must not be used after this.
        ++drops;
        selection->releaseRef();
        selection = new ListMedium;
    }
    void selectAllRows() override { ++selectAlls; }
    void moveSelection(int32 step) override { moves.push_back(step); }
    int32 getRowHeight() override { return rowHeight; }
    void announce(int32 code) override { announced.push_back(code); }
    void announceCommand(const char8* category, const char8* name) override
    {
        commands.push_back(std::string(category) + "/" + name);
    }
    void setListChanged() override { ++listChanges; }

    void select(IMedium* medium) { ASSERT_GE(selection->addMedium(medium), 0); }

    ListMedium* selection;
    int32 drops = 0;
    int32 selectAlls = 0;
    std::vector<int32> moves;
    int32 rowHeight = 16;
    std::vector<int32> announced;
    std::vector<std::string> commands;
    int32 listChanges = 0;
};

// A medium to store: a set with the file's path and name.
class ListCmdStored : public IMedium, public CmObject
{
public:
    explicit ListCmdStored(const std::string& path)
    {
        info.setAttribute(
            "FilePath",
            Variant(static_cast<Veltraxon::FUnknown*>(new FNPath(FNPath::fromNative(path, FPath::kFile)))),
            0);
        // "/tmp/loops/first.wav" gives "first.wav". A path without a slash is taken whole, as npos
        // + 1 wraps to 0.
        const std::string leaf = path.substr(path.rfind('/') + 1);
        info.setAttribute("FileName", Variant(leaf.c_str()), 0);
    }
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, IMedium::iid))
        {
            addRef();
            *obj = static_cast<IMedium*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Both bases declare the counting; forwarding puts references taken through IMedium and
    // through CmObject into one count.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    IAttributes* getInfo() override { return &info; }
    bool saveInfo() override { return false; }
    bool setChunkEnabled(const char*, bool) override { return false; }
    bool canWrite() override { return false; }
    bool isAvailable() override { return true; }

    PAttributes info;
};

// The loop's attributes; a negative value leaves the attribute out.
struct ListCmdLoop
{
    int64 beats = 8;
    double sampleRate = 44100;
    int64 frames = kListCmdFrames;
    // Close to the 30 that beats, rate and frames work out to, but not equal, so a tempo check has
    // something to ask about.
    double tempo = 30.1;
};

// The commit scheduler stands in: what it is handed goes to the test's
// database at once. As the scheduler does, the writer gets a copy of each
// set, since the test goes on changing the media meanwhile.
inline MediaBase* listCmdBase = nullptr;
// The pointers are noted without a reference: good for comparing which item was handed over, not
// for use after its release.
inline std::vector<Veltraxon::FUnknown*> listCmdScheduled;

inline void listCmdWrite(IMedium* medium)
{
    auto* set = dynamic_cast<PAttributes*>(medium ? medium->getInfo() : nullptr);
    if (!set) return;
    // Each release below gives back only the reference made here, after the next holder has taken
    // its own: the medium holds the snapshot, and the writer holds the medium for as long as it
    // needs it.
    auto* snapshot = new PAttributes(*set);
    auto* copy = new PMedium(static_cast<IAttributes*>(snapshot));
    snapshot->release();
    listCmdBase->update(copy, false);
    copy->release();
}

inline void listCmdSchedule(Veltraxon::FUnknown* item)
{
    // A list is recorded as one item, but written medium by medium.
    listCmdScheduled.push_back(item);
    if (auto* list = dynamic_cast<ListMedium*>(item))
    {
        for (int32 i = 0; i < list->count(); ++i)
            listCmdWrite(list->getMedium(i));
        return;
    }
    listCmdWrite(dynamic_cast<IMedium*>(item));
}

// The program's scheduler again.
inline void listCmdDefaultSchedule(Veltraxon::FUnknown* item)
{
    if (CommitScheduler* scheduler = getCommitScheduler()) scheduler->schedule(item);
}

class ListCommandsFixture : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        // files stays null when a file system exists already, and TearDown then leaves that one
        // alone.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        createMediaResultLimit();
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<MediaBase>(&where);
        listCmdBase = base.get();
        std::filesystem::create_directories(folder.at("loops"));
        listCmdScheduled.clear();
        MediaCommit::setScheduler(&listCmdSchedule);
    }
    void TearDown() override
    {
        // Commits are pointed away from the test's database before it goes. The stored media and
        // the host, whose selection holds media too, are released while the database still exists.
        MediaCommit::setScheduler(&listCmdDefaultSchedule);
        UCommonDialog::setTextRunner(nullptr);
        UController::instance().setModifiers(0);
        UClipboard::getInstance()->dropItems();
        for (DatabaseMedium* medium : stored)
            medium->releaseRef();
        host.reset();
        base.reset();
        listCmdBase = nullptr;
        releaseMediaResultLimit();
        if (files) files->releaseRef();
        StandardRegistry::TearDown();
    }

    // A silent loop of `frames` frames at 44100 Hz made by sox.
    std::string makeLoopFile(const std::string& name, int64 frames = kListCmdFrames)
    {
        const std::string path = folder.at("loops/" + name);
        if (!FormatTesting::haveTool("/usr/bin/sox", "sox")) return path;
        // A null input trimmed to "705600s", where s counts samples, yields silence of the exact
        // length.
        const FormatTesting::RunResult made =
            FormatTesting::run({"/usr/bin/sox", "-n", "-r", "44100", "-c", "1", "-b", "16", path, "trim", "0",
                                std::to_string(frames) + "s"},
                               folder.path);
        EXPECT_EQ(made.status, 0) << made.err;
        return path;
    }
    // The database's medium of a new loop file with these attributes,
    // selected in the host.
    DatabaseMedium* loop(const std::string& name, const ListCmdLoop& facts = {}, bool select = true)
    {
        // The file gets a real length even where the attribute is to be 0 or left out: frames of
        // -1 still makes a file of 705600 frames.
        const std::string path = makeLoopFile(name, facts.frames > 0 ? facts.frames : kListCmdFrames);
        auto* medium = new ListCmdStored(path);
        if (facts.beats >= 0) medium->info.setAttribute("MusicalBeats", Variant(facts.beats), 0);
        if (facts.sampleRate >= 0) medium->info.setAttribute("AudioSampleRate", Variant(facts.sampleRate), 0);
        if (facts.frames >= 0) medium->info.setAttribute("MediaFrameCount", Variant(facts.frames), 0);
        if (facts.tempo >= 0) medium->info.setAttribute("MusicalTempo", Variant(facts.tempo), 0);
        return store(medium, select);
    }
    DatabaseMedium* store(ListCmdStored* medium, bool select = true)
    {
        // store takes over the caller's reference. The path is copied out before the medium is
        // released, because it belongs to the medium's attributes. The insertion runs in the
        // background, so the lookup has to wait for the writer.
        base->insert(medium, false);
        FNPath path(*static_cast<FNPath*>(getMediumFilePath(medium)));
        medium->release();
        EXPECT_TRUE(base->getWriter()->waitIdle(120000));
        DatabaseMedium* found = base->findMedium(path);
        EXPECT_NE(found, nullptr);
        if (!found) return nullptr;
        // The reference from findMedium is kept here and released in TearDown, so tests use the
        // result without counting.
        stored.push_back(found);
        if (select) host->select(found);
        return found;
    }
    // What the database holds for the medium now.
    std::string storedText(DatabaseMedium* medium, const char* id)
    {
        EXPECT_TRUE(base->getWriter()->waitIdle(120000));
        // A fresh lookup by path, as the medium passed in may hold values that were never written.
        DatabaseMedium* now = base->findMedium(*medium->getPath());
        if (!now) return "<no row>";
        const std::string text = AttributeTesting::textOf(*now->getInfo(), id);
        now->releaseRef();
        return text;
    }
    static double tempoOf(IMedium* medium)
    {
        Variant value;
        // -1 stands for a missing tempo and for one that is no float.
        if (medium->getInfo()->getAttribute("MusicalTempo", value) != 0 || value.getKind() != Variant::kFloat)
            return -1;
        return value.floatValue;
    }
    static std::string fullPathOf(IMedium* medium)
    {
        Veltraxon::String text;
        getMediumFilePath(medium)->getFullPath(text);
        return utf8Of(text);
    }
    int32 run(const char8* category, const char8* name, bool asking = false)
    {
        // "CanInterpret" asks whether the command could run, "Interpret" runs it. Either way the
        // answer is what notify returned.
        FMessage message(asking ? "CanInterpret" : "Interpret");
        auto* action = new GAction(category, name);
        message.setObject("Action", action, 0);
        const int32 answer = MediaListCommands::notify(*host, message);
        action->releaseRef();
        return answer;
    }

    // The folder comes first because the two members after it are built from paths in it.
    QuivraTesting::TempFolder folder{"medialistcommands"};
    QuivraTesting::ScopedXdgFolders xdg{folder.at("xdg")};
    DatabaseTesting::TestVolumes volumes{folder.at("sys")};
    FNFileSystem* files = nullptr;
    std::unique_ptr<MediaBase> base;
    std::unique_ptr<ListCmdHost> host = std::make_unique<ListCmdHost>();
    std::vector<DatabaseMedium*> stored;
};

} // namespace ListCommandsTesting
