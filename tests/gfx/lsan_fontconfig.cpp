// Fontconfig keeps its font sets and patterns until FcFini, which nothing may call while pango
// holds its font map; libdbus keeps the process's shared session connection that SDL's video
// start opens. LeakSanitizer reports both at exit; only those two libraries' blocks are ignored.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
