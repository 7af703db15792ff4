#pragma once
// Plug-in preset files as media of the media library. A `QebPresetMedium`
// describes one preset file by attributes the browser shows, filters and
// edits (its type, the plug-in class and, for an installed class, its name,
// category and vendor), topped by the meta info the file keeps in its "Info"
// chunk: a small US-ASCII XML document of <Attribute id value type flags/>
// elements that `saveInfo` rewrites from the edited attributes.
//
// The meta info names its references "dollar", "circ", "grave", "nl" and "cr"
// besides the XML ones, so it is no XML for other readers; a program that
// shares these files must use the same names. Every byte of 0x80 or more is
// written as one hexadecimal reference, so 16-bit texts travel as their UTF-8
// bytes and read back as those bytes in 8-bit text.

#include "audio/files/audiofile.h"
#include "audio/media/pmediaregistry.h"
#include "base/convert/uobjectfilter.h"
#include "base/object/fuid.h"
#include "storage/xml/fxmlparser.h"

#include <string>

class FNPath;
class FStream;

namespace WzMedia
{
class PAttributes;
}

class QebPresetMedium : public CmObject, public WzMedia::IMedium
{
    CM_DECLARE_ABSTRACT_CLASS(QebPresetMedium, CmObject)
    // A medium stands for its file; a copy would write it twice.
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr const char8* kMediaType = "QebPreset";
    // The attribute of the preset's class identifier (32 hexadecimal digits).
    static constexpr const char8* kClassIdKey = "QEB3UniqueID";

    // With a path: holds a reference to it and reads the file. Without one
    // the medium holds only "MediaType".
    explicit QebPresetMedium(FNPath* path = nullptr);
    QebPresetMedium(const QebPresetMedium&) = delete;
    ~QebPresetMedium() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Rebuilds the attributes from the file, then applies its meta info on
    // top; true when meta info was read.
    bool readInfo();
    // Holds the new path (the old one is let go) and sets "FilePath".
    void setPath(FNPath* path);
    FNPath* getPath() const { return path; }
    // The meta info document of the present attributes.
    bool writeMetaInfo(FStream& stream) const;
    std::string metaInfoText() const;

    const Veltraxon::FUID& getClassId() const { return classId; }
    bool isKnownClass() const { return knownClass; }
    WzMedia::PAttributes* getAttributes() const { return attributes; }

    // IMedium: the attribute set; writing the meta info back into the file
    // (through a temporary copy renamed over it); named metadata chunks are
    // not supported; writable when the file system lets the user write the file.
    WzMedia::IAttributes* getInfo() override;
    bool saveInfo() override;
    bool setChunkEnabled(const char* id, bool on) override;
    bool canWrite() override;
    // The preset file exists.
    bool isAvailable() override;

private:
    std::string nativePath() const;
    void setBaseAttributes();

    FNPath* path = nullptr;
    WzMedia::PAttributes* attributes;
    Veltraxon::FUID classId;
    bool knownClass = false;
};

// Fills an attribute set from a meta info document.
class MetaInfoParser : public FXmlParser
{
public:
    // The attribute set is the caller's and must outlive the parser.
    MetaInfoParser(FStream* stream, WzMedia::IAttributes& target);

    bool startTag(const char8* name, CmArray& attributes, bool isEmpty, void* userArgument) override;

private:
    WzMedia::IAttributes& target;
};

// Makes the medium of a preset file of an installed plug-in.
class QebPresetMediumFactory : public CmObject, public WzMedia::IMediumFactory
{
    CM_DECLARE_CLASS_NO_RECORD(QebPresetMediumFactory, CmObject)

public:
    QebPresetMediumFactory() = default;
    QebPresetMediumFactory(const QebPresetMediumFactory&) : CmObject(), WzMedia::IMediumFactory() {}

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // A path of the preset type whose class the component registry knows;
    // else null.
    WzMedia::IMedium* createMedium(Veltraxon::FUnknown* object) override;
};

// Converts preset file paths into preset media, installed or not.
class PathToQebPresetMedium : public UObjectFilter
{
public:
    PathToQebPresetMedium() : UObjectFilter("FNPath", "QebPresetMedium") {}
    bool canConvert(CmObject* object) override;
    CmObject* convert(CmObject* object) override;
};

// A path whose file type is the preset type (extension, type text or code).
bool isQebPresetPath(CmObject* object);
