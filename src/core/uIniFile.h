#pragma once
// INI file with the meaning of the Windows profile functions, which the settings files of this
// program have always been read and written with: section and key names compare without case,
// blanks around names and values are dropped, a value wrapped in matching quotes loses them, the
// first section and the first key of a name win, and lines that are not "key=value" (comments
// included) are kept as they are. Writing changes only the lines of the keys written, so a file
// edited by hand keeps its other lines byte for byte. QSettings would rewrite the whole file and
// escape or reinterpret values, so it is not used here.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

class TIniFile {
public:
    // Loads the file when it exists. Nothing is written until UpdateFile.
    explicit TIniFile(const QString& AFileName);

    const QString& FileName() const { return FFileName; }
    // False when the file exists but could not be read (see ErrorString); its keys read as missing
    // and UpdateFile refuses to replace it.
    bool IsLoaded() const { return FLoaded; }
    const QString& ErrorString() const { return FError; }

    bool SectionExists(const QString& ASection) const;
    bool ValueExists(const QString& ASection, const QString& AIdent) const;
    // The value, or ADefault when the key is missing (a key present with an empty value gives "").
    QString ReadString(const QString& ASection, const QString& AIdent,
                       const QString& ADefault) const;
    // Decimal, "$hex" or "0xhex" with an optional sign, in 32 bits; ADefault when missing, empty,
    // not a number or out of range.
    int32_t ReadInteger(const QString& ASection, const QString& AIdent, int32_t ADefault) const;
    // An integer other than 0 is True; ADefault when the value is not an integer.
    bool ReadBool(const QString& ASection, const QString& AIdent, bool ADefault) const;

    // Changes or adds the key in memory. Line breaks in names or values become blanks, so a value
    // can never add lines of its own to the file. A key that already holds the value (the same
    // text; for an integer, the same number) keeps its line untouched.
    void WriteString(const QString& ASection, const QString& AIdent, const QString& AValue);
    void WriteInteger(const QString& ASection, const QString& AIdent, int32_t AValue);
    void WriteBool(const QString& ASection, const QString& AIdent, bool AValue);

    // Writes the file atomically (the old file stays whole on failure); creates its folder.
    // False with ErrorString set on failure.
    bool UpdateFile();
    // Whether the contents in memory differ from the file as loaded or last written.
    bool IsModified() const { return FModified; }

    // The file's contents in memory: replace them, or take them as they would be written.
    void SetData(const QByteArray& AData);
    QByteArray Data() const;

    // Parses a value the way the integer reader does; used by callers with values of their own.
    static bool ParseInteger(const QString& AText, int32_t& AValue);

private:
    // Index of the first header line of the section, or -1.
    int FindSection(const QByteArray& ASection) const;
    // Index of the key's line in the section starting at ASectionLine, or -1.
    int FindKey(int ASectionLine, const QByteArray& AIdent) const;
    // One past the section's last line.
    int SectionEnd(int ASectionLine) const;

    QString FFileName;
    QList<QByteArray> FLines;
    QByteArray FEol = "\n";
    bool FBom = false;
    bool FLoaded = true;
    bool FModified = false;
    QString FError;
};
