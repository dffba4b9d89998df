/*
 * Implements the two table models over plain row vectors. The model-library model formats limits,
 * type names and relation sensors as data() is asked for them. The parameter-set model appends,
 * replaces and removes rows by index and sends Qt's matching notifications. Both answer the
 * display role per column and a user role that carries the row's key: the model ID or the set ID.
 * Other roles, rows past the end and child indexes get an empty variant. Headers come from a list
 * the page sets, and a section past its end shows an empty string.
 */
#include "uSensorTableModels.h"

#include "uEditNumber.h"
#include "uMeterText.h"

namespace {

// Decimal places used when formatting the limits and the calibration parameters for display.
constexpr int kLimitDecimals = 5;
constexpr int kParamDecimals = 10;

// Only models of these types, none included, are named in the relation-sensor column. A matching
// ID of any other type shows empty.
bool IsRelationSensorType(uint8_t AType) {
    return AType == sensortype::None || AType == sensortype::Temperature ||
           AType == sensortype::ThermalResistor;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Model library

TSensorModelLibTableModel::TSensorModelLibTableModel(QObject* AParent)
    : QAbstractTableModel(AParent) {}

void TSensorModelLibTableModel::SetSensorTypeNames(std::function<QString(uint8_t)> AFunc) {
    FTypeName = std::move(AFunc);
    // A new name function changes the text of every row, so the whole table is reported changed.
    // An empty table has no valid index range to report.
    if (!FRows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColCount - 1));
}

void TSensorModelLibTableModel::SetRangeNames(const QMap<int, QString>& ANames) {
    // Emits nothing, so views already shown keep their old range text until they read the data
    // again.
    FRangeNames = ANames;
}

void TSensorModelLibTableModel::SetHeaders(const QStringList& AHeaders) {
    FHeaders = AHeaders;
    emit headerDataChanged(Qt::Horizontal, 0, ColCount - 1);
}

void TSensorModelLibTableModel::SetRows(std::vector<TSensorModelLibData> ARows) {
    // A reset replaces all rows at once, and attached views re-read everything.
    beginResetModel();
    FRows = std::move(ARows);
    endResetModel();
}

// A linear scan that returns the first row with that ID, so a later row with the same ID is never
// found.
int TSensorModelLibTableModel::fFindRow(uint16_t AModelID) const {
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].ModelID == AModelID) return static_cast<int>(i);
    return -1;
}

// The upper limit comes first: 100 and -20 read as the two formatted numbers joined by " ~ ".
QString TSensorModelLibTableModel::fLimitText(float AUpper, float ALower) {
    return fFormatEditNumber(AUpper, kLimitDecimals) + QStringLiteral(" ~ ") +
           fFormatEditNumber(ALower, kLimitDecimals);
}

QString TSensorModelLibTableModel::fRelationSensorName(uint16_t AModelID) const {
    for (const TSensorModelLibData& m : FRows)
        if (m.ModelID == AModelID && IsRelationSensorType(m.SensorTypeID))
            return MeterTextToString(m.ModelName);
    return QString();
}

int TSensorModelLibTableModel::rowCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSensorModelLibTableModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : ColCount;
}

QVariant TSensorModelLibTableModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid() || AIndex.row() >= rowCount()) return {};
    const TSensorModelLibData m = FRows[static_cast<size_t>(AIndex.row())];
    // The ID role is answered before the display-role check, so it works under every column.
    if (ARole == ModelIDRole) return int(m.ModelID);
    if (ARole != Qt::DisplayRole) return {};
    // The relation columns are blank for a model whose relation type is none, whatever its
    // relation fields hold.
    const bool related = m.RelationType != relationtype::None;
    switch (AIndex.column()) {
        case ColModelID:
            return int(m.ModelID);
        case ColModelName:
            return MeterTextToString(m.ModelName);
        case ColSensorType:
            // Without a name function the raw type number is shown, such as "3".
            return FTypeName ? FTypeName(m.SensorTypeID) : QString::number(m.SensorTypeID);
        case ColSensorLimit:
            return fLimitText(m.UpperLimitValue, m.LowerLimitValue);
        case ColRelationSensorType:
            if (!related) return QString();
            return FTypeName ? FTypeName(m.RelationSensorTypeID)
                             : QString::number(m.RelationSensorTypeID);
        case ColRelationSensor:
            return related ? fRelationSensorName(m.RelationSensorID) : QString();
        case ColRSensorLimit:
            return related ? fLimitText(m.RUpperLimitValue, m.RLowerLimitValue) : QString();
        case ColMaxRange:
            // A range code missing from the map shows an empty text.
            return FRangeNames.value(m.DefaultRangeID);
        default:
            return {};
    }
}

