/*
 * Keeps the values behind an audio export dialog consistent with each other and with the codec
 * settings of the chosen file type. initValues creates the values and fills them in layers: the
 * transport and project first, then stored defaults. Later changes arrive in update, which
 * branches on the value's tag and may set further values, so it is re-entered. updateFormat turns
 * output channel, rate and bit depth into format attributes, and fileFormatChanged swaps the
 * settings object and its view. The window, button and format view pointers hold between the begin
 * and end modal messages, and the destructor writes the defaults back.
 */
#include "audio/export/paudioexportcontroller.h"

#include "audio/channels/qebchannel.h"
#include "audio/export/commonaudiofilehandlersettings.h"
#include "audio/files/audiofile.h"
#include "audio/files/codecs/audiofilehandlerplug.h"
#include "audio/media/pattributes.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/description/fviewnode.h"
#include "gui/files/ufileselector.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uview.h"
#include "model/interfaces/iprojectobject.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"

using namespace Veltraxon;

namespace
{

UTranslatedString gOutputChannels(u"Output Channels");
UTranslatedString gGroupChannels(u"Group Channels");
UTranslatedString gFxChannels(u"FX Channels");
UTranslatedString gInstrumentTracks(u"Instrument Tracks");
UTranslatedString gInstrumentChannels(u"QEB Instrument Channels");
UTranslatedString gRewireChannels(u"ReWire Channels");
UTranslatedString gAudioChannels(u"Audio Channels");
UTranslatedString gRecentPaths(u"Recent Paths");
UTranslatedString gClearMenu(u"Clear Menu");
UTranslatedString gSetToProjectName(u"Set File Name To Project Name");
UTranslatedString gAutoUpdateName(u"Auto Update File Name");
UTranslatedString gChooseLocation(u"Choose location and filename");

// The names and the numbers below run in parallel, as the value's index picks from both: index 1
// is "16 Bit" and 16. Loops over the names stop at nullptr, loops over the numbers at 0.
const char16* const kBitDepthNames[] = {u"8 Bit", u"16 Bit", u"24 Bit", u"32 Bit (float)", nullptr};
const int32 kBitDepths[] = {8, 16, 24, 32, 0};
// Index of the float entry in both tables, which initValues presets before stored defaults are
// read.
constexpr int32 kFloatDepthIndex = 3;

// Ties a mixer channel kind to its submenu title. The title is held by pointer and its text is
// fetched when the menu is built.
struct KindEntry
{
    int32 kind;
    UTranslatedString* title;
};
// The order here is the order of the output menu and also the search order of findOutputChannel. A
// kind left out of this table can be neither offered nor found as an output.
const KindEntry kMenuKinds[] = {
    {PMixerChannel::kOutput, &gOutputChannels},   {PMixerChannel::kSubmixer, &gGroupChannels},
    {PMixerChannel::kFxMixer, &gFxChannels},      {PMixerChannel::kInstrument, &gInstrumentTracks},
    {PMixerChannel::kSynth, &gInstrumentChannels}, {PMixerChannel::kInterApp, &gRewireChannels},
    {PMixerChannel::kDisk, &gAudioChannels},
};

// Sent by prepareMenu and matched in notify. Despite the constant's name, it asks for a rebuild of
// the functions menu and has no part in a change of file format.
const char8* const kFileFormatChanged = "Update Functions/Options Menu";

// The callers here test the result for null before using it.
QEBMixerDevice* mixer()
{
    return QEBMixerDevice::getInstance();
}

// The item text: the name, then the input arrangement and, where the output
// differs, "->" and the output's.
Veltraxon::String channelItemText(QEBChannel& channel)
{
    // A channel "Bus" with a "Stereo" input and a differing "Mono" output reads "Bus
    // (Stereo->Mono)". With equal arrangements it reads "Bus (Stereo)", and without an input bus
    // just "Bus".
    Veltraxon::String text(channel.getName());
    text.toWideString();
    if (channel.getInputBus())
    {
        const ASpeakerArrangement* input = channel.getArrangement();
        text.append(u" (");
        if (input && input->getName()) text.append(input->getName());
        const ASpeakerArrangement* output = channel.getOutputArrangement();
        if (channel.getOutputBus() && input && output && output->differsFrom(*input))
        {
            text.append(u"->");
            if (output->getName()) text.append(output->getName());
        }
        text.append(u")");
    }
    return text;
}

// Outside input may not leave the folder text holding characters the file
// system refuses, nor a relative path the export would resolve elsewhere.
bool isValidFolderText(const Veltraxon::String& text)
{
    if (text.isEmpty()) return false;
    const char16* chars = text.text16();
    if (!chars || chars[0] != u'/') return false;
    // Code units below 0x20 are control characters such as tab and newline. Whatever passes here
    // is still put through makeLegal by update.
    for (const char16* c = chars; *c; ++c)
        if (*c < 0x20) return false;
    return true;
}

// Converts the argument in place and hands back its text, with an empty literal standing in for
// null. Use the pointer while the string is alive and unchanged.
const char16* wide(Veltraxon::String& text)
{
    text.toWideString();
    return text.text16() ? text.text16() : u"";
}

// The project's attributes, through the project object's interface.
Veltraxon::IProjectObject* projectObject(MRoot* root)
{
    // A successful queryInterface hands over a reference, so the caller has to release the object
    // it gets. A null root gives null.
    void* answer = nullptr;
    if (!root || root->queryInterface(Veltraxon::IProjectObject::iid, &answer) != kResultOk) return nullptr;
    return static_cast<Veltraxon::IProjectObject*>(answer);
}

// Accepts the attribute in either string width. When it returns false, out is left as it was, and
// a stored but empty text still counts as found.
bool readProjectText(MRoot* root, const char8* key, Veltraxon::String& out)
{
    Veltraxon::IProjectObject* object = projectObject(root);
    if (!object) return false;
    ::Variant value;
    bool found = false;
    if (object->getAttribute(key, value) == kResultOk)
    {
        if (value.getKind() == ::Variant::kString16 && value.string16)
        {
            out.assign(+value.string16);
            found = true;
        }
        else if (value.getKind() == ::Variant::kString8 && value.string8)
        {
            out.assign(+value.string8);
            found = true;
        }
    }
    object->release();
    return found;
}

// Null text is written as an empty string. Without a project object the call does nothing.
void writeProjectText(MRoot* root, const char8* key, const char16* text)
{
    Veltraxon::IProjectObject* object = projectObject(root);
    if (!object) return;
    ::Variant value(text ? text : u"");
    object->setAttribute(key, value, true);
    object->release();
}

// Gives null for a missing value as well as for one of another type, so callers need a single
// test.
UStringValue* stringValue(UValue* value)
{
    return dynamic_cast<UStringValue*>(value);
}

} // namespace

