/*
 * Shows run data as large figures: a strip with the sample time, the sample number between two
 * browse buttons, the ambient temperature with its unit and a track bar, above a two-column,
 * four-row grid of channel tiles. In live use, pHandleZOR8RealData and pHandleZOR8BufData only
 * store the newest values in FNewest, and each pShowNewSamples call draws them once. A file is
 * shown by pShowFileStore, which stores the head, sets the key range with pSetNewPtr and shows the
 * first row. After that, the buttons and track bar go through pShowFileKey, which builds the row's
 * texts and hands them to pShowFileData. FBeginPtr, FEndPtr and FCurrentPtr bound every browse
 * step, and FShownSampleNo with FNewestSampleNo decides which buffered samples are kept.
 */
#include "uFrameZOR8RunDataDigit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <optional>

#include "uAppDataDef.h"
#include "uCsvShow.h"

namespace {

// Makes a framed, centred label with a minimum width of 120; plain-text format keeps values from
// being read as rich text.
QLabel* NewPanel(QWidget* AParent) {
    auto* l = new QLabel(AParent);
    l->setFrameShape(QFrame::StyledPanel);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(120);
    return l;
}

QLabel* NewLabel(QWidget* AParent) {
    auto* l = new QLabel(AParent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// QSlider positions are int, so 64-bit keys are clamped to the int range; for example,
// 5,000,000,000 becomes 2147483647.
int ToSliderValue(int64_t AValue) {
    return int(std::clamp<int64_t>(AValue, INT_MIN, INT_MAX));
}

// FormatCsvTime writes into buf and returns a length; only those n characters are turned into the
// string.
QString TimeText(int64_t ACsvTime) {
    char buf[40];
    const int n = FormatCsvTime(ACsvTime, buf);
    return QString::fromLatin1(buf, n);
}

}  // namespace

TFrameZOR8RunDataDigit::TFrameZOR8RunDataDigit(QWidget* AParent) : QWidget(AParent) {
    PanelRunDataDigitInfo = new QWidget(this);
    LabelSampleTime = NewLabel(PanelRunDataDigitInfo);
    LabelSampleNo = NewLabel(PanelRunDataDigitInfo);
    LabelAT = NewLabel(PanelRunDataDigitInfo);
    PanelSampleTime = NewPanel(PanelRunDataDigitInfo);
    // The time needs more room than the other panels, so this overrides the 120 set by NewPanel.
    PanelSampleTime->setMinimumWidth(160);
    PanelDetail = new QWidget(PanelRunDataDigitInfo);
    BtnDetailPrevious = new QPushButton(QStringLiteral("<"), PanelDetail);
    PanelSampleNo = NewPanel(PanelDetail);
    BtnDetailNext = new QPushButton(QStringLiteral(">"), PanelDetail);
    {
        auto* l = new QHBoxLayout(PanelDetail);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(BtnDetailPrevious);
        l->addWidget(PanelSampleNo, 1);
        l->addWidget(BtnDetailNext);
    }
    TrackBarDetail = new QSlider(Qt::Horizontal, PanelRunDataDigitInfo);
    PanelAT = NewPanel(PanelRunDataDigitInfo);
    PanelATUnit = new QWidget(PanelRunDataDigitInfo);
    LabelUnit1 = NewLabel(PanelATUnit);
    LabelUnit2 = NewLabel(PanelATUnit);
    LabelUnit2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelUnit3 = NewLabel(PanelATUnit);
    {
        auto* l = new QHBoxLayout(PanelATUnit);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        l->addWidget(LabelUnit1);
        l->addWidget(LabelUnit2);
        l->addWidget(LabelUnit3);
    }
    {
        auto* g = new QGridLayout(PanelRunDataDigitInfo);
        g->setContentsMargins(4, 4, 4, 4);
        g->addWidget(LabelSampleTime, 0, 0);
        g->addWidget(PanelSampleTime, 0, 1);
        g->addWidget(LabelSampleNo, 0, 2);
        g->addWidget(PanelDetail, 0, 3);
        g->addWidget(LabelAT, 0, 4);
        g->addWidget(PanelAT, 0, 5);
        g->addWidget(PanelATUnit, 0, 6);
        // The track bar takes all of row 1, across the seven columns of row 0.
        g->addWidget(TrackBarDetail, 1, 0, 1, 7);
        // Extra width goes to column 3, which holds the buttons and the sample number.
        g->setColumnStretch(3, 1);
    }

    GridPanelChannels = new QWidget(this);
    FGridLayout = new QGridLayout(GridPanelChannels);
    FGridLayout->setContentsMargins(0, 0, 0, 0);
    FGridLayout->setSpacing(2);
    // Tile c goes to row c / 2 and column c % 2; for example, index 5 is row 2, column 1.
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        FChannelDigitComponent[c] = new TFrameZOR8RunDataDigitSub(GridPanelChannels);
        FGridLayout->addWidget(FChannelDigitComponent[c], int(c) / 2, int(c) % 2);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PanelRunDataDigitInfo);
    layout->addWidget(GridPanelChannels, 1);

    connect(BtnDetailPrevious, &QPushButton::clicked, this,
            &TFrameZOR8RunDataDigit::BtnDetailPreviousClick);
    connect(BtnDetailNext, &QPushButton::clicked, this,
            &TFrameZOR8RunDataDigit::BtnDetailNextClick);
    // While the thumb is dragged, only the sample number follows it; the row itself is loaded by
    // TrackBarDetailMouseUp on release. Programmatic moves in pSetCurrentPtr and the range setters
    // block these signals, so showing a row never loads it again.
    connect(TrackBarDetail, &QSlider::valueChanged, this, [this](int APosition) {
        TrackBarDetailChange(APosition);
        // A step by keyboard or by a click beside the thumb has no release to wait for.
        if (!TrackBarDetail->isSliderDown()) TrackBarDetailMouseUp();
    });
    connect(TrackBarDetail, &QSlider::sliderReleased, this,
            &TFrameZOR8RunDataDigit::TrackBarDetailMouseUp);

    // Starts with the eight-tile layout; each stretch is the percent times ten (50 gives 500, 25
    // gives 250), the same rule pSetChannelNumber uses.
    FColumnWidths = {50, 50};
    FRowHeights = {25, 25, 25, 25};
    for (int c = 0; c < 2; ++c) FGridLayout->setColumnStretch(c, 500);
    for (int r = 0; r < 4; ++r) FGridLayout->setRowStretch(r, 250);
}

void TFrameZOR8RunDataDigit::pShowDebugMsg(TColor AColor, const QString& ACode,
                                           const QString& AText) {
    // Messages are dropped while no handler is set.
    if (FOnShowDebugMsg) FOnShowDebugMsg(AColor, ACode, AText);
}

void TFrameZOR8RunDataDigit::SetOnShowDebugMsg(TShowMsgEvent AHandler) {
    FOnShowDebugMsg = std::move(AHandler);
    // Each tile forwards through pShowDebugMsg, so its messages reach whichever handler this view
    // holds when the message is sent.
    for (TFrameZOR8RunDataDigitSub* tile : FChannelDigitComponent)
        tile->SetOnShowDebugMsg([this](TColor AColor, const QString& ACode, const QString& AText) {
            pShowDebugMsg(AColor, ACode, AText);
        });
}

// Hides the browse controls, as in live use, and gives each tile its channel index before the
// titles are written.
void TFrameZOR8RunDataDigit::pInit() {
    BtnDetailPrevious->setVisible(false);
    BtnDetailNext->setVisible(false);
    TrackBarDetail->setVisible(false);
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) FChannelDigitComponent[c]->pInit(int(c));
    pReplaceForm();
}

