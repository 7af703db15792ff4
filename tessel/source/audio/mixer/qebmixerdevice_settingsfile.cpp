// The mixer device's settings file (the channels' settings in mixer index
// order, in a big-endian chunk file) and its warnings list with the text file
// it exports.
#include "audio/mixer/qebmixerdevice.h"

#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerstartup.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/archive/friffile.h"
#include "base/components/fapplicationhooks.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/ffilestream.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ucursor.h"
#include "gui/views/ustringlist.h"
#include "gui/windows/umodalwindow.h"
#include "platform/files/fileops.h"

#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

constexpr uint32 kSettingsForm = 0x51424D58;      // 'QBMX'
constexpr uint32 kChannelChunk = 0x43484132;      // 'CHA2'
// Read but not written: writeSettingsFile stores each channel as kChannelChunk, so a file with
// older chunks gets the newer ones when it is saved again.
constexpr uint32 kOlderChannelChunk = 0x4348414E; // 'CHAN'
constexpr uint16 kSettingsBigEndianOrder = 1;
constexpr const char16* kWarningsRule = u"===============================";

FFileType settingsFileType()
{
    return FFileType(u"Qeb Mixer Settings", u"QBMX", u"qmx", u"qmx",
                     u"application/x-vnd.Veltraxon-qeb-mixer-settings");
}

// Doubles as the check on the code: one without a title gives null, and mixerSettingsFile then
// returns before any dialog opens.
const char16* settingsDialogTitle(int32 code)
{
    switch (code)
    {
    case QEBMixerDevice::kSaveSelectedChannels:
        return u"Save Selected Channels";
    case QEBMixerDevice::kLoadSelectedChannels:
        return u"Load Selected Channels";
    case QEBMixerDevice::kSaveQebSynths:
        return u"Save Qeb Synths";
    case QEBMixerDevice::kLoadQebSynths:
        return u"Load Qeb Synths";
    case QEBMixerDevice::kSaveAllMixerSettings:
        return u"Save All Mixer Settings";
    case QEBMixerDevice::kLoadAllMixerSettings:
        return u"Load All Mixer Settings";
    default:
        return nullptr;
    }
}

// Writes through a file beside `target`, which replaces the target only once
// everything was written and synced: a failed save keeps the old file.
template <typename Writer>
bool replaceFileSafely(FPath& target, Writer write)
{
    FNFileSystem* fileSystem = FNFileSystem::instance();
    auto* native = dynamic_cast<FNPath*>(&target);
    // The rename needs native path strings, so a path of another class is refused here, before a
    // file is created.
    if (!fileSystem || !native) return false;
    // A target named "Mix.qmx" is written as "Mix.qmx.saving" in the same folder, so that the swap
    // is a plain rename.
    FNPath scratch(*native);
    String scratchName(native->getName());
    scratchName.append(u".saving");
    scratch.setName(scratchName.text16());

    FStream* stream = fileSystem->createFile(&scratch, 2, nullptr);
    if (!stream) return false;
    // Failures are gathered in one flag instead of returning early, because the stream has to be
    // closed whatever the writer reports.
    bool saved = write(*stream);
    // The data is synced before the rename, or the target's name could come to stand for contents
    // that have not reached the disk.
    if (stream->isA("FFileStream") && !static_cast<FFileStream*>(stream)->sync()) saved = false;
    if (!fileSystem->closeFile(stream)) saved = false;
    if (saved)
    {
        std::string from, to;
        saved = scratch.toNative(from) && native->toNative(to) &&
                Platform::renameEntry(from.c_str(), to.c_str(), true, nullptr) &&
                Platform::syncParentFolder(to.c_str(), nullptr);
    }
    if (!saved) fileSystem->removeFile(&scratch);
    return saved;
}

} // namespace

// No index is stored with a chunk; order alone ties it to a channel. With channels 0, 3 and 5
// selected the file gets three chunks, and a selected-only load hands them to the first, second
// and third channel selected at that time.
bool QEBMixerDevice::writeSettingsFile(FStream& stream, bool selectedOnly)
{
    stream.setByteOrder(kSettingsBigEndianOrder);
    FRiffFile file(&stream);
    if (!file.beginForm(kSettingsForm)) return false;
    const int32 count = countChannels();
    for (int32 index = 0; index < count; ++index)
    {
        QEBChannel* channel = getChannelAtIndex(index);
        if (!channel || (selectedOnly && !channel->isSelected())) continue;
        // The kind goes ahead of the attributes, so that the reader can refuse a channel of
        // another kind before it touches any setting.
        if (!file.beginChunk(kChannelChunk) || !stream.writeInt32(channel->getKind())) return false;
        FAttributes attributes;
        channel->storeAttributes(attributes);
        {
            // The inner scope destroys the archive before endChunk, so that nothing it does on
            // destruction falls after the chunk's end.
            FNewArchive archive(&stream, true);
            if (!attributes.saveToStream(archive) || archive.getError() != 0) return false;
        }
        if (!file.endChunk()) return false;
    }
    return file.endForm();
}

