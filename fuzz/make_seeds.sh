#!/usr/bin/env bash
# Writes the seed corpora under fuzz/corpus/: parameter texts for fuzz_init,
# and call sequences (in fuzz_calls' input encoding) for the host's
# documented uses: the worked motion example, zoom, each command, the
# buttons, two instances, release and re-init.
set -euo pipefail
cd "$(dirname "$0")/corpus"
rm -f init/* calls/*

# --- fuzz_init: one parameter text per file -------------------------------
n=0
text() { n=$((n + 1)); printf '%s' "$1" >"init/$(printf '%02d' "$n")"; }
text "<caps><parameter name='address'>5</parameter></caps>"
text '<caps><parameter name="address">5</parameter></caps>'
text "<caps><parameter name=xaddress'>5</parameter></caps>"
text "<caps><parameter name=xaddressx>5</parameter></caps>"
text "<caps><parameter  name = 'address' >7</parameter></caps>"
text "<caps><parameter name='address'>7</parameter></caps>"
text "<caps><parameter name='address'> 12ab</parameter></caps>"
text "<caps><parameter name='address'>-3</parameter></caps>"
text "<caps><parameter name='address'>abc</parameter></caps>"
text "<caps><parameter name='address'></parameter></caps>"
text "<caps><parameter name='address'>$(printf '9%.0s' {1..64})</parameter></caps>"
text "<caps><parameter name='address'>$(printf '9%.0s' {1..65})</parameter></caps>"
text "<caps><parameter name='Address'>9</parameter></caps>"
text "<caps><parameter name='address'>3</parameter> <parameter name='address'>4</parameter></caps>"
text "<parameter name='address'>8</parameter><parameter name='address'>9</parameter>"
text "<caps><parameter name='address'>99999999999</parameter></caps>"
text "<caps><parameter name='address'>-2147483649</parameter></caps>"
text "<caps><parameter name='$(printf 'n%.0s' {1..64})'>5</parameter></caps>"
text "<caps><parameter name='address'>5</Parameter></caps>"
text ""
# The capability text itself.
text "<caps><presetRange>1-64</presetRange><supports ptz='1' focus='auto'/><parameter name='address'>1</parameter><element type='button' id='OPEN_CLOSE_MENU' icon='Menu' pos='0,0' label='Open/close menu'></element><element type='button' id='OK' icon='OK' pos='32,32' label='OK'></element><element type='button' id='OPEN_MENU_S' icon='Menu' pos='64,0' label='Open special menu'></element><element type='button' id='NORTH' icon='AR1N' pos='32,0'></element><element type='button' id='SOUTH' icon='AR1S' pos='32,64'></element><element type='button' id='WEST' icon='AR1W' pos='0,32'></element><element type='button' id='EAST' icon='AR1E' pos='64,32'></element><interface><type>RS485</type><settings>9600,8N1</settings></interface><timerInterval>500</timerInterval></caps>"

# --- fuzz_calls: operations in the harness's encoding ---------------------
byte() { printf "\\x$(printf '%02x' $(($1 & 255)))"; }
i32() { local v=$(($1 & 0xFFFFFFFF)); byte $v; byte $((v >> 8)); byte $((v >> 16)); byte $((v >> 24)); }
move() { byte 0; i32 "$1"; i32 "$2"; i32 "$3"; }
execute() { byte 2; i32 "$1"; i32 "$2"; }
# Selector with bit 7 set picks the harness's table entry (index mod size).
press() { byte 4; byte $((0x80 | $1)); byte $((0x80 | ${2:-0})); }
release() { byte 5; }
init() { byte 6; byte ${#1}; byte $((${#1} >> 8)); printf '%s' "$1"; }
initSilent() { byte 7; byte ${#1}; byte $((${#1} >> 8)); printf '%s' "$1"; }
use() { byte 8; byte "$1"; }
address() { printf "<caps><parameter name='address'>%s</parameter></caps>" "$1"; }

{ init "$(address 1)"; move 300 0 0; execute 256 0; move 0 0 0; execute 256 0; } >calls/worked_example
{ move -300 300 0; move 0 -100 0; move 0 50 0; move 15 0 0; move 20000 -20000 0; move 12024 1 0; move 0 0 0; } >calls/pan_tilt
{ move 0 0 5; execute 256 0; move 0 0 0; move 0 0 -5; move 300 0 0; move 300 0 5; move 0 0 5; move 0 0 5; } >calls/zoom
{ for v in -5 0 5; do execute 19 $v; done
  for p in 1 10 64 0 65 -1; do execute 102 $p; execute 103 $p; done
  for c in 20 32 33 104 0 18 21 101 105 255 257 -1; do execute $c 0; done; } >calls/commands
{ press 0; press 0; press 0; for b in 1 2 3 4 5 6 7 8; do press $b; done; press 0 1; press 0 2; press 3 3; } >calls/buttons
{ init "$(address 5)"; use 1; init "$(address 12)"; move 300 0 0; use 0; move 0 -100 0; execute 256 0
  release; move 300 0 0; execute 33 0; press 0; use 1; execute 256 0; use 0; init "$(address -7)"; move 0 0 5; } >calls/two_instances
{ move -2147483648 2147483647 -2147483648; move 2147483647 -2147483648 0; execute 256 0; move 21474837 -21474837 1
  execute 256 0; initSilent "$(address 3)"; move 300 0 0; execute 33 0; press 2; } >calls/extremes
