/*
 * Supplies what a stream answers when its subclass does not override it: identity by path, a
 * speaker arrangement, and sizes and rates computed from the other virtual getters on every call.
 */
#include "audio/streams/audiostream.h"

#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "base/archive/farchive.h"
#include "base/files/fpath.h"

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IAudioStream, "3D7C1F0A82B94E6C9A15E4B07C2D8F63");

CM_IMPLEMENT_ABSTRACT_CLASS(AudioStream, CmObject, 0);

tresult AudioStream::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IAudioStream::iid))
    {
        // The caller gets a reference of its own. The cast matters because IAudioStream is a
        // second base: a plain `this` stored as void* would point at the CmObject part.
        addRef();
        *obj = static_cast<IAudioStream*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

bool AudioStream::isEqual(const CmObject* other) const
{
    if (!other || !other->isA("AudioStream")) return false;
    auto* self = const_cast<AudioStream*>(this);
    auto* that = const_cast<AudioStream*>(static_cast<const AudioStream*>(other));
    FPath* path = self->getPath();
    FPath* otherPath = that->getPath();
    // Without paths even a stream compared with itself is unequal, whereas `compare` answers 0
    // there, so its 0 does not prove equality.
    return path && otherPath && path->isEqual(otherPath);
}

int32 AudioStream::compare(const CmObject* other) const
{
    if (!other || !other->isA("AudioStream")) return 0;
    auto* self = const_cast<AudioStream*>(this);
    auto* that = const_cast<AudioStream*>(static_cast<const AudioStream*>(other));
    FPath* path = self->getPath();
    FPath* otherPath = that->getPath();
    return path && otherPath ? path->compare(otherPath) : 0;
}

bool AudioStream::readBinary(FArchive& archive)
{
    return archive.getError() == 0;
}

void AudioStream::setWriting(bool writing)
{
    // Only the one bit changes: clearing kWriting in flags 5 leaves 4, still write-protected.
    flags = writing ? (flags | kWriting) : (flags & ~uint32(kWriting));
}

void AudioStream::setWriteProtected(bool on)
{
    flags = on ? (flags | kWriteProtected) : (flags & ~uint32(kWriteProtected));
}

bool AudioStream::getSpeakerArrangement(ASpeakerArrangement& out)
{
    switch (const int32 channels = getChannels())
    {
    case 1:
        out.setType(ASpeakerArrangement::kMono);
        break;
    case 2:
        out.setType(ASpeakerArrangement::kStereo);
        break;
    case 6:
        out.setType(ASpeakerArrangement::k51);
        break;
    case 8:
        out.setType(ASpeakerArrangement::k71Cine);
        break;
    default:
        out.setChannelCount(channels);
        break;
    }
    return true;
}

int32 AudioStream::getSampleSize()
{
    const int32 channels = getChannels();
    // Guards the division below. A 6-byte stereo frame gives 6 / 2 * 8 = 24 bits.
    if (channels < 1) return 0;
    return getFrameSize() / channels * 8;
}

float AudioStream::getBitRate()
{
    // Bits per second: 44100 Hz with 4-byte frames gives 1411200. The default frame size of 0
    // gives 0.
    return getSampleRate() * static_cast<float>(getFrameSize()) * 8.0f;
}

IPath2* AudioStream::getPathInterface()
{
    FPath* path = getPath();
    return path ? path->getInterface() : nullptr;
}

IAudioStreamAccessor* AudioStream::createAccessor()
{
    auto* accessor = new AudioAccessor(this, AudioCoding::kRead | AudioCoding::kPassOn, 1);
    return static_cast<IAudioStreamAccessor*>(accessor);
}
