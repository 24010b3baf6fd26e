// SPDX-License-Identifier: MIT
// Whose failure reporter a failed value() reaches, with the C++ face in a
// program and in two shared libraries of one process.
//
// Built as a library, it is a JNI library without jni.h: its JNI_OnLoad
// sets the library's own reporter, as the face asks of each library, and
// its entry point takes value() of a read past its data.  check.sh builds
// it twice: with -fvisibility=hidden (as the NDK recommends), linked to the
// program; with default visibility, loaded by dlopen (as the VM loads one).
//
// Built with EMBED_PROGRAM, it is the program that links the first and
// loads the second:
//   embed_reporters LOADED_LIB WHO
// sets the program's reporter, calls each library's JNI_OnLoad (the loaded
// one's only when WHO is not "unset") and fails a value() in WHO: program,
// hidden, loaded or unset (the loaded library, its JNI_OnLoad never
// called).  Each reporter prints whose it is and ends the program with 0;
// with none set, the default line and the trap follow.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <tazel.hpp>

#define EMBED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// This image's reporter: it names the image it was compiled into.
void report(const tazel::failure &f) {
    const char *file = f.place.file() != nullptr ? f.place.file() : "?";
    const char *slash = std::strrchr(file, '/');
    std::printf("reporter of %s: %s at %s:%u\n", EMBED_IMAGE, tazel_strerror(f.status),
                slash != nullptr ? slash + 1 : file, f.place.line());
    (void)std::fflush(stdout);
    _exit(0);
}

uint32_t first_word(const uint8_t *data, size_t size) {
    auto r = tazel::reader::open(data, size, TAZEL_BIG_ENDIAN).value();
    return r.read<uint32_t>().value();
}

}  // namespace

#ifndef EMBED_PROGRAM

EMBED_EXPORT int JNI_OnLoad(void *vm, void *reserved);
EMBED_EXPORT uint32_t Java_org_tazel_embed_Native_first(const uint8_t *data, size_t size);

int JNI_OnLoad(void *vm, void *reserved) {
    (void)vm;
    (void)reserved;
    (void)tazel::set_failure_reporter(report);
    return 0x00010006;  // JNI_VERSION_1_6
}

uint32_t Java_org_tazel_embed_Native_first(const uint8_t *data, size_t size) { return first_word(data, size); }

#else

#include <dlfcn.h>

// The hidden-visibility library's, linked.
extern "C" int JNI_OnLoad(void *vm, void *reserved);
extern "C" uint32_t Java_org_tazel_embed_Native_first(const uint8_t *data, size_t size);

template <class F> static F symbol(void *lib, const char *name) {
    void *p = dlsym(lib, name);
    F f = nullptr;
    if (p == nullptr) {
        std::fprintf(stderr, "embed_reporters: %s\n", dlerror());
        _exit(1);
    }
    std::memcpy(&f, &p, sizeof f);
    return f;
}

int main(int argc, char **argv) {
    static const uint8_t data[2] = {0x12, 0x34};  // short of a u32: every read fails
    if (argc != 3) {
        std::fprintf(stderr, "usage: embed_reporters LOADED_LIB program|hidden|loaded|unset\n");
        return 1;
    }
    const char *who = argv[2];
    (void)tazel::set_failure_reporter(report);
    (void)JNI_OnLoad(nullptr, nullptr);
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "embed_reporters: %s\n", dlerror());
        return 1;
    }
    auto loaded_onload = symbol<int (*)(void *, void *)>(lib, "JNI_OnLoad");
    auto loaded_first = symbol<uint32_t (*)(const uint8_t *, size_t)>(lib, "Java_org_tazel_embed_Native_first");
    if (std::strcmp(who, "unset") != 0) (void)loaded_onload(nullptr, nullptr);

    uint32_t word = 0;
    if (std::strcmp(who, "program") == 0) word = first_word(data, sizeof data);
    else if (std::strcmp(who, "hidden") == 0) word = Java_org_tazel_embed_Native_first(data, sizeof data);
    else if (std::strcmp(who, "loaded") == 0 || std::strcmp(who, "unset") == 0) word = loaded_first(data, sizeof data);
    std::fprintf(stderr, "embed_reporters: no failure reported (%s, %u)\n", who, static_cast<unsigned>(word));
    return 1;
}

#endif
