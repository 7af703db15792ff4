#include "audio/plugins/presets/qebpresetconverterhelper.h"

#include "audio/channels/asynthslot.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/presets/qebpresetmedium.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/convert/uconverter.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"

#include <cctype>
#include <string>

using namespace Veltraxon;

namespace
{

bool startsWithInstrument(std::string text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    text.erase(0, first);
    static constexpr char kWord[] = "instrument";
    if (text.size() < sizeof(kWord) - 1) return false;
    for (size_t i = 0; i + 1 < sizeof(kWord); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kWord[i]) return false;
    return true;
}

} // namespace

struct QebPresetConverterHelperLife
{
    static QebPresetConverterHelper*& single()
    {
        static QebPresetConverterHelper* helper = nullptr;
        return helper;
    }
    static void start()
    {
        UConverter::instance()->addObjectFilter(new PathToQebPresetMedium);
        if (!single()) single() = new QebPresetConverterHelper;
        TrackTemplateHooks::add(single());
    }
    static void stop()
    {
        TrackTemplateHooks::remove(single());
        delete single();
        single() = nullptr;
    }
};

namespace
{

FInitializer gHelperStart(&QebPresetConverterHelperLife::start, "QebPresetConverterHelper", "UConverter");
FTerminator gHelperStop(&QebPresetConverterHelperLife::stop, "QebPresetConverterHelper");

} // namespace

QebPresetConverterHelper* QebPresetConverterHelper::instance()
{
    return QebPresetConverterHelperLife::single();
}

QebPresetMedium* QebPresetConverterHelper::toMedium(CmObject* object)
{
    if (!object) return nullptr;
    if (object->isA("QebPresetMedium"))
    {
        object->addRef();
        return static_cast<QebPresetMedium*>(object);
    }
    if (!isQebPresetPath(object)) return nullptr;
    return new QebPresetMedium(static_cast<FNPath*>(object));
}

bool QebPresetConverterHelper::isInstrumentPreset(QebPresetMedium* medium)
{
    if (!medium || !medium->isKnownClass()) return false;
    FComponentDescription* description = FComponentRegistry::instance()->findById(medium->getClassId());
    return description && description->isAvailable() &&
           startsWithInstrument(utf8Of(description->getSubCategories()));
}

bool QebPresetConverterHelper::applyToTrack(CmObject* object, CmContainer*, bool)
{
    // Needs the instrument track event as the list's first element.
    QebPresetMedium* medium = toMedium(object);
    if (medium) medium->release();
    return false;
}

bool QebPresetConverterHelper::createTrack(CmObject* object, CmContainer*, bool testOnly)
{
    QebPresetMedium* medium = toMedium(object);
    if (!medium) return false;
    const bool instrument = isInstrumentPreset(medium);
    medium->release();
    // Making the track needs the instrument track event.
    return testOnly && instrument;
}

bool QebPresetConverterHelper::loadIntoSlot(CmObject* object, CmObject* slot)
{
    if (!object || object->isA("QebPresetMedium") || !isQebPresetPath(object)) return false;
    if (!slot || !slot->isA("ASynthSlot")) return false;
    FNode* parent = static_cast<ASynthSlot*>(slot)->getParent();
    if (!parent || !parent->isA("QebInstrumentChannel")) return false;
    QebPresetMedium* medium = toMedium(object);
    const bool loaded = loadPresetIntoChannel(static_cast<QebInstrumentChannel*>(parent), medium);
    medium->release();
    return loaded;
}

bool QebPresetConverterHelper::loadPresetIntoChannel(QebInstrumentChannel* channel, QebPresetMedium* medium)
{
    ASynthSlot* slot = channel ? channel->findInstrumentSlot(nullptr) : nullptr;
    if (!slot || !medium) return false;
    QebCtrlEffect* device = slot->getPluginDevice();
    FUID loaded;
    if (!device || !device->getClassId(loaded) || loaded != medium->getClassId())
    {
        if (!slot->loadPlugin(medium->getClassId(), true, false, true)) return false;
        device = slot->getPluginDevice();
    }
    if (!device || !device->isA("QebCtrlInternalEffect")) return false;
    std::string native;
    if (!medium->getPath() || !medium->getPath()->toNative(native)) return false;
    return static_cast<QebCtrlInternalEffect*>(device)->loadPreset(native);
}
