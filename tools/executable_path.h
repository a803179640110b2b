// Where the running tool's own file is, so that it can find what was
// installed beside it (the bundled examples).
#ifndef VORNEL_TOOLS_EXECUTABLE_PATH_H
#define VORNEL_TOOLS_EXECUTABLE_PATH_H

#include <filesystem>
#include <system_error>

namespace vornel::tool {

// The absolute path of the running executable; sets ec when the system
// cannot tell.
std::filesystem::path executable_path(std::error_code &ec);

}  // namespace vornel::tool

#endif
