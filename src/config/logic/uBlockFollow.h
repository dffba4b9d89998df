#pragma once
// What a page's copy of a block becomes when the meter's copy changes while the page is open (the
// meter pushed it, or a write took it): a field the user has not changed takes the meter's new
// bytes; a field the user changed stays the user's. A field the user changed that the meter
// changed too, to something else, is in conflict: it is named, and the user decides which goes.
//
// A page holds two copies of its block: Base, the meter's bytes its edits stand against, and
// Mine, the block with what the user changed. After a follow Base is the meter's copy in every
// field but those in conflict: a field is in conflict while its Base and its Mine both differ
// from what the meter holds.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstring>
#include <type_traits>
#include <vector>

// A field of a packed block: where its bytes lie, and its name as the page shows it. A field
// without a name is one the page derives from the others (who wrote the block, a number the
// page carries): the user's copy of it goes with the user's fields, and it is never named.
struct TBlockField {
    size_t Offset = 0;
    size_t Size = 0;
    QString Name;
};

// What becomes of a field in conflict: it stays in conflict, the user's copy goes (the user
// chose it over the meter's), or the meter's does.
enum class TConflictTake { Keep, Mine, Meter };

struct TBlockFollow {
    QByteArray Base, Mine;
    // The names of the fields in conflict (with TConflictTake::Keep), in field order, each once.
    QStringList Conflicts;
    // By field (AFields' order, then the bytes no field names): Mine took the meter's new bytes.
    std::vector<bool> Taken;
};

// ABase, AMine and ANow are one block each, of one length; bytes that no field of AFields holds
// follow as one unnamed field per run.
TBlockFollow fFollowBlock(const QByteArray& ABase, const QByteArray& AMine, const QByteArray& ANow,
                          const std::vector<TBlockField>& AFields, TConflictTake ATake);

template <class T>
struct TFollowed {
    T Base{}, Mine{};
    QStringList Conflicts;
    std::vector<bool> Taken;
    // The field AIndex of AFields took the meter's bytes.
    bool fTaken(size_t AIndex) const { return AIndex < Taken.size() && Taken[AIndex]; }
};

template <class T>
TFollowed<T> fFollow(const T& ABase, const T& AMine, const T& ANow,
                     const std::vector<TBlockField>& AFields, TConflictTake ATake) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto bytes = [](const T& A) {
        return QByteArray(reinterpret_cast<const char*>(&A), qsizetype(sizeof(T)));
    };
    const TBlockFollow f = fFollowBlock(bytes(ABase), bytes(AMine), bytes(ANow), AFields, ATake);
    TFollowed<T> out;
    std::memcpy(static_cast<void*>(&out.Base), f.Base.constData(), sizeof(T));
    std::memcpy(static_cast<void*>(&out.Mine), f.Mine.constData(), sizeof(T));
    out.Conflicts = f.Conflicts;
    out.Taken = f.Taken;
    return out;
}

// The names of the fields in conflict between ABase, AMine and ANow.
template <class T>
QStringList fConflicts(const T& ABase, const T& AMine, const T& ANow,
                       const std::vector<TBlockField>& AFields) {
    return fFollow(ABase, AMine, ANow, AFields, TConflictTake::Keep).Conflicts;
}

// The field of ASize bytes at AOffset of a record, named ANamed.
inline TBlockField fField(size_t AOffset, size_t ASize, const QString& AName = QString()) {
    return {AOffset, ASize, AName};
}
