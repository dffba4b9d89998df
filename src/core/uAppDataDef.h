/*
 * Declares the per-language text records, the code-name tables and the functions that choose among
 * them. Each record type is generated from a field list, so adding a name to a list adds the
 * QString member, raises FieldCount and exposes the field to pForEachField and fFindTextField with
 * no further edits, and the defaulted operator== compares every field. A language's texts sit in
 * one TAppLanguageTexts. The globals are copies of its seven records, while the code-name tables
 * and scan prompts are read straight from the constant texts by language number.
 */
#pragma once
// User-interface texts in three languages (1 Chinese, 2 English, 3 French): one record of each
// text type per language, the small code-name tables, the current-language copies that the
// windows read, and the lookups by language number (any number but 1, 2 or 3 reads Chinese).
//
// Each record's fields are listed once in an X-macro, which declares the QString members and a
// field walker (pForEachField) so that code reads texts by name (gAppMenuName.mFile) and tests or
// tools can visit every field with its name.

#include <QString>
#include <array>
#include <cstdint>

// Language numbers of the user interface.
enum TAppLanguage : int {
    // Numbers outside 1 to 3 are accepted by most lookups and treated as Chinese; among the
    // functions declared here only fLoadLanguageTexts and fGetScanPromptText refuse them.
    alChinese = 1,
    alEnglish = 2,
    alFrench = 3,
};

// Declares one field as an empty QString; the name in the list becomes the member name unchanged.
#define ZOR8_TEXT_FIELD_DECLARE(AName) QString AName;
// Passes the field's name as a string literal made by stringizing, e.g. "mFile", together with the
// field itself, which is const in the const walker and writable in the other, so a visitor can
// also fill a record by name.
#define ZOR8_TEXT_FIELD_VISIT(AName) AVisitor(#AName, AName);
// Each field adds one term to the sum that starts at 0, e.g. the three meter-language fields give
// 0 +1 +1 +1 = 3.
#define ZOR8_TEXT_FIELD_COUNT(AName) +1

// A record of QString fields with its field count and walker (visitor(const char* name, text)).
#define ZOR8_TEXT_RECORD(ATypeName, AFIELDS)                                \
    struct ATypeName {                                                      \
        AFIELDS(ZOR8_TEXT_FIELD_DECLARE)                                    \
        static constexpr int FieldCount = 0 AFIELDS(ZOR8_TEXT_FIELD_COUNT); \
        template <class V>                                                  \
        void pForEachField(V&& AVisitor) const {                            \
            AFIELDS(ZOR8_TEXT_FIELD_VISIT)                                  \
        }                                                                   \
        template <class V>                                                  \
        void pForEachField(V&& AVisitor) {                                  \
            AFIELDS(ZOR8_TEXT_FIELD_VISIT)                                  \
        }                                                                   \
        bool operator==(const ATypeName&) const = default;                  \
    };

// clang-format off
#define ZOR8_APP_MENU_FIELDS(X) \
    X(mFile) \
    X(mNew) \
    X(mOpenCsvFile) \
    X(mCloseCsvFile) \
    X(mCloseMeter) \
    X(mOpen) \
    X(mSave) \
    X(mSaveAs) \
    X(mSaveAll) \
    X(mAutoSave) \
    X(mExit) \
    X(mTools) \
    X(mAutoScroll) \
    X(mComSetup) \
    X(mTimeCal) \
    X(mSetChColor) \
    X(mZOR) \
    X(mRun) \
    X(mRunAll) \
    X(mStop) \
    X(mStopAll) \
    X(mDownload) \
    X(mSetup) \
    X(mCalibration) \
    X(mSaveCalibrationData) \
    X(mLoadDefaultCalibrationData) \
    X(mCalibrationZOR) \
    X(mClearZORMemory) \
    X(mOnlineUpdate) \
    X(mFactorySetting) \
    X(mLanguage) \
    X(mEnglish) \
    X(mChinese) \
    X(mFrench) \
    X(mHelp) \
    X(mAboutZOR) \
    X(mAboutTelvor) \
    X(mAboutMERO) \
    X(mAboutZORLab) \
    X(mAboutTelvorLab) \
    X(mAboutMEROLab) \
    X(mDelete)

// The first ten names here match the first ten of the prompt list below in name and order, but
// they belong to separate types, so a text stored in one record is never read through the other.
#define ZOR8_APP_STATE_FIELDS(X) \
    X(sNone) \
    X(sInit) \
    X(sOpenCom) \
    X(sLinkOK) \
    X(sRun) \
    X(sReady) \
    X(sLinkFailure) \
    X(sOnSetup) \
    X(sOnCalibration) \
    X(sOnDownload) \
    X(sVEX_AlarmLow) \
    X(sVEX_AlarmHigh) \
    X(sSourceFactorySet) \
    X(sSourceSelfDef)

