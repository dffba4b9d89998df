/*
 * Manages the ZOR-8 channel settings: a tab widget with one sub-page per channel, a templet view
 * under it, and two notice labels above it. pInit resets the sub-pages and captions;
 * pSetSensorTables then stores the meter facts and tables, wires each sub-page's callbacks back
 * into this page, and removes the tabs of channels the meter lacks. The templet view follows the
 * channel in front, and changes to templets, sensor types, the model library and calibration
 * parameters are kept in FTables and passed to every sub-page and the view. Collecting and
 * checking run over all channels, hidden ones included.
 */
#include "uFrameZOR8Channel.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "uAppDataDef.h"
#include "uBaseDefFunc.h"
#include "uCommonSensorFunc.h"

TFrameZOR8Channel::TFrameZOR8Channel(QWidget* AParent) : TSetupPage(AParent) {
    setObjectName(QStringLiteral("FrameZOR8Channel"));
    // The two labels are added before the tab widget, so the rule summary and trigger notice sit
    // above the channels.
    FEnterUnlessPush = true;
    auto* root = new QVBoxLayout(this);
    pcChannels = Named(new QTabWidget(this), "pcChannels");
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
        auto* page = new TFrameZOR8ChannelSub(pcChannels);
        page->setObjectName(QStringLiteral("FrameZOR8ChannelSub%1").arg(i + 1));
        FrameZOR8ChannelSub[i] = page;
        pcChannels->addTab(page, QString());
    }
    FrameZOR8ShowSensorTempletData1 = new TFrameZOR8ShowSensorTempletData(this);
    for (QLabel** l : {&LabelRuleSummary, &LabelTriggerFollows}) {
        *l = new QLabel(this);
        (*l)->setWordWrap(true);
        (*l)->setTextFormat(Qt::PlainText);
        (*l)->hide();
        root->addWidget(*l);
    }
    LabelRuleSummary->setObjectName(QStringLiteral("LabelRuleSummary"));
    LabelRuleSummary->setStyleSheet(QStringLiteral("color: #a00000;"));
    LabelTriggerFollows->setObjectName(QStringLiteral("LabelTriggerFollows"));
    // The stretch factors give the channel tabs three parts of the spare height and the templet
    // view two.
    root->addWidget(pcChannels, 3);
    root->addWidget(FrameZOR8ShowSensorTempletData1, 2);
    // The Enter and Push ids set here are the ones TFrameConfig::OnBtnClick turns into a channel
    // write or a push request.
    pAddButtons(root, setupbtn::EnterChannels, setupbtn::PushRunConfig);
    connect(pcChannels, &QTabWidget::currentChanged, this,
            [this] { pTabShown(fChannelInFront()); });
}

void TFrameZOR8Channel::SetLanguageID(int ALanguageID) {
    for (TFrameZOR8ChannelSub* p : FrameZOR8ChannelSub) p->SetLanguageID(ALanguageID);
    FrameZOR8ShowSensorTempletData1->SetLanguageID(ALanguageID);
}

void TFrameZOR8Channel::pSetCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    const QString names[] = {t.SetupChannel1, t.SetupChannel2, t.SetupChannel3, t.SetupChannel4,
                             t.SetupChannel5, t.SetupChannel6, t.SetupChannel7, t.SetupChannel8};
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
        FCaptions[i] = names[i];
        // A page removed from the tab widget has no index, so only its caption is stored;
        // FCaptions supplies the text when pSetSensorTables puts the page back.
        const int at = pcChannels->indexOf(FrameZOR8ChannelSub[i]);
        if (at >= 0) pcChannels->setTabText(at, names[i]);
    }
    pSetButtonCaptions();
    // The summary and trigger notice are rebuilt here so that a language change also reaches their
    // text.
    pShowRuleSummary();
    pSetTriggerFollows(FTriggerFollows);
}

void TFrameZOR8Channel::pInit() {
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) FrameZOR8ChannelSub[i]->pInit(int(i));
    FrameZOR8ShowSensorTempletData1->pInit();
    // -1 means no channel has been brought to front yet, so templet requests from any sub-page are
    // ignored until pTabShown runs.
    FChannelInDex = -1;
    FTriggerFollows = false;
    // Captions must be filled before pSetSensorTables, which passes FCaptions when it shows a page
    // again.
    pSetCaptions();
}

