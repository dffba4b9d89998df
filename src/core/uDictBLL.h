#pragma once
// The dictionary of enumerations: names and codes of the meter's coded settings, built in code at
// start-up and answered by kind (ProgPID) and language.

#include <QMap>
#include <QString>
#include <cstdint>

#include "uBaseUnit.h"
#include "uDBTableBaseDef.h"
#include "uPublic.h"

class TDictBLL : public TBaseUnit {
    Q_OBJECT
public:
    explicit TDictBLL(QObject* AOwner = nullptr);
    ~TDictBLL() override;

    // Builds every row, then the common parameters and the sample-rate index.
    void ReloadAllData();

    // Copies of all rows of a kind, in insertion order, of all languages; true when any.
    bool fGetDictDataByProgPID(TArrayDict& ADictData, const QString& AProgPID) const;
    // The same, only rows of one language (LanguageInt equal to ALanguageID).
    bool fGetDictDataByProgPIDInLanguage(TArrayDict& ADictData, const QString& AProgPID,
                                         int ALanguageID) const;
    // Name of the indexed sample-rate row with that code; empty when none.
    QString fGetSampleRateNameByChar(uint8_t AChar) const;

    // Rows whose PID is the ID of the first row with the given ProgID.
    bool fGetDictDataByProgID(TArrayDict& ADictData, const QString& AProgID) const;
    bool fGetAllData(TArrayDict& ADictData) const;
    QString fGetNameByProgPIDAndValue(const QString& AProgPID, int AValue) const;
    QString fGetNameByProgIDAndValue(const QString& AProgID, int AValue) const;
    QString fGetProgIDByClassProgIDAndValue(const QString& AClassProgID, int AValue) const;
    int fGetValueByProgID(const QString& AProgID) const;  // -1 when none
    QString fGetNameByProgID(const QString& AProgID) const;
    int fGetNumberByProgPID(const QString& AProgPID) const;
    int fGetNumberByProgPIDInLanguage(const QString& AProgPID, int ALanguageID) const;
    bool fGetDataByProgPIDAndValue(TBDict& AData, const QString& AProgPID, int AValue) const;
    bool fGetDataByProgPIDAndValueInLanguage(TBDict& AData, const QString& AProgPID, int AValue,
                                             int ALanguageID) const;
    // Fills a new child row of AParent without adding it.
    bool fNewData(TBDict& ANewData, const TBDict& AParent) const;

    // The dictionary is read-only: editing and saving are refused.
    int fAddData(const TBDict& AData);
    int fModifyData(const TBDict& AData);
    int fModifySubDataProcID(const QString& AOldProgID, const QString& ANewProgID);
    int fDeleteData(const TBDict& AData);
    bool fSaveToLocalFile(const QString& AFileName);

    // Write-only: the common parameter strings, given from gCommonParam at start-up.
    void SetCommonParam(const TCommonParam& AValue) { FCommonParam = AValue; }

    int fRowCount() const { return static_cast<int>(FDictInfo.size()); }

private:
    void pInitDictData();
    void pFillCommonParam();
    void pFillSampleRateByID();

    // Row building: see pInitDictData.
    void pAddRoot();
    void pBeginClass(const QString& AKind, const QString& AClassName, int ALanguageID);
    void pBeginKindWithoutClass(const QString& AKind);
    void pAddValue(int ACode, const QString& AName, const QString& AName2 = QString(),
                   int ALanguageID = 0);
    void pAddValueEx(int ACode, const QString& AName, const QString& AName2, const QString& AProgID,
                     int ALanguageID, bool AIsInt, float AFloat, float AFloat2);
    QString fMaxID() const;

    QMap<uint8_t, TBDict> FSampleRateByID;
    TArrayDict FDictInfo;
    // Kept for the state-name tables of other programs of the family; never filled here.
    QMap<int, QString> FTestStateChinese, FTestStateEnglish, FTestStateFrench;
    QMap<int, QString> FScenariosStateChinese, FScenariosStateEnglish, FScenariosStateFrench;
    QMap<int, QString> FDaqRecordStateChinese, FDaqRecordStateEnglish, FDaqRecordStateFrench;
    TCommonParam FCommonParam;

    QString FCurKind;
    QString FCurPID;
    QString FNextID;
};

// The one dictionary service, created and filled at start-up by the main window.
extern TDictBLL* gDictBLL;