// Listing order is the order pForEachField visits, so moving a name here changes the order of any
// walk over the record but not how fields are read by name.
#define ZOR8_APP_PROMPT_FIELDS(X) \
    X(sNone) \
    X(sInit) \
    X(sOpenCom) \
    X(sLinkOK) \
    X(sRun) \
    X(sReady) \
    X(sLinkFailure) \
    X(sOnSetup) \
    X(sOnCalibration) \
    X(sOnDownload) \
    X(sFS_SetFirmwareVersionOK) \
    X(sFS_SetFirmwareSNOK) \
    X(sFS_SetSampleRateOK) \
    X(sZOR_SetCurrentChannelOK) \
    X(sZOR_SetChannelSumOK) \
    X(sZOR_AddChannelOK) \
    X(sZOR_DeleteChannelOK) \
    X(sZOR_ChannelIsSelected) \
    X(sZOR_SetSampleRate) \
    X(sZOR_SetSampleRateOK) \
    X(sZOR_ReadSpaceOK) \
    X(sZOR_SetChSensorModel) \
    X(sZOR_SetChSensorModelOK) \
    X(sZOR_SetChSensorSN) \
    X(sZOR_SetChSensorSNOK) \
    X(sZOR_SetChSensorRange) \
    X(sZOR_SetChSensorRangeOK) \
    X(sZOR_SetChSensorCoefficient) \
    X(sZOR_SetChSensorCoefficientOK) \
    X(sZOR_SetChSensorThermType) \
    X(sZOR_SetChSensorThermTypeOK) \
    X(sZOR_SetChParameters) \
    X(sZOR_SetChParametersOK) \
    X(sFC_LoadCalibrationFile) \
    X(sFC_LoadCalibrationFileOK) \
    X(sFC_WriteCalibrationData) \
    X(sFC_WriteCalibrationDataOK) \
    X(sFC_GetCalibrationData) \
    X(sFC_GetCalibrationDataOK) \
    X(sFC_WriteCalibrationFile) \
    X(sFC_WriteCalibrationFileOK) \
    X(sFC_SetCalibrationChannel) \
    X(sFC_SetCalibrationChannelOK) \
    X(sFC_SetCalibrationSampleRate) \
    X(sFC_SetCalibrationSampleRateOK) \
    X(sFC_SetCaliNagativeHotflow) \
    X(sFC_SetCaliZeroHotflow) \
    X(sFC_SetCaliPositiveHotflow) \
    X(sFC_SetCaliHotflowOK) \
    X(sFC_SetCaliNagativeTemp) \
    X(sFC_SetCaliZeroTemp) \
    X(sFC_SetCaliPositiveTemp) \
    X(sFC_SetCaliTempOK) \
    X(sFC_SetCali5VVoltage) \
    X(sFC_SetCali8VVoltage) \
    X(sFC_SetCaliVoltageOK) \
    X(sCS_SetFirmwareSNOK) \
    X(sMP_GetOldPasswordError) \
    X(sMP_GetOldPasswordOK) \
    X(sMP_SetNewPasswordVerifyError) \
    X(sMP_SetNewPasswordOK) \
    X(sDL_SetFirmwareSNOK)

