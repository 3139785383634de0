// Link-time stand-in for the C library's old libdl: it exists only so that
// the i386 module records its loader symbols against libdl.so.2 at the
// versions every glibc since 2.1 provides. It is never loaded.
extern "C" {
void* dlopen(const char*, int) { return nullptr; }
void* dlsym(void*, const char*) { return nullptr; }
int dlclose(void*) { return 0; }
char* dlerror() { return nullptr; }
}