// Shares are percents; each stretch factor is the share times ten, truncated, so 33.3 gives 333. A
// tile is shown only when both its row and its column have a share above zero. With 3 channels,
// the rows are {50, 50, 0, 0}, so tiles 0 to 3 are visible and tile 3 is left for pSetMeterControl
// to mark as unused.
void TFrameZOR8RunDataDigit::pSetChannelNumber(int AChannelNumber) {
    std::array<double, 2> cols;
    std::array<double, 4> rows;
    switch (AChannelNumber) {
        case 1:
            cols = {100, 0};
            rows = {100, 0, 0, 0};
            break;
        case 2:
            cols = {50, 50};
            rows = {100, 0, 0, 0};
            break;
        case 3:
        case 4:
            cols = {50, 50};
            rows = {50, 50, 0, 0};
            break;
        case 5:
        case 6:
            cols = {50, 50};
            rows = {33.3, 33.3, 33.3, 0};
            break;
        case 7:
        case 8:
            cols = {50, 50};
            rows = {25, 25, 25, 25};
            break;
        default:
            return;
    }
    FChannelNum = uint8_t(AChannelNumber);
    FColumnWidths = cols;
    FRowHeights = rows;
    // Painting is held off so the grid redraws once, after every stretch and visibility has
    // changed.
    GridPanelChannels->setUpdatesEnabled(false);
    for (int c = 0; c < 2; ++c) FGridLayout->setColumnStretch(c, int(cols[c] * 10));
    for (int r = 0; r < 4; ++r) FGridLayout->setRowStretch(r, int(rows[r] * 10));
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
        FChannelDigitComponent[c]->setVisible(rows[c / 2] > 0 && cols[c % 2] > 0);
    GridPanelChannels->setUpdatesEnabled(true);
}

