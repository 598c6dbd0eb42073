#!/usr/bin/env bash
# preview-wizard.sh [OPTIONS] PACKAGE OUTDIR [STEP...]
#
# Opens PACKAGE's wizard under Wine (msiexec /i with its full user interface)
# on a virtual display, walks it with the keyboard and saves a picture of
# every page as OUTDIR/NN-NAME.png, so that the wizard can be seen without a
# Windows machine. OUTDIR/pages.txt names the dialog each picture shows. Wine runs in a private prefix and home folder inside a
# temporary folder (or the folder given with --prefix), never the user's.
#
# Each STEP is NAME:ACTIONS for one page: the page's picture is saved as
# NN-NAME.png, then the ACTIONS are sent, separated by ";": "key K1 K2 ..."
# presses keys (xdotool key names: Tab, space, Return, alt+n, ...) and
# "type TEXT" types TEXT. The next page is awaited after every step. The
# last step's page is the one its actions end the installer from (a page
# that appears before it on its own is pictured in its place); a last step
# without actions (NAME alone) only pictures its page.
# Without steps the wizard is walked on its own: on every page the script
# tries Next, then accepting an agreement, Install and Finish, until a key
# changes the page, and stops when the installer ends; the pictures are
# named after their dialogs.
#
# Options:
#   --prefix DIR      keep the Wine prefix in DIR/wine and its home in
#                     DIR/home (made when missing, kept afterwards), e.g. to
#                     open the package again on the installed product
#   --property P=V    a property for msiexec's command line (repeatable)
#   --timeout SEC     how long a page may take to appear (default 60)
#
# The exit status is msiexec's; 2 when a page did not appear in time or
# the walk could not start or failed on the way, and a failed walk says why
# on standard error. The installer's log is OUTDIR/msiexec.log; after a
# failed walk, Wine's output (with its dialog trace) is OUTDIR/wine.log.
# WINEDEBUG may be set as the caller likes: the installer's trace, which the
# walk reads, is added to it.
set -Eeuo pipefail
# A command that fails unexpectedly ends the walk, saying which.
trap 'code=$?; echo "preview-wizard: line $LINENO: \"$BASH_COMMAND\" failed (status $code)" >&2; exit 2' ERR

usage() {
  sed -n '2,/^set -Eeuo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}
fail() {
  echo "preview-wizard: $*" >&2
  exit 2
}

prefixFolder=""
properties=()
timeout=60
while (($#)); do
  case "$1" in
    --prefix) prefixFolder=$2; shift 2 ;;
    --property) properties+=("$2"); shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    -h|--help) usage ;;
    --) shift; break ;;
    -*) fail "unknown option $1" ;;
    *) break ;;
  esac
