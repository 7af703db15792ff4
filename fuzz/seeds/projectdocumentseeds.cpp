// Seeds of the project document harness: binary documents of class versions
// 0, 2 and 3 (the older ones as files of those versions hold them: version 0
// without the texts, version 2 with a window layout after them) and the
// "Project" object as an attribute list.
#include "seeds/seeds.h"

#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "gui/windows/uwindowmanager.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

using Seeds::Bytes;
using Seeds::Seed;

// Older documents are written under a class name as long as "Project",
// which the seed then carries in its place.
FClass gProjectDocumentV0("ProjekA", &GDocument::classRecord, nullptr, sizeof(PArrangement), 0);
// The name must keep the seven characters of "Project", since projectDocumentRenamed overwrites it
// in place. The last argument is the class version, here 2.
FClass gProjectDocumentV2("ProjekB", &GDocument::classRecord, nullptr, sizeof(PArrangement), 2);

class ProjectDocumentLegacy : public PArrangement
{
    CM_DECLARE_CLASS_IDENTITY(ProjectDocumentLegacy, PArrangement)

public:
    explicit ProjectDocumentLegacy(int32 version) : PArrangement(nullptr), version(version) {}
    // Version 0 selects the first record and any other number the second, so a further version
    // needs its own record and a branch here.
    FClass* classInfo() const override { return version == 0 ? &gProjectDocumentV0 : &gProjectDocumentV2; }
    // Root and setup come first in both versions, and version 0 ends there. Version 2 goes on with
    // three texts, a list of one window layout and a 32-bit zero. The first failed write ends the
    // method with false.
    bool writeBinary(FArchive& archive) override
    {
        if (!archive.writeObject(getRoot()) || !archive.writeObject(getSetup())) return false;
        if (version == 0) return true;
        // The texts follow the order author, company, title, with the same values that
        // projectDocumentFilled sets.
        for (const char8* text : {"Ann", "Works", "Demo"})
            if (!FString(text).writeBinary(archive)) return false;
        std::vector<UWindowLayout*> layouts{new UWindowLayout(u"Mixing", 0, 7)};
        // The result is kept in a variable so that the layout is released whether or not the
        // writing succeeded.
        const bool written =
            UWindowManager::writeLayoutList(archive, layouts) && archive.getStream()->writeInt32(0);
        layouts[0]->releaseRef();
        return written;
    }

private:
    int32 version;
};

// Takes over the caller's reference, so a new object can be passed directly and must not be used
// afterwards. The archive is destroyed before the object is released.
Bytes projectDocumentArchived(CmObject* object)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(object);
    }
    object->releaseRef();
    return Seeds::contentOf(stream);
}

// Works on its own copy of the bytes and changes the first match only; without a match they come
// back unchanged. The name passed in must have seven characters, because its length decides how
// much of "Project" is copied. Equal lengths leave the size and all later offsets as they were.
Bytes projectDocumentRenamed(Bytes bytes, const char* from)
{
    const std::string name(from);
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    if (at != bytes.end()) std::memcpy(&*at, "Project", name.size());
    return bytes;
}

// Returns the pointer it was given, so that the call can be nested inside projectDocumentArchived;
// ownership stays with the caller.
PArrangement* projectDocumentFilled(PArrangement* document)
{
    document->setAuthor(u"Ann");
    document->setCompany(u"Works");
    document->setDefaultTitle(u"Demo");
    document->getSetup()->sampleRate = 48000.0f;
    document->getSetup()->barOffset = 2;
    return document;
}

} // namespace

QUIVRA_SEEDS(projectdocument)
{
    std::vector<Seed> seeds;
    seeds.push_back(
        {"document-v3", projectDocumentArchived(projectDocumentFilled(new PArrangement(nullptr)))});
    seeds.push_back({"document-v3-empty-texts", projectDocumentArchived(new PArrangement(nullptr))});
    seeds.push_back({"document-v2", projectDocumentRenamed(
                                        projectDocumentArchived(new ProjectDocumentLegacy(2)), "ProjekB")});
    seeds.push_back({"document-v0", projectDocumentRenamed(
                                        projectDocumentArchived(new ProjectDocumentLegacy(0)), "ProjekA")});
    auto* list = new FAttributes;
    PArrangement* document = projectDocumentFilled(new PArrangement(nullptr));
    // The document can be released once its attributes are stored. The list is released by
    // projectDocumentArchived below, so there is no releaseRef for it here.
    document->storeAttributes(*list);
    document->releaseRef();
    seeds.push_back({"project-object", projectDocumentArchived(list)});
    return seeds;
}
