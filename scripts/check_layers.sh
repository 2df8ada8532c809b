#!/usr/bin/env bash
# Keeps the include rules between toolkit folders: a folder includes only the folders it builds
# on, and only the GUI folders include QtWidgets. Prints every breach; exit 1 when there is one.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2

# folder -> toolkit folders it may include (its own always allowed; the closure written out)
declare -A allowed=(
  [core]="core"
  [platform]="core platform"
  [exif]="core platform"
  [image]="core platform"
  [ipc]="core platform"
  [filters]="image core platform"
  [colour]="image core platform"
  [io]="image exif colour core platform"
  [widgets]="core image platform"
  [views]="widgets io colour exif platform core image"
  [photoshop]="widgets io colour exif platform core image"
  [frame]="widgets core image platform"
)
widget_folders=" widgets views photoshop frame "
# QtCore only; the Linux layer of GUI platform items (key state, screen profile) needs QtGui.
gui_free_folders=" core platform "

qt_inc=/usr/include/x86_64-linux-gnu/qt5
header_alternation() { ls "$qt_inc/$1" 2>/dev/null | grep -E '^Q[A-Za-z0-9]+$' | paste -sd'|'; }
widget_headers=$(header_alternation QtWidgets)
gui_headers=$(header_alternation QtGui)
widget_re="#include[[:space:]]*<(QtWidgets/)?(${widget_headers})>"
gui_re="#include[[:space:]]*<(QtGui/)?(${gui_headers})>"

fail=0
report() { echo "check_layers: $1"; fail=1; }

# Prints "file:line:target" for every toolkit include under the given paths.
toolkit_includes() {
  grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#include[[:space:]]*"zo/[a-z_]+/' "$@" \
    | sed -E 's|^([^:]+:[0-9]+):.*"zo/([a-z_]+)/.*|\1:\2|'
}

# check_includes <label> <allowed targets> <paths...>
check_includes() {
  local label=$1 permitted=" $2 " hit target
  shift 2
  while IFS= read -r hit; do
    target=${hit##*:}
    [[ "$permitted" == *" $target "* ]] || report "${hit%:*} includes zo/$target/, which $label may not"
  done < <(toolkit_includes "$@")
}

# check_qt <what> <regex> <paths...>
check_qt() {
  local what=$1 re=$2 hits
  shift 2
  hits=$(grep -rnE --include='*.h' --include='*.cpp' "$re" "$@")
  if [ -n "$hits" ]; then
    while IFS= read -r hit; do report "$hit ($what)"; done <<<"$hits"
  fi
}

for dir in zo_toolkit/zo/*/; do
  folder=$(basename "$dir")
  if [ -z "${allowed[$folder]+x}" ]; then
    report "folder zo/$folder is not in the layer table"
    continue
  fi
  check_includes "zo/$folder" "$folder ${allowed[$folder]}" "$dir"
  if [[ "$widget_folders" != *" $folder "* ]] && [ -n "$widget_headers" ]; then
    check_qt "QtWidgets outside the GUI folders" "$widget_re" "$dir"
  fi
  if [[ "$gui_free_folders" == *" $folder "* ]] && [ -n "$gui_headers" ]; then
    # Every file but the platform's Linux layer.
    mapfile -t files < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) -not -path '*/platform/linux/*')
    [ ${#files[@]} -gt 0 ] && check_qt "QtGui in a QtCore-only folder" "$gui_re" "${files[@]}"
  fi
done

# The engine computes; it never sees the window or widgets.
if [ -d application/engine ]; then
  hits=$(grep -rnE --include='*.h' --include='*.cpp' '#include[[:space:]]*"(mainwindow|dialog_|tint_wheel)' application/engine)
  [ -n "$hits" ] && while IFS= read -r hit; do report "$hit (window code in the engine)"; done <<<"$hits"
  check_includes "the engine" "core image colour platform" application/engine
  [ -n "$widget_headers" ] && check_qt "QtWidgets in the engine" "$widget_re" application/engine
fi

exit $fail
