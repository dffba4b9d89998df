/*
 * Builds and runs the display page of the setup frame: the meter's display language, a back-light
 * slider and the printer title, plus three hidden radio groups that are filled from the dictionary
 * but never collected. pInit keeps the meter's display record in FMeterDisplay along with the
 * factory facts, fills the lists and calls pShow, which puts the record on the controls and notes
 * what was shown. MeterDisplayConfigData starts from that record and overwrites only the fields
 * the user moved away from what was shown, so untouched fields go back as the meter sent them.
 * pFollowMeter merges in a newer meter record and redraws the page while keeping the user's own
 * edits.
 */
#include "uFrameZORDisplay.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "uAppDataDef.h"
#include "uDictBLL.h"
#include "uListControls.h"
#include "uMeterText.h"
#include "uPublic.h"
#include "uSetupRules.h"
#include "uUICommonFunc.h"

TFrameZORDisplay::TFrameZORDisplay(QWidget* AParent) : TSetupPage(AParent) {
    setObjectName(QStringLiteral("FrameZORDisplay"));
    auto* root = new QVBoxLayout(this);
    rgLanguage = Named(new TRadioGroup(this), "rgLanguage");
    rgLanguage->SetColumns(3);
    root->addWidget(rgLanguage);
    gbBlackLight = Named(new QGroupBox(this), "gbBlackLight");
    auto* light = new QHBoxLayout(gbBlackLight);
    tbBlackLight = Named(new QSlider(Qt::Horizontal, gbBlackLight), "tbBlackLight");
    tbBlackLight->setRange(BLACK_LIGHT_MIN, BLACK_LIGHT_MAX);
    tbBlackLight->setPageStep(1);
    tbBlackLight->setTickPosition(QSlider::TicksBelow);
    tbBlackLight->setTickInterval(1);
    LabelBlackLight = Named(new QLabel(gbBlackLight), "LabelBlackLight");
    LabelBlackLight->setMinimumWidth(24);
    light->addWidget(tbBlackLight, 1);
    light->addWidget(LabelBlackLight);
    // The label follows every slider move. pShow also sets the label directly, because setValue
    // with an unchanged value emits no valueChanged.
    connect(tbBlackLight, &QSlider::valueChanged, LabelBlackLight,
            [this](int AValue) { LabelBlackLight->setNum(AValue); });
    root->addWidget(gbBlackLight);
    gbPrinterTitle = Named(new QGroupBox(this), "gbPrinterTitle");
    auto* title = new QHBoxLayout(gbPrinterTitle);
    EditPrinterTitle = Named(new QLineEdit(gbPrinterTitle), "EditPrinterTitle");
    // The field holds 31 bytes of text; a longer text in a double-byte code page is cut when
    // it is written, and the user told.
    EditPrinterTitle->setMaxLength(PRINTER_TITLE_MAX_TEXT);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->addWidget(EditPrinterTitle);
    FTitleFit = new TFitNote(gbPrinterTitle, EditPrinterTitle, PRINTER_TITLE_MAX_TEXT);
    titleColumn->addWidget(FTitleFit);
    title->addLayout(titleColumn);
    root->addWidget(gbPrinterTitle);
    // Filled for other hosts; this program neither shows nor writes them.
    rgMode = Named(new TRadioGroup(this), "rgMode");
    rgDataPage = Named(new TRadioGroup(this), "rgDataPage");
    rgStyle = Named(new TRadioGroup(this), "rgStyle");
    for (TRadioGroup* g : {rgMode, rgDataPage, rgStyle}) {
        g->hide();
        root->addWidget(g);
    }
    root->addStretch(1);
    pAddButtons(root, setupbtn::EnterDisplay, setupbtn::PushDisplay);
    pSetCaptions();
}

