#pragma once
// What the desktop knows of file types: the MIME type of a file name from
// shared-mime-info's glob patterns ("globs2": weight, type, pattern; the
// heaviest, then the longest matching pattern wins; literal names and
// "*.ext" patterns, case-sensitive patterns first), its generic icon name
// ("generic-icons", else "<media>-x-generic"), and the bundled icon set
// named after those names. The database is read once per folder.

#include <string>

namespace Platform
{

namespace MimeTypes
{

// The database folder (default "/usr/share/mime"); tests point it elsewhere.
// Setting it drops what was read.
void setDatabaseFolder(const std::string& folder);
// The type of a file name (no folder part), "" when no pattern matches.
std::string typeOfName(const std::string& name);
// The generic icon name of a type; "" for an empty type.
std::string genericIcon(const std::string& mimeType);
// The bundled PNG of an icon name ("folder", "drive-harddisk"); "" when the
// set has none.
std::string iconFile(const std::string& iconName);
// Where the icon set lives (tests point it elsewhere; "" restores it).
void setIconFolder(const std::string& folder);

} // namespace MimeTypes

} // namespace Platform