void TFrameZOR8RunDataDigit::pSetSampleNo(int64_t ANumber) {
    // pHandleZOR8BufData compares against this number, so it must change together with the panel
    // text.
    FShownSampleNo = ANumber;
    PanelSampleNo->setText(QString::number(ANumber));
}

void TFrameZOR8RunDataDigit::SetMeterRecord(TMeterRecordRead ARead) {
    FRecord = std::move(ARead);
    // Every tile gets the same reader, so the view and its tiles always see the same record.
    for (TFrameZOR8RunDataDigitSub* tile : FChannelDigitComponent) tile->SetMeterRecord(FRecord);
}

void TFrameZOR8RunDataDigit::pSetMeterControl() {
    // Tiles below the record's channel count get their channel; the rest are disabled. The sample
    // number, the temperature and any pending sample are then reset.
    const int n = MeterControl().MeterOriginalInfo.ChannelNumber;
    pSetChannelNumber(n);
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        if (int(c) < n)
            FChannelDigitComponent[c]->pSetMeterControl(int(c));
        else
            FChannelDigitComponent[c]->pDisable();
    }
    PanelAT->clear();
    PanelSampleNo->clear();
    FShownSampleNo = 0;
    pForgetNewest();
    pSetUnitClassLabelCaption(LabelUnit1, LabelUnit2, LabelUnit3, 0);
}

void TFrameZOR8RunDataDigit::pReplaceForm() {
    // Captions come from gComponentTitleName, so calling this again picks up changed titles.
    const TComponentTitleName& t = gComponentTitleName;
    LabelSampleTime->setText(t.lSampleTime);
    LabelSampleNo->setText(t.lSampleNo);
    LabelAT->setText(t.lAT);
    for (TFrameZOR8RunDataDigitSub* tile : FChannelDigitComponent) tile->pReplaceForm();
}

// Unlike pSetMeterControl, this also clears the time and every tile's value.
void TFrameZOR8RunDataDigit::pClearRunData() {
    PanelSampleTime->clear();
    PanelAT->clear();
    PanelSampleNo->clear();
    FShownSampleNo = 0;
    pForgetNewest();
    pSetUnitClassLabelCaption(LabelUnit1, LabelUnit2, LabelUnit3, 0);
    for (TFrameZOR8RunDataDigitSub* tile : FChannelDigitComponent) tile->pClearRunData();
}

void TFrameZOR8RunDataDigit::pSetATVisible(bool AVisible) {
    LabelAT->setVisible(AVisible);
    PanelAT->setVisible(AVisible);
    PanelATUnit->setVisible(AVisible);
}

void TFrameZOR8RunDataDigit::pSetBrowseEnabled(bool AEnabled) {
    BtnDetailPrevious->setEnabled(AEnabled);
    BtnDetailNext->setEnabled(AEnabled);
    TrackBarDetail->setEnabled(AEnabled);
}

