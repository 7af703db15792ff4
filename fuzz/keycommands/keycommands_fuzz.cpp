// The key command files as the program reads them: the factory file
// "Key Commands.bin" into a manager's key table, and the settings file
// "Key Commands" with its categories and, with macros on, its macros, which
// are then asked and run. The first byte picks the form (see keycommands.h).
// Whatever the factory reader accepted, the file written from it must read
// back into the same table.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/falerthost.h"
#include "gui/commands/gmacrocommand.h"
#include "keycommands/keycommands.h"
#include "storage/xml/fxmlarchive.h"
#include "support/startup.h"

#include <cstdlib>
#include <vector>

namespace
{

using namespace KeyCommandFuzzing;

int32 answerSilently(const FAlertRequest&)
{
    return 1;
}

// Every registered command's bindings, as packed keys.
std::vector<uint32> tableOf(GCommandManager& manager)
{
    std::vector<uint32> table;
    for (int32 c = 0; c < manager.countCategories(); ++c)
        for (GCommand* command : *manager.getCategoryAt(c))
        {
            std::vector<GKeyCommand*> bindings;
            manager.findKeyCommands(command->getCategory().text8(), command->getName().text8(), bindings);
            for (GKeyCommand* binding : bindings)
                table.push_back(binding->getPackedKey());
            table.push_back(0);
        }
    return table;
}

bool readBinary(GCommandManager& manager, FMemoryStream& stream)
{
    FNewArchive archive(&stream, false);
    return manager.readBinary(archive);
}

void binaryForm(const uint8_t* data, size_t size)
{
    auto* manager = new GCommandManager;
    registerCommands(*manager, true);
    auto* input = new FMemoryStream;
    Fuzzing::fill(*input, data, size);
    const bool read = readBinary(*manager, *input);
    input->releaseRef();
    if (read)
    {
        auto* written = new FMemoryStream;
        {
            FNewArchive archive(written, true);
            if (!manager->writeBinary(archive)) std::abort();
        }
        written->rewind();
        auto* again = new GCommandManager;
        registerCommands(*again, false);
        if (!readBinary(*again, *written) || tableOf(*again) != tableOf(*manager)) std::abort();
        again->releaseRef();
        written->releaseRef();
    }
    manager->releaseRef();
}

void settingsForm(const uint8_t* data, size_t size, bool macros)
{
    if (!Fuzzing::asSettingsFile(GCommandManager::kSettingsFile, data, size)) return;
    auto* manager = new GCommandManager;
    registerCommands(*manager, true);
    if (macros) manager->setOptions(manager->getOptions() | GCommandManager::kMacrosEnabled);
    FXmlArchive::loadFile(GCommandManager::kSettingsFile, GCommandManager::kSettingsRoot, manager);
    if (GCommandCategory* restored = manager->findCategory(GCommandManager::kMacroCategory))
    {
        std::vector<GCommand*> macroList(restored->begin(), restored->end());
        for (GCommand* command : macroList)
        {
            if (!command->isA("GMacroCommand")) continue;
            for (int32 i = 0; i < static_cast<GMacroCommand*>(command)->countSteps(); ++i)
                if (!GCommandManager::isAllowedInMacro(
                        static_cast<GMacroCommand*>(command)->getStep(i)->getCategory().text8(),
                        static_cast<GMacroCommand*>(command)->getStep(i)->getName().text8()))
                    std::abort();
            command->canExecute(nullptr);
            command->execute(0);
        }
    }
    // What was restored stores again and restores into another manager.
    auto* stored = new FAttributes;
    manager->storeAttributes(*stored);
    auto* again = new GCommandManager;
    registerCommands(*again, true);
    again->setOptions(manager->getOptions());
    again->restoreAttributes(*stored);
    stored->releaseRef();
    again->releaseRef();
    manager->releaseRef();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    static const bool silent = (FAlertHost::setPresenter(&answerSilently), true);
    (void)silent;
    if (size == 0) return 0;
    switch (data[0] % 3)
    {
    case kBinary:
        binaryForm(data + 1, size - 1);
        break;
    case kSettings:
        settingsForm(data + 1, size - 1, false);
        break;
    default:
        settingsForm(data + 1, size - 1, true);
        break;
    }
    return 0;
}
