/* SPDX-License-Identifier: MIT */
/* The public header alone, as strict C99 (built with -std=c99 -pedantic -Werror). */
#include "tazel.h"

/* C99 has no static assertions: a negative array size fails the build. */
typedef char status_is_32_bits[sizeof(tazel_status) == 4 ? 1 : -1];
typedef char endian_is_32_bits[sizeof(tazel_endian) == 4 ? 1 : -1];
typedef char enumerators_are_pinned[(TAZEL_OK == 0 && TAZEL_EOF == 1 && TAZEL_RANGE == 2 &&
                                     TAZEL_INVALID_ARG == 3 && TAZEL_TOO_LARGE == 4 && TAZEL_OOM == 5 &&
                                     TAZEL_BIG_ENDIAN == 0 && TAZEL_LITTLE_ENDIAN == 1) ? 1 : -1];

const char *(*const tazel_header_c99_probe)(tazel_status) = tazel_strerror;