// Names are matched exactly by fFindTextField with qstrcmp, so a lookup string must equal the
// spelling in this list, letter case included.
#define ZOR8_COMPONENT_TITLE_FIELDS(X) \
    X(bOK) \
    X(bStart) \
    X(bEnter) \
    X(bCancel) \
    X(bSave) \
    X(bSaveToMeter) \
    X(bAddFactorySensor) \
    X(bViewModel) \
    X(bExit) \
    X(bAdd) \
    X(bDelete) \
    X(bUpdate) \
    X(bDownload) \
    X(bSet) \
    X(pStatus) \
    X(pPrompt) \
    X(ChannelName) \
    X(ChannelAllName) \
    X(HeatFluxName) \
    X(TemperatureName) \
    X(SensorName) \
    X(lvDataMap) \
    X(lvSampleIndex) \
    X(lvTime) \
    X(lvSensorName) \
    X(lvSensorUnitName) \
    X(lvOverflowTag) \
    X(lvHeatFlow) \
    X(lvHeatFlowUnit) \
    X(lvTemp) \
    X(lvAmbientTemperature) \
    X(lvSortTitle) \
    X(lSenserModel) \
    X(lSenserSN) \
    X(lCompanyName) \
    X(lHeatFlowTitle) \
    X(lTemperatureTitle) \
    X(lAT) \
    X(BtnGetRealData) \
    X(lSampleRate) \
    X(cAutoScroll) \
    X(lDataNumber) \
    X(lDataSource) \
    X(lBegin) \
    X(lEnd) \
    X(lMeterInfo) \
    X(lFileInfo) \
    X(lChannelInfo) \
    X(lCSVMeter) \
    X(lCSVStartMode) \
    X(lCSVStopMode) \
    X(ltsChannelName) \
    X(lMeterSN) \
    X(lMaxChannel) \
    X(lHardVersion) \
    X(lSoftVersion) \
    X(ltsMeterName) \
    X(ltsFileName) \
    X(lgbBaseDataName) \
    X(lFileName) \
    X(lSampleTime) \
    X(lSampleNo) \
    X(ChartFootTitle) \
    X(ChartLeftTitle) \
    X(ChartRigthTitle) \
    X(FormTitleAbout) \
    X(FormTitleAboutMERO) \
    X(CompanyName) \
    X(ModelName) \
    X(FirmwareVersion) \
    X(FirmwareSN) \
    X(HardwareVersion) \
    X(BattaryLevel) \
    X(LinkToTelvor) \
    X(FormTitleAboutLab) \
    X(FormTitleAboutTelvor) \
    X(FormTitleAboutMEROLab) \
    X(Version) \
    X(KeyFormTitle) \
    X(KeyFormPromptTitle) \
    X(ModifyKeyFormCaption) \
    X(EnterOldKeyPrompt) \
    X(EnterNewKeyPrompt) \
    X(ConfirmNewKeyPrompt) \
    X(ComSetupFormTitle) \
    X(ComSetupFormListTitle) \
    X(ScanMeterFormTitle) \
    X(ScanMeterFormListTitle) \
    X(ScanMeterFormPort) \
    X(ScanMeterFormLinked) \
    X(ScanMeterFormState) \
    X(FormTitleFactorySetting) \
    X(bSetRate) \
    X(bSelectUnit) \
    X(FileDownFormTitle) \
    X(FDFormFileList) \
    X(FDFormBtnALL) \
    X(SetupFormTitle) \
    X(SetupFormMEROTitle) \
    X(ZORSetup_TabSheetGeneral) \
    X(ZORSetup_TabSheetChannel) \
    X(ZORSetup_TabSheetTrigger) \
    X(ZORSetup_TabSheetDisplay) \
    X(ZORSetup_TabSheetRecording) \
    X(ZORSetup_TabSheetTemplet) \
    X(ZORSetup_TabSheetCommParam) \
    X(ZORSetup_TabSheetFormula) \
    X(SetupSelectLanguage) \
    X(SetupCompanyName) \
    X(SetuprgChannelID) \
    X(SetupgbChannelConfig) \
    X(SetupSampleRate) \
    X(SetupTemperatureUnit) \
    X(SetupHotFlowRangeModel) \
    X(SetupHotFlowRangeType) \
    X(SetupRange) \
    X(SetupHotFlowUnit) \
    X(SetupSelectSensor) \
    X(SetupSelectTC) \
    X(SetupLabelSensorSN) \
    X(SetupLabelSensibility) \
    X(SetupChannelIsValid) \
    X(SetupIsAutoSampleDataAverage) \
    X(SetupChannel1) \
    X(SetupChannel2) \
    X(SetupChannel3) \
    X(SetupChannel4) \
    X(SetupChannel5) \
    X(SetupChannel6) \
    X(SetupChannel7) \
    X(SetupChannel8) \
    X(SetupIsAlarm) \
    X(SetupIsEnableRelation) \
    X(SetupAlarmUpperLimit) \
    X(SetupAlarmLowerLimit) \
    X(SetupSensorUpperLimit) \
    X(SetupSensorLowerLimit) \
    X(SetupRelationSensor) \
    X(SetupSensorUnit) \
    X(SetupRelationType) \
    X(SetupRelationSensorModel) \
    X(SetupParameters) \
    X(SetupSensorType) \
    X(SetupChannelWorkMode) \
    X(tabHardwareName) \
    X(tabChannelName) \
    X(AutoRangeName) \
    X(ManuRangeName) \
    X(DoubleRangeName) \
    X(SingleRagneName) \
    X(FormTitleSensorConfig) \
    X(SetupFormtsMeasureSetup) \
    X(SetupFormtsSensorSetup) \
    X(SetupFormgbSelectRate) \
    X(SetupFormgbSelectSensor) \
    X(SetupFormLabelSelectedSensor) \
    X(SetupFormLabelRemain) \
    X(SetupFormLabelData) \
    X(SetupFormLabelAbort) \
    X(SetupFormgbSensorList) \
    X(SetupFormgbThisSensor) \
    X(SetupFormLabelParameters) \
    X(SetupFormLabelSenSorList) \
    X(SetupFormgbBaseData) \
    X(SetupFormgbSensorType) \
    X(SetupFormLabelHeatFlux) \
    X(SetupFormLabelWorkMode) \
    X(SetupFormLabelSensorType) \
    X(SetupFormLabelRSensorType) \
    X(SetupFormLabelModel) \
    X(SetupFormLabelSN) \
    X(SetupFormLabelSensitivity) \
    X(SetupFormLabelThermoCouple) \
    X(SetupFormLabelSensorUnit) \
    X(SetupFormLabelRange) \
    X(SetupFormgbCalParam) \
    X(SetupFormLabelPA) \
    X(SetupFormLabelPB) \
    X(SetupFormLabelPC) \
    X(SetupFormLabelPD) \
    X(SetupFormLabelPE) \
    X(SetupFormLabelPF) \
    X(SetupFormgbRunParam) \
    X(SetupFormLabelMeterStartMode) \
    X(SetupFormLabelSampleInterval) \
    X(SetupFormLabelSampleNumber) \
    X(SetupFormLabelPreSampleNumber) \
    X(SetupFormLabelSamplingTimes) \
    X(SetupFormLabelLabelDInChNo) \
    X(SetupFormLabelIsNeedAT) \
    X(SetupFormLabelReadySampleInterval) \
    X(CalFormCaption) \
    X(CalFormBtnNewPassword) \
    X(CalFormBtnStoreCal) \
    X(CalFormBtnImportCal) \
    X(CalFormBtnRestoreDefault) \
    X(CalFormCalibrationSelected) \
    X(CalFormLabelSelected) \
    X(CalFormLabelZOR240V) \
    X(CalFormLabelZOR1000V) \
    X(CalFormLabelTemperature) \
    X(CalFormLabelVoltage) \
    X(CalFormBtnCalibration) \
    X(CalFormBtnNagative) \
    X(CalFormBtnZero) \
    X(CalFormBtnInitialize) \
    X(CalFormBtnPositive) \
    X(CalFormBtn5V) \
    X(CalFormBtn8V) \
    X(CalFormSelectChannel) \
    X(CalFormgbCalibrationOperate) \
    X(CalFormgbCalibrationOptions) \
    X(CalFormgbTemperatureCalibration) \
    X(CalFormgbVoltageCalibration) \
    X(CalFormLabelZORGearTitle) \
    X(FormOverAlarmTitle) \
    X(OverAlarmPrompt) \
    X(FormOnlineUpdateTitle) \
    X(OnlineLabelFilePath) \
    X(OnlineFormgbSelectFile) \
    X(OnlineFormgbupdate) \
    X(OnlineBtnAuto) \
    X(OnlineBtnErase) \
    X(OnlineBtnProgR) \
    X(DisplayCfg_rgLanguage) \
    X(DisplayCfg_rgMode) \
    X(DisplayCfg_rgDataPage) \
    X(DisplayCfg_rgStyle) \
    X(DisplayCfg_gbBlackLight) \
    X(DisplayCfg_gbPrinterTitle) \
    X(DisplayCfg_LabelTimeZone) \
    X(TriggerCfg_rgMode) \
    X(TriggerCfg_rgControl) \
    X(Trg_Time_gbTimeStartTitle) \
    X(Trg_Time_LabelStartTime) \
    X(Trg_Time_LabelStopMode) \
    X(Trg_Time_rbTSTimeDelayEnd) \
    X(Trg_Time_rbTSTimeEnd) \
    X(Trg_Over_LabelSensorType) \
    X(Trg_Over_LabelSensorUnit) \
    X(Trg_Over_LabelHighLimit) \
    X(Trg_Over_LabelLowLimit) \
    X(Trg_Over_gbOverTheLimit) \
    X(Trg_Over_LabelTriggerSignal) \
    X(Trg_Over_cbChannel1) \
    X(Trg_Over_cbChannel2) \
    X(Trg_Over_LabelStartMode) \
    X(Trg_Over_LabelLimitType) \
    X(Trg_Over_LabelStopRecording) \
    X(Trg_Over_LabelUnits) \
    X(Trg_Over_rbDelayEnd) \
    X(Trg_Over_rbTimeEnd) \
    X(Trg_Over_rbConditionDisappear) \
    X(Trg_Over_rbConditionDisappearEnd) \
    X(ManuStop_gbManualStop) \
    X(ManuStop_LabelStopRecording) \
    X(ManuStop_cbManualEnd) \
    X(ManuStop_cbTimeEnd) \
    X(ManuStop_cbTimerDelayEnd) \
    X(VEX_Cfg_Tab_Properties) \
    X(VEX_Cfg_Tab_Sensor) \
    X(VEX_Cfg_Tab_Display) \
    X(VEX_Cfg_gbIdentifies) \
    X(VEX_Cfg_rgTemperatureScale) \
    X(VEX_Cfg_gbOptions) \
    X(VEX_Cfg_gbSamplingRate) \
    X(VEX_Cfg_gbAlarmConfiguration) \
    X(VEX_Cfg_gbSensorConfiguration) \
    X(VEX_Cfg_gbLCDConfig) \
    X(VEX_Cfg_gbAlarmConfig) \
    X(VEX_Cfg_gbSet) \
    X(VEX_Cfg_gbContacts) \
    X(VEX_Cfg_LabelSN) \
    X(VEX_Cfg_LabelDevice) \
    X(VEX_Cfg_LabelComment) \
    X(VEX_Cfg_LabelFirmWare) \
    X(VEX_Cfg_LabelBatteryLevel) \
    X(VEX_Cfg_LabelInterval) \
    X(VEX_Cfg_LabelAveragingPoints) \
    X(VEX_Cfg_LabelRecordingTime) \
    X(VEX_Cfg_LabelAlarmDelay) \
    X(VEX_Cfg_LabelLCDPrompt) \
    X(VEX_Cfg_LabelSensorName) \
    X(VEX_Cfg_LabelGeneratedBy) \
    X(VEX_Cfg_LabelCustomEmail) \
    X(VEX_Cfg_File_SensorName) \
    X(VEX_Cfg_cbCyclicRun) \
    X(VEX_Cfg_cbTimerRun) \
    X(VEX_Cfg_cbPushToRun) \
    X(VEX_Cfg_cbStopOnKeyPress) \
    X(VEX_Cfg_cbTimestamp) \
    X(VEX_Cfg_cbInternalDigitalTemperature) \
    X(VEX_Cfg_cbInternalRH) \
    X(VEX_Cfg_cbDewPoint) \
    X(VEX_Cfg_cbAlarm) \
    X(VEX_Cfg_cbIsLEDAlarm) \
    X(VEX_Cfg_cbIsReport) \
    X(VEX_Cfg_cbShowAlarmByGraph) \
    X(VEX_Cfg_BtnSetupAndRun) \
    X(VEX_Cfg_BtnSetup) \
    X(VEX_Cfg_BtnClose) \
    X(VEX_RData_TabName_Graph) \
    X(VEX_RData_TabName_Grid) \
    X(VEX_RData_TabName_Stat) \
    X(VEX_RData_ChartFootTitle) \
    X(VEX_RData_ChartLeftTitle) \
    X(VEX_RData_ChartRigthTitle) \
    X(VEX_RData_Grid_Index) \
    X(VEX_RData_Grid_DateTime) \
    X(VEX_RData_Grid_Temperature) \
    X(VEX_RData_Grid_HR) \
    X(VEX_RData_Grid_DewPoint) \
    X(VEX_RData_Grid_Comment) \
    X(VEX_RData_Stat_MeterSN) \
    X(VEX_RData_Stat_MeterName) \
    X(VEX_RData_Stat_Sensor) \
    X(VEX_RData_Stat_Minimum) \
    X(VEX_RData_Stat_Maximum) \
    X(VEX_RData_Stat_Average) \
    X(VEX_RData_Stat_StatisticsStart) \
    X(VEX_RData_Stat_StatisticsEnd) \
    X(VEX_RData_Stat_Number) \
    X(VEX_File_Label_MeterName) \
    X(VEX_File_Label_MeterSN) \
    X(VEX_File_Label_Sensor) \
    X(VEX_File_Label_Low) \
    X(VEX_File_Label_PreSetLow) \
    X(VEX_File_Label_PreSetHigh) \
    X(VEX_File_Label_High) \
    X(VEX_File_Label_Date) \
    X(VEX_File_Label_Time) \
    X(VEX_File_Label_Temperature) \
    X(VEX_File_Label_RH) \
    X(VEX_File_Label_DewPoint) \
    X(VEX_File_Label_Alarm) \
    X(VEX_File_Label_Timestamp) \
    X(VEX_PWD_FormCaption) \
    X(VEX_PWD_BtnModifyPwd) \
    X(VEX_PWD_LabelEnterPwd) \
    X(VEX_PWD_LabelPassword) \
    X(VEX_EMailCfg_FormCaption) \
    X(VEX_EMailCfg_LabelProfileList) \
    X(VEX_EMailCfg_gbProfileName) \
    X(VEX_EMailCfg_LabelProFileName) \
    X(VEX_EMailCfg_gbServerInfo) \
    X(VEX_EMailCfg_LabelSender) \
    X(VEX_EMailCfg_LabelServerName) \
    X(VEX_EMailCfg_LabelPort) \
    X(VEX_EMailCfg_LabelServerDelay) \
    X(VEX_EMailCfg_cbUseLogon) \
    X(VEX_EMailCfg_cbUseSSL) \
    X(VEX_EMailCfg_gbLogonInfo) \
    X(VEX_EMailCfg_LabelUserName) \
    X(VEX_EMailCfg_LabelPassword) \
    X(SLIB_FormTitle) \
    X(SLIB_LabelSensorModelLib) \
    X(SLIB_LabelSensorType) \
    X(SLIB_LabelSensorModel) \
    X(SLIB_LabelSensorUpperLimit) \
    X(SLIB_LabelSensorLowerLimit) \
    X(SLIB_LabelRSensorUpperLimit) \
    X(SLIB_LabelRSensorLowerLimit) \
    X(SLIB_LabelSensorRange) \
    X(SLIB_LabelSensorModelID) \
    X(SLIB_LabelRelationType) \
    X(SLIB_RelationSensorType) \
    X(SLIB_RelationSensorModel) \
    X(SLIB_RelationSensorRange) \
    X(SLIB_LabelSensorModelSource) \
    X(SLIB_LabelSensorUnit) \
    X(SLIB_LabelRelationSensorUnit) \
    X(COMM_Title) \
    X(COMM_gbCommInterfaceParam) \
    X(COMM_gbAppProtocol) \
    X(COMM_TabSheetRS485) \
    X(COMM_TabSheetEtherNet) \
    X(COMM_TabSheetBlueTooth) \
    X(COMM_TabSheetModBus) \
    X(COMM_LabelBaudRate) \
    X(COMM_LabelParityBit) \
    X(COMM_LabelDataBit) \
    X(COMM_LabelBaudValue) \
    X(COMM_LabelStopBit) \
    X(COMM_LabelAppProtocolforRS485) \
    X(COMM_cbIsEnableRS485) \
    X(COMM_LabelEtherNetMacAddress) \
    X(COMM_LabelLocalIP) \
    X(COMM_LabelSubnetMask) \
    X(COMM_LabelAppProtocolfoEtherNet) \
    X(COMM_LabelGateway) \
    X(COMM_LabelRemoteIP) \
    X(COMM_LabelTcpServerPort) \
    X(COMM_cbIsEnableEthernet) \
    X(COMM_LabelBlueToothMacAddress) \
    X(COMM_LabelBlueToothName) \
    X(COMM_LabelPinCode) \
    X(COMM_LabelAppProtocolfoBlueTooth) \
    X(COMM_cbIsEnableBlueTooth) \
    X(COMM_LabelSlaveAddress) \
    X(CloseQueryPrompt) \
    X(CloseQueryContent) \
    X(LinkToHarbent) \
    X(VEX_Cfg_Tab_Report)

