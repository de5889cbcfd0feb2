#pragma once
// Included by exactly one file of each program (its main or the test support): the
// leaks LeakSanitizer is told to pass over in a sanitizer build. Debian 12's fontconfig
// loses a string of each font cache path longer than its inline buffer, which a home
// folder deep in a long checkout's build folder makes; it is not this program's memory.

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_LEAK_SUPPRESSIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_LEAK_SUPPRESSIONS 1
#endif
#endif

#if defined(VELMORA_LEAK_SUPPRESSIONS)
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
