// An editor window's stored state in a window layout ("ContextList" entries
// with "EventID" and "ParentID", then the window's own attributes) read back
// over a fixture project, as the window factory of the editors does when a
// layout is applied: missing, stale, foreign and repeated identifiers. Every
// context read must lie on an open track of the project and name an event
// still in it, and the factory never reopens a window from it.
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "editors/controllers/mwindowfactory.h"
#include "gui/views/uwindow.h"
#include "storage/xml/fxmlarchive.h"
#include "support/editorlayout.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <cstdlib>

namespace
{

// Reads the stored window state it is restored from.
class EditorLayoutReader : public CmObject
{
public:
    explicit EditorLayoutReader(Fuzzing::EditorLayoutProject& project) : project(project) {}
    bool restoreAttributes(FAttributes& state) override
    {
        CmArray contexts;
        contexts.ownership = 1;
        UWindow* parent = nullptr;
        if (!MWindowFactory::restoreContextList(state, project.root, contexts, parent)) std::abort();
        if (contexts.count() > state.getListCount("ContextList")) std::abort();
        for (int32 i = 0; i < contexts.count(); ++i)
        {
            auto* context = static_cast<MEditContext*>(contexts.at(i));
            MEvent* owner = context->getOwner();
            if (!owner || owner == project.removed || !owner->getParentNode()) std::abort();
            if (context->getTrack() && context->getTrack()->isLocked()) std::abort();
        }
        contexts.removeAll();
        state.rewindLists();
        // Made once: the window manager keeps it.
        static MTimeWindowFactory* factory = new MTimeWindowFactory("MMidiEditController");
        if (factory->openWindow(&state, project.root)) std::abort();
        return true;
    }

private:
    Fuzzing::EditorLayoutProject& project;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    FXmlArchive archive(&stream, false);
    if (!archive.read("WindowState")) return 0;
    Fuzzing::EditorLayoutProject project;
    auto* reader = new EditorLayoutReader(project);
    archive.restoreInlineRoot("Window", reader);
    reader->releaseRef();
    return 0;
}
