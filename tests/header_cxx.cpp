// SPDX-License-Identifier: MIT
// The public header alone, as C++ (built with -pedantic -Werror).
#include "tazel.h"

static_assert(sizeof(tazel_status) == 4, "tazel_status is 32 bits");
static_assert(sizeof(tazel_endian) == 4, "tazel_endian is 32 bits");
static_assert(TAZEL_OOM == 5 && TAZEL_LITTLE_ENDIAN == 1, "enumerators are pinned");

// Every 32-bit value is a valid value of the enums in C++, so a caller can
// hand the library an out-of-range byte order without undefined behaviour.
static_assert(static_cast<int>(static_cast<tazel_endian>(256)) == 256, "fixed underlying type");

extern "C" const char *(*const tazel_header_cxx_probe)(tazel_status);
const char *(*const tazel_header_cxx_probe)(tazel_status) = tazel_strerror;

// The version macros agree with each other and with the project's version
// (TAZEL_PROJECT_VERSION, passed in by the build).
constexpr bool same_text(const char *a, const char *b) {
    return *a == *b && (*a == '\0' || same_text(a + 1, b + 1));
}
static_assert(same_text(TAZEL_VERSION_STRING, TAZEL_PROJECT_VERSION), "header version = project version");
static_assert(TAZEL_VERSION_NUMBER == TAZEL_PROJECT_VERSION_NUMBER, "version number = project version");