// Repeats the menu field names after the sb tool-button names, except that mOnlineUpdate and
// mFrench have no hint field, so a walk over the menu record cannot expect a hint of the same name
// for every field.
#define ZOR8_HINT_PROMPT_FIELDS(X) \
    X(sbOpenCSVFile) \
    X(sbCloseCSVFile) \
    X(sbCloseMeter) \
    X(sbOpen) \
    X(sbSave) \
    X(sbSaveAll) \
    X(sbRun) \
    X(sbRunAll) \
    X(sbStop) \
    X(sbStopAll) \
    X(sbCalibration) \
    X(sbDownload) \
    X(sbExit) \
    X(sbShowData) \
    X(sbSetup) \
    X(sbRunDataLine) \
    X(sbRunDataGrid) \
    X(sbRunDataDigit) \
    X(mFile) \
    X(mNew) \
    X(mOpenCsvFile) \
    X(mCloseCsvFile) \
    X(mCloseMeter) \
    X(mOpen) \
    X(mSave) \
    X(mSaveAs) \
    X(mSaveAll) \
    X(mAutoSave) \
    X(mExit) \
    X(mTools) \
    X(mAutoScroll) \
    X(mComSetup) \
    X(mTimeCal) \
    X(mSetChColor) \
    X(mZOR) \
    X(mRun) \
    X(mRunAll) \
    X(mStop) \
    X(mStopAll) \
    X(mDownload) \
    X(mSetup) \
    X(mCalibration) \
    X(mSaveCalibrationData) \
    X(mLoadDefaultCalibrationData) \
    X(mCalibrationZOR) \
    X(mClearZORMemory) \
    X(mFactorySetting) \
    X(mLanguage) \
    X(mEnglish) \
    X(mChinese) \
    X(mHelp) \
    X(mAboutZOR) \
    X(mAboutTelvor) \
    X(mAboutMERO) \
    X(mAboutZORLab) \
    X(mAboutTelvorLab) \
    X(mAboutMEROLab) \
    X(mDelete)

