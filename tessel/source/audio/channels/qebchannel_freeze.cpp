// QEBChannel: freezing. The channel asks the application for the folder of
// freeze files and the range, has the channel freeze exporter render it,
// and then lets its unit play the file in place of the chain up to the
// freeze point. While frozen, what would change the frozen signal is
// disabled.

#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/export/qebchannelfreezeexporter.h"
#include "audio/files/audiofile.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/patchers/qeboppatcher.h"
#include "base/containers/cmcontainer.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

UTranslatedString gFreezePlayerName(u"channel freeze player");

// Suspends the unit's root for a scope; the resume waits for the next idle
// pass, which rebuilds the order the freeze changed.
class ChannelFreezeSuspension
{
public:
    explicit ChannelFreezeSuspension(const QebProcessUnit* unit) : root(unit ? unit->getRoot() : nullptr)
    {
        if (root) root->suspend();
    }
    ~ChannelFreezeSuspension()
    {
        if (root)
        {
            root->markOrderDirty();
            root->resumeLater();
        }
    }
    ChannelFreezeSuspension(const ChannelFreezeSuspension&) = delete;
    ChannelFreezeSuspension& operator=(const ChannelFreezeSuspension&) = delete;

private:
    QebProcessRoot* root;
};

// Re-entry guard: the shown freeze value tells the channel again.
class FreezeScope
{
public:
    explicit FreezeScope(bool& flag) : flag(flag) { flag = true; }
    ~FreezeScope() { flag = false; }
    FreezeScope(const FreezeScope&) = delete;
    FreezeScope& operator=(const FreezeScope&) = delete;

private:
    bool& flag;
};

} // namespace

bool QEBChannel::askFreezeParams(FMessage& request)
{
    request.setObject("Device", this, 0);
    CmObject* application = UController::instance().getApplication();
    return application && application->notify(request);
}

bool QEBChannel::freeze(bool on, double maxTail)
{
    if (freezing) return isFrozen();
    FreezeScope scope(freezing);
    if (on)
    {
        if (isFrozen()) return true;
        FMessage request(kFreezeParamsMessage);
        if (!askFreezeParams(request)) return false;
        // The folder the "Freeze" folder lies in.
        CmObject* target = request.getObject("Path");
        if (!target || !target->isA("FPath")) return false;
        const double start = request.getFloat("Start");
        const double end = request.getFloat("End");
        if (!(end - start > 0.0)) return false;
        // The tail ends at the project's end, and earlier at a tail of the
        // caller's; without either it ends by the exporter's own rule.
        double maxEnd = -1.0;
        if (double projectEnd = 0.0;
            request.getFloat("MaxEnd", projectEnd) == Veltraxon::kResultOk && projectEnd > start)
            maxEnd = std::max(projectEnd, end);
        if (maxTail >= 0.0)
            maxEnd = maxEnd > start ? std::min(maxEnd, end + std::floor(maxTail)) : end + std::floor(maxTail);
        CmLinkedList frozenChannels;
        frozenChannels.append(this);
        QebChannelFreezeExporter exporter(static_cast<FPath*>(target), frozenChannels);
        const bool done = exporter.freeze(start, end - start, maxEnd, false);
        if (QebProcessRoot* root = getProcessChannel() ? getProcessChannel()->getRoot() : nullptr)
            root->flushPendingResumes();
        if (!done) return false;
        activateFreeze(true, false, false);
        return isFrozen();
    }
    if (!isFrozen()) return false;
    freezePlayer->setFreezeFileFlag(true);
    activateFreeze(false, false, false);
    return false;
}

void QEBChannel::activateFreeze(bool on, bool releaseInstance, bool keepOnState)
{
    QebProcessChannel* unit = getProcessChannel();
    {
        ChannelFreezeSuspension suspension(processChannel);
        if (on && freezePlayer)
        {
            // A state update finds the player in place: the chain stays as it is.
            QebOpPatcher* patcher = unit ? unit->getFreezePatcher() : nullptr;
            const bool inPlace =
                unit && unit->isFrozen() && patcher && patcher->getSectionOperator() == freezePlayer;
            if (unit && !inPlace) unit->setFreezePlayer(freezePlayer);
            freezePlayer->attachTimeBuffer();
        }
        else if (!on)
        {
            if (unit) unit->setFreezePlayer(nullptr);
            if (freezePlayer)
            {
                QebOpFreezePlayer* gone = freezePlayer;
                freezePlayer = nullptr;
                gone->detachTimeBuffer();
                gone->releaseRef();
            }
        }
        if (insertFolder && unit)
            insertFolder->freezeSlots(on, releaseInstance, 0, unit->getFreezePosition(), keepOnState);
    }
    setFreezeLock(on);
}

