#!/bin/bash
# Times the Windows cpstamp.exe under Wine against another build of it (an
# older commit's, say), side by side in the same Wine sessions:
#   bench/wine_compare.sh NEW.exe OLD.exe [WORKDIR]
# For 10,000 and 100,000 names (half of them with a non-ASCII letter), in a
# UTF-8 and in the C locale, each with a Wine prefix of its own made under
# WORKDIR (default: a new directory under /tmp), it times
#   expansion  "cpstamp -c 0 *.dbf": every name is listed and sorted, then
#              the value 0 stops the run and nothing is patched
#   whole run  "cpstamp -c 87 *.dbf", every name patched
# with standard output to a file (Wine's runtime takes about 0.45 ms a line
# to /dev/null), best of 3, the two builds taking turns. It prints seconds,
# new/old ratios, and each build's growth from 10^4 to 10^5 names, against
# the 12.5 that n log n gives. In the C locale Wine opens a non-ASCII name by
# reading the whole directory (2 ms a name at 10^4, 15 ms at 10^5, whatever
# the build), so the whole run at 10^5 is left out there: 25 minutes a run.
set -eu
if [ $# -lt 2 ]; then
    echo "usage: wine_compare.sh NEW.exe OLD.exe [WORKDIR]" >&2
    exit 2
fi
new=$(readlink -f "$1")
old=$(readlink -f "$2")
work=${3:-$(mktemp -d /tmp/cpstamp-wine-bench.XXXXXX)}
mkdir -p "$work"
export WINEDEBUG=-all

# Seconds that "wine EXE ARGS..." takes in the current directory, best of 3.
best_of_3() {
    local best="" start end took
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        wine "$@" >"$work/out" 2>/dev/null || true
        end=$(date +%s.%N)
        took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
        if [ -z "$best" ] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then
            best=$took
        fi
    done
    echo "$best"
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'
}

printf '%-6s %-9s %7s %9s %9s %6s\n' locale section names new_s old_s new/old
for locale in C.UTF-8 C; do
    export LC_ALL=$locale
    export WINEPREFIX="$work/prefix-$locale"
    mkdir -p "$WINEPREFIX"
    wineserver -p60
    wine cmd /c exit >/dev/null 2>&1
    declare -A seconds=()
    for names in 10000 100000; do
        dir="$work/names-$names"
        if [ ! -d "$dir" ]; then
            mkdir -p "$dir"
            (cd "$dir" && seq -f 't%06g.dbf' 0 2 $((names - 1)) | xargs touch &&
                seq -f $'\xc3\xa9%06g.dbf' 1 2 $((names - 1)) | xargs touch)
        fi
        cd "$dir"
        for section in expansion whole; do
            if [ "$locale.$section.$names" = C.whole.100000 ]; then
                printf '%-6s %-9s %7s %9s\n' "$locale" "$section" "$names" "left out"
                continue
            fi
            value=87
            [ "$section" = expansion ] && value=0
            for build in new old; do
                exe=$new
                [ "$build" = old ] && exe=$old
                seconds[$section.$names.$build]=$(best_of_3 "$exe" -c "$value" '*.dbf')
            done
            printf '%-6s %-9s %7s %9s %9s %6s\n' "$locale" "$section" "$names" \
                "${seconds[$section.$names.new]}" "${seconds[$section.$names.old]}" \
                "$(ratio "${seconds[$section.$names.new]}" "${seconds[$section.$names.old]}")"
        done
        cd "$work"
    done
    for section in expansion whole; do
        [ "$locale.$section" = C.whole ] && continue
        printf '%-6s %-9s growth 10^4 to 10^5: new %s, old %s\n' "$locale" "$section" \
            "$(ratio "${seconds[$section.100000.new]}" "${seconds[$section.10000.new]}")" \
            "$(ratio "${seconds[$section.100000.old]}" "${seconds[$section.10000.old]}")"
    done
    unset seconds
    wineserver -k
done
