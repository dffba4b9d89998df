#include "uDictBLL.h"

#include <initializer_list>

namespace {

const QString kRootKey = QStringLiteral("ZORDict");

constexpr int kChinese = 1;
constexpr int kEnglish = 2;
constexpr int kFrench = 3;

struct TLangText {
    int Code;
    const char16_t* English;
    const char16_t* Chinese;
    const char16_t* French;  // nullptr: same as English
};

QString NextID(const QString& AID) {
    return QString::number(AID.toInt() + 1);
}

}  // namespace

TDictBLL* gDictBLL = nullptr;

TDictBLL::TDictBLL(QObject* AOwner) : TBaseUnit(AOwner) {}

TDictBLL::~TDictBLL() = default;

void TDictBLL::ReloadAllData() {
    FDictInfo.clear();
    pInitDictData();
    pFillCommonParam();
    pFillSampleRateByID();
}

// The largest ID so far, compared as text: a row's ID replaces the current one only when it is at
// least as long and greater, so the value settles at "9" once the numbers reach two digits.
QString TDictBLL::fMaxID() const {
    QString LMax = QStringLiteral("0");
    for (const TBDict& LRow : FDictInfo) {
        if (LRow.ID.size() >= LMax.size() && LRow.ID > LMax) LMax = LRow.ID;
    }
    return LMax;
}

void TDictBLL::pAddRoot() {
    TBDict LRow;
    LRow.ID = QStringLiteral("1");
    LRow.Name = kRootKey;
    LRow.ProgID = kRootKey;
    FDictInfo.append(LRow);
    FNextID = NextID(LRow.ID);
}

void TDictBLL::pBeginClass(const QString& AKind, const QString& AClassName, int ALanguageID) {
    TBDict LRow;
    LRow.ID = fMaxID();
    LRow.PID = QStringLiteral("1");
    LRow.Name = AClassName;
    LRow.LanguageInt = ALanguageID;
    LRow.ProgPID = kRootKey;
    LRow.ProgID = AKind;
    FDictInfo.append(LRow);
    FCurKind = AKind;
    FCurPID = LRow.ID;
    FNextID = NextID(LRow.ID);
}

void TDictBLL::pBeginKindWithoutClass(const QString& AKind) {
    FCurKind = AKind;
    FCurPID = fMaxID();
    FNextID = NextID(FCurPID);
}

void TDictBLL::pAddValueEx(int ACode, const QString& AName, const QString& AName2,
                           const QString& AProgID, int ALanguageID, bool AIsInt, float AFloat,
                           float AFloat2) {
    TBDict LRow;
    LRow.ID = FNextID;
    LRow.PID = FCurPID;
    LRow.Name = AName;
    LRow.Name2 = AName2;
    LRow.LanguageInt = ALanguageID;
    LRow.ProgPID = FCurKind;
    LRow.ProgID = AProgID;
    if (AIsInt)
        LRow.ValueInt = ACode;
    else
        LRow.ValueChar = static_cast<uint8_t>(ACode);
    LRow.ValueFloat = AFloat;
    LRow.ValueFloat2 = AFloat2;
    FDictInfo.append(LRow);
    FNextID = NextID(FNextID);
}

void TDictBLL::pAddValue(int ACode, const QString& AName, const QString& AName2, int ALanguageID) {
    pAddValueEx(ACode, AName, AName2, AName, ALanguageID, false, 0.0f, 0.0f);
}

