#pragma once
// The sample grid of the run-data frame: one row per sample with its number, time and, per
// channel, value, unit and overflow flag; sortable by any column; able to follow the newest row.
//
// The grid is a model over the data file's sample store: it keeps no texts and no values. A row
// is a sample index (runs of consecutive indices are kept as one run, so that a recording's rows
// cost nothing per row here) and its values are read from the store; only the cells on screen are
// formatted, by the units' formatter, when the table asks for them. Rows handed to the grid
// without a data file (own live rows) keep their validity bits and overflow flags.

#include <QAbstractTableModel>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "uAcqDef.h"
#include "uBaseDef.h"
#include "uCommonSensorFunc.h"
#include "uCsvDef.h"
#include "uMeterControl.h"
#include "uMeterRecordRead.h"
#include "uRunDataView.h"

class QCheckBox;
class QLabel;
class QTableView;
class QToolButton;

// The texts of one channel of a row.
struct TColStr {
    QString SensorStrValue;
    QString shortUnitName;
    QString FlagStrValue;
};

// The texts of one row.
struct TGridData {
    QString IndexStr;
    QString timeStr;
    std::array<TColStr, ZOR8_CHANNEL_NUM> ColStr;
};

// How the values of one channel are shown.
struct TGridChannelFormat {
    uint8_t Valid = 0;            // file rows: the channel is defined
    uint8_t SensorTypeID = 0;     // file rows: type 0 shows "-"
    uint8_t UnitClass = 0;        // unit class of the stored values
    TZOR8ChannelLimitData Limit;  // file rows: flags by the file's limits
};

class TZOR8GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TZOR8GridModel(QObject* AParent = nullptr);

    // ---- Columns ----
    void pSetColumns(const QStringList& ACaptions);
    const QStringList& Captions() const { return FCaptions; }

    // ---- Row sources ----
    // Rows and formats of a data file (the head's rows are shared, not copied).
    void pSetFileSource(const TZOR8CSVFileHead& AHead);
    // Formats of live rows: unit class per channel and the channel count.
    void pSetLiveFormat(int AChannelNumber,
                        const std::array<uint8_t, ZOR8_CHANNEL_NUM>& AUnitClass);
    // The data file being recorded: live rows read their values from its rows and are flagged by
    // its limits. Without one, live rows keep their own values and flags. nullptr rows: none.
    void pSetLiveFile(const TZOR8CSVFileHead* AHead);

    // ---- Rows ----
    void pClearRows();
    // Between begin and end rows are added without telling the view; the end resets it once.
    void pBeginBatch();
    void pEndBatch();
    // Returns the new row's position in the list.
    int pAppendFileRow(uint32_t ASampleIndex);
    int pAppendLiveRow(const TZOR8SendRealData& AData, const TZOR8RealDataGroupForShow& AShow);

    // Stable sort of the rows by a column (equal values keep the order in which rows came).
    void pSortRows(int AColumn, bool ADescending);

    // ---- Texts ----
    TGridData fRowTexts(int ARow) const;
    QString fCellText(int ARow, int AColumn) const;

    // QAbstractTableModel
    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;

    // Bytes held by the grid itself (the data file's samples not included).
    size_t fMemoryBytes() const;

private:
    // Where a row's values come from.
    enum TRowKind : uint8_t { rkFile = 0, rkLiveFile = 1, rkLiveOwn = 2 };
    // A row as the texts need it. Flags (own live rows only): a validity bit per channel (bits
    // 0..7) and the overflow flags (3 bits per channel from bit 8).
    struct TRowRef {
        uint32_t SampleIndex;
        TRowKind Kind;
        uint32_t Flags;
    };

    // Rows FirstRow, FirstRow + 1, ... up to the next run are the samples FirstKey,
    // FirstKey + 1, ... of one kind.
    struct TRowRun {
        uint32_t FirstRow;
        uint32_t FirstKey;
        TRowKind Kind;
    };

    TRowRef fRowRef(size_t AStorageIndex) const;
    std::optional<TZOR8csvRunData> fFindRow(const TRowRef& ARef) const;
    size_t fStorageIndex(int ARow) const;
    void pChannelTexts(const TRowRef& ARef, const std::optional<TZOR8csvRunData>& ARowData,
                       int AChannel, TColStr& AText) const;
    int pAppend(uint32_t ASampleIndex, TRowKind AKind, uint32_t AFlags);

    QStringList FCaptions;
    std::vector<TRowRun> FRuns;
    size_t FRowCount = 0;
    // Flags of the own live rows, by row (only once there is one).
    std::vector<uint32_t> FOwnFlags;
    std::vector<uint32_t> FOrder;  // list position -> row; empty while in arrival order
    bool FInBatch = false;

    std::shared_ptr<const TZOR8csvRunDataMap> FFileRows;
    std::array<TGridChannelFormat, ZOR8_CHANNEL_NUM> FFileFormat{};
    int FFileChannelNumber = 0;

    std::shared_ptr<const TZOR8csvRunDataMap> FLiveRows;
    TZOR8ArrayChannelLimitData FLiveLimits{};
    std::shared_ptr<TZOR8csvRunDataMap> FOwnLiveRows;
    std::array<uint8_t, ZOR8_CHANNEL_NUM> FLiveUnitClass{};
    int FLiveChannelNumber = 0;
};

