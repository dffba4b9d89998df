#include "uCheckedFile.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

QString SystemText(int AErrno) {
    return QString::fromStdString(std::generic_category().message(AErrno));
}

}  // namespace

TCheckedFile::TCheckedFile(const QString& APath) : FFile(APath) {}

TCheckedFile::~TCheckedFile() {
    if (FFile.isOpen()) FFile.cancelWriting();
}

QString fWriteFailureReason(const QIODevice& ADevice, int AErrno) {
    const QString said = ADevice.errorString();
    if (AErrno != 0 && (said.isEmpty() || said == QStringLiteral("Unknown error")))
        return SystemText(AErrno);
    return said;
}

bool TCheckedFile::fFail(const QString& AReason) {
    const int err = errno;
    if (!FFailed) {
        FReason = AReason.isEmpty() || AReason == QStringLiteral("Unknown error")
                      ? fWriteFailureReason(FFile, err)
                      : AReason;
    }
    FFailed = true;
    if (FFile.isOpen()) FFile.cancelWriting();
    return false;
}

bool TCheckedFile::Open() {
    FFailed = false;
    FReason.clear();
    if (!FFile.open(QIODevice::WriteOnly)) return fFail(FFile.errorString());
    return true;
}

bool TCheckedFile::Write(const char* AData, qint64 ALength) {
    if (FFailed || !FFile.isOpen()) return false;
    errno = 0;
    if (FFile.write(AData, ALength) != ALength) return fFail(FFile.errorString());
    return true;
}

bool TCheckedFile::Commit() {
    if (FFailed) return false;
    if (!FFile.isOpen()) return fFail(FFile.errorString());
    if (FFile.error() != QFileDevice::NoError) return fFail(FFile.errorString());
    errno = 0;
    // What still sits in the buffer reaches the file here, or the save fails.
    if (!FFile.flush() || FFile.error() != QFileDevice::NoError) return fFail(FFile.errorString());
    // A file system that takes the bytes and finds no room for them later says so here.
    const int fd = FFile.handle();
    if (fd >= 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return fFail(SystemText(errno));
    if (!FFile.commit()) return fFail(FFile.errorString());
    return true;
}

void TCheckedFile::Cancel() {
    if (FFile.isOpen()) FFile.cancelWriting();
    FFailed = true;
}

bool fWriteFileWhole(const QString& APath, const QByteArray& ABytes, QString& AReason) {
    TCheckedFile file(APath);
    if (file.Open() && file.Write(ABytes) && file.Commit()) {
        AReason.clear();
        return true;
    }
    AReason = file.Reason();
    return false;
}

bool fMakeFolder(const QString& APath, QString& AReason) {
    AReason.clear();
    if (QFileInfo(APath).isDir()) return true;
    std::error_code ec;
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(APath).toStdString()), ec);
    if (!ec && QFileInfo(APath).isDir()) return true;
    AReason = ec ? QString::fromStdString(ec.message()) : SystemText(ENOTDIR);
    return false;
}
