// Seeds of the editor layout harness: the stored state of an editor window
// over the harness's project as the window factory writes it (the parts'
// identifiers, "ParentID" for the part inside a part, a window
// attribute), and lists with the identifiers a layout of another project or
// an older state of this one holds: stale, foreign, repeated and missing.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "storage/xml/fxmlarchive.h"
#include "support/editorlayout.h"

namespace
{

using Fuzzing::EditorLayoutProject;
using Seeds::Bytes;

struct EditorLayoutEntry
{
    int64 eventID;
    int64 parentID;
};

// Writes the window state it is given, as an inline root "Window".
class EditorLayoutState : public CmObject
{
public:
    explicit EditorLayoutState(std::vector<EditorLayoutEntry> entries) : entries(std::move(entries)) {}
    bool storeAttributes(FAttributes& state) override
    {
        for (const EditorLayoutEntry& e : entries)
        {
            auto* entry = new FAttributes;
            if (e.eventID) entry->setInt64("EventID", e.eventID);
            if (e.parentID) entry->setInt64("ParentID", e.parentID);
            state.queueObject("ContextList", entry);
        }
        state.setInt("Minimized", 0);
        return true;
    }

private:
    std::vector<EditorLayoutEntry> entries;
};

Bytes editorLayoutSeed(std::vector<EditorLayoutEntry> entries)
{
    auto* state = new EditorLayoutState(std::move(entries));
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.addInlineRoot("Window", state);
        archive.write("WindowState");
    }
    state->releaseRef();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(editorlayout)
{
    using P = EditorLayoutProject;
    return {
        {"stored-editor", editorLayoutSeed({{P::kA, 0}, {P::kN, P::kA}, {P::kB, 0}})},
        {"locked-track-and-removed-part", editorLayoutSeed({{P::kX, 0}, {P::kRemoved, 0}, {P::kA, 0}})},
        {"foreign-and-misfit-parents",
         editorLayoutSeed({{9999, 0}, {P::kN, P::kB}, {P::kB, P::kFirstTrack}})},
        {"repeated-and-missing",
         editorLayoutSeed({{P::kA, 0}, {P::kA, 0}, {0, P::kA}, {P::kLockedTrack, 0}})},
        {"beyond-the-identifiers", editorLayoutSeed({{0x100000001LL, 0}, {-1, 0}, {P::kB, 0x7FFFFFFFLL}})},
    };
}