void TFrameZOR8Channel::pSetSensorTables(const TSetupFacts& AFacts,
                                         const TSetupSensorTables& ATables) {
    FFacts = AFacts;
    FTables = ATables;
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
        TFrameZOR8ChannelSub* p = FrameZOR8ChannelSub[i];
        p->FOnZOR8ChannelRunConfigChangeEvent = [this](const TZOR8RunConfigChangedData& D) {
            pRoute(D);
        };
        p->FOnReqShowTempletDataEvent = [this](int AIndex, uint8_t AID) {
            // Only the channel in front may change the shared templet view; requests from the
            // other sub-pages are dropped.
            if (AIndex == FChannelInDex) FrameZOR8ShowSensorTempletData1->pShowTempletDataByID(AID);
        };
        p->FChannelOf = [this](int AIndex) {
            // Gives a sub-page another channel's current settings; an index outside the channels
            // yields default-constructed data.
            return AIndex >= 0 && AIndex < int(ZOR8_CHANNEL_NUM)
                       ? FrameZOR8ChannelSub[size_t(AIndex)]->ZOR8ChannelRunConfigData()
                       : TZOR8ChannelRunConfigData{};
        };
        p->FOnRuleChangeShown = [this] { pShowRuleSummary(); };
        // Only channel 1's page gets these two handlers, and each forwards only when this page's
        // own handler has been set.
        if (i == 0) {
            p->FZOR8ChannelOnly1RunConfigChangeEvent = [this](const TZOR8ChannelRunConfigData& D) {
                if (FZOR8ChannelOnly1RunConfigChangeEvent) FZOR8ChannelOnly1RunConfigChangeEvent(D);
            };
            p->FOnChannelOneFollowed = [this](const TZOR8ChannelRunConfigData& D) {
                if (FOnChannelOneFollowed) FOnChannelOneFollowed(D);
            };
        }
        p->pSetSensorTables(FFacts, FTables);
    }
    const size_t shown = ClampedChannelNumber(FFacts.ChannelNumber);
    const std::vector<QWidget*> order(FrameZOR8ChannelSub.begin(), FrameZOR8ChannelSub.end());
    // Channel 1 is never removed; the loop starts at the second page. With a clamped count of 4,
    // channels 2 to 4 stay and the rest are taken out of the tab widget.
    for (size_t i = 1; i < ZOR8_CHANNEL_NUM; ++i)
        SetPageShown(pcChannels, order, FrameZOR8ChannelSub[i], i < shown, FCaptions[i]);
    pShowTempletView();
}

void TFrameZOR8Channel::pShowTempletView() {
    // The view reads the sensor tables of a meter record; it gets one that holds just those.
    TMeterControl tables;
    // Only the comm id and the four tables are set; every other field of this record stays
    // default-constructed.
    tables.CommID = FFacts.CommID;
    tables.SensorTypeSumData = FTables.Types;
    tables.ZOR8ArraySensorTempletData = FTables.Templets;
    tables.SensorModelLibSumData = FTables.Lib;
    tables.SensorCalParamSum = FTables.CalParams;
    FrameZOR8ShowSensorTempletData1->pSetMeterControl(tables);
    // The templet set is passed again after the record, so the view shows it directly.
    FrameZOR8ShowSensorTempletData1->SetTempletSum(FTables.Templets);
}

void TFrameZOR8Channel::pFillNewZOR8RunConfigData(const TZOR8ArrayChannelRunConfigData& AConfig) {
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i)
        FrameZOR8ChannelSub[i]->SetZOR8ChannelRunConfigData(AConfig[i]);
    // After all channels are replaced, the view is refreshed for the channel in front and the
    // summary for the new rules.
    pTabShown(fChannelInFront());
    pShowRuleSummary();
}

