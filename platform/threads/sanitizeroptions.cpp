// Defaults of the clang sanitizer runtime in the debug tree. Its runtime takes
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