// Thirty-eight fields, so TFileLabel::FieldCount is 38; fGetFileLabel gives any language's set
// without changing the current one.
#define ZOR8_FILE_LABEL_FIELDS(X) \
    X(LabelZORModel) \
    X(LabelMeterIDName) \
    X(LabelFirmwareVersion) \
    X(LabelChannelIDName) \
    X(LabelChannelIsValid) \
    X(LabelSenser) \
    X(LabelSensorModel) \
    X(LabelSenserSN) \
    X(LabelSensorCoefficient) \
    X(LabelSensorType) \
    X(LabelSensorUnit) \
    X(LabelSensorThermType) \
    X(LabelSampleRate) \
    X(LabelHighLimit) \
    X(LabelLowLimit) \
    X(LabelAlarmHighLimit) \
    X(LabelAlarmLowLimit) \
    X(LabelIsAlarm) \
    X(LabelBeginSampleIndex) \
    X(LabelEndSampleIndex) \
    X(LabelSampleIndex) \
    X(LabelFileCreateMode) \
    X(LabelFileEndMode) \
    X(LabelGPSDataIsValid) \
    X(LabelLongitude) \
    X(LabelLatitude) \
    X(LabelBeginTime) \
    X(LabelEndTime) \
    X(LabelRecordLength) \
    X(LabelTime) \
    X(LabelHeatFlow) \
    X(LabelTemperature) \
    X(LabelHeatFlowUnit) \
    X(LabelTemperatureUnit) \
    X(LabelAT) \
    X(LabelChannelNumber) \
    X(LabelIsSupportAT) \
    X(LabelMeterSN)

