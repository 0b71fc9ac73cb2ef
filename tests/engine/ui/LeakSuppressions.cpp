// Debian's fontconfig 2.14 loses a few hundred bytes while it parses its configuration files
// (inside FcInitLoadConfigAndFonts, once per process). That is theirs, not ours: the leak
// checker of sanitizer builds is told to skip it, and still checks everything else.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
