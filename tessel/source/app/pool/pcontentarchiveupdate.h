#pragma once
// Media > "Update Content Archive from Folder...": a content library's next
// edition written from its folder (WzMedia::ContentPack::updateFromFolder).
// The user chooses the library's present archive, then the folder that holds
// the next edition (its ".veltraxon/archive.xml" and its files); the new
// archive is written beside the chosen one, named after it with the new
// edition number ("Drums.qebsound" of edition 3 gives "Drums 4.qebsound"),
// and an alert tells where, or that it could not be written. An existing
// file of that name is never replaced. The start-up record
// "PContentArchiveUpdate" makes the command's handler.

#include "base/object/ftypes.h"

#include <string>

class FNPath;

class PContentArchiveUpdate
{
public:
    static constexpr const char8* kCategory = "Media";
    static constexpr const char8* kCommand = "Update Content Archive";

    // Asks for the archive and the folder, writes, and tells the outcome.
    static void run();
    // The new edition from `folder` beside `archive`: its native path, or
    // empty with `problem` set to what the alert says.
    static std::string update(const FNPath& archive, const FNPath& folder, std::u16string& problem);

    static void startUp();
    static void shutDown();
};
