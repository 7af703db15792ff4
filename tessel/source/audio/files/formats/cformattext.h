#pragma once
// printf into a std::string with numbers in the "C" locale, so file texts
// never take the user's decimal comma.

#include <string>

std::string cformatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The first 64-bit integer in the text, trying every position from the start
// as sscanf's "%lld" reads; false when none parses.
bool firstInt64(const std::string& text, long long& value);
// The first number as "%lf" reads it, trying every position likewise.
bool firstDouble(const std::string& text, double& value);
