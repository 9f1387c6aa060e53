#!/usr/bin/env bash
# Installs the built program for the desktop: the executable, its icon, a desktop entry that names
# it the handler of mailto: links and of .eml and .msg files, and the MIME type of .msg files.
# A manifest records what was put where, so that --uninstall removes exactly that.
#   install.sh [--program FILE] [--prefix DIR]
#   install.sh --uninstall [--prefix DIR]
# Without --prefix it installs for the user (~/.local/bin, $XDG_DATA_HOME or ~/.local/share) and
# makes the entry the user's default for the three types. With --prefix it installs below DIR
# (DIR/bin, DIR/share) for every user and sets nobody's defaults. No network is used.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
entry_id=hovrin
entry="$entry_id.desktop"
types=(x-scheme-handler/mailto message/rfc822 application/vnd.ms-outlook)

die() {
  echo "install.sh: $*" >&2
  exit 1
}
usage() {
  echo "usage: install.sh [--program FILE] [--prefix DIR] | install.sh --uninstall [--prefix DIR]" >&2
  exit 2
}

program=""
prefix=""
have_prefix=0
uninstall=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --program) [[ $# -ge 2 ]] || usage; program=$2; shift 2 ;;
    --prefix) [[ $# -ge 2 ]] || usage; prefix=$2; have_prefix=1; shift 2 ;;
    --uninstall) uninstall=1; shift ;;
    -h | --help) usage ;;
    *) echo "install.sh: unknown argument: $1" >&2; usage ;;
  esac
done
[[ $uninstall -eq 0 || -z $program ]] || usage

# Desktop entries hold UTF-8 text, and the manifest one path a line after a tab.
check_path() {
  [[ $1 != *[$'\n\t']* ]] || die "a path with a line break or a tab cannot be installed: $1"
  iconv -f UTF-8 -t UTF-8 <<<"$1" >/dev/null 2>&1 || die "a path that is not UTF-8 cannot be installed: $1"
}

