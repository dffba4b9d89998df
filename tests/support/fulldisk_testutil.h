#pragma once
// A full disk without root: while a TFullDisk lives, no file of this process can grow past
// ALimit bytes (RLIMIT_FSIZE, with SIGXFSZ ignored so that the write fails with EFBIG instead of
// ending the process). It works the same for root, in a plain container, and needs no mount.
// Files already larger stay readable; renames and folders are not limited.

#include <sys/resource.h>

#include <csignal>

class TFullDisk {
public:
    explicit TFullDisk(rlim_t ALimit = 0) {
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        FOk = getrlimit(RLIMIT_FSIZE, &FSaved) == 0;
        rlimit small = FSaved;
        small.rlim_cur = ALimit;
        FOk = FOk && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~TFullDisk() { Free(); }
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

    bool Ok() const { return FOk; }
    // Space comes back.
    void Free() {
        if (FFreed) return;
        FFreed = true;
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FSaved{};
    void (*FOldHandler)(int) = SIG_DFL;
    bool FOk = false;
    bool FFreed = false;
};