// Three fields, giving TMeterLanguageSet::FieldCount 3; each language holds its own wording of all
// three, chosen like the other records by fLoadLanguageTexts or fGetMeterLanguageSet.
#define ZOR8_METER_LANGUAGE_FIELDS(X) \
    X(sEnglish) \
    X(sChinese) \
    X(sFrance)
// clang-format on

// Menus and actions of the main window.
ZOR8_TEXT_RECORD(TAppMenuName, ZOR8_APP_MENU_FIELDS)
// Status texts.
ZOR8_TEXT_RECORD(TAppStateName, ZOR8_APP_STATE_FIELDS)
// Prompt-line texts; only the first ten carry a text.
ZOR8_TEXT_RECORD(TAppPromptName, ZOR8_APP_PROMPT_FIELDS)
// Captions, titles and column names of every window and frame.
ZOR8_TEXT_RECORD(TComponentTitleName, ZOR8_COMPONENT_TITLE_FIELDS)
// Hints of the main window's tool buttons and menu items.
ZOR8_TEXT_RECORD(THintPrompt, ZOR8_HINT_PROMPT_FIELDS)
// Labels of the run-data CSV file header and columns.
ZOR8_TEXT_RECORD(TFileLabel, ZOR8_FILE_LABEL_FIELDS)
// Names of the meter's own display languages.
ZOR8_TEXT_RECORD(TMeterLanguageSet, ZOR8_METER_LANGUAGE_FIELDS)

