// The presets and programs of a plug-in device: the file menu of the editor
// header, saving a preset, browsing the class's presets with a revert when
// the browse is cancelled, loading one preset (the whole state, or the data
// of one program when the file holds a program), the import of older preset
// and bank files and the conversion of a program list into preset files.
//
// Preset files are written to a temporary name in the target folder,
// synced and renamed over the old file, so that a failed write leaves an
// earlier preset of that name as it was and names nothing after it.

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/plugins/host/qebhostcontext.h"
#include "audio/plugins/host/qebpluginlocations.h"
#include "audio/plugins/interface/qebpresetfile.h"
#include "audio/plugins/presets/effectpresetapplyclient.h"
#include "audio/plugins/presets/karnboxprogramedit.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "audio/plugins/presets/qeblegacyprogramconverter.h"
#include "audio/plugins/presets/presetmenuvalue.h"
#include "audio/plugins/presets/qebpresetmedium.h"
#include "audio/media/imedialist.h"
#include "audio/media/imediasearch.h"
#include "audio/media/mediafilter.h"
#include "audio/media/mediasearch.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/fseam.h"
#include "gui/files/ufileselector.h"
#include "base/messages/fmessage.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controls/ulabel.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/graphics/urect.h"
#include "gui/prompt/ucommondialog.h"
#include "platform/files/fileops.h"
#include "storage/xml/fxmlentities.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// The device's stored attributes use these two keys for saving and restoring alike; a changed key
// would leave earlier stored values unread.
constexpr const char8* kProgramNameKey = "Karn Program";
constexpr const char8* kBrowserConfigKey = "Karnbox Config";
// The menu texts are also what a choice is recognised by: buildFileMenu appends them and
// fileMenuChosen compares with them. Both sides must use the same constant, translated or not in
// the same way.
constexpr const char16* kLoadPreset = u"Load Preset...";
constexpr const char16* kSavePreset = u"Save Preset...";
constexpr const char16* kImport = u"Import FXP/FXB...";
constexpr const char16* kConvertPrograms = u"Convert Program List To QEB Presets";
constexpr const char16* kConvertXml = u"Convert XML Presets To QEB Presets";
constexpr const char16* kMenuSeparator = u"~-~";
constexpr const char16* kCreateRemoteFile = u"Create Rerur XML File from Factory";
constexpr const char16* kLoadRemoteFile = u"Load Rerur XML File";
constexpr const char8* kPresetExtension = ".qebpreset";
// Node names of the browser's tree; without a browser to ask, the media
// database answers for all its folders.
constexpr const char* kPresetLocation = "Presets/Qeb Presets";
// The browser configuration's flag that lists the preset locations, and the
// one that lists every medium below the location: the pop-up shows no tree
// to go down into the vendor and class folders.
constexpr uint32 kPresetLocationsFlag = 0x2000;
constexpr uint32 kFlatFlag = 0x1;

// The presets of the class: the preset menu's search and the browser's query.
WzMedia::CompoundFilter* classPresetQuery(const FUID& classId)
{
    // Room for 32 digits and the terminator. The query is a new object: the callers hand it on and
    // then drop their reference with releaseRef.
    char8 digits[33] = {};
    classId.toString(digits);
    auto* query = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAllOf);
    query->addCondition("MediaType", Variant(QebPresetMedium::kMediaType), WzMedia::Condition::kEquals, false);
    query->addCondition(QebPresetMedium::kClassIdKey, Variant(digits), WzMedia::Condition::kEquals, false);
    return query;
}

const char16* presetText(const char16* text)
{
    UTranslator* translator = UTranslator::global();
    // Without a translator the text itself is answered, so the menu still works in its source
    // language.
    return translator ? translator->translate(text) : text;
}

String wide(const std::string& text)
{
    String out;
    out.fromUtf8(text.c_str());
    out.toWideString();
    return out;
}

// A program name as a file name in the preset folder: legal for the file
// system, and never a separator or a name that leaves the folder, since the
// plug-in chooses the text.
String legalFileName(const char16* text)
{
    // A null name counts as empty. Convert Program List skips empty names before it comes here, so
    // the file gets a stem.
    String part(text ? text : u"");
    part.toWideString();
    if (FNFileSystem* files = FNFileSystem::instance()) files->makeLegalName(part, u'_');
    String out;
    for (int32 i = 0; i < part.length(); ++i)
    {
        // Whatever the file system's own rules let through, a "/" left in the name becomes "_", so
        // "Bass/Lead" ends as "Bass_Lead" in the same folder.
        const char16 unit = part.text16()[i] == u'/' ? u'_' : part.text16()[i];
        const char16 one[2] = {unit, 0};
        out.append(one);
    }
    // These two names would mean the folder itself or its parent.
    if (out == u"." || out == u"..") out = String(u"_");
    return out;
}

// The text `format` with one %s replaced.
String formatted(const char16* format, const String& argument)
{
    String pattern(format);
    const std::string text = utf8Of(pattern);
    const size_t at = text.find("%s");
    // Only the first %s is replaced, and the 2 skips its two characters. The argument goes in
    // after the search, so a "%s" inside a preset name stays as it is. A translation without the
    // mark is shown unchanged.
    return wide(at == std::string::npos ? text : text.substr(0, at) + utf8Of(argument) + text.substr(at + 2));
}

