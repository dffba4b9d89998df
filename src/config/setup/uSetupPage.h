#pragma once
// What every page of the setup frame shares: the Enter button that asks the frame to write (and
// the push button of another host), the host type that chooses between them, and small helpers
// for captions, read-only value panels and accessible names (uPageWidgets.h).

#include <QLabel>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "uMeterControl.h"
#include "uPageWidgets.h"
#include "uSensorLibEdit.h"

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The identifiers a page's button raises through TBtnEnterEvent; the templet page raises
// btnenter::Enter (the same as EnterChannels) and btnenter::PushTemplets.
namespace setupbtn {
inline constexpr int32_t EnterChannels = btnenter::Enter;
inline constexpr int32_t EnterDisplay = 2;
inline constexpr int32_t EnterExtFunc = 3;  // recording and trigger pages
inline constexpr int32_t EnterGeneral = 4;
inline constexpr int32_t PushRunConfig = 10;
inline constexpr int32_t PushDisplay = 12;
inline constexpr int32_t PushExtFunc = 13;
inline constexpr int32_t PushSensorTypes = 14;
}  // namespace setupbtn

// What the pages read of a meter and never edit: which meter it is, the choices its factory data
// offers, its channel count and the unit classes it knows. Each page holds besides only the
// block it edits, as the meter sent it, and what the user changed of it.
struct TSetupFacts {
    QString CommID;
    uint8_t MeterModel = 0;
    unsigned ChannelNumber = 0;
    TZOR8FactoryData Factory{};
    TSensorUnitClassSumData UnitClasses{};
};
TSetupFacts fSetupFacts(const TMeterControl& AMeter);

// The sensor tables a channel is configured from: edited on the general and templet pages, read
// by the channel and trigger pages.
struct TSetupSensorTables {
    TSensorTypeSumData Types{};
    TZOR8ArraySensorTempletSumData Templets{};
    TSensorModelLibSumData Lib{};
    TSensorCalParamSum CalParams{};
};
TSetupSensorTables fSetupSensorTables(const TMeterControl& AMeter);

// The program that hosts the pages; this one is 3.
inline constexpr int SETUP_HOST_ZORLAB = 3;

class TSetupPage : public QWidget {
    Q_OBJECT
public:
    explicit TSetupPage(QWidget* AParent = nullptr) : QWidget(AParent) {}

    TBtnEnterEvent FOnBtnEnterEvent;

    QPushButton* BtnEnter() const { return FBtnEnter; }
    // Hosts 1, 3 and 6 write with Enter (pages with FEnterUnlessPush: every host but 2); host 2
    // pushes.
    void SetHostType(int AHostType);
    // Off while the frame writes, so that no second write starts.
    void SetWriteEnabled(bool AEnabled);

protected:
    // Adds Enter and the push button, right-aligned, to ALayout.
    void pAddButtons(QBoxLayout* ALayout, int32_t AEnterID, int32_t APushID);
    void pRaise(int32_t AID) {
        if (FOnBtnEnterEvent) FOnBtnEnterEvent(AID);
    }
    void pSetButtonCaptions();

    QPushButton* FBtnEnter = nullptr;
    QPushButton* FBtnPush = nullptr;
    int FHostType = SETUP_HOST_ZORLAB;
    // Change handlers act only while this is set; cleared while the program fills controls.
    bool FIsEnableModified = false;
    bool FWriteEnabled = true;
    bool FEnterUnlessPush = false;
};

// Keeps a page's change handlers off (its FIsEnableModified cleared) for a scope.
class TQuiet {
public:
    explicit TQuiet(bool& AFlag) : FFlag(AFlag), FWas(AFlag) { AFlag = false; }
    ~TQuiet() { FFlag = FWas; }
    TQuiet(const TQuiet&) = delete;
    TQuiet& operator=(const TQuiet&) = delete;

private:
    bool& FFlag;
    bool FWas;
};

// A line under a text edit that tells, as the user types, what of the text does not fit the
// meter's field of ABytes bytes (the characters left out, the field named); hidden while the
// text fits or is the one the meter sent.
class TFitNote : public QLabel {
    Q_OBJECT
public:
    TFitNote(QWidget* AParent, QLineEdit* AEdit, size_t ABytes);
    // The field's name in the note, and the text the meter sent (never noted).
    void pSetField(const QString& AName) { FField = AName; }
    void pSetMeterText(const QString& AText);
    // The characters of the edit's text that do not fit; empty when all do.
    QString fLeftOut() const;

private:
    void pUpdate();
    QLineEdit* FEdit;
    size_t FBytes;
    QString FField;
    QString FMeterText;
};
// Shows or hides APage as a tab of ATabs in the place AOrder gives it among the pages shown. A
// hidden page is taken out of the tab bar, so that no one is offered a tab that cannot be used.
void SetPageShown(QTabWidget* ATabs, const std::vector<QWidget*>& AOrder, QWidget* APage,
                  bool AShown, const QString& ACaption);
