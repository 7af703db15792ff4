// The key command files: the user's settings file "Key Commands" (an XML
// attribute archive, root "KeyCommands") and the factory file
// "Key Commands.bin" in the program's folder, read when the settings file
// cannot be. Reading merges into the key command table: a record with the
// empty key takes a command's keys away, a key bound to another command
// moves to the recorded one.
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Converts a copy, because toMultiByte changes the string it is called on and the caller's text
// must stay as it is. A null text8 becomes an empty string, since a std::string must not be built
// from a null pointer.
std::string keyFileText8(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// The table's order: all bindings of one command together, oldest first.
void insertBinding(std::vector<GKeyCommand*>& table, GKeyCommand* binding)
{
    // upper_bound finds the place after the last binding that compares equal, which is what keeps
    // the oldest first: with A1 and B1 in the table, adding A2 gives A1, A2, B1. The table must
    // already be in this order, as the search is binary.
    auto at = std::upper_bound(table.begin(), table.end(), binding,
                               [](const GKeyCommand* a, const GKeyCommand* b) { return a->compare(b) < 0; });
    table.insert(at, binding);
}

void installKeyCommandFiles()
{
    FDefaultPool::addAutoLoader(&GCommandManager::loadKeyCommands);
    // The lambda drops the bool that saveKeyCommands returns, so the settings store hears nothing
    // of a failed write.
    FDefaultPool::addAutoSaver([] { GCommandManager::saveKeyCommands(); });
}

// The settings store reads the key commands right after its own settings,
// and writes them whenever it saves.
FPreInitializer gKeyCommandFilesRecord(&installKeyCommandFiles, "GCommandManager files", 0);

} // namespace

// ----- One binary record ------------------------------------------------------

bool GKeyCommand::writeBinary(FArchive& archive)
{
    // A record is the category, the name and three key bytes, written straight to the stream.
    // readBinary takes them in the same order, so the two methods have to change together.
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const Veltraxon::String categoryText(category.c_str());
    const Veltraxon::String nameText(name.c_str());
    uint8 bytes[3];
    const auto character = static_cast<uint16>(key.character);
    // A character above 255 needs two bytes and takes the place of the virtual key, which is then
    // not written. Bit 0x80 of the third byte marks this form, so the modifiers themselves have to
    // stay below 0x80. Character 0x0416 with modifiers 2 is written as 16 04 82; character 0x6B
    // with virtual key 0 and modifiers 1 as 6B 00 01.
    if (character > 255)
    {
        bytes[0] = static_cast<uint8>(character & 0xFF);
        bytes[1] = static_cast<uint8>(character >> 8);
        bytes[2] = static_cast<uint8>(key.modifiers | 0x80);
    }
    else
    {
        bytes[0] = static_cast<uint8>(character);
        bytes[1] = key.virtualKey;
        bytes[2] = key.modifiers;
    }
    const bool written = FString::writeString(*stream, categoryText) &&
                         FString::writeString(*stream, nameText) && stream->writeUInt8(bytes[0]) &&
                         stream->writeUInt8(bytes[1]) && stream->writeUInt8(bytes[2]);
    return written && archive.getError() == 0;
}

// The members are set after all five reads have succeeded, so a record that ends too soon leaves
// the object as it was.
bool GKeyCommand::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    Veltraxon::String categoryText;
    Veltraxon::String nameText;
    uint8 bytes[3] = {0, 0, 0};
    if (!FString::readFromStreamer(categoryText, *stream, true) ||
        !FString::readFromStreamer(nameText, *stream, true) || !stream->readUInt8(bytes[0]) ||
        !stream->readUInt8(bytes[1]) || !stream->readUInt8(bytes[2]))
        return false;
    UKeyCode read;
    // Undoes the two forms of writeBinary. For the bytes 16 04 82 the mark is set, the character
    // is 0x16 + 256 * 0x04 = 0x0416, the modifiers are 0x82 & 0x7F = 2 and the virtual key is 0.
    if (bytes[2] & 0x80)
        read =
            UKeyCode(static_cast<char16>(bytes[0] + 256 * bytes[1]), 0, static_cast<uint8>(bytes[2] & 0x7F));
    else
        read = UKeyCode(static_cast<char16>(bytes[0]), bytes[1], bytes[2]);
    // As the constructor keeps a key: letters in lower case.
    const GKeyCommand made(keyFileText8(categoryText).c_str(), keyFileText8(nameText).c_str(), read);
    // key and packedKey are taken over together from the same constructed object, so that they
    // keep describing the same key.
    key = made.key;
    packedKey = made.packedKey;
    category = made.category;
    name = made.name;
    return archive.getError() == 0;
}

// ----- The factory file ----------------------------------------------------------

