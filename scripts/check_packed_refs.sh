#!/usr/bin/env bash
# Finds references bound to fields of packed wire records wider than one byte: an argument passed
# to a reference parameter (std::min, std::max, a const T& helper), a reference variable or
# lambda capture, a range-for over a packed array, a member function called on a packed field.
# Such a field may lie at any address, so the reference is misaligned: undefined behaviour that
# GCC hides by copying and that clang's UBSan aborts on. Copy the value first.
#
#   scripts/check_packed_refs.sh BUILD_DIR [FILE...]
# BUILD_DIR holds compile_commands.json of a clang build (build-asan/); without FILEs every
# source of src/, tools/, fuzz/ and tests/ that names such a field is checked (gtest's EXPECT_EQ
# and its kin take their arguments by reference too). Exits 1 and lists each place when one is
# found.
set -euo pipefail
BUILD_DIR=$1
shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QUERY=$(mktemp)
OUT=$(mktemp)
trap 'rm -f "$QUERY" "$OUT"' EXIT

# Wider than a byte: integers other than characters and bool, floats, arrays of those, and
# classes that are not packed themselves (std::array<float, N>), but not a container of packed
# records (std::array<TPacked, N>), whose alignment is 1 as theirs.
# Every alternative is a qualType matcher: clang-query drops a type matcher such as
# realFloatingPointType() silently when it stands in an anyOf beside qualType matchers.
SCALAR='qualType(isInteger(), unless(isAnyCharacter()), unless(booleanType()))'
FLOAT='qualType(hasCanonicalType(realFloatingPointType()))'
WIDE="anyOf(hasType($SCALAR), hasType($FLOAT),
  hasType(qualType(hasCanonicalType(constantArrayType(hasElementType(anyOf($SCALAR, $FLOAT)))))),
  hasType(qualType(hasCanonicalType(recordType(hasDeclaration(cxxRecordDecl(
    unless(hasAttr(\"attr::Packed\")), unless(classTemplateSpecializationDecl(
      hasAnyTemplateArgument(refersToType(qualType(hasCanonicalType(recordType(
        hasDeclaration(recordDecl(hasAttr(\"attr::Packed\")))))))))))))))))"
USE='anyOf(callExpr(), cxxConstructExpr(), cxxForRangeStmt(), returnStmt(), lambdaExpr(),
  memberExpr(member(cxxMethodDecl())))'
PF="fieldDecl(hasParent(recordDecl(hasAttr(\"attr::Packed\"))), $WIDE)"
ELEM="arraySubscriptExpr(hasBase(ignoringImpCasts(memberExpr(member($PF)))))"
{
  echo "set output diag"
  for m in "memberExpr(member($PF))" "$ELEM"; do
    # const is added by a no-op cast when the field itself is not const.
    echo "match expr($m, anyOf(hasParent($USE), hasParent(parenExpr(hasParent($USE))),
      hasParent(implicitCastExpr(hasCastKind(\"CK_NoOp\"), hasParent($USE)))))"
    echo "match expr($m, hasParent(varDecl(hasType(referenceType()))))"
  done
} | tr -s ' \n' ' ' | sed 's/set output diag /set output diag\n/; s/ match /\nmatch /g' >"$QUERY"

if [ $# -eq 0 ]; then
  # Only the sources that name a wide field of a packed record, themselves or through a header.
  mapfile -t FILES < <(python3 "$ROOT/scripts/packed_ref_files.py" "$BUILD_DIR" "$ROOT")
else
  FILES=("$@")
fi

# A time-out of the test ends the queries too.
printf '%s\n' "${FILES[@]}" >"$OUT.list"
xargs -a "$OUT.list" -P "$(nproc)" -n 4 clang-query -p "$BUILD_DIR" -f "$QUERY" >"$OUT" 2>&1 &
XARGS=$!
trap 'pkill -P $XARGS clang-query; kill $XARGS; rm -f "$QUERY" "$OUT" "$OUT.list"; exit 3' TERM INT
wait $XARGS || true
rm -f "$OUT.list"
if grep -q 'binds here' "$OUT"; then
  echo "References bound to unaligned fields of packed records (copy the value first):"
  grep -A1 'binds here' "$OUT" | grep -v '^--' | sed 's/: note: "root" binds here//' |
    paste - - | sed 's/\t */: /' | sort -u
  exit 1
fi
# A matcher clang-query cannot parse is reported as "Error parsing ..." and matches nothing.
if grep -qiE 'error:|error parsing' "$OUT"; then
  grep -iE 'error:|error parsing' "$OUT" | head -20
  exit 2
fi
echo "${#FILES[@]} files: no reference to an unaligned packed field."
