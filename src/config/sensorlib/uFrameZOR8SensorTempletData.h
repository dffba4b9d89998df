#pragma once
// "Sensor Template": the page of the setup dialog that lists a meter's sensor templets (at most 21)
// and edits them: add, change the shown one (type, library model, serial number, sensitivity),
// delete the last one; it opens the sensor model library and the parameter sets by serial number.
//
// The host gives the page the meter's sensor tables (TSensorLibPart, not the whole record) and
// its templet table, and takes the edited tables back: through the change events (each templet
// edit, a whole new table, a new library, new parameter sets) and through the getters. A new
// library is written to the meter at once (0xA8); "Save To Meter" raises OnBtnEnterEvent(1) when
// the host takes it (the setup dialog writes the whole configuration); a host that does not take it
// leaves the writing to the page, which writes the library if the meter has not acknowledged it,
// the parameter sets if they changed (firmware 3.0.0 on) and the templets. The page's writes go
// through WriteChain(): the host feeds it the meter's frames, and is told of each acknowledged
// table by the write events. While the page's library differs from the one the meter acknowledged,
// "Save To Meter" stays offered, so that a refused or unanswered library write can be tried again.
//
// One class of about 1,250 lines over two files because it is one page: its rules are in
// uSensorLibEdit and its writes in TSensorLibWriteChain (both free of widgets); what stays here is
// the widgets, which of them shows what, and their handlers (uFrameZOR8SensorTempletDataEdit.cpp).

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "uAppDataDef.h"
#include "uBaseDef.h"
#include "uMeterControl.h"
#include "uSensorLibEdit.h"
#include "uSensorLibPart.h"
#include "uSensorLibWriteChain.h"

class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TNumberEdit;
class TUnitLabel;

class TFrameZOR8SensorTempletData : public QWidget {
    Q_OBJECT
public:
    explicit TFrameZOR8SensorTempletData(QWidget* AParent = nullptr);
    ~TFrameZOR8SensorTempletData() override;

    // ---- Called by the host ----

    // No templet shown, captions set, list emptied, relation types filled.
    void pInit();
    // The sensor tables and what decides how they are written (TSensorLibPart); fills the type
    // lists; nothing is being edited after it.
    void pSetLibPart(const TSensorLibPart& APart);
    // The same, taken from a meter's record.
    void pSetMeterControl(const TMeterControl& AMeterControl);
    // The templet table, kept as given (it goes back byte for byte unless the user edits it):
    // setting it rebuilds the list (at most 21 templets) and shows the templet at the shown index
    // (the first when out of range, none when the table holds none).
    const TZOR8ArraySensorTempletSumData& ZOR8ArraySensorTempletSumData() const {
        return FPart.ZOR8ArraySensorTempletData;
    }
    void SetZOR8ArraySensorTempletSumData(const TZOR8ArraySensorTempletSumData& AData);
    // A new sensor type table: every templet is refreshed from the library and the table is
    // handed on (OnZOR8SensorTempletSumDataChangedEvent).
    void pUpdateSensorType(const TSensorTypeSumData& ASensorTypes);
    // The sensor types as the meter holds them now (it pushed them): the lists name them; the
    // templets stay as they are.
    void pTypesFollowed(const TSensorTypeSumData& ASensorTypes);
    // The tables the meter sent short as the meter's record marks them now (a table pushed whole
    // clears its mark): the page's own writes carry none of a short one.
    void pShortBlocksFollowed(const std::map<uint8_t, uint32_t>& AShort);
    // Host type 2 shows the push button.
    void SetHostType(int AHostType);
    int LanguageID() const { return FLanguageID; }
    void SetLanguageID(int ALanguageID);
    void SetComponentTitleName(const TComponentTitleName& ATitles);
    // Releases the list records.
    void pExit();

    // The page's sensor tables, as edited.
    const TSensorLibPart& LibPart() const { return FPart; }
    const TSensorModelLibSumData& SensorModelLibSumData() const {
        return FPart.SensorModelLibSumData;
    }
    const TSensorCalParamSum& SensorCalParamSum() const { return FPart.SensorCalParamSum; }
    // The page's library differs from the one the meter acknowledged last.
    bool IsLibPending() const;
    // The library the meter acknowledged last (the one it was opened with before any write).
    const TSensorModelLibSumData& LibOnMeter() const { return FLibOnMeter; }
    // The meter acknowledged the library ASent and now holds AHeld (the page's own write or the
    // host's): the page's library stays; it is pending while it differs from AHeld.
    void pLibWritten(const TSensorModelLibSumData& ASent, const TSensorModelLibSumData& AHeld);
    // The parameter sets were edited and not written since.
    bool IsCalParamChanged() const { return FCalParamChanged; }