bool GCommandManager::writeBinary(FArchive& archive)
{
    // The file starts with the number of records, so both lists are complete before the first byte
    // is written.
    FStream* stream = archive.getStream();
    if (!stream) return false;
    std::vector<GKeyCommand*> bound;
    // Bindings whose command cannot be found are left out of the file.
    for (GKeyCommand* binding : keyTable)
        if (findCommand(binding->getCategory().c_str(), binding->getName().c_str())) bound.push_back(binding);
    // A command without keys is written too, with the empty key. When the file is read, that
    // record takes away the keys the command has by then; without it they would stay.
    std::vector<GKeyCommand*> unbound;
    for (GCommandCategory* category : categories)
        for (GCommand* command : *category)
        {
            std::vector<GKeyCommand*> bindings;
            if (!findKeyCommands(command->getCategory().text8(), command->getName().text8(), bindings))
                unbound.push_back(
                    new GKeyCommand(command->getCategory().text8(), command->getName().text8(), UKeyCode()));
        }
    // Five bindings and two commands without keys give a count of 7. readBinary reads exactly this
    // many records.
    bool written = stream->writeInt32(static_cast<int32>(bound.size() + unbound.size()));
    for (GKeyCommand* binding : bound)
        written = written && binding->writeBinary(archive);
    for (GKeyCommand* binding : unbound)
    {
        // After a failed write nothing more is written, but the loop runs on so that each
        // temporary record is released. The bindings in the loop above belong to keyTable and are
        // not released.
        written = written && binding->writeBinary(archive);
        binding->releaseRef();
    }
    return written && archive.getError() == 0;
}

// Merges the records in file order, so when two of them name the same key the later one gets it.
// Records merged before a damaged one stay in the table although the result is then false.
bool GCommandManager::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 count = 0;
    if (!stream->readInt32(count)) return archive.getError() == 0;
    // A count of zero or less means there is nothing to merge and counts as success, so
    // loadKeyCommands keeps such a file.
    if (count < 1) return true;
    // Read one by one: the count is the file's word, not a promise of data.
    for (int32 i = 0; i < count; ++i)
    {
        // The record lives on the stack for one turn of the loop; whatever goes into a table is a
        // heap copy of it.
        GKeyCommand record;
        if (!record.readBinary(archive))
        {
            static const UTranslatedString message("Could not read keycommands");
            FAlertHost::showMessage(message.getText());
            return false;
        }
        const char8* categoryName = record.getCategory().c_str();
        const char8* commandName = record.getName().c_str();
        const bool empty = record.getKey().isEmpty();
        if (!findCommand(categoryName, commandName))
        {
            // The command is not registered at this point, so its key is handed to the pending
            // ones. A record with the empty key has nothing to keep and is passed over.
            if (!empty) addPendingKeyCommand(new GKeyCommand(record));
            continue;
        }
        if (empty)
        {
            removeKeyCommandsOf(categoryName, commandName);
            continue;
        }
        // Frees the key before it is bound again, so that it does not end up on two commands: if K
        // belongs to A and the record gives K to B, A loses K. A record that repeats an existing
        // binding does not double it.
        removeKeyCommand(record.getKey());
        insertBinding(keyTable, new GKeyCommand(record));
    }
    // A menu item shows one key, the oldest of its command. As the bindings of a command stand
    // side by side, a look at the one before is enough: for A1, A2, B1 the shortcuts are set from
    // A1 and B1.
    for (size_t i = 0; i < keyTable.size(); ++i)
    {
        GKeyCommand* binding = keyTable[i];
        if (i > 0 && keyTable[i - 1]->isEqual(binding)) continue;
        if (GCommand* command = findCommand(binding->getCategory().c_str(), binding->getName().c_str()))
            setMenuShortcut(command, binding->getKey());
    }
    return archive.getError() == 0;
}

// ----- The settings file ---------------------------------------------------------

bool GCommandManager::storeAttributes(FAttributes& attributes)
{
    // Builds a list "Categories" whose entries hold a name and a list "Commands".
    // restoreKeyCommandList reads the same names, so they have to match there.
    for (GCommandCategory* category : categories)
    {
        auto* categoryEntry = new FAttributes;
        categoryEntry->setStringObject("Name", category->getName());
        for (GCommand* command : *category)
        {
            auto* commandEntry = new FAttributes;
            commandEntry->setStringObject("Name", command->getName());
            // The result is ignored on purpose of the format: a command without keys still gets an
            // entry, and reading an entry without "Key" leaves the command with no keys.
            storeKeys(command->getCategory().text8(), command->getName().text8(), *commandEntry);
            // An entry that was queued belongs to the list; one that was refused still belongs
            // here and has to be released.
            if (!categoryEntry->queueObject("Commands", commandEntry)) commandEntry->releaseRef();
        }
        if (!attributes.queueObject("Categories", categoryEntry)) categoryEntry->releaseRef();
    }
    if (areMacrosEnabled() && findCategory(kMacroCategory)) storeMacros(attributes);
    return true;
}

bool GCommandManager::storeKeys(const char8* category, const char8* name, FAttributes& record) const
{
    std::vector<GKeyCommand*> bindings;
    findKeyCommands(category, name, bindings);
    std::vector<Veltraxon::String> texts;
    for (GKeyCommand* binding : bindings)
    {
        Veltraxon::String text;
        binding->getKey().toString(text, false);
        text.toWideString();
        texts.push_back(text);
    }
    // One key is stored as a single wide string, several as a list under the same name "Key", and
    // none as nothing at all. restoreKeyCommandList has to know both forms.
    if (texts.size() == 1)
        record.setWideString("Key", texts.front().text16());
    else
        for (const Veltraxon::String& text : texts)
            record.addString("Key", text.text16());
    return !texts.empty();
}