// The meta information a preset carries: the class's name, category and
// vendor and the file's name.
std::string metaInfo(FComponentDescription* description, const std::string& fileName)
{
    // Without a description the three class entries stay in the list with empty values, which can
    // happen when programs are converted for a class the registry does not know.
    const std::pair<const char8*, std::string> items[] = {
        {"PlugInName", description ? utf8Of(String(description->getName())) : std::string()},
        {"PlugInCategory", description ? utf8Of(description->getSubCategories()) : std::string()},
        {"PlugInVendor", description ? utf8Of(String(description->getVendor())) : std::string()},
        {"FileName", fileName},
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n";
    for (const auto& [key, value] : items)
    {
        xml += "\t<Attribute id=\"";
        xml += key;
        xml += "\" value=\"";
        // File names and plug-in texts may hold quotes or ampersands that would break the
        // attribute. The keys are literals from above and need no escaping.
        appendXmlEscapedUtf8(xml, value.c_str());
        xml += "\" type=\"string\"/>\n";
    }
    return xml + "</MetaInfo>\n";
}

// The stream the plug-in reads or writes a preset through: it names the file
// and carries the preset's attributes. The caller's reference.
QebStream* presetStream(IBStream* file, const std::string& path, FComponentDescription* description)
{
    auto* name = new FNPath(FNPath::fromNative(path, FPath::kFile));
    auto* attributes = new QebAttributeList;
    if (description)
    {
        attributes->putText("PlugInName", description->getName());
        attributes->putText("PlugInCategory", String(description->getSubCategories()).text16());
        attributes->putText("PlugInVendor", description->getVendor());
    }
    // The leaf with its extension, "Pad.qebpreset" for instance, while the name shown in the
    // editor comes from stemOf without it.
    attributes->putText("FileName", wide(std::filesystem::path(path).filename().string()).text16());
    auto* stream = new QebStream(file, name, attributes);
    // The stream was built with both objects, so the references made here are dropped. loadPreset
    // does the same with its file once this function returns.
    name->release();
    attributes->release();
    return stream;
}

std::string stemOf(const std::string& path)
{
    // Takes off the last extension only: "/presets/Pad.v2.qebpreset" gives "Pad.v2".
    return std::filesystem::path(path).stem().string();
}

// The state of the plug-in's two instances, to be put back when a load fails.
class StateSnapshot
{
public:
    // Takes both states at once. The two instances are kept as plain pointers, so the snapshot
    // must not outlast them; loadPreset uses it within one block.
    StateSnapshot(QebAudioComponent* component, QebEditController* controller)
        : component(component), controller(controller)
    {
        // The member is cleared, not the parameter of the same name. Restore then skips the
        // component, and with it the controller's copy of the component state, instead of feeding
        // back an empty stream.
        if (component && !component->getState(static_cast<IBStream*>(&componentState)))
            this->component = nullptr;
        // A flag and not a null pointer here: a controller that writes no state of its own must
        // still be given the component's state in restore.
        if (controller && !controller->getState(static_cast<IBStream*>(&controllerState)))
            hasControllerState = false;
    }
    void restore()
    {
        if (component)
        {
            // The order matters: the component first, the controller's view of it next, and the
            // controller's own state last, so that the last call decides what the controller
            // shows.
            component->setState(rewound(componentState));
            if (controller) controller->setComponentState(rewound(componentState));
        }
        if (controller && hasControllerState) controller->setState(rewound(controllerState));
    }

private:
    static IBStream* rewound(FMemoryStream& stream)
    {
        // The component's stream is read by two calls, so each one needs it back at the start and
        // in byte order 0.
        stream.setByteOrder(0);
        stream.rewind();
        return static_cast<IBStream*>(&stream);
    }
    QebAudioComponent* component;
    QebEditController* controller;
    FMemoryStream componentState;
    FMemoryStream controllerState;
    bool hasControllerState = true;
};

// Set while a browser opened through "openPresetBrowser" is being opened.
bool gOpeningBrowser = false;

QebCtrlInternalEffect::RemoteFileHandler& remoteFileHandler()
{
    // One handler for the whole process, shared by the devices. It is null until one is installed,
    // and remoteFileEntry then answers false after its prompts.
    static QebCtrlInternalEffect::RemoteFileHandler handler = nullptr;
    return handler;
}

// Whether the option word `word` appears in the attribute text.
bool hasOption(const char* text, const char* word)
{
    // A view element without the option gives null, which counts as not having the word.
    return text && std::strstr(text, word) != nullptr;
}

// A prompt with a default; false when declined.
bool askFor(const char16* title, const char16* prompt, const char16* initial, String& text)
{
    // Set before the prompt opens, so that confirming it untouched answers the default.
    text = String(initial);
    return UCommonDialog::askText(presetText(title), presetText(prompt), text);
}

} // namespace

// ----- Values -----

void QebCtrlInternalEffect::makePresetValues()
{
    // The method can run again: the three values and their dependencies are made once, as a second
    // pass would add this device as a dependent twice.
    if (!presetValues.findValueByTag(kFileMenuTag))
    {
        UValue* store = presetValues.addBoolValue(nullptr, kPresetStoreTag, "PresetStore");
        UValue* open = presetValues.addBoolValue(nullptr, kOpenPresetBrowserTag, "openPresetBrowser");
        UValue* menu = presetValues.addStringListValue(nullptr, kFileMenuTag, "QebFileMenu");
        for (UValue* value : {store, open, menu})
        {
            value->setImmediateNotify(true);
            // Changes of these values arrive in updatePresets; releasePresetFields takes the
            // dependencies away again.
            value->addDependent(this);
        }
    }
    getProgramNameValue();
    // Rebuilt on each call, since the entries depend on the knob mode, the application mode and
    // the programs found.
    buildFileMenu();
}

UStringValue* QebCtrlInternalEffect::getProgramNameValue()
{
    // Made at first use and kept by the device until releasePresetFields. The editor field and the
    // browse client work on this same object, so a name set here is the name they see.
    if (!programName)
    {
        programName = new UStringValue;
        programName->setImmediateNotify(true);
    }
    return programName;
}

