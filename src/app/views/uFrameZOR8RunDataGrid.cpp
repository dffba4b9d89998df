/*
 * Shows recorded or live samples in a table, one row per sample, with columns for the index, the
 * time and then three per channel. TZOR8GridModel does not store values. It keeps runs of
 * consecutive sample indices, each tagged with the map its values come from: the file's rows, the
 * recording file's rows, or its own live map. It also keeps per-row flags for own live rows and an
 * optional display order, and it formats a cell only when the view asks for it.
 * TFrameZOR8RunDataGrid builds the widgets and sets captions from the meter or the file. It feeds
 * rows one at a time or inside a begin/end batch, turns header clicks into model sorts, and defers
 * scrolling until pShowNewSamples.
 */
#include "uFrameZOR8RunDataGrid.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <numeric>

#include "uAppDataDef.h"
#include "uPublic.h"

// ---------------------------------------------------------------------------------------------
// TZOR8GridModel

namespace {

// Overflow flags begin above the eight validity bits, and each channel takes three bits, so
// channel 2's flag occupies bits 14..16.
constexpr int kOverflowShift = 8;

// The tag is capped at 7 so it fits its three bits; for example, channel 1 with tag 9 stores 7 <<
// 11.
uint32_t OverflowBits(int AChannel, uint16_t ATag) {
    return uint32_t(std::min<uint16_t>(ATag, 7)) << (kOverflowShift + 3 * AChannel);
}

uint16_t OverflowOf(uint32_t AFlags, int AChannel) {
    return uint16_t((AFlags >> (kOverflowShift + 3 * AChannel)) & 7u);
}

// Columns 0 and 1 hold the index and the time; from column 2 each channel takes value, unit and
// flag in turn, so the value columns are 2, 5, 8 and so on.
bool IsValueColumn(int AColumn) {
    return AColumn >= 2 && (AColumn - 2) % 3 == 0;
}

// A value text as a number; a text that is not one ("-", "Over", empty) counts as 0.
double SortNumber(const QString& AText) {
    // The locale's decimal separator is turned into '.' before parsing, so with ',' as separator
    // "3,25" gives 3.25.
    QString t = AText;
    const QChar sep = fGetDecimalSeparator();
    if (sep != QLatin1Char('.')) t.replace(sep, QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

}  // namespace

TZOR8GridModel::TZOR8GridModel(QObject* AParent)
    : QAbstractTableModel(AParent), FOwnLiveRows(std::make_shared<TZOR8csvRunDataMap>()) {}

// With the same column count only header and data change signals go out, which keeps rows and
// selection; a different count needs a full reset because columnCount changes.
void TZOR8GridModel::pSetColumns(const QStringList& ACaptions) {
    if (FInBatch) {  // the end of the batch resets the view
        FCaptions = ACaptions;
        return;
    }
    if (ACaptions.size() == FCaptions.size()) {
        FCaptions = ACaptions;
        if (!FCaptions.isEmpty()) emit headerDataChanged(Qt::Horizontal, 0, FCaptions.size() - 1);
        // Emitted only when rows exist, since index(rowCount() - 1, ...) would be invalid for an
        // empty table.
        if (FRowCount > 0 && !FCaptions.isEmpty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, FCaptions.size() - 1));
        return;
    }
    beginResetModel();
    FCaptions = ACaptions;
    endResetModel();
}

// The head's row map is shared, not copied. The channel count is clamped so per-channel arrays
// stay in range. Formats are taken for all channels, and pChannelTexts uses FFileChannelNumber to
// decide which of them show.
void TZOR8GridModel::pSetFileSource(const TZOR8CSVFileHead& AHead) {
    FFileRows = AHead.csvData;
    FFileChannelNumber = std::clamp<int>(AHead.ChannelNumber, 0, int(ZOR8_CHANNEL_NUM));
    for (size_t k = 0; k < ZOR8_CHANNEL_NUM; ++k) {
        TGridChannelFormat& f = FFileFormat[k];
        f.Valid = AHead.ChannelDef[k].DefIsValid;
        f.SensorTypeID = AHead.ChannelDef[k].SensorTypeID;
        f.Limit = AHead.ChannelLimitData[k];
        f.UnitClass = f.Limit.DestUnitClass;
    }
}

void TZOR8GridModel::pSetLiveFormat(int AChannelNumber,
                                    const std::array<uint8_t, ZOR8_CHANNEL_NUM>& AUnitClass) {
    FLiveChannelNumber = std::clamp(AChannelNumber, 0, int(ZOR8_CHANNEL_NUM));
    FLiveUnitClass = AUnitClass;
}

// Passing nullptr detaches the recording file but keeps the last limits; rows already appended
// keep their kind, and only later live rows use the new setting.
void TZOR8GridModel::pSetLiveFile(const TZOR8CSVFileHead* AHead) {
    FLiveRows = AHead ? AHead->csvData : nullptr;
    if (AHead) FLiveLimits = AHead->ChannelLimitData;
}

// Memory is released with shrink_to_fit, and the own live rows get a fresh map. Inside a batch the
// reset signals are left to pEndBatch.
void TZOR8GridModel::pClearRows() {
    if (!FInBatch) beginResetModel();
    FRuns.clear();
    FRuns.shrink_to_fit();
    FRowCount = 0;
    FOwnFlags.clear();
    FOwnFlags.shrink_to_fit();
    FOrder.clear();
    FOrder.shrink_to_fit();
    FOwnLiveRows = std::make_shared<TZOR8csvRunDataMap>();
    if (!FInBatch) endResetModel();
}

// Batches do not nest: a second begin is ignored, so a single pEndBatch ends everything.
void TZOR8GridModel::pBeginBatch() {
    if (FInBatch) return;
    beginResetModel();
    FInBatch = true;
}

void TZOR8GridModel::pEndBatch() {
    if (!FInBatch) return;
    FInBatch = false;
    endResetModel();
}

namespace {
// Room for one more element, growing by 1/16 rather than doubling (a recording's rows stay few
// bytes each).
template <class T>
void GrowForOne(std::vector<T>& AVector) {
    // Growth is at least 1024 elements, or 1/16 of the size beyond 16384 elements; for example,
    // size 32768 reserves 34816.
    if (AVector.size() == AVector.capacity())
        AVector.reserve(AVector.size() + std::max<size_t>(AVector.size() / 16, 1024));
}
}  // namespace

// The row at position FRowCount extends the last run only when the kind matches and the index
// continues it. For example, with run {FirstRow 10, FirstKey 500}, row 13 extends it only for
// sample 503. Returns -1 once the count reaches INT_MAX, because Qt rows are int.
int TZOR8GridModel::pAppend(uint32_t ASampleIndex, TRowKind AKind, uint32_t AFlags) {
    const size_t pos = FRowCount;
    if (pos >= size_t(INT_MAX)) return -1;
    if (!FInBatch) beginInsertRows(QModelIndex(), int(pos), int(pos));
    const bool extends =
        !FRuns.empty() && FRuns.back().Kind == AKind &&
        uint64_t(FRuns.back().FirstKey) + (pos - FRuns.back().FirstRow) == uint64_t(ASampleIndex);
    if (!extends) {
        GrowForOne(FRuns);
        FRuns.push_back({uint32_t(pos), ASampleIndex, AKind});
    }
    // FOwnFlags is indexed by storage position. At the first own live row it is padded with zeros
    // for earlier rows; from then on every row of any kind pushes an entry, keeping its size equal
    // to FRowCount.
    if (AKind == rkLiveOwn && FOwnFlags.size() < pos) FOwnFlags.resize(pos, 0);
    if (!FOwnFlags.empty() || AKind == rkLiveOwn) {
        GrowForOne(FOwnFlags);
        FOwnFlags.push_back(AFlags);
    }
    ++FRowCount;
    // While a sort order is active, new rows are added at the end of the displayed order and are
    // not sorted in.
    if (!FOrder.empty()) {
        GrowForOne(FOrder);
        FOrder.push_back(uint32_t(pos));
    }
    if (!FInBatch) endInsertRows();
    return int(pos);
}

int TZOR8GridModel::pAppendFileRow(uint32_t ASampleIndex) {
    return pAppend(ASampleIndex, rkFile, 0);
}

// With a recording file only the index is kept, and values are read from the file. Otherwise the
// values go into the own map and validity and overflow are packed into flags. For example, channel
// 0 valid with tag 2 and channel 1 valid with tag 0 give 0x203.
int TZOR8GridModel::pAppendLiveRow(const TZOR8SendRealData& AData,
                                   const TZOR8RealDataGroupForShow& AShow) {
    const uint32_t index = AData.GroupData.SampleIndex;
    if (FLiveRows) return pAppend(index, rkLiveFile, 0);
    uint32_t flags = 0;
    for (int k = 0; k < FLiveChannelNumber; ++k) {
        if (!AShow.ShowData[k].IsValid) continue;
        flags |= 1u << k;
        flags |= OverflowBits(k, AShow.ShowData[k].OverflowTag);
    }
    TZOR8csvRunData row;
    row.SampleIndex = index;
    row.AcquisitionTime = UnixTimeToCsvTime(AData.GroupData.TimeStamp);
    for (size_t k = 0; k < ZOR8_CHANNEL_NUM; ++k) {
        row.ZOR8RealData[k].IsValid = AShow.ShowData[k].IsValid ? 1 : 0;
        row.ZOR8RealData[k].Value = AShow.ShowData[k].fConvertValue;
    }
    // A repeated sample index replaces the stored values, so every row with that index shows the
    // newest ones.
    FOwnLiveRows->AddOrSetValue(row);
    return pAppend(index, rkLiveOwn, flags);
}

// upper_bound finds the first run starting after the position, and the run before it contains the
// position. This needs at least one run and a position below FRowCount. For example, with runs at
// rows 0 and 100 (FirstKey 5000), position 103 maps to sample 5003.
TZOR8GridModel::TRowRef TZOR8GridModel::fRowRef(size_t AStorageIndex) const {
    const auto run =
        std::upper_bound(FRuns.begin(), FRuns.end(), AStorageIndex,
                         [](size_t row, const TRowRun& r) { return row < r.FirstRow; }) -
        1;
    TRowRef r;
    r.SampleIndex = run->FirstKey + uint32_t(AStorageIndex - run->FirstRow);
    r.Kind = run->Kind;
    // Rows added before the first own live row have no flag entry and read as 0.
    r.Flags = AStorageIndex < FOwnFlags.size() ? FOwnFlags[AStorageIndex] : 0;
    return r;
}

std::optional<TZOR8csvRunData> TZOR8GridModel::fFindRow(const TRowRef& ARef) const {
    const TZOR8csvRunDataMap* rows = nullptr;
    switch (ARef.Kind) {
        case rkFile:
            rows = FFileRows.get();
            break;
        case rkLiveFile:
            rows = FLiveRows.get();
            break;
        case rkLiveOwn:
            rows = FOwnLiveRows.get();
            break;
    }
    // A missing map or sample gives nullopt, which leaves the time and channel cells empty.
    return rows ? rows->Find(ARef.SampleIndex) : std::nullopt;
}

size_t TZOR8GridModel::fStorageIndex(int ARow) const {
    // FOrder maps the displayed row to the storage position; when it is empty the two are the
    // same.
    return FOrder.empty() ? size_t(ARow) : size_t(FOrder[size_t(ARow)]);
}

void TZOR8GridModel::pChannelTexts(const TRowRef& ARef,
                                   const std::optional<TZOR8csvRunData>& ARowData, int AChannel,
                                   TColStr& AText) const {
    // Texts are reset first, because callers reuse one TColStr across rows.
    AText = TColStr();
    if (!ARowData) return;
    const float value = ARowData->ZOR8RealData[AChannel].Value;
    if (ARef.Kind == rkLiveFile) {
        // As the live sample was shown: the recording's unit and limits of the channel.
        if (AChannel >= FLiveChannelNumber || ARowData->ZOR8RealData[AChannel].IsValid == 0) return;
        const TZOR8ChannelLimitData& limit = FLiveLimits[AChannel];
        uint16_t overflow = 0, unitType = 0;
        QString text;
        if (fFormatChannelValue(limit.DestUnitClass, limit, text, overflow, unitType, value)) {
            AText.SensorStrValue = QStringLiteral("-");
        } else {
            AText.SensorStrValue = text;
            QString name;
            fGetUnitNameByTypeID(unitType, name, AText.shortUnitName);
        }
        AText.FlagStrValue = fGetOverFlowName(overflow);
        return;
    }
    if (ARef.Kind == rkLiveOwn) {
        // Own live rows take validity from the packed bit and format in the live unit class rather
        // than the file's limits.
        if (!(ARef.Flags & (1u << AChannel))) return;
        QString text;
        uint16_t unitType = 0;
        if (fFormatAutoUnitValue(FLiveUnitClass[AChannel], text, unitType, value)) {
            AText.SensorStrValue = QStringLiteral("-");
        } else {
            AText.SensorStrValue = text;
            QString name;
            fGetUnitNameByTypeID(unitType, name, AText.shortUnitName);
        }
        AText.FlagStrValue = fGetOverFlowName(OverflowOf(ARef.Flags, AChannel));
        return;
    }
    // File rows show only channels below the file's channel count whose definition is valid.
    if (AChannel >= FFileChannelNumber || FFileFormat[AChannel].Valid == 0) return;
    TZOR8RealDataForShow show;
    pMakeRealDataForShow(FFileFormat[AChannel].SensorTypeID, FFileFormat[AChannel].Limit, value,
                         show);
    AText.SensorStrValue = show.SensorStrValue;
    AText.shortUnitName = show.shortUnitName;
    AText.FlagStrValue = show.FlagStrValue;
}

TGridData TZOR8GridModel::fRowTexts(int ARow) const {
    TGridData d;
    if (ARow < 0 || ARow >= rowCount()) return d;
    const TRowRef ref = fRowRef(fStorageIndex(ARow));
    d.IndexStr = QString::number(ref.SampleIndex);
    const std::optional<TZOR8csvRunData> row = fFindRow(ref);
    if (row) d.timeStr = CsvTimeToStr(row->AcquisitionTime);
    for (size_t k = 0; k < ZOR8_CHANNEL_NUM; ++k) pChannelTexts(ref, row, int(k), d.ColStr[k]);
    return d;
}

QString TZOR8GridModel::fCellText(int ARow, int AColumn) const {
    if (ARow < 0 || ARow >= rowCount() || AColumn < 0) return QString();
    const TRowRef ref = fRowRef(fStorageIndex(ARow));
    if (AColumn == 0) return QString::number(ref.SampleIndex);
    const std::optional<TZOR8csvRunData> row = fFindRow(ref);
    if (AColumn == 1) return row ? CsvTimeToStr(row->AcquisitionTime) : QString();
    // For example, column 9 gives k = 7 / 3 = 2 and remainder 1, which is the unit of the third
    // channel.
    const int k = (AColumn - 2) / 3;
    // Columns beyond the channel array give an empty text.
    if (k >= int(ZOR8_CHANNEL_NUM)) return QString();
    TColStr t;
    pChannelTexts(ref, row, k, t);
    switch ((AColumn - 2) % 3) {
        case 0:
            return t.SensorStrValue;
        case 1:
            return t.shortUnitName;
        default:
            return t.FlagStrValue;
    }
}

int TZOR8GridModel::rowCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : int(FRowCount);
}

