#pragma once
// The file types of the application, made on first use and kept for the
// program's life. Both project types carry the same name; the packed project
// is the one pack and unpack deal in, the cache file is read and written
// beside a project.

class FFileType;

namespace AppFileTypes
{
// Opening, saving and the start-up: "veltraxon-project".
const FFileType& getProjectFileType();
// Pack and unpack: "veltraxon-project-pack".
const FFileType& getPackedProjectFileType();
// Known by its extension "spr" alone.
const FFileType& getSprFileType();
// "csh".
const FFileType& getCacheFileType();
} // namespace AppFileTypes