    // The page's writes to the meter; the host feeds it the meter's frames.
    TSensorLibWriteChain* WriteChain() const { return FWriteChain; }
    // Writes the pending library, the changed parameter sets (firmware 3.0.0 on) and the
    // templets. False when a write is already under way or nothing could be sent.
    bool pSaveTablesToMeter();
    // The host writes: no write of the page starts, "Save To Meter" and "View Model" are off.
    void SetWriteLocked(bool ALocked);
    // The host's write started: the last one's state goes.
    void pHostWriteStarted() { pShowWriteState(QString(), false); }
    // The host's write ended: AText says what the meter took; a write that did not end whole
    // offers "Save To Meter" again.
    void pHostWriteEnded(bool AComplete, const QString& AText);
    // The host refused to start the write (a value it cannot write): "Save To Meter" is offered
    // again, so that the write can be made once the value is corrected.
    void pHostWriteRefused();

    // ---- Events ----

    TBtnEnterEvent OnBtnEnterEvent;
    TZOR8SensorTempletModifyEvent OnZOR8SensorTempletModifyEvent;
    TZOR8SensorTempletSumDataChangedEvent OnZOR8SensorTempletSumDataChangedEvent;
    TOnSensorModelLibModifyEvent OnSensorModelLibModifyEvent;
    TOnSensorCalParamModifyEvent OnSensorCalParamModifyEvent;
    // The page's write took the library (as the meter holds it). The meter's record hears of
    // every table the write left from the write's chain itself (SetAcceptedBlocks).
    TOnSensorModelLibModifyEvent OnWriteSensorModelLibEvent;
    TShowMsgEvent OnShowDebugMsg;

    // ---- Actions of the controls ----

    void OnListItemClick(int AIndex);
    void OnSensorTypeChanged();
    void OnSensorModelChanged();
    void OnSensorSNChanged();
    void OnCoefficientChanged();
    void OnBtnAddClick();
    void OnBtnSaveClick();
    void OnBtnDelClick();
    void OnBtnCancelClick();
    void OnBtnSaveToMeterClick();
    void OnBtnViewModelClick();
    void OnBtnSetCalParamClick();
    // The parameter sets' button, for a templet of the factory model (AFactory).
    void pOfferCalParams(bool AFactory);
    // The model dialog saved a library; the set dialog saved parameter sets.
    void OnSensorModelLibModify(const QString& ACommID, const TSensorModelLibSumData& ALib);
    void OnSensorCalParamModify(const QString& ACommID, const TSensorCalParamSum& ASets);

    TEditState EditState() const { return FEditState; }
    int SensorTempletIndex() const { return FSensorTempletIndex; }

    QListWidget* SensorList() const { return ListViewSensorList; }
    QLabel* SelectedSensorPanel() const { return PanelSelectedSensor; }
    QComboBox* SensorTypeBox() const { return cbbSensorType; }
    QComboBox* SensorModelBox() const { return cbbSensorModel; }
    QComboBox* SensorSNBox() const { return cbbSensorSN; }
    TNumberEdit* CoefficientEdit() const { return EditSensorCoefficient; }
    QLabel* UpperLimitPanel() const { return PanelSensorUpperLimit; }
    QLabel* LowerLimitPanel() const { return PanelSensorLowerLimit; }
    TUnitLabel* LimitUnit() const { return FLimitUnit; }
    TUnitLabel* CoefficientUnit() const { return FCoefficientUnit; }
    QLineEdit* ParamEdit(size_t AIndex) const { return FParamEdits.at(AIndex); }
    QComboBox* RelationTypeBox() const { return cbbRelationType; }
    QLabel* RelationSensorPanel() const { return PanelRelationSensor; }
    QLabel* RUpperLimitPanel() const { return PanelRSensorUpperLimit; }
    QLabel* RLowerLimitPanel() const { return PanelRSensorLowerLimit; }
    QLabel* WriteStatePanel() const { return LabelWriteState; }
    QPushButton* BtnAdd() const { return FBtnAdd; }
    QPushButton* BtnSave() const { return FBtnSave; }
    QPushButton* BtnDel() const { return FBtnDel; }
    QPushButton* BtnCancel() const { return FBtnCancel; }
    QPushButton* BtnSaveToMeter() const { return FBtnSaveToMeter; }
    QPushButton* BtnViewModel() const { return FBtnViewModel; }
    QPushButton* BtnSetCalParam() const { return FBtnSetCalParam; }
    QPushButton* BtnPushTempletData() const { return FBtnPushTempletData; }

private:
    // Building and showing (uFrameZOR8SensorTempletData.cpp)
    void pBuild();
    QWidget* fBuildListSide();
    QWidget* fBuildSensorSide();
    void pSetCaptions();
    void pFillTypeLists();
    void pRebuildList();
    void pShowTemplet();
    // The shown templet derived again from the library (its model, type or sensitivity changed),
    // then shown.
    void pRefreshShown();
    void pShowSNList(bool AFactory);
    void pShowCalParam(int AIndex);
    void pShowRelation();
    void pSetTitle(const QString& ATitle);
    void pSetEditState(TEditState AState);
    // "Save To Meter" by the page's rule (AOffered) and the host's lock.
    void pOfferSaveToMeter(bool AOffered);
    void pUpdateSaveToMeter();
    void pShowWriteState(const QString& AText, bool AIsError);
    size_t fCount() const;
    bool fIsFactoryShown() const;

