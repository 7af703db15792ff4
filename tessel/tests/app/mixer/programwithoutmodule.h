#pragma once
// The program's folder again without the channel-splitter module: every
// entry beside the program linked, the program itself hard-linked (or
// copied), velmora.bundle left out. The program started from there runs on
// its own splitter.

#include <filesystem>
#include <string>
#include <system_error>

namespace QuivraTesting
{

// The copy's program file, made in `folder`.
inline std::string programWithoutTheModule(const std::string& program, const std::string& folder)
{
    namespace fs = std::filesystem;
    const fs::path original = fs::absolute(program);
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(original.parent_path()))
    {
        const fs::path name = entry.path().filename();
        if (name == original.filename() || name == "velmora.bundle" || name == "Testing") continue;
        std::error_code exists;
        fs::create_symlink(entry.path(), fs::path(folder) / name, exists);
    }
    const fs::path copy = fs::path(folder) / original.filename();
    std::error_code linked;
    if (!fs::exists(copy)) fs::create_hard_link(original, copy, linked);
    if (linked) fs::copy_file(original, copy);
    return copy.string();
}

} // namespace QuivraTesting
