#include "uRecordingJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "uCheckedFile.h"
#include "uCommonFunc.h"
#include "uCrashPoint.h"

namespace {

QString ErrnoText(int AErr) {
    return QString::fromLocal8Bit(std::strerror(AErr));
}

// Writes all the pieces of AVec, one after the other, at AOffset; false (errno kept) when the
// system refuses part of them.
bool WriteAllAt(int AFd, iovec* AVec, int ACount, int64_t AOffset) {
    while (ACount > 0) {
        if (AVec->iov_len == 0) {
            ++AVec;
            --ACount;
            continue;
        }
        const ssize_t n = ::pwritev(AFd, AVec, ACount, off_t(AOffset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        AOffset += n;
        for (size_t left = size_t(n); left > 0 && ACount > 0;) {
            const size_t step = std::min(left, AVec->iov_len);
            AVec->iov_base = static_cast<char*>(AVec->iov_base) + step;
            AVec->iov_len -= step;
            left -= step;
            if (AVec->iov_len == 0) {
                ++AVec;
                --ACount;
            }
        }
    }
    return true;
}

bool WriteAllAt(int AFd, const char* AData, size_t ASize, int64_t AOffset) {
    iovec one{const_cast<char*>(AData), ASize};
    return WriteAllAt(AFd, &one, 1, AOffset);
}

bool ReadAll(int AFd, QByteArray& AOut) {
    struct stat st {};
    if (::fstat(AFd, &st) != 0) return false;
    AOut.resize(qsizetype(st.st_size));
    size_t done = 0;
    while (done < size_t(AOut.size())) {
        const ssize_t n = ::pread(AFd, AOut.data() + done, size_t(AOut.size()) - done, off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;  // it shrank meanwhile
        done += size_t(n);
    }
    AOut.resize(qsizetype(done));
    return true;
}

}  // namespace

TRecordingJournal::TRecordingJournal(QString APath, int AFd) : FPath(std::move(APath)), FFd(AFd) {}

TRecordingJournal::~TRecordingJournal() {
    fClose();
}

std::shared_ptr<TRecordingJournal> TRecordingJournal::fCreate(const QString& ADir,
                                                              const QString& AOwner,
                                                              const TZOR8CSVFileHead& AHead,
                                                              const journal::TEntry& AEntry,
                                                              QString& AError) {
    QString why;
    if (!fMakeFolder(ADir, why)) {
        AError = QStringLiteral("the folder [%1] cannot be made: %2").arg(ADir, why);
        return nullptr;
    }
    const QString stem = QDir(ADir).filePath(
        SanitizeFileName(AOwner, QStringLiteral("meter")) + QLatin1Char('_') +
        SanitizeFileName(AEntry.Name, QStringLiteral("recording")) + QLatin1Char('_') +
        QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_') +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")));
    QString path;
    int fd = -1;
    for (int n = 1; fd < 0 && n < 100; ++n) {
        path = stem + (n > 1 ? QLatin1Char('_') + QString::number(n) : QString()) +
               QLatin1String(kSuffix);
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                    0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        AError = ErrnoText(errno);
        return nullptr;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);  // a new file: nobody else holds it
    std::shared_ptr<TRecordingJournal> j(new TRecordingJournal(path, fd));
    j->FEntry = AEntry;
    j->FHeld.append(journal::kMagic, qsizetype(journal::kMagicLen));
    const QByteArray head = journal::fHeadPayload(AHead, AEntry);
    journal::pAppendRecord(j->FHeld, journal::TKind::Head, head.constData(), size_t(head.size()));
    if (!j->fWriteHeld(AError)) {
        j->pRemove();
        return nullptr;
    }
    j->FRows.pReserve(size_t(kFlushBytes) + 1024);
    return j;
}

std::shared_ptr<TRecordingJournal> TRecordingJournal::fTakeOver(const QString& APath,
                                                                journal::TContents& AContents,
                                                                bool& ABusy, QString& AError) {
    ABusy = false;
    const int fd = ::open(QFile::encodeName(APath).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        AError = ErrnoText(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ABusy = errno == EWOULDBLOCK;
        AError = ErrnoText(errno);
        ::close(fd);
        return nullptr;
    }
    QByteArray bytes;
    if (!ReadAll(fd, bytes)) {
        AError = ErrnoText(errno);
        ::close(fd);
        return nullptr;
    }
    journal::fReadJournal(bytes, AContents);
    std::shared_ptr<TRecordingJournal> j(new TRecordingJournal(APath, fd));
    j->FTakenOver = true;
    j->FSize = int64_t(bytes.size());
    j->FEntry = AContents.Entry;
    return j;
}

void TRecordingJournal::pAddRow(const TZOR8csvRunData& ARow) {
    if (FFd < 0 || FTakenOver || FStopped) return;
    FRows.pAdd(ARow);
    // While appends fail only the retry timer tries again, never each row.
    if (!FFailing && FRows.Size() >= kFlushBytes)
        fFlush();
    else
        pArmTimer(FFailing ? kRetryMs : kFlushMs);
}

void TRecordingJournal::pWriteHead(const TZOR8CSVFileHead& AHead) {
    pWriteHead(AHead, FEntry);
}

void TRecordingJournal::pWriteHead(const TZOR8CSVFileHead& AHead, const journal::TEntry& AEntry) {
    if (FFd < 0 || FTakenOver || FStopped) return;
    FEntry = AEntry;
    pFrameRows();
    const QByteArray head = journal::fHeadPayload(AHead, FEntry);
    journal::pAppendRecord(FHeld, journal::TKind::Head, head.constData(), size_t(head.size()));
    fFlush();
}

void TRecordingJournal::pFrameRows() {
    if (FRows.IsEmpty()) return;
    FRows.pAppendTo(FHeld);
    FRows.pClear();
}

bool TRecordingJournal::fFlush() {
    if (FFd < 0 || FTakenOver) return FFd >= 0;
    pStopTimer();
    if (FHeld.isEmpty() && FRows.IsEmpty()) return true;
    QString reason;
    bool written = false;
    if (FHeld.isEmpty()) {
        written = fWriteRows(reason);
    } else {
        pFrameRows();
        written = fWriteHeld(reason);
    }
    // Rows not written wait with what else is held.
    pFrameRows();
    if (written) {
        if (FFailing) {
            FFailing = false;
            pTell(TTrouble::Resumed, QString());
        }
        return true;
    }
    const bool first = !FFailing;
    FFailing = true;
    if (first) pTell(TTrouble::Failed, reason);
    if (FHeld.size() > kMaxHeldBytes) {
        // The file keeps the rows it holds; the recording goes on in memory.
        FStopped = true;
        FHeld.clear();
        FHeld.squeeze();
        pTell(TTrouble::Stopped, reason);
        return false;
    }
    pArmTimer(kRetryMs);
    return false;
}

bool TRecordingJournal::fWriteRows(QString& AReason) {
    if (fCrashPointDue("journal-append")) {
        FRows.pAppendTo(FHeld);
        WriteAllAt(FFd, FHeld.constData(), size_t(FHeld.size()) / 2, FSize);
        pCrashNow();
    }
    // The usual append: the rows straight from where they gathered, framed around them.
    char head[5];
    char tail[4];
    journal::pRecordHead(head, journal::TKind::Rows, size_t(FRows.Size()));
    journal::pRecordTail(tail, FRows.Crc());
    iovec parts[3] = {{head, sizeof head},
                      {const_cast<char*>(FRows.Data()), size_t(FRows.Size())},
                      {tail, sizeof tail}};
    if (WriteAllAt(FFd, parts, 3, FSize)) {
        FSize += int64_t(sizeof head + sizeof tail) + FRows.Size();
        FRows.pClear();
        return true;
    }
    return fCutBack(AReason);
}

bool TRecordingJournal::fWriteHeld(QString& AReason) {
    if (fCrashPointDue("journal-append")) {
        WriteAllAt(FFd, FHeld.constData(), size_t(FHeld.size()) / 2, FSize);
        pCrashNow();
    }
    if (WriteAllAt(FFd, FHeld.constData(), size_t(FHeld.size()), FSize)) {
        FSize += FHeld.size();
        FHeld.resize(0);
        return true;
    }
    return fCutBack(AReason);
}

bool TRecordingJournal::fCutBack(QString& AReason) {
    AReason = ErrnoText(errno);
    FReason = AReason;
    // A part written is cut off again: the next append follows the last whole record.
    while (::ftruncate(FFd, off_t(FSize)) != 0 && errno == EINTR) {
    }
    return false;
}

void TRecordingJournal::pArmTimer(int AMs) {
    // Asked for every row: only the first after an append starts the timer.
    if (FTimerArmed) return;
    if (!FTimer) {
        FTimer = std::make_unique<QTimer>();
        FTimer->setSingleShot(true);
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
            FTimerArmed = false;
            fFlush();
        });
    }
    FTimerArmed = true;
    FTimer->start(AMs);
}

void TRecordingJournal::pStopTimer() {
    if (FTimer) FTimer->stop();
    FTimerArmed = false;
}

void TRecordingJournal::pTell(TTrouble ATrouble, const QString& AReason) {
    if (ATrouble == TTrouble::Failed) {
        if (FTold) return;
        FTold = true;
    }
    if (FOnTrouble) FOnTrouble(ATrouble, AReason);
}

void TRecordingJournal::pRemove() {
    FRemoved = true;
    pStopTimer();
    FRows.pClear();
    FHeld.clear();
    if (FFd < 0) return;
    // Removed while still locked: a program starting now never finds it unlocked.
    ::unlink(QFile::encodeName(FPath).constData());
    ::close(FFd);
    FFd = -1;
}

bool TRecordingJournal::fClose(QString* AReason) {
    if (FFd < 0) return true;
    bool whole = true;
    if (!FTakenOver && !FStopped) {
        whole = fFlush();
        if (!whole && AReason) *AReason = FReason;
        // As every file the program writes: on the disk, or said why not.
        if (whole && FSize > 0 && ::fdatasync(FFd) != 0 && errno != EINVAL && errno != EROFS) {
            whole = false;
            FReason = ErrnoText(errno);
            if (AReason) *AReason = FReason;
        }
    }
    pStopTimer();
    ::close(FFd);
    FFd = -1;
    return whole && !FStopped;
}