void TFrameZORDisplay::pSetCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    rgLanguage->setTitle(t.DisplayCfg_rgLanguage);
    gbBlackLight->setTitle(t.DisplayCfg_gbBlackLight);
    tbBlackLight->setAccessibleName(t.DisplayCfg_gbBlackLight);
    gbPrinterTitle->setTitle(t.DisplayCfg_gbPrinterTitle);
    EditPrinterTitle->setAccessibleName(t.DisplayCfg_gbPrinterTitle);
    FTitleFit->pSetField(t.DisplayCfg_gbPrinterTitle);
    rgMode->setTitle(t.DisplayCfg_rgMode);
    rgDataPage->setTitle(t.DisplayCfg_rgDataPage);
    rgStyle->setTitle(t.DisplayCfg_rgStyle);
    pSetButtonCaptions();
}

void TFrameZORDisplay::pInit(const TSetupFacts& AFacts, const TMeterDisplayConfigData& AData) {
    FFactory = AFacts.Factory;
    FMeterDisplay = AData;
    // A cut notice from an earlier collection must not carry over to a freshly loaded record.
    FCutTitle.reset();
    pSetCaptions();
    const int lang = gSystemRunData.LanguageID;
    pFillRadioGroupByProgPID(rgMode, QStringLiteral("MeterDisplayMode"), false, lang);
    pFillRadioGroupByProgPID(rgDataPage, QStringLiteral("MeterDisplayDataPage"), false);
    pFillRadioGroupByProgPID(rgStyle, QStringLiteral("MeterDisplayStyle"), false, lang);
    pFillLanguages();
    pShow();
}

void TFrameZORDisplay::pExit() {
    for (TRadioGroup* g : {rgLanguage, rgMode, rgDataPage, rgStyle}) pClearItemData(g);
}

void TFrameZORDisplay::pFillLanguages() {
    TArrayDict rows;
    if (gDictBLL)
        gDictBLL->fGetDictDataByProgPIDInLanguage(rows, QStringLiteral("MeterLanguage"),
                                                  gSystemRunData.LanguageID);
    const TZOR8FactoryData& f = FFactory;
    pClearItemData(rgLanguage);
    for (const TBDict& row :
         fFilterDictByCodeSet(rows, f.LanguageSet, sizeof f.LanguageSet, f.LanguageNumber)) {
        _CbbItemItemData r;
        r.C = row.ValueChar;
        rgLanguage->AddItem(row.Name, QVariant::fromValue(r));
    }
    // Nothing is selected until pShow picks the meter's language. If the meter's code is not among
    // the filtered rows, the group stays unselected, and collection then leaves the meter's code
    // in place.
    rgLanguage->SetItemIndex(-1);
}

void TFrameZORDisplay::pShow() {
    const TMeterDisplayConfigData& d = FMeterDisplay;
    rgLanguage->SetItemIndex(fGetItemIndexByChar(rgLanguage, d.MeterLanguageID));
    // By value: std::clamp takes references, and the field lies unaligned in the packed record.
    const int32_t light = d.BlackLight;
    // A stored level outside the slider's range is shown clamped. For example, a value above
    // BLACK_LIGHT_MAX shows at BLACK_LIGHT_MAX.
    tbBlackLight->setValue(std::clamp<int32_t>(light, BLACK_LIGHT_MIN, BLACK_LIGHT_MAX));
    LabelBlackLight->setNum(tbBlackLight->value());
    // The clamped value is what was shown. Collection compares against it, so an out-of-range
    // level the user never touched is not replaced by its clamped form.
    FShownLight = tbBlackLight->value();
    FShownTitle = PrinterTitleToString(d);
    // A title of the field's full 32 bytes is shown whole; the limit is for what is typed.
    EditPrinterTitle->setMaxLength(std::max<int>(PRINTER_TITLE_MAX_TEXT, int(FShownTitle.size())));
    FTitleFit->pSetMeterText(FShownTitle);
    EditPrinterTitle->setText(FShownTitle);
}