// ---------------------------------------------------------------------------

PAudioExportMenuValue::PAudioExportMenuValue(PAudioExportController* owner)
    : UMenuValue(nullptr, true), owner(owner)
{
}

// Runs through the owner's notify into buildFunctionsMenu, so the recent folders and the check
// mark are those of the moment and not of the last build.
void PAudioExportMenuValue::prepareMenu()
{
    if (!owner) return;
    FMessage message(kFileFormatChanged);
    owner->notify(message);
}

// ---------------------------------------------------------------------------

const std::vector<PAudioExportController::RateEntry>& PAudioExportController::getRateTable()
{
    // The sample rate value holds an index into this table, since initValues appends the names in
    // the same order: index 5 means 44100. Reordering the rows changes what a stored index means.
    static const std::vector<RateEntry> table = {
        {u"8.000 kHz", 8000},     {u"11.025 kHz", 11025},   {u"16.000 kHz", 16000},
        {u"22.050 kHz", 22050},   {u"32.000 kHz", 32000},   {u"44.100 kHz", 44100},
        {u"48.000 kHz", 48000},   {u"88.200 kHz", 88200},   {u"96.000 kHz", 96000},
        {u"176.400 kHz", 176400}, {u"192.000 kHz", 192000},
    };
    return table;
}

PAudioExportController::PAudioExportController() = default;

PAudioExportController::~PAudioExportController()
{
    // A controller whose values were never created has nothing worth storing, and noDefaults
    // switches off both reading and writing.
    if (valuesCreated && !noDefaults)
    {
        // The real time switch may have left the volume disabled; it is enabled again before the
        // values are written.
        setEnabledOf("volume", true);
        storeToDefaults();
    }
    // Comes after storeToDefaults, which still asks the settings object to store itself.
    if (settings) settings->release();
    settings = nullptr;
}

// Null when there is no project instance or none is active; callers then leave out the project's
// part.
MRoot* PAudioExportController::getProject()
{
    MProject* project = MProject::instance();
    return project ? project->getActiveRoot() : nullptr;
}