int TZOR8GridModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : int(FCaptions.size());
}

QVariant TZOR8GridModel::data(const QModelIndex& AIndex, int ARole) const {
    if (ARole != Qt::DisplayRole || !AIndex.isValid()) return QVariant();
    return fCellText(AIndex.row(), AIndex.column());
}

QVariant TZOR8GridModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (ARole != Qt::DisplayRole) return QVariant();
    if (AOrientation == Qt::Horizontal)
        return ASection >= 0 && ASection < FCaptions.size() ? FCaptions[ASection] : QVariant();
    // The vertical header shows the 1-based display position.
    return ASection + 1;
}

void TZOR8GridModel::pSortRows(int AColumn, bool ADescending) {
    // Keys are computed once per storage position and a permutation of positions is sorted. The
    // descending comparator swaps its arguments instead of negating, so equal keys still keep
    // arrival order.
    const size_t n = FRowCount;
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Compare by a key computed once per row; equal keys keep their arrival order.
    auto sortBy = [&](const auto& AKeys) {
        if (ADescending)
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t a, uint32_t b) { return AKeys[b] < AKeys[a]; });
        else
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t a, uint32_t b) { return AKeys[a] < AKeys[b]; });
    };
    if (AColumn == 0) {
        std::vector<uint32_t> keys(n);
        for (size_t i = 0; i < n; ++i) keys[i] = fRowRef(i).SampleIndex;
        sortBy(keys);
    } else if (AColumn == 1) {
        // "YYYY-MM-DD HH:NN:SS" orders as its seconds do; a row without a time shows "".
        std::vector<int64_t> keys(n);
        for (size_t i = 0; i < n; ++i) {
            const std::optional<TZOR8csvRunData> row = fFindRow(fRowRef(i));
            // Division rounds down for negatives too: 1500 gives 1 and -1500 gives -2, so samples
            // within the same second tie. Rows without data get INT64_MIN and come first when
            // ascending.
            keys[i] = row ? (row->AcquisitionTime >= 0 ? row->AcquisitionTime / 1000
                                                       : -((-row->AcquisitionTime + 999) / 1000))
                          : INT64_MIN;
        }
        sortBy(keys);
    } else if (IsValueColumn(AColumn) && (AColumn - 2) / 3 < int(ZOR8_CHANNEL_NUM)) {
        const int k = (AColumn - 2) / 3;
        std::vector<double> keys(n);
        TColStr t;
        for (size_t i = 0; i < n; ++i) {
            const TRowRef ref = fRowRef(i);
            pChannelTexts(ref, fFindRow(ref), k, t);
            // Non-numeric texts such as "-", "Over" or empty sort together with real zeros.
            keys[i] = SortNumber(t.SensorStrValue);
        }
        sortBy(keys);
    } else if (AColumn >= 2 && (AColumn - 2) / 3 < int(ZOR8_CHANNEL_NUM)) {
        // Unit and flag columns sort by QString's operator<, which compares character codes rather
        // than using the locale.
        const int k = (AColumn - 2) / 3;
        const bool unit = (AColumn - 2) % 3 == 1;
        std::vector<QString> keys(n);
        TColStr t;
        for (size_t i = 0; i < n; ++i) {
            const TRowRef ref = fRowRef(i);
            pChannelTexts(ref, fFindRow(ref), k, t);
            keys[i] = unit ? t.shortUnitName : t.FlagStrValue;
        }
        sortBy(keys);
    } else {
        // Any other column leaves the order untouched and sends no reset.
        return;
    }
    // An identity result is stored as an empty FOrder, so lookups and appends skip the
    // permutation.
    bool identity = true;
    for (size_t i = 0; i < n && identity; ++i) identity = order[i] == i;
    if (!FInBatch) beginResetModel();
    if (identity)
        FOrder.clear();
    else
        FOrder = std::move(order);
    if (!FInBatch) endResetModel();
}

