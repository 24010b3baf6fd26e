// SPDX-License-Identifier: MIT
// Runs a fuzz target over files and directories of inputs without a fuzzing
// engine, so that any compiler can replay the corpus.
// Under qemu-user, ext4 hands 32-bit programs 64-bit directory offsets, on
// which a readdir with 32-bit offsets fails (EOVERFLOW).
#define _FILE_OFFSET_BITS 64
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool replay_file(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        perror(path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    (void)fclose(f);  // read only: nothing to lose
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    size_t inputs = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            perror(argv[i]);
            return 2;
        }
        if (!S_ISDIR(st.st_mode)) {
            if (!replay_file(argv[i])) return 2;
            ++inputs;
            continue;
        }
        DIR *dir = opendir(argv[i]);
        if (dir == nullptr) {
            perror(argv[i]);
            return 2;
        }
        std::vector<std::string> names;
        // One thread and one stream: readdir_r, which glibc deprecates, would buy nothing.
        // cppcheck-suppress readdirCalled
        while (struct dirent *e = readdir(dir))
            if (e->d_name[0] != '.') names.push_back(std::string(argv[i]) + "/" + e->d_name);
        closedir(dir);
        for (const std::string &name : names) {
            if (!replay_file(name)) return 2;
            ++inputs;
        }
    }
    printf("replayed %zu inputs\n", inputs);
    return inputs > 0 ? 0 : 1;
}
