#!/usr/bin/env bash
# Loads a program's generated completion script into a real shell and checks
# what completing a few command lines offers.
#
# usage: shell_completion_test.sh BINARY PROGRAM SHELL CASE...
#   BINARY   the program to test; it is put on PATH under the name PROGRAM
#   SHELL    bash (bash alone), bash-completion (bash with the bash-completion
#            package loaded), zsh or fish
#   CASE     "WORDS=>EXPECTED": the text typed after "PROGRAM " (a trailing
#            space means a new word), then the words that completion must
#            offer, separated by spaces, in any order; nothing for none.
#            Candidates are compared as the whole words they complete to.
set -u

if (($# < 4)); then
    echo "usage: $0 BINARY PROGRAM SHELL CASE..." >&2
    exit 2
fi
binary=$1 program=$2 shell=$3
shift 3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$(realpath "$binary")" "$work/bin/$program"
export PATH="$work/bin:$PATH"

# Bash: calls the function that the script registered for the program, with
# the COMP_* variables that bash would set, and prints the whole words that
# the replies would make of the current word.
bash_candidates() {
    local with_package=$1 line=$2
    bash --norc --noprofile -c '
        script=$1 line=$2 program=$3 with_package=$4
        if [[ $with_package == yes ]]; then
            source /usr/share/bash-completion/bash_completion || exit 3
        fi
        source "$script" || exit 3
        registration=$(complete -p "$program") || exit 3
        [[ $registration =~ -F\ ([^ ]+) ]] || exit 3
        func=${BASH_REMATCH[1]}

        # Split like bash: at white space; "=" and ":" runs are words too.
        COMP_WORDS=()
        word=
        for ((i = 0; i < ${#line}; i++)); do
            c=${line:i:1}
            if [[ $c == [[:space:]] ]]; then
                [[ -n $word ]] && COMP_WORDS+=("$word")
                word=
            else
                [[ $c == [=:] ]] && breaks=1 || breaks=0
                [[ ${word: -1} == [=:] ]] && broken=1 || broken=0
                if [[ -n $word ]] && ((breaks != broken)); then
                    COMP_WORDS+=("$word")
                    word=
                fi
                word+=$c
            fi
        done
        COMP_WORDS+=("$word")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$line
        COMP_POINT=${#line}

        "$func" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        # Bash replaces the text after the last word-break character.
        token=${line##*[[:space:]]}
        kept=${token%"${token##*[=:]}"}
        for reply in "${COMPREPLY[@]}"; do
            printf "%s\n" "$kept$reply"
        done
    ' _ "$work/script" "$line" "$program" "$with_package"
}

# Zsh: types the line and a tab into an interactive zsh on a pseudo-terminal,
# with compadd wrapped to record the matches that survive zsh's own matching
# (_describe first calls it with -O, -A or -D to filter; those add nothing).
zsh_candidates() {
    local line=$1
    zsh -f -c '
        zmodload zsh/zpty || exit 3
        script=$1 line=$2 program=$3 out=$4 dump=$5
        : >$out
        zpty shell zsh -f -i
        zpty -w shell "PS1= PROMPT= RPROMPT=; autoload -Uz compinit; compinit -u -d ${(q)dump}"
        zpty -w shell "source ${(q)script}"
        zpty -w shell "compadd() {
            if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\\ * ]]; then builtin compadd \"\$@\"; return; fi
            local -a hits
            builtin compadd -A hits \"\$@\"
            print -rl -- \"\${hits[@]}\" >>${(q)out}
            builtin compadd \"\$@\"
        }"
        zpty -w shell "functions[_tested_$program]=\$functions[_$program]
            _$program() { _tested_$program \"\$@\"; local r=\$?; print -r -- \"<<done>>\" >>${(q)out}; return r; }"
        zpty -w -n shell "$program $line"$'\''\t'\''
        # The answer comes from another process; give up after a generous wait.
        for i in {1..300}; do
            grep -q "^<<done>>\$" $out && break
            sleep 0.1
        done
        zpty -d shell
        grep -q "^<<done>>\$" $out || { echo "zsh never ran the completion function" >&2; exit 3; }
        grep -v "^<<done>>\$" $out
        exit 0
    ' _ "$work/script" "$line" "$program" "$work/zsh.out" "$work/zcompdump"
}

fish_candidates() {
    fish --no-config -c 'source $argv[1]; and complete -C "$argv[2]"' "$work/script" "$program $1" |
        cut -f1
}

candidates() {
    case $shell in
        bash) bash_candidates no "$program $1" ;;
        bash-completion) bash_candidates yes "$program $1" ;;
        zsh) zsh_candidates "$1" ;;
        fish) fish_candidates "$1" ;;
        *) echo "unknown shell: $shell" >&2; exit 2 ;;
    esac
}

if ! "$program" completion "${shell%-completion}" >"$work/script"; then
    echo "FAIL: $program completion ${shell%-completion} failed" >&2
    exit 1
fi

# Candidates sorted and joined by spaces, for comparing.
normalize() { tr ' ' '\n' | sed '/^$/d' | sort | paste -sd' ' -; }

failures=0
for case in "$@"; do
    line=${case%%=>*}
    expected=$(normalize <<<"${case#*=>}")
    if ! output=$(candidates "$line"); then
        echo "FAIL [$shell] '$program $line': the shell failed" >&2
        failures=$((failures + 1))
        continue
    fi
    actual=$(normalize <<<"$output")
    if [[ $actual == "$expected" ]]; then
        echo "ok   [$shell] '$program $line' -> $actual"
    else
        echo "FAIL [$shell] '$program $line': expected [$expected], got [$actual]" >&2
        failures=$((failures + 1))
    fi
done
exit $((failures > 0))
