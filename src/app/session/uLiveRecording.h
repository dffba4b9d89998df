#pragma once
// The recording a meter makes now, without widgets: the file it opens in the data map with the
// head taken from the meter's record, each live sample converted by the channel configuration
// into the file's row and the group the views show, the groups an append reads back, and the
// stop with its automatic save. The file lives in the meter's recordings, which own this; the
// page shows what it does and keeps its own state (acquisition mode, selection, list).
// Main thread only.

#include <QString>
#include <cstdint>

#include "uAcqDef.h"
#include "uBaseDef.h"
#include "uCommonSensorFunc.h"
#include "uCsvDef.h"
#include "uMeterControl.h"

class TMeterRecordings;

class TLiveRecording {
public:
    explicit TLiveRecording(TMeterRecordings& ARecordings) : FRecordings(ARecordings) {}
    TLiveRecording(const TLiveRecording&) = delete;
    TLiveRecording& operator=(const TLiveRecording&) = delete;

    // The file being recorded live or appended; empty when none.
    const QString& FileName() const { return FFileName; }
    // Its head in the data map; nullptr when no recording runs or its file is gone.
    TZOR8CSVFileHead* File() const;
    bool IsRecording() const { return File() != nullptr; }
    // No recording any more; its file stays in the data map as it is.
    void Forget() { FFileName.clear(); }

    // Head of a recording that starts now, from the meter's state (also for the append).
    static void MakeMeterFileHead(const TMeterControl& AMeter, TZOR8CSVFileHead& AHead,
                                  const QString& AFileName, uint8_t AFileCreateTypeID);
    // Converts one sample group for the views (AShow) and the data file (ARow) by the meter's
    // channel configuration and the file's limits.
    static void SetShowData(const TMeterControl& AMeter, const TZOR8SendRealData& AData,
                            const TZOR8CSVFileHead& AHead, TZOR8RealDataGroupForShow& AShow,
                            TZOR8csvRunData& ARow);

    // A new recording file of that name becomes the current one. A file of the same name whose
    // rows are not on disk yet is saved first, as the automatic save does; the new recording
    // forgets where the old one was written and whether it was cut short.
    TZOR8CSVFileHead& Open(const TMeterControl& AMeter, const QString& AFileName,
                           uint8_t AFileCreateTypeID);
    // The append's description of the recording the meter runs, into its file's head.
    static void DescribeFile(TZOR8CSVFileHead& AHead, const TAddToSDFileInfo& AInfo);
    // Name of the file that takes the samples when the append's description never came: like
    // the meter's own (start time and a number), with the number 00 that the meter never gives.
    static QString FallbackFileName();

    // One live sample into the current file; Show() is what the views get. False (with a line)
    // when no file is current. AAppending: the append still reads the earlier groups, so the
    // file's length counts samples rather than rows.
    bool TakeSample(const TMeterControl& AMeter, const TZOR8SendRealData& AData, bool AAppending);
    const TZOR8RealDataGroupForShow& Show() const { return FShow; }
    // One group read back by the append; MergedShow() is what the views get. False when the
    // recording's file is gone.
    bool MergeGroup(const TMeterControl& AMeter, const TZOR8SendRealData& AGroup);
    const TZOR8RealDataGroupForShow& MergedShow() const { return FMergedShow; }
    // A GPS reply during the recording: its file takes the position. False when none runs.
    bool TakeGPS(const TMeterGPSData& AData);

    // The recording ends: its file is no longer being recorded, and with AAutoSave it is
    // written as the automatic save does (a file cut short that was not recorded live is passed
    // over). Returns whether it was written; no file is current afterwards.
    bool Stop(uint8_t AFileEndTypeID, bool AAutoSave);

private:
    // Every row the file takes, whatever its source, reaches the file's journal.
    static void pJournalRow(TZOR8CSVFileHead& AHead, const TZOR8csvRunData& ARow);
    // The head changed: the journal takes it.
    static void pJournalHead(TZOR8CSVFileHead& AHead);

    TMeterRecordings& FRecordings;
    QString FFileName;
    // Reused for every sample, so that the intake allocates as little as it can.
    TZOR8RealDataGroupForShow FShow;
    TZOR8csvRunData FRow;
    TZOR8RealDataGroupForShow FMergedShow;
    TZOR8csvRunData FMergedRow;
};