void TDictBLL::pInitDictData() {
    // Kinds with texts per language: a class row, then English, Chinese and French blocks.
    auto LAddPerLanguage = [this](const QString& AKind, const QString& AClassName,
                                  std::initializer_list<TLangText> AEnglishChinese,
                                  std::initializer_list<TLangText> AChineseOnly = {}) {
        pBeginClass(AKind, AClassName, kEnglish);
        for (const TLangText& L : AEnglishChinese)
            pAddValue(L.Code, QString::fromUtf16(L.English), QString(), kEnglish);
        const auto& LChinese = AChineseOnly.size() ? AChineseOnly : AEnglishChinese;
        for (const TLangText& L : LChinese)
            pAddValue(L.Code, QString::fromUtf16(L.Chinese), QString(), kChinese);
        for (const TLangText& L : AEnglishChinese)
            pAddValue(L.Code, QString::fromUtf16(L.French ? L.French : L.English), QString(),
                      kFrench);
    };
    auto LAddCodes = [this](const QString& AKind, const QString& AClassName,
                            std::initializer_list<std::pair<int, const char16_t*>> AValues) {
        pBeginClass(AKind, AClassName, 0);
        for (const auto& [LCode, LName] : AValues) pAddValue(LCode, QString::fromUtf16(LName));
    };

    pAddRoot();

    LAddPerLanguage(QStringLiteral("MeterLanguage"), QStringLiteral("DICT_METER_LANGUAGE"),
                    {{1, u"English", u"英文", nullptr},
                     {2, u"Chinese", u"中文", nullptr},
                     {3, u"French", u"法文", nullptr}});

    pBeginKindWithoutClass(QStringLiteral("MeterModel"));
    pAddValueEx(0, QStringLiteral("NULL"), {}, QStringLiteral("NONE"), 0, false, 0, 0);
    pAddValueEx(21, QStringLiteral("ZOR-4"), {}, QStringLiteral("METER_MODEL_ZOR_4"), 0, false, 0,
                0);
    pAddValueEx(30, QStringLiteral("ZOR-8"), {}, QStringLiteral("METER_MODEL_ZOR_8"), 0, false, 0,
                0);
    pAddValueEx(52, QStringLiteral("MERO"), {}, QStringLiteral("METER_MODEL_MERO"), 0, false, 0, 0);
    pAddValueEx(53, QStringLiteral("KZOR"), {}, QStringLiteral("METER_MODEL_KZOR"), 0, false, 0, 0);

    LAddCodes(QStringLiteral("CPUModel"), QStringLiteral("DICT_CPU_MODEL"),
              {{1, u"MPS430"}, {2, u"STM32F103F"}, {3, u"PIC18F46"}});
    LAddCodes(QStringLiteral("ExtFlashModel"), QStringLiteral("DICT_EXT_FLASH_MODEL"),
              {{0, u"None"},
               {1, u"AT45DB161D"},
               {2, u"AT45DB321D"},
               {3, u"AT45DB641D"},
               {4, u"M24M01"},
               {5, u"M24M02"},
               {6, u"AT24C64"}});
    LAddCodes(QStringLiteral("ADModel"), QStringLiteral("DICT_AD_MODEL"),
              {{1, u"AD7193"}, {2, u"AD7194"}});

    pBeginClass(QStringLiteral("PackagingForms"), QStringLiteral("DICT_PACKAGING_FORMS"), 0);
    pAddValueEx('M', QStringLiteral("手持式"), {}, {}, 0, false, 0, 0);
    pAddValueEx('P', QStringLiteral("便携式"), {}, {}, 0, false, 0, 0);
    pAddValueEx('F', QStringLiteral("架装固定式"), {}, {}, 0, false, 0, 0);

    LAddCodes(QStringLiteral("ADBaseVoltage"), QStringLiteral("DICT_AD_BASE_VOLTAGE"),
              {{1, u"1.2v"}, {2, u"2.5v"}});

    pBeginClass(QStringLiteral("ChannelModel"), QStringLiteral("DICT_CHANNEL_MODEL"), 0);
    for (const auto& [LCode, LName] : {std::pair<int, QString>{1, QStringLiteral("单通道")},
                                       {2, QStringLiteral("双通道")},
                                       {4, QStringLiteral("四通道")},
                                       {8, QStringLiteral("八通道")}})
        pAddValueEx(LCode, LName, {}, LName, 0, true, 0, 0);

    LAddCodes(QStringLiteral("FileFormat"), QStringLiteral("DICT_FILE_FORMAT"),
              {{1, u"TXT格式"}, {2, u"BIN格式"}, {3, u"HEX格式"}});
    LAddCodes(QStringLiteral("AmpModel"), QStringLiteral("DICT_AMP_MODEL"), {{1, u"AD8231"}});
    LAddCodes(QStringLiteral("TargetModel"), QStringLiteral("DICT_TARGET_MODEL"),
              {{1, u"热流计(ZOR)"}, {2, u"智能传感器(NUX)"}, {3, u"温湿度仪(VEX)"}});
    LAddCodes(QStringLiteral("HotFlowRangeModel"), QStringLiteral("DICT_HOT_FLOW_RANGE_MODEL"),
              {{1, u"自动量程"}, {2, u"手动量程"}});

    // Input ranges: upper bound in Name, lower bound in Name2, both in mV in the floats.
    static constexpr int kUpper[7] = {1080, 600, 300, 150, 75, 37, 17};
    static constexpr int kDoubleLower[7] = {-1080, -580, -290, -145, -73, -37, -17};
    pBeginClass(QStringLiteral("HotFlowSingleRange"), QStringLiteral("DICT_HOT_FLOW_SINGLE_RANGE"),
                0);
    for (int i = 0; i < 7; ++i) {
        const QString LBound = QString::number(kUpper[i]) + QStringLiteral("mV");
        pAddValueEx(i + 1, QLatin1Char('+') + LBound, QStringLiteral("0mV"), LBound, 0, false,
                    kUpper[i], 0);
    }
    pBeginClass(QStringLiteral("HotFlowDoubleRange"), QStringLiteral("DICT_HOT_FLOW_DOUBLE_RANGE"),
                0);
    for (int i = 0; i < 7; ++i) {
        const QString LBound = QString::number(kUpper[i]) + QStringLiteral("mV");
        pAddValueEx(i + 1, QLatin1Char('+') + LBound,
                    QString::number(kDoubleLower[i]) + QStringLiteral("mV"),
                    QStringLiteral("±") + LBound, 0, false, kUpper[i], kDoubleLower[i]);
    }

    pBeginClass(QStringLiteral("HotFlowUnit"), QStringLiteral("DICT_HOT_FLOW_UNIT"), 0);
    for (const auto& [LCode, LName, LLetter] :
         std::initializer_list<std::tuple<int, const char16_t*, const char16_t*>>{
             {1, u"W/in2", u"-"},      {2, u"W/ft2", u"-"},        {3, u"W/m2", u"-"},
             {5, u"kW/m2", u"k"},      {4, u"MW/m2", u"M"},        {6, u"mW/m2", u"m"},
             {7, u"W/cm2", u"-"},      {8, u"kW/cm2", u"k"},       {9, u"MW/cm2", u"M"},
             {10, u"BTU/ft2h", u"h"},  {11, u"BTU/ft2s", u"s"},    {12, u"BTU/in2s", u"s"},
             {13, u"BTU/in2h", u"h"},  {14, u"Cal/cm2s", u"s"},    {15, u"Cal/cm2h", u"h"},
             {17, u"kCal/m2h", u"m2"}, {16, u"kCal/cm2h", u"cm2"}, {18, u"GLQ", u"-"},
             {19, u"kGLQ", u"k"},      {20, u"MGLQ", u"M"}})
        pAddValue(LCode, QString::fromUtf16(LName), QString::fromUtf16(LLetter));

    // Sample rates: the interval in seconds and the rate in Hz in the floats.
    pBeginClass(QStringLiteral("SampleRate"), QStringLiteral("DICT_SAMPLE_RATE"), 0);
    for (const auto& [LCode, LName, LSeconds] :
         std::initializer_list<std::tuple<int, const char16_t*, double>>{
             {0, u"SelfDef", 0.0},   {16, u"1800s", 1800.0}, {1, u"600s", 600.0},
             {15, u"300s", 300.0},   {14, u"120s", 120.0},   {2, u"60s", 60.0},
             {3, u"30s", 30.0},      {4, u"10s", 10.0},      {5, u"5s", 5.0},
             {6, u"2s", 2.0},        {7, u"1s", 1.0},        {8, u"0.2s", 0.2},
             {9, u"0.1s", 0.1},      {10, u"0.05s", 0.05},   {11, u"0.02s", 0.02},
             {12, u"0.01s", 0.01},   {30, u"5ms", 5e-3},     {31, u"2ms", 2e-3},
             {32, u"1ms", 1e-3},     {33, u"500us", 500e-6}, {34, u"200us", 200e-6},
             {35, u"100us", 100e-6}, {36, u"50us", 50e-6},   {37, u"20us", 20e-6},
             {38, u"10us", 10e-6},   {39, u"5us", 5e-6},     {40, u"2us", 2e-6},
             {41, u"1us", 1e-6}}) {
        const QString LText = QString::fromUtf16(LName);
        pAddValueEx(LCode, LText, {}, LText, 0, false, static_cast<float>(LSeconds),
                    LSeconds > 0 ? static_cast<float>(1.0 / LSeconds) : 0.0f);
    }

    pBeginClass(QStringLiteral("TemperatureUnit"), QStringLiteral("DICT_TEMPERATURE_UNIT"), 0);
    pAddValueEx(2, QStringLiteral("℃"), {}, QStringLiteral("℃"), 0, true, 0, 0);
    pAddValueEx(3, QStringLiteral("℉"), {}, QStringLiteral("℉"), 0, true, 0, 0);

    LAddCodes(QStringLiteral("HotFlowRangeType"), QStringLiteral("DICT_HOT_FLOW_RANGE_TYPE"),
              {{1, u"双向量程"}, {2, u"单向量程"}});
    LAddCodes(QStringLiteral("HotFlowSensorModel"), QStringLiteral("DICT_HOT_FLOW_SENSOR_MODEL"),
              {{1, u"KPLK-10"},
               {2, u"KPLK-20"},
               {3, u"KPLK-30"},
               {4, u"KPLK-50"},
               {5, u"KPLK-100"},
               {6, u"KPLK-200"},
               {7, u"KPLK-500"},
               {8, u"KPLK-T"},
               {9, u"KPLK-W"}});
    LAddCodes(QStringLiteral("TemperatureChGroupModel"),
              QStringLiteral("DICT_TEMPERATURE_CH_GROUP_MODEL"),
              {{3, u"NC"}, {1, u"T"}, {2, u"K"}, {4, u"R"}, {5, u"S"}, {6, u"B"}});
    // PT100 and PT1000 appear twice: the later rows are the probes of the newer series.
    LAddCodes(
        QStringLiteral("TemperatureSensorModel"), QStringLiteral("DICT_TEMPERATURE_SENSOR_MODEL"),
        {{1, u"TC-T-01"},  {2, u"TC-T-02"}, {3, u"TC-K-01"},  {4, u"TC-K-02"},  {5, u"TC-K-03"},
         {6, u"TC-J-01"},  {7, u"TC-E-01"}, {8, u"TC-N-01"},  {9, u"TC-R-01"},  {10, u"TC-S-01"},
         {11, u"TC-B-01"}, {12, u"PT100"},  {13, u"PT1000"},  {14, u"PT100-A"}, {15, u"PT100-B"},
         {16, u"CU50"},    {17, u"CU100"},  {18, u"NTC-10K"}, {19, u"NTC-5K"},  {20, u"SURF-T"},
         {21, u"SURF-K"},  {22, u"AIR-T"},  {23, u"AIR-K"},   {24, u"PT100"},   {25, u"PT1000"}});
    LAddCodes(QStringLiteral("MeterExtFunction"), QStringLiteral("DICT_METER_EXT_FUNCTION"),
              {{1, u"指定时间自动测量"}, {2, u"每日定时自动测量"}, {3, u"测量值超限自动检测"}});
    LAddCodes(QStringLiteral("SensorOutMode"), QStringLiteral("DICT_SENSOR_OUT_MODE"),
              {{1, u"0 - 5V"}, {2, u"4 - 20mA"}, {3, u"1 - 5V"}});
    LAddCodes(QStringLiteral("CommProtocolType"), QStringLiteral("DICT_COMM_PROTOCOL_TYPE"),
              {{0, u"无"}, {1, u"西门子PLC"}});
    LAddCodes(QStringLiteral("MeterDisplayDataPage"), QStringLiteral("DICT_DISPLAY_DATA_PAGE"),
              {{0, u"1"}, {1, u"2"}, {2, u"4"}});

    LAddPerLanguage(QStringLiteral("MeterDisplayMode"), QStringLiteral("DICT_DISPLAY_MODE"),
                    {{1, u"Number", u"数字", nullptr},
                     {2, u"Curve", u"曲线", nullptr},
                     {3, u"Bar", u"柱图", nullptr}});
    LAddPerLanguage(
        QStringLiteral("MeterDisplayStyle"), QStringLiteral("DICT_DISPLAY_STYLE"),
        {{1, u"Traditional", u"传统", u"Traditional"}, {2, u"Sample", u"简约", u"Curve"}});
    // Same class name as the display style: class rows are found by kind key, never by name.
    LAddPerLanguage(
        QStringLiteral("MeterTriggerMode"), QStringLiteral("DICT_DISPLAY_STYLE"),
        {{2, u"Time start", u"定时测量", nullptr}, {4, u"Over limit", u"超限检测", nullptr}});
    LAddPerLanguage(QStringLiteral("RadioGroupStatus"), QStringLiteral("DICT_RADIO_GROUP_STATUS"),
                    {{1, u"Enable", u"允许", nullptr}, {0, u"Disable", u"禁止", nullptr}});
    // The Chinese rows carry their own codes.
    LAddPerLanguage(QStringLiteral("MeterTriggerStartMode"),
                    QStringLiteral("DICT_TRIGGER_START_MODE"),
                    {{3, u"OR", nullptr, nullptr}, {4, u"AND", nullptr, nullptr}},
                    {{1, nullptr, u"或", nullptr}, {0, nullptr, u"与", nullptr}});
    LAddPerLanguage(QStringLiteral("MeterTriggerLimitType"),
                    QStringLiteral("DICT_TRIGGER_LIMIT_TYPE"),
                    {{1, u"high", u"上限触发", nullptr},
                     {2, u"low", u"下限触发", nullptr},
                     {3, u"all", u"全部触发", nullptr}});
    LAddPerLanguage(QStringLiteral("VEXTemperateUnit"), QStringLiteral("DICT_VEX_TEMPERATE_UNIT"),
                    {{1, u"Celsius", u"摄氏", nullptr}, {2, u"Fahrenheit", u"华氏", nullptr}});

    // One class row before each language block.
    static constexpr TLangText kDuration[4] = {
        {0, u"Always On", u"常开", nullptr},
        {1, u"On for 30s on Key press,alarm", u"按键报警显示30秒", nullptr},
        {2, u"On for 60s on Key press,alarm", u"按键报警显示60秒", nullptr},
        {3, u"On for 120s on Key press,alarm", u"按键报警显示120秒", nullptr}};
    for (int LLang : {kEnglish, kChinese, kFrench}) {
        pBeginClass(QStringLiteral("VEXDisplayDuration"),
                    QStringLiteral("DICT_VEX_DISPLAY_DURATION"), kEnglish);
        for (const TLangText& L : kDuration)
            pAddValue(L.Code, QString::fromUtf16(LLang == kChinese ? L.Chinese : L.English),
                      QString(), LLang);
    }

    LAddPerLanguage(QStringLiteral("RadioGroupOperator"),
                    QStringLiteral("DICT_RADIO_GROUP_OPERATOR"),
                    {{1, u"Start", u"开启", nullptr}, {0, u"Stop", u"关闭", nullptr}});
}

