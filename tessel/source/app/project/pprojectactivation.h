#pragma once
// What the application does for a project that becomes the active one, as
// far as the project's media go: files the pool misses are looked for in the
// project's own "Audio" folder, so that a project folder moved elsewhere (or
// opened from another disk) finds its recordings again without a word; what
// is still missing then is reported once.
//
// GUI thread only.

#include <functional>

class PPool;

namespace PProjectActivation
{
// The alert shown when files stay missing.
inline constexpr const char16* kMissingMediaAlert =
    u"Some audio files used in this project can not be located.\nPlease check the library paths.";

// Relinks the pool's missing files that lay in a folder named like its audio
// folder to the file of the same name in its audio folder. `beforeAlert`
// runs once before anything is shown (the splash closes so the alert is
// seen). True when nothing is missing afterwards.
bool relinkMissingMedia(PPool& pool, const std::function<void()>& beforeAlert = {});
} // namespace PProjectActivation
