/*
 * Turns a meter page's situation into requests to enable or disable the main window's actions,
 * using a fixed table. fMeterActionRequests picks one row: the CSV page comes first, then the run
 * mode, then, in the application mode, the run state and sub-state. Each row entry matches the
 * action at the same position in cActionColumns. Entries of -1 are skipped, so the page leaves
 * those actions as they are.
 */
#include "uMeterActions.h"

#include <array>

namespace {

// Actions of the state table, in column order.
constexpr std::array<int, 17> cActionColumns{USLAction::ActionOpen,
                                             USLAction::ActionSave,
                                             USLAction::ActionSaveAs,
                                             USLAction::ActionSaveAll,
                                             USLAction::ActionCOMSetup,
                                             USLAction::ActionTimeCal,
                                             USLAction::ActionSetChColor,
                                             USLAction::ActionRun,
                                             USLAction::ActionRunAll,
                                             USLAction::ActionStop,
                                             USLAction::ActionDownload,
                                             USLAction::ActionSetup,
                                             USLAction::ActionCalibrationZOR,
                                             USLAction::ActionSaveCalibrationData,
                                             USLAction::ActionLoadDefaultCalibrationData,
                                             USLAction::ActionClearZORMemory,
                                             USLAction::ActionUpdate};

// One row per situation, one entry per column above: 1 enabled, 0 disabled, -1 not requested.
using TActionRow = std::array<int8_t, cActionColumns.size()>;
// clang-format off
// action:                               2, 3, 4, 5, 8, 9,10,11,12,13,15,16,17,18,19,20,22
constexpr TActionRow cActionsRunMode0  {-1, 0, 0, 0, 0, 0,-1, 0,-1, 0, 0, 0, 0, 0, 0, 0, 0};
// Update mode enables only COMSetup (8) and Update (22); unlike the other rows it also disables
// Open instead of leaving it alone.
constexpr TActionRow cActionsUpdateMode{ 0, 0, 0, 0, 1, 0,-1, 0,-1, 0, 0, 0, 0, 0, 0, 0, 1};
// Ready enables every requested action except Stop (13), which it disables.
constexpr TActionRow cActionsReady     {-1, 1, 1, 1, 1, 1,-1, 1,-1, 0, 1, 1, 1, 1, 1, 1, 1};
// Normal-speed acquisition enables only Stop.
constexpr TActionRow cActionsAcqNormal {-1, 0, 0, 0, 0, 0,-1, 0,-1, 1, 0, 0, 0, 0, 0, 0, 0};
// High-speed acquisition disables every action it requests, Stop included, and also requests
// RunAll (12) as disabled.
constexpr TActionRow cActionsAcqHigh   {-1, 0, 0, 0, 0, 0,-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// The other run state enables only TimeCal (9).
constexpr TActionRow cActionsState2    {-1, 0, 0, 0, 0, 1,-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// The CSV page enables COMSetup (8) and SetChColor (10) and disables the rest apart from Open.
constexpr TActionRow cActionsCsvPage   {-1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// clang-format on

}  // namespace

// ACsvPage takes precedence over the meter state, whatever mode the meter is in.
std::vector<TActionRequest> fMeterActionRequests(bool ACsvPage,
                                                 const TZOR8MeterCurrentState& AState) {
    const TZOR8MeterCurrentState& st = AState;
    const TActionRow* row = nullptr;
    if (ACsvPage) {
        row = &cActionsCsvPage;
    } else if (st.MeterRunMode == METER_RUN_MODE_INIT) {
        row = &cActionsRunMode0;
    } else if (st.MeterRunMode == METER_RUN_MODE_UPDATE) {
        row = &cActionsUpdateMode;
    } else if (st.MeterRunMode == METER_RUN_MODE_APP) {
        if (st.MeterRunState == METER_RUN_STATE_READY)
            row = &cActionsReady;
        else if (st.MeterRunState == METER_RUN_STATE_ACQUIRING &&
                 st.MeterSubState == METER_SUB_STATE_NORMAL)
            row = &cActionsAcqNormal;
        else if (st.MeterRunState == METER_RUN_STATE_ACQUIRING &&
                 st.MeterSubState == METER_SUB_STATE_HIGH_SPEED)
            row = &cActionsAcqHigh;
        else if (st.MeterRunState == METER_RUN_STATE_OTHER)
            row = &cActionsState2;
    }
    std::vector<TActionRequest> out;
    // A situation no branch names, such as acquiring with an unknown sub-state, leaves row null
    // and yields an empty list.
    if (!row) return out;
    // Worked example: cActionsReady has three -1 entries (Open, SetChColor, RunAll), so it yields
    // 14 requests: 13 enabled and Stop disabled.
    for (size_t i = 0; i < cActionColumns.size(); ++i)
        if ((*row)[i] >= 0) out.push_back({cActionColumns[i], (*row)[i] == 1});
    return out;
}
