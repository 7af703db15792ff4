/*
 * Stores logical presets on disk and turns the older fixed-size records into presets. A preset
 * reaches a file through an FMemoryStream: write and convertOldPresets serialise it first, put the
 * bytes into a ".saving" scratch file, sync and close that, and only then rename it to its final
 * name. read fills a stream and hands it to loadPreset. fromOldRecord copies a record, swaps its
 * byte order and lets oldConditions and oldActions fill the preset's two lists before it sets the
 * function. The number readers rely on that swap having been done.
 */
#include "midi/logical/logicalpresetfile.h"

#include "base/streams/fmemorystream.h"
#include "base/containers/cmlinkedlist.h"
#include "base/values/uvalue.h"
#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalrecord.h"
#include "platform/files/fileops.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{

// A single write call may take fewer bytes than it is given, so the loop moves on by what was
// taken and asks again. An interrupted call is repeated; a result of 0 counts as failure, since
// retrying it could loop forever. Size 0 succeeds at once.
bool presetFileWriteAll(int descriptor, const uint8* bytes, int64 size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(descriptor, bytes, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

// Copying with memcpy avoids a misaligned read, as the record is a plain byte array. The value is
// right only after swapPresetRecord has run.
int32 oldRecordInt(const uint8* record, int32 offset)
{
    int32 value = 0;
    std::memcpy(&value, record + offset, sizeof(value));
    return value;
}

// Widens with the sign: the stored bits 0xFFFF give -1, not 65535.
int32 oldRecordShort(const uint8* record, int32 offset)
{
    int16 value = 0;
    std::memcpy(&value, record + offset, sizeof(value));
    return value;
}

// Reads the byte as signed, so 0x7F gives 127 and 0x80 gives -128.
int32 oldRecordByte(const uint8* record, int32 offset)
{
    return static_cast<int8>(record[offset]);
}

// Maps the record's codes to the ids of LogicalSettings' comparison table: 1 to 4 become >, <, =
// and !=. Codes 5 and 6 are inside and outside, where barRange picks the bar range ids 206 and 208
// over the plain range ids 207 and 209.
int32 oldComparison(int32 code, bool barRange)
{
    switch (code)
    {
    case 1:
        return 202;
    case 2:
        return 204;
    case 3:
        return 200;
    case 4:
        return 201;
    case 5:
        return barRange ? 206 : 207;
    case 6:
        return barRange ? 208 : 209;
    default:
        return 221;
    }
}

// The code is the index into the table: 1 gives 304 (add) and 16, the last, gives 311. A code
// outside 0 to 16 gets 355, as do the entries 0, 8 and 15.
int32 oldOperation(int32 code)
{
    static constexpr int32 kOperations[] = {355, 304, 306, 307, 308, 312, 315, 316, 355,
                                            320, 314, 313, 317, 310, 318, 355, 311};
    return code >= 0 && code < int32(std::size(kOperations)) ? kOperations[code] : 355;
}

int32 oldFunction(int32 code)
{
    switch (code)
    {
    case 35:
        return logicalPreset::kDelete;
    case 48:
        return logicalPreset::kTransform;
    case 49:
        return logicalPreset::kInsert;
    case 55:
        return logicalPreset::kCopy;
    case 56:
        return logicalPreset::kExtract;
    default:
        // 20 and every code the record has no function for end as Select.
        return logicalPreset::kSelect;
    }
}

// The record's conditions in the order the older program evaluated them.
void oldConditions(const uint8* record, logicalPreset& preset, CmLinkedList& list)
{
    // The mask drops the sign that oldRecordShort carries over from bit 15.
    const int32 flags = oldRecordShort(record, 0) & 0x7FFF;
    const bool barRange = (flags & 0x2) != 0;
    std::vector<leConditionTarget*> lines;
    auto make = [&](leConditionTarget* line)
    {
        if (line) lines.push_back(line);
    };
    // Only the high four bits count: 0x93 becomes 0x90 and yields type 0, 0xB2 yields type 2.
    const int32 status = record[6] & 0xF0;
    // A status below note-on has no type of its own: no Type condition.
    if ((flags & 0x100) && status >= 0x90)
        make(new leTypesTarget(oldComparison(record[27], barRange), (status >> 4) - 9, 0.0));
    // 211 is flagSet in LogicalSettings' comparison table; its flag table has code 1 for selected
    // and 0, used by the last condition below, for muted.
    if (flags & 0x400) make(new leFlagsTarget(211, 1.0, 0.0));
    // Dividing by 32.0 keeps fractions: a stored 48 becomes 1.5. With both position flags set, two
    // position lines result that share the comparison byte at 24.
    if (flags & 0x1)
        make(new lePositionTarget(oldComparison(record[24], barRange), oldRecordInt(record, 180) / 32.0,
                                  oldRecordInt(record, 184) / 32.0));
    if (flags & 0x2)
        make(new lePositionTarget(oldComparison(record[24], barRange), oldRecordInt(record, 168) / 32.0,
                                  oldRecordInt(record, 172) / 32.0));
    if (flags & 0x4)
        make(new leValue1Target(oldComparison(record[25], barRange), oldRecordByte(record, 7),
                                oldRecordInt(record, 76)));
    if (flags & 0x8)
        make(new leValue2Target(oldComparison(record[26], barRange), oldRecordByte(record, 8),
                                oldRecordInt(record, 80)));
    if (flags & 0x40)
        make(new leLengthTarget(oldComparison(record[28], barRange), oldRecordInt(record, 12),
                                oldRecordInt(record, 88)));
    if (flags & 0x20)
        make(new leChannelTarget(oldComparison(record[29], barRange), oldRecordByte(record, 10),
                                 oldRecordInt(record, 92)));
    if (flags & 0x200) make(new leFlagsTarget(211, 0.0, 0.0));

    // The brackets are added even when no flag produced a line. Two lines give five tokens: open
    // bracket, first line, 103 (AND), second line, close bracket.
    list.append(new leToken(logicalPreset::kOpenBracket));
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (i > 0) list.append(new leToken(103));
        // These lines are built without the preset, unlike the actions, so they get its context
        // before they join the list.
        lines[i]->setContext(preset.getContext().data());
        list.append(lines[i]);
    }
    list.append(new leToken(logicalPreset::kCloseBracket));
}

void oldActions(const uint8* record, logicalPreset& preset, CmLinkedList& list)
{
    const int32 flags = oldRecordShort(record, 2);
    if (flags == 0) return;
    // First operands are stored as hundredths: 250 becomes 2.5. The second operands at 108, 112
    // and 124 are taken as plain integers instead.
    auto hundredths = [record](int32 offset) { return oldRecordInt(record, offset) / 100.0; };
    if (flags & 0x1) list.append(new leActionTargetStart(&preset, oldOperation(record[32]), hundredths(40), 0.0));
    // Both the line and its first parameter are checked for null before use. The cast cuts the
    // fraction off: a stored 250 is 2.5 and is set as 2.
    if (flags & 0x100)
        if (leActionBase* line = preset.createAction(4006, oldOperation(record[35])))
        {
            if (UValue* value = line->getParameter1()) value->setValue(static_cast<int32>(hundredths(116)));
            list.append(line);
        }
    if (flags & 0x4)
        list.append(new leActionTargetValue1(&preset, oldOperation(record[33]), hundredths(44),
                                             oldRecordInt(record, 108)));
    if (flags & 0x8)
        list.append(new leActionTargetValue2(&preset, oldOperation(record[34]), hundredths(48),
                                             oldRecordInt(record, 112)));
    if (flags & 0x20)
        list.append(new leActionTargetChannel(&preset, oldOperation(record[37]), hundredths(60),
                                              oldRecordInt(record, 124)));
    if (flags & 0x40)
        list.append(new leActionTargetLength(&preset, oldOperation(record[36]), hundredths(56), 0.0));
}

// The extension must be given in lower case, as only the name's characters are lowered: "A.LOG"
// matches "log". A name that is nothing but ".log" is refused, so at least one character precedes
// the dot.
bool hasExtension(const std::string& name, const char* extension)
{
    const std::string tail = std::string(".") + extension;
    if (name.size() <= tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - tail.size() + i])) != tail[i]) return false;
    return true;
}

