// Completion scripts for the shells. Each one asks the program itself,
// through the hidden command "__complete <words before> <current word>",
// and turns the answer (candidates, then ":<directive>") into the shell's
// own candidates. Candidates are whole words, "--name=value" included.
#include "cli/internal.h"

namespace cli::detail {
namespace {

// Bash script template. Bash splits COMP_WORDS at COMP_WORDBREAKS characters such as "=" and ":",
// so the script splits COMP_LINE up to the cursor itself instead, and "--name=value" reaches
// __complete as one word. It runs the typed program word, with a leading "~" turned into $HOME. It
// gives up unless the last line is ":<number>", then cuts each line at its tab and trims kept from
// the front. With "=" a word break, typing "--out=re" sets kept to "--out=", so the candidate
// "--out=report" becomes "report", the part readline replaces.
constexpr const char* kBash =
    R"script(# bash completion for @PROG@                         -*- shell-script -*-
# Load it in the current shell:  source <(@PROG@ completion bash)

# Splits the line into words at unquoted blanks and takes their quotes and
# backslashes out, expanding nothing. For the last word it also sets quote,
# the quote left open (", ' or $', else empty), and kept, what that word
# reads as in front of the part readline replaces: readline's part starts
# after the open quote, else after the last unquoted word-break character.
__@PROG@_split_line()
{
    local line=$1 word= open= started= atBreak= atQuote= c next i
    words=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1} next=${line:i+1:1}
        if [[ -z $open && $c == [[:space:]] ]]; then
            [[ -n $started ]] && words+=("$word")
            word= started= atBreak=
            continue
        fi
        started=1
        if [[ -n $open && $c == "${open: -1}" ]]; then
            open=
        elif [[ $c == \\ && $open != \' ]]; then
            # Outside quotes a backslash keeps any character as it is; inside
            # them only the ones special there.
            if [[ -z $open || $open$next == \"[\\\$\`\"] || $open$next == \$\'[\\\'\"?] ]]; then
                c=$next
                ((++i))
            fi
            word+=$c
        elif [[ -n $open ]]; then
            word+=$c
        elif [[ $c == [\"\'] || $c$next == \$\' ]]; then
            open=$c
            [[ $c == \$ ]] && open+=$next && ((++i))
            atQuote=$word
        else
            word+=$c
            [[ $COMP_WORDBREAKS == *"$c"* ]] && atBreak=$word
        fi
    done
    words+=("$word")
    quote=$open
    if [[ -n $open ]]; then kept=$atQuote; else kept=$atBreak; fi
}

# Sets quoted to text written for the open quote, so that the shell reads
# back exactly text and expands nothing in it.
__@PROG@_quote()
{
    quoted=$1
    case $quote in
        \")
            quoted=${quoted//\\/'\\'}
            quoted=${quoted//\$/'\$'}
            quoted=${quoted//\`/'\`'}
            quoted=${quoted//\"/'\"'}
            # History expansion works inside double quotes: "!" goes outside.
            quoted=${quoted//!/'"\!"'}
            ;;
        \') quoted=${quoted//\'/"'\\''"} ;;
        \$\')
            quoted=${quoted//\\/'\\'}
            quoted=${quoted//\'/"\\'"}
            ;;
        *)
            printf -v quoted '%q' "$quoted"
            # Commas are literal once braces are escaped, and an escaped one
            # would come back in the word of the next request (comma lists).
            quoted=${quoted//\\,/,}
            ;;
    esac
    # Readline takes text that starts with the quote character for the
    # opening quote, which it replaces: that quote then opens and closes an
    # empty string first.
    if [[ -n $quote && $quoted == "${quote: -1}"* ]]; then
        quoted=${quote: -1}$quoted
    fi
    # Readline closes the quote after a single match unless the text already
    # ends in the quote character; then the text brings its own.
    if [[ -n $quote && $quoted == *"${quote: -1}" ]]; then
        quoted+=${quote: -1}
    fi
}

__@PROG@_complete()
{
    local -a words
    local quote kept
    __@PROG@_split_line "${COMP_LINE:0:COMP_POINT}"

    local out
    out=$("${words[0]/#\~/$HOME}" __complete "${words[@]:1}" 2>/dev/null) || return
    local -a lines
    mapfile -t lines <<<"$out"
    [[ ${lines[-1]} =~ ^:[0-9]+$ ]] || return
    local directive=${lines[-1]#:}
    unset 'lines[-1]'
    # A file name: readline's own completion of file names, which quotes
    # them itself (directive bit 4 says there is none).
    if ((${#lines[@]} == 0 && (directive & 4) == 0)); then
        compopt -o default
        COMPREPLY=()
        return
    fi

    local candidate quoted
    COMPREPLY=()
    for candidate in "${lines[@]}"; do
        candidate=${candidate%%$'\t'*}
        __@PROG@_quote "${candidate#"$kept"}"
        COMPREPLY+=("$quoted")
    done
}

complete -F __@PROG@_complete @PROG@
)script";

// Zsh script template that works both when sourced and when autoloaded as _@PROG@. The program is
// run as the first typed word, with filename expansion applied by ${~...}, and given the words
// between it and the cursor plus the current prefix. The (f) flag splits the answer into lines. If
// only the directive line came back and bit 4 is clear, the script falls through to _files.
// Otherwise each line becomes a _describe entry, with value and description joined by a colon.
constexpr const char* kZsh = R"script(#compdef @PROG@ -first-
# zsh completion for @PROG@
# Load it in the current shell (after compinit):  source <(@PROG@ completion zsh)
# or save it as _@PROG@ in a directory of $fpath.

_@PROG@() {
    # zsh completes a word that starts with an unquoted "~" or "=" itself, as
    # a home directory or a command path that the shell would then expand.
    # So this runs first in every completion too (-first-): for a word of
    # @PROG@ it puts the "~" or "=" back and answers; others it leaves alone.
    if [[ $service == -first- ]]; then
        [[ CURRENT -gt 1 && ${words[1]:t} == @PROG@ && $compstate[context] == (tilde|equal) ]] || return 1
        PREFIX=$IPREFIX[-1]$PREFIX
        IPREFIX=$IPREFIX[1,-2]
        _compskip=all
    fi
    local out line value
    local -a lines candidates
    # The words as they read, quotes and backslashes taken out; compadd quotes
    # each candidate for where it goes.
    out=$(${~words[1]} __complete "${(@Q)words[2,CURRENT-1]}" "${(Q)PREFIX}" 2>/dev/null) || return 1
    lines=("${(@f)out}")
    [[ ${lines[-1]} == :<-> ]] || return 1
    # A file name (directive bit 4 says there is none): zsh's own completion
    # of file names, after the "--name=" of a flag given with its value.
    if (( $#lines == 1 && (${lines[-1]#:} & 4) == 0 )); then
        [[ $PREFIX == -* ]] && compset -P 1 '*='
        _files
        return
    fi
    for line in "${(@)lines[1,-2]}"; do
        value=${line%%$'\t'*}
        # _describe reads "value:description" and takes backslashes out: a
        # backslash or colon in the value is escaped.
        value=${value//\\/\\\\}
        value=${value//:/\\:}
        if [[ $line == *$'\t'* ]]; then
            candidates+=("$value:${line#*$'\t'}")
        else
            candidates+=("$value")
        fi
    done
    _describe '@PROG@' candidates
}

if [[ $funcstack[1] == _@PROG@ ]]; then
    # Autoloaded from $fpath: this file is the completion function's body.
    _@PROG@ "$@"
else
    compdef _@PROG@ @PROG@
    # Unless the user has a -first- completion of their own.
    [[ ${_comps[-first-]:-_first} == (_first|_@PROG@) ]] && compdef _@PROG@ -first-
fi
)script";

// Fish script template. The -f flag turns off fish's own file completion for the program, so file
// names come only from the branch taken when directive bit 4 is clear. The "complete -e" first
// erases completions already defined for the program, so sourcing the script twice does not add a
// second set. Each remaining answer line goes to fish unchanged, and fish reads the text after its
// tab as the description.
constexpr const char* kFish = R"script(# fish completion for @PROG@
# Load it in the current shell:  @PROG@ completion fish | source

function __@PROG@_complete
    # The words as they read (-o takes quotes and backslashes out); fish
    # quotes each candidate for where it goes. The current word is taken
    # whole: fish 3.6 gives nothing for it with both -c and -o.
    set -l words (commandline -opc)
    set -l current (commandline -to)
    set -l lines ($words[1] __complete $words[2..-1] "$current" 2>/dev/null)
    or return
    string match -qr '^:[0-9]+$' -- $lines[-1]
    or return
    set -l directive (string sub -s 2 -- $lines[-1])
    set -e lines[-1]
    # A file name (directive bit 4 says there is none): fish's own, after the
    # "--name=" of a flag given with its value.
    if not set -q lines[1]; and test (math "bitand($directive, 4)") -eq 0
        set -l flag (string match -r -- '^-[^=]*=' $current)
        for path in (__fish_complete_path (string replace -r -- '^-[^=]*=' '' $current))
            printf '%s\n' "$flag$path"
        end
        return
    end
    set -l typed (commandline -ct)
    for line in $lines
        # fish leaves a leading "~" unescaped, to expand to a home directory:
        # such a candidate is offered only where the typed word opens a quote.
        if string match -q -- '~*' $line; and not string match -qr -- '^[\'"]' $typed
            continue
        end
        # Not echo: it would take a candidate such as "-n" for its option.
        printf '%s\n' $line
    end
end

complete -c @PROG@ -e
complete -c @PROG@ -f -a '(__@PROG@_complete)'
)script";

// PowerShell script template for a native command. It rebuilds the words from the command's syntax
// tree up to the cursor and passes them to the typed program word, each array element as one
// argument. If the last line is not ":<number>", no results are produced. Each other line becomes
// a CompletionResult built from the text to insert, the value shown in the list, and a tooltip
// that is the description, or the value when no description follows a tab.
constexpr const char* kPowerShell = R"script(# powershell completion for @PROG@
# Load it in the current session:  @PROG@ completion powershell | Out-String | Invoke-Expression

Register-ArgumentCompleter -CommandName '@PROG@' -Native -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    # The words before the cursor; the last one is the word under completion
    # unless the cursor follows a space.
    $words = @($CommandAst.CommandElements |
        Where-Object { $_.Extent.StartOffset -lt $CursorPosition } |
        ForEach-Object { $_.Extent.Text })
    $program = $words[0]
    $before = @($words | Select-Object -Skip 1)
    if ($WordToComplete -ne '') {
        $before = @($before | Select-Object -SkipLast 1)
    }

    # The typed word as it reads: without the quote it opens (and closes),
    # a doubled quote standing for one, a backtick keeping the next character.
    $current = $WordToComplete
    if ($current -match '^([''"])(.*?)\1?$') {
        $current = $Matches[2].Replace($Matches[1] * 2, $Matches[1])
    }
    if ($WordToComplete -notmatch "^'") { $current = $current -replace '`(.)', '$1' }

    # Older argument passing drops an empty argument; '""' keeps it.
    $legacyArguments = $PSVersionTable.PSVersion -lt [version]'7.3' -or $PSNativeCommandArgumentPassing -eq 'Legacy'
    if ($current -eq '' -and $legacyArguments) { $current = '""' }

    $lines = @(& $program __complete @before $current 2>$null)
    if ($lines.Count -eq 0 -or $lines[-1] -notmatch '^:[0-9]+$') { return }
    $lines | Select-Object -SkipLast 1 | ForEach-Object {
        $value, $description = $_ -split "`t", 2
        if (-not $description) { $description = $value }
        # The candidate replaces the whole typed word. Anything but a plain word
        # goes in single quotes, inside which only a quote is special; each of
        # the typographic ones that PowerShell also takes for it is doubled.
        $insert = $value
        if ($value -notmatch '^[\w./:=+-]+$') {
            $insert = "'" + ($value -replace "['\u2018-\u201B]", '$0$0') + "'"
        }
        [System.Management.Automation.CompletionResult]::new($insert, $value, 'ParameterValue', $description)
    }
}
)script";

// Returns text with each occurrence of from replaced by to, working left to right.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The next search starts past the inserted text, so a to that itself contains from is not
    // replaced again. Example: with from "@PROG@" and to "x@PROG@", "a@PROG@b" becomes "ax@PROG@b"
    // with at = 1; the search then resumes at 1 + 7 = 8, the "b", finds nothing, and the loop
    // ends.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

// Returns the chosen shell's script with every "@PROG@" replaced by program. The name lands in the
// function names and in the lines that register the completion (complete, compdef,
// Register-ArgumentCompleter). Each script, however, runs __complete through the program word as
// it is typed on the line being completed.
std::string completionScript(Shell shell, const std::string& program) {
    const char* script = nullptr;
    // Each of the four Shell values selects its constant template; nothing here depends on the
    // program name until the replacement below.
    switch (shell) {
        case Shell::bash:
            script = kBash;
            break;
        case Shell::zsh:
            script = kZsh;
            break;
        case Shell::fish:
            script = kFish;
            break;
        case Shell::powershell:
            script = kPowerShell;
            break;
    }
    // The const char* template becomes replaceAll's by-value std::string, which is edited in place
    // and returned, so the shared constant itself is never changed.
    return replaceAll(script, "@PROG@", program);
}

}  // namespace cli::detail
