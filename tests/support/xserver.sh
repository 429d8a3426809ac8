# shellcheck shell=bash
# Sourced by the tests and scripts that run an X server of their own (Xvfb) and, on it, a window
# manager. Every process started is listed in x_server_pids and wm_pids, the last ones are
# x_server_pid and wm_pid, and the last server's display is x_display (not exported: the caller
# says whether DISPLAY is to be it). stop_x_servers ends them all.

x_server_pids=() wm_pids=()
x_server_pid="" wm_pid="" x_display=""

# An Xvfb on a display it picks itself, of screen SCREEN; its log in PREFIX.xvfb.log. Fails,
# with the log on stderr, when it gives no display within 10 s.
start_x_server() { # prefix [screen]
  local prefix=$1 screen=${2:-1280x1024x24}
  rm -f "$prefix.display"
  # -noreset: a server resets as its last client goes, and may refuse a client that connects
  # meanwhile; with no manager, the one before was often the last.
  Xvfb -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp 3>"$prefix.display" \
    >"$prefix.xvfb.log" 2>&1 &
  x_server_pid=$!
  x_server_pids+=("$x_server_pid")
  for _ in $(seq 100); do
    [[ -s "$prefix.display" ]] && break
    kill -0 "$x_server_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -s "$prefix.display" ]] || { cat "$prefix.xvfb.log" >&2; return 1; }
  x_display=":$(head -1 "$prefix.display")"
}

# A window manager on x_display, its HOME PREFIX.home, its output in PREFIX.wm.log; waits for
# it to announce itself on the root window. Fails, with its output on stderr, when it ends or
# has not announced itself within 10 s.
start_window_manager() { # prefix command...
  local prefix=$1
  shift
  mkdir -p "$prefix.home"
  HOME=$prefix.home DISPLAY=$x_display "$@" >"$prefix.wm.log" 2>&1 &
  wm_pid=$!
  wm_pids+=("$wm_pid")
  for _ in $(seq 100); do
    window_manager_announced && return 0
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
  done
  window_manager_announced && return 0
  cat "$prefix.wm.log" >&2
  return 1
}
window_manager_announced() {
  DISPLAY=$x_display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# A server with the manager on it. A manager that cannot reach its new server (seen rarely, on
# a loaded machine: "can't open display") is tried again on a server of its own, twice at most.
start_x_with_window_manager() { # prefix command...
  local try
  for try in 1 2 3; do
    wm_pid=""
    start_x_server "$1" && start_window_manager "$@" && return 0
    echo "$2 did not start on a new X server (try $try)" >&2
    end_x_processes "$wm_pid" "$x_server_pid"
    unset 'x_server_pids[-1]'
    if [[ -n "$wm_pid" ]]; then unset 'wm_pids[-1]'; fi
    wm_pid="" x_server_pid=""
  done
  return 1
}

# Every manager and server started here, the managers first and gone (5 s at most) before
# their servers: fluxbox aborts when its server goes. Waits for the servers to end.
stop_x_servers() {
  end_x_processes "${wm_pids[*]}" "${x_server_pids[*]}"
  wm_pids=() x_server_pids=()
  wm_pid="" x_server_pid=""
}

end_x_processes() { # "manager pids" "server pids"
  local managers servers p alive
  read -ra managers <<<"$1"
  read -ra servers <<<"$2"
  for p in "${managers[@]}"; do kill "$p" 2>/dev/null || true; done
  for _ in $(seq 50); do
    alive=0
    for p in "${managers[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    ((alive)) || break
    sleep 0.1
  done
  for p in "${servers[@]}"; do kill "$p" 2>/dev/null || true; done
  # wait with no pid would wait for every child.
  if ((${#managers[@]} + ${#servers[@]})); then
    { wait "${managers[@]}" "${servers[@]}"; } 2>/dev/null || true
  fi
  return 0
}

# For a script whose one program at a time runs as $pid in the folder $work on servers of its
# own: at its exit the program is killed, the servers stopped and the folder removed.
clean_up_at_exit() {
  trap '[[ -n "${pid:-}" ]] && kill -9 "$pid" 2>/dev/null; stop_x_servers; rm -rf "$work"' EXIT
}
