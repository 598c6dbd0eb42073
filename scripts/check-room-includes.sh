#!/usr/bin/env bash
# Fails when a room includes a room that is not below it. Each room may
# include itself and the rooms its line names; the programs' main files
# (app/) sit on top, and the scenario tests (tests/) may use any room.
# A unit test (*_test.cc) may also include tests/, the scenario helpers.
#   check-room-includes.sh [source folder]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

declare -A allowed=(
  [base]=""
  [document]="base"
  [installer]="base"
  [builder]="base document installer"
  [content]="base document installer builder registry"
  [registry]="base document installer builder"
  [cabinet]="base document installer builder"
  [ui]="base document installer builder content registry"
  [harvest]="base document installer builder content"
  [app]="base document installer check sign builder content registry cabinet ui harvest"
  [check]="base installer"
  [sign]="base installer check"
  [template]="base installer"
  [bench]="base document check"
)

status=0
for room in "${!allowed[@]}"; do
  [[ -d $room ]] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    included=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$hit")
    [[ $included == "$room" ]] && continue
    [[ $included == tests && $file == *_test.cc ]] && continue
    if [[ " ${allowed[$room]} " != *" $included "* ]]; then
      echo "$file: $room/ must not include $included/ (${hit#*:})"
      status=1
    fi
  done < <(grep -rn --include='*.cc' --include='*.h' -E '^\s*#\s*include "[^/"]+/' "$room" || true)
done
exit $status
