#pragma once
// The media database as the layers below it search it (IMediaSearch): rows
// by path and by filter, everywhere. The process's search answers from the
// process's database and is registered with the host classes when that
// opens at start-up.

#include "audio/media/imediasearch.h"

namespace WzMedia
{

class MediaBase;

class MediaBaseSearch : public IMediaSearch
{
public:
    // Answers from the database given, or from the process's one (none once
    // it was released) without.
    explicit MediaBaseSearch(MediaBase* base = nullptr) : base(base) {}

    // Not counted: the process's search lives as long as the program.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    bool lookupPath(const std::string& nativePath, IAttributes& attributes) override;
    bool search(Filter* filter, std::vector<Found>& found) override;

    static MediaBaseSearch& processSearch();
    // Puts the process's search into the host classes.
    static void registerProcessSearch();

private:
    MediaBase* database() const;

    MediaBase* base;
};

} // namespace WzMedia