if [[ $have_prefix -eq 1 ]]; then
  [[ -n $prefix ]] || die "--prefix needs a directory"
  [[ $prefix == /* ]] || prefix="$PWD/$prefix"
  bindir="$prefix/bin"
  datadir="$prefix/share"
  config=""
else
  [[ -n ${HOME:-} && $HOME == /* ]] || die "HOME is not set to an absolute path"
  bindir="$HOME/.local/bin"
  if [[ ${XDG_DATA_HOME:-} == /* ]]; then datadir=$XDG_DATA_HOME; else datadir="$HOME/.local/share"; fi
  if [[ ${XDG_CONFIG_HOME:-} == /* ]]; then config=$XDG_CONFIG_HOME; else config="$HOME/.config"; fi
fi
apps="$datadir/applications"
mimedir="$datadir/mime"
hicolor="$datadir/icons/hicolor"
manifest="$datadir/$entry_id/install-manifest"
targets=("$bindir/ostrel" "$apps/$entry" "$hicolor/128x128/apps/$entry_id.png"
         "$mimedir/packages/$entry_id.xml")

# The value of TYPE in the [Default Applications] section of a mimeapps.list, as xdg-mime reads
# it (the first line); a status of 1 when there is none.
default_of() {
  [[ -f $1 ]] || return 1
  T=$2 awk 'BEGIN { prefix = ENVIRON["T"] "="; found = 0 }
    index($0, "[Default Applications]") == 1 { inside = 1; next }
    index($0, "[") == 1 { inside = 0; next }
    inside && index($0, prefix) == 1 { print substr($0, length(prefix) + 1); found = 1; exit }
    END { exit !found }' "$1"
}

# Puts back the default of TYPE that install found, or drops the line, when the entry is still
# the default; a default the user chose since stays.
restore_default() {
  local file=$1 type=$2 had=$3 previous=$4 real tmp
  [[ -f $file ]] || return 0
  [[ $(default_of "$file" "$type" || true) == "$entry" ]] || return 0
  real=$(readlink -f -- "$file")
  tmp="$real.uninstall.$$"
  T=$type E=$entry HAD=$had PREV=$previous awk '
    BEGIN { prefix = ENVIRON["T"] "=" }
    index($0, "[Default Applications]") == 1 { inside = 1; print; next }
    index($0, "[") == 1 { inside = 0; print; next }
    inside && !done && index($0, prefix) == 1 {
      done = 1
      if (substr($0, length(prefix) + 1) == ENVIRON["E"]) {
        if (ENVIRON["HAD"] == "1") print prefix ENVIRON["PREV"]
        next
      }
    }
    { print }' "$real" >"$tmp"
  mv -f -- "$tmp" "$real"
}

# What the manifest lists, undone: defaults first, then files, caches, and last the directories
# install created, deepest first, each only when empty.
undo() {
  local kind a b c dirs=() mimeapps="" mimeapps_created=0 caches=() mime_created=0 line
  local -a defaults=()
  while IFS= read -r line; do
    IFS=$'\t' read -r kind a b c <<<"$line"
    case $kind in
      dir) dirs+=("$a"); [[ $a == "$mimedir" ]] && mime_created=1 ;;
      file) rm -f -- "$a" ;;
      mimeapps) mimeapps=$a ;;
      mimeapps-created) mimeapps=$a; mimeapps_created=1 ;;
      default) defaults+=("$a" "$b" "$c") ;;
      cache) caches+=("$a") ;;
      *) ;;
    esac
  done
  local i
  for ((i = 0; i < ${#defaults[@]}; i += 3)); do
    restore_default "$mimeapps" "${defaults[i]}" "${defaults[i + 1]}" "${defaults[i + 2]}"
  done
  if [[ $mimeapps_created -eq 1 && -f $mimeapps ]] &&
    ! grep -qv -e '^$' -e '^\[Default Applications\]$' "$mimeapps"; then
    rm -f -- "$mimeapps"
  fi
  if [[ -d $apps ]] && command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$apps" || true
  fi
  # A cache that install created goes: desktops read the entries without it.
  for c in "${caches[@]}"; do rm -f -- "$c"; done
  if [[ -d $mimedir ]]; then
    if [[ $mime_created -eq 1 && -z $(find "$mimedir/packages" -mindepth 1 -print -quit 2>/dev/null) ]]; then
      rm -rf -- "$mimedir"
    elif command -v update-mime-database >/dev/null; then
      update-mime-database "$mimedir" || true
    fi
  fi
  refresh_icons
  for ((i = ${#dirs[@]} - 1; i >= 0; i--)); do
    rmdir -- "${dirs[i]}" 2>/dev/null || true
  done
}

refresh_icons() {
  if [[ -f $hicolor/icon-theme.cache ]] && command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache -q -t -f "$hicolor" || true
  fi
}

read_manifest() {
  local line
  while IFS= read -r line; do
    case ${line%%$'\t'*} in
      dir | file | mimeapps | mimeapps-created | default | cache) printf '%s\n' "$line" ;;
      *) die "the manifest $manifest has a line it does not know: $line" ;;
    esac
  done <"$manifest"
}

uninstall_recorded() {
  local lines
  lines=$(read_manifest)
  undo <<<"$lines"$'\n'"file"$'\t'"$manifest"
}

if [[ $uninstall -eq 1 ]]; then
  [[ -f $manifest ]] || die "nothing to uninstall: there is no $manifest"
  uninstall_recorded
  echo "install.sh: uninstalled what $manifest listed"
  exit 0
fi

# ---- install ----

if [[ -z $program ]]; then
  for candidate in "$repo/build/release/apps/ostrel/ostrel" "$repo/build/debug/apps/ostrel/ostrel"; do
    if [[ -f $candidate && -x $candidate ]]; then program=$candidate; break; fi
  done
  [[ -n $program ]] || die "no built program in build/release or build/debug (scripts/build release), or give --program FILE"
fi
[[ -f $program && -x $program ]] || die "not an executable file: $program"
for t in "${targets[@]}" "$manifest"; do check_path "$t"; done
[[ -z $config ]] || check_path "$config"

# A file of the same name that this script did not install is not ours to replace.
if [[ -f $manifest ]]; then
  lines=$(read_manifest)
else
  lines=""
fi
for t in "${targets[@]}"; do
  if [[ -e $t || -L $t ]] && ! grep -qxF -- "file"$'\t'"$t" <<<"$lines"; then
    die "$t exists and was not installed by this script; remove it first"
  fi
done
if [[ -f $manifest ]]; then
  echo "install.sh: replacing the earlier installation"
  uninstall_recorded
fi

records=()
staged=""
record() {
  local IFS=$'\t'
  records+=("$*")
}
rollback() {
  [[ -z $staged ]] || rm -f -- "$staged"
  printf '%s\n' "${records[@]}" | undo
  echo "install.sh: failed; nothing is left installed" >&2
}
trap rollback ERR
set -E

# Creates DIR and its missing parents, recording each one created.
make_dir() {
  local missing=() d=$1
  while [[ ! -d $d ]]; do
    missing=("$d" "${missing[@]}")
    d=$(dirname "$d")
  done
  for d in "${missing[@]}"; do
    mkdir -- "$d"
    record dir "$d"
  done
}

# Writes the file through a temporary beside it, so no half-written file takes its name.
put() {
  local source=$1 dest=$2 mode=$3
  make_dir "$(dirname "$dest")"
  staged="$(dirname "$dest")/.$(basename "$dest").install.$$"
  cp -- "$source" "$staged"
  chmod "$mode" "$staged"
  mv -f -- "$staged" "$dest"
  staged=""
  record file "$dest"
}

# One argument of an Exec line: quoted only when it must be (xdg-mime reads the first word as it
# stands), then escaped as a desktop-entry string.
exec_word() {
  local w=${1//%/%%}
  if [[ $w != "${w//[^A-Za-z0-9\/._+,:@=%-]/}" ]]; then
    w=${w//\\/\\\\}
    w=${w//\"/\\\"}
    w=${w//\`/\\\`}
    w=${w//\$/\\\$}
    w="\"$w\""
  fi
  printf '%s' "${w//\\/\\\\}"
}

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

installed="$bindir/ostrel"
put "$program" "$installed" 755

EXEC="$(exec_word "$installed") %U" TRYEXEC=${installed//\\/\\\\} awk '
  /^Exec=/ { print "Exec=" ENVIRON["EXEC"]; next }
  /^TryExec=/ { print "TryExec=" ENVIRON["TRYEXEC"]; next }
  { print }' "$here/$entry" >"$work/$entry"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/$entry" >&2 || false
fi
[[ -d $apps && -e $apps/mimeinfo.cache ]] || cache_new=1
put "$work/$entry" "$apps/$entry" 644
put "$repo/apps/ostrel/resources/shell/logo.png" "$hicolor/128x128/apps/$entry_id.png" 644
put "$here/$entry_id-mime.xml" "$mimedir/packages/$entry_id.xml" 644

if command -v update-desktop-database >/dev/null; then
  [[ -z ${cache_new:-} ]] || record cache "$apps/mimeinfo.cache"
  update-desktop-database -q "$apps"
fi
if command -v update-mime-database >/dev/null; then
  update-mime-database "$mimedir"
fi
refresh_icons

if [[ -n $config ]]; then
  if command -v xdg-mime >/dev/null; then
    make_dir "$config"
    mimeapps="$config/mimeapps.list"
    if [[ -e $mimeapps ]]; then record mimeapps "$mimeapps"; else record mimeapps-created "$mimeapps"; fi
    for type in "${types[@]}"; do
      if previous=$(default_of "$mimeapps" "$type"); then
        record default "$type" 1 "$previous"
      else
        record default "$type" 0 ""
      fi
    done
    XDG_CONFIG_HOME=$config xdg-mime default "$entry" "${types[@]}"
  else
    echo "install.sh: xdg-mime is missing, so $entry is not made the default for mail links and files"
  fi
fi

make_dir "$(dirname "$manifest")"
printf '%s\n' "${records[@]}" >"$work/manifest"
mv -f -- "$work/manifest" "$manifest"
trap - ERR
echo "install.sh: installed $installed and $apps/$entry (uninstall with --uninstall${prefix:+ --prefix \"$prefix\"})"
