#pragma once
// What the user actions of the meter-state soak share: typing and choosing as a user does, the
// numbers and texts typed and the bytes the meter then holds, the channel and templet pages
// reached, and what a templet or model reaches on the meter (its channels, its templets).

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTableView>

#include "meterstate_soak_testutil.h"
#include "uFormSensorSN.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZOR8ChannelSub.h"
#include "uFrameZOR8SensorModel.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uFrameZORDisplay.h"
#include "uFrameZORGeneral.h"
#include "uFrameZORRecording.h"
#include "uFrameZORTrigger.h"
#include "uListControls.h"
#include "uMeterText.h"
#include "uNumberEdit.h"
#include "uSensorPageCommon.h"
#include "uUICommonFunc.h"

namespace soak {

// Typed as a user types: the edit's text selected and replaced key by key.
inline void TypeInto(QLineEdit* AEdit, const QString& AText) {
    AEdit->setFocus();
    AEdit->selectAll();
    QTest::keyClicks(AEdit, AText);
}

// A control a user can reach: shown (on its page) and enabled.
inline bool Usable(const QWidget* AWidget, const QWidget* APage) {
    return AWidget && AWidget->isEnabled() && AWidget->isVisibleTo(APage);
}

// The numbers typed: what a user types, and the float the meter then holds.
inline const std::vector<std::pair<const char*, float>>& TypedNumbers() {
    static const std::vector<std::pair<const char*, float>> v = {
        {"12.5", 12.5f}, {"-40", -40.0f}, {"0", 0.0f},     {"999.125", 999.125f},
        {"7", 7.0f},     {"-0.5", -0.5f}, {"250", 250.0f}, {"1500", 1500.0f}};
    return v;
}

inline std::pair<const char*, float> DrawNumber(uint64_t ADraw, int AVariant) {
    const auto& v = TypedNumbers();
    return v[size_t(ADraw + uint64_t(AVariant) * 3) % v.size()];
}

inline TExpect FloatAt(uint8_t ACmd, size_t AOffset, float AValue, const std::string& AField) {
    return {ACmd, AOffset, stategen::FloatBytes(AValue), AField};
}

// A text the user types, as the meter holds it: its bytes and the NUL after them.
inline TExpect TextAt(uint8_t ACmd, size_t AOffset, const QString& AText,
                      const std::string& AField) {
    return {ACmd, AOffset, EncodeMeterText(AText) + QByteArray(1, '\0'), AField};
}

// Clicks the item of a radio group that is not chosen now, the first from ADraw on; -1 when the
// group offers no other.
inline int ChooseOther(TRadioGroup* AGroup, uint64_t ADraw) {
    const int n = AGroup->Count();
    for (int k = 0; k < n; ++k) {
        const int i = int((ADraw + uint64_t(k)) % uint64_t(n));
        if (i == AGroup->ItemIndex() || !AGroup->Button(i)->isEnabled()) continue;
        AGroup->Button(i)->click();
        return i;
    }
    return -1;
}

inline int ChooseOther(QComboBox* ABox, uint64_t ADraw) {
    const int n = ABox->count();
    for (int k = 0; k < n; ++k) {
        const int i = int((ADraw + uint64_t(k)) % uint64_t(n));
        if (i == ABox->currentIndex()) continue;
        ABox->setCurrentIndex(i);
        return i;
    }
    return -1;
}

// A Boolean shown by a check box or a two-item group after the user switched it: the meter then
// holds 1 or 0 (a value of 2 is shown on, so switching it gives 0).
inline QByteArray SwitchedFlag(bool AOnNow) {
    return QByteArray(1, char(AOnNow ? 1 : 0));
}

inline std::string ChannelName(int AChannel) {
    return "A6 ch" + std::to_string(AChannel);
}

inline size_t ChannelAt(int AChannel, size_t AField) {
    return size_t(AChannel - 1) * sizeof(TZOR8ChannelRunConfigData) + AField;
}

// A channel whose page a user can reach, drawn from ADraw; 0 when none.
inline int DrawChannel(TFrameConfig& F, uint64_t ADraw) {
    for (int k = 0; k < int(ZOR8_CHANNEL_NUM); ++k) {
        const int c = int((ADraw + uint64_t(k)) % ZOR8_CHANNEL_NUM);
        if (F.FrameZOR8Channel1->IsChannelShown(c)) return c + 1;
    }
    return 0;
}

inline TFrameZOR8ChannelSub* OpenChannel(TFrameConfig& F, int AChannel) {
    F.SetCurrentTab(TFrameConfig::tabZOR8Channels);
    TFrameZOR8ChannelSub* sub = F.FrameZOR8Channel1->FrameZOR8ChannelSub[size_t(AChannel - 1)];
    F.FrameZOR8Channel1->pcChannels->setCurrentWidget(sub);
    return sub;
}

// ---------------------------------------------------------------------------------------------
// The sensor tables

inline TFrameZOR8SensorTempletData& Templets(TFrameConfig& F) {
    F.SetCurrentTab(TFrameConfig::tabTemplet);
    return *F.FrameZOR8SensorTempletData1;
}

// The channels that measure with a templet of ATemplets, as the meter held them: their fields
// and their slaves' follow the templet.
inline std::vector<std::string> ChannelsOf(const TSoak& K, const std::set<uint8_t>& ATemplets) {
    const TMeterControl m = simstate::ConfigRecord(K.Before);
    std::vector<std::string> out;
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
        const TZOR8ChannelRunConfigData& c = m.ZOR8ArrayChannelRunConfigData[i];
        if (!ATemplets.count(c.SensorTempletNo)) continue;
        out.push_back(ChannelName(int(i + 1)));
        if (i % 2 == 0 && i + 1 < ZOR8_CHANNEL_NUM) out.push_back(ChannelName(int(i + 2)));
    }
    return out;
}