void TFrameZOR8RunDataDigit::pShowBaseData() {
    const TMeterControl& mc = MeterControl();
    // Only tiles whose configuration has DefIsValid equal to 1 are updated; the others keep what
    // they showed before.
    const TZOR8ArrayChannelRunConfigData defs = fChannelsInUse(mc);
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        const TZOR8ChannelRunConfigData& cfg = defs[c];
        if (cfg.DefIsValid == 1) FChannelDigitComponent[c]->pShowBaseData(cfg);
    }
    BtnDetailPrevious->setVisible(false);
    BtnDetailNext->setVisible(false);
    TrackBarDetail->setVisible(false);
    // The temperature row appears only when the factory data reports support for it.
    pSetATVisible(mc.ZOR8FactoryData.EM_SupportAT == 1);
}

void TFrameZOR8RunDataDigit::pShowFileBaseData(const TZOR8CSVFileHead& AHead) {
    // The stored head is what pShowFileKey and fNeighbourKey read rows from later.
    FZOR8FileData = AHead;
    pSetATVisible(AHead.IsSupportAT == 1);
    BtnDetailPrevious->setVisible(true);
    BtnDetailNext->setVisible(true);
    TrackBarDetail->setVisible(true);
    // The controls are shown but stay disabled until pSetNewPtr receives a non-empty key range.
    pSetBrowseEnabled(false);
    const int64_t rows = AHead.csvData ? int64_t(AHead.csvData->Size()) : 0;
    {
        // Without the block, the range change could move the value and, through the valueChanged
        // handler, load a row before the keys are set; with no rows the range is 0 to 0.
        const QSignalBlocker block(TrackBarDetail);
        TrackBarDetail->setRange(0, ToSliderValue(std::max<int64_t>(rows - 1, 0)));
    }
    pSetUnitClassLabelCaption(LabelUnit1, LabelUnit2, LabelUnit3, AHead.TemperatureUnitClass);
    for (TFrameZOR8RunDataDigitSub* tile : FChannelDigitComponent) tile->pShowFileBaseData(AHead);
}

void TFrameZOR8RunDataDigit::pShowSampleTimeNo(int64_t AIndex, const QString& ATimeText) {
    PanelSampleTime->setText(ATimeText);
    // Numbers start at one: index 41 is shown as 42.
    pSetSampleNo(AIndex + 1);
}

void TFrameZOR8RunDataDigit::pShowAT(const TZOR8RealDataGroupForShow& AShow) {
    // An invalid temperature leaves the previous text and unit in place.
    if (!AShow.ATIsValid) return;
    PanelAT->setText(AShow.ATValueStr);
    pSetUnitClassLabelCaption(LabelUnit1, LabelUnit2, LabelUnit3, AShow.ATUnitClass);
}

void TFrameZOR8RunDataDigit::pShowSample(uint32_t ASampleIndex, int32_t ATimeStamp,
                                         const TZOR8RealDataGroupForShow& AShow) {
    // The meter's Unix timestamp is converted to CSV time so live and file samples print their
    // time the same way.
    pShowSampleTimeNo(ASampleIndex, TimeText(UnixTimeToCsvTime(ATimeStamp)));
    pShowAT(AShow);
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
        if (AShow.ShowData[c].IsValid)
            FChannelDigitComponent[c]->pShowZOR8RealData(AShow.ShowData[c]);
}

// A channel or an ambient temperature missing from this sample keeps the one taken before, as
// when each sample was drawn.
void TFrameZOR8RunDataDigit::pTakeNewest(const TZOR8SendRealData& AData,
                                         const TZOR8RealDataGroupForShow& AShow) {
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
        if (AShow.ShowData[c].IsValid) FNewest.ShowData[c] = AShow.ShowData[c];
    if (AShow.ATIsValid) {
        FNewest.ATIsValid = true;
        FNewest.ATValue = AShow.ATValue;
        FNewest.ATUnitClass = AShow.ATUnitClass;
    }
    // The last sample taken sets the index and time; for example, index 41 gives FNewestSampleNo
    // 42.
    FNewestIndex = AData.GroupData.SampleIndex;
    FNewestTime = AData.GroupData.TimeStamp;
    FNewestSampleNo = int64_t(FNewestIndex) + 1;
    FNewestPending = true;
}

