// The module keeps its log streams open until the process ends. glibc stores a cookie stream's
// cookie mangled, so the leak checker cannot follow the open FILE to the platform's stream
// state and reports it at exit although it is still in use.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() { return "leak:OpenTextStream\n"; }