done
(($# >= 2)) || usage
package=$1 outdir=$2
shift 2
steps=("$@")

[[ -r "$package" ]] || fail "$package: the package cannot be read"
for program in Xvfb xdotool xwininfo import convert wine wineserver; do
  command -v "$program" >/dev/null || fail "$program is missing (packages: xvfb, xdotool, x11-utils, imagemagick, wine)"
done
mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)
package=$(cd "$(dirname "$package")" && pwd)/$(basename "$package")

work=$(mktemp -d "${TMPDIR:-/tmp}/preview-wizard.XXXXXX")
[[ -n "$prefixFolder" ]] || prefixFolder=$work
mkdir -p "$prefixFolder/home"
prefixFolder=$(cd "$prefixFolder" && pwd)

export WINEPREFIX=$prefixFolder/wine HOME=$prefixFolder/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
# The installer's trace names every dialog it creates and every control
# event a button sends: that is how a picture learns which page it shows
# (pages.txt) and how a key is known to have moved the wizard. The caller's
# channels stay, the trace comes after them so that none turns it off.
export WINEDEBUG=${WINEDEBUG:--all},trace+msi
# No Mono or Gecko set-up in a fresh prefix, no menu entries in the home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WAYLAND_DISPLAY

xvfbPid="" msiexecPid=""
finished=""
cleanup() {
  # The installer's log, and after a failed walk Wine's own output too.
  [[ -f "$work/msiexec.log" ]] && tr -d '\000' <"$work/msiexec.log" >"$outdir/msiexec.log"
  [[ -z "$finished" && -s "$work/msiexec.out" ]] && cp "$work/msiexec.out" "$outdir/wine.log"
  [[ -n "$msiexecPid" ]] && kill "$msiexecPid" 2>/dev/null || true
  # After a walk to its end, a program that the Finish button started may
  # still be at work (the installer does not wait for it): it may finish.
  [[ -n "$finished" ]] && timeout 30 wineserver -w 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  [[ -n "$xvfbPid" ]] && kill "$xvfbPid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display and writes its number: no clash with
# other displays of the machine.
width=800 height=600
Xvfb -displayfd 3 -screen 0 ${width}x${height}x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xvfbPid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  kill -0 "$xvfbPid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
  sleep 0.1
done
[[ -s "$work/display" ]] || fail "Xvfb did not report its display"
export DISPLAY=:$(head -n1 "$work/display")

if [[ ! -d "$WINEPREFIX/drive_c/windows" ]]; then
  wineboot --init >"$work/wineboot.out" 2>&1 || fail "wineboot --init failed: $(tail -n 3 "$work/wineboot.out")"
  wineserver -w
fi

# A Wine desktop of the display's size draws the window frames, since the
# display has no window manager, and keeps the keyboard focus in the wizard.
windowsPackage="Z:${package//\//\\}"
windowsLog="Z:${work//\//\\}\\msiexec.log"
wine explorer /desktop=preview,${width}x${height} msiexec /i "$windowsPackage" /l*v "$windowsLog" \
  "${properties[@]}" >"$work/msiexec.out" 2>&1 &
msiexecPid=$!

capture() { import -window root "ppm:$1" 2>/dev/null; }
running() { kill -0 "$msiexecPid" 2>/dev/null; }
# Whether a window is drawn: a page has many colours (anti-aliased text, the
# pictures), the bare desktop and a window not yet painted only a few.
painted() { [[ $(convert "$1" -format %k info: 2>/dev/null || echo 0) -ge 20 ]]; }

# How many bytes two pictures of the screen differ in, counted up to a
# thousand (a missing picture: all of them). The pictures are raw PPM of
# one size, so this is a byte comparison, not an image tool's: a look
# costs a few milliseconds.
difference() {
  [[ -f "$1" && -f "$2" ]] || { echo 999999; return; }
  { cmp -l "$1" "$2" 2>/dev/null || true; } | head -n 1000 | wc -l
}

# Waits for the next page: the screen must change from the previous page
# within `first` seconds, then be drawn and stay the same over three looks
# (a page is drawn control by control) within the timeout. A blinking text
# caret is not a change: pictures that differ in fewer than `caret` bytes
# (some 60 pixels) count as the same. Returns 1 when the installer ended, 2
# when nothing changed or the page was not drawn in time.
caret=180
await_page() {
  local first=${1:-$timeout}
  local start=$SECONDS same=0 changed=""
  rm -f "$work/last.ppm"
  while ((SECONDS - start < timeout)); do
    running || return 1
    capture "$work/look.ppm" || { sleep 0.1; continue; }
    if [[ -z "$changed" ]] && (($(difference "$work/look.ppm" "$work/previous.ppm") >= caret)); then
      changed=yes
    fi
    [[ -z "$changed" ]] && ((SECONDS - start >= first)) && return 2
    if [[ -n "$changed" ]] && (($(difference "$work/look.ppm" "$work/previous.ppm") >= caret)) &&
      (($(difference "$work/look.ppm" "$work/last.ppm") < caret)); then
      # Counting colours costs more than a look: only a still screen is
      # asked whether it is drawn.
      if ((++same >= 2)) && painted "$work/look.ppm"; then
        cp "$work/look.ppm" "$work/previous.ppm"
        return 0
      fi
    else
      same=0
    fi
    cp "$work/look.ppm" "$work/last.ppm"
    sleep 0.15
  done
  return 2
}

# How much of Wine's output (the installer's trace) has been written.
trace_size() { stat -c %s "$work/msiexec.out" 2>/dev/null || echo 0; }

# Whether the keys just sent moved the wizard: the trace written since
# `mark` shows a new dialog or a control event that opens or ends one, the
# screen changed, or the installer ended. A key that does nothing leaves no
# such trace: once the trace has stood still for a second (Wine has done
# with the key) and the screen is unchanged, the answer is no, without a
# fixed wait. Returns 0 for moved, 2 for not.
await_move() {
  local mark=$1 start=$SECONDS size last=-1 stillSince=$SECONDS
  while ((SECONDS - start < timeout)); do
    running || return 0
    { tail -c +$((mark + 1)) "$work/msiexec.out" 2>/dev/null || true; } |
      grep -a -q -E 'msi:dialog_create L"|Sending control event L"(NewDialog|EndDialog|SpawnDialog|SpawnWaitDialog)"' &&
      return 0
    capture "$work/look.ppm" && (($(difference "$work/look.ppm" "$work/previous.ppm") >= caret)) && return 0
    size=$(trace_size)
    if ((size != last)); then
      last=$size stillSince=$SECONDS
    elif ((SECONDS - stillSince >= 1)); then
      return 2
    fi
    sleep 0.1
  done
  return 2
}

# The dialog the installer created last, from its trace.
current_dialog() {
  { grep -a -o 'msi:dialog_create L"[^"]*"' "$work/msiexec.out" 2>/dev/null || true; } | tail -n1 | sed 's/.*L"//; s/"$//'
}

# Where the wizard's window is: the largest window on the Wine desktop
# (a spawned message stands in front of its page, the page is larger).
window_geometry() {
  local w info x y w_ h_
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    [[ "$(xdotool getwindowname "$w" 2>/dev/null)" == "preview - Wine desktop" ]] && continue
    info=$(xwininfo -id "$w" 2>/dev/null) || continue
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w_=$(sed -n 's/.*Width: *//p' <<<"$info")
    h_=$(sed -n 's/.*Height: *//p' <<<"$info")
    if [[ -n "$x" && -n "$w_" ]] && ((w_ < width || h_ < height)); then echo "$((w_ * h_)) ${w_}x${h_}+${x}+${y}"; fi
  done | sort -n | tail -n1 | cut -d' ' -f2
}

page=0
: >"$outdir/pages.txt"
save_page() {
  page=$((page + 1))
  local file name=$1 dialog geometry
  dialog=$(current_dialog)
  [[ -z "$name" ]] && name=${dialog:-page}
  file=$(printf '%s/%02d-%s.png' "$outdir" "$page" "$name")
  # Only the window, not the desktop around it.
  geometry=$(window_geometry)
  if [[ -n "$geometry" ]]; then
    convert "$work/look.ppm" -crop "$geometry" +repage "$file"
  else
    convert "$work/look.ppm" -bordercolor "$(convert "$work/look.ppm" -format '%[pixel:p{1,1}]' info:)" \
      -border 1 -fuzz 2% -trim +repage "$file"
  fi
  # pages.txt: the picture and the dialog it shows, one page a line.
  sed -i "/^$(basename "$file") /d" "$outdir/pages.txt"
  echo "$(basename "$file") ${dialog:-?}" >>"$outdir/pages.txt"
  echo "$file"
}

send() {  # ACTIONS as described at the top
  local action parts=()
  [[ -n "$1" ]] && IFS=';' read -r -a parts <<<"$1"
  for action in ${parts[@]+"${parts[@]}"}; do
    action=${action# }
    case "$action" in
      key\ *) xdotool key --delay 120 ${action#key } ;;
      type\ *) xdotool type --delay 40 -- "${action#type }" ;;
      "") ;;
      *) fail "unknown action \"$action\" (key ... or type ...)" ;;
    esac
    sleep 0.3
  done
}

