#pragma once
// Calibration data files: raw images of the meter's calibration block (the payload of a 0x65
// reply, at most CALIBRATION_DATA_MAX_LEN bytes, no header) in "CalibrationData" under the current
// folder. The calibration page stores them as <serial>_<YYYYMMDD>.cld, and never over an earlier
// file: a second store of the day is <serial>_<YYYYMMDD>_1.cld, then _2, ... (a block stored
// before a calibration is what the meter is set back with). The main window's save action writes
// <serial>.dld. Either kind is written back to a meter only when its size is one the block can
// have.

#include <QByteArray>
#include <QDate>
#include <QString>

// The folder's name under the current folder.
QString CalibrationDirName();

// A size the calibration block can have (1 to CALIBRATION_DATA_MAX_LEN bytes).
bool fIsCalibrationBlockSize(qint64 ASize);
// Why a block or file of that size is not sent (empty when it would be).
QString fCalibrationSizeError(qint64 ASize);

// Reads a calibration file whole. False with AError (naming the file and the reason) when it
// cannot be read or its size is not one the block can have; nothing larger is read.
bool fReadCalibrationFile(const QString& APath, QByteArray& ABytes, QString& AError);

// The name of a stored block: the trimmed serial number, made safe as one file name, "_", the
// date as YYYYMMDD and ".cld".
QString fCalibrationFileName(const QString& ASerialNumber, const QDate& ADate);

// Writes the block to APath at once or not at all: an earlier file of that name stays whole when
// the write fails. False with AReason, the file system's words for why.
bool fWriteCalibrationFile(const QString& APath, const QByteArray& ABytes, QString& AReason);

// Writes the block under the first name of ADir/AName, ADir/<AName's stem>_1.<suffix>, _2, ...
// that no file holds, never replacing one; APath is the file written. False with AReason when
// none could be written.
bool fWriteNewCalibrationFile(const QString& ADir, const QString& AName, const QByteArray& ABytes,
                              QString& APath, QString& AReason);
