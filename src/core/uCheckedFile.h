#pragma once
// The one way the program writes a file: written beside the target and renamed over it only when
// every byte reached the disk. A save that fails leaves the earlier file whole and no temporary
// file behind, and says why in the system's words ("No space left on device", "File too large").
//
// QSaveFile alone is not enough: on Qt 6.4 commit() returns true when the last write still sat in
// its buffer and the flush inside commit() failed, and renames the empty or cut temporary file
// over the target. Here the flush and the sync are checked before the rename.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

class TCheckedFile {
public:
    explicit TCheckedFile(const QString& APath);
    // Not committed: the temporary file goes, the target stays as it was.
    ~TCheckedFile();
    TCheckedFile(const TCheckedFile&) = delete;
    TCheckedFile& operator=(const TCheckedFile&) = delete;

    bool Open();
    // For writers that stream into a device; their writes are checked again by Commit().
    QIODevice& Device() { return FFile; }
    bool Write(const char* AData, qint64 ALength);
    bool Write(const QByteArray& AData) { return Write(AData.constData(), AData.size()); }
    // Flush, sync, rename; false (the target untouched) when any of them or any write failed.
    bool Commit();
    // Drops what was written; the target stays.
    void Cancel();
    // Why the last step failed, in the system's words.
    const QString& Reason() const { return FReason; }

private:
    bool fFail(const QString& AReason);

    QSaveFile FFile;
    QString FReason;
    bool FFailed = false;
};

// Why a write to ADevice failed, in the system's words: a write cut short is not an error to Qt,
// which then has none ("Unknown error"); AErrno, taken right after the write, has them.
QString fWriteFailureReason(const QIODevice& ADevice, int AErrno);

// Writes ABytes as the whole file APath: true when it is on disk; false with AReason, the file
// at APath as it was.
bool fWriteFileWhole(const QString& APath, const QByteArray& ABytes, QString& AReason);

// Makes the folder APath with its missing parents: false with AReason (the system's words, for
// example "Not a directory" when a plain file has a folder's name).
bool fMakeFolder(const QString& APath, QString& AReason);
