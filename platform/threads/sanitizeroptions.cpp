// Defaults of the sanitizer runtimes. In the debug tree clang's runtime takes
// no symbolizer behind Debian's versioned name; ctest names the real file in
// the options it passes, but a test program or the program started by hand
// would warn on standard error at every leak check and report. Options in the
// environment still win.

#if defined(QUIVRA_SANITIZER_SYMBOLIZER)
extern "C" const char* __asan_default_options()
{
    return "external_symbolizer_path=" QUIVRA_SANITIZER_SYMBOLIZER;
}
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIVRA_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUIVRA_LEAK_CHECKED 1
#endif

#ifdef QUIVRA_LEAK_CHECKED
// Outside libraries that keep what they allocate until the process ends.
// fontconfig keeps the system configuration that the drawing library's font
// code loads once, and frees parts of it only in FcFini, which a library must
// not call while others may still use fontconfig (the font library loads it
// out of the check's sight, so that a process that drew text has nothing to
// symbolize at exit; this covers a first load elsewhere). libjack keeps its
// metadata store (Berkeley DB) open past the client's close.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdb-5.3.so\n";
}
#endif
