#!/bin/bash
# Tests of the namespace harness itself.
#   harness_test.sh NETNS_RUN CAMSIM CASE
# CASE: status, cleanup, sigterm, timeout, isolation, second, stale, xvfb,
#       refuses
set -u

run="$1"
camsim="$2"
case_name="$3"
scratch=$(mktemp -d /tmp/harness-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

harness() { "$run" --camsim "$camsim" "$@"; }

# Everything a run with harness pid $1 could leave behind.
assert_no_leftovers() {
    local pid="$1"
    ip netns list | grep -E "^tarvic-[hcd]-$pid\\b" && fail "namespaces of run $pid remain"
    ip -o link show | grep -E "tv[hcid]$pid\\b" && fail "veth of run $pid remains in the root namespace"
    [ -e "/tmp/tarvic-netns.$pid" ] && fail "work directory of run $pid remains"
    pgrep -f "tarvic-netns\\.$pid/" && fail "processes of run $pid remain"
    return 0
}

# A command for the harness that records what the host side and one camera
# side see, as files in the directory $1: the host side's links and IPv4
# addresses, the links of the camera namespace tarvic-$2-PID, and the host
# side's interface names.
inspect='
    ip -o link show | awk -F": " "{print \$2}" | sed "s/@.*//" | sort | tr "\n" " " >"$1/host_links"
    ip -o -4 addr show | awk "{print \$4}" | sort | tr "\n" " " >"$1/host_addrs"
    cam_ns=$(echo "$TARVIC_NETNS" | sed "s/^tarvic-h-/tarvic-$2-/")
    ip netns exec "$cam_ns" ip -o link show | awk -F": " "{print \$2}" | sed "s/@.*//" | sort | tr "\n" " " >"$1/cam_links"
    echo "$TARVIC_NETNS_IFACE ${TARVIC_NETNS_IFACE_2:-}" >"$1/ifaces"
'

case "$case_name" in
status)
    for want in 0 1 7 200; do
        harness -- sh -c "exit $want"
        got=$?
        [ "$got" = "$want" ] || fail "command exited $want, harness $got"
    done
    ;;

cleanup)
    # After success, after failure, and with cameras and a child process
    # that the command left running.
    stray="sleep 300.$$"
    for cmd in "true" "false" "$stray & exit 0"; do
        "$run" --camsim "$camsim" --cameras 5 -- sh -c "$cmd" &
        hpid=$!  # the harness itself, not a subshell
        wait "$hpid"
        assert_no_leftovers "$hpid"
    done
    pgrep -f "$stray" && fail "a process the command left behind survived"
    ;;

sigterm)
    marker="sleep 300.$$$RANDOM"  # a command line no other process has
    "$run" --camsim "$camsim" --cameras 3 -- sh -c "touch $scratch/started; exec $marker" &
    hpid=$!  # the harness itself, not a subshell
    for i in $(seq 100); do
        [ -e "$scratch/started" ] && break
        sleep 0.1
    done
    [ -e "$scratch/started" ] || fail "command never started"
    kill -TERM "$hpid"
    wait "$hpid"
    got=$?
    [ "$got" = 143 ] || fail "harness stopped by SIGTERM exited $got, not 143"
    pgrep -f "$marker" && fail "the command survived the harness"
    assert_no_leftovers "$hpid"
    ;;

timeout)
    "$run" --camsim "$camsim" --timeout 1 -- sleep 300 &
    hpid=$!  # the harness itself, not a subshell
    wait "$hpid"
    got=$?
    [ "$got" = 124 ] || fail "timed-out command gave $got, not 124"
    assert_no_leftovers "$hpid"
    ;;

isolation)
    # Inside, the host side has lo and its veth end only, the camera side
    # likewise, and the addresses are the harness's own.
    harness -- sh -c "$inspect" inspect "$scratch" c
    [ $? = 0 ] || fail "inspection command failed"
    read -r iface <"$scratch/ifaces"
    pid="${iface#tvh}"
    [ "$(cat "$scratch/host_links")" = "lo $iface " ] \
        || fail "host side links: $(cat "$scratch/host_links")"
    [ "$(cat "$scratch/host_addrs")" = "10.77.0.1/24 127.0.0.1/8 " ] \
        || fail "host side addresses: $(cat "$scratch/host_addrs")"
    [ "$(cat "$scratch/cam_links")" = "lo tvc$pid " ] \
        || fail "camera side links: $(cat "$scratch/cam_links")"
    # None of the machine's own interfaces is visible inside.
    for link in $(ip -o link show | awk -F": " '{print $2}' | sed 's/@.*//'); do
        [ "$link" = lo ] && continue
        grep -qw "$link" "$scratch/host_links" && fail "machine interface $link visible inside"
    done
    ;;

