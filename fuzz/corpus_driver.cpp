// Runs a fuzz target over every file of a seed corpus folder, so CI exercises it without libFuzzer.
// Each file's name goes to stderr before it runs, so that a run that aborts names its input. A
// file that cannot be read fails the run (an empty input in its place would pass unseen), and so
// does an input that leaves the working directory changed: the paths still to come are relative
// to it, and so are the findings libFuzzer writes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR|FILE...\n", argv[0]);
        return 2;
    }
    const fs::path start = fs::current_path();
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const fs::path p = fs::absolute(argv[i], error);
        if (!error && fs::is_directory(p, error)) {
            std::vector<fs::path> found;
            for (const auto& e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file()) found.push_back(e.path());
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else if (!error && fs::is_regular_file(p, error)) {
            files.push_back(p);
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 2;
        }
    }
    int runs = 0;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in.is_open()) {
            std::fprintf(stderr, "%s: cannot be read\n", f.c_str());
            return 1;
        }
        std::vector<uint8_t> buf((std::istreambuf_iterator<char>(in)), {});
        std::fprintf(stderr, "%s\n", f.c_str());
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
        ++runs;
        if (fs::current_path() != start) {
            std::fprintf(stderr, "%s: the input left the working directory at %s\n", f.c_str(),
                         fs::current_path().c_str());
            return 1;
        }
    }
    std::printf("%d inputs run\n", runs);
    return 0;
}
