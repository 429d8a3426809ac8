# Shared by the tests that start the real velkin on an X display: each copy in a folder of its
# own (its init.ini beside it), found by its process, its outer place read from the X server.
# Sourced; $velkin is the program.

# A folder holding velkin, as the build has it.
new_app() { # dir
  mkdir -p "$1"
  cp "$velkin" "$1/velkin"
}

# An init.ini of the two patterns and a place.
stored_place() { # dir, line 3
  printf '"*.mid"\r\n"*.txt"\r\n%s\r\n' "$2" >"$1/init.ini"
}

started_pids=()
start_in() { # dir
  "$1/velkin" 2>/dev/null &
  echo $! >"$1/pid"
  started_pids+=($!)
}

# The window of the velkin started in dir, once it is shown; fails after 30 s.
window_of() { # dir
  local pid wid="" deadline=$((SECONDS + 30))
  pid=$(cat "$1/pid")
  while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
    # --all: this process's window, not any window called Velkin on the display.
    wid=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Velkin' 2>/dev/null |
      head -1) || true
    [[ -n "$wid" ]] && { echo "$wid"; return 0; }
    sleep 0.05
  done
  return 1
}

# The outer place of a client window, its frame included, in pixels times 15 (twips at a scale
# of 1): x,y,width,height.
outer_place() { # window
  local ext geo l=0 r=0 t=0 b=0 x y w h
  ext=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null) || return 1
  [[ "$ext" == *=* ]] && read -r l r t b <<<"$(sed 's/.*= //; s/,/ /g' <<<"$ext")"
  geo=$(xwininfo -id "$1" 2>/dev/null) || return 1
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geo")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geo")
  w=$(awk '/^ *Width:/ {print $2}' <<<"$geo")
  h=$(awk '/^ *Height:/ {print $2}' <<<"$geo")
  echo "$(((x - l) * 15)),$(((y - t) * 15)),$(((w + l + r) * 15)),$(((h + t + b) * 15))"
}

# Waits for the window to be framed (and its place to match the pattern, when one is given) and
# to hold that place a moment; prints the last place seen.
wait_place() { # window, pattern
  local place="" last="" deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)); do
    place=$(outer_place "$1") || place=""
    if [[ -n "$place" && "$place" =~ ${2:-.} && "$place" == "$last" ]]; then
      echo "$place"
      return 0
    fi
    last=$place
    sleep 0.2
  done
  echo "$place"
  return 1
}

rss_of() { # dir: the most it has held, kB
  awk '/^VmHWM:/ {print $2}' "/proc/$(cat "$1/pid")/status" 2>/dev/null || echo 0
}

# SIGTERM, then waits for the process to end; fails when it has not within the seconds given.
term_and_wait() { # dir, seconds
  local pid i
  pid=$(cat "$1/pid")
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < $2 * 20; i++)); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    sleep 0.05
  done
  return 1
}

stop_in() { # dir
  term_and_wait "$1" 30 || { kill -9 "$(cat "$1/pid")" 2>/dev/null; wait "$(cat "$1/pid")" 2>/dev/null || true; }
}

stop_all() {
  local p
  for p in "${started_pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
}

line_of() { # dir, n
  sed -n "${2}p" "$1/init.ini" | tr -d '\r'
}