void TDictBLL::pFillCommonParam() {
    // No built row carries one of these program names, so the values set at start-up stay.
    for (const TBDict& LRow : FDictInfo) {
        if (LRow.ProgID == QLatin1String("State_Disable"))
            gCommonParam.State_Disable = LRow.Name;
        else if (LRow.ProgID == QLatin1String("State_Enable"))
            gCommonParam.State_Enable = LRow.Name;
        else if (LRow.ProgID == QLatin1String("Func_Menu"))
            gCommonParam.Func_Menu = LRow.Name;
        else if (LRow.ProgID == QLatin1String("Func_Exec"))
            gCommonParam.Func_Exec = LRow.Name;
    }
}

void TDictBLL::pFillSampleRateByID() {
    FSampleRateByID.clear();
    for (const TBDict& LRow : FDictInfo) {
        if (LRow.ProgPID == QLatin1String("SampleRate")) FSampleRateByID[LRow.ValueChar] = LRow;
    }
}

bool TDictBLL::fGetDictDataByProgPID(TArrayDict& ADictData, const QString& AProgPID) const {
    ADictData.clear();
    for (const TBDict& LRow : FDictInfo)
        if (LRow.ProgPID == AProgPID) ADictData.append(LRow);
    return !ADictData.isEmpty();
}