// Code-name rows: a type code and its name.
struct TConst_RelationType {
    // The code fFindConstName compares; 0 is the value of a row left unset.
    uint8_t TypeID = 0;
    // Returned by fFindConstName for the first row whose code matches.
    QString sName;
};

// Serves both the file-create and the file-end tables, so fFindConstName handles both with one
// instantiation.
struct TConstFileCreateType {
    uint8_t TypeID = 0;
    QString sName;
};

struct TConst_SensorType {
    // Compared by both the name and the short-name lookups, which scan in table order.
    uint8_t TypeID = 0;
    // One of the three texts fGetSensorTypeIDByName compares against, by exact QString equality.
    QString sName;
    // Read only by fGetSensorTypeShortName, which scans the table itself because fFindConstName
    // returns sName.
    QString sShortName;
};

// One status text of the device scan: sBefore + parameter + sAfter, or sBefore alone.
struct TScanPromptText {
    // Search key of fGetScanPromptText; the first row carrying the code wins.
    uint8_t PromptID = 0;
    QString sBefore;
    QString sAfter;
    // Nonzero puts the caller's parameter between sBefore and sAfter; 0 drops both the parameter
    // and sAfter.
    uint8_t IsWithParam = 0;
};

// Everything one language holds.
struct TAppLanguageTexts {
    // These seven records are the ones fLoadLanguageTexts copies into the globals; the five tables
    // below are never copied and are read per call by language number.
    TAppMenuName AppMenuName;
    TAppStateName AppStateName;
    TAppPromptName AppPromptName;
    TComponentTitleName ComponentTitleName;
    THintPrompt HintPrompt;
    TFileLabel FileLabel;
    TMeterLanguageSet MeterLanguageSet;
    // Fixed sizes; a code that no row carries gives an empty name from the lookups.
    std::array<TConst_RelationType, 3> RelationType;
    std::array<TConstFileCreateType, 6> FileCreateType;  // how a run-data file was started
    std::array<TConstFileCreateType, 7> FileEndType;     // how a run-data file ended
    std::array<TConst_SensorType, 6> SensorType;         // code 3 twice: lookups find the first
    // Six rows, searched in order by PromptID.
    std::array<TScanPromptText, 6> ScanPrompt;
};