second)
    # --second-iface adds a second interface with two addresses on the host
    # side, and behind it a namespace of its own with a second camsim.
    "$run" --camsim "$camsim" --second-iface -- sh -c \
        "$inspect"' "$3" --control "$CAMSIM_CONTROL_2" --ping >"$1/ping"' inspect "$scratch" d "$camsim" &
    hpid=$!  # the harness itself, not a subshell
    wait "$hpid" || fail "inspection command failed"
    read -r one two <"$scratch/ifaces"
    pid="${one#tvh}"
    [ "$two" = "tvi$pid" ] || fail "second interface: $two"
    [ "$(cat "$scratch/host_links")" = "lo $one $two " ] \
        || fail "host side links: $(cat "$scratch/host_links")"
    [ "$(cat "$scratch/host_addrs")" = "10.77.0.1/24 10.78.0.1/24 10.78.1.1/24 127.0.0.1/8 " ] \
        || fail "host side addresses: $(cat "$scratch/host_addrs")"
    [ "$(cat "$scratch/cam_links")" = "lo tvd$pid " ] \
        || fail "second camera side links: $(cat "$scratch/cam_links")"
    grep -q '"ok":true' "$scratch/ping" || fail "second camsim: $(cat "$scratch/ping")"
    assert_no_leftovers "$hpid"
    ;;

stale)
    # A run killed outright leaves its namespaces and directory; the next
    # run removes them because that harness is gone.
    sh -c 'exit 0' &
    dead=$!
    wait "$dead"
    ip netns add "tarvic-h-$dead"
    ip netns add "tarvic-c-$dead"
    ip netns add "tarvic-d-$dead"
    mkdir -p "/tmp/tarvic-netns.$dead"
    harness -- true || fail "harness run failed"
    assert_no_leftovers "$dead"
    # Leftover removal must never touch a run that is still alive. The live
    # run lasts until it is released (at most a minute), however long the
    # other run takes.
    "$run" --camsim "$camsim" -- sh -c "touch $scratch/alive
        for i in \$(seq 600); do [ -e $scratch/release ] && break; sleep 0.1; done" &
    hpid=$!  # the harness itself, not a subshell
    for i in $(seq 100); do
        [ -e "$scratch/alive" ] && break
        sleep 0.1
    done
    harness -- true
    ip netns list | grep -q "^tarvic-h-$hpid\\b" || fail "a live run's namespace was removed"
    touch "$scratch/release"
    wait "$hpid" || fail "the live run failed"
    assert_no_leftovers "$hpid"
    ;;

xvfb)
    # Two runs at once each get a display of their own, and no X socket or
    # lock file appears in /tmp for them to clash over.
    before=$(ls -a /tmp/.X11-unix/ /tmp | grep -c '^\.X')
    for n in 1 2; do
        "$run" --camsim "$camsim" --xvfb -- sh -c \
            'sleep 1; echo "$NO_AT_BRIDGE $(xdotool getdisplaygeometry)" >"$0"' "$scratch/x$n" &
        pids[$n]=$!
    done
    for n in 1 2; do
        wait "${pids[$n]}" || fail "run $n failed"
        [ "$(cat "$scratch/x$n" 2>/dev/null)" = "1 1280 1024" ] \
            || fail "run $n saw: $(cat "$scratch/x$n" 2>/dev/null)"
        assert_no_leftovers "${pids[$n]}"
    done
    after=$(ls -a /tmp/.X11-unix/ /tmp | grep -c '^\.X')
    [ "$before" = "$after" ] || fail "X files appeared in /tmp"
    ;;

refuses)
    # Whatever stops the harness, the command never runs outside.
    "$run" --camsim /nonexistent/camsim -- touch "$scratch/ran" 2>"$scratch/err"
    got=$?
    [ "$got" = 125 ] || fail "missing camsim gave $got, not 125"
    grep -q "NOT run" "$scratch/err" || fail "no clear message: $(cat "$scratch/err")"
    chmod 777 "$scratch"  # so that a command run by mistake could leave its trace
    # The unprivileged user runs a copy in the scratch directory: the
    # checkout may lie where only root can enter (a home directory of mode
    # 0700, a directory made by mktemp -d).
    install -m 755 "$run" "$scratch/netns-run"
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        "$scratch/netns-run" --camsim "$camsim" -- touch "$scratch/ran" 2>"$scratch/err"
    got=$?
    [ "$got" = 125 ] || fail "non-root run gave $got, not 125"
    grep -q "root" "$scratch/err" || fail "no clear message: $(cat "$scratch/err")"
    [ -e "$scratch/ran" ] && fail "the command ran although the harness refused"
    ;;

*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

[ "$failures" = 0 ] || exit 1
echo "ok: $case_name"
