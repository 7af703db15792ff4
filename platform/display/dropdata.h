#pragma once
// The data of a drag between processes (XDND), in the types both sides
// know: "text/uri-list" (RFC 2483: one URI a line, CR LF or LF, lines
// beginning with '#' are comments) for files, "UTF8_STRING" for text, and our
// own "application/x-quivra-*" types for data we promise. Reading is strict
// where another process could make it unsafe: only local "file:" URIs become
// paths, percent escapes must be whole and may not yield a zero byte, and
// text stops at its first zero byte with invalid UTF-8 replaced.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform
{

namespace DropData
{

constexpr const char* kUriListType = "text/uri-list";
constexpr const char* kTextType = "UTF8_STRING";
// Our own types: the prefix and a four-character file type ("x-quivra-QPRJ").
constexpr const char* kOwnTypePrefix = "application/x-quivra-";
// The sender-only object between our own windows: no data travels.
constexpr const char* kObjectType = "application/x-quivra-object";

// The absolute local paths of the list's "file:" URIs (host empty or
// "localhost"), in order; other URIs and malformed lines are skipped.
std::vector<std::string> readUriList(const uint8_t* data, size_t size);
// The list for paths: each an absolute path, percent-encoded, CR LF after each.
std::string writeUriList(const std::vector<std::string>& paths);
// The text up to the first zero byte, with every invalid UTF-8 sequence
// replaced by U+FFFD.
std::string readText(const uint8_t* data, size_t size);
// The four-character type of one of our own types; false for other types.
bool readOwnType(const std::string& mimeType, uint32_t& fileType);
std::string ownType(uint32_t fileType);

} // namespace DropData

} // namespace Platform