// The constant texts of each language (built on first use, so static initialisation order of
// other units cannot see them half made).
const TAppLanguageTexts& fAppTextsChinese();
// fGetSensorTypeIDByName reads all three of these directly, bypassing the language number.
const TAppLanguageTexts& fAppTextsEnglish();
const TAppLanguageTexts& fAppTextsFrench();

// The texts of a language number; any number but 1, 2 or 3 gives Chinese.
const TAppLanguageTexts& fGetAppTexts(int ALanguageID);
// Return a record of the chosen language's constant texts, not the current copies, so another
// language's wording can be shown without switching; any number other than 2 or 3 gives the
// Chinese record.
const TAppMenuName& fGetAppMenuName(int ALanguageID);
const TAppStateName& fGetAppStateName(int ALanguageID);
const TAppPromptName& fGetAppPromptName(int ALanguageID);
const TComponentTitleName& fGetComponentTitleName(int ALanguageID);
const THintPrompt& fGetHintPrompt(int ALanguageID);
const TFileLabel& fGetFileLabel(int ALanguageID);
const TMeterLanguageSet& fGetMeterLanguageSet(int ALanguageID);

// The texts of the current language, read by every window and frame.
extern TAppMenuName gAppMenuName;
// Default-constructed with empty texts; fLoadLanguageTexts overwrites all seven together, so a
// successful switch leaves them in one language.
extern TAppStateName gAppStateName;
extern TAppPromptName gAppPromptName;
extern TComponentTitleName gComponentTitleName;
extern THintPrompt gHintPrompt;
extern TFileLabel gFileLabel;
extern TMeterLanguageSet gMeterLanguageSet;

// The language switch: for language 1, 2 or 3 the run state's LanguageID takes the number, the
// seven text records of that language are copied into the current ones, and the result is true;
// any other number changes nothing and gives false. The windows then re-caption themselves.
bool fLoadLanguageTexts(int ALanguageID);

// The text of the current language among its three forms (Chinese for any number but 2 and 3):
// for texts made where they are used (status lines, refusals, time-outs) rather than in the
// records above. fLangText(zh, en, fr) reads the run state's LanguageID.
QString fLangText(int ALanguageID, const QString& AZh, const QString& AEn, const QString& AFr);
// Same choice as the first overload, with the language number read at each call, so a text built
// before a switch keeps the earlier language.
QString fLangText(const QString& AZh, const QString& AEn, const QString& AFr);

// Status text of the device scan; an unknown prompt or language gives an empty text.
QString fGetScanPromptText(int ALanguageID, uint8_t APromptID, const QString& AParam);
// Names of codes in a language (Chinese for any number but 2 and 3); empty for an unknown code.
QString fGetRelationTypeName(int ALanguageID, uint8_t ARelationType);
// Create and end codes share a row type but sit in separate tables, so each code is looked up only
// in its own table.
QString fGetFileCreateTypeName(int ALanguageID, uint8_t AType);
QString fGetFileEndTypeName(int ALanguageID, uint8_t AType);
// Reads the chosen language's constant table, not a current copy, so it ignores the last switch.
QString fGetSensorTypeName(int ALanguageID, uint8_t ATypeID);
// Empty when no row carries the code; with a repeated code the first row's short name is returned.
QString fGetSensorTypeShortName(int ALanguageID, uint8_t ATypeID);
// Code of the first sensor-type row whose name equals AName in English, Chinese or French
// (tried in that order at each row); 0 when none. Reads back files written in any language.
uint8_t fGetSensorTypeIDByName(const QString& AName);

// First-match scan of a code-name table.
template <class T, std::size_t N>
QString fFindConstName(const std::array<T, N>& ATable, uint8_t ATypeID) {
    // Linear scan in table order; with duplicate codes the earlier row wins.
    for (const T& LRow : ATable)
        if (LRow.TypeID == ATypeID) return LRow.sName;
    // Empty both for an unknown code and for a matching row whose name is empty, so callers cannot
    // tell the two apart.
    return QString();
}

// The text of a field given by name, or nullptr when the record has no such field.
template <class TRecord>
const QString* fFindTextField(const TRecord& ARecord, const char* AFieldName) {
    // Set at most once; the walker cannot stop early, so every field is still visited after a
    // match.
    const QString* LFound = nullptr;
    ARecord.pForEachField([&](const char* AName, const QString& AText) {
        // qstrcmp compares against the stringized field name, e.g. "mSave" finds
        // gAppMenuName.mSave but "msave" finds nothing; the !LFound guard keeps the first match.
        if (!LFound && qstrcmp(AName, AFieldName) == 0) LFound = &AText;
    });
    // Points into ARecord, so it is valid only while that record lives, and it shows later changes
    // to it, e.g. a language switch when ARecord is one of the globals.
    return LFound;
}
