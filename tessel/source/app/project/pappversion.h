#pragma once
// PAppVersion, the record of which program wrote a project file: its name,
// version text, build date and internal number, the platform (name, word size
// and byte order), an edition word, the user-interface language and the text
// encoding. Saving writes one first into every project file, as "Version";
// opening reads it before anything else and decides from the application and
// the platform how to read the rest.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class PAppVersion : public CmObject
{
    CM_DECLARE_CLASS(PAppVersion, CmObject)

    // Every text empty, number 0: what a reader fills.
    PAppVersion() = default;
    // A record of this program for saving: the build date, the platform, the
    // current language and "UTF-8"; no edition word.
    PAppVersion(const char16* application, const char16* version, int32 internalNumber);
    PAppVersion(const PAppVersion& other) = default;
    PAppVersion& operator=(const PAppVersion& other) = default;
    ~PAppVersion() override = default;

    // This program's platform text: "LINUX", the word size in bits, then
    // " LE" or " BE" ("LINUX64 LE" on x86-64).
    static FString currentPlatform();

    // The "Version" object. Reading answers false without "Application" or
    // "Version", and then changes nothing.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // The binary form; version 0 has no platform, version 1 no edition word,
    // language or encoding.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // "WIN" or "MAC" when the platform text begins so (case-sensitive), for
    // files of the older programs; otherwise false and `out` unchanged.
    bool getPlatformName(Veltraxon::String& out) const;

    FString application;
    FString version;
    FString buildDate;
    int32 internalNumber = 0;
    FString platform;
    FString flavour;
    FString language;
    FString encoding;
};
