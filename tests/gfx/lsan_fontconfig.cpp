// Fontconfig keeps its font sets and patterns until FcFini, which nothing may call while pango
// holds its font map; LeakSanitizer reports them at exit. Only that library's blocks are ignored.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
