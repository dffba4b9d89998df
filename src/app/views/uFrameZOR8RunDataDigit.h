#pragma once
// The digit view of the run-data frame: the latest sample in large figures, one tile per channel,
// with its time, number and the ambient temperature. For a file it shows one sample at a time and
// lets the user step through the file (two buttons and a track bar).

#include <QDateTime>
#include <QWidget>
#include <array>
#include <cstdint>

#include "uAcqDef.h"
#include "uBaseDef.h"
#include "uCommonSensorFunc.h"
#include "uCsvDef.h"
#include "uFrameZOR8RunDataDigitSub.h"
#include "uMeterControl.h"
#include "uMeterRecordRead.h"
#include "uRunDataView.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;

class TFrameZOR8RunDataDigit : public QWidget, public IRunDataView {
    Q_OBJECT
public:
    explicit TFrameZOR8RunDataDigit(QWidget* AParent = nullptr);

    // ---- Components ----
    QWidget* PanelRunDataDigitInfo = nullptr;
    QLabel* LabelSampleTime = nullptr;
    QLabel* LabelSampleNo = nullptr;
    QLabel* LabelAT = nullptr;
    QLabel* PanelSampleTime = nullptr;
    QWidget* PanelDetail = nullptr;
    QPushButton* BtnDetailPrevious = nullptr;
    QLabel* PanelSampleNo = nullptr;
    QPushButton* BtnDetailNext = nullptr;
    QSlider* TrackBarDetail = nullptr;
    QLabel* PanelAT = nullptr;
    QWidget* PanelATUnit = nullptr;
    QLabel* LabelUnit1 = nullptr;
    QLabel* LabelUnit2 = nullptr;
    QLabel* LabelUnit3 = nullptr;
    QWidget* GridPanelChannels = nullptr;
    std::array<TFrameZOR8RunDataDigitSub*, ZOR8_CHANNEL_NUM> FChannelDigitComponent{};

    // ---- Operations of the run-data frame ----
    void pInit() override;
    void SetOnShowDebugMsg(TShowMsgEvent AHandler) override;
    // Where the view and its tiles read the page's meter record (given once, by the run-data
    // frame that owns the view).
    void SetMeterRecord(TMeterRecordRead ARead) override;
    // The record changed: the tiles are laid out for its channels again.
    void pSetMeterControl() override;
    void pReplaceForm() override;
    void pClearRunData() override;
    void pShowBaseData() override;
    void pShowFileBaseData(const TZOR8CSVFileHead& AHead);
    // The file's head, and its first row browsed.
    void pShowFileStore(const TZOR8CSVFileHead& AHead, const TFillProgress& AProgress) override;
    // The newest sample is kept; its texts are made and shown by pShowNewSamples.
    void pHandleZOR8RealData(const TZOR8SendRealData& AData,
                             const TZOR8RealDataGroupForShow& AShow) override;
    // A sample read back from the meter; kept only when it is not older than the newest.
    void pHandleZOR8BufData(const TZOR8SendRealData& AData,
                            const TZOR8RealDataGroupForShow& AShow) override;
    void pShowNewSamples() override;
    // Keys of the browsed file: ABegin to AEnd - 1.
    void pSetNewPtr(int64_t ABegin, int64_t AEnd);
    void pShowFileData(int64_t AKey, const TZOR8RealDataGroupForShow& AShow,
                       const QDateTime& ATime);

    // Browsing by the user.
    void BtnDetailPreviousClick();
    void BtnDetailNextClick();
    void TrackBarDetailChange(int APosition);
    void TrackBarDetailMouseUp();

    // Tile layout for 1 to 8 channels; any other count leaves it as it is.
    void pSetChannelNumber(int AChannelNumber);

    // ---- State ----
    uint8_t FChannelNum = 0;
    TZOR8CSVFileHead FZOR8FileData;
    int64_t FBeginPtr = 0;
    int64_t FEndPtr = 0;
    int64_t FCurrentPtr = 0;

    // Sizes of the tile grid in percent (two columns, four rows).
    const std::array<double, 2>& ColumnWidths() const { return FColumnWidths; }
    const std::array<double, 4>& RowHeights() const { return FRowHeights; }
    const TMeterControl& MeterControl() const { return FRecord(); }
    // The number in PanelSampleNo (0 when empty).
    int64_t ShownSampleNo() const { return FShownSampleNo; }

private:
    void pShowDebugMsg(TColor AColor, const QString& ACode, const QString& AText);
    void pShowSampleTimeNo(int64_t AIndex, const QString& ATimeText);
    void pSetSampleNo(int64_t ANumber);
    void pShowAT(const TZOR8RealDataGroupForShow& AShow);
    void pShowSample(uint32_t ASampleIndex, int32_t ATimeStamp,
                     const TZOR8RealDataGroupForShow& AShow);
    void pSetCurrentPtr(int64_t AKey);
    void pShowFileKey(int64_t AKey);
    void pSetBrowseEnabled(bool AEnabled);
    void pSetATVisible(bool AVisible);
    void pTakeNewest(const TZOR8SendRealData& AData, const TZOR8RealDataGroupForShow& AShow);
    void pForgetNewest();
    // Next key of the browsed rows after (ADirection 1) or before (-1) AKey inside the range.
    bool fNeighbourKey(int64_t AKey, int ADirection, int64_t& AFound) const;

    TMeterRecordRead FRecord = fNoMeterRecord;
    TShowMsgEvent FOnShowDebugMsg;
    QGridLayout* FGridLayout = nullptr;
    std::array<double, 2> FColumnWidths{100, 0};
    std::array<double, 4> FRowHeights{100, 0, 0, 0};
    int64_t FShownSampleNo = 0;
    // What the next draw shows: each channel's and the ambient temperature's newest values taken
    // since the last draw, and the newest sample's index, time and number (index + 1).
    TZOR8RealDataGroupForShow FNewest;
    uint32_t FNewestIndex = 0;
    int32_t FNewestTime = 0;
    int64_t FNewestSampleNo = 0;
    bool FNewestPending = false;
};
