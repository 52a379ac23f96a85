// Sanitizer settings built into every program of a KOVA_SANITIZE build, so
// that a finding fails the run however the program was started: by ctest, as
// the child of a test harness that hands it a minimal environment, or by hand.
// ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS still override them.
//
// abort_on_error: a finding ends the program with SIGABRT instead of exit
// status 1, which the program itself uses for every ordinary error.

extern "C" {

const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=1"; }

// c-ares, under gRPC's DNS resolver, keeps a small string for the life of the
// process (statically linked in kovacli, as libcares.so in the test
// programs). Not ours, and nothing to free it from the outside.
const char* __lsan_default_suppressions() { return "leak:ares_strdup\nleak:libcares.so\n"; }

// No list of the suppressions used at exit: the tests compare standard error
// byte for byte.
const char* __lsan_default_options() { return "print_suppressions=0"; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1:abort_on_error=1"; }
}
