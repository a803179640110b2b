/*
 * Reads the version resource of each DLL named on the command line through
 * the Windows API, as Explorer and installers do, and checks it against the
 * project version that the build passed in (VORNEL_VERSION_MAJOR, _MINOR,
 * _PATCH, _TWEAK and the text VORNEL_VERSION).
 *
 *   vornel_version.exe Vornel.dll vornel_units.dll
 *
 * Prints one line per failed check; exits 0 only when all passed.
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

/* Summed over all the DLLs and not reset between them, so one failed check in the first DLL still
   makes the exit code 1 when the later ones pass. */
static int failures;

/* Records a failure and returns, so a caller that depends on the checked fact has to test it again
   itself, as check_dll does for size and fixed. */
static void check(int ok, const char *dll, const char *what) {
  if (!ok) {
    ++failures;
    printf("FAIL: %s: %s\n", dll, what);
  }
}

/* The text value NAME of the US English, Unicode string table. */
static const char *string_value(void *info, const char *name) {
  char path[128];
  snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", name);
  char *value = NULL;
  UINT length = 0;
  /* The result points into info and is not a copy, so it holds only until the next DLL is read
     into that buffer. A failed query and a zero length both come back as NULL. */
  if (!VerQueryValueA(info, path, (void **)&value, &length) || length == 0) return NULL;
  return value;
}

static void check_string(void *info, const char *dll, const char *name,
                         const char *expected) {
  const char *value = string_value(info, name);
  char what[256];
  /* Built for passing checks too, so a missing value must be replaced before it reaches %s. */
  snprintf(what, sizeof what, "%s is '%s', expected '%s'", name,
           value ? value : "(none)", expected);
  check(value != NULL && strcmp(value, expected) == 0, dll, what);
}

static void check_dll(const char *dll) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(dll, &handle);
  check(size != 0, dll, "has a version resource");
  if (size == 0) return;
  static char info[16384];
  check(size <= sizeof info, dll, "version resource fits the buffer");
  /* The size is tested first so that the read is not attempted with a length beyond the buffer. An
     oversized resource therefore prints two failures, this one and the one above. */
  if (size > sizeof info || !GetFileVersionInfoA(dll, 0, size, info)) {
    check(0, dll, "version resource reads");
    return;
  }

  VS_FIXEDFILEINFO *fixed = NULL;
  UINT length = 0;
  check(VerQueryValueA(info, "\\", (void **)&fixed, &length) && fixed != NULL &&
            length == sizeof *fixed && fixed->dwSignature == 0xFEEF04BDu,
        dll, "has the fixed version block");
  /* check() does not stop the run, and the lines below read through fixed. */
  if (fixed == NULL) return;
  const DWORD ms = MAKELONG(VORNEL_VERSION_MINOR, VORNEL_VERSION_MAJOR);
  const DWORD ls = MAKELONG(VORNEL_VERSION_TWEAK, VORNEL_VERSION_PATCH);
  char what[256];
  /* VORNEL_VERSION is joined to the format at compile time, so it has to be a string literal. It
     lacks the tweak number, which is added as the fourth part. */
  snprintf(what, sizeof what, "file version %lu.%lu.%lu.%lu, expected " VORNEL_VERSION ".%d",
           (unsigned long)HIWORD(fixed->dwFileVersionMS), (unsigned long)LOWORD(fixed->dwFileVersionMS),
           (unsigned long)HIWORD(fixed->dwFileVersionLS), (unsigned long)LOWORD(fixed->dwFileVersionLS),
           VORNEL_VERSION_TWEAK);
  check(fixed->dwFileVersionMS == ms && fixed->dwFileVersionLS == ls, dll, what);
  check(fixed->dwProductVersionMS == ms && fixed->dwProductVersionLS == ls, dll,
        "product version is the project version");
  check(fixed->dwFileType == VFT_DLL, dll, "file type is a DLL");

  check_string(info, dll, "FileVersion", VORNEL_VERSION);
  check_string(info, dll, "ProductVersion", VORNEL_VERSION);
  check_string(info, dll, "ProductName", "Vornel");
  /* Compared byte for byte with the argument, so the DLL must be named without a directory and in
     the resource's own letter case. */
  check_string(info, dll, "OriginalFilename", dll);
  const char *description = string_value(info, "FileDescription");
  check(description != NULL && strncmp(description, "Vornel", 6) == 0, dll,
        "FileDescription starts with the product name");

  DWORD *translation = NULL;
  /* Language in the low word and code page in the high one: 0x409 and 1200 (0x4B0) make
     0x04B00409, the same pair that string_value spells as 040904B0. A length of one DWORD means a
     single translation. */
  check(VerQueryValueA(info, "\\VarFileInfo\\Translation", (void **)&translation, &length) &&
            length == sizeof(DWORD) && translation != NULL && *translation == MAKELONG(0x409, 1200),
        dll, "declares the US English, Unicode string table");
}

int main(int argc, char **argv) {
  if (argc < 2) {
    printf("usage: vornel_version.exe DLL...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) check_dll(argv[i]);
  printf("version resources: %s\n", failures == 0 ? "PASS" : "FAIL");
  return failures == 0 ? 0 : 1;
}
