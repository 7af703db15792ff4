#pragma once
// What the preset tests share: folder paths from native texts, preset objects
// that compare by text, the files a test looks at, and the outside XML check.

#include "base/files/fnpath.h"
#include "base/strings/fstring.h"
#include "gui/presets/fpresetlist.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace PresetTesting
{

inline std::u16string widen(const std::string& text)
{
    Veltraxon::String copy(text.c_str());
    copy.fromUtf8(text.c_str());
    copy.toWideString();
    return copy.text16() ? std::u16string(copy.text16()) : std::u16string();
}

inline std::string narrow(const char16* text)
{
    if (!text) return "<none>";
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

// A new path object for a native folder or file.
inline FNPath* pathOf(const std::filesystem::path& native, int16 kind)
{
    return new FNPath(widen(native.string()).c_str(), kind);
}

inline CmString* text(const char* value)
{
    return new CmString(value);
}

inline std::string textOf(const CmObject* object)
{
    if (!object || !object->isA("CmString")) return "<none>";
    Veltraxon::String copy(*static_cast<const CmString*>(object));
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

inline std::vector<std::string> namesOf(FPresetList& list)
{
    std::vector<std::string> names;
    for (int32 i = 0; i < list.count(); ++i)
        names.push_back(narrow(list.getName(i)));
    return names;
}

// xmllint's verdict on a file we wrote: empty when it is well-formed.
inline std::string xmlProblems(const std::filesystem::path& file)
{
    std::string output;
    const int status =
        QuivraTesting::runCommand("xmllint --noout '" + file.string() + "' 2>&1 || echo failed", output);
    if (status != 0) return "xmllint did not run";
    return output;
}

} // namespace PresetTesting
