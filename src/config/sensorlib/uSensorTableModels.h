#pragma once
// Table models of the sensor-library editors. Each wraps the domain rows themselves (library
// models, parameter sets) in table order and resolves the lookups that the grids show (sensor
// type, relation sensor, range and model names); saving walks the rows in order.

#include <QAbstractTableModel>
#include <QMap>
#include <QString>
#include <functional>
#include <vector>

#include "uSensorLibDef.h"
#include "uSensorLibEdit.h"

// The model library: one row per model.
class TSensorModelLibTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        ColModelID = 0,  // hidden in the grid
        ColModelName,
        ColSensorType,
        ColSensorLimit,
        ColRelationSensorType,
        ColRelationSensor,
        ColRSensorLimit,
        ColMaxRange,  // name of DefaultRangeID; hidden in the grid
        ColCount
    };
    // The model ID of a row, under every column.
    static constexpr int ModelIDRole = Qt::UserRole + 1;

    explicit TSensorModelLibTableModel(QObject* AParent = nullptr);

    // Names of the sensor types (by ID) and of the range codes.
    void SetSensorTypeNames(std::function<QString(uint8_t)> AFunc);
    void SetRangeNames(const QMap<int, QString>& ANames);
    void SetHeaders(const QStringList& AHeaders);

    void SetRows(std::vector<TSensorModelLibData> ARows);
    const std::vector<TSensorModelLibData>& Rows() const { return FRows; }
    // Row of the model with that ID; -1 when none.
    int fFindRow(uint16_t AModelID) const;

    // Texts as the grid shows them.
    static QString fLimitText(float AUpper, float ALower);
    QString fRelationSensorName(uint16_t AModelID) const;

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation,
                        int ARole = Qt::DisplayRole) const override;

private:
    std::vector<TSensorModelLibData> FRows;
    std::function<QString(uint8_t)> FTypeName;
    QMap<int, QString> FRangeNames;
    QStringList FHeaders;
};

// The parameter sets of the set dialog: one row per set, keyed by its row ID.
class TSensorCalParamTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        ColSensorSN = 0,
        ColSensorModelName,
        ColParamA,                                            // A .. F follow
        ColID = ColParamA + int(SENSOR_CAL_PARAM_VALUE_NUM),  // hidden in the grid
        ColCount
    };
    static constexpr int RowIDRole = Qt::UserRole + 1;

    explicit TSensorCalParamTableModel(QObject* AParent = nullptr);

    // Model names by model ID (the lookup of the model column).
    void SetModelNames(const QMap<int, QString>& ANames);
    void SetHeaders(const QStringList& AHeaders);

    void SetRows(std::vector<TSetSensorCalParam> ARows);
    const std::vector<TSetSensorCalParam>& Rows() const { return FRows; }
    int fFindRow(const QString& AID) const;
    void pAppend(const TSetSensorCalParam& ARow);
    void pReplace(int ARow, const TSetSensorCalParam& AData);
    void pRemove(int ARow);

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation,
                        int ARole = Qt::DisplayRole) const override;

private:
    std::vector<TSetSensorCalParam> FRows;
    QMap<int, QString> FModelNames;
    QStringList FHeaders;
};
