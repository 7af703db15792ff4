#pragma once
// Audio files as media of the media library: the factory that makes an
// AudioFile the medium of every file a format handler can read (and that
// holds frames), and the UI handler that offers the "Insert into Project"
// entries and carries out the insert commands by handing the selection,
// turned into audio clips, to the pool's insertion of media.

#include "audio/media/pmediaregistry.h"

namespace WzMedia
{

class AudioFileFactory : public IMediumFactory, public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(AudioFileFactory, CmObject)

    AudioFileFactory() = default;
    AudioFileFactory(const AudioFileFactory&) : IMediumFactory(), CmObject() {}

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The file's medium for a native path whose file has frames; else null.
    IMedium* createMedium(Veltraxon::FUnknown* object) override;
};

class AudioFileUIHandler : public IMediaUIHandler, public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(AudioFileUIHandler, CmObject)

    AudioFileUIHandler() = default;
    AudioFileUIHandler(const AudioFileUIHandler&) : IMediaUIHandler(), CmObject() {}

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool canHandle(Veltraxon::FUnknown* medium) override;
    void appendContextMenu(Veltraxon::FUnknown* medium, UMenu* menu) override;
    tresult handleCommand(PMediaSelection* selection, const char* category, const char* name,
                          bool checkOnly) override;
};

} // namespace WzMedia
