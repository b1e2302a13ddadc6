// Loads like the real library but has none of its exports.
#if defined(_WIN32)
extern "C" __declspec(dllexport) int kq_stub_library() { return 0; }
#else
extern "C" __attribute__((visibility("default"))) int kq_stub_library() { return 0; }
#endif