void QEBChannel::setFreezeLock(bool on)
{
    if (on != isFrozen()) return;
    frozen.setValue(on ? 1 : 0);
    // A kind may show a record switch of its own under the same path.
    UValue* shownRecord = findValueByPath("recordEnable");
    UValue* const switches[] = {&recordEnable, shownRecord != &recordEnable ? shownRecord : nullptr,
                                &monitor};
    for (UValue* value : switches)
        if (value)
        {
            if (on && value->getValue() != 0) value->setValue(0);
            value->setEnabled(!on);
        }
    for (UValue* value :
         {static_cast<UValue*>(&inputBusValue), static_cast<UValue*>(&inputGain), &inputPhase})
        value->setEnabled(!on);
    // A channel without inserts has nothing to edit, frozen or not.
    editInsert.setEnabled(!on && config.insertCount > 0);
    if (insertFolder)
    {
        insertFolder->getRackValue(ASlotFolder::kResetTag).setEnabled(!on);
        for (int32 i = 0; i < insertFolder->countSlots(); ++i)
            if (ASlot* slot = insertFolder->slotAt(i); slot && slot->isA("APluginSlot"))
                if (UValue* menu = slot->getParameterByTag(APluginSlot::kEffectTypeTag))
                    menu->setEnabled(!on);
    }
    PMixerChannel::setFreezeLock(on);
}

void QEBChannel::createFreezePlayer(AudioStream* stream)
{
    if (!stream) return;
    auto* player = new QebOpFreezePlayer(gFreezePlayerName.getText(), stream);
    if (QebProcessChannel* unit = getProcessChannel(); unit && unit->getRoot())
        player->setSampleRate(unit->getRoot()->getSampleRate());
    if (freezePlayer)
    {
        if (QebProcessChannel* unit = getProcessChannel()) unit->setFreezePlayer(nullptr);
        freezePlayer->releaseRef();
    }
    freezePlayer = player;
}

void QEBChannel::setKeepFreezeFiles(bool keep)
{
    if (freezePlayer) freezePlayer->setFreezeFileFlag(!keep);
}

bool QEBChannel::checkFreezeFile()
{
    if (!isFrozen()) return false;
    bool found = false;
    AudioStream* stream = freezePlayer->getStream();
    FNFileSystem* files = FNFileSystem::instance();
    // A file read before answers valid from what it remembers: it must be there.
    auto present = [files](AudioStream* candidate)
    {
        FPath* path = candidate ? candidate->getPath() : nullptr;
        if (!candidate || (path && files && !files->exists(path))) return false;
        return candidate->isValid();
    };
    if (present(stream))
        found = true;
    else if (FMessage request(kFreezeParamsMessage); stream && askFreezeParams(request))
    {
        // The file may have moved with the project: one of the same name in
        // the "Freeze" folder of the folder the application names now takes
        // its place.
        CmObject* target = request.getObject("Path");
        FPath* current = stream->getPath();
        std::string folderText;
        if (target && target->isA("FNPath") && current && files &&
            static_cast<FNPath*>(target)->toNative(folderText) && !folderText.empty())
        {
            Veltraxon::String name(current->getName());
            name.toMultiByte();
            auto* candidate =
                new FNPath(FNPath::fromNative(folderText + "/" + QebChannelFreezeExporter::kFreezeFolderText +
                                                  "/" + (name.text8() ? name.text8() : ""),
                                              FPath::kFile));
            if (!candidate->isEqual(current) && files->exists(candidate))
            {
                auto* moved = new AudioFile(candidate);
                if (present(moved))
                {
                    freezePlayer->setStream(moved);
                    found = true;
                }
                moved->releaseRef();
            }
            candidate->releaseRef();
        }
    }
    if (found)
    {
        activateFreeze(true, false, true);
        return true;
    }
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
    {
        Veltraxon::String name(getName());
        name.toWideString();
        Veltraxon::String text;
        text.printf(
            u"The cache file for frozen channel \"%s\" could not be found. The channel will be unfrozen.",
            name.text16() ? name.text16() : u"");
        text.toWideString();
        mixer->addWarning(text.text16());
    }
    activateFreeze(false, false, true);
    return false;
}

bool QEBChannel::collectFreezeFile(CmContainer* list)
{
    FPath* path = freezePlayer ? freezePlayer->getFilePath() : nullptr;
    if (!list || !path) return false;
    return list->add(path);
}

void QEBChannel::releaseFreezeCache()
{
    if (freezePlayer) freezePlayer->releaseAccessor();
}
