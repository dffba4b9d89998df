#pragma once
// The views of a run-data frame, each told in turn what the frame shows. The meter's session
// connects its sample signals straight to the list, so a live sample reaches each view with one
// call. The views are widgets of the frame: the list does not own them, and the frame that owns
// both lets the list go first. Main thread only.

#include <QObject>
#include <vector>

#include "uRunDataView.h"

class TRunDataViewList : public QObject {
    Q_OBJECT
public:
    explicit TRunDataViewList(QObject* AParent = nullptr) : QObject(AParent) {}

    void pAdd(IRunDataView* AView) { FViews.push_back(AView); }
    const std::vector<IRunDataView*>& Views() const { return FViews; }

    void SetMeterRecord(const TMeterRecordRead& ARead);
    void SetOnShowDebugMsg(const TShowMsgEvent& AHandler);
    void pInit();
    void pReplaceForm();
    void pExit();
    void pSetMeterControl();
    void pSetChannelColor(const TChanelColorDef& AColors);
    void pClearRunData();
    void pShowBaseData();
    void pShowLiveStore(const TZOR8CSVFileHead& AHead);
    void pShowFileStore(const TZOR8CSVFileHead& AHead, const TFillProgress& AProgress);
    void pReadBackDescribed(const TAddToSDFileInfo& AInfo);
    void pReadBackEnded();

public slots:
    void pHandleZOR8RealData(const TZOR8SendRealData& AData,
                             const TZOR8RealDataGroupForShow& AShow);
    void pHandleZOR8BufData(const TZOR8SendRealData& AData, const TZOR8RealDataGroupForShow& AShow);
    void pRecordPushed(const TPushedRecord& ARecord);

private:
    std::vector<IRunDataView*> FViews;
};