size_t TZOR8GridModel::fMemoryBytes() const {
    // Counts reserved capacity rather than used size, so the figure includes GrowForOne's
    // headroom.
    return FRuns.capacity() * sizeof(TRowRun) + FOwnFlags.capacity() * sizeof(uint32_t) +
           FOrder.capacity() * sizeof(uint32_t);
}

// ---------------------------------------------------------------------------------------------
// TFrameZOR8RunDataGrid

TFrameZOR8RunDataGrid::TFrameZOR8RunDataGrid(QWidget* AParent) : QWidget(AParent) {
    // The sort panel stays hidden until a sort is chosen; spSortImage is disabled and only shows
    // the direction arrow.
    auto* top = new QWidget(this);
    cbAutoScroll = new QCheckBox(top);
    cbAutoScroll->setChecked(true);
    PanelSort = new QWidget(top);
    LabelSortTitle = new QLabel(PanelSort);
    LabelSortTitle->setTextFormat(Qt::PlainText);
    PanelSortField = new QLabel(PanelSort);
    PanelSortField->setTextFormat(Qt::PlainText);
    PanelSortField->setFrameShape(QFrame::StyledPanel);
    PanelSortField->setMinimumWidth(100);
    spSortImage = new QToolButton(PanelSort);
    spSortImage->setEnabled(false);
    spSortImage->setArrowType(Qt::UpArrow);
    {
        auto* l = new QHBoxLayout(PanelSort);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(LabelSortTitle);
        l->addWidget(PanelSortField);
        l->addWidget(spSortImage);
    }
    {
        auto* l = new QHBoxLayout(top);
        l->setContentsMargins(4, 2, 4, 2);
        l->addWidget(cbAutoScroll);
        l->addStretch(1);
        l->addWidget(PanelSort);
    }
    PanelSort->setVisible(false);

    Model = new TZOR8GridModel(this);
    ListViewRealData = new QTableView(this);
    ListViewRealData->setModel(Model);
    ListViewRealData->setFont(QFont(QStringLiteral("Arial")));
    ListViewRealData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewRealData->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewRealData->setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own sorting is off; header clicks reach ListViewRealDataColumnClick, which reorders
    // through the model.
    ListViewRealData->setSortingEnabled(false);
    ListViewRealData->setWordWrap(false);
    ListViewRealData->verticalHeader()->setVisible(false);
    ListViewRealData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height derived from the font, so the view does not measure each row.
    ListViewRealData->verticalHeader()->setDefaultSectionSize(
        ListViewRealData->fontMetrics().height() + 4);
    ListViewRealData->horizontalHeader()->setSectionsClickable(true);
    ListViewRealData->horizontalHeader()->setDefaultSectionSize(80);
    connect(ListViewRealData->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TFrameZOR8RunDataGrid::ListViewRealDataColumnClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(top);
    layout->addWidget(ListViewRealData, 1);
}

void TFrameZOR8RunDataGrid::pInit() {
    // Resets to unsorted, which hides the sort panel.
    FSortColumeIndex = 0;
    FSortType = 0;
    pShowSortPanel();
}

void TFrameZOR8RunDataGrid::pCreateColumns(int AChannelNumber,
                                           const TZOR8ArrayChannelRunConfigData& ADefs) {
    const TComponentTitleName& t = gComponentTitleName;
    // The clamped count is kept because pUpdateLiveFormat passes it to the model as the live
    // channel count. For example, 2 channels give 2 + 2 * 3 = 8 captions.
    FChannelNumber = uint8_t(std::clamp(AChannelNumber, 0, int(ZOR8_CHANNEL_NUM)));
    QStringList captions{t.lvSampleIndex, t.lvTime};
    for (int k = 0; k < FChannelNumber; ++k) {
        const QString no = QString::number(k + 1);
        captions << fGetSensorTypeShortName(gSystemRunData.LanguageID, ADefs[k].SensorTypeID) + no
                 << t.lvSensorUnitName + no << t.lvOverflowTag + no;
    }
    Model->pSetColumns(captions);
    // Called after the captions because the channel count may have changed.
    pUpdateLiveFormat();
}

void TFrameZOR8RunDataGrid::pCreateMeterColumns() {
    const TMeterControl& mc = MeterControl();
    pCreateColumns(mc.MeterOriginalInfo.ChannelNumber, fChannelsInUse(mc));
}

void TFrameZOR8RunDataGrid::pCreateFileColumns() {
    pCreateColumns(std::clamp<int>(FFileData.ChannelNumber, 0, int(ZOR8_CHANNEL_NUM)),
                   FFileData.ChannelDef);
}

void TFrameZOR8RunDataGrid::pUpdateLiveFormat() {
    std::array<uint8_t, ZOR8_CHANNEL_NUM> classes{};
    const TMeterControl& mc = MeterControl();
    for (size_t k = 0; k < ZOR8_CHANNEL_NUM; ++k) {
        const uint8_t type = mc.ZOR8ArrayChannelRunConfigData[k].SensorTypeID;
        // Starts from the sensor type's default and then passes the class by reference to
        // fGetSensorTypeDefaultUnitClass together with the meter's summary data. All channels are
        // filled, but the model reads only those below its live channel count.
        uint8_t unitClass = fGetDefaultUnitClassBySensorType(type);
        fGetSensorTypeDefaultUnitClass(mc.SensorTypeSumData, type, unitClass);
        classes[k] = unitClass;
    }
    Model->pSetLiveFormat(FChannelNumber, classes);
}

void TFrameZOR8RunDataGrid::pSetMeterControl() {
    FDataSourceType = 0;
    pCreateMeterColumns();
}

void TFrameZOR8RunDataGrid::pReplaceForm() {
    // Re-applies the translated texts and rebuilds the captions for the current source: the file
    // when FDataSourceType is 1, otherwise the meter.
    cbAutoScroll->setText(gComponentTitleName.cAutoScroll);
    // Named like the data grid tab of the run-data views ("Data").
    ListViewRealData->setAccessibleName(gComponentTitleName.VEX_RData_TabName_Grid);
    LabelSortTitle->setText(gComponentTitleName.lvSortTitle);
    if (FDataSourceType == 1)
        pCreateFileColumns();
    else
        pCreateMeterColumns();
    pShowSortPanel();
}

void TFrameZOR8RunDataGrid::pShowFileBaseData(const TZOR8CSVFileHead& AHead) {
    // The model shares the copy's row map, so the rows stay alive as long as FFileData holds them.
    FFileData = AHead;
    FDataSourceType = 1;
    pCreateFileColumns();
    Model->pSetFileSource(FFileData);
}

void TFrameZOR8RunDataGrid::pClearRunData() {
    // Any open batch is closed first so the model's begin and end reset signals stay paired.
    Model->pEndBatch();
    Model->pClearRows();
    Model->pSetLiveFile(nullptr);
    FSortColumeIndex = 0;
    FSortType = 0;
    pShowSortPanel();
    FGridDataMaxIndex = 0;
    FScrollPending = false;
    FSelectNewest = false;
}

void TFrameZOR8RunDataGrid::pBeginUpdate() {
    Model->pBeginBatch();
    // The clear happens inside the batch, so the view sees a single reset at pEndUpdate.
    Model->pClearRows();
    FGridDataMaxIndex = 0;
}

void TFrameZOR8RunDataGrid::pAddZOR8FileGrid(const TZOR8CSVFileHead& AHead,
                                             const TZOR8RealDataGroupForShow& AShow) {
    // The file source is set up again when the head holds a different row map or the grid
    // currently shows the meter.
    if (AHead.csvData != FFileData.csvData || FDataSourceType != 1) pShowFileBaseData(AHead);
    // FGridDataMaxIndex counts only rows the model accepted.
    if (Model->pAppendFileRow(AShow.SampleIndex) >= 0) ++FGridDataMaxIndex;
}

void TFrameZOR8RunDataGrid::pAddZOR8FileGrid(const TZOR8CSVFileHead& AHead,
                                             const TZOR8csvRunData& ARow) {
    if (AHead.csvData != FFileData.csvData || FDataSourceType != 1) pShowFileBaseData(AHead);
    if (Model->pAppendFileRow(ARow.SampleIndex) >= 0) ++FGridDataMaxIndex;
}

void TFrameZOR8RunDataGrid::pAddZOR8FileRows(const TZOR8CSVFileHead& AHead) {
    if (AHead.csvData != FFileData.csvData || FDataSourceType != 1) pShowFileBaseData(AHead);
    // A head without rows still sets the columns but adds no rows.
    if (!AHead.csvData) return;
    for (const TZOR8csvRunData& row : *AHead.csvData)
        if (Model->pAppendFileRow(row.SampleIndex) >= 0) ++FGridDataMaxIndex;
}

void TFrameZOR8RunDataGrid::pEndUpdate() {
    Model->pEndBatch();
}

void TFrameZOR8RunDataGrid::pSetLiveFile(const TZOR8CSVFileHead& AHead) {
    Model->pSetLiveFile(&AHead);
}

void TFrameZOR8RunDataGrid::pHandleZOR8RealData(const TZOR8SendRealData& AData,
                                                const TZOR8RealDataGroupForShow& AShow) {
    // Scrolling is only requested here, so many samples between two pShowNewSamples calls cause a
    // single scroll.
    if (Model->pAppendLiveRow(AData, AShow) < 0) return;
    ++FGridDataMaxIndex;
    if (cbAutoScroll->isChecked()) pRequestScroll(false);
}

void TFrameZOR8RunDataGrid::pHandleZOR8BufData(const TZOR8SendRealData& AData,
                                               const TZOR8RealDataGroupForShow& AShow) {
    if (Model->pAppendLiveRow(AData, AShow) < 0) return;
    ++FGridDataMaxIndex;
    if (cbAutoScroll->isChecked()) pRequestScroll(true);
}

void TFrameZOR8RunDataGrid::pRequestScroll(bool ASelectNewest) {
    // A select request stays set until the next pShowNewSamples, even if plain scroll requests
    // follow.
    FSelectNewest = FSelectNewest || ASelectNewest;
    FScrollPending = true;
}

void TFrameZOR8RunDataGrid::pShowNewSamples() {
    if (!FScrollPending) return;
    FScrollPending = false;
    // The last displayed row is the newest appended one, because appends go to the end of any sort
    // order.
    const int last = Model->rowCount() - 1;
    if (last < 0) return;
    const QModelIndex index = Model->index(last, 0);
    if (FSelectNewest) {
        ListViewRealData->setCurrentIndex(index);
        ListViewRealData->selectRow(last);
        ListViewRealData->scrollTo(index);
    } else {
        ListViewRealData->scrollToBottom();
    }
    FSelectNewest = false;
}

void TFrameZOR8RunDataGrid::pShowSortPanel() {
    if (FSortType == 0) {
        PanelSort->setVisible(false);
        return;
    }
    PanelSort->setVisible(true);
    // A column outside the captions leaves the earlier caption and arrow as they were.
    if (FSortColumeIndex >= 0 && FSortColumeIndex < Model->columnCount()) {
        PanelSortField->setText(Model->Captions().at(FSortColumeIndex));
        FSortImageIndex = FSortType == 1 ? 0 : 1;
        spSortImage->setArrowType(FSortImageIndex == 0 ? Qt::UpArrow : Qt::DownArrow);
    }
}

void TFrameZOR8RunDataGrid::pShowFileStore(const TZOR8CSVFileHead& AHead,
                                           const TFillProgress& /*AProgress*/) {
    pShowFileBaseData(AHead);
    // Only the rows on screen are formatted, straight from the file's rows.
    pBeginUpdate();
    pAddZOR8FileRows(AHead);
    pEndUpdate();
    pSort();
}

void TFrameZOR8RunDataGrid::pSort() {
    // Always sorts ascending by sample index, whatever column was chosen before.
    FSortColumeIndex = 0;
    FSortType = 1;
    pShowSortPanel();
    Model->pSortRows(0, false);
}

void TFrameZOR8RunDataGrid::ListViewRealDataColumnClick(int AColumn) {
    // A new column starts ascending, and clicking the same column again toggles between ascending
    // and descending.
    if (AColumn != FSortColumeIndex) {
        FSortColumeIndex = AColumn;
        FSortType = 1;
    } else {
        FSortType = FSortType == 1 ? 2 : 1;
    }
    pShowSortPanel();
    Model->pSortRows(AColumn, FSortType == 2);
}

void TFrameZOR8RunDataGrid::pExit() {
    // Leaving clears rows, sort state and pending scrolls the same way pClearRunData does.
    pClearRunData();
}