// Later calls return at once, so values are added a single time. The order of the steps matters:
// presets first, stored defaults over them, and the format last.
bool PAudioExportController::initValues()
{
    if (valuesCreated) return true;
    valuesCreated = true;

    auto* output = new UMenuValue(nullptr, true);
    addValue(output, this, kOutput, "output");
    // The value has to be added first, because buildOutputMenu looks it up by its tag.
    buildOutputMenu();

    addBoolValue(this, kRealTime, "realTime");
    addBoolValue(this, kUpdateDisplay, "updateDisplay");
    addBoolValue(this, kSplitChannels, "splitChannels");
    addBoolValue(this, kCancel, "Cancel");
    addBoolValue(this, kAutoUpdateName, "autoUpdateName");
    addBoolValue(this, kCloseAfterExport, "CloseAfterExport");
    addBoolValue(this, kImportPool, "importPool");
    addBoolValue(this, kImportAudioTrack, "importAudioTrack");
    // Its changes go to the export processor, which hands successes on.
    addBoolValue(nullptr, kDoAudioExport, "doAudioExport");
    addBoolValue(this, kAudioExportPathIsPool, "AudioExportPathIsPool");
    addBoolValue(this, kChoosePath, "ChoosePath");
    addBoolValue(this, kMonoExport, "monoExport");
    auto* formats = static_cast<UStringListValue*>(addStringListValue(this, kFileFormat, "FileFormat"));
    auto* rates = static_cast<UStringListValue*>(addStringListValue(this, kSampleRate, "SampleRate"));
    auto* depths = static_cast<UStringListValue*>(addStringListValue(this, kBitDepth, "BitDepth"));
    addStringValue(this, kAudioExportPath, "AudioExportPath");
    addStringValue(this, kAudioExportFileName, "AudioExportFileName");

    for (const RateEntry& entry : getRateTable())
        rates->appendString(entry.name);
    for (const char16* const* name = getBitDepthNames(); *name; ++name)
        depths->appendString(*name);

    // Only file types that can be written are offered. fileTypes and the entries of the format
    // list grow together, so one index serves for both.
    CmArray types;
    AudioFile::addFileTypes(types, AMetaHandler::kWritable, 0);
    for (int32 i = 0; i < types.count(); ++i)
        if (auto* type = dynamic_cast<FFileType*>(types.at(i)))
        {
            fileTypes.push_back(type);
            formats->appendString(type->getName().text16());
        }
    // Settings for the first type exist before the defaults are read, and restoreFromDefaults
    // relies on this when it decides whether to switch types.
    if (!fileTypes.empty())
    {
        settings = createSettings(fileTypes.front());
        updateOriginTime(settings);
    }

    if (TGTransport* transport = TGTransport::getGlobal())
    {
        // The fraction is cut off before comparing. A rate of 48000.0 selects index 6, while one
        // that is not in the table, such as 50000, leaves the value untouched.
        const auto projectRate = static_cast<int32>(transport->getSampleRate());
        const auto& table = getRateTable();
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].rate == projectRate) rates->setValue(static_cast<int32>(i));
    }
    depths->setValue(kFloatDepthIndex);

    // Folder and file name set here are starting points that restoreFromDefaults may replace.
    if (FNPath* music = UPlatformController::getFolder(6))
    {
        Veltraxon::String folder;
        music->getFullPath(folder);
        setStringValueOf(kAudioExportPath, wide(folder));
        music->releaseRef();
    }
    if (MRoot* root = getProject())
        setStringValueOf(kAudioExportFileName, root->getName());

    // Runs after the presets so that stored choices win over them. It may also set recentFolders,
    // hence the list is created below only if that did not happen.
    if (!noDefaults) restoreFromDefaults();
    if (!recentFolders) recentFolders = new URecentStringListValue(kMaxRecentFolders);

    // This value and the ones after it join once the restore is over, so they are not in the
    // container while readDefaults runs.
    auto* volume = new UValueProxy;
    addValue(volume, nullptr, kVolume, "volume");
    TGTransport* transport = TGTransport::getGlobal();
    // The export range starts out as the span between the left and right locators, or as default
    // times without a transport.
    addValue(new TTimeValue(transport ? transport->getLeftLocator() : TTime()), this, kStartTime, "startTime");
    addValue(new TTimeValue(transport ? transport->getRightLocator() : TTime()), this, kEndTime, "endTime");
    addValue(recentFolders, this, kRecentFolders, "RecentFolders");
    addValue(new PAudioExportMenuValue(this), this, kFunctionsOptionsMenu, "FunctionsOptionsMenu");
    // Volume follows the real time switch, whose restored state is known by now.
    setEnabledOf("volume", getIntValueOf(kRealTime) != 0);
    // Left to the end because it reads the output, rate, depth and split choices, which are
    // settled by this point.
    updateFormat();
    return true;
}

// Applies two layers: the defaults group first, then the active project's own path and channel
// name, which override it. The values must already exist.
void PAudioExportController::restoreFromDefaults()
{
    FDefaults* group = FDefaultPool::instance()->getDefaults(kGroup, 0, true);
    Veltraxon::String channelName;
    if (group)
    {
        readDefaults(*group);
        if (const char16* stored = group->getString("OutputChannel")) channelName.assign(stored);
        if (auto* recent = dynamic_cast<URecentStringListValue*>(group->getObject("Recent Folders")))
        {
            // Cloned so that additions made here do not alter the object held in the defaults.
            recentFolders = static_cast<URecentStringListValue*>(recent->clone());
            recentFolders->setMaxRecent(kMaxRecentFolders);
        }
    }
    if (MRoot* root = getProject())
    {
        Veltraxon::String path;
        if (readProjectText(root, "AudioExportPath", path)) setStringValueOf(kAudioExportPath, wide(path));
        Veltraxon::String channel;
        if (readProjectText(root, "AudioExportChannel", channel)) channelName = channel;
    }
    // The channel is found again by name, and its present identifier replaces the one read back
    // from the defaults. If no channel has the name, the value stays for buildOutputMenu to check.
    if (!channelName.isEmpty())
        if (QEBChannel* channel = findChannelNamed(channelName))
            setIntValueOf(kOutput, channel->getChannelIdentifier());
    // A stored identifier no channel of this run carries takes the first.
    buildOutputMenu();
    // initValues has already made settings for the first type, so a swap is needed only if another
    // one was restored: index 0 does nothing, index 2 goes through fileFormatChanged.
    if (FFileType* type = getSelectedFileType(); type && (!fileTypes.empty() && type != fileTypes.front()))
        fileFormatChanged();
}

