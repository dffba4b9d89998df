#pragma once
// What the run-data frame asks of each of its views (curves, large digits, grid): the page's
// record to read, the record changed, the sample store to show (a recording's, filled sample by
// sample, or a whole file's), samples added, cleared, and the records the meter pushes. The frame
// reaches its views only through this, in the order of TRunDataViewList; a new view implements it
// and is a row of uRunDataViewKinds.cpp. Main thread only.
//
// Samples have one pace: a view takes what it must of each sample in pHandleZOR8RealData (its row
// or point, the newest values) and draws only in pShowNewSamples, texts included (a sample's texts
// are made there, pFormatShowTexts). No view keeps a timer for samples. The curves keep one for
// what is not a sample (colours, channels shown, language, a file or a calibration curve shown):
// such a change may come when no sample follows, so the list's pace would never draw it. A zoom
// or drag is drawn by the chart itself as the mouse moves.

#include <functional>

#include "uAcqDef.h"
#include "uBaseDef.h"
#include "uCommonSensorFunc.h"
#include "uCsvDef.h"
#include "uMeterControl.h"
#include "uMeterEvents.h"
#include "uMeterRecordRead.h"

// Progress of a long file display, in percent; empty when the file is short.
using TFillProgress = std::function<void(int APercent)>;

class IRunDataView {
public:
    virtual ~IRunDataView() = default;

    // ---- Set-up, by the frame's view list ----
    // Where the view reads the page's one record (given once; the view keeps no copy).
    virtual void SetMeterRecord(TMeterRecordRead ARead) = 0;
    virtual void SetOnShowDebugMsg(TShowMsgEvent AHandler) = 0;
    virtual void pInit() = 0;
    // The captions of the current language.
    virtual void pReplaceForm() = 0;
    // The page lets every file go.
    virtual void pExit() {}

    // ---- The record ----
    // The record changed: the view lays itself out from it again.
    virtual void pSetMeterControl() = 0;
    // The channels' colours changed (the caller has stored them in the record).
    virtual void pSetChannelColor(const TChanelColorDef& AColors) { (void)AColors; }

    // ---- The store ----
    // No samples any more; the store shown so far is let go.
    virtual void pClearRunData() = 0;
    // The live meter's channels, without samples yet.
    virtual void pShowBaseData() {}
    // The store of the file being recorded: its samples follow one by one.
    virtual void pShowLiveStore(const TZOR8CSVFileHead& AHead) { (void)AHead; }
    // A whole file, after pClearRunData. A view that takes long tells AProgress when it is set.
    virtual void pShowFileStore(const TZOR8CSVFileHead& AHead, const TFillProgress& AProgress) = 0;

    // ---- Samples added ----
    // One live sample, already in the recording's store: what the view must take of each sample
    // (up to hundreds a second). It draws nothing here and makes no text: AShow carries the
    // values only; drawing is pShowNewSamples's.
    virtual void pHandleZOR8RealData(const TZOR8SendRealData& AData,
                                     const TZOR8RealDataGroupForShow& AShow) {
        (void)AData;
        (void)AShow;
    }
    // The meter's groups are about to be read back into the recording (the append).
    virtual void pReadBackDescribed(const TAddToSDFileInfo& AInfo) { (void)AInfo; }
    // One group read back, already in the recording's store; as pHandleZOR8RealData.
    virtual void pHandleZOR8BufData(const TZOR8SendRealData& AData,
                                    const TZOR8RealDataGroupForShow& AShow) {
        (void)AData;
        (void)AShow;
    }
    // The read-back ended (whole or cut short).
    virtual void pReadBackEnded() {}
    // Samples were added to the store shown since the last call: the view shows what the store
    // now holds, the newest sample included. The view list calls it at most ten times a second
    // (TRunDataViewList), however fast the samples come, and not after the store was cleared.
    virtual void pShowNewSamples() {}

    // ---- Records the meter pushes or reports ----
    // A record as it comes (after the meter's record keeps it, when it does); a view takes the
    // types it shows (std::get_if) and lets the others pass.
    virtual void pRecordPushed(const TPushedRecord& ARecord) { (void)ARecord; }
};
