// The project document: a binary "Project" read into a document, or an
// attribute list restored as the "Project" object; a document that was read
// is asked what the program asks of one and written again in both forms.
#include "app/project/parrangement.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "support/attributes.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{

void projectDocumentExercise(PArrangement& document)
{
    if (!document.isValid()) return;
    FNPath path;
    document.getDocumentPath(path);
    document.getSampleRate();
    document.isModified();
    FAttributes stored;
    document.storeAttributes(stored);
    FMemoryStream out;
    FNewArchive writer(&out, true);
    writer.writeObject(&document);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    FNewArchive archive(&stream, false);
    CmObject* object = archive.readObject(nullptr, false);
    if (!object) return 0;
    if (object->isA("PArrangement"))
        projectDocumentExercise(*static_cast<PArrangement*>(object));
    else if (object->isA("FAttributes"))
    {
        auto* list = static_cast<FAttributes*>(object);
        Fuzzing::touchAll(*list);
        auto* document = new PArrangement;
        if (document->restoreAttributes(*list)) projectDocumentExercise(*document);
        document->releaseRef();
    }
    object->releaseRef();
    return 0;
}
