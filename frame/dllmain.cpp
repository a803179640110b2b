// Windows load hook. The library keeps no per-thread state, so it asks the
// loader not to call it for thread attach and detach; nothing else runs on
// load or unload.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
#endif
