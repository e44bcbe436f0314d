// The window tests allocate inside X11 and graphics libraries built without frame pointers. The
// sanitizer's fast unwinder loses those stacks at the first such frame, and then the leak
// suppressions for system libraries (tools/lsan.supp) cannot recognise them. Full unwinding keeps
// the stacks whole; the options in the environment still apply on top of this default. Full
// unwinding must not meet a code generator that registers unwind tables while it allocates
// (Mesa's llvmpipe does): the two deadlock, so these tests draw with SDL's software renderer.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