void TFrameZOR8RunDataDigit::pForgetNewest() {
    // FNewestIndex and FNewestTime stay as they are, but with nothing pending pShowNewSamples
    // draws nothing.
    FNewest = TZOR8RealDataGroupForShow();
    FNewestSampleNo = 0;
    FNewestPending = false;
}

void TFrameZOR8RunDataDigit::pHandleZOR8RealData(const TZOR8SendRealData& AData,
                                                 const TZOR8RealDataGroupForShow& AShow) {
    // Live samples are always taken, whatever number is already shown.
    pTakeNewest(AData, AShow);
}

void TFrameZOR8RunDataDigit::pHandleZOR8BufData(const TZOR8SendRealData& AData,
                                                const TZOR8RealDataGroupForShow& AShow) {
    const uint32_t index = AData.GroupData.SampleIndex;
    // With 42 shown, index 41 is dropped (42 > 41) and index 42 is kept (42 > 42 is false), so
    // only a sample numbered above both the shown and the pending number is taken.
    if (std::max(FShownSampleNo, FNewestSampleNo) > int64_t(index)) return;
    pTakeNewest(AData, AShow);
}

void TFrameZOR8RunDataDigit::pShowNewSamples() {
    if (!FNewestPending) return;
    // The flag is cleared first, so a later call draws again only after a new sample is taken.
    FNewestPending = false;
    pFormatShowTexts(FNewest);
    pShowSample(FNewestIndex, FNewestTime, FNewest);
    // Only the values are reset; FNewestSampleNo keeps filtering older buffered samples.
    FNewest = TZOR8RealDataGroupForShow();
}

void TFrameZOR8RunDataDigit::pShowFileStore(const TZOR8CSVFileHead& AHead,
                                            const TFillProgress& /*AProgress*/) {
    pShowFileBaseData(AHead);
    const TZOR8csvRunDataMap* rows = AHead.csvData.get();
    // With no rows, only the head is shown and browsing stays disabled.
    if (!rows || rows->Size() == 0) return;
    // The first row is shown; the others are browsed by key.
    const TZOR8csvRunData first = *rows->begin();
    TZOR8RealDataGroupForShow show;
    QDateTime time;
    if (fMakeRealDataGroupForShow(AHead, first, 0, time, show)) {
        // The end is one past the last key, computed in 64 bits. If the row cannot be built, the
        // range is not set and browsing stays disabled.
        pSetNewPtr(rows->FirstKey(), static_cast<int64_t>(rows->LastKey()) + 1);
        pShowFileData(first.SampleIndex, show, time);
    }
}

// Keys 10 to 19 give FBeginPtr 10, FEndPtr 20 and a slider range of 10 to 19. An empty range
// stores the bounds but leaves the slider and buttons as they were.
void TFrameZOR8RunDataDigit::pSetNewPtr(int64_t ABegin, int64_t AEnd) {
    FBeginPtr = ABegin;
    FEndPtr = AEnd;
    if (AEnd > ABegin) {
        const QSignalBlocker block(TrackBarDetail);
        TrackBarDetail->setRange(ToSliderValue(ABegin), ToSliderValue(AEnd - 1));
        pSetBrowseEnabled(true);
    }
}

void TFrameZOR8RunDataDigit::pSetCurrentPtr(int64_t AKey) {
    // A key outside the range disables browsing and leaves FCurrentPtr unchanged.
    if (AKey < FBeginPtr || AKey >= FEndPtr) {
        pSetBrowseEnabled(false);
        return;
    }
    FCurrentPtr = AKey;
    {
        const QSignalBlocker block(TrackBarDetail);
        TrackBarDetail->setValue(ToSliderValue(AKey));
    }
    pSetSampleNo(AKey + 1);
    // Next is off at the last key and Previous at the first, so each end needs no special case
    // when clicked.
    BtnDetailNext->setEnabled(AKey != FEndPtr - 1);
    BtnDetailPrevious->setEnabled(AKey != FBeginPtr);
}