bool TDictBLL::fGetDictDataByProgPIDInLanguage(TArrayDict& ADictData, const QString& AProgPID,
                                               int ALanguageID) const {
    ADictData.clear();
    for (const TBDict& LRow : FDictInfo)
        if (LRow.ProgPID == AProgPID && LRow.LanguageInt == ALanguageID) ADictData.append(LRow);
    return !ADictData.isEmpty();
}

QString TDictBLL::fGetSampleRateNameByChar(uint8_t AChar) const {
    const auto LIt = FSampleRateByID.constFind(AChar);
    return LIt == FSampleRateByID.constEnd() ? QString() : LIt->Name;
}

bool TDictBLL::fGetDictDataByProgID(TArrayDict& ADictData, const QString& AProgID) const {
    ADictData.clear();
    const TBDict* LParent = nullptr;
    for (const TBDict& LRow : FDictInfo) {
        if (LRow.ProgID == AProgID) {
            LParent = &LRow;
            break;
        }
    }
    if (!LParent) return false;
    for (const TBDict& LRow : FDictInfo)
        if (LRow.PID == LParent->ID) ADictData.append(LRow);
    return !ADictData.isEmpty();
}

bool TDictBLL::fGetAllData(TArrayDict& ADictData) const {
    ADictData = FDictInfo;
    return !ADictData.isEmpty();
}

