#pragma once
// Settings that replace values the program was built with: the codecs of meter texts and of
// CSV files from Windows PCs, the meter's factory password, the salt of the access password's
// digest and the map provider's keys and addresses. Each keeps its built-in default unless the
// settings file names a value; none is ever written back, and the password is never logged.

#include <QString>

// Section and keys in the settings file.
inline constexpr char kExtraSection[] = "Settings";
inline constexpr char kMapSection[] = "Map";

class TIniFile;

// Applies every value the settings file holds; returns how many applied. The program passes the
// file it read at start (SettingsFile()); the other form reads the file named.
int pApplyStoredSettings(const TIniFile& AIni);
int pApplyStoredSettings(const QString& AIniFile);
