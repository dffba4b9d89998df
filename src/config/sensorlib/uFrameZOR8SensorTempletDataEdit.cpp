// The templet page: edits, the buttons, the model and parameter-set dialogs, and the writes.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <cmath>
#include <cstring>

#include "uCommonSensorFunc.h"
#include "uFormSensorSN.h"
#include "uFrameZOR8SensorModel.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uMeterText.h"
#include "uNumberEdit.h"
#include "uPrompter.h"
#include "uSensorPageCommon.h"
#include "uUICommonFunc.h"

namespace {

const QString kPrompt = QStringLiteral("提示");

// What a templet measures with: a change of one of these derives its limits and relation from the
// library again. A serial number alone changes nothing else.
bool SameSensing(const TZOR8SensorTempletData& A, const TZOR8SensorTempletData& B) {
    return A.SensorTypeID == B.SensorTypeID && A.SensorModelID == B.SensorModelID &&
           std::memcmp(&A.Coefficient, &B.Coefficient, sizeof A.Coefficient) == 0;
}

TFieldName SerialNumberName() {
    return {QStringLiteral("传感器序列号"), QStringLiteral("serial number"),
            QStringLiteral("numéro de série")};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Edits

void TFrameZOR8SensorTempletData::OnListItemClick(int AIndex) {
    if (AIndex < 0 || size_t(AIndex) >= fCount() || AIndex == FSensorTempletIndex) return;
    if (FEditState == isNew && !fSaveShown()) {
        ListViewSensorList->setCurrentRow(FSensorTempletIndex);
        return;
    }
    FSensorTempletIndex = AIndex;
    FThisZOR8SensorTempletData = FPart.ZOR8ArraySensorTempletData.TempletData[size_t(AIndex)];
    ListViewSensorList->setCurrentRow(AIndex);
    pShowTemplet();
    pSetEditState(isEdit);
}

void TFrameZOR8SensorTempletData::OnSensorTypeChanged() {
    if (!FIsEnableModified) return;
    const int type = fGetSelectedInt(cbbSensorType);
    if (type < 0) return;
    FIsEnableModified = false;
    pFillSensorModelCombo(cbbSensorModel, FPart.SensorModelLibSumData, uint8_t(type));
    if (cbbSensorModel->count() > 0) cbbSensorModel->setCurrentIndex(0);
    FIsEnableModified = true;
    // The first model of the type is applied; an edit, so it may be saved.
    if (const int id = fGetSelectedInt(cbbSensorModel); id >= 0)
        pApplyModel(uint16_t(id));
    else
        pClearModel(uint8_t(type));
}

// A type the library has no model of: the templet keeps no model of another type, nor its limits
// and relation.
void TFrameZOR8SensorTempletData::pClearModel(uint8_t AType) {
    TZOR8SensorTempletData& t = FThisZOR8SensorTempletData;
    std::memset(t.ModelName, 0, sizeof t.ModelName);
    std::memset(t.SensorSN, 0, sizeof t.SensorSN);
    t.SensorTypeID = AType;
    t.SensorModelID = 0;
    t.Coefficient = SENSOR_COEFFICIENT_DEFAULT;
    t.CalParamIndex = CAL_PARAM_INDEX_NONE;
    pRefreshShown();  // the refresh from the library clears the limits and the relation
    pSetTitle(fSensorTempletTitle(t));
    FBtnSave->setEnabled(true);
}

void TFrameZOR8SensorTempletData::OnSensorModelChanged() {
    if (!FIsEnableModified) return;
    const int id = fGetSelectedInt(cbbSensorModel);
    if (id >= 0) pApplyModel(uint16_t(id));
}

void TFrameZOR8SensorTempletData::pApplyModel(uint16_t AModelID) {
    const int at = FindSensorModelIndex(FPart.SensorModelLibSumData, AModelID);
    if (at < 0) return;
    const TSensorModelLibData m = FPart.SensorModelLibSumData.SensorModelData[size_t(at)];
    TZOR8SensorTempletData& t = FThisZOR8SensorTempletData;
    std::memcpy(t.ModelName, m.ModelName, sizeof t.ModelName);
    t.SensorTypeID = m.SensorTypeID;
    t.SensorModelID = m.ModelID;
    t.RelationType = m.RelationType;
    t.RSensorTypeID = m.RelationSensorTypeID;
    t.RelationSensorID = m.RelationSensorID;
    t.Coefficient = SENSOR_COEFFICIENT_DEFAULT;
    std::memset(t.SensorSN, 0, sizeof t.SensorSN);
    t.CalParamIndex = CAL_PARAM_INDEX_NONE;  // no serial number, no set
    pRefreshShown();
    pSetTitle(fSensorTempletTitle(t));
    FBtnSave->setEnabled(true);
}

void TFrameZOR8SensorTempletData::OnSensorSNChanged() {
    if (!FIsEnableModified) return;
    TZOR8SensorTempletData& t = FThisZOR8SensorTempletData;
    // The box limits the characters; the field's bytes are checked again when the templet is
    // saved, where the user is told of a cut.
    StringToMeterText(cbbSensorSN->currentText(), t.SensorSN);
    if (fIsFactoryShown()) {
        const int row = cbbSensorSN->currentIndex();
        int index = CAL_PARAM_INDEX_NONE;
        if (row >= 0) {
            const QVariant v = cbbSensorSN->itemData(row, ItemDataRole);
            if (v.canConvert<_SensorSNCbbItemItemData>())
                index = v.value<_SensorSNCbbItemItemData>().SNIndex;
        }
        t.CalParamIndex = static_cast<int8_t>(index);
        const bool was = FIsEnableModified;
        FIsEnableModified = false;
        pShowCalParam(index);
        FIsEnableModified = was;
    }
    pSetTitle(fSensorTempletTitle(t));
    FBtnSave->setEnabled(true);
}

void TFrameZOR8SensorTempletData::OnCoefficientChanged() {
    if (FIsEnableModified) FBtnSave->setEnabled(true);
}

// The screen into ATemplet: type, serial number (and its set), sensitivity. A sensitivity left
// as shown keeps the meter's bytes, a NaN included. False, with the user told, when the
// sensitivity typed is not a number the meter can hold.
bool TFrameZOR8SensorTempletData::fReadScreen(TZOR8SensorTempletData& ATemplet) {
    float coefficient = 0.0f;
    if (!EditSensorCoefficient->fKeptOrTyped(coefficient)) {
        pTell(fLangText(QStringLiteral("灵敏度[%1]不是有效的数字,模板没有保存."),
                        QStringLiteral("The sensitivity [%1] is not a valid number; the templet "
                                       "was not saved."),
                        QStringLiteral("La sensibilité [%1] n'est pas un nombre valide ; le "
                                       "modèle n'a pas été enregistré."))
                  .arg(EditSensorCoefficient->text()));
        EditSensorCoefficient->setFocus();
        return false;
    }
    if (const int type = fGetSelectedInt(cbbSensorType); type >= 0)
        ATemplet.SensorTypeID = uint8_t(type);
    const bool factory = ATemplet.SensorModelID == FACTORY_SENSOR_MODEL_ID;
    const int row = cbbSensorSN->currentIndex();
    if (factory && row < 0) {
        // A serial number that has no set is not in the pick list: it stays as it was.
        ATemplet.CalParamIndex = CAL_PARAM_INDEX_NONE;
        ATemplet.Coefficient = coefficient;
        return true;
    }
    if (!fStoreMeterText(this, cbbSensorSN->currentText(), ATemplet.SensorSN, SerialNumberName())) {
        cbbSensorSN->setFocus();
        return false;
    }
    if (factory) {
        const QVariant v = cbbSensorSN->itemData(row, ItemDataRole);
        ATemplet.CalParamIndex = v.canConvert<_SensorSNCbbItemItemData>()
                                     ? int8_t(v.value<_SensorSNCbbItemItemData>().SNIndex)
                                     : CAL_PARAM_INDEX_NONE;
    }
    ATemplet.Coefficient = coefficient;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Buttons

void TFrameZOR8SensorTempletData::OnBtnAddClick() {
    TZOR8ArraySensorTempletSumData& table = FPart.ZOR8ArraySensorTempletData;
    const size_t n = fCount();
    if (n >= SENSOR_TEMPLET_MAX_NUM || FEditState == isNew) return;
    TZOR8SensorTempletData t = DefaultZOR8SensorTempletData();
    t.SensorTempletID = static_cast<uint8_t>(n + 1);
    FThisZOR8SensorTempletData = t;
    FSensorTempletIndex = static_cast<int>(n);
    table.ValidTempletNum = static_cast<uint16_t>(n + 1);
    ListViewSensorList->addItem(fSensorTempletTitle(t));
    ListViewSensorList->setCurrentRow(FSensorTempletIndex);
    pRefreshShown();
    table.TempletData[n] = FThisZOR8SensorTempletData;
    pSetEditState(isNew);
    pRaiseModify(templetchange::Added, FThisZOR8SensorTempletData, 0, t.SensorTempletID);
}

void TFrameZOR8SensorTempletData::OnBtnSaveClick() {
    fSaveShown();
}

bool TFrameZOR8SensorTempletData::fSaveShown() {
    // A templet shown without a click (after loading) is saved as one being edited.
    const bool shown = FSensorTempletIndex >= 0 && size_t(FSensorTempletIndex) < fCount();
    TEditState state = FEditState;
    if (state == isNoneNone && shown) state = isEdit;
    if (state != isNew && state != isEdit) return false;
    if (!shown) return false;
    TZOR8SensorTempletData t = FThisZOR8SensorTempletData;
    if (!fReadScreen(t)) return false;
    TZOR8ArraySensorTempletSumData& table = FPart.ZOR8ArraySensorTempletData;
    // The templet edited carries the number of its place, which the channels refer to.
    const size_t id = size_t(FSensorTempletIndex) + 1;
    t.SensorTempletID = static_cast<uint8_t>(id);
    // The limits and relation follow from the library only when what the templet measures with
    // changed: the meter's templet may differ from its library entry, and a serial number edited
    // alone must not rewrite it (nor make the channels that use it take it afresh).
    const TZOR8SensorTempletData& was = table.TempletData[id - 1];
    if (state == isNew || !SameSensing(t, was))
        pRefreshSensorTempletByLib(t, FPart.SensorTypeSumData, FPart.SensorModelLibSumData);
    // A serial number shown as it was keeps the meter's bytes (those after its end included).
    if (MeterTextToString(t.SensorSN) == MeterTextToString(was.SensorSN))
        std::memcpy(t.SensorSN, was.SensorSN, sizeof t.SensorSN);
    table.TempletData[id - 1] = t;
    FThisZOR8SensorTempletData = t;
    pShowTemplet();  // the limits that follow from the saved sensitivity
    if (state == isNew)
        pRebuildList();
    else
        pTell(QStringLiteral("传感器模板ID[") + QString::number(id) + QStringLiteral("]修改成功!"));
    pSetTitle(fSensorTempletTitle(t));
    pSetEditState(isEdit);
    pOfferSaveToMeter(true);
    pRaiseModify(templetchange::Modified, t, 0, uint8_t(id));
    return true;
}

// Removes the last templet (the shown one) from the table and the list and shows the first.
uint8_t TFrameZOR8SensorTempletData::fRemoveLast() {
    TZOR8ArraySensorTempletSumData& table = FPart.ZOR8ArraySensorTempletData;
    const size_t n = fCount();
    const uint8_t removed = static_cast<uint8_t>(n);  // the number of its place
    table.TempletData[n - 1] = DefaultZOR8SensorTempletData();
    table.ValidTempletNum = static_cast<uint16_t>(n - 1);
    FSensorTempletIndex = 0;
    FThisZOR8SensorTempletData = table.TempletData[0];
    {
        const QSignalBlocker block(ListViewSensorList);
        delete ListViewSensorList->takeItem(int(n - 1));
        ListViewSensorList->setCurrentRow(0);
    }
    pShowTemplet();
    return removed;
}

void TFrameZOR8SensorTempletData::OnBtnDelClick() {
    if (!fCanDeleteTemplet(fCount(), FSensorTempletIndex) || FEditState == isNew) return;
    const uint8_t removed = fRemoveLast();
    pSetEditState(isEdit);
    pOfferSaveToMeter(true);
    pRaiseModify(templetchange::Deleted, FThisZOR8SensorTempletData, removed, 1);
}

void TFrameZOR8SensorTempletData::OnBtnCancelClick() {
    if (FEditState == isNew) {
        // The added templet goes again, and the pages that were told of it are told it went.
        if (fCanDeleteTemplet(fCount(), FSensorTempletIndex)) {
            const uint8_t removed = fRemoveLast();
            pSetEditState(isNoneNone);
            pRaiseModify(templetchange::Deleted, FThisZOR8SensorTempletData, removed, 1);
            return;
        }
    } else if (FEditState == isEdit && FSensorTempletIndex >= 0 &&
               size_t(FSensorTempletIndex) < fCount()) {
        FThisZOR8SensorTempletData =
            FPart.ZOR8ArraySensorTempletData.TempletData[size_t(FSensorTempletIndex)];
        pShowTemplet();
        pSetTitle(fSensorTempletTitle(FThisZOR8SensorTempletData));
    }
    pSetEditState(isNoneNone);
}

void TFrameZOR8SensorTempletData::OnBtnSaveToMeterClick() {
    pOfferSaveToMeter(false);
    if (OnBtnEnterEvent) {
        OnBtnEnterEvent(btnenter::Enter);
        return;
    }
    if (!pSaveTablesToMeter()) pOfferSaveToMeter(true);
}

void TFrameZOR8SensorTempletData::pHostWriteEnded(bool AComplete, const QString& AText) {
    pShowWriteState(AText, !AComplete);
    if (!AComplete)
        pOfferSaveToMeter(true);
    else
        pUpdateSaveToMeter();
}

void TFrameZOR8SensorTempletData::pHostWriteRefused() {
    pOfferSaveToMeter(true);
}

void TFrameZOR8SensorTempletData::OnBtnViewModelClick() {
    TFormSensorModel dialog(this);
    dialog.SetLanguageID(FLanguageID);
    TFrameZOR8SensorModel* frame = dialog.Frame();
    frame->OnShowDebugMsg = OnShowDebugMsg;
    frame->OnSensorModelLibModifyEvent = [this](const QString& AID,
                                                const TSensorModelLibSumData& ALib) {
        OnSensorModelLibModify(AID, ALib);
    };
    frame->pSetLibPart(fSensorModelLibPart(FPart));
    pCloseWithHost(&dialog);
    Prompter().ExecModal(&dialog);
}

void TFrameZOR8SensorTempletData::OnBtnSetCalParamClick() {
    TFormSensorSN dialog(this);
    dialog.OnSensorCalParamModifyEvent = [this](const QString& AID,
                                                const TSensorCalParamSum& ASets) {
        OnSensorCalParamModify(AID, ASets);
    };
    dialog.SetSensorCalParamSum(FPart.SensorCalParamSum);
    dialog.SetCommID(FPart.CommID);
    pCloseWithHost(&dialog);
    Prompter().ExecModal(&dialog);
}

// A dialog of the page ends when the window that hosts the page does (its meter went away), and
// then asks nothing.
void TFrameZOR8SensorTempletData::pCloseWithHost(QDialog* ADialog) {
    if (auto* host = qobject_cast<QDialog*>(window()))
        connect(host, &QDialog::finished, ADialog, [ADialog] { ADialog->done(QDialog::Rejected); });
}

// ---------------------------------------------------------------------------------------------
// New tables from the dialogs

void TFrameZOR8SensorTempletData::OnSensorModelLibModify(const QString& ACommID,
                                                         const TSensorModelLibSumData& ALib) {
    const TSensorModelLibSumData old = FPart.SensorModelLibSumData;
    FPart.SensorModelLibSumData = ALib;
    if (OnSensorModelLibModifyEvent) OnSensorModelLibModifyEvent(ACommID, ALib);
    // A write under way leaves the library waiting: it goes when that write has ended well.
    if (IsLibPending()) {
        FLibWaiting = true;
        pWriteWaitingLib();
    }
    // Only the templets whose models the new library changed follow it.
    const TSensorTypeSumData& types = FPart.SensorTypeSumData;
    pRefreshChangedTemplets(FPart.ZOR8ArraySensorTempletData, types, old, types, ALib);
    if (FSensorTempletIndex >= 0 && size_t(FSensorTempletIndex) < fCount())
        FThisZOR8SensorTempletData =
            FPart.ZOR8ArraySensorTempletData.TempletData[size_t(FSensorTempletIndex)];
    pRebuildList();
    if (FSensorTempletIndex >= 0) pShowTemplet();
    pRaiseSumChanged();
    pOfferSaveToMeter(true);
}

void TFrameZOR8SensorTempletData::pLibWritten(const TSensorModelLibSumData&,
                                              const TSensorModelLibSumData& AHeld) {
    // The page keeps the user's library (and the templets built from it): when the meter holds
    // another one, it stays pending and the write's report says which models were not taken.
    FLibOnMeter = AHeld;
    if (OnWriteSensorModelLibEvent) OnWriteSensorModelLibEvent(FPart.CommID, AHeld);
    pUpdateSaveToMeter();
}

void TFrameZOR8SensorTempletData::OnSensorCalParamModify(const QString& ACommID,
                                                         const TSensorCalParamSum& ASets) {
    const TSensorCalParamSum old = FPart.SensorCalParamSum;
    FPart.SensorCalParamSum = ASets;
    FCalParamChanged = true;
    if (OnSensorCalParamModifyEvent) OnSensorCalParamModifyEvent(ACommID, ASets);
    const bool changed = fResolveCalParams(old);
    if (FSensorTempletIndex >= 0 && size_t(FSensorTempletIndex) < fCount() && fIsFactoryShown()) {
        // The shown templet keeps its unsaved edits; only its set is looked up again.
        TZOR8SensorTempletData& t = FThisZOR8SensorTempletData;
        t.CalParamIndex = static_cast<int8_t>(
            FindSensorCalParamIndex(ASets, FACTORY_SENSOR_MODEL_ID, t.SensorSN));
        const bool was = FIsEnableModified;
        FIsEnableModified = false;
        pShowSNList(true);
        pShowCalParam(t.CalParamIndex);
        FIsEnableModified = was;
    }
    if (changed) pRaiseSumChanged();
    pOfferSaveToMeter(true);
}

// Every factory-model templet finds its set again by its serial number: an index into the old
// table would name another sensor's set. Only a templet whose set itself changed (its values, or
// it came or went) takes the sensitivity of its set now and its limits from the library; one
// whose set is as it was keeps its bytes.
bool TFrameZOR8SensorTempletData::fResolveCalParams(const TSensorCalParamSum& AOld) {
    TZOR8ArraySensorTempletSumData& table = FPart.ZOR8ArraySensorTempletData;
    const TSensorCalParamSum& sets = FPart.SensorCalParamSum;
    bool changed = false;
    for (size_t i = 0; i < fCount(); ++i) {
        TZOR8SensorTempletData t = table.TempletData[i];
        if (t.SensorModelID != FACTORY_SENSOR_MODEL_ID) continue;
        const int was = FindSensorCalParamIndex(AOld, FACTORY_SENSOR_MODEL_ID, t.SensorSN);
        const int at = FindSensorCalParamIndex(sets, FACTORY_SENSOR_MODEL_ID, t.SensorSN);
        const bool same = was >= 0 && at >= 0 ? std::memcmp(&AOld.CalParams[size_t(was)],
                                                            &sets.CalParams[size_t(at)],
                                                            sizeof(TSensorCalParam)) == 0
                                              : was == at;
        if (same && was == at) continue;
        t.CalParamIndex = static_cast<int8_t>(at);
        if (!same && at >= 0) {
            const TZOR8SensorTempletData before = t;
            // A set whose values give no number (a NaN the meter holds) is no sensitivity: the
            // templet keeps its own.
            if (const float ks = fCalcSensorKs(sets.CalParams[size_t(at)]); std::isfinite(ks))
                t.Coefficient = ks;
            if (!SameSensing(t, before))
                pRefreshSensorTempletByLib(t, FPart.SensorTypeSumData, FPart.SensorModelLibSumData);
        }
        if (std::memcmp(&t, &table.TempletData[i], sizeof t) != 0) {
            table.TempletData[i] = t;
            changed = true;
        }
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Events

void TFrameZOR8SensorTempletData::pRaiseModify(int32_t AType,
                                               const TZOR8SensorTempletData& ATemplet,
                                               uint8_t ADeletedID, uint8_t ANewID) {
    if (!OnZOR8SensorTempletModifyEvent) return;
    TZOR8SensorTempletChangedData c;
    c.ChangedType = AType;
    c.newData = ATemplet;
    c.newName = fSensorTempletTitle(ATemplet);
    c.DeletedTempletID = ADeletedID;
    c.NewTempletID = ANewID;
    OnZOR8SensorTempletModifyEvent(c);
}

void TFrameZOR8SensorTempletData::pRaiseSumChanged() {
    if (OnZOR8SensorTempletSumDataChangedEvent)
        OnZOR8SensorTempletSumDataChangedEvent(FPart.ZOR8ArraySensorTempletData);
}

// ---------------------------------------------------------------------------------------------
// Writes

void TFrameZOR8SensorTempletData::pWireWriteChain() {
    FWriteChain->SetSendFunc(fCommHandleSender());
    connect(FWriteChain, &TRequestChain::Finished, this,
            &TFrameZOR8SensorTempletData::pOnWriteEnded);
    FWriteChain->FOnLibWritten = [this](const TSensorModelLibSumData& ASent,
                                        const TSensorModelLibSumData& AHeld) {
        pLibWritten(ASent, AHeld);
    };
    FWriteChain->FOnCalParamsWritten = [this](const TSensorCalParamSum& ASets) {
        // The sets the meter holds (taken, or read back after a write whose outcome was not
        // known): the page's own still go with the next write while they differ.
        FCalParamChanged = MakeSensorCalParamSetPayload(ASets) !=
                           MakeSensorCalParamSetPayload(FPart.SensorCalParamSum);
    };
}

bool TFrameZOR8SensorTempletData::pSaveTablesToMeter() {
    if (FWriteChain->IsRunning() || FWriteLocked) {
        pTell(fLangText(QStringLiteral("正在写入仪表,请稍候."),
                        QStringLiteral("A write to the meter is under way; wait for its end."),
                        QStringLiteral("Une écriture vers l'appareil est en cours ; attendez sa "
                                       "fin.")));
        return false;
    }
    TSensorLibWriteChain::TPlan plan;
    if (IsLibPending()) plan.Lib = FPart.SensorModelLibSumData;
    if (FCalParamChanged && FPart.MeterSoftVersion >= SENSOR_CAL_PARAM_MIN_SOFT_VERSION)
        plan.CalParams = FPart.SensorCalParamSum;
    plan.Templets = FPart.ZOR8ArraySensorTempletData;
    return fStartWrite(plan);
}

bool TFrameZOR8SensorTempletData::fStartWrite(const TSensorLibWriteChain::TPlan& APlan) {
    pShowWriteState(
        fLangText(QStringLiteral("正在写入仪表..."), QStringLiteral("Writing to the meter..."),
                  QStringLiteral("Écriture vers l'appareil...")),
        false);
    FBtnSaveToMeter->setEnabled(false);
    // What the meter holds before, so that a table read back can be told as it was.
    TSensorLibWriteChain::TPlan held;
    held.Lib = FLibOnMeter;
    const bool started = FWriteChain->Start(APlan, held);
    if (!started) pShowWriteState(fWriteReportText(FWriteChain->fReport()), true);
    return started;
}

void TFrameZOR8SensorTempletData::pOnWriteEnded(TChainState AState, const QString&) {
    const bool done = AState == TChainState::Done;
    pShowWriteState(fWriteReportText(FWriteChain->fReport()), !done);
    if (!done) {
        // Not written: "Save To Meter" tries again, nothing goes by itself.
        FLibWaiting = false;
        pOfferSaveToMeter(true);
        return;
    }
    pUpdateSaveToMeter();
    pWriteWaitingLib();
}

void TFrameZOR8SensorTempletData::pWriteWaitingLib() {
    if (!FLibWaiting || FWriteChain->IsRunning() || FWriteLocked ||
        FPart.MeterModel != METER_MODEL_ZOR8)
        return;
    FLibWaiting = false;
    if (!IsLibPending()) return;
    TSensorLibWriteChain::TPlan plan;
    plan.Lib = FPart.SensorModelLibSumData;
    fStartWrite(plan);
}

// ---------------------------------------------------------------------------------------------

void TFrameZOR8SensorTempletData::pTell(const QString& AText) {
    Prompter().Information(this, kPrompt, AText);
}
