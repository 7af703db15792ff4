#pragma once
// The settings folder's own name below the configuration folder (see
// standardfolders.h): "Quivra" until set. One level only, so never empty,
// ".", ".." or holding a '/' (false). Set it before the first look-up of the
// settings folder, since that one makes the folder. Safe from any thread.

#include <string>

namespace Platform
{

bool setSettingsFolderName(const std::string& name);
std::string getSettingsFolderName();

} // namespace Platform
