#include "uCalibrationFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "uAppDataDef.h"
#include "uCheckedFile.h"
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
    if (ASize <= 0)
        return fLangText(QStringLiteral("文件为空"), QStringLiteral("it is empty"),
                         QStringLiteral("il est vide"));
    return fLangText(QStringLiteral("文件有%1个字节,校准数据块最多%2个字节"),
                     QStringLiteral("it holds %1 bytes; a calibration block holds at most %2"),
                     QStringLiteral("il contient %1 octets; un bloc d'étalonnage en contient au "
                                    "plus %2"))
        .arg(ASize)
        .arg(CALIBRATION_DATA_MAX_LEN);
}

bool fReadCalibrationFile(const QString& APath, QByteArray& ABytes, QString& AError) {
    ABytes.clear();
    const QString name = QFileInfo(APath).fileName();
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) {
        AError = fLangText(QStringLiteral("无法读取校准数据文件%1:%2."),
                           QStringLiteral("The calibration file %1 cannot be read: %2."),
                           QStringLiteral("Le fichier d'étalonnage %1 ne peut pas être lu: %2."))
                     .arg(name, file.errorString());
        return false;
    }
    const qint64 size = file.size();
    if (!fIsCalibrationBlockSize(size)) {
        AError = fLangText(QStringLiteral("校准数据文件%1不能发送:%2."),
                           QStringLiteral("The calibration file %1 is not sent: %2."),
                           QStringLiteral("Le fichier d'étalonnage %1 n'est pas envoyé: %2."))
                     .arg(name, fCalibrationSizeError(size));
        return false;
    }
    ABytes = file.read(size);
    if (ABytes.size() != size) {
        AError = fLangText(QStringLiteral("无法完整读取校准数据文件%1:%2."),
                           QStringLiteral("The calibration file %1 cannot be read whole: %2."),
                           QStringLiteral("Le fichier d'étalonnage %1 ne peut pas être lu en "
                                          "entier: %2."))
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
    return fWriteFileWhole(APath, ABytes, AReason);
}

bool fWriteNewCalibrationFile(const QString& ADir, const QString& AName, const QByteArray& ABytes,
                              QString& APath, QString& AReason) {
    APath.clear();
    const QFileInfo name(AName);
    const QString stem = QDir(ADir).filePath(name.completeBaseName());
    const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    for (int n = 0; n < 10000; ++n) {
        const QString candidate =
            stem + (n == 0 ? QString() : QLatin1Char('_') + QString::number(n)) + suffix;
        const QFileInfo info(candidate);
        if (info.exists() || info.isSymLink()) continue;
        // The name is taken first, so that a store made meanwhile cannot take it too; the block
        // then replaces the empty file at once.
        QFile reserve(candidate);
        if (!reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(candidate)) continue;
            AReason = reserve.errorString();
            return false;
        }
        reserve.close();
        if (!fWriteCalibrationFile(candidate, ABytes, AReason)) {
            QFile::remove(candidate);
            return false;
        }
        APath = candidate;
        return true;
    }
    AReason = fLangText(QStringLiteral("没有空闲的文件名"), QStringLiteral("no free file name"),
                        QStringLiteral("aucun nom de fichier libre"));
    return false;
}