// The counterpart of restoreFromDefaults. It needs the settings object and the values alive, so
// the destructor calls it before releasing anything.
void PAudioExportController::storeToDefaults()
{
    if (settings) settings->storeSettings(kGroup);
    FDefaults* group = FDefaultPool::instance()->getDefaults(kGroup, 0, true);
    QEBChannel* channel = findOutputChannel();
    Veltraxon::String channelName;
    if (channel)
    {
        channelName.assign(channel->getName());
        channelName.toWideString();
    }
    if (group)
    {
        writeDefaults(*group);
        // If no channel matches the output value, the name stored earlier stays in place, here and
        // in the project.
        if (channel) group->setWideString("OutputChannel", channelName.text16());
        // The group gets a copy of its own, separate from the list this controller goes on using.
        if (recentFolders) group->setObject("Recent Folders", recentFolders->clone());
    }
    if (MRoot* root = getProject())
    {
        Veltraxon::String path;
        toStringOf(kAudioExportPath, path);
        writeProjectText(root, "AudioExportPath", wide(path));
        if (channel) writeProjectText(root, "AudioExportChannel", channelName.text16());
    }
}

// Walks the mixer by index until it runs out of channels. Where two channels share a name, the one
// with the lower index is taken.
QEBChannel* PAudioExportController::findChannelNamed(const Veltraxon::String& name) const
{
    QEBMixerDevice* device = mixer();
    if (!device) return nullptr;
    for (int32 i = 0;; ++i)
    {
        QEBChannel* channel = device->getChannelAtIndex(i);
        if (!channel) return nullptr;
        // Both names are copied because wide converts in place and the argument is const. The
        // std::u16string below makes the comparison go by content; two bare pointers would compare
        // addresses.
        Veltraxon::String own(channel->getName());
        Veltraxon::String wanted(name);
        if (std::u16string(wide(own)) == wide(wanted)) return channel;
    }
}

// Resolves the output value, which holds a channel identifier, by searching the kinds of the menu
// table. Null means that no such channel exists now, and callers handle that.
QEBChannel* PAudioExportController::findOutputChannel() const
{
    QEBMixerDevice* device = mixer();
    if (!device) return nullptr;
    const int32 identifier = getIntValueOf(kOutput);
    for (const KindEntry& entry : kMenuKinds)
        for (int32 i = 0; i < device->countChannelsOfKind(entry.kind); ++i)
            if (QEBChannel* channel = device->channelOfKind(entry.kind, i))
                if (channel->getChannelIdentifier() == identifier) return channel;
    return nullptr;
}

UMenu* PAudioExportController::getOutputMenu() const
{
    auto* value = dynamic_cast<UMenuValue*>(findValueByTag(kOutput));
    return value ? value->getMenu() : nullptr;
}

UMenu* PAudioExportController::getFunctionsMenu() const
{
    auto* value = dynamic_cast<UMenuValue*>(findValueByTag(kFunctionsOptionsMenu));
    return value ? value->getMenu() : nullptr;
}

// Kinds with one channel put it straight into the menu, while larger ones get a submenu. With one
// output, three groups and one FX channel, the menu holds the output, a separator, the group
// submenu and then the FX channel with no separator before it.
void PAudioExportController::buildOutputMenu()
{
    auto* value = dynamic_cast<UMenuValue*>(findValueByTag(kOutput));
    if (!value) return;
    UMenu* menu = value->getMenu();
    menu->removeAll();
    QEBMixerDevice* device = mixer();
    bool lastDirect = false;
    for (const KindEntry& entry : kMenuKinds)
    {
        const int32 count = device ? device->countChannelsOfKind(entry.kind) : 0;
        if (count == 0) continue;
        // A separator follows a directly placed channel, but only once a further kind with
        // channels turns up, so the menu does not end with one.
        if (lastDirect) menu->addCommandItem(UMenuItem::kSeparatorText, -1, nullptr);
        UMenu* target = menu;
        if (count > 1)
        {
            auto* sub = new UMenu(entry.title->getText());
            menu->addItem(sub);
            target = sub;
        }
        // Each item's tag is the channel identifier, so choosing it makes the value that
        // identifier, which is what findOutputChannel looks for.
        for (int32 i = 0; i < count; ++i)
            if (QEBChannel* channel = device->channelOfKind(entry.kind, i))
                target->addCommandItem(channelItemText(*channel).text16(), channel->getChannelIdentifier(),
                                       nullptr);
        lastDirect = count == 1;
    }
    value->menuChanged();
    // A value that matches no item moves to the first one. With an empty menu there is no leaf and
    // the value stays as it is.
    if (!value->findLeaf(value->getValue()))
        if (UCommandMenuItem* first = value->leafAt(0)) value->setValue(first->getTag());
}

