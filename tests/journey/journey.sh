#!/usr/bin/env bash
# An administrator's whole session: the real kovacli against the real
# development Manager on a free loopback port, with a private HOME and a state file
# in a temporary directory.
#   journey.sh KOVACLI KOVA_DEVMANAGER JOURNEY_TOTP
set -uo pipefail

CLI=$1
SERVER=$2
TOTP=$3

WORK=$(mktemp -d)
export HOME=$WORK/home
unset XDG_CONFIG_HOME
mkdir -p "$HOME"
cd "$WORK" || exit 1

ADMIN=kovaadmin
PASS='Journey!pass1'
STATE=$WORK/state.json
TOKENS=$HOME/.config/KOVAMCLI/tokens.json
SERVER_PID=
FAILURES=0
OUT=
ERR=
RC=

stop_server() {
    [[ -n $SERVER_PID ]] || return 0
    kill -TERM "$SERVER_PID" 2>/dev/null
    wait "$SERVER_PID"
    local rc=$?
    SERVER_PID=
    return $rc
}

cleanup() {
    stop_server
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    FAILURES=$((FAILURES + 1))
}

# Stops the journey at once: later steps depend on this one.
die() {
    echo "FATAL: $*" >&2
    echo "--- stdout of the last command:" >&2
    printf '%s\n' "$OUT" >&2
    echo "--- stderr of the last command:" >&2
    printf '%s\n' "$ERR" >&2
    if [[ -f $WORK/server.log ]]; then
        echo "--- server log:" >&2
        tail -n 20 "$WORK/server.log" >&2
    fi
    exit 1
}

