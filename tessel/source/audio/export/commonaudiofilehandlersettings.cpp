/*
 * Holds the export options of one file type and turns them into attributes for the file writer.
 * setFormat takes in the chosen rate, sample size and channel count, and getFormat writes them out
 * together with the chunk switches and the broadcast description; without a setFormat call the
 * defaults go out. The option values report to this object through update, which keeps the
 * dependent switches in step, while restoring from the settings store has to redo that by hand.
 * The broadcast editor is one function pointer shared by all instances.
 */
#include "audio/export/commonaudiofilehandlersettings.h"

#include "audio/files/formats/abroadcastattrcontroller.h"
#include "audio/media/pattributes.h"
#include "base/files/ffiletype.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "gui/skin/uiwizard.h"
#include "gui/dialogs/ustandarddialog.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttransportdisplayhost.h"

#include <cmath>
#include <cstdio>

using namespace Veltraxon;

namespace
{

UTranslatedString gBroadcastTitle(u"Broadcast Wave Chunk");

void runModalEditor(ABroadcastAttrController& controller)
{
    if (UView* view = controller.createView())
        UStandardDialog::runModal(view, 0, false, gBroadcastTitle.getText());
}

CommonAudioFileHandlerSettings::BroadcastEditor gEditor = &runModalEditor;

bool isNamed(const FString& name, const char16* text)
{
    return name == text;
}

// The set's own rule: a live entry keeps its flags.
void put(WzMedia::IAttributes* set, const char* id, const Variant& value, uint32 flags)
{
    set->setAttribute(id, value, flags);
}

// Accepts integer and float values alike. On a missing set, a missing attribute or another kind it
// leaves out untouched, so callers preset the value they want to fall back on.
bool numberOf(WzMedia::IAttributes* set, const char* id, double& out)
{
    Variant value;
    if (!set || set->getAttribute(id, value) != kResultOk) return false;
    if (value.getKind() == Variant::kInteger)
        out = static_cast<double>(value.intValue);
    else if (value.getKind() == Variant::kFloat)
        out = value.floatValue;
    else
        return false;
    return true;
}

// Joins prefix and type name with a backslash: "Export" and "Wave File" give "Export\Wave File".
// Without a prefix there is no group, and storing or restoring answers false.
FDefaults* groupOf(const char* prefix, const FString& name)
{
    if (!prefix) return nullptr;
    const std::string group = std::string(prefix) + "\\" + Veltraxon::String(name).text8();
    return FDefaultPool::instance()->getDefaults(group.c_str(), 0, true);
}

} // namespace

double exportOriginTime(double fileRate)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return 0.0;
    double seconds = transport->getLeftLocator().seconds();
    if (TTransportDisplayHost* host = TTransportDisplayHost::get())
        seconds += host->getDisplayTimeOffset().seconds();
    seconds = std::fmod(seconds, 86400.0);
    // fmod keeps the sign, so a time before zero has to be moved up by a day: -10 becomes 86390.
    if (seconds < 0.0) seconds += 86400.0;
    const double projectRate = transport->getSampleRate();
    // Counts the samples at the project's rate, then expresses them as seconds at the file's. Ten
    // seconds at 48000 are 480000 samples, which for a 44100 file gives about 10.884 seconds;
    // multiplied by 44100 that is 480000 samples again.
    if (fileRate > 0.0 && projectRate > 0.0 && projectRate != fileRate)
        seconds = std::floor(seconds * projectRate + 0.5) / fileRate;
    return seconds;
}

CommonAudioFileHandlerSettings::CommonAudioFileHandlerSettings(const FFileType* fileType)
    : AudioCodecSettings(fileType ? fileType->getName().text16() : nullptr)
{
    const FString& name = getName();
    // The type is recognised by its exact name, so a renamed file type would silently lose its
    // byte order or its wave options.
    byteOrder = isNamed(name, u"AIFF File") || isNamed(name, u"AIFC File") ? 1 : 0;
    isWave = isNamed(name, u"Wave File") || isNamed(name, u"Broadcast Wave File");
    noWaveExtensible = !isWave;
    broadcastInfo = new ABroadcastAttrController(nullptr);
    if (isWave)
    {
        UValue* plain = options.addBoolValue(this, kNoWaveExtensibleFormat, "noWaveExtensibleFormat");
        // Stays disabled until setFormat reports more than two channels.
        plain->setEnabled(false);
    }
    options.addBoolValue(this, kInsertBCW, "insertBCW");
    UValue* edit = options.addBoolValue(this, kEditBCW, "editBCW");
    edit->setEnabled(options.getIntValueOf(kInsertBCW) != 0);
    // The rate here matches the initial sampleRate; setFormat relies on that when it converts the
    // origin to another rate.
    put(getBroadcastAttributes(), "AudioOriginTime", Variant(exportOriginTime(44100.0)), 0);
}