TZOR8ArrayChannelRunConfigData TFrameZOR8Channel::ZOR8ArrayChannelRunConfigData() {
    TZOR8ArrayChannelRunConfigData out{};
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i)
        out[i] = FrameZOR8ChannelSub[i]->ZOR8ChannelRunConfigData();
    return out;
}

void TFrameZOR8Channel::pShowRuleSummary() {
    QStringList names;
    bool edited = false;
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i)
        if (IsChannelShown(int(i)) && !FrameZOR8ChannelSub[i]->fRuleChange().Why.isEmpty()) {
            names << FCaptions[i];
            // One edited channel is enough to switch the whole notice: with channels 2 and 5
            // listed and only 5 edited, the label uses the written-as-shown text for both.
            edited = edited || FrameZOR8ChannelSub[i]->fIsEdited();
        }
    LabelRuleSummary->setVisible(!names.isEmpty());
    if (names.isEmpty()) return;
    const QString list =
        names.join(fLangText(QStringLiteral("、"), QStringLiteral(", "), QStringLiteral(", ")));
    // A channel the user changed goes as its page shows it, not as the meter holds it.
    if (edited)
        return LabelRuleSummary->setText(
            fLangText(QStringLiteral("按页面显示的内容写入,尽管本页的规则会改变它们:%1(原因见各通道"
                                     "页)。"),
                      QStringLiteral("Written as the pages show them, though the page's rules "
                                     "would change them: %1 (each channel's page says why)."),
                      QStringLiteral("Écrits tels que les pages les montrent, bien que les règles "
                                     "de la page les changeraient : %1 (la page de chaque canal "
                                     "dit pourquoi)."))
                .arg(list));
    LabelRuleSummary->setText(
        fLangText(
            QStringLiteral("%1按仪表保存的内容写回,尽管本页的规则会改变它们(原因见各通道页)。"),
            QStringLiteral("%1 go back as the meter holds them, though the page's rules "
                           "would change them (each channel's page says why)."),
            QStringLiteral("%1 sont réécrits tels que l'appareil les tient, bien que les "
                           "règles de la page les changeraient (la page de chaque canal "
                           "dit pourquoi)."))
            .arg(list));
}

void TFrameZOR8Channel::pSetTriggerFollows(bool AFollows) {
    // The flag is kept so pSetCaptions can rewrite the notice in a new language.
    FTriggerFollows = AFollows;
    LabelTriggerFollows->setVisible(AFollows);
    if (!AFollows) return;
    LabelTriggerFollows->setText(fLangText(
        QStringLiteral("通道1已改变:超限触发随之采用通道1的传感器类型、单位和限值(见触发页),并与"
                       "通道配置一起写入。"),
        QStringLiteral("Channel 1 changed: the over-limit trigger follows its sensor type, unit "
                       "and limits (see the Trigger page) and is written with the channels."),
        QStringLiteral("Le canal 1 a changé : le déclenchement sur dépassement suit son type de "
                       "capteur, son unité et ses limites (voir la page Déclenchement) et est "
                       "écrit avec les canaux.")));
}

bool TFrameZOR8Channel::fCheckInput(QString& AProblem, QWidget*& AWhere) {
    // Checking stops at the first channel that fails, so at most one problem is reported; the
    // sub-page has already set AProblem and AWhere.
    for (int i = 0; i < int(ZOR8_CHANNEL_NUM); ++i) {
        if (FrameZOR8ChannelSub[size_t(i)]->fCheckInput(AProblem, AWhere)) continue;
        // The problem is prefixed with the channel's caption, for example a caption followed by "
        // - " and the sub-page's text.
        AProblem = FCaptions[size_t(i)] + QStringLiteral(" - ") + AProblem;
        // A hidden channel is still checked, but its tab is not brought forward since the tab
        // widget does not hold it.
        if (IsChannelShown(i)) pcChannels->setCurrentWidget(FrameZOR8ChannelSub[size_t(i)]);
        return false;
    }
    return true;
}

void TFrameZOR8Channel::pExit() {
    for (TFrameZOR8ChannelSub* p : FrameZOR8ChannelSub) p->pExit();
}

