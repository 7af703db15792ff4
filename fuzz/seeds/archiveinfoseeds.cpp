// Seeds of the content library harnesses: a library's default description
// with names beyond ASCII, one with nothing set, and content packs.
#include "seeds/seeds.h"

#include "media/content/archiveinfo.h"
#include "media/content/content.h"
#include "media/content/contentmanager.h"
#include "media/content/contentpack.h"

#include "base/archive/fattributes.h"
#include "storage/xml/fxmlarchive.h"

#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "support/fuzzing.h"

#include <filesystem>
#include <fstream>

namespace
{
Seeds::Bytes archiveInfoSeedOf(WzMedia::ArchiveInfo& info)
{
    FMemoryStream stream;
    info.saveToStream(&stream);
    return Seeds::contentOf(stream);
}
} // namespace

QUIVRA_SEEDS(archiveinfo)
{
    std::vector<Seeds::Seed> seeds;
    WzMedia::ArchiveInfo* library = WzMedia::ArchiveInfo::createDefault();
    library->shortName.assign(u"Gr\u00fcne Grooves");
    library->longName.assign(u"Gr\u00fcne Grooves f\u00fcr Schlagzeug");
    library->longFamilyName.assign("Grooves");
    seeds.push_back({"library", archiveInfoSeedOf(*library)});
    library->releaseRef();
    WzMedia::ArchiveInfo empty;
    seeds.push_back({"empty", archiveInfoSeedOf(empty)});
    return seeds;
}

// The content manager's settings file as the manager writes it (a library,
// user content with the active folder, content folders) and an older one
// with the lists of the older program; the folders are ones every machine
// has, since folders no longer on disk are not read.
QUIVRA_SEEDS(contentmanager)
{
    std::vector<Seeds::Seed> seeds;
    static Fuzzing::ScratchFolder folder;
    auto folderAt = [](const std::string& native)
    { return new FNPath(FNPath::fromNative(native, FPath::kFolder)); };
    for (bool older : {false, true})
    {
        auto* list = new FAttributes;
        auto* library = new WzMedia::Content(FNPath::fromNative(folder.path + "/kit.qebsound", FPath::kFile));
        library->identifierText = "00112233445566778899AABBCCDDEEFF";
        library->protocol = older ? "tonvale" : "qebsound";
        library->name = u"Gr\u00fcne Grooves";
        library->edition = 3;
        list->addListObject(older ? "Tonvale Libraries" : "QEB Sound Libraries", library, true);
        list->addListObject(older ? "Tonvale User Content" : "QEB Sound User Content", folderAt("/tmp"),
                            true);
        list->addListObject(older ? "Tonvale Content Folders" : "QEB Sound Content Folders", folderAt("/usr"),
                            true);
        list->setObject("Active User Content", folderAt("/tmp"), 1);
        FMemoryStream stream;
        {
            FXmlArchive archive(&stream, true);
            archive.writeDocument(WzMedia::ContentManager::kSettingsRoot, *list);
        }
        list->releaseRef();
        seeds.push_back({older ? "older" : "settings", Seeds::contentOf(stream)});
    }
    return seeds;
}

// Content packs as the library writer makes them: a plain and a compressed
// one, each with hidden members beside the visible ones.
QUIVRA_SEEDS(contentpack)
{
    std::vector<Seeds::Seed> seeds;
    static Fuzzing::ScratchFolder folder;
    const std::string source = folder.path + "/library";
    std::filesystem::create_directories(source + "/Loops");
    std::ofstream(source + "/Kick.wav") << std::string(200, 'k');
    std::ofstream(source + "/.hidden") << "hidden";
    std::ofstream(source + "/Loops/Groove.mid") << "groove groove groove";
    for (int16 options : {1, 1 | 2})
    {
        const std::string file = folder.path + "/library" + std::to_string(options) + ".qebsound";
        auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
        auto* folderPath = new FNPath(FNPath::fromNative(source, FPath::kFolder));
        auto* pack = new WzMedia::ContentPack(path);
        WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
        info->shortName.assign("Kit");
        info->longName.assign(u"Gr\u00fcne Grooves");
        pack->setArchiveInfo(info);
        info->releaseRef();
        pack->packFolder(folderPath, options, nullptr, nullptr);
        pack->close();
        pack->releaseRef();
        folderPath->releaseRef();
        path->releaseRef();
        std::ifstream in(file, std::ios::binary);
        seeds.push_back(
            {options & 2 ? "compressed" : "plain",
             Seeds::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }
    return seeds;
}

// Library scripts: the rows a library brings, the statements a script must
// never get to run, and scripts past the bounds (rows doubled 28 times,
// values of 900 MB, functions whose one call no time limit ends).
QUIVRA_SEEDS(libraryimport)
{
    const std::string library = "qebsound://00112233445566778899AABBCCDDEEFF";
    std::string doubling =
        "INSERT INTO media (url, depth, FileName) VALUES ('" + library + "/Kick.wav', 2, 'Kick')\n";
    for (int i = 0; i < 28; ++i)
        doubling += "INSERT INTO media (url, depth, FileName) SELECT url || '-' || hex(randomblob(4)), depth, "
                    "FileName FROM media\n";
    return {
        {"rows",
         Seeds::bytesOf("INSERT INTO media (url, depth, FileName) VALUES ('" + library +
                        "/Kick.wav', 2, 'Kick');\nINSERT INTO media (url, depth, FileName) VALUES ('" +
                        library + "/Loops/Groove.mid', 3, 'Groove');\n")},
        {"outside",
         Seeds::bytesOf("INSERT INTO media (url, depth) VALUES ('file:///music/planted.wav', 1)\n"
                        "DELETE FROM media\nDROP TABLE media\nATTACH DATABASE 'x.db' AS x\n"
                        "PRAGMA writable_schema = 1\nINSERT OR REPLACE INTO media (id, url) VALUES (1, '" +
                        library + "/over.wav')\n")},
        {"doubling", Seeds::bytesOf(doubling)},
        {"values",
         Seeds::bytesOf("INSERT INTO media (url, depth, FileName) VALUES ('" + library +
                        "/a.wav', 2, zeroblob(900000000))\nINSERT INTO media (url, depth, FileName) VALUES ('" +
                        library + "/b.wav', 2, randomblob(900000000))\nINSERT INTO media (url, depth, FileName) "
                        "VALUES ('" + library + "/c.wav', 2, printf('%.*c', 900000000, 'x'))\n")},
        {"functions",
         Seeds::bytesOf("INSERT INTO media (url, depth, FileName) VALUES ('" + library +
                        "/a.wav', 2, upper(substr('kick', 1, 2)) || hex(3))\nINSERT INTO media (url, depth, "
                        "FileName) SELECT url || '-', depth, trim(FileName, 'k') FROM media\n")},
    };
}