void QebCtrlInternalEffect::buildFileMenu()
{
    UValue* found = presetValues.findValueByTag(kFileMenuTag);
    // The type is checked by name before the static cast below relies on it.
    if (!found || !found->isA("UStringListValue")) return;
    auto* menu = static_cast<UStringListValue*>(found);
    // Filling the list must not be heard as a change: updatePresets would take it for a choice and
    // run the entry the value names.
    menu->enableNotify(false);
    menu->removeAll();
    menu->appendString(presetText(kLoadPreset));
    menu->appendString(presetText(kSavePreset));
    if (knobMode)
    {
        menu->appendString(kMenuSeparator);
        menu->appendString(presetText(kImport));
        // The converter lives just for this statement. A single program is no list worth offering,
        // so the entry needs at least two.
        if (QebLegacyProgramConverter programs(this, QebLegacyProgramConverter::kProgramList);
            programs.programCount() > 1)
            menu->appendString(presetText(kConvertPrograms));
        // The store counts one more than the presets it holds.
        if (QebLegacyProgramConverter older(this, QebLegacyProgramConverter::kOlderPresets);
            older.programCount() > 1)
            menu->appendString(presetText(kConvertXml));
    }
    // The mode tested here is tested again when an entry is chosen. These two entries are appended
    // untranslated and are compared untranslated there.
    if (applicationMode() == 7)
    {
        menu->appendString(kMenuSeparator);
        menu->appendString(kCreateRemoteFile);
        menu->appendString(kLoadRemoteFile);
    }
    menu->enableNotify(true);
}

WzMedia::PresetMenuValue* QebCtrlInternalEffect::getPresetListValue(bool synchronous)
{
    // The first call creates the value and always fills it. Later calls hand out the list as it
    // stands unless the caller asks for a synchronous one, which runs the search again.
    const bool made = !presetList;
    if (made)
    {
        WzMedia::IMediaList* list = WzMedia::createMediaResultList();
        presetList = new WzMedia::PresetMenuValue(list);
        // The menu value has added its own reference to the list, so the one from the creation is
        // given up.
        if (list) list->release();
        presetList->setTag(kPresetListTag);
        presetList->setImmediateNotify(true);
        presetList->addDependent(this);
    }
    if (made || synchronous) refillPresetList();
    return presetList;
}

void QebCtrlInternalEffect::refillPresetList()
{
    // Saving and browsing call this whether or not a menu was ever asked for; without one there is
    // nothing to fill, and the search is spared.
    if (!presetList || !presetList->getList()) return;
    // The results are gathered in a separate list and adopted in one go, so that the menu's list
    // is not seen half filled.
    WzMedia::IMediaList* found = WzMedia::createMediaResultList();
    void* face = nullptr;
    if (!found || found->queryInterface(WzMedia::IMediaResultList::iid, &face) != kResultOk || !face)
    {
        if (found) found->release();
        return;
    }
    // The interface pointer came through a void pointer and carries a reference of its own, which
    // is why both results and found are released at the end.
    auto* results = static_cast<WzMedia::IMediaResultList*>(face);
    // The class's presets in the browser's plug-in preset location, which
    // also holds the user's own preset folder.
    WzMedia::CompoundFilter* query = classPresetQuery(loadedClass());
    WzMedia::MediaSearchResult* result = WzMedia::searchMedia(kPresetLocation, query);
    query->releaseRef();
    // No current preset counts as listed, so the check after the search adds nothing for an empty
    // path.
    bool currentListed = currentPreset.empty();
    for (int32 i = 0; i < result->count(); ++i)
    {
        const std::string& path = result->at(i)->path;
        currentListed = currentListed || path == currentPreset;
        WzMedia::PresetMenuValue::addFileMedium(*results, path);
    }
    result->releaseRef();
    // A preset just saved or loaded stays listed while the database has not
    // taken it in yet.
    std::error_code error;
    if (!currentListed && std::filesystem::is_regular_file(currentPreset, error))
        WzMedia::PresetMenuValue::addFileMedium(*results, currentPreset);
    presetList->adoptResults(found);
    results->release();
    found->release();
    // Positions can shift with a refill. If the current preset was at position 4 and a new file
    // now stands before it, its value has to go from 5 to 6, so it is looked up again by path.
    selectListedPreset(currentPreset);
}

void QebCtrlInternalEffect::setCurrentPreset(const std::string& path)
{
    // Kept even when no list exists or the list lacks the path: the next refill reads it to add
    // and select the preset.
    currentPreset = path;
    selectListedPreset(path);
}

void QebCtrlInternalEffect::selectListedPreset(const std::string& path)
{
    WzMedia::IMediaList* list = presetList ? presetList->getList() : nullptr;
    if (!list) return;
    WzMedia::IMedium* listed = nullptr;
    // Stops at the first match. An empty path skips the loop altogether and leads to value 0, no
    // preset.
    for (int32 i = 0; i < list->count() && !listed && !path.empty(); ++i)
    {
        std::string native;
        auto* each = dynamic_cast<FNPath*>(WzMedia::getMediumFilePath(list->getMedium(i)));
        // Compares the native paths as text, so the same file written in another way does not
        // match. A medium without a native file path is passed over.
        if (each && each->toNative(native) && native == path) listed = list->getMedium(i);
    }
    // Told to nobody: the preset is what the device holds already.
    presetList->enableNotify(false);
    // Zero also covers a medium the list cannot find. The menu value's own current medium stays as
    // it was in that case, and a later step starts from there.
    if (!listed || !presetList->setPreset(listed)) presetList->setValue(0);
    presetList->enableNotify(true);
}

