/*
 * Appends each distinct line once to the file named by an environment variable; a single static
 * record, opened on first use, holds the file, the lock and the lines already written.
 */
#include "gui/graphics/udrawrecord.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace
{

struct DrawRecordFile
{
    DrawRecordFile()
    {
        const char* path = std::getenv("QUIVRA_DRAW_RECORD");
        if (path && *path) file = std::fopen(path, "a");
    }
    ~DrawRecordFile()
    {
        if (file) std::fclose(file);
    }
    std::FILE* file = nullptr;
    std::mutex lock;
    std::unordered_set<std::string> written;
};

DrawRecordFile& drawRecordFile()
{
    static DrawRecordFile record;
    return record;
}

} // namespace

namespace UDrawRecord
{

bool isOn()
{
    return drawRecordFile().file != nullptr;
}

void note(const std::string& line)
{
    DrawRecordFile& record = drawRecordFile();
    if (!record.file) return;
    // One line each: a line end inside a drawn text would start a record.
    std::string clean = line;
    for (char& c : clean)
        if (c == '\n' || c == '\r') c = ' ';
    std::lock_guard<std::mutex> guard(record.lock);
    // Compared after line ends became blanks, so texts differing only in that count as one line.
    // Lines from earlier runs are not known here.
    if (!record.written.insert(clean).second) return;
    std::fputs(clean.c_str(), record.file);
    std::fputc('\n', record.file);
    std::fflush(record.file);
}

} // namespace UDrawRecord
