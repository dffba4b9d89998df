/*
 * Merges the meter's new copy of a block into a page's two copies, field by field. Covering lists
 * the given fields plus each run of bytes none of them covers. fFollowBlock compares each field's
 * base, mine and now bytes to choose which copies take the meter's bytes and which names go into
 * Conflicts.
 */
#include "uBlockFollow.h"

#include <algorithm>

namespace {

// AFields, then one unnamed field per run of bytes none of them holds (within ASize).
std::vector<TBlockField> Covering(const std::vector<TBlockField>& AFields, size_t ASize) {
    std::vector<bool> held(ASize, false);
    std::vector<TBlockField> out;
    for (const TBlockField& f : AFields) {
        // A field beyond the block stays in its place, holding nothing.
        const size_t from = std::min(ASize, f.Offset);
        const size_t end = std::min(ASize, f.Offset + f.Size);
        out.push_back({from, end - from, f.Name});
        std::fill(held.begin() + qsizetype(from), held.begin() + qsizetype(end), true);
    }
    // Unheld bytes become unnamed fields, appended in byte order after the given ones: with ASize
    // 8 and fields at 0..2 and 4..6, the runs 2..4 and 6..8 are added.
    for (size_t at = 0; at < ASize;) {
        if (held[at]) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < ASize && !held[end]) ++end;
        out.push_back({at, end - at, QString()});
        at = end;
    }
    return out;
}

}  // namespace

TBlockFollow fFollowBlock(const QByteArray& ABase, const QByteArray& AMine, const QByteArray& ANow,
                          const std::vector<TBlockField>& AFields, TConflictTake ATake) {
    TBlockFollow out{ABase, AMine, {}, {}};
    // Bytes past the shortest of the three blocks are never compared, and Base and Mine keep their
    // own bytes there.
    const size_t size = size_t(std::min({ABase.size(), AMine.size(), ANow.size()}));
    const std::vector<TBlockField> fields = Covering(AFields, size);
    out.Taken.assign(fields.size(), false);
    for (size_t i = 0; i < fields.size(); ++i) {
        const TBlockField& f = fields[i];
        const qsizetype at = qsizetype(f.Offset), n = qsizetype(f.Size);
        const QByteArray base = ABase.mid(at, n), mine = AMine.mid(at, n), now = ANow.mid(at, n);
        if (now == base) continue;
        const bool untouched = mine == base;
        const bool agreed = mine == now;
        const bool named = !f.Name.isEmpty();
        if (!untouched && !agreed && named && ATake == TConflictTake::Keep) {
            if (!out.Conflicts.contains(f.Name)) out.Conflicts << f.Name;
            continue;
        }
        out.Base.replace(at, n, now);
        // Mine takes the meter's bytes when the user left the field alone, or in a named conflict
        // settled for the meter. Where Mine already equals now, or an unnamed field was changed by
        // the user, Mine stays and Taken stays false.
        if (untouched || (!agreed && named && ATake == TConflictTake::Meter)) {
            out.Mine.replace(at, n, now);
            out.Taken[i] = true;
        }
    }
    return out;
}