UValue* QebCtrlInternalEffect::findPresetValueByPath(const char8* path)
{
    if (!path) return nullptr;
    if (std::strcmp(path, "karnProg") == 0) return getProgramNameValue();
    if (std::strcmp(path, "mediaPresetMenu") == 0 || std::strcmp(path, "preset") == 0)
        return getPresetListValue(false);
    // A lookup under this name repeats the search each time, while the two names above reuse a
    // list that is already there.
    if (std::strcmp(path, "karnboxPresetSyncronous") == 0) return getPresetListValue(true);
    return presetValues.findValue(path);
}

void QebCtrlInternalEffect::setBrowserConfiguration(FAttributes* configuration)
{
    // Added before the old one is released, since both may be the same object. The device holds
    // one reference, and passing null just lets it go.
    if (configuration) configuration->addRef();
    if (browserConfiguration) browserConfiguration->release();
    browserConfiguration = configuration;
}

void QebCtrlInternalEffect::releasePresetFields()
{
    // The device leaves as a dependent before it drops its references: a value that someone else
    // still holds must not go on notifying it.
    for (int32 i = 0; i < presetValues.countValues(); ++i)
        presetValues.getValueAt(i)->removeDependent(this);
    if (presetList)
    {
        presetList->removeDependent(this);
        presetList->release();
        presetList = nullptr;
    }
    if (programName) programName->release();
    programName = nullptr;
    setBrowserConfiguration(nullptr);
}

// ----- Reactions -----

bool QebCtrlInternalEffect::updatePresets(CmObject* sender, int32 code)
{
    // True means that the change was one of the preset values' and has been dealt with; false
    // leaves it to the caller.
    if (!sender || code != UValue::kChanged) return false;
    // While the presets are locked, changes of the container's values are swallowed: they count as
    // handled, but nothing is run. The preset list is not looked up here and goes on below.
    if (lockingPresets && presetValues.indexOfValue(dynamic_cast<UValue*>(sender)) >= 0) return true;
    if (presetList && sender == presetList)
    {
        // A choice in the menu, or a step: the medium the value names, unless
        // it is the preset loaded already (the menu built anew after a refill).
        WzMedia::IMediaList* list = presetList->getList();
        const int32 chosen = presetList->getValue();
        // The value is the position plus one, so 3 names the medium at position 2 and 0 names
        // none.
        WzMedia::IMedium* medium = list && chosen > 0 ? list->getMedium(chosen - 1) : nullptr;
        FNPath path;
        std::string native;
        if (!medium || !presetList->setPreset(medium) || !presetList->getPresetPath(path) ||
            !path.toNative(native) || native == currentPreset)
            return true;
        // Sets currentPreset on success and selects the list entry with notification off, so the
        // load does not come back here as another choice.
        loadPreset(native);
        return true;
    }
    UValue* menu = presetValues.findValueByTag(kFileMenuTag);
    // The sender is known not to be null, so a value that was not found cannot match by accident.
    // The same holds for the two lookups below.
    if (sender == menu)
    {
        String entry;
        menu->toString(entry);
        fileMenuChosen(entry);
        return true;
    }
    UValue* store = presetValues.findValueByTag(kPresetStoreTag);
    if (sender == store)
    {
        // Works like a push button: going to 1 saves, and the change back is handled without doing
        // anything.
        if (store->getValue() == 1) savePreset();
        return true;
    }
    UValue* open = presetValues.findValueByTag(kOpenPresetBrowserTag);
    if (sender == open)
    {
        // The browser runs inside this call, and changes of the value meanwhile must not open a
        // second one. The flag is shared by the devices, so it also holds back another device's
        // value.
        if (gOpeningBrowser) return true;
        gOpeningBrowser = true;
        browsePresets();
        // Leaves the value at 1 without a notice. notifyPresets therefore sets it to 0 silently
        // first, or its own 1 would be no change.
        open->enableNotify(false);
        open->setValue(1);
        open->enableNotify(true);
        gOpeningBrowser = false;
        return true;
    }
    return false;
}

void QebCtrlInternalEffect::fileMenuChosen(const String& entry)
{
    // Compares whole texts. A separator or an unknown text matches no branch and does nothing.
    const auto is = [&entry](const char16* text) { return entry == text; };
    if (is(presetText(kLoadPreset)))
        browsePresets();
    else if (is(presetText(kSavePreset)))
        savePreset();
    else if (is(presetText(kImport)))
        importFxpFxb();
    else if (is(presetText(kConvertPrograms)))
        convertPresets(QebLegacyProgramConverter::kProgramList);
    else if (is(presetText(kConvertXml)))
        convertPresets(QebLegacyProgramConverter::kOlderPresets);
    else if (applicationMode() == 7 && is(kCreateRemoteFile))
        remoteFileEntry(true);
    else if (applicationMode() == 7 && is(kLoadRemoteFile))
        remoteFileEntry(false);
}

bool QebCtrlInternalEffect::notifyPresets(FMessage& message, bool& answer)
{
    const bool interpret = message.isMessage("Interpret");
    // The result tells whether the message was one of the three preset actions, and answer is the
    // reply to it. Other messages leave answer untouched.
    if (!interpret && !message.isMessage("CanInterpret")) return false;
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return false;
    auto* action = static_cast<GAction*>(object);
    const bool open = action->isAction("Preset", "Open Browser");
    const bool next = action->isAction("Preset", "Next");
    const bool previous = action->isAction("Preset", "Previous");
    if (!open && !next && !previous) return false;
    answer = true;
    // "CanInterpret" only asks: it gets its yes here, before anything is opened or stepped.
    if (!interpret) return true;
    if (open)
    {
        // A change, so that the browser opens whatever the value held.
        UValue* value = presetValues.findValueByTag(kOpenPresetBrowserTag);
        if (!value) return true;
        value->enableNotify(false);
        value->setValue(0);
        value->enableNotify(true);
        value->setValue(1);
        return true;
    }
    // Refilled first, so that the step counts from the current preset's position among the files
    // there are now. The step changes the value, which brings updatePresets to load the preset.
    WzMedia::PresetMenuValue* list = getPresetListValue(true);
    if (next)
        list->increment();
    else
        list->decrement();
    return true;
}

