// The version record and the setup as a project file carries them: objects of
// an XML archive, written under their persistent class names.
#include "app/project/pappversion.h"
#include "app/project/parrangesetup.h"

#include "base/streams/fmemorystream.h"
#include "storage/xml/fxmlarchive.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The string is built from the buffer's address and byte count, so the stream needs no terminating
// zero.
std::string projectRecordsXmlText(FMemoryStream& stream)
{
    return std::string(static_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getSize()));
}

TEST(ProjectRecordsXml, TheVersionAndTheSetupRoundTripThroughAnXmlArchive)
{
    PAppVersion version(u"Quivra", u"Version 2.0.0", 300);
    PArrangeSetup setup;
    // The fields get distinct values to look for after reading. 250.0 and 96000.0f are exact in
    // binary but 0.999 is not, so its exact comparison below passes only if the archive writes
    // enough digits to restore the same double.
    setup.start = TTime(TTimeDomain(TTimeDomain::kFrames25, 0.0), 250.0);
    setup.sampleRate = 96000.0f;
    setup.pullFactor = 0.999;
    setup.sampleSize = 32;
    FMemoryStream stream;
    {
        // The writing archive ends with this block, before the text is inspected and a second
        // archive reads the same stream.
        FXmlArchive archive(&stream, true);
        archive.addRoot("Version", &version);
        archive.addRoot("Setup", &setup);
        ASSERT_TRUE(archive.write("Doc"));
    }
    const std::string text = projectRecordsXmlText(stream);
    EXPECT_NE(text.find("class=\"Application Version\""), std::string::npos) << text;
    EXPECT_EQ(text.find("class=\"PAppVersion\""), std::string::npos) << text;
    EXPECT_NE(text.find("class=\"PArrangeSetup\""), std::string::npos) << text;
    EXPECT_NE(text.find("LINUX64 LE"), std::string::npos) << text;

    // Writing moved the stream's position, so it goes back to the start before the reader begins.
    stream.seek(0, 0, nullptr);
    FXmlArchive reader(&stream, false);
    ASSERT_TRUE(reader.read("Doc"));
    // The lookup asks for the C++ class name although the text carries "Application Version", so
    // the reader has to match the two names.
    CmObject* readVersion = reader.getRoot("Version", "PAppVersion");
    ASSERT_NE(readVersion, nullptr);
    auto* back = static_cast<PAppVersion*>(readVersion);
    EXPECT_EQ(std::u16string(back->application.text16()), u"Quivra");
    // The test passes no platform to the constructor, so this text is what the record filled in
    // itself. The expectation therefore depends on the platform of the build.
    EXPECT_EQ(std::u16string(back->platform.text16()), u"LINUX64 LE");
    EXPECT_EQ(back->internalNumber, 300);
    readVersion->releaseRef();
    CmObject* readSetup = reader.getRoot("Setup", "PArrangeSetup");
    ASSERT_NE(readSetup, nullptr);
    auto* setupBack = static_cast<PArrangeSetup*>(readSetup);
    EXPECT_EQ(setupBack->start.domain, setup.start.domain);
    EXPECT_EQ(setupBack->start.value, 250.0);
    EXPECT_EQ(setupBack->sampleRate, 96000.0f);
    EXPECT_EQ(setupBack->pullFactor, 0.999);
    EXPECT_EQ(setupBack->sampleSize, 32);
    readSetup->releaseRef();
}

} // namespace