// Returns false only when the stream does not hold a settings form, and then the channels and
// warnings are untouched. After that it returns true even if reading stops early: the channels
// read up to there keep their new settings and are updated.
bool QEBMixerDevice::readSettingsFile(FStream& stream, bool selectedOnly)
{
    stream.setByteOrder(kSettingsBigEndianOrder);
    FRiffFile file(&stream);
    uint32 formType = 0, formSize = 0;
    if (!file.readForm(formType, formSize) || formType != kSettingsForm)
    {
        UAlert::showMessage(kInvalidSettingsFileAlert);
        return false;
    }

    clearWarnings();
    {
        // Shown until the channels are updated; the warnings' window comes after.
        UWaitCursor wait;
        // Ends with this block, so the suspension covers the reading and the channel updates but
        // not the modal window that showWarnings may open.
        QebRootSuspension suspension(QebProcessRoot::instance());
        std::vector<QEBChannel*> loaded;
        // The loop has no upper bound of its own. It ends when no further chunk reads, at an
        // unknown id, when no channel is left for the chunk, at a kind mismatch or after a bad
        // chunk.
        for (int32 n = 0;; ++n)
        {
            uint32 id = 0, size = 0;
            if (!file.readChunk(id, size)) break;
            if (id != kChannelChunk && id != kOlderChannelChunk) break;
            // Each chunk is read within its size and left at its end: an older
            // channel, or a newer one that stored more, may leave bytes unread.
            const int64 chunkEnd = stream.tell() + size;
            int32 kind = 0;
            // The kind takes four bytes; in a smaller chunk the read would run on into whatever
            // follows it.
            if (size < 4 || !stream.readInt32(kind)) break;

            QEBChannel* target = nullptr;
            if (selectedOnly)
            {
                // The n-th selected channel in mixer index order.
                int32 seen = 0;
                // With channels 1 and 4 selected and n = 1, index 1 compares 0 with 1 and raises
                // seen to 1, then index 4 compares 1 with 1 and becomes the target. The test for
                // selection stands first so that unselected channels are not counted.
                for (int32 index = 0, count = countChannels(); index < count && !target; ++index)
                {
                    QEBChannel* channel = getChannelAtIndex(index);
                    if (channel && channel->isSelected() && seen++ == n) target = channel;
                }
            }
            else
            {
                target = getChannelAtIndex(n);
            }
            if (!target) break;

            // A kind of -1 fits any channel. A mismatch ends the load instead of skipping one
            // chunk, since the rest of the file is matched by the same order; channels loaded
            // before it stay loaded.
            if (kind != -1 && kind != target->getKind())
            {
                String text;
                String targetName(target->getName());
                text.printf(kKindMismatchAlert, QEBChannel::displayNameOfKind(kind), targetName.text16());
                UAlert::showMessage(text.text16());
                break;
            }

            bool read = false;
            {
                FNewArchive archive(&stream, false);
                if (id == kOlderChannelChunk)
                {
                    read = target->readBinary(archive);
                }
                else
                {
                    FAttributes attributes;
                    read = attributes.loadFromStream(archive);
                    if (read) target->restoreSettings(attributes);
                }
                if (archive.getError() != 0) read = false;
            }
            // Listed even when the read failed, because part of the settings may already be in the
            // channel and it then needs its update too.
            loaded.push_back(target);
            // A chunk that did not read, or read past its end, leaves nothing
            // further that can be trusted.
            if (!read || stream.tell() > chunkEnd || stream.seek(chunkEnd, 0) != chunkEnd) break;
        }

        // The updates wait until reading is over, so that each one runs with all the loaded
        // settings in place.
        for (QEBChannel* channel : loaded)
            channel->updateAfterRestore();
        updateListen(nullptr);
    }
    showWarnings();
    return true;
}

bool QEBMixerDevice::saveSettingsFile(FPath& path, bool selectedOnly)
{
    return replaceFileSafely(path, [this, selectedOnly](FStream& stream)
                             { return writeSettingsFile(stream, selectedOnly); });
}

bool QEBMixerDevice::loadSettingsFile(FPath& path, bool selectedOnly)
{
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!fileSystem) return false;
    FStream* stream = fileSystem->openFile(&path, 0, nullptr);
    if (!stream) return false;
    const bool loaded = readSettingsFile(*stream, selectedOnly);
    fileSystem->closeFile(stream);
    return loaded;
}

