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
    // channel configuration and the file's limits: the values only; a view that shows texts
    // makes them when it draws (pFormatShowTexts, uCsvShow.h).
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

    // What became of a sample offered to a recording's file. A row once taken is never replaced.
    enum class TTaken : uint8_t {
        None,      // no file takes it
        InOrder,   // it is the file's newest row
        AfterGap,  // the newest row, after samples that never came: the file lacks them now
        Filled,    // it took an earlier row that was free (a sample the file lacked)
        Repeat,    // the same sample again: its row holds it already
        SetAside,  // its row holds another sample: it went to a file beside the recording
    };

    // The sample indexes of the recording: a recording seen from its start counts from 1 (the
    // meter's first sample); an appended one goes on after AIndex - 1, the last sample its
    // description named; one whose start is not known begins with its first sample.
    void ExpectFirstIndex(uint32_t AIndex);
    void ExpectAfter(uint32_t AIndex);
    // The next sample index due, as a 64-bit number; kNoIndex before the first sample.
    static constexpr uint64_t kNoIndex = UINT64_MAX;
    uint64_t NextIndex() const { return FExpect; }
    // Bytes of the recording's groups, as its first sample came (0 before it).
    uint8_t GroupLength() const { return FGroupLength; }
    // A recording none of whose samples came: its groups are as long as the meter's others.
    void KnowGroupLength(uint8_t ALength) {
        if (FGroupLength == 0) FGroupLength = ALength;
    }
    // The meter says at the stop how many samples the recording made, from AFirst on: those after
    // the last one that came are lacking too. False when none is.
    bool NoteLastIndex(uint32_t AFirst, int32_t ACount);
    // The meter stopped without its count reaching the program: every sample after the last one
    // that came (from AFirst when none did) is lacking until its card shows where it ends.
    bool NoteOpenTail(uint32_t AFirst);
    // The recording AName (stopped) ended with sample ALast, as its card file shows: nothing
    // above it is lacking, and rows above it (indexes the line changed) go aside. False when the
    // file is gone.
    bool EndsAt(const QString& AName, uint32_t ALast);

    // One live sample into the current file; Show() is what the views get of the newest row
    // (InOrder, AfterGap) and of a row filled (Filled). None (with a line) when no file is
    // current. AAppending: the append still reads the earlier groups, so the file's length counts
    // samples rather than rows.
    TTaken TakeSample(const TMeterControl& AMeter, const TZOR8SendRealData& AData, bool AAppending);
    const TZOR8RealDataGroupForShow& Show() const { return FShow; }
    // One group read back from the meter (the append, or a sample the file lacked); MergedShow()
    // is what the views get when it took its row (Filled). False when the recording's file is
    // gone.
    bool MergeGroup(const TMeterControl& AMeter, const TZOR8SendRealData& AGroup);
    TTaken MergeInto(const TMeterControl& AMeter, const QString& AName,
                     const TZOR8SendRealData& AGroup);
    const TZOR8RealDataGroupForShow& MergedShow() const { return FMergedShow; }
    // Where a row goes in the file AName (AHead) that holds rows already: a free row takes it
    // (and AName lacks it no more); the same sample again changes nothing; another sample is set
    // aside.
    TTaken fPlaceRow(const QString& AName, TZOR8CSVFileHead& AHead, const TZOR8csvRunData& ARow);
    // A GPS reply during the recording: its file takes the position. False when none runs.
    bool TakeGPS(const TMeterGPSData& AData);

    // The recording ends: its file is no longer being recorded, and with AAutoSave it is
    // written as the automatic save does (a file cut short that was not recorded live is passed
    // over). Returns whether it was written; no file is current afterwards.
    bool Stop(uint8_t AFileEndTypeID, bool AAutoSave);

private:
    // Nothing above ALast was recorded: what the file lacks there goes, its rows go aside.
    void pSetAsideAbove(const QString& AName, TZOR8CSVFileHead& AHead, uint32_t ALast);
    // Every row the file takes, whatever its source, reaches the file's journal.
    static void pJournalRow(TZOR8CSVFileHead& AHead, const TZOR8csvRunData& ARow);
    // The head changed: the journal takes it.
    static void pJournalHead(TZOR8CSVFileHead& AHead);
    // A live sample whose index is not the one due: the first, one after a jump, one behind.
    TTaken fTakeOutOfSequence(TZOR8CSVFileHead& AHead, const TZOR8SendRealData& AData,
                              bool AAppending);
    void pCountRow(TZOR8CSVFileHead& AHead, bool AAppending);
    // The file lacks the samples AFirst..ALast that it holds no row of (AAtStop: the meter's
    // count at the stop says so, not a later sample).
    // True when it lacks any.
    bool pAddGap(TZOR8CSVFileHead& AHead, uint32_t AFirst, uint32_t ALast, bool AAtStop);

    TMeterRecordings& FRecordings;
    QString FFileName;
    uint64_t FExpect = kNoIndex;  // the sample index due next
    // The first sample index of the recording when it is known before its first sample (0: not
    // known).
    uint32_t FFirstIndex = 0;
    uint8_t FGroupLength = 0;
    // Reused for every sample, so that the intake allocates as little as it can.
    TZOR8RealDataGroupForShow FShow;
    TZOR8csvRunData FRow;
    TZOR8RealDataGroupForShow FMergedShow;
    TZOR8csvRunData FMergedRow;
};
