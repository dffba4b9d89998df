#include "uRunDataViewList.h"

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
    for (IRunDataView* v : FViews) v->pExit();
}

void TRunDataViewList::pSetMeterControl() {
    for (IRunDataView* v : FViews) v->pSetMeterControl();
}

void TRunDataViewList::pSetChannelColor(const TChanelColorDef& AColors) {
    for (IRunDataView* v : FViews) v->pSetChannelColor(AColors);
}

void TRunDataViewList::pClearRunData() {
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
}

void TRunDataViewList::pHandleZOR8BufData(const TZOR8SendRealData& AData,
                                          const TZOR8RealDataGroupForShow& AShow) {
    for (IRunDataView* v : FViews) v->pHandleZOR8BufData(AData, AShow);
}

void TRunDataViewList::pRecordPushed(const TPushedRecord& ARecord) {
    for (IRunDataView* v : FViews) v->pRecordPushed(ARecord);
}