void QEBMixerDevice::mixerSettingsFile(int32 code)
{
    const char16* title = settingsDialogTitle(code);
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!title || !fileSystem) return;

    FFileType type = settingsFileType();
    FNPath start;
    const bool haveStart = start.getDefaultPath(kSettingsFileTypeName);
    const bool save =
        code == kSaveSelectedChannels || code == kSaveQebSynths || code == kSaveAllMixerSettings;
    // With no remembered folder the dialog gets null rather than an empty path.
    FPath* chosen =
        save ? fileSystem->askForFileToSave(title, &type, haveStart ? &start : nullptr, nullptr, 0, nullptr)
             : fileSystem->askForFileToOpen(title, &type, haveStart ? &start : nullptr, nullptr, 0);
    // The folder is remembered under the project's key, not the one it was
    // read from.
    if (auto* chosenNative = dynamic_cast<FNPath*>(chosen))
        chosenNative->setDefaultPath(kSettingsDefaultPathKey);
    else if (haveStart)
        start.setDefaultPath(kSettingsDefaultPathKey);
    if (!chosen) return;

    switch (code)
    {
    case kSaveSelectedChannels:
        saveSettingsFile(*chosen, true);
        break;
    case kSaveAllMixerSettings:
        saveSettingsFile(*chosen, false);
        break;
    case kLoadSelectedChannels:
        loadSettingsFile(*chosen, true);
        break;
    case kLoadAllMixerSettings:
        loadSettingsFile(*chosen, false);
        break;
    default:
        break; // the synth rack's codes stop after the dialog
    }
    // Reached for every code once a path was chosen, the synth codes included, so the reference is
    // given back exactly once.
    chosen->releaseRef();
}

std::u16string QEBMixerDevice::warningsText(const String& date) const
{
    // The byte order mark tells a reader which order the units have, as writeWarningsFile sends
    // them in the host's order.
    std::u16string text(1, char16(0xFEFF));
    text += u"Qeb Mixer Warnings (";
    text += String(date).text16();
    text += u")\r";
    text += kWarningsRule;
    text += u"\r\r";
    for (const String& warning : warnings)
    {
        text += String(warning).text16();
        text += u"\r";
    }
    text += kWarningsRule;
    text += u"\r";
    return text;
}

bool QEBMixerDevice::writeWarningsFile(FPath& path) const
{
    CmTime now;
    now.setToNow();
    String date;
    CmDate(now).format(date, 1);
    // Captured by reference below, which holds because replaceFileSafely calls the writer before
    // it returns.
    const std::u16string text = warningsText(date);
    return replaceFileSafely(path,
                             [&text](FStream& stream)
                             {
                                 // Host byte order: the units go out as they lie in memory.
                                 const int64 bytes = static_cast<int64>(text.size() * sizeof(char16));
                                 // A short write counts as a failure: 100 units must give 200
                                 // bytes, or the old file stays.
                                 return stream.writeRaw(text.data(), bytes) == bytes;
                             });
}

// With no warnings nothing is shown or asked. Otherwise the list is shown, perhaps exported, and
// then cleared whatever the user answers.
void QEBMixerDevice::showWarnings()
{
    if (warnings.empty()) return;

    String title;
    FApplicationHooks::getFileName(title);
    title.toWideString();
    auto* window = new UModalWindow(URect(0, 0, 600, 250), title.text16());
    auto* list = new UStringList(URect(0, 0, 600, 250), 0);
    for (const String& warning : warnings)
    {
        // Converted on a copy, so that the stored warning keeps its own text for the export
        // further down.
        String row(warning);
        row.toMultiByte();
        list->addString(row.text8());
    }
    window->setContentView(list);
    window->runModal();
    window->releaseRef();

    bool doNotAskAgain = false;
    if (QebMixerStartup::askExportWarning())
    {
        const int32 answer =
            UAlert::ask(kExportWarningsQuestion, u"Export", u"Cancel", nullptr, &doNotAskAgain);
        if (answer == 1)
        {
            FNFileSystem* fileSystem = FNFileSystem::instance();
            FFileType textType(u"TEXT", u"TEXT", u"txt", u"txt");
            FNPath start;
            start.setName(kWarningsFileName);
            FPath* chosen = fileSystem ? fileSystem->askForFileToSave(u"Choose a Location", &textType, &start,
                                                                      nullptr, 0, nullptr)
                                       : nullptr;
            if (chosen)
            {
                writeWarningsFile(*chosen);
                chosen->releaseRef();
            }
        }
        // The tick counts with either answer: cancelling with it set also stops the question from
        // coming up again.
        QebMixerStartup::setAskExportWarning(!doNotAskAgain);
    }

    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults(kDefaultsGroup))
            group->setInt(kAskExportWarningKey, QebMixerStartup::askExportWarning() ? 1 : 0);
    clearWarnings();
}
