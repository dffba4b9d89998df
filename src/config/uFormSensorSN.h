#pragma once
// "传感器序列号计算参数": the meter's calculation parameter sets, one per sensor of the factory
// model identified by its serial number, each with the parameters A to F. The dialog works on its
// own copy of the table and sends nothing: "确认所有修改" hands the edited table back through
// OnSensorCalParamModifyEvent (only when something changed); "放弃所有修改" and the close box
// discard the changes.

#include <QDialog>
#include <QString>
#include <vector>

#include "uAppDataDef.h"
#include "uSensorLibEdit.h"
#include "uSensorTableModels.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TNumberEdit;

class TFormSensorSN : public QDialog {
    Q_OBJECT
public:
    explicit TFormSensorSN(QWidget* AParent = nullptr);
    ~TFormSensorSN() override;

    // Empties both tables, fills the model list (the factory model only), disables Save.
    void pInit();

    const QString& CommID() const { return FCommID; }
    void SetCommID(const QString& ACommID) { FCommID = ACommID; }

    // The table being edited; setting it loads it (at most 20 sets) and clears the editors.
    const TSensorCalParamSum& SensorCalParamSum() const { return FSensorCalParamSum; }
    void SetSensorCalParamSum(const TSensorCalParamSum& ASum);

    // Raised once, by "确认所有修改" after a change, with the edited table.
    TOnSensorCalParamModifyEvent OnSensorCalParamModifyEvent;

    TEditState EditState() const { return FEditState; }
    bool IsChanged() const { return FIsChanged; }
    const std::vector<TSetSensorCalParam>& Rows() const { return FCalParam->Rows(); }

    // Actions of the controls (the buttons and a click on a grid row).
    void OnGridRowClick(int ARow);
    void OnBtnAddClick();
    void OnBtnModifyClick();
    void OnBtnDelClick();
    void OnBtnCancelClick();
    void OnBtnSaveClick();
    void OnBtnCloseClick();

    // Controls, for the window's host and tests.
    QTableView* Grid() const { return cxGridCalParam; }
    QComboBox* ModelBox() const { return cbbSensorModel; }
    QLineEdit* SNEdit() const { return EditSensorSN; }
    TNumberEdit* ParamEdit(size_t AIndex) const { return FParamEdits.at(AIndex); }
    QLabel* IDPanel() const { return PanelID; }
    QPushButton* BtnAdd() const { return FBtnAdd; }
    QPushButton* BtnModify() const { return FBtnModify; }
    QPushButton* BtnDel() const { return FBtnDel; }
    QPushButton* BtnCancel() const { return FBtnCancel; }
    QPushButton* BtnSave() const { return FBtnSave; }
    QPushButton* BtnClose() const { return FBtnClose; }

private:
    void pBuild();
    void pClearEditors();
    void pEnableEditors();
    void pSetEditState(TEditState AState);
    void pShowSet(const TSetSensorCalParam& ASet);
    // The editors as a set (the user told when the serial number is cut to fit). False, with
    // the user told and nothing stored, when a parameter typed is not a number or above 10000.
    bool fReadEditors(TSetSensorCalParam& ASet);

    QString FCommID;
    bool FIsChanged = false;
    TEditState FEditState = isNoneNone;
    TSensorCalParamSum FSensorCalParamSum{};
    TSetSensorCalParam FSetSensorCalParam;

    TSensorCalParamTableModel* FCalParam = nullptr;
    QTableView* cxGridCalParam = nullptr;
    QComboBox* cbbSensorModel = nullptr;
    QLineEdit* EditSensorSN = nullptr;
    QGroupBox* gbParams = nullptr;
    std::vector<TNumberEdit*> FParamEdits;
    QLabel* PanelID = nullptr;
    QPushButton* FBtnAdd = nullptr;
    QPushButton* FBtnModify = nullptr;
    QPushButton* FBtnDel = nullptr;
    QPushButton* FBtnCancel = nullptr;
    QPushButton* FBtnSave = nullptr;
    QPushButton* FBtnClose = nullptr;
};

// The parameter-set window made at program start (hidden); nullptr before and after.
extern TFormSensorSN* FormSensorSN;