class TFrameZOR8RunDataGrid : public QWidget, public IRunDataView {
    Q_OBJECT
public:
    explicit TFrameZOR8RunDataGrid(QWidget* AParent = nullptr);

    // ---- Components ----
    QCheckBox* cbAutoScroll = nullptr;
    QWidget* PanelSort = nullptr;
    QLabel* LabelSortTitle = nullptr;
    QLabel* PanelSortField = nullptr;
    QToolButton* spSortImage = nullptr;
    QTableView* ListViewRealData = nullptr;
    TZOR8GridModel* Model = nullptr;

    // ---- Operations of the run-data frame ----
    void pInit() override;
    void SetOnShowDebugMsg(TShowMsgEvent AHandler) override {
        FOnShowDebugMsg = std::move(AHandler);
    }
    // Where the grid reads the page's meter record (given once, by the run-data frame that owns
    // the grid).
    void SetMeterRecord(TMeterRecordRead ARead) override { FRecord = std::move(ARead); }
    // The record changed: columns for its channels.
    void pSetMeterControl() override;
    void pReplaceForm() override;
    void pShowFileBaseData(const TZOR8CSVFileHead& AHead);
    void pClearRunData() override;
    void pBeginUpdate();
    // One file row (only the display's SampleIndex is used: the values come from the head's rows).
    void pAddZOR8FileGrid(const TZOR8CSVFileHead& AHead, const TZOR8RealDataGroupForShow& AShow);
    void pAddZOR8FileGrid(const TZOR8CSVFileHead& AHead, const TZOR8csvRunData& ARow);
    // Every row of the file in ascending sample index (between pBeginUpdate and pEndUpdate).
    void pAddZOR8FileRows(const TZOR8CSVFileHead& AHead);
    void pEndUpdate();
    void pHandleZOR8RealData(const TZOR8SendRealData& AData,
                             const TZOR8RealDataGroupForShow& AShow) override;
    void pHandleZOR8BufData(const TZOR8SendRealData& AData,
                            const TZOR8RealDataGroupForShow& AShow) override;
    // With automatic scrolling, the newest row is brought into sight (and selected after a
    // read-back).
    void pShowNewSamples() override;
    // Live rows read their values from this data file's rows (the file being recorded), instead
    // of keeping copies.
    void pSetLiveFile(const TZOR8CSVFileHead& AHead);
    void pShowLiveStore(const TZOR8CSVFileHead& AHead) override { pSetLiveFile(AHead); }
    // The file's head and every row, sorted as the user chose.
    void pShowFileStore(const TZOR8CSVFileHead& AHead, const TFillProgress& AProgress) override;
    void pSort();
    // The rows read back are sorted in with the rest.
    void pReadBackEnded() override { pSort(); }
    void pExit() override;

    void ListViewRealDataColumnClick(int AColumn);

    // ---- State ----
    int FSortColumeIndex = 0;
    int FSortType = 0;        // 0 not sorted, 1 ascending, 2 descending
    int FDataSourceType = 0;  // columns of 0 the meter, 1 the file shown
    int FGridDataMaxIndex = 0;
    uint8_t FChannelNumber = 0;
    TZOR8CSVFileHead FFileData;
    // Image of spSortImage: 0 ascending, 1 descending.
    int SortImageIndex() const { return FSortImageIndex; }
    const TMeterControl& MeterControl() const { return FRecord(); }

private:
    void pCreateMeterColumns();
    void pCreateFileColumns();
    void pCreateColumns(int AChannelNumber, const TZOR8ArrayChannelRunConfigData& ADefs);
    void pShowSortPanel();
    void pUpdateLiveFormat();
    void pRequestScroll(bool ASelectNewest);

    TMeterRecordRead FRecord = fNoMeterRecord;
    TShowMsgEvent FOnShowDebugMsg;
    int FSortImageIndex = 0;
    bool FScrollPending = false;
    bool FSelectNewest = false;
};
