#!/usr/bin/env bash
# Checks the fleet's Ansible playbook (fleet/cadclean.yml) where no Windows PC is
# at hand: ansible-playbook --syntax-check, then for every task that its module
# is one of the installed collections' and takes each option the task gives it,
# and that the task's other keys are task keywords (the syntax check alone lets
# a misspelt option through).
#
#   scripts/test-playbook.sh              (PLAYBOOK=FILE checks another one)
#
# Needs Debian's `ansible` package, which carries the ansible.windows modules.
set -uo pipefail
cd "$(dirname "$0")/.."
playbook=${PLAYBOOK:-fleet/cadclean.yml}

failures=0
check() {
    local name=$1
    shift
    if "$@"; then
        echo "ok    $name"
    else
        echo "FAIL  $name"
        failures=$((failures + 1))
    fi
}

syntax_is_right() {
    ansible-playbook --syntax-check "$playbook" >/dev/null 2>"$work/syntax.err" || { sed 's/^/      /' "$work/syntax.err"; return 1; }
}

# Every keyword a task may have, with the documentation of each module the
# playbook names, as ansible-doc gives them.
modules_take_their_options() {
    local -a keywords modules
    mapfile -t keywords < <(ansible-doc -t keyword -l 2>/dev/null | sed -n 's/^\([a-z_]*\):.*/\1/p')
    mapfile -t modules < <(/usr/bin/python3 - "$playbook" "${keywords[@]}" <<'PY'
import sys, yaml
keywords = set(sys.argv[2:])
for play in yaml.safe_load(open(sys.argv[1])):
    for task in play.get("tasks", []):
        print(*[key for key in task if key not in keywords])
PY
    )
    ansible-doc -t module --json $(printf '%s\n' "${modules[@]}" | sort -u) >"$work/modules.json" 2>"$work/doc.err" ||
        { sed 's/^/      /' "$work/doc.err"; return 1; }
    /usr/bin/python3 - "$playbook" "$work/modules.json" "${keywords[@]}" <<'PY'
import json, sys, yaml
documented = json.load(open(sys.argv[2]))
keywords = set(sys.argv[3:])
problems = []
for play in yaml.safe_load(open(sys.argv[1])):
    for task in play.get("tasks", []):
        modules = [key for key in task if key not in keywords]
        if len(modules) != 1 or modules[0] not in documented:
            problems.append(f"{task.get('name')}: {modules} is not one module ansible-doc knows")
            continue
        options = documented[modules[0]]["doc"].get("options", {})
        given = task[modules[0]] if isinstance(task[modules[0]], dict) else {}
        for option in given:
            if option not in options:
                problems.append(f"{task.get('name')}: {modules[0]} has no option {option}")
for problem in problems:
    print("      " + problem)
sys.exit(1 if problems else 0)
PY
}

work=$(mktemp -d "${TMPDIR:-/tmp}/cadclean-playbook.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
check "ansible-playbook --syntax-check $playbook" syntax_is_right
check "every task names one installed module and gives it only its options" modules_take_their_options
[ $failures -eq 0 ]
