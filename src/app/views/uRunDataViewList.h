#pragma once
// The views of a run-data frame, each told in turn what the frame shows. The meter's session
// connects its sample signals straight to the list, so a live sample reaches each view with one
// call; the list then has its views draw the samples added at most ten times a second
// (pShowNewSamples), so that no view draws per sample. The views are widgets of the frame: the
// list does not own them, and the frame that owns both lets the list go first. Main thread only.

#include <QObject>
#include <QTimer>
#include <vector>

#include "uRunDataView.h"

class TRunDataViewList : public QObject {
    Q_OBJECT
public:
    // Least time between two draws of the samples added.
    static constexpr int cDrawIntervalMs = 100;

    explicit TRunDataViewList(QObject* AParent = nullptr);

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
    QTimer FDrawTimer;

    void pSamplesAdded();
    void OnDrawTimer();
};