// Appends to bytes, which may hold part of the file when the answer is false. The limit is tested
// before each block is added: for a vector that starts empty, a file of exactly limit bytes passes
// and one byte more fails.
bool readWholeFile(const char* path, std::vector<uint8>& bytes, int64 limit)
{
    const int descriptor = Platform::openDescriptor(path, Platform::kAccessRead, false, nullptr);
    if (descriptor < 0) return false;
    bool ok = true;
    uint8 block[4096];
    for (;;)
    {
        const ssize_t got = ::read(descriptor, block, sizeof(block));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        if (int64(bytes.size()) + got > limit)
        {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    Platform::closeDescriptor(descriptor, nullptr);
    return ok;
}

} // namespace

namespace LogicalPresetFile
{

bool fromOldRecord(const uint8* bytes, int64 size, logicalPreset& preset)
{
    if (!bytes || size < LogicalRecord::kRecordSize) return false;
    // The reader's buffer: what the file holds, the two bytes past the
    // record 0 when it ends there.
    std::array<uint8, LogicalRecord::kReadSize> record{};
    std::memcpy(record.data(), bytes, static_cast<size_t>(std::min<int64>(size, record.size())));
    // Has to come before the first field is read, and only once, as a second swap would restore
    // the file's byte order.
    LogicalRecord::swapPresetRecord(record.data());
    CmLinkedList& conditions = preset.getConditions();
    CmLinkedList& actions = preset.getActions();
    // Emptied only after the size check, so a record that is too short leaves the preset as it
    // was.
    conditions.removeAll();
    actions.removeAll();
    oldConditions(record.data(), preset, conditions);
    oldActions(record.data(), preset, actions);
    preset.setFunction(oldFunction(oldRecordShort(record.data(), 220)));
    return true;
}

int32 convertOldPresets(const char* folder)
{
    if (!folder || !*folder) return 0;
    DIR* entries = ::opendir(folder);
    if (!entries) return 0;
    // The names are gathered and the folder is closed before any file is made, so the files
    // created below cannot enter the scan.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries))
        if (hasExtension(entry->d_name, "log")) names.emplace_back(entry->d_name);
    ::closedir(entries);

    int32 converted = 0;
    for (const std::string& name : names)
    {
        const std::string path = std::string(folder) + "/" + name;
        std::vector<uint8> bytes;
        // A record is all an older file holds; anything far larger is none.
        if (!readWholeFile(path.c_str(), bytes, 1 << 16)) continue;
        // Its reference is dropped on both paths; after savePreset only the bytes in the stream
        // are needed.
        auto* preset = new logicalPreset;
        const bool read = fromOldRecord(bytes.data(), int64(bytes.size()), *preset);
        FMemoryStream stream;
        if (!read || !preset->savePreset(stream))
        {
            preset->releaseRef();
            continue;
        }
        preset->releaseRef();
        // hasExtension has made sure of the last three characters, so "Swing.LOG" becomes
        // "Swing.lpr".
        const std::string target = path.substr(0, path.size() - 3) + "lpr";
        const std::string scratch = target + ".saving";
        const int descriptor = Platform::openDescriptor(scratch.c_str(), Platform::kAccessCreate, false, nullptr);
        if (descriptor < 0) continue;
        // Each step runs only if those before it succeeded, except the close, which must happen in
        // any case and whose failure counts too.
        bool saved = presetFileWriteAll(descriptor, static_cast<const uint8*>(stream.getData()), stream.getSize());
        if (saved) saved = Platform::syncDescriptor(descriptor, nullptr);
        if (!Platform::closeDescriptor(descriptor, nullptr)) saved = false;
        // Never over a current file: a preset saved since stays as it is.
        if (saved) saved = Platform::renameEntry(scratch.c_str(), target.c_str(), false, nullptr);
        if (saved) saved = Platform::syncParentFolder(target.c_str(), nullptr);
        if (!saved) Platform::removeFile(scratch.c_str(), nullptr);
        if (saved) ++converted;
    }
    return converted;
}

bool write(logicalPreset& preset, const char* path)
{
    if (!path || !*path) return false;
    FMemoryStream stream;
    // Serialised before any file is opened, so a preset that cannot be stored leaves the disk
    // untouched.
    if (!preset.savePreset(stream)) return false;
    const std::string scratch = std::string(path) + ".saving";
    const int descriptor = Platform::openDescriptor(scratch.c_str(), Platform::kAccessCreate, false, nullptr);
    if (descriptor < 0) return false;
    bool saved = presetFileWriteAll(descriptor, static_cast<const uint8*>(stream.getData()), stream.getSize());
    // The bytes reach the disk before the name does.
    if (saved) saved = Platform::syncDescriptor(descriptor, nullptr);
    if (!Platform::closeDescriptor(descriptor, nullptr)) saved = false;
    // Here the rename may replace an existing file, which convertOldPresets does not allow.
    if (saved) saved = Platform::renameEntry(scratch.c_str(), path, true, nullptr);
    if (saved) saved = Platform::syncParentFolder(path, nullptr);
    if (!saved) Platform::removeFile(scratch.c_str(), nullptr);
    return saved;
}

bool read(const char* path, logicalPreset& preset)
{
    if (!path || !*path) return false;
    const int descriptor = Platform::openDescriptor(path, Platform::kAccessRead, false, nullptr);
    if (descriptor < 0) return false;
    FMemoryStream stream;
    bool ok = true;
    int64 total = 0;
    uint8 block[4096];
    for (;;)
    {
        const ssize_t got = ::read(descriptor, block, sizeof(block));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        total += got;
        // The total is checked before the block enters the stream, so no more than kMaxFileSize
        // bytes are collected; a short writeRaw is a failure as well.
        if (total > kMaxFileSize || stream.writeRaw(block, got) != got)
        {
            ok = false;
            break;
        }
    }
    Platform::closeDescriptor(descriptor, nullptr);
    // loadPreset is reached only with the whole file in the stream, so a failed read does not
    // touch the preset.
    return ok && preset.loadPreset(stream);
}

} // namespace LogicalPresetFile