// Builds the menu from scratch each time, as the folder list and the toggle state may have changed
// since the last build.
void PAudioExportController::buildFunctionsMenu()
{
    UMenu* menu = getFunctionsMenu();
    if (!menu) return;
    menu->removeAll();
    // When the export goes to the pool folder the path cannot be edited, so the recent folders are
    // left out.
    if (getIntValueOf(kAudioExportPathIsPool) == 0)
    {
        auto* recent = new UMenu(gRecentPaths.getText());
        const int32 count = recentFolders ? recentFolders->count() : 0;
        // The tag carries the list index on top of a base, which functionChosen subtracts again:
        // the third folder has the base plus 2.
        for (int32 i = 0; i < count; ++i)
            recent->addCommandItem(recentFolders->getString(i), kRecentFolderTagBase + i, nullptr);
        recent->addCommandItem(UMenuItem::kSeparatorText, -1, nullptr);
        // Clearing stays visible with an empty list but cannot be chosen.
        if (UCommandMenuItem* clear = recent->addCommandItem(gClearMenu.getText(), kClearRecentTag, nullptr))
            clear->setEnabled(count > 0);
        menu->addItem(recent);
        menu->addCommandItem(UMenuItem::kSeparatorText, -1, nullptr);
    }
    menu->addCommandItem(gSetToProjectName.getText(), kSetNameToProjectTag, nullptr);
    if (UCommandMenuItem* toggle = menu->addCommandItem(gAutoUpdateName.getText(), kAutoUpdateNameTag, nullptr))
        toggle->setChecked(getIntValueOf(kAutoUpdateName) != 0);
    if (auto* value = dynamic_cast<UMenuValue*>(findValueByTag(kFunctionsOptionsMenu))) value->menuChanged();
}

// An index outside the list, as with no file types at all, gives null.
FFileType* PAudioExportController::getSelectedFileType() const
{
    const int32 index = getIntValueOf(kFileFormat);
    return index >= 0 && index < static_cast<int32>(fileTypes.size()) ? fileTypes[static_cast<size_t>(index)]
                                                                        : nullptr;
}

// An index outside the table falls back to its first entry, 8000.
int32 PAudioExportController::getSelectedRate() const
{
    const auto& table = getRateTable();
    const int32 index = getIntValueOf(kSampleRate);
    return index >= 0 && index < static_cast<int32>(table.size()) ? table[static_cast<size_t>(index)].rate
                                                                   : table.front().rate;
}

int32 PAudioExportController::getSelectedBitDepth() const
{
    // Through the subclass's table: its entries are not the base's.
    const int32* depths = const_cast<PAudioExportController*>(this)->getBitDepths();
    const int32 index = getIntValueOf(kBitDepth);
    for (int32 i = 0; depths && depths[i] != 0; ++i)
        if (i == index) return depths[i];
    return 32;
}

// An override needs a matching getBitDepths in the same order and must end its table with nullptr,
// where initValues stops reading.
const char16* const* PAudioExportController::getBitDepthNames()
{
    return kBitDepthNames;
}

// The table must end with 0, and its order has to match getBitDepthNames.
const int32* PAudioExportController::getBitDepths()
{
    return kBitDepths;
}

// Prefers the codec's own settings and falls back to the common ones, so a non-null type yields an
// object. The caller owns the result and has to release it.
AudioCodecSettings* PAudioExportController::createSettings(FFileType* type)
{
    if (!type) return nullptr;
    AudioCodecSettings* made = AudioCodecPlugs::createCodecSettings(type);
    if (!made) made = new CommonAudioFileHandlerSettings(type);
    made->restoreSettings(kGroup);
    return made;
}

// Reads the file's sample rate from the settings, derives the origin time from it and writes the
// result back in a separate attribute set. If the rate is missing or not a float, exportOriginTime
// receives 0.0.
void PAudioExportController::updateOriginTime(AudioCodecSettings* target)
{
    if (!target) return;
    WzMedia::PAttributes format;
    target->getFormat(&format);
    double fileRate = 0.0;
    Variant rate;
    if (format.getAttribute("AudioSampleRate", rate) == kResultOk && rate.getKind() == Variant::kFloat)
        fileRate = rate.floatValue;
    WzMedia::PAttributes origin;
    origin.setAttribute("AudioOriginTime", Variant(exportOriginTime(fileRate)), 0);
    if (TGTransport* transport = TGTransport::getGlobal())
    {
        origin.setAttribute("MediaFrameRate", Variant(int64(transport->getFrameRateType())), 9);
        // The drop frame attribute is added just for frame rates that drop frames; for others it
        // is absent and not zero.
        if (TTimeDomain::isDropFrame(transport->getFrameRateType()))
            origin.setAttribute("MediaDropFrames", Variant(int64(1)), 9);
    }
    target->setFormat(&origin);
}

