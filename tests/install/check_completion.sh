#!/usr/bin/env bash
# The bash completion: bash -n reads it, and in an interactive bash (where
# completions live) it registers for the four programs and completes each
# command line of the table below to exactly the listed words.  Serial
# devices come from a scratch folder, so the table does not depend on the
# machine's /dev.
#   check_completion.sh COMPLETION_FILE
set -euo pipefail
file=$1
bash -n "$file" || { echo "FAIL: bash -n $file"; exit 1; }

scratch=$(mktemp -d -t qlx-completion.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
dev=$scratch/dev
mkdir -p "$dev" "$scratch/links"
touch "$dev"/ttyUSB0 "$dev"/ttyUSB1 "$dev"/ttyACM0 "$dev"/ttyS0 "$dev"/tty0 "$scratch/links/keypad" \
  "$scratch/links/at.qlx"

# command line (completed at its end) | the completions, sorted, blank-separated
cases=$(cat <<EOF2
qlxtest |$dev/ttyACM0 $dev/ttyS0 $dev/ttyUSB0 $dev/ttyUSB1 loop:// none rfc2217:// socket://
qlxtest $dev/ttyU|$dev/ttyUSB0 $dev/ttyUSB1
qlxtest $dev/ttyA|$dev/ttyACM0
qlxtest soc|socket://
qlxtest rfc|rfc2217://
qlxtest l|loop://
qlxtest socket:|//
qlxtest rfc2217:/|//
qlxtest socket://host:20|
qlxtest -|--com2 --help --rates --version
qlxtest --c|--com2
qlxtest --com2 lo|loop://
qlxtest loop:// --com2 rfc|rfc2217://
qlxtest loop:// |
qlxtest loop:// --|--com2 --help --rates --version
qlxtest --rates 115200 |$dev/ttyACM0 $dev/ttyS0 $dev/ttyUSB0 $dev/ttyUSB1 loop:// none rfc2217:// socket://
qlxtest --rates |
qlxtest --com2 loop:// so|socket://
qlxtest $scratch/links/k|$scratch/links/keypad
qlxtest-cn |$dev/ttyACM0 $dev/ttyS0 $dev/ttyUSB0 $dev/ttyUSB1 loop:// none rfc2217:// socket://
qlxtest-cn --v|--version
keydemo |$dev/ttyACM0 $dev/ttyS0 $dev/ttyUSB0 $dev/ttyUSB1 1 2 loop:// none rfc2217:// socket://
keydemo 2|2
keydemo -|--help --version
keydemo 2 -|--help --version
keydemo 2 |$dev/ttyACM0 $dev/ttyS0 $dev/ttyUSB0 $dev/ttyUSB1 loop:// none rfc2217:// socket://
keydemo COM2 rfc|rfc2217://
keydemo 2 socket:|//
keydemo $dev/ttyU|$dev/ttyUSB0 $dev/ttyUSB1
keydemo $scratch/links/k|$scratch/links/keypad
keydemo 2 loop:// |
keydemo loop:// |
keydemo $dev/ttyUSB0 |
keydemo 1 --version $dev/ttyS0 |
keypad-sim --|--help --link --password --pty --silent --stray --wire --zero
keypad-sim --wire so|socket://
keypad-sim --pty --link $scratch/links/k|$scratch/links/keypad
keypad-sim --password |
qlxrun --|--help --ini --junit --keys --log --version --wire
qlxrun --wire rfc|rfc2217://
qlxrun --wire $dev/ttyU|$dev/ttyUSB0 $dev/ttyUSB1
qlxrun --junit $scratch/links/a|$scratch/links/at.qlx
qlxrun --wire loop:// $scratch/links/a|$scratch/links/at.qlx
EOF2
)

# In the interactive shell: each case sets the completion variables as
# readline does for a line typed up to its end and calls the function that
# `complete -p` names for the command.
script=$(cat <<'EOF3'
. "$FILE"
_qlx_serial_globs=("$DEV/ttyUSB*" "$DEV/ttyACM*" "$DEV/ttyS*")
for cmd in qlxtest qlxtest-cn keydemo keypad-sim qlxrun; do
  complete -p "$cmd" >/dev/null 2>&1 || echo "NOT REGISTERED $cmd"
done
while IFS='|' read -r line want; do
  COMP_LINE=$line
  COMP_POINT=${#line}
  # COMP_WORDS as bash splits them, colons being word breaks.
  read -r -a COMP_WORDS <<<"${line//:/ : }"
  [[ $line == *[[:space:]] ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  rule=$(complete -p "${COMP_WORDS[0]}")
  fn=${rule#*-F }
  fn=${fn%% *}
  COMPREPLY=()
  "$fn" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
  got=${got% }
  if [[ $got == "$want" ]]; then
    echo "ok   [$line] -> [$got]"
  else
    echo "FAIL [$line] -> [$got], wanted [$want]"
  fi
done <<<"$CASES"
EOF3
)
out=$(CASES=$cases DEV=$dev FILE=$file bash --norc --noprofile -i -c "$script" 2>"$scratch/err" </dev/null)
echo "$out"
if grep -q '^FAIL\|^NOT REGISTERED' <<<"$out" || ! grep -q '^ok' <<<"$out"; then
  grep -v 'job control\|terminal process group' "$scratch/err" || true
  echo "FAIL: completions differ"
  exit 1
fi
echo "completions: $(grep -c '^ok' <<<"$out") lines as expected"

# The same through readline: Tab typed in an interactive bash in tmux, where
# bash itself splits the words (colons included) and applies nospace.
command -v tmux >/dev/null || { echo "FAIL: tmux is needed for the readline check"; exit 1; }

# The server's socket lies in the scratch folder and goes with it.
tmux_() { tmux -S "$scratch/tmux.sock" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT
# Killed (a time-out, a closed pipe): still take the tmux server down.
trap 'exit 1' INT TERM HUP PIPE
cat >"$scratch/rc" <<EOF4
PS1='$ '
. "$file"
_qlx_serial_globs=("$dev/ttyACM*")
EOF4
tmux_ -f /dev/null new-session -d -x 120 -y 20 "bash --noprofile --rcfile $scratch/rc -i"
# line_after KEYS... WANT: type KEYS and a mark "#", then wait for the last
# prompt line to read WANT exactly (the mark shows whether a blank followed
# the completion; tmux drops trailing blanks); Ctrl-U clears the line.
line_after() {
  local want=${*: -1} got= i
  tmux_ send-keys "${@:1:$#-1}" '#'
  for i in $(seq 200); do
    got=$(tmux_ capture-pane -p | grep '^\$ ' | tail -1 || true)
    [[ $got == "\$ $want" ]] && break
    sleep 0.05
  done
  tmux_ send-keys C-u
  sleep 0.1
  if [[ $got == "\$ $want" ]]; then
    echo "ok   readline [${want}]"
  else
    echo "FAIL readline: wanted [\$ $want], the line reads [$got]"
    readline_fail=1
  fi
}
readline_fail=0
for i in $(seq 400); do
  tmux_ capture-pane -p | grep -q '^\$' && break
  sleep 0.05
done
tmux_ capture-pane -p | grep -q '^\$' ||
  { tmux_ capture-pane -p; echo "FAIL: the interactive bash in tmux showed no prompt in 20 s"; exit 1; }
line_after 'qlxtest soc' Tab 'qlxtest socket://#'
line_after 'qlxtest rfc2217:' Tab 'qlxtest rfc2217://#'
line_after 'qlxtest --com2 lo' Tab 'qlxtest --com2 loop:// #'
line_after "qlxtest $dev/ttyA" Tab "qlxtest $dev/ttyACM0 #"
line_after "qlxtest $scratch/links/k" Tab "qlxtest $scratch/links/keypad #"
line_after 'keydemo --v' Tab 'keydemo --version #'
line_after 'keydemo 2 rfc2217:' Tab 'keydemo 2 rfc2217://#'
[ "$readline_fail" = 0 ] || { echo "FAIL: completion through readline"; exit 1; }