QString TDictBLL::fGetNameByProgPIDAndValue(const QString& AProgPID, int AValue) const {
    for (const TBDict& LRow : FDictInfo)
        if (LRow.ProgPID == AProgPID && fDictCode(LRow) == AValue) return LRow.Name;
    return QString();
}

QString TDictBLL::fGetNameByProgIDAndValue(const QString& AProgID, int AValue) const {
    for (const TBDict& LRow : FDictInfo)
        if (LRow.ProgID == AProgID && fDictCode(LRow) == AValue) return LRow.Name;
    return QString();
}

QString TDictBLL::fGetProgIDByClassProgIDAndValue(const QString& AClassProgID, int AValue) const {
    for (const TBDict& LRow : FDictInfo)
        if (LRow.ProgPID == AClassProgID && fDictCode(LRow) == AValue) return LRow.ProgID;
    return QString();
}

int TDictBLL::fGetValueByProgID(const QString& AProgID) const {
    for (const TBDict& LRow : FDictInfo)
        if (LRow.ProgID == AProgID) return fDictCode(LRow);
    return -1;
}

QString TDictBLL::fGetNameByProgID(const QString& AProgID) const {
    for (const TBDict& LRow : FDictInfo)
        if (LRow.ProgID == AProgID) return LRow.Name;
    return QString();
}

