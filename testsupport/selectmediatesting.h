#pragma once
// For tests of the select dialogs' callers, whose runners play the user with
// native paths: a path handed to the configuration's client, and the answer
// a runner gives. Only for test programs that link the audio layer.

#include "audio/plugins/presets/mediadialogs.h"
#include "base/files/fnpath.h"

#include <string>

namespace QuivraTesting
{

// The client is told the file as the browser tells it.
inline void applyNative(WzMedia::ISelectMediaClient& client, const std::string& native)
{
    FNPath path = FNPath::fromNative(native, FPath::kFile);
    client.apply(&path);
}

// A new path for the runner to answer; null for an empty text.
inline FPath* nativePath(const std::string& native)
{
    return native.empty() ? nullptr : new FNPath(FNPath::fromNative(native, FPath::kFile));
}

} // namespace QuivraTesting
