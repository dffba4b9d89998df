#pragma once
// The sensor model library of a meter, in a grid, with the editors of one model: the user's own
// models (IDs from 1000) can be made, changed and deleted when the meter allows it; models that
// came with the meter (the factory model "KPLK-20" among them) are shown but not changed. The page
// works on its own copy of the library and sends nothing: "Save To Meter" and "Add Factory
// Sensor" hand the library on through OnSensorModelLibModifyEvent. A limit typed that is not a
// number is refused with the field named; a model is never saved with a made-up limit.
//
// TFormSensorModel is the modal window that hosts it; it asks before it drops models that were
// saved in the page but not handed on.

#include <QDialog>
#include <QString>
#include <QWidget>

#include "uAppDataDef.h"
#include "uBaseDef.h"
#include "uMeterControl.h"
#include "uSensorLibEdit.h"
#include "uSensorLibPart.h"
#include "uSensorTableModels.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDictBLL;
class TNumberEdit;
class TUnitLabel;

class TFrameZOR8SensorModel : public QWidget {
    Q_OBJECT
public:
    explicit TFrameZOR8SensorModel(QWidget* AParent = nullptr);

    int LanguageID() const { return FLanguageID; }
    // Captions, type and relation names follow the language.
    void SetLanguageID(int ALanguageID);
    // The dictionary the range list is taken from (the program's when not set).
    void SetDictBLL(TDictBLL* ADictBLL) { FDictBLL = ADictBLL; }

    // The library with what the page needs beside it (sensor types, whether the meter allows
    // changes, firmware version). Clears the editors and shows the library.
    void pSetLibPart(const TSensorModelLibPart& APart);
    // The same, taken from a meter's record.
    void pSetMeterControl(const TMeterControl& AMeterControl);
    // Refills the lists and shows the library.
    void pInit();

    const TSensorModelLibSumData& SensorModelLibSumData() const {
        return FPart.SensorModelLibSumData;
    }
    TEditState EditState() const { return FEditState; }
    uint16_t CurrentID() const { return FCurrentID; }
    // Library index of the model shown from the grid; -1 when none.
    int CurrentIndex() const { return FCurrentIndex; }
    // Models were saved, changed or deleted and the library was not handed on since.
    bool HasUnsentChanges() const { return FUnsent; }

    // The library to be sent, with the meter's CommID.
    TOnSensorModelLibModifyEvent OnSensorModelLibModifyEvent;
    TShowMsgEvent OnShowDebugMsg;

    // Actions of the controls.
    void OnGridRowClick(int ARow);
    void OnSensorTypeChanged();
    void OnRelationSensorTypeChanged();
    void OnBtnNewClick();
    void OnBtnSaveClick();
    void OnBtnDelClick();
    void OnBtnCancelClick();
    void OnBtnSaveToMeterClick();
    void OnBtnAddFactorySensorClick();

    QTableView* Grid() const { return cxGridSensorLibtList; }
    TSensorModelLibTableModel* GridModel() const { return FLibModel; }
    QLineEdit* NameEdit() const { return EditSensorModuleName; }
    QComboBox* SensorTypeBox() const { return cbbSensorType; }
    QComboBox* MaxRangeBox() const { return cbbMaxRange; }
    QComboBox* RelationTypeBox() const { return cbbRelationType; }
    QComboBox* RelationSensorTypeBox() const { return cbbRelationSensorType; }
    QComboBox* RelationSensorBox() const { return cbbRelationSensor; }
    TNumberEdit* UpperEdit() const { return EditSensorUpperLimit; }
    TNumberEdit* LowerEdit() const { return EditSensorLowerLimit; }
    TNumberEdit* RUpperEdit() const { return EditRSensorUpperLimit; }
    TNumberEdit* RLowerEdit() const { return EditRSensorLowerLimit; }
    QLabel* SourcePanel() const { return PanelSensorModelSource; }
    QLabel* IDPanel() const { return PanelModelID; }
    TUnitLabel* UnitLabel() const { return FUnit; }
    QPushButton* BtnNew() const { return FBtnNew; }
    QPushButton* BtnSave() const { return FBtnSave; }
    QPushButton* BtnDel() const { return FBtnDel; }
    QPushButton* BtnCancel() const { return FBtnCancel; }
    QPushButton* BtnSaveToMeter() const { return FBtnSaveToMeter; }
    QPushButton* BtnAddFactorySensor() const { return FBtnAddFactorySensor; }

private:
    void pBuild();
    void pSetCaptions();
    void pFillLists();
    void pShowLibrary();
    void pShowModel(const TSensorModelLibData& AModel);
    void pShowRelationUnit();
    void pClearEditors();
    void pEnableEditors(bool AEnabled);
    void pEnableRelation(bool AEnabled);
    void pSetAccess(uint16_t AModelID, TEditState AState);
    void pApplyButtons(const TEditButtons& AButtons);
    // The editors as a model (the user told when the name is cut to fit). False, with the user
    // told, when a limit typed is not a number a float holds.
    bool fReadEditors(TSensorModelLibData& AModel);
    bool fMayModify() const;
    bool fLibFull() const;
    void pTell(const QString& AText);
    void pDebug(TColor AColor, const QString& AText);