int TDictBLL::fGetNumberByProgPID(const QString& AProgPID) const {
    int LCount = 0;
    for (const TBDict& LRow : FDictInfo)
        if (LRow.ProgPID == AProgPID) ++LCount;
    return LCount;
}

int TDictBLL::fGetNumberByProgPIDInLanguage(const QString& AProgPID, int ALanguageID) const {
    int LCount = 0;
    for (const TBDict& LRow : FDictInfo)
        if (LRow.ProgPID == AProgPID && LRow.LanguageInt == ALanguageID) ++LCount;
    return LCount;
}

bool TDictBLL::fGetDataByProgPIDAndValue(TBDict& AData, const QString& AProgPID, int AValue) const {
    for (const TBDict& LRow : FDictInfo) {
        if (LRow.ProgPID == AProgPID && fDictCode(LRow) == AValue) {
            AData = LRow;
            return true;
        }
    }
    return false;
}

bool TDictBLL::fGetDataByProgPIDAndValueInLanguage(TBDict& AData, const QString& AProgPID,
                                                   int AValue, int ALanguageID) const {
    for (const TBDict& LRow : FDictInfo) {
        if (LRow.ProgPID == AProgPID && LRow.LanguageInt == ALanguageID &&
            fDictCode(LRow) == AValue) {
            AData = LRow;
            return true;
        }
    }
    return false;
}

bool TDictBLL::fNewData(TBDict& ANewData, const TBDict& AParent) const {
    ANewData = TBDict();
    ANewData.ID = QString::number(FDictInfo.size() + 1);
    ANewData.PID = AParent.ID;
    ANewData.ProgPID = AParent.ProgID;
    ANewData.Priority = 100;
    ANewData.State = gCommonParam.State_Enable;
    return true;
}

int TDictBLL::fAddData(const TBDict&) {
    return -1;
}
int TDictBLL::fModifyData(const TBDict&) {
    return -1;
}
int TDictBLL::fModifySubDataProcID(const QString&, const QString&) {
    return -1;
}
int TDictBLL::fDeleteData(const TBDict&) {
    return -1;
}
bool TDictBLL::fSaveToLocalFile(const QString&) {
    return false;
}
