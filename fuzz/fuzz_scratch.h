#pragma once
// For the fuzz targets whose program writes files under Data/ of the current folder (a meter's
// session saves its recordings there): the scratch folder is the working directory while an
// input runs, and only then. Between inputs the folder is the one the run started in, where the
// corpus paths are and where libFuzzer writes what it finds.
//
// Include it in the target's one source file: it defines the target's LLVMFuzzerInitialize.

#include <QDir>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_frame.h"

namespace fuzzframe {

// The scratch folder is the working directory while an object of this lives, and an input starts
// with no files of an earlier one there: what a run saves (and the free names it finds) depends
// on that input alone, and the folder does not fill up.
class TInScratch {
public:
    TInScratch() : FWas(QDir::currentPath()) {
        if (!QDir::setCurrent(ScratchDir())) std::abort();
        QDir(QStringLiteral("Data")).removeRecursively();
    }
    ~TInScratch() { QDir::setCurrent(FWas); }
    TInScratch(const TInScratch&) = delete;
    TInScratch& operator=(const TInScratch&) = delete;

private:
    const QString FWas;
};

}  // namespace fuzzframe

// libFuzzer writes an input that fails into the working directory of that moment, the scratch
// folder: unless a prefix is given, it is told to write it where the run started.
extern "C" int LLVMFuzzerInitialize(int* AArgc, char*** AArgv) {
    static const std::string kFlag = "-artifact_prefix=";
    for (int i = 1; i < *AArgc; ++i)
        if (std::string((*AArgv)[i]).rfind(kFlag, 0) == 0) return 0;
    static std::string prefix = kFlag + QDir::currentPath().toStdString() + "/";
    static std::vector<char*> args;
    args.assign(*AArgv, *AArgv + *AArgc);
    args.push_back(prefix.data());
    args.push_back(nullptr);
    *AArgv = args.data();
    *AArgc += 1;
    return 0;
}
