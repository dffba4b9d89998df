#pragma once
// Rows of the in-memory dictionary of enumerations (names and codes of the meter's coded settings).

#include <QList>
#include <QString>
#include <cstdint>

struct TBDict {
    QString ID;               // decimal row number; not unique
    QString PID;              // ID of the class row; "1" for class rows; empty for the root
    QString Name;             // display text (class name for class rows)
    QString Name2;            // lower bound of an input range or heat-flux unit letter; else empty
    int32_t LanguageInt = 0;  // 1 Chinese, 2 English, 3 French; 0 for kinds with one set of texts
    QString ClassID;
    QString ProgPID;  // key of the kind the row belongs to
    QString ProgID;   // program name of the row
    QString ValueStr;
    int32_t ValueInt = 0;   // the code, for the integer kinds
    uint8_t ValueChar = 0;  // the code, for every other kind
    float ValueFloat = 0.0f;
    float ValueFloat2 = 0.0f;
    int32_t ColorInt = 0;
    QString Remark;
    int32_t Priority = 0;
    QString State;

    bool operator==(const TBDict&) const = default;
};

using TArrayDict = QList<TBDict>;

// The code a row stands for, whichever of the two code fields its kind uses.
inline int fDictCode(const TBDict& ARow) {
    return ARow.ValueInt != 0 ? ARow.ValueInt : ARow.ValueChar;
}
