#!/bin/bash
# The guide's pictures can still be made: runs scripts/pictures.sh with QUORVISTA into a temporary
# folder and checks that every file docs/guide.md and README.md take from docs/pictures/ is made,
# that each picture is a PNG, and that the guide quotes each text file (a message of the program)
# word for word. A guide that names a picture the script no longer makes, quotes a message the
# program no longer prints, or a script that fails with the program as it is now, fails here.
#
#   check_pictures.sh QUORVISTA
# Exit status: 0 passed, 1 failed.
set -u

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
program=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/qv_check_pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

QUORVISTA="$program" bash "$root/scripts/pictures.sh" "$work/pictures" > "$work/log" 2>&1 ||
  { cat "$work/log"; fail "scripts/pictures.sh failed"; }

# The names after "pictures/" in the guide's links and images, and after "docs/pictures/" in the
# README's.
names=$( { grep -o '](pictures/[^)]*)' "$root/docs/guide.md" | sed 's/^](pictures\///; s/)$//'
           grep -o '](docs/pictures/[^)]*)' "$root/README.md" | sed 's/^](docs\/pictures\///; s/)$//'
         } | sort -u)
[ -n "$names" ] || fail "docs/guide.md names no picture"
count=0
for name in $names; do
  file="$work/pictures/$name"
  [ -s "$file" ] || fail "pictures.sh did not make '$name', which the guide or the README shows"
  if [[ "$name" == *.png ]]; then
    [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
      fail "'$name' is not a PNG"
  elif [[ "$name" == *.txt ]]; then
    # The guide's text with its quote marks taken off the lines, and the file, each on one line.
    guide_text=$(sed 's/^> //' "$root/docs/guide.md" | tr -s ' \n' '  ')
    quoted=$(tr -s ' \n' '  ' < "$file" | sed 's/ $//')
    [[ "$guide_text" == *"$quoted"* ]] || fail "the guide does not quote '$name' as it is now: $quoted"
  fi
  count=$((count + 1))
done
echo "ok: pictures.sh made all $count files that the guide and the README show"
exit 0
