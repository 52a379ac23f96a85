// Completion scripts for the shells. Each one asks the program itself,
// through the hidden command "__complete <words before> <current word>",
// and turns the answer (candidates, then ":<directive>") into the shell's
// own candidates. Candidates are whole words, "--name=value" included.
#include "cli/internal.h"

namespace cli::detail {
namespace {

constexpr const char* kBash = R"script(# bash completion for @PROG@                         -*- shell-script -*-
# Load it in the current shell:  source <(@PROG@ completion bash)

__@PROG@_complete()
{
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null; then
        # bash-completion keeps "--flag=value" and "a:b" together as one word.
        _get_comp_words_by_ref -n =: cur words cword
    else
        local line=${COMP_LINE:0:COMP_POINT}
        read -ra words <<<"$line"
        [[ -z $line || $line == *[[:space:]] ]] && words+=("")
        cword=$((${#words[@]} - 1))
        cur=${words[cword]}
    fi

    local out
    out=$("${words[0]/#\~/$HOME}" __complete "${words[@]:1:cword-1}" "$cur" 2>/dev/null) || return
    local -a lines
    mapfile -t lines <<<"$out"
    [[ ${lines[-1]} =~ ^:[0-9]+$ ]] || return
    unset 'lines[-1]'

    # Bash replaces only the part of the word after its last word-break
    # character (such as "=" or ":"), so each candidate loses what precedes it.
    local i=${#cur}
    while ((i > 0)) && [[ $COMP_WORDBREAKS != *"${cur:i-1:1}"* ]]; do
        ((i--))
    done
    local keep=${cur:0:i} candidate
    COMPREPLY=()
    for candidate in "${lines[@]}"; do
        candidate=${candidate%%$'\t'*}
        candidate=${candidate#"$keep"}
        # Inside a quote the shell needs no escapes; outside, spaces would.
        # Commas are literal once braces are escaped, and an escaped one
        # would come back in the word of the next request (comma lists).
        if [[ $cur != [\"\']* ]]; then
            printf -v candidate '%q' "$candidate"
            candidate=${candidate//\\,/,}
        fi
        COMPREPLY+=("$candidate")
    done
}

complete -F __@PROG@_complete @PROG@
)script";

constexpr const char* kZsh = R"script(#compdef @PROG@
# zsh completion for @PROG@
# Load it in the current shell (after compinit):  source <(@PROG@ completion zsh)
# or save it as _@PROG@ in a directory of $fpath.

_@PROG@() {
    local out line value
    local -a lines candidates
    out=$(${~words[1]} __complete "${(@)words[2,CURRENT-1]}" "$PREFIX" 2>/dev/null) || return 1
    lines=("${(@f)out}")
    [[ ${lines[-1]} == :<-> ]] || return 1
    for line in "${(@)lines[1,-2]}"; do
        value=${line%%$'\t'*}
        # _describe reads "value:description"; a colon in the value is escaped.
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
fi
)script";

constexpr const char* kFish = R"script(# fish completion for @PROG@
# Load it in the current shell:  @PROG@ completion fish | source

function __@PROG@_complete
    set -l words (commandline -opc)
    set -l lines ($words[1] __complete $words[2..-1] (commandline -ct) 2>/dev/null)
    or return
    string match -qr '^:[0-9]+$' -- $lines[-1]
    or return
    set -e lines[-1]
    for line in $lines
        echo $line
    end
end

complete -c @PROG@ -e
complete -c @PROG@ -f -a '(__@PROG@_complete)'
)script";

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

    # Older argument passing drops an empty argument; '""' keeps it.
    $current = $WordToComplete
    $legacyArguments = $PSVersionTable.PSVersion -lt [version]'7.3' -or $PSNativeCommandArgumentPassing -eq 'Legacy'
    if ($current -eq '' -and $legacyArguments) { $current = '""' }

    $lines = @(& $program __complete @before $current 2>$null)
    if ($lines.Count -eq 0 -or $lines[-1] -notmatch '^:[0-9]+$') { return }
    $lines | Select-Object -SkipLast 1 | ForEach-Object {
        $value, $description = $_ -split "`t", 2
        if (-not $description) { $description = $value }
        $insert = $value
        if ($value -match '[\s''"`$]') { $insert = "'" + $value.Replace("'", "''") + "'" }
        [System.Management.Automation.CompletionResult]::new($insert, $value, 'ParameterValue', $description)
    }
}
)script";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

std::string completionScript(Shell shell, const std::string& program) {
    const char* script = nullptr;
    switch (shell) {
        case Shell::bash: script = kBash; break;
        case Shell::zsh: script = kZsh; break;
        case Shell::fish: script = kFish; break;
        case Shell::powershell: script = kPowerShell; break;
    }
    return replaceAll(script, "@PROG@", program);
}

}  // namespace cli::detail
