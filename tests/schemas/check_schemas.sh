#!/usr/bin/env bash
# The schemas in docs/ accept every line of the valid-*.jsonl files here and
# reject every line of the invalid-*.jsonl files, each for a fault of its own.
# Lines that begin with # are comments.
set -u
validator=${1:?usage: check_schemas.sh path/to/validate_records.py}
here=$(dirname "$0")
failed=0
invalid=$(mktemp)
trap 'rm -f "$invalid"' EXIT

for kind in records window-documents; do
  option=()
  [ "$kind" = window-documents ] && option=(--window-document)
  grep -v '^#' "$here/valid-$kind.jsonl" | /usr/bin/python3 "$validator" "${option[@]}" || failed=1

  grep -v '^#' "$here/invalid-$kind.jsonl" >"$invalid"
  rejected=$(/usr/bin/python3 "$validator" "${option[@]}" <"$invalid" |
    sed -n 's/^line \([0-9]*\):.*/\1/p' | sort -un)
  number=0
  while IFS= read -r line; do
    number=$((number + 1))
    if ! grep -qx "$number" <<<"$rejected"; then
      echo "accepted: $line"
      failed=1
    fi
  done <"$invalid"
done
exit "$failed"