    // Edits and writes (uFrameZOR8SensorTempletDataEdit.cpp)
    void pWireWriteChain();
    bool fReadScreen(TZOR8SensorTempletData& ATemplet);
    bool fSaveShown();
    uint8_t fRemoveLast();
    bool fResolveCalParams(const TSensorCalParamSum& AOld);
    void pApplyModel(uint16_t AModelID);
    void pClearModel(uint8_t AType);
    void pRaiseModify(int32_t AType, const TZOR8SensorTempletData& ATemplet, uint8_t ADeletedID,
                      uint8_t ANewID);
    void pRaiseSumChanged();
    bool fStartWrite(const TSensorLibWriteChain::TPlan& APlan);
    void pOnWriteEnded(TChainState AState, const QString& AText);
    void pWriteWaitingLib();
    void pCloseWithHost(QDialog* ADialog);
    void pTell(const QString& AText);

    int FLanguageID = 1;
    TEditState FEditState = isNoneNone;
    TSensorLibPart FPart;
    bool FIsEnableModified = false;
    TZOR8SensorTempletData FThisZOR8SensorTempletData{};
    int FSensorTempletIndex = -1;
    TComponentTitleName FComponentTitleName;
    bool FCalParamChanged = false;
    TSensorModelLibSumData FLibOnMeter{};
    bool FSaveToMeterOffered = false;
    bool FWriteLocked = false;
    bool FLibWaiting = false;  // a library saved while a write ran goes when it has ended

    QPointer<TSensorLibWriteChain> FWriteChain;

    QGroupBox* gbSensorList = nullptr;
    QLabel* LabelSensorList = nullptr;
    QListWidget* ListViewSensorList = nullptr;
    QGroupBox* gbSensor = nullptr;
    QLabel* LabelSelectedSensor = nullptr;
    QLabel* PanelSelectedSensor = nullptr;
    QLabel* LabelSensorType = nullptr;
    QComboBox* cbbSensorType = nullptr;
    QLabel* LabelModel = nullptr;
    QComboBox* cbbSensorModel = nullptr;
    QLabel* LabelSN = nullptr;
    QComboBox* cbbSensorSN = nullptr;
    QPushButton* FBtnSetCalParam = nullptr;
    QLabel* LabelCoefficient = nullptr;
    TNumberEdit* EditSensorCoefficient = nullptr;
    TUnitLabel* FCoefficientUnit = nullptr;
    QLabel* LabelSensorUpperLimit = nullptr;
    QLabel* PanelSensorUpperLimit = nullptr;
    QLabel* LabelSensorLowerLimit = nullptr;
    QLabel* PanelSensorLowerLimit = nullptr;
    QLabel* LabelSensorUnit = nullptr;
    TUnitLabel* FLimitUnit = nullptr;
    QGroupBox* gbCalParam = nullptr;
    QLabel* LabelParameters = nullptr;
    std::vector<QLineEdit*> FParamEdits;  // EditPA .. EditPF, read only
    QGroupBox* gbRelationSensor = nullptr;
    QLabel* LabelRelationType = nullptr;
    QComboBox* cbbRelationType = nullptr;
    QLabel* LabelRSensorType = nullptr;
    QComboBox* cbbRelationSensorType = nullptr;
    QLabel* LabelRelationSensorModel = nullptr;
    QLabel* PanelRelationSensor = nullptr;
    QLabel* LabelRSensorUpperLimit = nullptr;
    QLabel* PanelRSensorUpperLimit = nullptr;
    QLabel* LabelRSensorLowerLimit = nullptr;
    QLabel* PanelRSensorLowerLimit = nullptr;
    QLabel* LabelRelationSensorUnit = nullptr;
    TUnitLabel* FRelationUnit = nullptr;
    QLabel* LabelWriteState = nullptr;
    QPushButton* FBtnAdd = nullptr;
    QPushButton* FBtnSave = nullptr;
    QPushButton* FBtnDel = nullptr;
    QPushButton* FBtnCancel = nullptr;
    QPushButton* FBtnSaveToMeter = nullptr;
    QPushButton* FBtnViewModel = nullptr;
    QPushButton* FBtnPushTempletData = nullptr;
};
