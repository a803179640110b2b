// Platform.cs -- finding the native libraries, and naming files to them.
//
// A process must hold one copy of the units library: the host's units calls
// and the writer inside the Vornel library must see the same table, or a
// record sent to a unit the host connected goes to an unconnected unit of a
// second table and is lost. So the two libraries are loaded here, by full
// path, from one folder, the units library first:
//   - beside this assembly (the release archives: lib/ on Linux, bin/ on
//     Windows; a program folder the libraries were copied into);
//   - runtimes/RID/native below this assembly's folder (a program built
//     with the package's runtime folders);
//   - ../../runtimes/RID/native from it (the package itself: lib/net48/).
// Once loaded, every DllImport of the two names binds to these copies: on
// Windows the loader hands out a loaded module by its name, to the
// Vornel.dll import of vornel_units.dll too; on Linux the dynamic linker
// matches a loaded library by its SONAME, the name the .config maps to and
// the name libVornel.so needs. When no folder holds them, DllImport looks as
// it always does (on Mono, through the .config map and the library path).
using System;
using System.Globalization;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Vornel
{
    static class NativeLibraries
    {
        internal static bool IsWindows
        {
            get { return System.IO.Path.DirectorySeparatorChar == '\\'; }
        }

        // The folder the libraries were loaded from, or null when DllImport
        // found them itself.
        internal static string Folder;

        const int RTLD_NOW = 2;
        const int RTLD_GLOBAL = 0x100;
        const uint LOAD_WITH_ALTERED_SEARCH_PATH = 0x8;

        [DllImport("libdl.so.2", EntryPoint = "dlopen", ExactSpelling = true,
                   CallingConvention = CallingConvention.Cdecl)]
        static extern IntPtr dlopen(byte[] file, int mode);

        [DllImport("kernel32", EntryPoint = "LoadLibraryExW", ExactSpelling = true,
                   CharSet = CharSet.Unicode, SetLastError = true)]
        static extern IntPtr LoadLibraryExW(string file, IntPtr reserved, uint flags);

        // The file names of the two libraries, units library first.
        internal static string[] FileNames
        {
            get
            {
                if (IsWindows) return new[] { "vornel_units.dll", "Vornel.dll" };
                return new[] { "libvornel_units.so." + BuildInfo.AbiVersion,
                               "libVornel.so." + BuildInfo.AbiVersion };
            }
        }

        static string[] Candidates()
        {
            string here = System.IO.Path.GetDirectoryName(typeof(NativeLibraries).Assembly.Location);
            if (string.IsNullOrEmpty(here)) return new string[0];
            string rid = IsWindows ? "win-x64" : "linux-x64";
            string native = System.IO.Path.Combine("runtimes", System.IO.Path.Combine(rid, "native"));
            return new[] {
                here,
                System.IO.Path.Combine(here, native),
                System.IO.Path.GetFullPath(System.IO.Path.Combine(here, System.IO.Path.Combine("..", System.IO.Path.Combine("..", native)))),
            };
        }

        internal static void Load()
        {
            string[] names = FileNames;
            foreach (string folder in Candidates())
            {
                bool all = true;
                foreach (string n in names) all = all && File.Exists(System.IO.Path.Combine(folder, n));
                if (!all) continue;
                bool loaded = true;
                foreach (string n in names)
                {
                    string path = System.IO.Path.Combine(folder, n);
                    IntPtr h = IsWindows
                        ? LoadLibraryExW(path, IntPtr.Zero, LOAD_WITH_ALTERED_SEARCH_PATH)
                        : dlopen(Encoding.UTF8.GetBytes(path + "\0"), RTLD_NOW | RTLD_GLOBAL);
                    if (h == IntPtr.Zero) { loaded = false; break; }
                }
                // A folder whose libraries do not load (another processor's)
                // is passed over; DllImport then reports what it finds.
                if (loaded) { Folder = folder; return; }
            }
        }
    }

    static class UnitPaths
    {
        internal static byte[] Encode(string path)
        {
            if (path == null) throw new ArgumentNullException("path");
            int nul = path.IndexOf('\0');
            if (nul >= 0)
                throw new ArgumentException("path: character " + (nul + 1).ToString(CultureInfo.InvariantCulture) +
                                            " is a NUL, which ends a file name");
            Encoding encoding;
            if (NativeLibraries.IsWindows)
            {
                // The process's ANSI code page (GetACP), through which _open
                // reads a narrow name; on the .NET Framework Encoding.Default.
                int codePage = Encoding.Default.CodePage;
                encoding = Encoding.GetEncoding(codePage, EncoderFallback.ExceptionFallback,
                                                DecoderFallback.ExceptionFallback);
            }
            else
            {
                encoding = new UTF8Encoding(false, true);
            }
            byte[] text;
            try
            {
                text = encoding.GetBytes(path);
            }
            catch (EncoderFallbackException)
            {
                throw new ArgumentException("path: " + path + " cannot be named in " + encoding.WebName +
                                            ", the encoding the units library opens files in");
            }
            var bytes = new byte[text.Length + 1];
            Array.Copy(text, bytes, text.Length);
            return bytes;
        }
    }

    // errno values as the units library returns them, in words.
    static class Errno
    {
        internal const int EBADF = 9;
        internal const int EBUSY = 16;
        internal const int EINVAL = 22;
        internal const int EMFILE = 24;

        // Numbers 1 to 34 mean the same on Linux and in the Windows C
        // runtime; above that they part.
        static readonly string[] Common = {
            null, "Operation not permitted", "No such file or directory", "No such process",
            "Interrupted system call", "Input/output error", "No such device or address",
            "Argument list too long", "Exec format error", "Bad file descriptor", "No child processes",
            "Resource temporarily unavailable", "Cannot allocate memory", "Permission denied",
            "Bad address", "Block device required", "Device or resource busy", "File exists",
            "Invalid cross-device link", "No such device", "Not a directory", "Is a directory",
            "Invalid argument", "Too many open files in system", "Too many open files",
            "Inappropriate ioctl for device", "Text file busy", "File too large",
            "No space left on device", "Illegal seek", "Read-only file system", "Too many links",
            "Broken pipe", "Numerical argument out of domain", "Numerical result out of range",
        };

        internal static string Message(int rc)
        {
            if (rc > 0 && rc < Common.Length) return Common[rc];
            bool windows = NativeLibraries.IsWindows;
            if (rc == (windows ? 36 : 35)) return "Resource deadlock avoided";
            if (rc == (windows ? 38 : 36)) return "File name too long";
            if (!windows && rc == 122) return "Disk quota exceeded";
            return "error " + rc.ToString(CultureInfo.InvariantCulture);
        }
    }
}
