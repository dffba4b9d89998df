#include "uSingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>

TSingleInstance::~TSingleInstance() {
    pRelease();
}

QString TSingleInstance::DefaultFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::tempPath();
    return dir;
}

TSingleInstance::TResult TSingleInstance::fAcquire(const QString& AName, const QString& AFolder) {
    pRelease();
    const QString folder = AFolder.isEmpty() ? DefaultFolder() : AFolder;
    FFileName = QDir(folder).filePath(AName + QStringLiteral(".lock"));
    const QByteArray path = QFile::encodeName(FFileName);
    FFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FFd < 0) return TResult::Unavailable;
    int rc;
    do {
        rc = ::flock(FFd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return TResult::Acquired;
    const bool busy = (errno == EWOULDBLOCK);
    ::close(FFd);
    FFd = -1;
    return busy ? TResult::AlreadyRunning : TResult::Unavailable;
}

void TSingleInstance::pRelease() {
    if (FFd >= 0) {
        ::flock(FFd, LOCK_UN);
        ::close(FFd);
        FFd = -1;
    }
}
