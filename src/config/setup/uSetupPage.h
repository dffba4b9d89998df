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

#include "uPageWidgets.h"
#include "uSensorLibEdit.h"

class QBoxLayout;
class QComboBox;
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

// Shows or hides APage as a tab of ATabs in the place AOrder gives it among the pages shown. A
// hidden page is taken out of the tab bar, so that no one is offered a tab that cannot be used.
void SetPageShown(QTabWidget* ATabs, const std::vector<QWidget*>& AOrder, QWidget* APage,
                  bool AShown, const QString& ACaption);
