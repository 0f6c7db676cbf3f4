#!/usr/bin/env bash
# Fails when a file under src/ includes a header from a folder above its own, or from a sibling
# on its own level: includes point only down. Each level lists its folders, top first.
set -euo pipefail
cd "$(dirname "$0")/.."

levels=(
    "app"
    "mainwindow"
    "debugging"
    "assembling settings editing documents running"
    "platform"
)

declare -A level
for i in "${!levels[@]}"; do
    for folder in ${levels[$i]}; do
        level[$folder]=$i
    done
done

status=0
while IFS= read -r -d '' file; do
    own=${file#src/}
    own=${own%%/*}
    if [[ -z ${level[$own]+set} ]]; then
        echo "$file: folder '$own' has no level in scripts/check-layers.sh"
        status=1
        continue
    fi
    number=0
    while IFS= read -r line; do
        number=$((number + 1))
        [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^/\"]+)/ ]] || continue
        target=${BASH_REMATCH[1]}
        [[ $target == "$own" ]] && continue
        if [[ -z ${level[$target]+set} ]]; then
            echo "$file:$number: includes from '$target', which has no level"
            status=1
        elif ((level[$target] <= level[$own])); then
            echo "$file:$number: '$own' may not include from '$target'"
            status=1
        fi
    done <"$file"
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
exit $status
