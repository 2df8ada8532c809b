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
gui_free_folders=" core platform "
# The Linux layer of GUI platform items (the key state from Qt key events, the screen profile
# per QScreen) can only be built on QtGui; the platform interfaces above it stay QtCore-only.
gui_allowed_subfolders=" zo_toolkit/zo/platform/linux/ "

qt_inc=/usr/include/x86_64-linux-gnu/qt5
widget_headers=$(ls "$qt_inc/QtWidgets" 2>/dev/null | grep -E '^Q[A-Za-z0-9]+$' | tr '\n' '|')
gui_headers=$(ls "$qt_inc/QtGui" 2>/dev/null | grep -E '^Q[A-Za-z0-9]+$' | tr '\n' '|')
widget_re="#include[[:space:]]*<(QtWidgets/)?(${widget_headers%|})>"
gui_re="#include[[:space:]]*<(QtGui/)?(${gui_headers%|})>"

fail=0
report() { echo "check_layers: $1"; fail=1; }

for dir in zo_toolkit/zo/*/; do
  folder=$(basename "$dir")
  if [ -z "${allowed[$folder]+x}" ]; then
    report "folder zo/$folder is not in the layer table"
    continue
  fi
  while IFS= read -r -d '' file; do
    while IFS= read -r inc; do
      target=$(sed -E 's|.*"zo/([a-z_]+)/.*|\1|' <<<"$inc")
      [ "$target" = "$folder" ] && continue
      case " ${allowed[$folder]} " in
        *" $target "*) ;;
        *) report "$file includes zo/$target/, which zo/$folder may not" ;;
      esac
    done < <(grep -E '^[[:space:]]*#include[[:space:]]*"zo/' "$file")
    if [[ "$widget_folders" != *" $folder "* ]] && [ -n "$widget_headers" ]; then
      grep -nE "$widget_re" "$file" | while IFS= read -r hit; do echo "check_layers: $file:$hit (QtWidgets outside the GUI folders)"; done
      grep -qE "$widget_re" "$file" && fail=1
    fi
    gui_allowed=0
    for sub in $gui_allowed_subfolders; do [[ "$file" == "$sub"* ]] && gui_allowed=1; done
    if [[ "$gui_free_folders" == *" $folder "* ]] && [ "$gui_allowed" = 0 ] && [ -n "$gui_headers" ]; then
      grep -nE "$gui_re" "$file" | while IFS= read -r hit; do echo "check_layers: $file:$hit (QtGui in a QtCore-only folder)"; done
      grep -qE "$gui_re" "$file" && fail=1
    fi
  done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done

# The engine computes; it never sees the window or widgets.
if [ -d application/engine ]; then
  while IFS= read -r -d '' file; do
    if grep -qE '#include[[:space:]]*"(mainwindow|dialog_|tint_wheel)' "$file"; then
      report "$file includes window code"
    fi
    while IFS= read -r inc; do
      target=$(sed -E 's|.*"zo/([a-z_]+)/.*|\1|' <<<"$inc")
      case " core image colour platform " in
        *" $target "*) ;;
        *) report "$file includes zo/$target/, which the engine may not" ;;
      esac
    done < <(grep -E '^[[:space:]]*#include[[:space:]]*"zo/' "$file")
    if [ -n "$widget_headers" ] && grep -qE "$widget_re" "$file"; then
      report "$file includes QtWidgets"
    fi
  done < <(find application/engine -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
fi

exit $fail