// The templets made with a library model of AModel, as the meter held them: those of that model,
// those that name it as their relation sensor, and those whose model has it as its relation
// sensor (a templet refreshed from the library takes its relation from its model). A templet is
// named by its place in the table, whatever number the meter's bytes give it.
inline std::set<uint8_t> TempletsOfModel(const TSoak& K, uint16_t AModel) {
    const TMeterControl m = simstate::ConfigRecord(K.Before);
    const TSensorModelLibSumData& lib = m.SensorModelLibSumData;
    std::set<uint8_t> out;
    for (size_t i = 0; i < ClampedValidTempletNum(m.ZOR8ArraySensorTempletData); ++i) {
        const TZOR8SensorTempletData& t = m.ZOR8ArraySensorTempletData.TempletData[i];
        bool reached = t.SensorModelID == AModel || t.RelationSensorID == AModel;
        for (size_t k = 0; k < ClampedModelLibNum(lib) && !reached; ++k)
            reached = lib.SensorModelData[k].ModelID == t.SensorModelID &&
                      lib.SensorModelData[k].RelationSensorID == AModel;
        if (reached) out.insert(uint8_t(i + 1));
    }
    return out;
}

inline std::string TempletName(size_t ANumber) {
    return "A7 t" + std::to_string(ANumber);
}

// A templet of the list clicked, drawn from ADraw among those AOffered takes; -1 when none.
inline int ClickTemplet(TFrameZOR8SensorTempletData& P, uint64_t ADraw,
                        const std::function<bool()>& AOffered) {
    QListWidget* list = P.SensorList();
    for (int k = 0; k < list->count(); ++k) {
        const int row = int((ADraw + uint64_t(k)) % uint64_t(list->count()));
        list->setCurrentRow(row);
        P.OnListItemClick(row);
        if (P.SensorTempletIndex() == row && AOffered()) return row;
    }
    return -1;
}

// An edit of one templet, saved on the page, then "Save To Meter": the templet and the
// channels that measure with it.
inline TChange TempletChange(TSoak& K, TFrameConfig& F, int ARow, const std::string& AWhat,
                             std::vector<TExpect> AExpect) {
    TFrameZOR8SensorTempletData& p = Templets(F);
    p.BtnSave()->click();
    const uint8_t number = uint8_t(ARow + 1);
    std::vector<std::string> reach = ChannelsOf(K, {number});
    reach.push_back(TempletName(number));
    // A count beyond the table's room cannot go back: the table goes with the count it holds.
    const TMeterControl m = simstate::ConfigRecord(K.Before);
    const TZOR8ArraySensorTempletSumData& ts = m.ZOR8ArraySensorTempletData;
    if (ts.ValidTempletNum != ClampedValidTempletNum(ts)) reach.push_back("A7.head");
    return TChange{AWhat + " of templet " + std::to_string(number), p.BtnSaveToMeter(),
                   Fields(reach), std::move(AExpect)};
}

// The library dialog opened from the templet page, ADo run in it, then closed; the library it
// hands on is written at once (its status is the templet page's).
inline std::optional<TChange> InLibrary(
    TSoak& K, TFrameConfig& F,
    const std::function<std::optional<TChange>(TFrameZOR8SensorModel&)>& ADo) {
    TFrameZOR8SensorTempletData& p = Templets(F);
    if (!p.BtnViewModel()->isEnabled()) return std::nullopt;
    std::optional<TChange> change;
    K.Nested = [&](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormSensorModel*>(ADialog);
        if (!d) return int(QDialog::Rejected);
        change = ADo(*d->Frame());
        if (change && d->Frame()->BtnSaveToMeter()->isEnabled())
            d->Frame()->BtnSaveToMeter()->click();
        d->BtnExit()->click();
        return d->result();
    };
    p.BtnViewModel()->click();
    K.Nested = nullptr;
    if (change) change->Status = [&p] { return p.WriteStatePanel()->text(); };
    return change;
}

// The row of a library model the user may change (an own model), drawn from ADraw; -1 when none.
inline int OwnModelRow(const TFrameZOR8SensorModel& M, uint64_t ADraw) {
    const TSensorModelLibSumData& lib = M.SensorModelLibSumData();
    const size_t n = ClampedModelLibNum(lib);
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (ADraw + k) % n;
        if (IsSelfDefSensorModelID(lib.SensorModelData[i].ModelID)) return int(i);
    }
    return -1;
}

inline void ClickRow(QTableView* AGrid, int ARow) {
    AGrid->setCurrentIndex(AGrid->model()->index(ARow, 0));
}

inline std::string ModelName(size_t ARow) {
    return "A8 m" + std::to_string(ARow + 1);
}

}  // namespace soak