CommonAudioFileHandlerSettings::CommonAudioFileHandlerSettings(const CommonAudioFileHandlerSettings& other)
    : AudioCodecSettings(other),
      options(other.options),
      byteOrder(other.byteOrder),
      sampleRate(other.sampleRate),
      sampleSize(other.sampleSize),
      channels(other.channels),
      isWave(other.isWave),
      noWaveExtensible(other.noWaveExtensible)
{
    // The description gets an attribute set of its own, so editing the copy leaves the original
    // alone. When the source is not a PAttributes the copy starts empty. The release below drops
    // the constructor's reference once the controller has the set.
    auto* copy = new WzMedia::PAttributes;
    if (auto* source = dynamic_cast<WzMedia::PAttributes*>(other.getBroadcastAttributes())) *copy = *source;
    broadcastInfo = new ABroadcastAttrController(copy);
    copy->release();
    // The copied values still report to the original.
    for (int32 index = 0; index < options.countValues(); ++index)
        if (UValue* value = options.getValueAt(index)) value->setController(this, value->getTag(), false);
}

CommonAudioFileHandlerSettings::~CommonAudioFileHandlerSettings()
{
    if (broadcastInfo) broadcastInfo->release();
}

WzMedia::IAttributes* CommonAudioFileHandlerSettings::getBroadcastAttributes() const
{
    return broadcastInfo ? broadcastInfo->getAttributes() : nullptr;
}

// For 44100, 24 and 2 the line begins "A=PCM,F=44100,W=24,M=stereo", followed by the fixed T entry
// and a carriage return and line feed. Channel counts other than 1 and 2 leave the M entry out.
std::string CommonAudioFileHandlerSettings::codingHistory(int32 rate, int32 size, int32 count)
{
    const char* mode = count == 2 ? ",M=stereo" : count == 1 ? ",M=mono" : "";
    char line[256];
    std::snprintf(line, sizeof line, "A=PCM,F=%d,W=%d%s,T=%s%c%c", rate, size, mode, "Quivra", '\r', '\n');
    return line;
}

bool CommonAudioFileHandlerSettings::getFormat(WzMedia::IAttributes* format)
{
    if (!format) return false;
    put(format, "AudioByteOrder", Variant(int64(byteOrder)), 0);
    if (options.getIntValueOf(kInsertBCW) != 0)
    {
        put(format, "ChunkBroadast", Variant(int64(1)), 1);
        put(format, "ChunkIXML", Variant(int64(1)), 1);
        if (WzMedia::IAttributes* info = getBroadcastAttributes())
        {
            // The history line is built from the current format and stored in the description
            // before the copy, so that the request receives it along with the rest.
            const std::string line = codingHistory(sampleRate, sampleSize, channels);
            put(info, "AudioBWFCodingHistory", Variant(line.c_str()), 2);
            if (auto* set = dynamic_cast<WzMedia::PAttributes*>(info)) WzMedia::copyAttributes(format, set, true);
        }
    }
    // These replace what the request had, whatever flags it kept.
    put(format, "AudioSampleRate", Variant(static_cast<double>(sampleRate)), 2);
    put(format, "AudioSampleSize", Variant(int64(sampleSize)), 2);
    put(format, "AudioChannels", Variant(int64(channels)), 2);
    switch (sampleSize)
    {
    case 8:
        put(format, "AudioSampleFormat", Variant(int64(0)), 1);
        break;
    case 16:
    case 24:
        put(format, "AudioSampleFormat", Variant(int64(1)), 1);
        break;
    case 32:
        put(format, "AudioSampleFormat", Variant(int64(2)), 1);
        break;
    // Another size leaves the sample format the request already had.
    default:
        break;
    }
    // Both conditions are needed: noWaveExtensible is also true for types that are not wave.
    // Otherwise the attribute is removed, so a reused request does not carry it over from an
    // earlier export.
    if (isWave && noWaveExtensible)
        put(format, "NoWaveExtensibleFormat", Variant(int64(1)), 9);
    else
        format->removeAttribute("NoWaveExtensibleFormat");
    return true;
}

