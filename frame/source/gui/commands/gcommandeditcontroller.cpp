#include "gui/commands/gcommandeditcontroller.h"

#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/gkeycommandsimport.h"
#include "gui/commands/gkeycommandsets.h"
#include "gui/commands/ukeycodeedit.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/files/ufileselector.h"
#include "gui/preferences/gpreference.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/views/ustringlist.h"
#include "gui/windows/upopupwindow.h"

#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"

#include <cstring>
#include <string>
#include <vector>

#include <utility>

namespace
{

std::string commandEditUtf8(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

// Copies the shipped alternative key sets to a user who has none.
bool installCommandEditSets()
{
    GKeyCommandSets::installShippedSets();
    return true;
}

FInitializer gCommandEditControllerRecord(&installCommandEditSets, "GCommandEditController");

// The import's two file types join the known types before anything asks.
void registerCommandEditFileTypes()
{
    FFileType::registerFileType(&GCommandEditController::keyCommandsFileType());
    FFileType::registerFileType(&GCommandEditController::macroCommandsFileType());
}

FPreInitializer gCommandEditFileTypesRecord(&registerCommandEditFileTypes, "GCommandEditController file types", 0);

GCommandEditController::DialogRunner& dialogRunner()
{
    static GCommandEditController::DialogRunner runner;
    return runner;
}

GCommandEditController::SetSwitcher& setSwitcher()
{
    static GCommandEditController::SetSwitcher switcher;
    return switcher;
}

} // namespace

GCommandEditController::GCommandEditController(CmObject* owner, const char8* name)
    : owner(owner), templateName(name ? name : "")
{
}

void GCommandEditController::runDialog(int32 options, const char16* title)
{
    DialogRunner runner = dialogRunner();
    if (runner) runner(*this, options, title);
}

GCommandEditController::DialogRunner GCommandEditController::setDialogRunner(DialogRunner runner)
{
    return std::exchange(dialogRunner(), std::move(runner));
}

GCommandEditController::GCommandEditController(const GCommandEditController& other)
    : FController(other), owner(other.owner), templateName(other.templateName)
{
}

GCommandEditController::~GCommandEditController()
{
    if (altKeySetList) altKeySetList->releaseRef();
}

UView* GCommandEditController::createView(const char8* name, FViewNode* node)
{
    if (name && std::strcmp(name, "keyInput") == 0)
        return new UKeyCodeEdit(node ? node->getRect() : URect(0, 0, 150, 18), 1);
    if (!name || std::strcmp(name, "altKeySetList") != 0) return FController::createView(name, node);
    if (altKeySetList) altKeySetList->releaseRef();
    altKeySetList = new UStringList(node ? node->getRect() : URect(0, 0, 150, 100), 0);
    altKeySetList->addRef();
    refreshAltKeySetList();
    return altKeySetList;
}

bool GCommandEditController::storeKeyCommands(FAttributes& attributes)
{
    return getCommandManager().storeAttributes(attributes) && attributes.countEntries() > 0;
}

void GCommandEditController::refreshAltKeySetList()
{
    if (!altKeySetList) return;
    altKeySetList->removeAll();
    for (const std::string& name : GKeyCommandSets::list())
        altKeySetList->addString(name.c_str());
}

Veltraxon::String GCommandEditController::selectedAltKeySet() const
{
    if (!altKeySetList) return {};
    const int32 row = altKeySetList->getSelection();
    if (row < 0 || row >= altKeySetList->getCount()) return {};
    return altKeySetList->getString(row);
}

bool GCommandEditController::storeAlternateSet()
{
    static const UTranslatedString nameText("Name");
    Veltraxon::String name;
    if (!UCommonDialog::askText(nameText.getText(), nameText.getText(), nullptr, name, false)) return false;
    const std::string setName = commandEditUtf8(name);
    if (!GKeyCommandSets::isValidName(setName)) return false;
    auto* attributes = new FAttributes;
    const bool stored = storeKeyCommands(*attributes) && GKeyCommandSets::store(setName, *attributes);
    attributes->releaseRef();
    if (stored) refreshAltKeySetList();
    return stored;
}

bool GCommandEditController::loadAlternateSet()
{
    const std::string name = commandEditUtf8(selectedAltKeySet());
    return !name.empty() && GKeyCommandSets::load(name, getCommandManager());
}

bool GCommandEditController::deleteAlternateSet()
{
    const std::string name = commandEditUtf8(selectedAltKeySet());
    if (name.empty()) return false;
    static const UTranslatedString question("Do you want to remove this key command set?");
    if (UAlert::ask(question.getText(), strRemove.getText(), strCancel.getText()) != 1) return false;
    const bool removed = GKeyCommandSets::remove(name);
    refreshAltKeySetList();
    return removed;
}

bool GCommandEditController::toggleAlternateKeySet()
{
    SetSwitcher switcher = setSwitcher();
    if (switcher) return switcher();
    const std::vector<std::string> sets = GKeyCommandSets::list();
    int32& cursor = GKeyCommandSets::cursor();
    if (cursor < 0 || cursor >= static_cast<int32>(sets.size()))
    {
        if (sets.empty()) return false;
        cursor = 0;
    }
    const std::string& name = sets[static_cast<size_t>(cursor)];
    if (!GKeyCommandSets::load(name, GCommandManager::instance())) return true;
    static const UTranslatedString loaded("'%s' Key Commands Loaded");
    Veltraxon::String setName;
    setName.fromUtf8(name.c_str());
    const Veltraxon::String text =
        GPreferenceManager::formatMessage(loaded.getText(), u"'%s' Key Commands Loaded", setName.text16());
    UPopupWindow::showMessage(text.text16(), kSetLoadedMilliseconds);
    cursor = (cursor + 1) % static_cast<int32>(sets.size());
    return true;
}

GCommandEditController::SetSwitcher GCommandEditController::setSetSwitcher(SetSwitcher switcher)
{
    return std::exchange(setSwitcher(), std::move(switcher));
}

GCommandManager& GCommandEditController::getCommandManager() const
{
    if (owner && owner->isA("GCommandManager")) return *static_cast<GCommandManager*>(owner);
    return GCommandManager::instance();
}

FFileType& GCommandEditController::keyCommandsFileType()
{
    static FFileType type(u"Key Commands File", u"TEXT", u"key", u"key");
    return type;
}

FFileType& GCommandEditController::macroCommandsFileType()
{
    static FFileType type(u"Macro Commands File", u"TEXT", u"mac", u"mac");
    return type;
}

bool GCommandEditController::importKeyFile()
{
    static const UTranslatedString title("Import Key Commands");
    CmArray types;
    types.add(&keyCommandsFileType());
    types.add(&macroCommandsFileType());
    UFileSelector selector(UFileSelector::kOpenFile, title.getText(), &types, 0, nullptr);
    if (selector.run() < 1) return false;
    FNPath* path = selector.getResult(0);
    FNFileSystem* files = FNFileSystem::instance();
    if (!path || !files) return false;
    int error = 0;
    FStream* stream = files->openFile(path, FFileSystem::kReadMode, &error);
    if (!stream) return false;
    Veltraxon::String extension;
    const bool macroFile = path->getExtension(extension) &&
                           extension.length() == 3 &&
                           extension.compareAt(0, Veltraxon::String(GKeyCommandsImport::kMacroFileExtension), -1,
                                               true) == 0;
    const bool imported = GKeyCommandsImport::importStream(*stream, macroFile, getCommandManager());
    files->closeFile(stream);
    return imported;
}
