/*
 * Passes each frame call to the views in the order pAdd registered them, and paces their drawing
 * with one single-shot timer. A sample handler, live or read-back, first lets every view take the
 * sample and then arms the timer if it is idle. When the timer fires after cDrawIntervalMs, every
 * view draws once. pClearRunData and pExit stop the timer, so no draw follows a cleared store.
 */
#include "uRunDataViewList.h"

TRunDataViewList::TRunDataViewList(QObject* AParent) : QObject(AParent) {
    // Single-shot: the timer runs only after a sample arms it, so an idle list never wakes.
    FDrawTimer.setSingleShot(true);
    FDrawTimer.setInterval(cDrawIntervalMs);
    connect(&FDrawTimer, &QTimer::timeout, this, &TRunDataViewList::OnDrawTimer);
}

// The first sample after a draw starts the wait; those that follow within it join that draw.
void TRunDataViewList::pSamplesAdded() {
    // Restarting an active timer would push the draw back with every sample and starve it under a
    // steady stream. Checking isActive keeps each draw within 100 ms of the first waiting sample:
    // with samples every 10 ms, about ten join each draw.
    if (!FDrawTimer.isActive()) FDrawTimer.start();
}

void TRunDataViewList::OnDrawTimer() {
    for (IRunDataView* v : FViews) v->pShowNewSamples();
}

void TRunDataViewList::SetMeterRecord(const TMeterRecordRead& ARead) {
    for (IRunDataView* v : FViews) v->SetMeterRecord(ARead);
}

void TRunDataViewList::SetOnShowDebugMsg(const TShowMsgEvent& AHandler) {
    for (IRunDataView* v : FViews) v->SetOnShowDebugMsg(AHandler);
}

void TRunDataViewList::pInit() {
    for (IRunDataView* v : FViews) v->pInit();
}

void TRunDataViewList::pReplaceForm() {
    for (IRunDataView* v : FViews) v->pReplaceForm();
}

void TRunDataViewList::pExit() {
    // Stopped before the views let their files go, so a pending draw cannot reach a view after
    // pExit.
    FDrawTimer.stop();
    for (IRunDataView* v : FViews) v->pExit();
}

void TRunDataViewList::pSetMeterControl() {
    for (IRunDataView* v : FViews) v->pSetMeterControl();
}

void TRunDataViewList::pSetChannelColor(const TChanelColorDef& AColors) {
    for (IRunDataView* v : FViews) v->pSetChannelColor(AColors);
}

void TRunDataViewList::pClearRunData() {
    // A draw pending for the previous store is dropped; pShowNewSamples runs again only once new
    // samples arm the timer.
    FDrawTimer.stop();
    for (IRunDataView* v : FViews) v->pClearRunData();
}

void TRunDataViewList::pShowBaseData() {
    for (IRunDataView* v : FViews) v->pShowBaseData();
}

void TRunDataViewList::pShowLiveStore(const TZOR8CSVFileHead& AHead) {
    for (IRunDataView* v : FViews) v->pShowLiveStore(AHead);
}

void TRunDataViewList::pShowFileStore(const TZOR8CSVFileHead& AHead,
                                      const TFillProgress& AProgress) {
    for (IRunDataView* v : FViews) v->pShowFileStore(AHead, AProgress);
}

void TRunDataViewList::pReadBackDescribed(const TAddToSDFileInfo& AInfo) {
    for (IRunDataView* v : FViews) v->pReadBackDescribed(AInfo);
}

void TRunDataViewList::pReadBackEnded() {
    for (IRunDataView* v : FViews) v->pReadBackEnded();
}

void TRunDataViewList::pHandleZOR8RealData(const TZOR8SendRealData& AData,
                                           const TZOR8RealDataGroupForShow& AShow) {
    for (IRunDataView* v : FViews) v->pHandleZOR8RealData(AData, AShow);
    // Armed only after every view has taken the sample, so the draw it schedules includes that
    // sample.
    pSamplesAdded();
}

void TRunDataViewList::pHandleZOR8BufData(const TZOR8SendRealData& AData,
                                          const TZOR8RealDataGroupForShow& AShow) {
    for (IRunDataView* v : FViews) v->pHandleZOR8BufData(AData, AShow);
    pSamplesAdded();
}

void TRunDataViewList::pRecordPushed(const TPushedRecord& ARecord) {
    for (IRunDataView* v : FViews) v->pRecordPushed(ARecord);
}