void CommonAudioFileHandlerSettings::setFormat(WzMedia::IAttributes* description)
{
    if (!description) return;
    double rate = 0.0;
    if (numberOf(description, "AudioSampleRate", rate) && rate > 0.0)
    {
        WzMedia::IAttributes* info = getBroadcastAttributes();
        double origin = 0.0;
        // The origin has to be read and converted while sampleRate still holds the old rate. An
        // origin of 10 seconds at 44100 is sample 441000, which at 48000 becomes 9.1875 seconds.
        numberOf(info, "AudioOriginTime", origin);
        // The origin keeps its sample position at the new rate.
        origin = std::floor(origin * sampleRate + 0.5) / rate;
        sampleRate = static_cast<int32>(rate);
        if (info)
        {
            put(info, "AudioOriginTime", Variant(origin), 0);
            put(info, "AudioSampleRate", Variant(rate), 0);
        }
    }
    double number = 0.0;
    if (numberOf(description, "AudioSampleSize", number)) sampleSize = static_cast<int32>(number);
    if (numberOf(description, "AudioChannels", number))
    {
        channels = static_cast<int32>(number);
        // Changes only whether the option can be operated; its value and noWaveExtensible stay as
        // they were.
        if (isWave) options.setEnabledOf(kNoWaveExtensibleFormat, channels > 2);
    }
}

UView* CommonAudioFileHandlerSettings::createView()
{
    return UIWizard::instance()->createView("CommonAudioFileSettings", &options);
}

bool CommonAudioFileHandlerSettings::restoreSettings(const char* prefix)
{
    FDefaults* group = groupOf(prefix, getName());
    if (!group) return false;
    // Even after an incomplete restore the steps below run, so the edit switch and
    // noWaveExtensible match whatever values the options now hold.
    const bool complete = options.readDefaults(*group);
    // Restored values do not tell their controller.
    options.setEnabledOf(kEditBCW, options.getIntValueOf(kInsertBCW) != 0);
    if (isWave) noWaveExtensible = options.getIntValueOf(kNoWaveExtensibleFormat) != 0;
    return complete;
}

bool CommonAudioFileHandlerSettings::storeSettings(const char* prefix)
{
    FDefaults* group = groupOf(prefix, getName());
    if (!group) return false;
    options.writeDefaults(*group);
    return true;
}

void CommonAudioFileHandlerSettings::update(CmObject* sender, int32 message)
{
    auto* value = dynamic_cast<UValue*>(sender);
    // Only change messages from this object's own option values are handled here; everything else
    // goes to the base class.
    if (!value || message != UValue::kChanged || options.indexOfValue(value) < 0)
    {
        AudioCodecSettings::update(sender, message);
        return;
    }
    switch (value->getTag())
    {
    case kEditBCW:
        if (value->getValue() != 0)
        {
            runBroadcastEditor();
            // The edit option works as a push button: it drops back to 0 once the editor returns,
            // so the next click is a change again. Should the reset itself arrive here, the test
            // for a nonzero value stops it from opening the editor twice.
            value->setValue(0);
        }
        break;
    case kInsertBCW:
        options.setEnabledOf(kEditBCW, value->getValue() != 0);
        break;
    case kNoWaveExtensibleFormat:
        noWaveExtensible = value->getValue() != 0;
        break;
    default:
        break;
    }
}

void CommonAudioFileHandlerSettings::runBroadcastEditor()
{
    if (broadcastInfo && gEditor) gEditor(*broadcastInfo);
}

QUIVRA_OPTIONAL_SEAM(commonAudioFileHandlerSettingsSetBroadcastEditorSeam,
                     "CommonAudioFileHandlerSettings::setBroadcastEditor", "tessel_audio");

void CommonAudioFileHandlerSettings::setBroadcastEditor(BroadcastEditor editor)
{
    // The seam counts as installed only for a real replacement; passing null or the modal editor
    // itself marks it as not installed, and null also brings the modal editor back.
    commonAudioFileHandlerSettingsSetBroadcastEditorSeam.setInstalled(editor != nullptr &&
                                                                      editor != &runModalEditor);
    gEditor = editor ? editor : &runModalEditor;
}
