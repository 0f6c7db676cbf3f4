#!/usr/bin/env bash
# Fails when a file under src/ includes a header from a folder above its own, or from a sibling
# on its own level: includes point only down, sub-folders included. Also fails when a file built
# into the widget-free library (vexlo_core) includes a widget, an editor or a GUI header, or a
# header of ours that is built only into vexlo_gui, and when a way that was replaced comes back
# under its name. Every offence is printed with its file, line and include or name. And it fails
# where what the debugger's structure rests on comes back: segment arithmetic (a shift by 4)
# outside debugging/Translation.cpp in the debugging and running rooms, the debugger
# (Debugger.*) including a dock, the machine protocol's client (QmpClient) built into vexlo_gui.
# Usage: check-layers.sh [tree], where tree holds src/ (default: this repository).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Each level lists its folders, top first. A folder is a path under src/; a sub-folder has a
# level of its own, so nested folders are ordered like any others.
levels=(
    "app"
    "mainwindow"
    "debugging"
    "assembling settings editing running reference"
    "disks"
    "documents"
    "platform/editor"
    "platform/editor/syntax"
    "platform/files"
    "platform/files/encodings"
    "platform"
)

declare -A level
for i in "${!levels[@]}"; do
    for folder in ${levels[$i]}; do
        level[$folder]=$i
    done
done

# Which library each source is built into, from the target_sources() calls of the CMake lists:
# src/<folder>/<file> -> vexlo_core or vexlo_gui.
declare -A library
while IFS= read -r -d '' list; do
    folder=${list%/CMakeLists.txt}
    # One call per record: join the lines, then split at each closing parenthesis.
    while IFS= read -r call; do
        [[ $call =~ target_sources\([[:space:]]*(vexlo_core|vexlo_gui)[[:space:]]+PRIVATE(.*) ]] ||
            continue
        for source in ${BASH_REMATCH[2]}; do
            library[$folder/$source]=${BASH_REMATCH[1]}
        done
    done < <(tr '\n' ' ' <"$list" | tr ')' '\n')
done < <(find src -name CMakeLists.txt -print0)

# Qt modules above Core and the editing component: none of them may reach vexlo_core.
qt_headers=$(find /usr/include -maxdepth 3 -type d -name qt6 -print -quit 2>/dev/null || true)
is_widget_header() {
    local name=$1
    [[ $name == Qsci/* || $name == QtWidgets/* || $name == QtGui/* ]] && return 0
    [[ $name == Q* && $name != */* && -n $qt_headers ]] || return 1
    [[ -e $qt_headers/QtWidgets/$name || -e $qt_headers/QtGui/$name ]]
}

status=0
if [[ ${library[src/running/QmpClient.cpp]-} != vexlo_core ]]; then
    echo "src/running/QmpClient.cpp: the machine protocol's client is built into vexlo_core"
    status=1
fi
while IFS= read -r -d '' file; do
    own=${file#src/}
    own=${own%/*}
    if [[ -z ${level[$own]+set} ]]; then
        echo "$file: folder '$own' has no level in scripts/check-layers.sh"
        status=1
        continue
    fi
    core=0
    [[ ${library[$file]-} == vexlo_core ]] && core=1
    number=0
    while IFS= read -r line; do
        number=$((number + 1))
        if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
            if ((core)) && is_widget_header "${BASH_REMATCH[1]}"; then
                echo "$file:$number: vexlo_core is widget-free but includes <${BASH_REMATCH[1]}>"
                status=1
            fi
            continue
        fi
        if [[ $own == debugging* || $own == running* ]] && [[ $file != src/debugging/Translation.cpp ]] &&
            [[ $line =~ \<\<[[:space:]]*4([^0-9]|$) ]]; then
            echo "$file:$number: segment arithmetic belongs in src/debugging/Translation.cpp"
            status=1
        fi
        [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
        if [[ $file == src/debugging/Debugger.* && ${BASH_REMATCH[1]} == *Dock.h ]]; then
            echo "$file:$number: the debugger holds no dock; views are set on its models"
            status=1
        fi
        header=${BASH_REMATCH[1]}
        [[ $header == */* ]] || header=$own/$header
        if ((core)) && [[ ${library[src/$header]-} == vexlo_gui ]]; then
            echo "$file:$number: vexlo_core is widget-free but includes \"$header\" of vexlo_gui"
            status=1
        fi
        target=${header%/*}
        [[ $target == "$own" ]] && continue
        if [[ -z ${level[$target]+set} ]]; then
            echo "$file:$number: includes \"$header\" from '$target', which has no level"
            status=1
        elif ((level[$target] <= level[$own])); then
            echo "$file:$number: '$own' may not include \"$header\" from '$target'"
            status=1
        fi
    done <"$file"
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

# Ways that were replaced, each with what took its place: their names stay out of src/.
declare -A replaced=(
    [setOpener]="DocumentList opens documents itself, with no callback into the window"
)
for name in "${!replaced[@]}"; do
    while IFS= read -r place; do
        echo "$place: '$name' is gone: ${replaced[$name]}"
        status=1
    done < <(grep -rnw -- "$name" src | cut -d: -f1,2 || true)
done
exit $status