void TFrameZOR8RunDataDigit::pShowFileData(int64_t AKey, const TZOR8RealDataGroupForShow& AShow,
                                           const QDateTime& ATime) {
    // The time is set before pSetCurrentPtr, so it changes even when the key is out of range.
    const QString timeText = TimeText(DateTimeToCsvTime(ATime));
    PanelSampleTime->setText(timeText);
    pSetCurrentPtr(AKey);
    pShowSampleTimeNo(AKey, timeText);
    pShowAT(AShow);
    // A channel that is invalid in this row keeps the value shown before.
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
        if (AShow.ShowData[c].IsValid)
            FChannelDigitComponent[c]->pShowZOR8RealData(AShow.ShowData[c]);
}

void TFrameZOR8RunDataDigit::pShowFileKey(int64_t AKey) {
    // Rows are keyed by 32-bit numbers, so keys outside 0 to UINT32_MAX are ignored. A missing row
    // or a failed build leaves the display unchanged.
    if (!FZOR8FileData.csvData || AKey < 0 || AKey > int64_t(UINT32_MAX)) return;
    const std::optional<TZOR8csvRunData> row = FZOR8FileData.csvData->Find(uint32_t(AKey));
    if (!row) return;
    QDateTime time;
    TZOR8RealDataGroupForShow show;
    if (fMakeRealDataGroupForShow(FZOR8FileData, *row, int(AKey), time, show))
        pShowFileData(AKey, show, time);
}

// For keys {3, 5, 9} and AKey 5: forward takes the lower bound of 6, which is position 2, giving
// 9; backward takes the lower bound of 5, which is position 1, and steps back to position 0,
// giving 3. Gaps between keys are skipped, and a neighbour outside FBeginPtr to FEndPtr - 1 counts
// as none.
bool TFrameZOR8RunDataDigit::fNeighbourKey(int64_t AKey, int ADirection, int64_t& AFound) const {
    if (!FZOR8FileData.csvData) return false;
    const TZOR8csvRunDataMap& rows = *FZOR8FileData.csvData;
    // Position of the first row whose index is not below AKey (keys beyond 32 bits: the end).
    const auto lowerBound = [&rows](int64_t AKey) {
        // Keys are unsigned, so any AKey of 0 or below starts at the first row.
        if (AKey <= 0) return size_t(0);
        return AKey > int64_t(UINT32_MAX) ? rows.Size() : rows.fLowerBound(uint32_t(AKey));
    };
    if (ADirection > 0) {
        const size_t p = lowerBound(AKey + 1);
        if (p >= rows.Size() || int64_t(rows.KeyAt(p)) >= FEndPtr) return false;
        AFound = rows.KeyAt(p);
        return true;
    }
    const size_t p = lowerBound(AKey);
    if (p == 0) return false;
    if (int64_t(rows.KeyAt(p - 1)) < FBeginPtr) return false;
    AFound = rows.KeyAt(p - 1);
    return true;
}

void TFrameZOR8RunDataDigit::BtnDetailPreviousClick() {
    int64_t key = 0;
    // There is nothing before the first key, so no lookup is made there.
    if (FCurrentPtr > FBeginPtr && fNeighbourKey(FCurrentPtr, -1, key)) pShowFileKey(key);
}

void TFrameZOR8RunDataDigit::BtnDetailNextClick() {
    int64_t key = 0;
    // The neighbour search itself checks that the found key is below FEndPtr.
    if (FCurrentPtr < FEndPtr && fNeighbourKey(FCurrentPtr, 1, key)) pShowFileKey(key);
}

void TFrameZOR8RunDataDigit::TrackBarDetailChange(int APosition) {
    // Positions outside the file's key range do not change the number.
    if (APosition >= FBeginPtr && APosition < FEndPtr) pSetSampleNo(int64_t(APosition) + 1);
}

void TFrameZOR8RunDataDigit::TrackBarDetailMouseUp() {
    const int p = TrackBarDetail->value();
    // The row is loaded only for a position inside the browsed key range.
    if (p >= FBeginPtr && p < FEndPtr) pShowFileKey(p);
}
