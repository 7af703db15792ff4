// Seeds of the preset harnesses, written by the preset lists and the pool: the
// legacy binary pool, a preset file of a folder-backed list, the pool file and
// an own-file list file.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "gui/presets/fpresetpool.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

// Returns a list with the reference from new, which the caller must release. The presets mix both
// values of the last flag, and one name has a letter outside ASCII.
FPresetList* sampleList(const char16* name, bool withSubList)
{
    auto* list = new FPresetList(name);
    list->addPreset(new CmString("factory"), u"Factory", false);
    list->addPreset(new CmString("steep"), u"Steep", true);
    list->addPreset(new CmString("fl\u00e4ch"), u"Fl\u00e4ch", true);
    if (withSubList) list->addSubList(u"Sub")->addPreset(new CmString("inner"), u"Inner", true);
    return list;
}

// The legacy file: a container record of lists in the binary object archive.
Seeds::Bytes legacyPool(int32 lists)
{
    FMemoryStream stream;
    {
        // The inner scope destroys the archive before contentOf reads the stream, so nothing the
        // archive still holds back can be missed.
        FNewArchive archive(&stream, true);
        // The 16-bit 1 and the count go straight to the stream, ahead of any object. legacyPool(2)
        // gives 1, 2, then the lists Curves and Grooves; legacyPool(0) gives these six bytes
        // alone.
        stream.writeInt16u(1);
        stream.writeInt32(lists);
        for (int32 i = 0; i < lists; ++i)
        {
            // Index 0 is named Curves and every later index Grooves, so a count above two would
            // repeat the second name.
            FPresetList* list = sampleList(i == 0 ? u"Curves" : u"Grooves", false);
            archive.writeObject(list, true);
            list->releaseRef();
        }
    }
    return Seeds::contentOf(stream);
}

Seeds::Bytes presetFile()
{
    FMemoryStream stream;
    FAttributes document;
    document.setInt("Can Modify", 1);
    auto* object = new CmString("a curve");
    // The preset's content goes in as an object entry beside the integer flag, and writeDocument
    // then writes the whole attribute list under the one name.
    document.setObject("Preset", object, 1);
    FXmlArchive archive(&stream, true);
    archive.writeDocument("My_CurvesPreset", document);
    return Seeds::contentOf(stream);
}

Seeds::Bytes poolFile()
{
    FPresetPool pool;
    // The pool was only just made, so kCreate is needed for findList to have a list to return; the
    // result is used without a null check.
    FPresetList* curves = pool.findList(u"Curves", FPresetPool::kCreate);
    curves->addPreset(new CmString("mine"), u"Mine", true);
    curves->addSubList(u"Sub")->addPreset(new CmString("inner"), u"Inner", true);
    // This list holds nothing but a preset whose flag is false, in contrast to Curves, where both
    // presets pass true.
    pool.findList(u"Factory only", FPresetPool::kCreate)->addPreset(new CmString("f"), u"Fixed", false);
    FMemoryStream stream;
    FXmlArchive archive(&stream, true);
    // addRoot only names the object to be written and write produces the document, so the pool has
    // to be filled before this point.
    archive.addRoot("Pool", &pool);
    archive.write("Presets");
    return Seeds::contentOf(stream);
}

Seeds::Bytes ownFileList()
{
    auto* list = new FPresetListOwnFile(u"Own List");
    list->addPreset(new CmString("owned"), u"Owned", true);
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.addRoot("PresetList", list);
        archive.write("Presets");
    }
    // The list is released only after the archive is gone, because the archive was given a bare
    // pointer to it.
    list->releaseRef();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(legacypresets)
{
    return {{"one-list", legacyPool(1)}, {"two-lists", legacyPool(2)}, {"empty", legacyPool(0)}};
}

QUIVRA_SEEDS(presetfiles)
{
    return {{"preset-file", presetFile()}, {"pool-file", poolFile()}, {"own-file-list", ownFileList()}};
}