# start_server: the Manager on a free loopback port, ready when it has
# printed its listening line; kovacli is pointed at that port.
start_server() {
    # Emptied here: the redirection below happens in the background, and the
    # previous server's address must not be read meanwhile.
    : >"$WORK/server.log"
    "$SERVER" --listen localhost:0 --admin-password "$PASS" --state "$STATE" >"$WORK/server.log" 2>&1 &
    SERVER_PID=$!
    local i line
    for ((i = 0; i < 200; i++)); do
        line=$(grep -m1 '^listening on localhost:[0-9]*' "$WORK/server.log" || true)
        if [[ -n $line ]]; then
            export KOVACLI_MANAGER_ADDRESS=${line#listening on }
            KOVACLI_MANAGER_ADDRESS=${KOVACLI_MANAGER_ADDRESS%% *}
            return 0
        fi
        kill -0 "$SERVER_PID" 2>/dev/null || break
        sleep 0.05
    done
    SERVER_PID=
    cat "$WORK/server.log" >&2
    die "kova-devmanager did not start"
}

# kc [args...]: runs kovacli with $INPUT (default none) on standard input and
# keeps its output in OUT, ERR and RC.
INPUT=
kc() {
    OUT=$(printf '%s' "$INPUT" | "$CLI" "$@" 2>"$WORK/stderr")
    RC=$?
    ERR=$(cat "$WORK/stderr")
    INPUT=
}

# ok args...: kc that must succeed.
ok() {
    kc "$@"
    [[ $RC -eq 0 ]] || die "kovacli $* exited with $RC"
}

# refused "message" args...: kc that must fail with exactly one error line
# (date, time, message) on standard error.
refused() {
    local message=$1
    shift
    kc "$@"
    if [[ $RC -ne 1 ]]; then
        fail "kovacli $* should fail with status 1, got $RC; stdout: $OUT"
        return
    fi
    [[ $ERR =~ ^[0-9]{4}/[0-9]{2}/[0-9]{2}\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ (.*)$ ]] ||
        { fail "kovacli $*: error line not in the entry point's form: $ERR"; return; }
    [[ ${BASH_REMATCH[1]} == "$message" ]] ||
        fail "kovacli $*: expected error \"$message\", got \"${BASH_REMATCH[1]}\""
}

has() { # has "text": the last stdout contains the text
    [[ $OUT == *"$1"* ]] || fail "expected in the output of the last command: \"$1\"; got:"$'\n'"$OUT"
}

lacks() {
    [[ $OUT != *"$1"* ]] || fail "not expected in the output of the last command: \"$1\"; got:"$'\n'"$OUT"
}

# row FIRST_CELL: the table row of the last stdout whose first cell is FIRST_CELL.
row() {
    printf '%s\n' "$OUT" | awk -v key="$1" '$1 == key { print; exit }'
}

# The TOTP codes of the journey's authenticator app. The Manager takes each
# 30-s step once for a sign-in (binding uses none), and accepts one step
# either way, so a sign-in after another in the same step uses the next step.
LAST_TOTP_STEP=0
totp_code() { # the code shown now
    "$TOTP" "$1" "$(date +%s)"
}
# Sets SIGNIN_CODE to a code for a sign-in that no earlier sign-in used. Not
# called through $(...): the step it takes must be remembered in this shell.
totp_signin() {
    local secret=$1 step
    step=$(($(date +%s) / 30))
    ((step > LAST_TOTP_STEP)) || step=$((LAST_TOTP_STEP + 1))
    LAST_TOTP_STEP=$step
    SIGNIN_CODE=$("$TOTP" "$secret" $((step * 30)))
}
# A code that is not the one shown now (nor in the steps either side).
totp_wrong() {
    local secret=$1 now code candidate
    now=$(date +%s)
    for candidate in 000000 111111 222222 333333; do
        for code in "$("$TOTP" "$secret" $((now - 30)))" "$("$TOTP" "$secret" "$now")" \
            "$("$TOTP" "$secret" $((now + 30)))" "$("$TOTP" "$secret" $((now + 60)))"; do
            [[ $code == "$candidate" ]] && continue 2
        done
        echo $candidate
        return
    done
}

# The authenticator app itself agrees with RFC 6238 (appendix B, SHA-1).
rfc_secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ # "12345678901234567890"
[[ $("$TOTP" $rfc_secret 59) == 287082 && $("$TOTP" $rfc_secret 1111111109) == 081804 &&
    $("$TOTP" $rfc_secret 20000000000) == 353130 ]] || die "journey_totp disagrees with RFC 6238"

########################################################################
echo "== sign in with the password"
start_server
refused "please login to your admin account first" auth logout
ok auth login -u $ADMIN -p "$PASS"
[[ $OUT == "Successfully logged in as $ADMIN" ]] || fail "login output: $OUT"
[[ -f $TOKENS ]] || die "no token file at $TOKENS after sign-in"
[[ $(stat -c %a "$TOKENS") == 600 ]] || fail "token file mode is $(stat -c %a "$TOKENS"), not 600"
refused "login failed: invalid username or password" auth login -u $ADMIN -p 'Wrong!pass1'
ok network list
has "Total Networks: 2"

########################################################################
echo "== enable MFA and bind a TOTP authenticator"
ok auth mfa-enable -u $ADMIN
[[ $OUT == "Successfully enabled MFA for user $ADMIN" ]] || fail "mfa-enable output: $OUT"
ok auth totp-qrcode -u $ADMIN
has "TOTP QR Code generated successfully for user: $ADMIN"
has "QR Code (scan with your authenticator app):"
[[ $OUT =~ Secret:\ ([A-Z2-7]+) ]] || die "no secret in the totp-qrcode output"
SECRET=${BASH_REMATCH[1]}
ok auth totp-qrcode -u $ADMIN
[[ $OUT == *"Secret: $SECRET"* ]] || fail "the pending TOTP secret changed before binding"

# A wrong code is refused.
kc auth bind-totp -u $ADMIN -c "$(totp_wrong "$SECRET")"
[[ $RC -eq 1 && $ERR == *"auth bind TOTP failed: "* ]] || fail "a wrong TOTP code was not refused: $RC $ERR"

# The code typed at the prompt, as after scanning the symbol.
INPUT="$(totp_code "$SECRET")"$'\n'
ok auth bind-totp -u $ADMIN
has "Generating TOTP QR code for user: $ADMIN"
has "Please scan the QR code with your authenticator app, then enter the verification code: "
has "Successfully bind TOTP authenticator to user $ADMIN"
[[ $OUT == *"otpauth"* ]] && fail "the provisioning URI should only be drawn, not printed"

########################################################################
echo "== sign out, sign in again through the TOTP dialogue"
ok auth logout
[[ $OUT == "Successfully logged out" ]] || fail "logout output: $OUT"
[[ ! -e $TOKENS ]] || fail "the token file is still there after logout"
refused "please login to your admin account first" network list

# A wrong code first: the dialogue says so and asks again.
totp_signin "$SECRET"
INPUT="$(totp_wrong "$SECRET")"$'\n'"$SIGNIN_CODE"$'\n'
ok auth login -u $ADMIN -p "$PASS"
has "Your account is protected by MFA. Using Authenticator App (TOTP) for verification."
has "Enter verification code (or 'quit' to cancel): "
has "MFA verification failed: "
has "Please try again or type 'quit' to cancel"
has "Successfully logged in as $ADMIN"
[[ -f $TOKENS ]] || die "no token file after the TOTP sign-in"

# "quit" at the code prompt cancels and leaves the saved session alone.
cp "$TOKENS" "$WORK/tokens.before"
INPUT=$'quit\n'
refused "login cancelled by user" auth login -u $ADMIN -p "$PASS"
cmp -s "$TOKENS" "$WORK/tokens.before" || fail "a cancelled sign-in changed the token file"
ok user admin-info
has "$ADMIN"

########################################################################
echo "== users"
ok user create -u journey-ann -p 'Ann!pass123' -g staff --device-limit 2
[[ $OUT == "Successfully created user named 'journey-ann'" ]] || fail "user create output: $OUT"
refused "user creation failed: user 'journey-ann' already exists" user create -u journey-ann -p 'Ann!pass123'
ok user create -u journey-tim -p 'Tim!pass123' -t shortTermUser --expire $(($(date +%s) + 86400))
ok user list --filter journey
has "Filtered Users: 2 | Total Users: 6 |"
[[ -n $(row journey-ann) ]] || fail "journey-ann not listed"
[[ $(row journey-ann) == *staff* ]] || fail "journey-ann not in group staff: $(row journey-ann)"
[[ -n $(row journey-tim) ]] || fail "journey-tim not listed"
ok user list --group-name staff
[[ -n $(row journey-ann) ]] || fail "the group filter lost journey-ann"
[[ -z $(row journey-tim) ]] || fail "the group filter kept journey-tim"
ok user create-access-control -u journey-ann --device-limit 5 --user-group contractors --enforced-mfa
[[ $OUT == "Successfully updated user named 'journey-ann'" ]] || fail "user update output: $OUT"
ok user info -u journey-ann
has "User Group: contractors"
has "MFA Enabled: true"
ok user reset-pwd -u journey-ann -n 'Ann!pass456'
[[ $OUT == "Successfully reset password for user journey-ann" ]] || fail "reset-pwd output: $OUT"
ok user delete -u journey-tim
[[ $OUT == "Successfully deleted user named journey-tim" ]] || fail "user delete output: $OUT"
ok user list --filter journey
has "Filtered Users: 1 | Total Users: 5 |"
[[ $(row journey-ann) == *"[contractors]"*true* ]] || fail "journey-ann after the update: $(row journey-ann)"
[[ -z $(row journey-tim) ]] || fail "journey-tim still listed after delete"

########################################################################
echo "== networks and network groups"
INPUT=$'7\nchacha20-poly1305\n2\n'
ok network create -n journeynet -s 10.77.0.0/16 --name-servers 10.77.0.53 --domains journey.example
has "Please choose from encryption methods listed below: "
has "not a valid index. Please try again or type 'quit' to cancel"
[[ $OUT == *"Successfully created new network named 'journeynet'" ]] || fail "network create output: $OUT"
INPUT=$'quit\n'
refused "network creation cancelled by user" network create -n journeynet2 -s 10.78.0.0/16
INPUT=$'1\n'
refused "network creation failed: network 'journeynet' already exists" network create -n journeynet -s 10.79.0.0/16
ok network list --filter journeynet
has "Total Networks: 1"
NET_ID=$(printf '%s\n' "$OUT" | awk '$2 == "journeynet" { print $1 }')
[[ $NET_ID =~ ^[0-9]+$ ]] || die "no id for journeynet in: $OUT"
[[ $(row "$NET_ID") == *10.77.0.0/16* && $(row "$NET_ID") == *10.77.0.53* ]] ||
    fail "journeynet row: $(row "$NET_ID")"

ok network-group create -g journeygroup -n "$NET_ID"
[[ $OUT =~ ^Successfully\ created\ new\ network\ group\ named\ \'journeygroup\',\ group\ id\ =\ \'([0-9]+)\'$ ]] ||
    die "network-group create output: $OUT"
GROUP_ID=${BASH_REMATCH[1]}
ok network-group list --filter journeygroup
[[ $(row "$GROUP_ID") == *journeygroup* ]] || fail "journeygroup not listed: $OUT"
ok network-group update -i "$GROUP_ID" -g journeygroup2 -n "$NET_ID,113664"
[[ $OUT == "Network group updated successfully." ]] || fail "network-group update output: $OUT"
ok network-group list --network 113664
[[ $(row "$GROUP_ID") == *journeygroup2* ]] || fail "renamed group not found by its new network: $OUT"

ok network update --id "$NET_ID" -n journeynet2 -r 10.77.0.0/16,192.168.77.0/24 --encryption-algo aes-256-gcm --obfuscation=false
[[ $OUT == "Network updated successfully." ]] || fail "network update output: $OUT"
refused "SM4 encryption algorithm does not support obfuscation. Please choose a different encryption method or disable obfuscation" \
    network update --id "$NET_ID" --encryption-algo SM4 --obfuscation
ok network list --filter journeynet2
[[ $(row "$NET_ID") == *aes-256-gcm* && $(row "$NET_ID") == *192.168.77.0/24* ]] ||
    fail "updated network row: $(row "$NET_ID")"

########################################################################
echo "== user groups"
ok user create -u journey-kim -p 'Kim!pass123'
ok user-group create -g journeyteam -u journey-kim -n "$GROUP_ID" -w monday,friday -s 09:00:00 -e 17:00:00 --enabled true
[[ $OUT == "Successfully created new user group 'journeyteam'"$'\n'* ]] || fail "user-group create output: $OUT"
ok user-group list --filter journeyteam
[[ $(row journeyteam) == *journey-kim* ]] || fail "journeyteam not listed with its member: $OUT"
ok user info -u journey-kim
has "User Group: journeyteam"
has "Time Rule: 09:00:00 - 17:00:00"
# A group with members and a network group that a user group is granted stay.
kc user-group delete -n journeyteam
[[ $RC -eq 1 && $ERR == *"user group delete failed: "*journeyteam* ]] || fail "deleting a user group with members: $RC $OUT $ERR"
kc network-group delete -i "$GROUP_ID"
[[ $RC -eq 1 && $ERR == *"network group delete failed: "*journeyteam* ]] ||
    fail "deleting a granted network group: $RC $OUT $ERR"
ok user-group update -g journeyteam -u "" -n 12315 -t quota-based --traffic-limit-mb 2048
[[ $OUT == "Successfully updated user group 'journeyteam'"* ]] || fail "user-group update output: $OUT"
ok user info -u journey-kim
lacks journeyteam
ok user-group list --filter journeyteam
[[ $(row journeyteam) != *journey-kim* ]] || fail "journey-kim still a member: $OUT"
ok user-group delete -n journeyteam
[[ $OUT == "Successfully deleted user group 'journeyteam'" ]] || fail "user-group delete output: $OUT"
ok user-group list --filter journeyteam
[[ -z $(row journeyteam) ]] || fail "journeyteam still listed"

ok network-group delete -i "$GROUP_ID"
[[ $OUT == "Successfully deleted Network group '$GROUP_ID'" ]] || fail "network-group delete output: $OUT"

########################################################################
echo "== service nodes"
NODE=2e100895-e711-4f1e-a88c-ed9fc45ebad4
ok service-node update --id $NODE -n edge-journey -a 10.0.9.9 --port-start 40000 --port-end 40100 -j "$NET_ID"
[[ $OUT == "Successfully updated service node named 'edge-journey'" ]] || fail "service-node update output: $OUT"
ok service-node info --id $NODE
has "Service Name:    edge-journey"
has "Service Address: 10.0.9.9"
has "Port Range:      40000 - 40100"
has "Joined Networks: [$NET_ID]"
has "Status:          online"
ok service-node toggle --id $NODE -s off
[[ $OUT == "Successfully set service node to 'off' for node ID '$NODE'" ]] || fail "toggle off output: $OUT"
ok service-node info --id $NODE
has "Status:          offline"
# A network that a node joins stays.
kc network delete --id "$NET_ID"
[[ $RC -eq 1 && $ERR == *"network delete failed: "*edge-journey* ]] || fail "deleting a joined network: $RC $OUT $ERR"
ok service-node toggle --id $NODE -s on
ok service-node info --id $NODE
has "Status:          online"
ok service-node update --id $NODE -n edge-journey -a 10.0.9.9 --port-start 40000 --port-end 40100 -j 113664

ok network delete --id "$NET_ID"
[[ $OUT == "Successfully deleted network '$NET_ID'" ]] || fail "network delete output: $OUT"
ok network list --filter journeynet
has "Total Networks: 0"

########################################################################
echo "== audit"
ok audit event-num
[[ $OUT =~ ^event\ num\ =\ ([0-9]+),\ alarm\ event\ num\ =\ ([0-9]+)\ $ ]] || fail "event-num output: $OUT"
(( ${BASH_REMATCH[1]:-0} > 20 )) || fail "the journey's changes are not counted: $OUT"
ok audit risk-level-distribution
has "Risk Level Distribution Percentages:"
ok audit top-user
has "Top 10 Users by Alerts:"
ok audit log --username $ADMIN --page-size 200
has "OPERATION: "
has "USERNAME: $ADMIN | USER TYPE: networkAdmin"
has "journeynet"
has "Page 1 of "
ok audit export-log --username $ADMIN
[[ $OUT == "Successfully exported log to file: "*audit_log.txt ]] || fail "export-log output: $OUT"
[[ -s $WORK/audit_log.txt ]] || fail "no audit_log.txt in the working directory"
grep -q journeynet "$WORK/audit_log.txt" || fail "the export lacks the journey's network"
grep -q journey-ann "$WORK/audit_log.txt" || fail "the export lacks the journey's user"

ok audit create-template -n journeyview --username journey-ann --risk-level high,mid -t oneWeek
[[ $OUT == "Successfully created new template named 'journeyview'" ]] || fail "create-template output: $OUT"
ok audit templates
TEMPLATE_ID=$(printf '%s\n' "$OUT" | awk '$2 == "journeyview" { print $1 }')
[[ $TEMPLATE_ID =~ ^[0-9]+$ ]] || die "no id for journeyview in: $OUT"
[[ $(row 10001) != "" ]] || fail "system template 10001 not listed"
ok audit update-template --id "$TEMPLATE_ID" -n journeyview2 --event-type userManagement
[[ $OUT == "Successfully updated template with ID '$TEMPLATE_ID'" ]] || fail "update-template output: $OUT"
ok audit templates
[[ $(row "$TEMPLATE_ID") == *journeyview2*journey-ann*userManagement* ]] ||
    fail "updated template row: $(row "$TEMPLATE_ID")"
# The template's filters apply to the log: only journey-ann's entries.
ok audit log -i "$TEMPLATE_ID" -t oneWeek
has "Total Logs: "
lacks "USERNAME: $ADMIN"
kc audit delete-template -i 10001
[[ $RC -eq 1 && $ERR == *"failed to delete template: "* ]] || fail "deleting a system template: $RC $OUT $ERR"
ok audit delete-template -i "$TEMPLATE_ID"
[[ $OUT == "Successfully deleted template id $TEMPLATE_ID" ]] || fail "delete-template output: $OUT"
ok audit templates
[[ -z $(row "$TEMPLATE_ID") ]] || fail "template $TEMPLATE_ID still listed"
[[ -n $(row 10001) ]] || fail "system template 10001 gone"

########################################################################
echo "== refresh the token"
OLD_TOKENS=$(cat "$TOKENS")
ok auth refresh-token
[[ $OUT == "Successfully refreshed tokens" ]] || fail "refresh-token output: $OUT"
[[ $(cat "$TOKENS") != "$OLD_TOKENS" ]] || fail "refresh-token kept the old tokens"
ok network list
# The replaced pair is revoked.
NEW_TOKENS=$(cat "$TOKENS")
printf '%s' "$OLD_TOKENS" >"$TOKENS"
kc network list
[[ $RC -eq 1 && $ERR == *"failed to get network list: access token revoked" ]] ||
    fail "a replaced access token: $RC $OUT $ERR"
printf '%s' "$NEW_TOKENS" >"$TOKENS"

########################################################################
echo "== restart with the same state"
stop_server || fail "kova-devmanager did not stop with status 0 on SIGTERM"
start_server
ok network list
has "Total Networks: 2"
ok user info -u journey-ann
has "User Group: contractors"
ok user list --filter journey
has "Filtered Users: 2 | Total Users: 6 |"
ok service-node info --id $NODE
has "Service Name:    edge-journey"
ok audit log --username $ADMIN --page-size 200
has "journeynet"
# MFA and the TOTP binding survived as well.
ok auth logout
totp_signin "$SECRET"
INPUT="$SIGNIN_CODE"$'\n'
ok auth login -u $ADMIN -p "$PASS"
has "Using Authenticator App (TOTP) for verification."
has "Successfully logged in as $ADMIN"
ok auth mfa-disable -u $ADMIN
[[ $OUT == "Successfully disabled MFA for user $ADMIN" ]] || fail "mfa-disable output: $OUT"

########################################################################
echo "== a revoked token after logout"
cp "$TOKENS" "$WORK/tokens.revoked"
ok auth logout
cp "$WORK/tokens.revoked" "$TOKENS"
kc network list
[[ $RC -eq 1 && $ERR == *"failed to get network list: access token revoked" ]] ||
    fail "a revoked token: $RC $OUT $ERR"
kc user list
[[ $RC -eq 1 && $ERR == *"failed to get user list: access token revoked" ]] || fail "user list with a revoked token: $ERR"
# Its refresh token is revoked too, so the session is forgotten here.
kc auth logout
[[ $RC -eq 1 && $ERR == *"logout failed: refresh token revoked; the local session was removed, the Manager-side session ends when it expires" ]] ||
    fail "logout with a revoked token: $ERR"
[[ ! -e $TOKENS ]] || fail "a logout that could not end the session left the token file"

########################################################################
echo "== an expired token"
# The server's clock cannot be moved from outside; its state file holds each
# token's end of life, so the stopped server's tokens are aged there.
ok auth login -u $ADMIN -p "$PASS"
[[ $OUT == "Successfully logged in as $ADMIN" ]] || fail "sign-in with MFA off asked for a code: $OUT"
stop_server || fail "kova-devmanager did not stop with status 0 on SIGTERM"
now_ms=$(($(date +%s) * 1000))
sed -i -E "s/(\"expiresAt\": )[0-9]+/\1$((now_ms - 60000))/" "$STATE"
start_server
kc network list
[[ $RC -eq 1 && $ERR == *"failed to get network list: access token expired" ]] ||
    fail "an expired access token: $RC $ERR"
kc auth refresh-token
[[ $RC -eq 1 && $ERR == *"expired"* ]] || fail "an expired refresh token: $RC $OUT $ERR"
kc auth logout
[[ $RC -eq 1 && $ERR == *"logout failed: refresh token expired; the local session was removed, the Manager-side session ends when it expires" ]] ||
    fail "logout of an expired session: $RC $OUT $ERR"
[[ ! -e $TOKENS ]] || fail "a logout of an expired session left the token file"

if ((FAILURES)); then
    echo "journey: $FAILURES check(s) failed" >&2
    exit 1
fi
echo "journey: all checks passed"
