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
#            "WORDS=>=WORD": WORDS and one TAB typed into the interactive
#            shell leave a command line whose last word the shell reads as
#            exactly WORD, and reading the line runs nothing (no file
#            appears in its directory).
# Completion runs in a directory that holds the files setup.yaml and
# "staff list.csv" and the directory saved/, for the cases of file names.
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

# The directory where completion runs, with its files.
make_run_dir() {
    rm -rf "$work/run" && mkdir -p "$work/run/saved" && touch "$work/run/setup.yaml" "$work/run/staff list.csv"
}
make_run_dir
fixtures=$(ls -A "$work/run")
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
        # The function may also run first in every completion (-first-):
        # the answer is whole once the completion has ended.
        zpty -w shell "_tested_done() { print -r -- \"<<done>>\" >>${(q)out}; }
            functions[_tested_$program]=\$functions[_$program]
            _$program() { comppostfuncs+=(_tested_done); _tested_$program \"\$@\"; }"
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

# The interactive shells of the "=>=" cases start without configuration and
# load this file, typed as a command. Then ^X^P saves the command line in
# $w/line and, if it is complete, turns it into an array assignment that
# saves the array's last word in $w/word and leaves: the shell itself reads
# the line as typed (history expansion included). Else the line becomes
# "exit".
write_setup() {
    if [[ $shell == fish ]]; then echo "set w $work"; else echo "w=$work"; fi
    case $shell in
        bash-completion)
            echo "source /usr/share/bash-completion/bash_completion"
            ;&
        bash)
            cat <<'EOF'
PS1= PS2=
unset HISTFILE
source "$w/script"
save_line() {
    printf '%s' "$READLINE_LINE" >"$w/line"
    if bash -n -c "$READLINE_LINE" 2>/dev/null; then
        READLINE_LINE="parsed=($READLINE_LINE); printf %s \"\${parsed[-1]}\" >\"\$w/word\"; exit"
    else
        READLINE_LINE=exit
    fi
}
bind -x '"\C-x\C-p": save_line'
EOF
            ;;
        zsh)
            cat <<'EOF'
PS1= PS2= RPROMPT=
bindkey -e
autoload -Uz compinit && compinit -u -d "$w/zcompdump"
source "$w/script"
save-line() {
    print -rn -- "$BUFFER" >"$w/line"
    if zsh -f -n -c "$BUFFER" 2>/dev/null; then
        BUFFER="parsed=($BUFFER); print -rn -- \"\$parsed[-1]\" >\"\$w/word\"; exit"
    else
        BUFFER=exit
    fi
}
zle -N save-line && bindkey '^X^P' save-line
EOF
            ;;
        fish)
            cat <<'EOF'
source $w/script
function save_line
    set -l line (commandline)
    printf '%s' "$line" >$w/line
    if commandline --is-valid
        commandline "set parsed $line; printf %s \$parsed[-1] >\$w/word; exit"
    else
        commandline exit
    end
end
bind \cx\cp save_line
EOF
            ;;
    esac
    echo 'echo >"$w/ready"'
}

# Types the setup, then "PROGRAM LINE", a TAB, ^X^P and Enter into the
# interactive shell on a pseudo-terminal (script(1)) in $work/run. A line
# that history expansion refuses leaves the shell waiting: "exit" follows.
typed_word() {
    local line=$1 start keys pid i
    case $shell in
        bash | bash-completion) start="bash --norc --noprofile -i" ;;
        zsh) start="zsh -f -i" ;;
        fish) start="fish --no-config --private -i" ;;
    esac
    rm -f "$work/ready" "$work/line" "$work/word"
    # timeout only ends a shell left waiting by a failure.
    (cd "$work/run" && INPUTRC=/dev/null exec timeout 60 script -qec "$start" /dev/null) <"$work/keys" >/dev/null 2>&1 &
    pid=$!
    exec {keys}>"$work/keys"
    printf 'source %s\r' "$work/setup" >&$keys
    # What is typed before the shell has loaded the setup may be lost.
    for ((i = 0; i < 300; i++)); do
        [[ -e $work/ready ]] && break
        sleep 0.1
    done
    printf '%s\t\x18\x10\rexit\r' "$program $line" >&$keys
    wait $pid
    exec {keys}>&-
}

check_insertion() {
    local line=$1 expected=$2 typed made word
    typed_word "$line"
    typed=$(cat "$work/line" 2>/dev/null)
    made=$(ls -A "$work/run")
    make_run_dir
    if [[ $made != "$fixtures" ]]; then
        echo "FAIL [$shell] '$program $line<TAB>' -> [$typed]: reading it changed its directory: $made" >&2
        return 1
    fi
    if ! word=$(cat "$work/word" 2>/dev/null); then
        echo "FAIL [$shell] '$program $line<TAB>' -> [$typed]: the shell cannot read it" >&2
        return 1
    fi
    if [[ $word != "$expected" ]]; then
        echo "FAIL [$shell] '$program $line<TAB>' -> [$typed]: reads as [$word], expected [$expected]" >&2
        return 1
    fi
    echo "ok   [$shell] '$program $line<TAB>' -> [$typed]"
}

candidates() {
    (
        cd "$work/run" || exit 3
        case $shell in
            bash) bash_candidates no "$program $1" ;;
            bash-completion) bash_candidates yes "$program $1" ;;
            zsh) zsh_candidates "$1" ;;
            fish) fish_candidates "$1" ;;
            *) echo "unknown shell: $shell" >&2; exit 2 ;;
        esac
    )
}

if ! "$program" completion "${shell%-completion}" >"$work/script"; then
    echo "FAIL: $program completion ${shell%-completion} failed" >&2
    exit 1
fi

write_setup >"$work/setup"
mkfifo "$work/keys"

# Candidates sorted and joined by spaces, for comparing.
normalize() { tr ' ' '\n' | sed '/^$/d' | sort | paste -sd' ' -; }

check_candidates() {
    local line=$1 expected output actual
    expected=$(normalize <<<"$2")
    if ! output=$(candidates "$line"); then
        echo "FAIL [$shell] '$program $line': the shell failed" >&2
        return 1
    fi
    actual=$(normalize <<<"$output")
    if [[ $actual != "$expected" ]]; then
        echo "FAIL [$shell] '$program $line': expected [$expected], got [$actual]" >&2
        return 1
    fi
    echo "ok   [$shell] '$program $line' -> $actual"
}

failures=0
for case in "$@"; do
    line=${case%%=>*}
    expected=${case#*=>}
    if [[ $expected == =* ]]; then
        check_insertion "$line" "${expected#=}" || failures=$((failures + 1))
    else
        check_candidates "$line" "$expected" || failures=$((failures + 1))
    fi
done
exit $((failures > 0))
