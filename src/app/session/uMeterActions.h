#pragma once
// Which of the main window's actions a meter page offers in the meter's present state, and how a
// page asks the service layer for them. Without widgets: the table is the whole rule.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "uAcqDef.h"

// A page asks the service layer to enable or disable one of the main window's actions.
using TUSLActionRequest =
    std::function<void(const QString& ACommID, int AActionID, bool AActionEnabled)>;
// A page tells the service layer the run mode, run state and sub-state of its meter.
using TUSLMeterRunStateRequest = std::function<void(const QString& ACommID, uint8_t AMeterRunMode,
                                                    uint8_t ARunState, uint8_t ARunSubState)>;

// Main-window actions a page enables or disables by number (the service layer maps them).
namespace USLAction {
inline constexpr int ActionOpen = 2;
inline constexpr int ActionSave = 3;
inline constexpr int ActionSaveAs = 4;
inline constexpr int ActionSaveAll = 5;
inline constexpr int ActionCOMSetup = 8;
inline constexpr int ActionTimeCal = 9;
inline constexpr int ActionSetChColor = 10;
inline constexpr int ActionRun = 11;
inline constexpr int ActionRunAll = 12;
inline constexpr int ActionStop = 13;
inline constexpr int ActionDownload = 15;
inline constexpr int ActionSetup = 16;
inline constexpr int ActionCalibrationZOR = 17;
inline constexpr int ActionSaveCalibrationData = 18;
inline constexpr int ActionLoadDefaultCalibrationData = 19;
inline constexpr int ActionClearZORMemory = 20;
inline constexpr int ActionUpdate = 22;
}  // namespace USLAction

struct TActionRequest {
    int ActionID;
    bool Enabled;
};

// The actions to enable or disable for a page (ACsvPage: the page of opened CSV files) in the
// meter's state; empty for a state that asks for nothing.
std::vector<TActionRequest> fMeterActionRequests(bool ACsvPage,
                                                 const TZOR8MeterCurrentState& AState);