// Writes the channel count, sample rate and sample size into the current settings. Call it after
// any change to what these depend on, including the enabled state of the rate value.
void PAudioExportController::updateFormat()
{
    if (!settings) return;
    int32 channels = 2;
    if (QEBChannel* channel = findOutputChannel())
    {
        // The output arrangement counts where there is an output bus, otherwise the channel's own.
        // Without a channel or arrangement the count stays at 2.
        const ASpeakerArrangement* arrangement =
            channel->getOutputBus() ? channel->getOutputArrangement() : channel->getArrangement();
        if (arrangement) channels = arrangement->getSpeakerCount();
    }
    // Split and mono export both produce single-channel files, so an output with six speakers
    // gives 1 here and not 6.
    if (getIntValueOf(kSplitChannels) != 0 || getIntValueOf(kMonoExport) != 0) channels = 1;
    WzMedia::PAttributes format;
    settings->getFormat(&format);
    format.setAttribute("AudioChannels", Variant(int64(channels)), 0);
    UValue* rate = findValueByTag(kSampleRate);
    // A disabled rate value means the file type decides rate and depth itself, as set up in
    // fileFormatChanged. The project rate and a size of 32 are then passed on in place of the
    // user's choices.
    const bool own = rate && !rate->isEnabled();
    TGTransport* transport = TGTransport::getGlobal();
    const double projectRate = transport ? transport->getSampleRate() : 44100.0;
    format.removeAttribute("AudioSampleRate");
    format.removeAttribute("AudioSampleSize");
    format.setAttribute("AudioSampleRate", Variant(own ? projectRate : double(getSelectedRate())), 0);
    format.setAttribute("AudioSampleSize", Variant(int64(own ? 32 : getSelectedBitDepth())), 0);
    settings->setFormat(&format);
}

// Switches to the dialog scheme for the lifetime of the object. Members are initialised in the
// order of their declaration, so remembered must stay declared ahead of rememberedRole, which
// reads it.
PAudioExportDialogScheme::PAudioExportDialogScheme()
    : remembered(UScheme::getDefault()), rememberedRole(remembered != UScheme::getApplicationScheme())
{
    if (UScheme* dialog = UScheme::getDialogScheme()) UScheme::setCurrent(dialog);
}

PAudioExportDialogScheme::~PAudioExportDialogScheme()
{
    // If the scheme found at construction was the application's, null is set and not that pointer.
    UScheme::setCurrent(rememberedRole ? remembered : nullptr);
}

void PAudioExportController::rebuildFormatView()
{
    if (!formatView || !settings) return;
    // Has to be a named local: it lives to the end of the function, so the options view is both
    // created and added under the dialog scheme.
    const PAudioExportDialogScheme scheme;
    if (UView* options = settings->createView())
    {
        // The dialog sized itself around its content; the options fill the
        // placeholder the skin made room for.
        formatView->addView(options);
    }
}

// Keeps the placeholder in formatView so that fileFormatChanged can refill it later. The pointer
// is dropped when the modal window ends.
UView* PAudioExportController::createFormatView(FViewNode* description)
{
    if (!description) return nullptr;
    formatView = new UView(description->getRect());
    rebuildFormatView();
    return formatView;
}

UView* PAudioExportController::createView(const char8* name, FViewNode* node)
{
    if (name && std::strcmp(name, "FileFormatSettings") == 0) return createFormatView(node);
    return nullptr;
}

// Recognises the export button by the tag of its value. The button may appear before or after the
// window is known, so whichever comes second, here or in notify, makes it the default button.
UView* PAudioExportController::attachView(UView* view)
{
    if (auto* control = dynamic_cast<UControl*>(view))
        if (control->isA("UTextButton") && control->getValue() && control->getValue()->getTag() == kDoAudioExport)
        {
            exportButton = control;
            if (window) window->setDefaultButton(control);
        }
    return view;
}

UView* PAudioExportController::verifyView(UView* view, FViewNode* /*node*/)
{
    return attachView(view);
}

// The volume control is reported only when the proxy has a target to act on. Of the other names,
// "hasOwnButtons" is true and the rest are false.
bool PAudioExportController::getProperty(const char8* name)
{
    if (!name) return false;
    if (std::strcmp(name, "hasVolumeControl") == 0)
    {
        auto* proxy = dynamic_cast<UValueProxy*>(findValue("volume"));
        return proxy && proxy->getTarget();
    }
    return std::strcmp(name, "hasOwnButtons") == 0;
}

