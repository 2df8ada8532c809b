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
  [admission]="core"
  [image]="admission core platform"
  [ipc]="core platform"
  [filters]="io image admission core platform"
  [colour]="image admission core platform"
  [io]="image admission exif colour core platform"
  [widgets]="core image admission platform"
  [views]="widgets io colour exif platform core image admission"
  [photoshop]="widgets io colour exif platform core image admission"
  [frame]="widgets core image admission platform"
)
widget_folders=" widgets views photoshop frame "
gui_free_folders=" core platform admission "
# The Linux layer of GUI platform items (the key state from Qt key events, the screen profile
# per QScreen) can only be built on QtGui; the platform interfaces above it stay QtCore-only.
gui_allowed_subfolders=" zo_toolkit/zo/platform/linux/ "
engine_folders=" core admission image colour platform filters io "

# The class headers of the two Qt modules, looked up by name.
qt_inc=/usr/include/x86_64-linux-gnu/qt5
declare -A widget_header=() gui_header=()
for h in $(ls "$qt_inc/QtWidgets" 2>/dev/null | grep -E '^Q[A-Za-z0-9]+$'); do widget_header[$h]=1; done
for h in $(ls "$qt_inc/QtGui" 2>/dev/null | grep -E '^Q[A-Za-z0-9]+$'); do gui_header[$h]=1; done

fail=0
report() { echo "check_layers: $1"; fail=1; }

for dir in zo_toolkit/zo/*/; do
  folder=$(basename "$dir")
  [ -n "${allowed[$folder]+x}" ] || report "folder zo/$folder is not in the layer table"
done

toolkit_re='^[[:space:]]*#include[[:space:]]*"zo/([a-z_]+)/'
qt_re='#include[[:space:]]*<((QtWidgets|QtGui)/)?(Q[A-Za-z0-9]+)>'
window_re='#include[[:space:]]*"(mainwindow|dialog_|tint_wheel)'

# One pass over every include line of the toolkit and the engine ("file:line:text").
while IFS= read -r hit; do
  file=${hit%%:*}
  text=${hit#*:}
  text=${text#*:}
  if [[ "$file" == application/engine/* ]]; then
    folder=engine
    [[ "$text" =~ $window_re ]] && report "$file includes window code"
  else
    folder=${file#zo_toolkit/zo/}
    folder=${folder%%/*}
    [ -n "${allowed[$folder]+x}" ] || continue
  fi

  if [[ "$text" =~ $toolkit_re ]]; then
    target=${BASH_REMATCH[1]}
    if [ "$folder" = engine ]; then
      [[ "$engine_folders" == *" $target "* ]] || report "$file includes zo/$target/, which the engine may not"
    elif [ "$target" != "$folder" ] && [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      report "$file includes zo/$target/, which zo/$folder may not"
    fi
  fi

  [[ "$text" =~ $qt_re ]] || continue
  module=${BASH_REMATCH[2]}
  name=${BASH_REMATCH[3]}
  if [ "$module" != QtGui ] && [ -n "${widget_header[$name]+x}" ]; then
    if [ "$folder" = engine ]; then
      report "$file includes QtWidgets"
    elif [[ "$widget_folders" != *" $folder "* ]]; then
      report "${hit} (QtWidgets outside the GUI folders)"
    fi
  fi
  if [ "$module" != QtWidgets ] && [ -n "${gui_header[$name]+x}" ] && [[ "$gui_free_folders" == *" $folder "* ]]; then
    gui_allowed=0
    for sub in $gui_allowed_subfolders; do [[ "$file" == "$sub"* ]] && gui_allowed=1; done
    [ "$gui_allowed" = 1 ] || report "${hit} (QtGui in a QtCore-only folder)"
  fi
done < <(find zo_toolkit/zo application/engine -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null |
           xargs -0 -r grep -nH '#include')

exit $fail