QVariant TSensorModelLibTableModel::headerData(int ASection, Qt::Orientation AOrientation,
                                               int ARole) const {
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
    return ASection < FHeaders.size() ? FHeaders.at(ASection) : QString();
}

// ---------------------------------------------------------------------------------------------
// Parameter sets

TSensorCalParamTableModel::TSensorCalParamTableModel(QObject* AParent)
    : QAbstractTableModel(AParent) {}

void TSensorCalParamTableModel::SetModelNames(const QMap<int, QString>& ANames) {
    FModelNames = ANames;
}

void TSensorCalParamTableModel::SetHeaders(const QStringList& AHeaders) {
    FHeaders = AHeaders;
    emit headerDataChanged(Qt::Horizontal, 0, ColCount - 1);
}

void TSensorCalParamTableModel::SetRows(std::vector<TSetSensorCalParam> ARows) {
    beginResetModel();
    FRows = std::move(ARows);
    endResetModel();
}

int TSensorCalParamTableModel::fFindRow(const QString& AID) const {
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].ID == AID) return static_cast<int>(i);
    return -1;
}

void TSensorCalParamTableModel::pAppend(const TSetSensorCalParam& ARow) {
    const int at = rowCount();
    // beginInsertRows runs before push_back and endInsertRows after it, so attached views add one
    // row at the end.
    beginInsertRows(QModelIndex(), at, at);
    FRows.push_back(ARow);
    endInsertRows();
}

void TSensorCalParamTableModel::pReplace(int ARow, const TSetSensorCalParam& AData) {
    // An out-of-range row is ignored, with no signal.
    if (ARow < 0 || ARow >= rowCount()) return;
    FRows[static_cast<size_t>(ARow)] = AData;
    emit dataChanged(index(ARow, 0), index(ARow, ColCount - 1));
}

void TSensorCalParamTableModel::pRemove(int ARow) {
    if (ARow < 0 || ARow >= rowCount()) return;
    beginRemoveRows(QModelIndex(), ARow, ARow);
    FRows.erase(FRows.begin() + ARow);
    endRemoveRows();
}

int TSensorCalParamTableModel::rowCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSensorCalParamTableModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : ColCount;
}

QVariant TSensorCalParamTableModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid() || AIndex.row() >= rowCount()) return {};
    const TSetSensorCalParam& r = FRows[static_cast<size_t>(AIndex.row())];
    // The row ID is answered for any column, before the display-role check.
    if (ARole == RowIDRole) return r.ID;
    if (ARole != Qt::DisplayRole) return {};
    const int col = AIndex.column();
    if (col == ColSensorSN) return MeterTextToString(r.theData.ParamName);
    if (col == ColSensorModelName) {
        // A set of a model the list does not name (one another program made) shows its ID.
        const int id = r.theData.SensorModelID;
        return FModelNames.value(id, QString::number(id));
    }
    if (col == ColID) return r.ID;
    // Columns from ColParamA up to ColID map to parameter indexes 0 to
    // SENSOR_CAL_PARAM_VALUE_NUM-1. Column ColParamA+2 shows index 2, formatted with 10 decimals.
    if (col >= ColParamA && col < ColID) {
        return fFormatEditNumber(fCalParamShown(r.theData, static_cast<size_t>(col - ColParamA)),
                                 kParamDecimals);
    }
    return {};
}

QVariant TSensorCalParamTableModel::headerData(int ASection, Qt::Orientation AOrientation,
                                               int ARole) const {
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
    return ASection < FHeaders.size() ? FHeaders.at(ASection) : QString();
}
