#pragma once
// What the preview tests share: a medium of one media type, and an audio
// previewer that records what it is asked.

#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "audio/preview/iaudiopreviewer.h"
#include "base/strings/variant.h"
#include "base/values/ufloatvalue.h"

#include <string>
#include <vector>

namespace PreviewTesting
{

// A medium of one media type.
class FakeMedium : public CmObject, public WzMedia::IMedium
{
public:
    explicit FakeMedium(const char* type) : attributes(new WzMedia::PAttributes)
    {
        if (type) attributes->setAttribute("MediaType", Variant(type), 0);
    }
    ~FakeMedium() override { attributes->releaseRef(); }
    FakeMedium(const FakeMedium&) = delete;
    CmObject* clone() const override { return nullptr; }
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IMedium::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IMedium*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    WzMedia::IAttributes* getInfo() override { return attributes; }
    bool saveInfo() override { return false; }
    bool setChunkEnabled(const char*, bool) override { return false; }
    bool canWrite() override { return false; }
    bool isAvailable() override { return true; }

private:
    WzMedia::PAttributes* attributes;
};

// Plays nothing: keeps what it was asked and reports the state it is given.
class RecordingPreviewer : public CmObject, public Veltraxon::IAudioPreviewer2
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::IAudioPreviewer2::iid) ||
            Veltraxon::iidEqual(iid, Veltraxon::IAudioPreviewer::iid))
        {
            addRef();
            *obj = static_cast<Veltraxon::IAudioPreviewer2*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    bool play(AudioStream*, int64, int64, int64) override { return false; }
    bool scrub(AudioStream*, int64) override { return false; }
    bool play(CmObject* media, int64 start, int64 frames, bool matchRate) override
    {
        asked.push_back("play " + std::to_string(start) + " " + std::to_string(frames) + (matchRate ? " rate" : ""));
        played = media;
        state = (state & kLooping) | kPlaying;
        length = 4000;
        position = 0;
        changed(1);
        return true;
    }
    bool setPosition(int64 frame) override
    {
        asked.push_back("position " + std::to_string(frame));
        position = frame;
        return true;
    }
    void stop() override
    {
        asked.push_back("stop");
        state &= kLooping;
        changed(1);
    }
    bool setPaused(bool paused) override
    {
        asked.push_back(paused ? "pause" : "resume");
        if (paused && (state & kPlaying)) state = (state & kLooping) | kPaused;
        if (!paused && (state & kPaused)) state = (state & kLooping) | kPlaying;
        return true;
    }
    void setLoop(bool loop) override
    {
        asked.push_back(loop ? "loop on" : "loop off");
        state = loop ? (state | kLooping) : (state & ~kLooping);
    }
    int32 getState() override { return state; }
    int64 getSamplesPlayed() override { return position; }
    int64 getPosition() override { return position; }
    int64 getStart() override { return 0; }
    int64 getLength() override { return length; }
    bool playSynced(CmObject*, int64) override { return false; }
    void setOwner(int32) override {}
    int32 getOwner() override { return 0; }
    bool setContextMode(bool) override { return true; }
    void setClient(CmObject* newClient) override { client = newClient; }
    CmObject* getClient() override { return client; }
    UValue* getVolumeValue() override { return &volume; }
    CmObject* getSubject() override { return this; }

    std::vector<std::string> asked;
    int32 state = 0;
    int64 length = 0;
    int64 position = 0;
    CmObject* played = nullptr;
    CmObject* client = nullptr;
    UFloatValue volume{0.0f, 1.0f};
};

} // namespace PreviewTesting
