#!/usr/bin/env bash
# The layer check passes on the tree as it is and fails, naming the file, line and include, on a
# copy with one wrong include (or a name of a way replaced) planted at a time:
# check_layers.sh <source folder>
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source/scripts/check-layers.sh" "$source" || { echo "the tree itself fails the check"; exit 1; }

# plant <file under src> <line put first> <text the report must hold>
plant() {
    rm -rf "$work/src"
    cp -r "$source/src" "$work/src"
    sed -i "1i $2" "$work/src/$1"
    if report=$("$source/scripts/check-layers.sh" "$work"); then
        echo "not caught: $2 in $1"
        exit 1
    fi
    grep -qF "src/$1:1: $3" <<<"$report" || { echo "unexpected report for $1: $report"; exit 1; }
}

# Upwards between sub-folders of one folder, and from a sub-folder into its parent.
plant platform/files/TextFile.cpp '#include "platform/editor/syntax/NasmTokens.h"' \
    "'platform/files' may not include \"platform/editor/syntax/NasmTokens.h\""
plant platform/editor/syntax/NasmTokens.cpp '#include "platform/editor/SourceEditor.h"' \
    "'platform/editor/syntax' may not include \"platform/editor/SourceEditor.h\""
# Sideways between rooms on one level.
plant editing/TextSearch.cpp '#include "running/TextScreen.h"' \
    "'editing' may not include \"running/TextScreen.h\""
# Upwards from the documents, which the rooms above them use.
plant documents/DiskState.cpp '#include "settings/Config.h"' \
    "'documents' may not include \"settings/Config.h\""
# The widget-free library: a widget header, and one of ours built only into vexlo_gui, which
# the order alone would allow.
plant platform/files/encodings/UTF8.cpp '#include <QWidget>' \
    'vexlo_core is widget-free but includes <QWidget>'
plant settings/Config.cpp '#include "platform/editor/SourceEditor.h"' \
    'vexlo_core is widget-free but includes "platform/editor/SourceEditor.h" of vexlo_gui'
# What the debugger's structure rests on: one home for segment arithmetic, no dock in the
# debugger.
plant debugging/MemoryAddress.cpp 'constexpr unsigned Planted = 0xB800 << 4;' \
    'segment arithmetic belongs in src/debugging/Translation.cpp'
plant debugging/Debugger.cpp '#include "debugging/RegistersDock.h"' \
    'the debugger holds no dock; views are set on its models'
# The machine protocol's client moved back into the GUI library.
rm -rf "$work/src"
cp -r "$source/src" "$work/src"
sed -i 's/QmpClient.cpp QmpClient.h //' "$work/src/running/CMakeLists.txt"
sed -i 's/ScreenView.cpp ScreenView.h)/ScreenView.cpp ScreenView.h QmpClient.cpp QmpClient.h)/' \
    "$work/src/running/CMakeLists.txt"
if report=$("$source/scripts/check-layers.sh" "$work"); then
    echo "not caught: QmpClient built into vexlo_gui"
    exit 1
fi
grep -qF "QmpClient.cpp: the machine protocol's client is built into vexlo_core" <<<"$report" ||
    { echo "unexpected report for QmpClient: $report"; exit 1; }
# A window callback for opening documents, which DocumentList does itself now.
plant documents/DocumentList.h 'void setOpener(std::function<void(const QString\&)> open);' \
    "'setOpener' is gone: DocumentList opens documents itself"
plant mainwindow/Unit1.cpp '    Tabs->setOpener([this](const QString\& path) { DoLoadFile(path, QString()); });' \
    "'setOpener' is gone"
echo "every planted include and name was caught"