// ----- Folders -----

bool QebCtrlInternalEffect::presetFolder(String& path) const
{
    // The class's folder in the preset media tree: the same vendor and name
    // folders as on disk.
    FNPath folder(u"Presets/QEB Presets", FPath::kFolder);
    // Without a subfolder for the class there is no answer, and path is left untouched. For the
    // folder as a native path see presetFolderOnDisk.
    if (!QebPluginLocations::appendPresetSubfolder(folder, loadedClass())) return false;
    return folder.getFullPath(path);
}

// ----- Saving -----

bool QebCtrlInternalEffect::savePreset()
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    FComponentDescription* description = registry ? registry->findById(loadedClass()) : nullptr;
    // Both are needed to write a file: the component supplies the state, the description the meta
    // information.
    if (!component || !description) return false;
    std::string folder;
    std::error_code error;
    // Made beforehand so that the dialog can open in it. A failure is not reported, since the user
    // may pick another folder anyway.
    if (presetFolderOnDisk(folder)) std::filesystem::create_directories(folder, error);

    auto* types = new CmArray;
    types->ownership = 1;
    types->add(new FFileType(QebPresetFileTypes::preset()));
    FNPath start = FNPath::fromNative(folder, FPath::kFolder);
    UFileSelector selector(UFileSelector::kSaveFile, presetText(u"Save Preset"), types, 0,
                           folder.empty() ? nullptr : &start);
    types->release();
    if (selector.run() < 1) return false;
    FPath* chosen = selector.getResult(0);
    std::string path;
    if (!chosen || !chosen->isA("FNPath") || !static_cast<FNPath*>(chosen)->toNative(path) || path.empty())
        return false;
    // Added and not exchanged: "Pad" becomes "Pad.qebpreset", and "Pad.v2" becomes
    // "Pad.v2.qebpreset" instead of losing its ".v2".
    if (std::filesystem::path(path).extension() != kPresetExtension) path += kPresetExtension;

    // Taken after the extension is settled, so that the "FileName" inside the file agrees with the
    // file on disk.
    const std::string xml = metaInfo(description, std::filesystem::path(path).filename().string());
    IComponent* plugComponent = component->getComponent();
    IEditController* plugController = controller ? controller->getController() : nullptr;
    const FUID classId = loadedClass();
    const bool saved = writeThroughTemporary(path.c_str(),
                                             [&](IBStream* file)
                                             {
                                                 // The plug-in is told the final path, although the
                                                 // bytes go to the temporary file behind the stream.
                                                 QebStream* stream = presetStream(file, path, description);
                                                 const bool written = PresetFile::writePresetFile(
                                                     static_cast<IBStream*>(stream), classId, plugComponent,
                                                     plugController, xml.c_str());
                                                 // Released inside the writer, so that nothing of
                                                 // this stream is still held when the writer reports
                                                 // its result.
                                                 stream->release();
                                                 return written;
                                             });
    if (!saved)
    {
        UAlert::showMessage(formatted(presetText(u"Could not create file.\n%s"), wide(path)).text16());
        return false;
    }
    getProgramNameValue()->setString(wide(stemOf(path)).text16());
    // Set before the refill, which reads it to add a file the database does not know yet and to
    // select it. On a failed save the name, the current preset and the menu stay as they were.
    currentPreset = path;
    refillPresetList();
    return true;
}

// ----- Browsing and loading -----

