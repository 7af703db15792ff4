#pragma once
// Preset files of the test synth for the General MIDI sound lookup: the
// component state is the synth's gain, the meta info may carry the sound.

#include "audio/media/pattributes.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/interface/qebpresetfile.h"
#include "audio/plugins/presets/qebpresetmedium.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/variant.h"
#include "base/values/uvalue.h"
#include "midi/smf/gmsoundpreset.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace GmPresetTesting
{

inline std::string presetBytes(const Veltraxon::FUID& classId, float gain)
{
    FMemoryStream stream;
    {
        Veltraxon::Qeb::PresetFile file(&stream);
        file.setClassID(classId);
        EXPECT_TRUE(file.writeFileHeader());
        Veltraxon::Qeb::PresetFile::Entry entry;
        EXPECT_TRUE(file.openChunk(entry, Veltraxon::Qeb::kComponentState));
        stream.write(&gain, 4, nullptr);
        EXPECT_TRUE(file.closeChunk(entry));
        EXPECT_TRUE(file.writeChunkDirectory());
    }
    int64 end = 0;
    stream.seek(0, 2, &end);
    std::string bytes(static_cast<size_t>(end), '\0');
    stream.seek(0, 0, nullptr);
    stream.read(bytes.data(), static_cast<int32>(end), nullptr);
    return bytes;
}

// Writes the preset file, tagged with the GM sound when `sound` is not 0.
inline void writePreset(const std::string& file, const Veltraxon::FUID& classId, float gain, int64 sound)
{
    ASSERT_TRUE(QuivraTesting::writeFile(file, presetBytes(classId, gain)));
    if (sound == 0) return;
    auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
    auto* medium = new QebPresetMedium(path);
    medium->getAttributes()->setAttribute(GmSoundPreset::kGmSoundKey, Variant(sound), 0);
    EXPECT_TRUE(medium->saveInfo());
    medium->releaseRef();
    path->releaseRef();
}

// The gain of the synth in the channel's instrument slot; -1 without one.
inline float gainOf(QebInstrumentChannel* channel)
{
    AInstrumentSlot* slot = channel ? channel->getSynthSlot() : nullptr;
    auto* device = slot ? dynamic_cast<QebCtrlInternalEffect*>(slot->getPluginDevice()) : nullptr;
    UValue* gain = device ? device->getValueByTag(QebCtrlInternalEffect::kTagBase) : nullptr;
    return gain ? gain->getNormalized() : -1.0f;
}

} // namespace GmPresetTesting
