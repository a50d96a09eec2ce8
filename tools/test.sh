#!/usr/bin/env bash
# The test command (make test):  tools/test.sh [step...]
#
# Installs what is missing, then builds and runs, in this order:
#   native  g++ build, unit tests                      build/native
#   asan    clang, AddressSanitizer + UBSan, unit tests build/asan
#   tsan    clang, ThreadSanitizer, engine tests        build/tsan
#   win     mingw-w64 build, unit tests under Wine      build/win
#   fuzz    clang libFuzzer targets, FUZZ_SECONDS each  build/fuzz
# Naming steps runs only those. Builds are incremental and warnings are
# errors. The last line sums every test and fuzz run: "N passed, M failed";
# the exit status is non-zero when anything failed.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${JOBS:-2}
logs=$root/build/logs
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(native asan tsan win fuzz)
for s in "${steps[@]}"; do
    case $s in
    native | asan | tsan | win | fuzz) ;;
    *)
        echo "usage: tools/test.sh [native] [asan] [tsan] [win] [fuzz]" >&2
        exit 2
        ;;
    esac
done

passed=0
failed=0
problems=()
t_start=$(date +%s)

t_section=
section()
{
    [ -n "$t_section" ] && echo "(step took $(($(date +%s) - t_section)) s)"
    t_section=$(date +%s)
    printf '\n=== %s ===\n' "$*"
}
wanted()
{
    local s
    for s in "${steps[@]}"; do [ "$s" = "$1" ] && return 0; done
    return 1
}
fail_step()
{
    failed=$((failed + 1))
    problems+=("$1")
    echo "FAILED: $1"
}

# configure_build <dir> <cmake args...>: configures and builds quietly into
# build/<dir>, going on past failures so that whatever builds still gets
# tested; the log is shown only when something went wrong. Fails only when
# the configuration itself failed.
configure_build()
{
    local dir=$1
    shift
    local log=$logs/$dir.log
    local t0=$(date +%s)
    if ! cmake -S "$root" -B "build/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS=-Werror "$@" >"$log" 2>&1; then
        tail -n 40 "$log"
        fail_step "$dir configuration"
        return 1
    fi
    if ! cmake --build "build/$dir" -j"$jobs" -- -k >>"$log" 2>&1; then
        grep -E -A3 'error|warning' "$log" | head -60
        echo "(full log: $log)"
        fail_step "$dir build"
        return 0
    fi
    echo "built build/$dir in $(($(date +%s) - t0)) s"
}

# run_ctest <dir> [env...]: runs ctest there, shows its summary and adds its
# counts to the totals.
run_ctest()
{
    local dir=$1
    shift
    local log=$logs/$dir-ctest.log
    # Each test has its own time limit; this bounds a run that hangs in
    # ctest itself or in many tests at once.
    env "$@" timeout -k 10 "${CTEST_LIMIT:-1200}" ctest --test-dir "build/$dir" -j"$jobs" \
        --output-on-failure --timeout 600 </dev/null >"$log" 2>&1
    local rc=$?
    local line
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
    if [ -z "$line" ]; then
        cat "$log"
        fail_step "$dir tests (no result from ctest)"
        return
    fi
    local bad total
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
    if [ "$bad" -gt 0 ] || [ $rc -ne 0 ]; then
        tail -n 300 "$log"
        problems+=("$dir tests")
    else
        grep -E '^ *[0-9]+/[0-9]+ Test ' "$log"
        echo "$line"
    fi
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    [ $rc -ne 0 ] && [ "$bad" -eq 0 ] && fail_step "$dir ctest exit status $rc"
    return 0
}

section "dependencies"
if bash tools/deps.sh; then echo "all present"; else fail_step "dependencies"; fi
mkdir -p "$logs"

if wanted native; then
    section "native build (g++) and unit tests"
    if configure_build native -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++; then
        ln -sfn build/native/compile_commands.json compile_commands.json
        run_ctest native
    fi
fi

if wanted asan; then
    section "native build (clang, AddressSanitizer + UBSan) and unit tests"
    if configure_build asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DLUMORA_SANITIZE=address,undefined; then
        run_ctest asan ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    fi
fi

if wanted tsan; then
    section "engine tests under ThreadSanitizer (clang)"
    if configure_build tsan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DLUMORA_SANITIZE=thread -DLUMORA_TEST_MODULES=tutor; then
        # ThreadSanitizer of clang 14 cannot place its shadow memory when the
        # kernel randomises mappings with more than 28 bits; run without ASLR then.
        norand=()
        if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ]; then
            norand=(setarch "$(uname -m)" -R)
        fi
        run_ctest tsan TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "${norand[@]}"
    fi
fi

if wanted win; then
    section "Windows build (mingw-w64) and unit tests under Wine"
    if configure_build win -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake"; then
        . tools/wine-env.sh
        if ! tools/mkprefix.sh; then
            fail_step "Wine prefix"
        else
            # A wineserver started here, with its output detached, spares
            # every test the wait for Wine's background processes, which
            # would otherwise hold ctest's output pipe open.
            wineserver -p
            trap 'wineserver -k >/dev/null 2>&1' EXIT
            wine cmd /c exit </dev/null >/dev/null 2>&1
            run_ctest win
            wineserver -k >/dev/null 2>&1
            trap - EXIT
        fi
    fi
fi

if wanted fuzz; then
    section "fuzzing (clang, libFuzzer + AddressSanitizer + UBSan)"
    if configure_build fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DLUMORA_SANITIZE=fuzzer-no-link,address,undefined -DLUMORA_FUZZ=ON \
        -DLUMORA_TEST_MODULES=; then
        mapfile -t targets < <(find build/fuzz -type f -name 'fuzz_*' -perm -u+x | sort)
        if [ ${#targets[@]} -eq 0 ]; then
            echo "no fuzz target was built"
            fail_step "fuzz build"
        fi
        # FUZZ_SECONDS is per target; by default the step stays near a minute.
        if [ ${#targets[@]} -gt 0 ]; then
            secs=${FUZZ_SECONDS:-$((60 / ${#targets[@]}))}
            [ "$secs" -lt 5 ] && secs=5
        fi
        for exe in "${targets[@]}"; do
            name=$(basename "$exe")
            name=${name#fuzz_}
            corpus=build/fuzz/corpus/$name
            mkdir -p "$corpus" "build/fuzz/artifacts/$name"
            [ -d "tests/fuzz/corpus/$name" ] && cp -rn "tests/fuzz/corpus/$name/." "$corpus/"
            log=$logs/fuzz-$name.log
            if timeout $((secs + 120)) "$exe" -max_total_time="$secs" -timeout=10 \
                -rss_limit_mb=2048 -print_final_stats=1 \
                -artifact_prefix="build/fuzz/artifacts/$name/" "$corpus" </dev/null >"$log" 2>&1; then
                echo "fuzz_$name: $secs s clean, $(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" |
                    grep -oE '[0-9]+$') runs, corpus $(ls "$corpus" | wc -l) inputs"
                passed=$((passed + 1))
            else
                grep -E 'ERROR|SUMMARY|Test unit written|==[0-9]+==' "$log" | head -40
                echo "(full log: $log)"
                fail_step "fuzz_$name"
            fi
        done
    fi
fi

section "summary"
echo "time: $(($(date +%s) - t_start)) s"
for p in "${problems[@]}"; do echo "failed: $p"; done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