bool QebCtrlInternalEffect::browsePresets(const int32* screenX, const int32* screenY)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    FComponentDescription* description = registry ? registry->findById(loadedClass()) : nullptr;
    // Refused before anything is opened: the device's on value must be enabled, and the class
    // known and loaded.
    if (!getOnValue().isEnabled() || !description || !component) return false;
    const std::string vendor = utf8Of(String(description->getVendor()));
    const std::string name = utf8Of(String(description->getName()));
    WzMedia::MediaBrowserConfiguration configuration(("LoadQEBEffectInternalState_" + vendor + name).c_str());
    configuration.loadFromDefaults();
    // The order gives the precedence: the defaults first, this device's own settings over them,
    // and the fixed entries set below over both.
    if (browserConfiguration) configuration.applyStored(*browserConfiguration);
    configuration.columns = {"MusicalCategory", "MusicalInstrument"};
    configuration.view = "SelectPreset";
    configuration.title = utf8Of(String(presetText(u"Load Preset")));
    // A remembered folder wins; the class's folder on disk only fills an empty one.
    if (configuration.folder.empty()) presetFolderOnDisk(configuration.folder);
    configuration.selected = currentPreset;
    char8 digits[33] = {};
    loadedClass().toString(digits);
    configuration.filter = {{"MediaType", "QebPreset"}, {"QEB3UniqueID", digits}};
    configuration.fileType = &QebPresetFileTypes::preset();
    // The browser lists what its query finds at its location: the class's
    // presets among the plug-in preset folders, the user's and the factory's.
    WzMedia::CompoundFilter* query = classPresetQuery(loadedClass());
    configuration.setQuery(query);
    query->releaseRef();
    configuration.setFlags(kPresetLocationsFlag, true);
    configuration.setFlags(kFlatFlag, true);
    configuration.location = kPresetLocation;
    // The list's columns of that view, the names among them.
    configuration.fixedMediaType = configuration.view;
    configuration.windowTitle = presetText(u"Load Preset");

    std::string chosen;
    bool picked = false;
    {
        // Built before the browser opens, because its constructor takes the states to go back to.
        // Its block also ends before the refill below, so that a revert is complete by then.
        EffectPresetApplyClient client(*this);
        configuration.setClient(&client);
        const bool placed = screenX && screenY;
        // A rectangle of no size at the click, since only its top left counts. With one coordinate
        // missing, null is passed and the pop-up is centred.
        const URect placement(placed ? *screenX : 0, placed ? *screenY : 0, placed ? *screenX : 0,
                              placed ? *screenY : 0);
        FPath* path = WzMedia::selectMedia(&configuration, WzMedia::kSelectPopup, placed ? &placement : nullptr);
        // The configuration outlives the client and must not keep a pointer to it.
        configuration.setClient(nullptr);
        auto* native = dynamic_cast<FNPath*>(path);
        picked = native && native->toNative(chosen) && !chosen.empty();
        // The path is the caller's to release, and its text has been copied to chosen by now.
        if (path) path->releaseRef();
        if (picked)
        {
            // A choice the browse did not apply yet is loaded now.
            if (!client.isApplied() || client.lastSelected() != chosen) picked = loadPreset(chosen);
            // A load that failed just above clears picked and leaves the applied flag alone, so a
            // preset tried earlier in the browse is still reverted.
            if (picked)
            {
                currentPreset = chosen;
                // This alone keeps the client's destructor from putting the old state back over
                // the choice.
                client.clearApplied();
            }
        }
        // Leaving the scope reverts a browse that ended without a choice.
    }

    // The browser's settings are kept for the next time even when the browse was cancelled.
    if (!browserConfiguration) browserConfiguration = new FAttributes;
    configuration.store(*browserConfiguration);
    // Runs after the client is gone: the selection follows currentPreset, which a revert has set
    // back to the preset before the browse.
    refillPresetList();
    return picked;
}

bool QebCtrlInternalEffect::loadPreset(const std::string& path)
{
    if (!component) return false;
    IBStream* file = FileStream::open(path.c_str(), "rb");
    if (!file) return false;
    FComponentRegistry* registry = FComponentRegistry::instance();
    // Wraps the file so that the plug-in can learn the file's name and the preset's attributes
    // while it reads.
    IBStream* stream = static_cast<IBStream*>(
        presetStream(file, path, registry ? registry->findById(loadedClass()) : nullptr));
    file->release();
    IComponent* plugComponent = component->getComponent();
    IEditController* plugController = controller ? controller->getController() : nullptr;
    const FUID classId = loadedClass();

    bool applied = false;
    {
        PresetFile probe(stream);
        // Another class's preset is refused before any plug-in call.
        if (probe.readChunkDirectory() && probe.getClassID() == classId)
        {
            // Taken only for a preset of the right class, and before the first call that can
            // change the plug-in.
            StateSnapshot before(component, controller);
            applied = PresetFile::readPresetFile(stream, classId, plugComponent, plugController);
            // The whole state is tried first. Only when that fails and the file holds program data
            // is it read as a single program.
            if (!applied && probe.findChunk(kProgramData))
            {
                // A program of a list: through the program data of the root
                // unit's current program.
                QebUnitNode* root = getRootUnit();
                QebUnitProgramList* list = root ? root->getProgramList() : nullptr;
                // A negative current program, or no list at all, falls back to program 0.
                const int32 program = list ? std::max(0, list->getCurrentPreset(root)) : 0;
                IProgramDataAccess* access = nullptr;
                if (plugComponent &&
                    plugComponent->queryInterface(IProgramDataAccess::iid.toTUID(),
                                                  reinterpret_cast<void**>(&access)) == kResultOk &&
                    access)
                {
                    applied = probe.applyProgramData(access, -1, program);
                    // The query above handed out a reference, which is given back whether or not
                    // the data was applied.
                    access->release();
                }
                if (applied && controller)
                {
                    // The controller follows the component's new state.
                    FMemoryStream state;
                    if (component->getState(static_cast<IBStream*>(&state)))
                    {
                        // The component has just written the block, so it has to be taken back to
                        // the start before the controller reads it.
                        state.setByteOrder(0);
                        state.rewind();
                        controller->setComponentState(static_cast<IBStream*>(&state));
                    }
                }
                if (applied && list) list->selectPreset(program, root);
            }
            // A read can fail after it has changed one of the instances, so both go back to the
            // snapshot. A preset of another class never gets here and needs no restoring.
            if (!applied) before.restore();
        }
    }
    // The probe reads from this stream and has ended with the block above.
    stream->release();
    // A failed load leaves the program name, the current preset and the menu selection as they
    // were.
    if (!applied) return false;

    getProgramNameValue()->setString(wide(stemOf(path)).text16());
    currentPreset = path;
    // Silent by design: a notice would reach updatePresets as a new choice.
    selectListedPreset(path);
    refreshParameters(true, true);
    setModified();
    return true;
}

// ----- Older preset and bank files -----

