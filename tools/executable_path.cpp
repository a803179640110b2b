#include "tools/executable_path.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#endif

namespace vornel::tool {

#if defined(_WIN32)
std::filesystem::path executable_path(std::error_code &ec) {
  // GetModuleFileNameW truncates silently: a result that fills the buffer
  // may be cut short, so the buffer grows until the path fits.
  std::wstring buffer(260, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) {
      ec.assign(static_cast<int>(GetLastError()), std::system_category());
      return {};
    }
    if (length < size) {
      buffer.resize(length);
      ec.clear();
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}
#else
std::filesystem::path executable_path(std::error_code &ec) {
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}
#endif

}  // namespace vornel::tool