bool TFrameZORDisplay::fCheckInput(QString& AProblem, QWidget*& AWhere) const {
    // An unchanged title goes back as the meter's own bytes, so it is not checked against the code
    // page. AWhere is left untouched in that case.
    if (EditPrinterTitle->text() == FShownTitle) return true;
    AProblem =
        fMeterTextProblem(gComponentTitleName.DisplayCfg_gbPrinterTitle, EditPrinterTitle->text());
    AWhere = EditPrinterTitle;
    return AProblem.isEmpty();
}

TMeterDisplayConfigData TFrameZORDisplay::MeterDisplayConfigData() {
    TMeterDisplayConfigData d = FMeterDisplay;
    // Cleared first so that fCutTitle describes only this collection.
    FCutTitle.reset();
    // A language the program does not offer stays the meter's.
    const uint8_t language = fGetSelectedChar(rgLanguage);
    if (language != 255) d.MeterLanguageID = language;
    // Compared with the shown value rather than the record, for the reason given in pShow.
    if (tbBlackLight->value() != FShownLight) d.BlackLight = tbBlackLight->value();
    const QString title = EditPrinterTitle->text();
    if (title != FShownTitle) {
        bool cut = false;
        // cut reports whether the title exceeds PRINTER_TITLE_MAX_TEXT. The fitted text is kept in
        // FCutTitle for the caller's notice, while SetPrinterTitle fills the record's field from
        // the typed title.
        const QString kept = fFitMeterText(title, PRINTER_TITLE_MAX_TEXT, cut);
        SetPrinterTitle(d, title);
        if (cut) FCutTitle = kept;
    }
    return d;
}

QStringList TFrameZORDisplay::pFollowMeter(const TMeterDisplayConfigData& ANow,
                                           TConflictTake ATake) {
    using T = TMeterDisplayConfigData;
    const TComponentTitleName& t = gComponentTitleName;
    // The places of the shown fields, in this order.
    enum { kLanguage, kLight, kTitle };
    // The vector's order must match the enum above, because kept indexes it by those names.
    const std::vector<TBlockField> fields = {
        fField(offsetof(T, MeterLanguageID), 1, t.DisplayCfg_rgLanguage),
        fField(offsetof(T, BlackLight), sizeof(int32_t), t.DisplayCfg_gbBlackLight),
        fField(offsetof(T, PrinterTitle), sizeof(T::PrinterTitle), t.DisplayCfg_gbPrinterTitle)};
    // Collecting here also resets FCutTitle and may set it again.
    const T mine = MeterDisplayConfigData();
    const TFollowed<T> r = fFollow(FMeterDisplay, mine, ANow, fields, ATake);
    // If the merge leaves the held record as it was, the controls already show it and nothing is
    // redrawn.
    if (std::memcmp(&r.Base, &FMeterDisplay, sizeof(T)) == 0) return r.Conflicts;
    // What the user changed stays on the controls; the rest shows what the meter holds now.
    const int language = rgLanguage->ItemIndex();
    const int light = tbBlackLight->value();
    const QString title = EditPrinterTitle->text();
    // A field keeps the user's value when the merge did not take it (r.fTaken) and the user's
    // collected bytes differ from the new base. For example, if the user moved the light from 5 to
    // 7, the meter now holds 6 and the field was not taken, the slider returns to 7 after pShow.
    const auto kept = [&](int AField) {
        const TBlockField& f = fields[size_t(AField)];
        return !r.fTaken(size_t(AField)) &&
               std::memcmp(reinterpret_cast<const char*>(&r.Mine) + f.Offset,
                           reinterpret_cast<const char*>(&r.Base) + f.Offset, f.Size) != 0;
    };
    // The merged record becomes the new as-sent baseline before pShow redraws from it.
    FMeterDisplay = r.Base;
    pShow();
    if (kept(kLanguage)) rgLanguage->SetItemIndex(language);
    if (kept(kLight)) tbBlackLight->setValue(light);
    if (kept(kTitle)) EditPrinterTitle->setText(title);
    return r.Conflicts;
}