    int FLanguageID = 1;
    TSensorModelLibPart FPart;
    bool FIsEnableModified = false;
    TEditState FEditState = isNoneNone;
    uint16_t FCurrentID = 0;
    int FCurrentIndex = -1;
    TSensorModelLibData FThisSensorLibData{};
    TSensorModelLibData FShownSensorLibData{};  // as it was shown, before any edit
    QString FShownName;                         // the name box's text as it was shown
    TDictBLL* FDictBLL = nullptr;
    bool FUnsent = false;

    TSensorModelLibTableModel* FLibModel = nullptr;
    QLabel* LabelSensorModelLib = nullptr;
    QTableView* cxGridSensorLibtList = nullptr;
    QGroupBox* gbModel = nullptr;
    QLabel* LabelModelID = nullptr;
    QLabel* PanelModelID = nullptr;
    QLabel* LabelSensorModel = nullptr;
    QLineEdit* EditSensorModuleName = nullptr;
    QLabel* LabelSensorType = nullptr;
    QComboBox* cbbSensorType = nullptr;
    QLabel* LabelMaxRange = nullptr;
    QComboBox* cbbMaxRange = nullptr;
    QLabel* LabelUpper = nullptr;
    TNumberEdit* EditSensorUpperLimit = nullptr;
    QLabel* LabelLower = nullptr;
    TNumberEdit* EditSensorLowerLimit = nullptr;
    QLabel* LabelUnit = nullptr;
    TUnitLabel* FUnit = nullptr;
    QLabel* LabelRelationType = nullptr;
    QComboBox* cbbRelationType = nullptr;
    QLabel* LabelRelationSensorType = nullptr;
    QComboBox* cbbRelationSensorType = nullptr;
    QLabel* LabelRelationSensor = nullptr;
    QComboBox* cbbRelationSensor = nullptr;
    QLabel* LabelRUpper = nullptr;
    TNumberEdit* EditRSensorUpperLimit = nullptr;
    QLabel* LabelRLower = nullptr;
    TNumberEdit* EditRSensorLowerLimit = nullptr;
    QLabel* LabelRUnit = nullptr;
    TUnitLabel* FRUnit = nullptr;
    QLabel* LabelSource = nullptr;
    QLabel* PanelSensorModelSource = nullptr;
    QPushButton* FBtnNew = nullptr;
    QPushButton* FBtnSave = nullptr;
    QPushButton* FBtnDel = nullptr;
    QPushButton* FBtnCancel = nullptr;
    QPushButton* FBtnSaveToMeter = nullptr;
    QPushButton* FBtnAddFactorySensor = nullptr;
};

// "Sensor Model Config": the modal window of the model page.
class TFormSensorModel : public QDialog {
    Q_OBJECT
public:
    explicit TFormSensorModel(QWidget* AParent = nullptr);

    TFrameZOR8SensorModel* Frame() const { return FFrame; }
    QPushButton* BtnExit() const { return FBtnExit; }
    void SetLanguageID(int ALanguageID);

    // Exit, Esc and the close box: models saved but not handed on are dropped only when the
    // user says so.
    void reject() override;

private:
    TFrameZOR8SensorModel* FFrame;
    QPushButton* FBtnExit;
};