bool PAudioExportController::notify(FMessage& message)
{
    if (message.isMessage("Window beginModal"))
    {
        window = dynamic_cast<UModalDialog*>(CmObject::castFromUnknown(message.getUnknown("UWindow"), "UModalDialog"));
        if (window && exportButton) window->setDefaultButton(exportButton);
        return true;
    }
    // The pointers are cleared together when the modal window ends, because closeWindow,
    // attachView and fileFormatChanged take null to mean that there is no window.
    if (message.isMessage("Window endModal"))
    {
        window = nullptr;
        exportButton = nullptr;
        formatView = nullptr;
        return true;
    }
    if (message.isMessage(kFileFormatChanged))
    {
        buildFunctionsMenu();
        return true;
    }
    return UValueContainer::notify(message);
}

void PAudioExportController::closeWindow()
{
    if (window) window->close();
}

// Replaces the settings object with one for the selected type. The old view is removed first, then
// the old settings are stored and released, and the new view is built last from the finished
// format.
void PAudioExportController::fileFormatChanged()
{
    if (formatView) formatView->removeAllViews();
    if (settings)
    {
        // Stored before the release so that the outgoing type's options can be restored when it is
        // chosen again.
        settings->storeSettings(kGroup);
        settings->release();
        settings = nullptr;
    }
    FFileType* type = getSelectedFileType();
    if (type)
    {
        if (AudioCodecSettings* own = AudioCodecPlugs::createCodecSettings(type))
        {
            own->restoreSettings(kGroup);
            settings = own;
            CmArray importable, decided;
            AudioFile::addFileTypes(importable, AMetaHandler::kReadable, 0);
            AudioFile::addFileTypes(decided, AMetaHandler::kCompressed, 0);
            // A type that can be written but not read cannot be imported after the export, so both
            // import switches are disabled for it.
            const bool imports = importable.indexOfIdentical(type) >= 0;
            const bool decides = decided.indexOfIdentical(type) >= 0;
            setEnabledOf(kImportPool, imports);
            setEnabledOf(kImportAudioTrack, imports);
            // Compressed types settle rate and depth in their own options. The state set here is
            // what updateFormat checks, so it has to be in place before that call.
            setEnabledOf(kSampleRate, !decides);
            setEnabledOf(kBitDepth, !decides);
        }
        else
        {
            // The codec has no settings of its own, so createSettings ends up with the common
            // ones, and rate, depth and import are all open to the user.
            settings = createSettings(type);
            setEnabledOf(kImportPool, true);
            setEnabledOf(kImportAudioTrack, true);
            setEnabledOf(kSampleRate, true);
            setEnabledOf(kBitDepth, true);
        }
    }
    // With no type selected, settings is null here, and this call and the two after it return
    // without doing anything.
    updateOriginTime(settings);
    updateFormat();
    rebuildFormatView();
}

// Prepares for the next export: moves the file name on, remembers the folder and closes the window
// last, if asked to.
void PAudioExportController::exportSucceeded()
{
    if (getIntValueOf(kAutoUpdateName) != 0)
        if (auto* name = stringValue(findValueByTag(kAudioExportFileName)))
        {
            Veltraxon::String counted(name->getString());
            counted.toWideString();
            // The name is written only if the count succeeded and the text really differs, which
            // avoids a needless change notice.
            if (counted.incrementTrailingNumber(2, ' ', 1) && !(counted == name->getString().text16()))
                name->setString(counted.text16());
        }
    // The pool folder is not the user's choice, so it does not enter the recent list.
    if (getIntValueOf(kAudioExportPathIsPool) == 0 && recentFolders)
    {
        Veltraxon::String folder;
        toStringOf(kAudioExportPath, folder);
        if (!folder.isEmpty()) recentFolders->appendString(wide(folder));
    }
    if (window && getIntValueOf(kCloseAfterExport) != 0) closeWindow();
}

void PAudioExportController::choosePath()
{
    Veltraxon::String folder, name;
    toStringOf(kAudioExportPath, folder);
    toStringOf(kAudioExportFileName, name);
    // The start location is put together from the root: folder "/Music" and name "Mix" give
    // "/Music/Mix". Empty parts are skipped.
    FNPath location(FNPath::fromNative("/", FPath::kFolder));
    if (!folder.isEmpty()) location.setFullPath(wide(folder), FPath::kFolder);
    if (!name.isEmpty()) location.descend(wide(name), FPath::kFile);
    UFileSelector selector(UFileSelector::kSaveFile, gChooseLocation.getText(), &location);
    // The flag is static and so shared with other selectors. Its former state is put back straight
    // after the run.
    const bool asked = UFileSelector::noReplaceQuestion;
    // The export asks about existing files itself.
    UFileSelector::noReplaceQuestion = true;
    const int32 chosen = selector.run();
    UFileSelector::noReplaceQuestion = asked;
    // A cancelled selector leaves both the folder and the name as they were.
    if (chosen > 0 && selector.countResults() > 0)
        if (FNPath* picked = selector.getResult(0))
        {
            Veltraxon::String base;
            // Falls back on the whole name when no base name can be had.
            if (!picked->getBaseName(base, false)) base.assign(picked->getName());
            setStringValueOf(kAudioExportFileName, wide(base));
            Veltraxon::String parent;
            picked->getFolderPath(parent);
            setStringValueOf(kAudioExportPath, wide(parent));
        }
}