bool QebCtrlInternalEffect::importFxpFxb()
{
    if (!component) return false;
    auto* types = new CmArray;
    types->ownership = 1;
    types->add(new FFileType(u"QEB Preset File", u"fxp ", u"fxp", u"fxp"));
    types->add(new FFileType(u"QEB Bank File", u"fxb ", u"fxb", u"fxb"));
    UFileSelector selector(UFileSelector::kOpenFile, presetText(u"Import FXP/FXB"), types, 0, nullptr);
    types->release();
    if (selector.run() < 1) return false;
    FPath* chosen = selector.getResult(0);
    std::string path;
    if (!chosen || !chosen->isA("FNPath") || !static_cast<FNPath*>(chosen)->toNative(path)) return false;

    std::error_code error;
    // Asked before reading, as the measure for a complete read below.
    const auto size = std::filesystem::file_size(path, error);
    if (error) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    FMemoryStream memory;
    uint8 chunk[4096];
    uintmax_t total = 0;
    // Reads until nothing more comes and counts what arrived: 10000 bytes come as 4096, 4096 and
    // 1808. A total below the size taken before means a broken read, and the import ends before
    // the plug-in sees any of it.
    for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0; total += got)
        memory.writeRaw(chunk, static_cast<int64>(got));
    std::fclose(file);
    // A file that cannot be read whole is ignored.
    if (total < size || !memory.isValid()) return false;
    memory.setByteOrder(0);
    memory.rewind();

    std::string extension = std::filesystem::path(path).extension().string();
    // Upper case extensions count as well. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which bytes of UTF-8 text can be.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The extension decides where it is one of the two, so "BANK.FXB" is a bank. The file type the
    // user picked is asked only for other extensions.
    const bool bank = extension == ".fxb" ||
                      (extension != ".fxp" && chosen->getFileType().matches(FFileType(u"", u"fxb ")));
    // A bank goes straight to the component, and its answer is the result. What follows is for a
    // single program.
    if (bank) return component->setProgramData(kProgramListFXPL, -1, static_cast<IBStream*>(&memory));

    const bool applied = setProgramState(static_cast<IBStream*>(&memory), -1);
    if (QebUnitNode* root = getRootUnit(); applied && root && root->getProgramList())
    {
        QebUnitProgramList* list = root->getProgramList();
        // With program 0 current already there is nothing to select, so the list is announced by
        // hand to make its views read it again. Otherwise program 0 is selected.
        if (list->getCurrentPreset(root) == 0)
            list->changed(UValue::kChanged);
        else
            list->selectPreset(0, root);
    }
    return applied;
}

// ----- Conversion into preset files -----

bool QebCtrlInternalEffect::convertPresets(int32 kind)
{
    if (!knobMode || !component) return false;
    QebLegacyProgramConverter converter(this, kind);
    const int32 count = converter.programCount();
    if (count < 1) return false;
    std::string folder;
    std::error_code error;
    if (!presetFolderOnDisk(folder)) return false;
    std::filesystem::create_directories(folder, error);
    // The error of the creation is not looked at; what counts is that a folder is there
    // afterwards, new or old.
    if (!std::filesystem::is_directory(folder, error)) return false;

    FComponentRegistry* registry = FComponentRegistry::instance();
    FComponentDescription* description = registry ? registry->findById(loadedClass()) : nullptr;
    const bool wasActive = isActive();
    // The device stays inactive for the whole conversion and is switched on again at the end.
    // There is no return in between, and a new one would have to close the progress dialog and
    // reactivate the device as well.
    if (wasActive) setActive(false);
    // Ended by its close below.
    auto* progress = new UProgressDialog(presetText(kConvertPrograms));
    progress->setMinimum(0);
    progress->setMaximum(count);
    bool progressShown = false;
    // Shown only once the conversion has taken more than a millisecond.
    const auto started = std::chrono::steady_clock::now();

    // -1 until the user answers a collision for all of them.
    int32 answerForAll = -1;
    const FUID classId = loadedClass();
    int32 converted = 0;
    // Cancelling takes effect before the next program. Files written up to then stay and count in
    // the result.
    for (int32 i = 0; i < count && !progress->isCanceled(); ++i)
    {
        progress->setProgress(i);
        if (!progressShown && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(1))
        {
            progress->show();
            progressShown = true;
        }
        String name;
        // A program without a name has nothing to be filed under and is passed over without a
        // message.
        if (!converter.programName(i, name) || name.isEmpty()) continue;
        const String leaf = legalFileName(name.text16());
        std::string path = folder + "/" + utf8Of(leaf) + kPresetExtension;
        // Also catches two programs of one list with the same name: the second meets the file the
        // first has just written.
        if (std::filesystem::exists(path, error))
        {
            // The answers follow the buttons: 1 overwrites, 2 makes a new name, 3 skips, and 0 is
            // a closed dialog. If the user picks "Make unique name" for all, answerForAll becomes
            // 2 and later collisions are settled without asking.
            int32 answer = answerForAll;
            if (answer < 0)
            {
                bool forAll = false;
                answer = UAlert::ask(
                    formatted(presetText(u"There is already a preset with the name '%s'."), name).text16(),
                    presetText(u"Overwrite"), presetText(u"Make unique name"), presetText(u"Don't convert"),
                    &forAll);
                if (forAll) answerForAll = answer;
            }
            // Closed without a button: nothing is converted, as with "Don't convert".
            if (answer == 3 || answer == 0) continue;
            if (answer == 2)
            {
                FNPath unique = FNPath::fromNative(path, FPath::kFile);
                unique.makeUnique();
                // Writes the new name back into path, so that the meta information and the file
                // written below both use it.
                unique.toNative(path);
            }
        }
        FMemoryStream data;
        // The data is gathered in memory first, so a program that cannot be read touches no file.
        if (!converter.programData(i, static_cast<IBStream*>(&data))) continue;
        const std::string xml = metaInfo(description, std::filesystem::path(path).filename().string());
        const bool written = writeThroughTemporary(
            path.c_str(),
            [&](IBStream* stream)
            {
                // The converter left the stream at its end, and the data is read from the start.
                data.setByteOrder(0);
                data.rewind();
                PresetFile file(stream);
                file.setClassID(classId);
                // The steps run in file order, and the first failure ends the chain, so that its
                // false keeps the file from taking its final name. The directory comes last
                // because it lists the chunks written before it.
                return file.writeFileHeader() &&
                       file.putProgramDataFromStream(static_cast<IBStream*>(&data), kProgramListFXPL) &&
                       file.putMetaInfo(xml.c_str()) && file.writeChunkDirectory();
            });
        if (written)
            ++converted;
        else
            UAlert::showMessage(formatted(presetText(u"Could not create file.\n%s"), wide(path)).text16());
    }
    progress->setProgress(count);
    progress->close();
    // Reactivated only if the device was active before, after a cancelled run too.
    if (wasActive) setActive(true);
    // One written file is enough for success; skipped and failed programs do not change that.
    return converted > 0;
}

