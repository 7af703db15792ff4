#pragma once
// The media database as the layers below it search it (IMediaSearch): rows
// by path and by filter, below a folder or everywhere, and the refresh of a
// file an edit replaced (scanned again, urgently, by the folder scan) or
// deleted (its row removed). The process's search answers from the
// process's database and is registered with the host classes when that
// opens at start-up.

#include "audio/media/imediasearch.h"

namespace WzMedia
{

class FileSystemCache;
class MediaBase;

class MediaBaseSearch : public IMediaSearch
{
public:
    // Answers from the database given, or from the process's one (none once
    // it was released) without.
    // Scans with the cache given, or with the process's one.
    explicit MediaBaseSearch(MediaBase* base = nullptr, FileSystemCache* scanner = nullptr)
        : base(base), scanner(scanner)
    {
    }

    // Not counted: the process's search lives as long as the program.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    bool lookupPath(const std::string& nativePath, IAttributes& attributes) override;
    bool search(const std::string& folder, Filter* filter, std::vector<Found>& found) override;
    void updateFile(const std::string& nativePath) override;

    static MediaBaseSearch& processSearch();
    // Puts the process's search into the host classes.
    static void registerProcessSearch();

private:
    MediaBase* database() const;

    MediaBase* base;
    FileSystemCache* scanner;
};

} // namespace WzMedia
