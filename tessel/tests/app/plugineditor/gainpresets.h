#pragma once
// Preset files of the preset test plug-in and a folder for them that the
// media scan takes in, for the screen tests of its preset menus.

#include "base/object/fuid.h"
#include "testsupport/testsupport.h"

#include <string>

namespace GainPresets
{

// A preset file of the class whose component state is the gain, as the
// preset test plug-in keeps it: the header with the class, the state chunk
// and the chunk list.
inline bool writeGainPreset(const std::string& path, const Veltraxon::FUID& classId, float gain)
{
    std::string bytes = "QEB3";
    const auto put = [&bytes](const void* data, size_t size)
    { bytes.append(static_cast<const char*>(data), size); };
    const int32 version = 1;
    put(&version, 4);
    char digits[33] = {};
    classId.toString(digits);
    put(digits, 32);
    const int64 listAt = 48 + 4;
    put(&listAt, 8);
    put(&gain, 4);
    bytes += "List";
    const int32 count = 1;
    put(&count, 4);
    bytes += "Comp";
    const int64 stateAt = 48;
    const int64 stateSize = 4;
    put(&stateAt, 8);
    put(&stateSize, 8);
    return QuivraTesting::writeFile(path, bytes);
}

// A temporary folder the media scan does not leave out (the caller's):
// beside the test program, else in the user's cache folder when the program
// itself lies in a system folder.
inline QuivraTesting::TempFolder* folderOutsideSystemFolders(const char* stem)
{
    return new QuivraTesting::TempFolder(QuivraTesting::besideProgramOutsideSystemFolders("presetmenutemp"), stem);
}

} // namespace GainPresets