// ----- Device state -----

void QebCtrlInternalEffect::storePresetAttributes(FAttributes& attributes)
{
    // Reads the field and not the getter, so that a device whose name was never asked for stores
    // none and gets no value made for it.
    if (programName) attributes.setWideString(kProgramNameKey, programName->getString().text16());
    // Shared: the list takes a reference.
    if (browserConfiguration) attributes.setObject(kBrowserConfigKey, browserConfiguration, 2);
}

void QebCtrlInternalEffect::restorePresetAttributes(FAttributes& attributes)
{
    String name;
    // A missing or empty name leaves the present one. Only the name comes back here: the path in
    // currentPreset is not among the stored attributes.
    if (attributes.getString(kProgramNameKey, name) && !name.isEmpty())
        getProgramNameValue()->setString(name.text16());
    setBrowserConfiguration(attributes.getSubAttributes(kBrowserConfigKey));
}

bool QebCtrlInternalEffect::presetFolderOnDisk(std::string& folder) const
{
    // Emptied first, since savePreset ignores the result's absence and tells a missing folder by
    // the empty text.
    folder.clear();
    FNPath* path = QebPluginLocations::getUserPresetFolder(loadedClass());
    const bool found = path && path->toNative(folder) && !folder.empty();
    if (path) path->release();
    return found;
}

// ----- Views and remote-representation entries -----

UView* QebCtrlInternalEffect::createDescriptionView(FViewNode* node)
{
    // Null means that the element is not one of this method's two names, "programName" and "name".
    if (!node) return nullptr;
    const std::string& name = node->getName();
    if (name == "programName")
    {
        // A description's view element keeps these as its options.
        const char* style = node->getOption("style");
        // The options are gathered into one style word: a plain element gives 0x800, and
        // "transparent led" gives 0xA00 with 0x20 added, 0xA20.
        int32 word = hasOption(style, "transparent") ? 0xA00 : 0x800;
        if (hasOption(style, "led")) word |= 0x20;
        if (hasOption(style, "nodraw")) word |= 0x2000;
        if (hasOption(style, "fit-string")) word |= 0x80;
        const char* just = node->getOption("just");
        // A missing or unknown value falls through to centred.
        const int32 justification = just && std::strcmp(just, "left") == 0    ? KarnboxProgramEdit::kLeft
                                    : just && std::strcmp(just, "right") == 0 ? KarnboxProgramEdit::kRight
                                                                              : KarnboxProgramEdit::kCentred;
        // The field shares the device's own name value, so several editors of one device show the
        // same name.
        return new KarnboxProgramEdit(node->getRect(), word, getProgramNameValue(), this, justification);
    }
    if (name == "name") return new ULabel(node->getRect(), getTitleString().text16());
    return nullptr;
}

QUIVRA_SEAM(qebCtrlInternalEffectSetRemoteFileHandlerSeam, "QebCtrlInternalEffect::setRemoteFileHandler",
            "tessel_audio");

QebCtrlInternalEffect::RemoteFileHandler
QebCtrlInternalEffect::setRemoteFileHandler(RemoteFileHandler handler)
{
    // The seam is told whether a handler is there now, so passing null marks it as not installed.
    // The handler replaced is answered to the caller.
    qebCtrlInternalEffectSetRemoteFileHandlerSeam.setInstalled(handler != nullptr);
    RemoteFileHandler before = remoteFileHandler();
    remoteFileHandler() = handler;
    return before;
}

bool QebCtrlInternalEffect::remoteFileEntry(bool create)
{
    RemoteFileRequest request;
    request.createFromFactory = create;
    // The prompts come one after the other, and the first one declined ends the entry before any
    // handler is called.
    if (!askFor(u"Remote Name", u"Enter Remote Name:", u"S5MC", request.name) ||
        !askFor(u"Vendor Name", u"Enter Vendor Name:", u"Euphonix", request.vendor) ||
        !askFor(u"Version", u"Enter Version:", u"1.0", request.version))
        return false;
    if (create)
    {
        String cells;
        if (!askFor(u"Number of Cells per Page", u"Enter Number of Cells per Page:", u"8", cells))
            return false;
        // Reads the leading number: "12 cells" gives 12. A text without digits gives 0 and "20000"
        // is above the limit, so both end as 8.
        const long number = std::strtol(utf8Of(cells).c_str(), nullptr, 10);
        // Outside 1 to 10000 the default stands.
        request.cellsPerPage = number >= 1 && number <= 10000 ? static_cast<int32>(number) : 8;
    }
    RemoteFileHandler handler = remoteFileHandler();
    // Without a handler the answers are dropped and the result is false.
    return handler && handler(*this, request);
}