void GCommandManager::restoreKeyCommandList(FAttributes& attributes)
{
    // Noted before the loop, because the loop itself fills the pending keys. Asked for later, the
    // first key of an unknown command would shut out all that follow it.
    const bool pendingWereEmpty = pendingKeys.empty();
    attributes.rewindList("Categories");
    while (FAttributes* categoryEntry = attributes.nextObject("Categories"))
    {
        Veltraxon::String categoryText;
        // A category without a name ends the reading; what was merged before it stays. Entries
        // from nextObject are released on every way out of the loop.
        if (!categoryEntry->getString("Name", categoryText))
        {
            categoryEntry->releaseRef();
            return;
        }
        const std::string category = keyFileText8(categoryText);
        if (!areMacrosEnabled() && category == kMacroCategory)
        {
            categoryEntry->releaseRef();
            continue;
        }
        bool complete = true;
        while (FAttributes* commandEntry = categoryEntry->nextObject("Commands"))
        {
            Veltraxon::String nameText;
            if (!commandEntry->getString("Name", nameText))
            {
                commandEntry->releaseRef();
                // A command without a name ends the whole reading, not just its category. The flag
                // carries this out of the inner loop, so that categoryEntry is released before the
                // return.
                complete = false;
                break;
            }
            const std::string name = keyFileText8(nameText);
            const bool exists = findCommand(category.c_str(), name.c_str()) != nullptr;
            // The entry replaces the command's keys instead of adding to them: a command with K1
            // and K2 whose entry lists K2 is left with K2.
            if (exists) removeKeyCommandsOf(category.c_str(), name.c_str());
            std::vector<Veltraxon::String> texts;
            // Tries the single forms first, wide and then narrow, and reads "Key" as a list when
            // neither is there. An entry without keys leaves texts empty.
            if (const char16* single = commandEntry->getWideStringPtr("Key"))
                texts.emplace_back(single);
            else if (const char8* narrowKey = commandEntry->getStringPtr("Key"))
                texts.emplace_back(narrowKey);
            else
            {
                Veltraxon::String text;
                while (commandEntry->nextString("Key", text))
                    texts.push_back(text);
            }
            for (Veltraxon::String& text : texts)
            {
                text.toWideString();
                const UKeyCode key = UKeyCode::fromString(text.text16(), false);
                // A text that names no key binds nothing.
                if (key.isEmpty()) continue;
                removeKeyCommand(key);
                auto* binding = new GKeyCommand(category.c_str(), name.c_str(), key);
                // A known command gets the binding in the table. For an unknown one it is kept as
                // pending if no keys were pending at the start; otherwise those take precedence
                // and the new binding is released.
                if (exists)
                    insertBinding(keyTable, binding);
                else if (pendingWereEmpty)
                    addPendingKeyCommand(binding);
                else
                    binding->releaseRef();
            }
            commandEntry->releaseRef();
        }
        categoryEntry->releaseRef();
        if (!complete) return;
    }
}

bool GCommandManager::restoreAttributes(FAttributes& attributes)
{
    // Macros come first, because the key list looks commands up by name and the keys of a macro
    // can be bound once the macro exists. The menus come last, as they show the keys just read.
    restoreMacros(attributes);
    restoreKeyCommandList(attributes);
    updateMacroMenus();
    updateMenuShortcuts();
    deferChanged(1);
    return true;
}

// ----- Loading and saving ---------------------------------------------------------

void GCommandManager::loadKeyCommands()
{
    GCommandManager& manager = instance();
    if (!(manager.getOptions() & kPersist)) return;
    // The manager is filled through the archive here. The factory file below is reached when this
    // fails, so the two are not merged with each other.
    if (FXmlArchive::loadFile(kSettingsFile, kSettingsRoot, &manager)) return;
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return;
    auto* path = new FNPath(kFactoryFile, FNPath::kAppContentsFolder, FPath::kFile, nullptr, false);
    int error = 0;
    FStream* stream = files->openFile(path, FFileSystem::kReadMode, &error);
    if (!stream)
    {
        path->releaseRef();
        return;
    }
    bool loaded = false;
    {
        // The inner block ends the archive before its stream is closed.
        FNewArchive archive(stream, false);
        loaded = manager.readBinary(archive);
    }
    files->closeFile(stream);
    // A damaged fallback file is not read again.
    if (!loaded) files->removeFile(path);
    path->releaseRef();
}

bool GCommandManager::saveKeyCommands()
{
    GCommandManager& manager = instance();
    if (!(manager.getOptions() & kPersist)) return false;
    return writeKeyCommands();
}

// Writes whatever the options say; the test for kPersist is made in saveKeyCommands.
bool GCommandManager::writeKeyCommands()
{
    return FXmlArchive::writeObject(kSettingsFile, kSettingsRoot, &instance(), false);
}
