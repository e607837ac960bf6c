# bash completion for orbelon-files                              -*- shell-script -*-
#
# The commands and their options are read from `orbelon-files --help`, so a new command
# or option completes without a change here. The three statement files complete by
# their names (P1_*.TXT first, then P2_, P3_), the user data file as *.udt.

# _orbelon_files_matching PATTERN: files of the current word matching the glob PATTERN,
# folders too so that one can walk into them; every file when none matches.
_orbelon_files_matching()
{
    local IFS=$'\n' found
    found=$(compgen -f -X "!$1" -- "$cur")
    if [[ -z $found ]]; then
        _filedir
        return
    fi
    compopt -o filenames 2>/dev/null
    COMPREPLY+=($found $(compgen -d -- "$cur"))
}

_orbelon_files()
{
    local cur prev words cword
    _init_completion || return

    local help
    help=$("${words[0]}" --help 2>/dev/null)

    case $prev in
        --db)
            _orbelon_files_matching '*.b'
            return
            ;;
        --pdf)
            _orbelon_files_matching '*.[Pp][Dd][Ff]'
            return
            ;;
        --per-house)
            _filedir -d
            return
            ;;
        --org | --period | --house | --over | --amount)
            return
            ;;
    esac

    # The command, and for userdata its action, are the first words that are no option.
    local i command="" action="" positional=0
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --db | --pdf | --per-house | --org | --period | --house | --over | --amount) ((i++)) ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=${words[i]}
                elif [[ $command == userdata && -z $action ]]; then
                    action=${words[i]}
                else
                    ((positional++))
                fi
                ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$(sed -n 's/^  orbelon-files \([a-z]\+\).*/\1/p' <<<"$help" | sort -u) --help" -- "$cur"))
        return
    fi
    if [[ $command == userdata && -z $action ]]; then
        COMPREPLY=($(compgen -W "$(sed -n 's/^  orbelon-files userdata \([a-z]\+\).*/\1/p' <<<"$help")" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        local options
        # The command's synopsis lines and the lines that continue them.
        options=$(awk -v command="$command" '
            /^  orbelon-files / { mine = ($2 == command) }
            /^$/ { mine = 0 }
            mine' <<<"$help" | grep -o -- '--[a-z][a-z-]*' | sort -u)
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        return
    fi

    if [[ $command == userdata ]]; then
        _orbelon_files_matching '*.[Uu][Dd][Tt]'
        return
    fi
    # compare takes last month's three files, then this month's.
    [[ $command == compare && $positional -lt 6 ]] && ((positional %= 3))
    case $positional in
        0 | 1 | 2) _orbelon_files_matching "[Pp]$((positional + 1))_*.[Tt][Xx][Tt]" ;;
        *)
            if [[ $command == receipts ]]; then
                _orbelon_files_matching '*.[Pp][Dd][Ff]'
            else
                _filedir -d
            fi
            ;;
    esac
} &&
    complete -F _orbelon_files orbelon-files

# ex: filetype=sh
