// The key commands text file a user imports, read into a small manager. The
// first byte picks the way in (odd: the whole import, XML objects first; bit
// 1 then: a macro commands file), the rest is the file. A refused file must
// leave the key table exactly as it was.
#include "base/notify/falerthost.h"
#include "base/streams/fmemorystream.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/gkeycommandsimport.h"
#include "gui/dialogs/ualert.h"

#include <cstdlib>
#include <vector>

namespace
{

int32 answerKeyFileAlert(const FAlertRequest&)
{
    return 1;
}

std::vector<uint32> keyFileTable(GCommandManager& manager)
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    static const bool silenced = [] {
        UAlert::setPresenter(&answerKeyFileAlert);
        FAlertHost::setPresenter(&answerKeyFileAlert);
        return true;
    }();
    (void)silenced;
    const uint8_t form = data[0];

    auto* manager = new GCommandManager;
    manager->addCommandWithKey("Edit", "Copy", UKeyCode::fromString(u"Command+C"));
    manager->addCommandWithKey("Edit", "Paste", UKeyCode::fromString(u"Command+V"));
    manager->addCommandWithKey("Transport", "Start", UKeyCode::fromString(u"Pad /"));
    manager->addCommand("Transport", "Stop");
    const std::vector<uint32> before = keyFileTable(*manager);

    auto* stream = new FMemoryStream;
    stream->writeRaw(data + 1, static_cast<int64>(size - 1));
    stream->seek(0, 0);
    if (form & 1)
        GKeyCommandsImport::importStream(*stream, (form & 2) != 0, *manager);
    else if (GKeyCommandsImport::readText(*stream, *manager) != GKeyCommandsImport::Result::kImported &&
             keyFileTable(*manager) != before)
        std::abort();
    // Whatever was read, no key fires two commands.
    std::vector<uint32> keys;
    for (uint32 key : keyFileTable(*manager))
        if (key != 0) keys.push_back(key);
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = i + 1; j < keys.size(); ++j)
            if (keys[i] == keys[j]) std::abort();
    stream->releaseRef();
    manager->releaseRef();
    return 0;
}
