#pragma once
// The recent-document list harness's forms, picked by the input's first byte.

namespace RecentDocumentFuzzing
{
enum Form
{
    kBinary = 0,
    kSettings = 1
};
// The settings file the harness reads and its root element.
constexpr const char16_t* kFileName = u"Recent Documents";
constexpr const char* kRoot = "RecentDocuments";
} // namespace RecentDocumentFuzzing
