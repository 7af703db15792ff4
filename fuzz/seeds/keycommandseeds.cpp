// Seeds of the key command harness, the form byte first: the factory file
// and the settings file as our managers write them, with one, several and no
// bindings, a character above 255, and macros of several steps.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "gui/commands/gmacrocommand.h"
#include "keycommands/keycommands.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

using namespace KeyCommandFuzzing;

// Writes key command managers in binary form or as an XML settings document, each after its form
// byte. The harness entry keeps one manager for the first four seeds and adds to it between them,
// so a later seed also holds what earlier steps put in. A second manager without any commands
// gives the last seed.
Seeds::Bytes withForm(Form form, const Seeds::Bytes& body)
{
    Seeds::Bytes bytes{static_cast<uint8_t>(form)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The archive's scope ends before the content is copied out, and the stream is released after
// that.
Seeds::Bytes binaryOf(GCommandManager& manager)
{
    auto* stream = new FMemoryStream;
    {
        FNewArchive archive(stream, true);
        manager.writeBinary(archive);
    }
    Seeds::Bytes bytes = Seeds::contentOf(*stream);
    stream->releaseRef();
    return bytes;
}

// The manager does not write the document itself: it fills an attribute list, which the archive
// writes under the settings root.
Seeds::Bytes settingsOf(GCommandManager& manager)
{
    auto* list = new FAttributes;
    manager.storeAttributes(*list);
    auto* stream = new FMemoryStream;
    {
        FXmlArchive archive(stream, true);
        archive.writeDocument(GCommandManager::kSettingsRoot, *list);
    }
    Seeds::Bytes bytes = Seeds::contentOf(*stream);
    stream->releaseRef();
    list->releaseRef();
    return bytes;
}

// A manager with every kind of binding the files keep.
GCommandManager* bound()
{
    // The caller gets the manager with the reference from new and has to release it.
    auto* manager = new GCommandManager;
    registerCommands(*manager, true);
    // Copy is given two further bindings, by character and by key code, and Paste one with
    // character 0x263A, which does not fit in a byte. Start loses its bindings, so a command with
    // none is stored too.
    manager->addKeyCommand("Edit", "Copy", UKeyCode(u'c', 0, UKeyCode::kCommand | UKeyCode::kShift));
    manager->addKeyCommand("Edit", "Copy", UKeyCode(0, 13, UKeyCode::kCommand));
    manager->addKeyCommand("Edit", "Paste", UKeyCode(0x263A, 0, UKeyCode::kOption));
    manager->removeKeyCommandsOf("Transport", "Start");
    return manager;
}

} // namespace

QUIVRA_SEEDS(keycommands)
{
    std::vector<Seeds::Seed> seeds;
    GCommandManager* manager = bound();
    seeds.push_back({"factory", withForm(kBinary, binaryOf(*manager))});
    seeds.push_back({"settings", withForm(kSettings, settingsOf(*manager))});

    // The option is added to those already set, before the macros are created, and stays on for
    // both seeds that follow them.
    manager->setOptions(manager->getOptions() | GCommandManager::kMacrosEnabled);
    auto* macro = new GMacroCommand(GCommandManager::kMacroCategory, "Copy and Start");
    macro->addCommandObject(manager->findCommand("Edit", "Copy"));
    macro->addCommandObject(manager->findCommand("Transport", "Start"));
    manager->addCommandObject(macro);
    auto* nested = new GMacroCommand(GCommandManager::kMacroCategory, "Twice");
    // The same macro object is added twice, then a plain command. With its two steps written out,
    // Twice stands for Copy, Start, Copy, Start, Undo.
    nested->addCommandObject(macro);
    nested->addCommandObject(macro);
    nested->addCommandObject(manager->findCommand("Edit", "Undo"));
    manager->addCommandObject(nested);
    manager->addKeyCommand(GCommandManager::kMacroCategory, "Twice", UKeyCode(u't', 0, UKeyCode::kControl));
    seeds.push_back({"macros", withForm(kMacros, settingsOf(*manager))});
    // Nothing changes in the manager between this seed and the one before, so the same settings
    // are offered under another form byte.
    seeds.push_back({"macros_off", withForm(kSettings, settingsOf(*manager))});
    manager->releaseRef();

    auto* empty = new GCommandManager;
    seeds.push_back({"factory_empty", withForm(kBinary, binaryOf(*empty))});
    empty->releaseRef();
    return seeds;
}
