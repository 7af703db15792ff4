#pragma once
// What the add-track tests share: track preset files written from tracks
// built in code (the format the preset loader reads), and the program's own
// add-track dialog template, held in the application wizard for a scope.

#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "gui/skin/uiwizard.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace AddTrackTesting
{

// One element of "trackdata": the class name to write and, when given, the
// object whose stored state follows it.
struct PresetTrack
{
    std::string className;
    CmObject* track = nullptr; // not held
};

// A "trackpreset" file at the path with the tracks in order and the media
// type in its metadata (none written when empty).
inline void writeTrackPreset(const std::string& native, const std::vector<PresetTrack>& tracks,
                             const std::string& mediaType)
{
    std::filesystem::create_directories(std::filesystem::path(native).parent_path());
    FNFileSystem* files = FNFileSystem::instance();
    ASSERT_NE(files, nullptr);
    FNPath path = FNPath::fromNative(native, FPath::kFile);
    int error = 0;
    FStream* stream = files->createFile(&path, FFileSystem::kWriteMode, &error);
    ASSERT_NE(stream, nullptr) << native;
    auto* attributes = new FAttributes;
    for (const PresetTrack& each : tracks)
    {
        auto* element = new FAttributes;
        element->setString(PTrackTemplateFile::kClassKey, each.className.c_str());
        if (each.track) each.track->storeAttributes(*element);
        FAttributes::resolveObjects(element);
        attributes->queueObject(PTrackTemplateFile::kTrackData, element);
    }
    auto* metadata = new FAttributes;
    auto* additional = new FAttributes;
    if (!mediaType.empty()) additional->setString("MediaType", mediaType.c_str());
    metadata->setObject("Additional Attributes", additional, 1);
    {
        FXmlArchive archive(stream, true);
        archive.addRoot(PTrackTemplateFile::kTrackAttributes, attributes);
        archive.addRoot(PTrackTemplateFile::kMetadata, metadata);
        EXPECT_TRUE(archive.write(PTrackTemplateFile::kRootElement));
    }
    files->closeFile(stream);
    attributes->releaseRef();
    metadata->releaseRef();
}

// The program skin's template of that name, as its text.
inline std::string programSkinTemplate(const std::string& name)
{
    std::ifstream file(std::string(QUIVRA_APP_TEST_DATA) + "/../../../program/skin.xml");
    std::stringstream text;
    text << file.rdbuf();
    const std::string skin = text.str();
    const size_t start = skin.find("<template name=\"" + name + "\"");
    const size_t end = start == std::string::npos ? start : skin.find("</template>", start);
    if (end == std::string::npos) return {};
    return skin.substr(start, end + std::string("</template>").size() - start);
}

// The program's add-track dialog in the application wizard while it lives.
class ProgramDialogTemplate
{
public:
    ProgramDialogTemplate()
    {
        QuivraTesting::SkinTemplate::remove(kName);
        const std::string block = programSkinTemplate(kName);
        EXPECT_FALSE(block.empty());
        UIWizard::instance()->parseText(("<skin><templates>" + block + "</templates></skin>").c_str());
    }
    ~ProgramDialogTemplate() { QuivraTesting::SkinTemplate::remove(kName); }
    ProgramDialogTemplate(const ProgramDialogTemplate&) = delete;
    ProgramDialogTemplate& operator=(const ProgramDialogTemplate&) = delete;

    static constexpr const char* kName = "AddTrackKarnboxDialog";
};

} // namespace AddTrackTesting