void TFrameZOR8Channel::pTabShown(int AIndex) {
    // Ignores -1 from fChannelInFront, which comes when the current tab is not one of the channel
    // pages.
    if (AIndex < 0 || AIndex >= int(ZOR8_CHANNEL_NUM)) return;
    FChannelInDex = AIndex;
    FrameZOR8ShowSensorTempletData1->pShowTempletDataByID(
        FrameZOR8ChannelSub[size_t(AIndex)]->SensorTempletID());
}

void TFrameZOR8Channel::pRoute(const TZOR8RunConfigChangedData& AData) {
    // Only taking a channel as slave and releasing it are routed; every other change type is
    // dropped here.
    if (AData.ChangedType != runconfigchange::TakeAsSlave &&
        AData.ChangedType != runconfigchange::Release)
        return;
    if (AData.ChannelID < 1 || AData.ChannelID > ZOR8_CHANNEL_NUM) return;
    // ChannelID counts from 1, so ChannelID 3 goes to the sub-page at index 2.
    FrameZOR8ChannelSub[AData.ChannelID - 1u]->pSetSlaveChannelData(AData);
}

void TFrameZOR8Channel::OnZOR8SensorTempletModifyEvent(
    const TZOR8SensorTempletChangedData& AChange) {
    // When fModifySensorTempletSum reports the change was not applied to the stored templets, the
    // sub-pages and view are left untouched.
    if (!fModifySensorTempletSum(FTables.Templets, AChange)) return;
    for (TFrameZOR8ChannelSub* p : FrameZOR8ChannelSub) p->OnZOR8SensorTempletModifyEvent(AChange);
    FrameZOR8ShowSensorTempletData1->OnZOR8SensorTempletModifyEvent(AChange);
    pShowRuleSummary();
}

void TFrameZOR8Channel::OnZOR8SensorTempletSumDataChangedEvent(
    const TZOR8ArraySensorTempletSumData& ASet) {
    // The whole set replaces FTables.Templets before the view and sub-pages get it, so a later
    // pShowTempletView shows the same set.
    FTables.Templets = ASet;
    FrameZOR8ShowSensorTempletData1->SetTempletSum(ASet);
    for (TFrameZOR8ChannelSub* p : FrameZOR8ChannelSub) p->SetZOR8ArraySensorTempletSumData(ASet);
    pShowRuleSummary();
}

void TFrameZOR8Channel::pModifySensorTypeSunData(const TSensorTypeSumData& ATypes) {
    FTables.Types = ATypes;
    FrameZOR8ShowSensorTempletData1->pModifySensorTypeSunData(ATypes);
    // Each sub-page updates its own sensor-type choices; the rule summary is not rebuilt here.
    for (TFrameZOR8ChannelSub* p : FrameZOR8ChannelSub) p->pUpdateSensorType(ATypes);
}

void TFrameZOR8Channel::OnSensorCalParamModifyEvent(const TSensorCalParamSum& AParams) {
    FTables.CalParams = AParams;
    // Calibration parameters reach only the templet view; the sub-pages are not told.
    FrameZOR8ShowSensorTempletData1->OnSensorCalParamModifyEvent(AParams);
}

void TFrameZOR8Channel::OnSensorModelLibModifyEvent(const TSensorModelLibSumData& ALib) {
    FTables.Lib = ALib;
    FrameZOR8ShowSensorTempletData1->SetSensorModelLib(ALib);
    for (TFrameZOR8ChannelSub* p : FrameZOR8ChannelSub) p->pUpdateSensorModelLib(ALib);
}

int TFrameZOR8Channel::fChannelInFront() const {
    // Linear search for the sub-page the tab widget shows in front; -1 when none matches.
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i)
        if (FrameZOR8ChannelSub[i] == pcChannels->currentWidget()) return int(i);
    return -1;
}

bool TFrameZOR8Channel::IsChannelShown(int AIndex) const {
    // A channel counts as shown only while the tab widget holds its page, which pSetSensorTables
    // decides from the channel count.
    return AIndex >= 0 && AIndex < int(ZOR8_CHANNEL_NUM) &&
           pcChannels->indexOf(FrameZOR8ChannelSub[size_t(AIndex)]) >= 0;
}
