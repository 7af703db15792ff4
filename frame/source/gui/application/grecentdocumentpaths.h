#pragma once
// The list of recently used documents, most recent first, and the menus that
// show it. One list exists for the whole program; it is saved and restored
// with the preferences (under "Paths"), and entries whose files are gone are
// dropped when it is read.

#include "base/object/cmobject.h"

#include <vector>

class FNPath;
class GApplication;

class GRecentDocumentPaths : public CmObject
{
    CM_DECLARE_CLASS(GRecentDocumentPaths, CmObject)

    static constexpr int32 kDefaultMaximum = 10;
    static constexpr const char8* kPathsKey = "Paths";

    GRecentDocumentPaths() = default;
    // The paths (copies), the maximum and the application pointer.
    GRecentDocumentPaths(const GRecentDocumentPaths& other);
    GRecentDocumentPaths& operator=(const GRecentDocumentPaths&) = delete;
    ~GRecentDocumentPaths() override;

    // The program's one list.
    static GRecentDocumentPaths& instance();

    // Makes room (at most maximum - 1 entries stay), then puts the path
    // first; answers whether the list changed.
    bool add(const FNPath* path);
    // Drops entries from the end while the list holds n or more.
    void setMaximum(int32 n);
    int32 getMaximum() const { return maximum; }
    int32 count() const { return static_cast<int32>(paths.size()); }
    // Null outside 0..count - 1.
    FNPath* at(int32 index) const;
    void clear();

    void setApplication(GApplication* owner) { application = owner; }
    GApplication* getApplication() const { return application; }

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // "MenuSelect" opens the entry of the tag (tags outside the list, from a
    // menu older than the list, are ignored); "MenuCanSelect" answers yes.
    bool notify(FMessage& message) override;

private:
    // Drops the entries whose files do not exist.
    void dropMissing();

    std::vector<FNPath*> paths;
    int32 maximum = kDefaultMaximum;
    GApplication* application = nullptr;
};