status=0
if ((${#steps[@]})); then
  last=$((${#steps[@]} - 1))
  for i in "${!steps[@]}"; do
    step=${steps[$i]}
    name=${step%%:*}
    actions=""
    [[ "$step" == *:* ]] && actions=${step#*:}
    if await_page; then :; else
      code=$?
      ((code == 1)) && fail "the installer ended before page $((page + 1)) ($name)"
      fail "page $((page + 1)) ($name) did not appear within ${timeout}s"
    fi
    save_page "$name"
    send "$actions"
    # The last page is the one that ends the installer: a page that the
    # installer shows on its own before it (the progress page, when the
    # work pauses long enough to be pictured) gives way to it.
    endBy=$((SECONDS + timeout))
    while ((i == last && SECONDS < endBy)) && [[ -n "$actions" ]] && running; do
      if await_page 10; then
        page=$((page - 1))
        save_page "$name"
        send "$actions"
      fi
    done
  done
else
  # The walk on its own: the keys of the template's buttons, in the order
  # a person would try them.
  tries=("key alt+n" "key alt+a;key alt+n" "key alt+i" "key alt+f" "key Return")
  await_page || fail "the wizard did not appear within ${timeout}s"
  save_page ""
  while running; do
    moved=""
    for try in "${tries[@]}"; do
      mark=$(trace_size)
      send "$try"
      await_move "$mark" || continue
      if await_page; then moved=yes; break; else code=$?; fi
      ((code == 1)) && break 2
      fail "page $((page + 1)) did not appear within ${timeout}s after \"$try\""
    done
    [[ -n "$moved" ]] || fail "no key moved the wizard on from page $page"
    save_page ""
    ((page < 40)) || fail "more than 40 pages: stopped"
  done
fi

# The installer ends on its own after the last page.
for _ in $(seq $((timeout * 10))); do running || break; sleep 0.1; done
if running; then
  fail "the installer did not end after the last page"
fi
wait "$msiexecPid" || status=$?
msiexecPid=""
finished=yes
((status == 0)) || echo "preview-wizard: the installer ended with status $status (its log: $outdir/msiexec.log)" >&2
exit "$status"