void PAudioExportController::functionChosen(int32 tag)
{
    // Recent folders take the open range from the base upwards and are handled before the switch.
    // The fixed tags must therefore stay below the base.
    if (tag >= kRecentFolderTagBase)
    {
        if (recentFolders)
            if (const char16* folder = recentFolders->getString(tag - kRecentFolderTagBase))
                setStringValueOf(kAudioExportPath, folder);
        return;
    }
    switch (tag)
    {
    case kSetNameToProjectTag:
        if (MRoot* root = getProject())
        {
            Veltraxon::String name(root->getName());
            name.toWideString();
            // Cuts at the last dot, so "Song.v2.ext" becomes "Song.v2". A dot at position 0 is not
            // cut, as that would leave an empty name.
            const int32 dot = name.findPrev(name.length() - 1, u'.');
            if (dot > 0) name.remove(dot);
            setStringValueOf(kAudioExportFileName, name.text16());
        }
        break;
    case kAutoUpdateNameTag:
        // Only the value flips here; the check mark follows when the menu is next built.
        setIntValueOf(kAutoUpdateName, getIntValueOf(kAutoUpdateName) != 0 ? 0 : 1);
        break;
    case kClearRecentTag:
        if (recentFolders) recentFolders->removeAll();
        break;
    default:
        break;
    }
}

// Central handler for changes to this container's own values; other senders and messages go to the
// base class. Cases that set values lead back into this method, so each one must reach a state
// where nothing more changes.
void PAudioExportController::update(CmObject* sender, int32 message)
{
    auto* value = dynamic_cast<UValue*>(sender);
    if (!value || message != UValue::kChanged || indexOfValue(value) < 0)
    {
        UValueContainer::update(sender, message);
        return;
    }
    const bool on = value->getValue() != 0;
    switch (value->getTag())
    {
    case kFileFormat:
        fileFormatChanged();
        break;
    case kCancel:
        if (on) closeWindow();
        break;
    case kDoAudioExport:
        exportSucceeded();
        break;
    case kAudioExportPath:
        if (auto* path = stringValue(value))
        {
            Veltraxon::String text(path->getString());
            text.toWideString();
            // Empty text is accepted as it is. This also ends the nested call made when refused
            // text is replaced by an empty string below.
            if (text.isEmpty()) break;
            if (!isValidFolderText(text))
            {
                path->setString(u"");
                break;
            }
            FNPath folder(FNPath::fromNative("/", FPath::kFolder));
            folder.setFullPath(text.text16(), FPath::kFolder);
            folder.makeLegal('_');
            Veltraxon::String legal;
            folder.getFullPath(legal);
            legal.toWideString();
            // Written back only if legalising altered the text. The nested update then finds legal
            // text and stops, and the file name case below ends the same way.
            if (!legal.isEmpty() && !(legal == text.text16())) path->setString(legal.text16());
        }
        break;
    case kAudioExportFileName:
        if (auto* name = stringValue(value))
            if (FNFileSystem* system = FNFileSystem::instance())
            {
                Veltraxon::String text(name->getString());
                text.toWideString();
                Veltraxon::String legal(text);
                system->makeLegalName(legal, u'_');
                legal.toWideString();
                if (!(legal == text.text16())) name->setString(legal.text16());
            }
        break;
    // Importing to a track requires importing to the pool. Turning the pool off turns the track
    // off, and turning the track on turns the pool on; the nested update changes nothing further.
    case kImportPool:
        if (!on) setIntValueOf(kImportAudioTrack, 0);
        break;
    case kImportAudioTrack:
        if (on) setIntValueOf(kImportPool, 1);
        break;
    // Split and mono export exclude each other, so switching one on switches the other off. Both
    // may be off, and either change affects the channel count.
    case kSplitChannels:
        if (on && getIntValueOf(kMonoExport) != 0) setIntValueOf(kMonoExport, 0);
        updateFormat();
        break;
    case kMonoExport:
        if (on && getIntValueOf(kSplitChannels) != 0) setIntValueOf(kSplitChannels, 0);
        updateFormat();
        break;
    case kOutput:
    case kSampleRate:
    case kBitDepth:
        updateFormat();
        break;
    case kAudioExportPathIsPool:
        setEnabledOf(kAudioExportPath, !on);
        setEnabledOf(kChoosePath, !on);
        break;
    case kChoosePath:
        if (on)
        {
            choosePath();
            // The value works like a push button: it returns to 0 so that the next click is a
            // change again, and the nested update with 0 does nothing.
            setIntValueOf(kChoosePath, 0);
        }
        break;
    case kRealTime:
        // By name: a proxy with a target answers the target's tag.
        setEnabledOf("volume", on);
        break;
    case kFunctionsOptionsMenu:
        // The menu value holds the tag of the chosen item, so it is passed on as the function to
        // run.
        functionChosen(value->getValue());
        break;
    default:
        break;
    }
}
