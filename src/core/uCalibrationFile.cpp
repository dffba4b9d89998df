#include "uCalibrationFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "uCommonFunc.h"
#include "uIdentityDef.h"

QString CalibrationDirName() {
    return QStringLiteral("CalibrationData");
}

bool fIsCalibrationBlockSize(qint64 ASize) {
    return ASize >= qint64(CALIBRATION_DATA_MIN_LEN) && ASize <= qint64(CALIBRATION_DATA_MAX_LEN);
}

QString fCalibrationSizeError(qint64 ASize) {
    if (fIsCalibrationBlockSize(ASize)) return QString();
    if (ASize <= 0) return QStringLiteral("it is empty");
    return QStringLiteral("it holds %1 bytes; a calibration block holds at most %2")
        .arg(ASize)
        .arg(CALIBRATION_DATA_MAX_LEN);
}

bool fReadCalibrationFile(const QString& APath, QByteArray& ABytes, QString& AError) {
    ABytes.clear();
    const QString name = QFileInfo(APath).fileName();
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) {
        AError = QStringLiteral("The calibration file %1 cannot be read: %2.")
                     .arg(name, file.errorString());
        return false;
    }
    const qint64 size = file.size();
    if (!fIsCalibrationBlockSize(size)) {
        AError = QStringLiteral("The calibration file %1 is not sent: %2.")
                     .arg(name, fCalibrationSizeError(size));
        return false;
    }
    ABytes = file.read(size);
    if (ABytes.size() != size) {
        AError = QStringLiteral("The calibration file %1 cannot be read whole: %2.")
                     .arg(name, file.errorString());
        ABytes.clear();
        return false;
    }
    return true;
}

QString fCalibrationFileName(const QString& ASerialNumber, const QDate& ADate) {
    return SanitizeFileName(ASerialNumber.trimmed(), QStringLiteral("NoSN")) + QLatin1Char('_') +
           ADate.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".cld");
}

bool fWriteCalibrationFile(const QString& APath, const QByteArray& ABytes, QString& AReason) {
    QSaveFile file(APath);
    if (!file.open(QIODevice::WriteOnly) || file.write(ABytes) != ABytes.size() || !file.commit()) {
        AReason = file.errorString();
        return false;
    }
    return true;
}
