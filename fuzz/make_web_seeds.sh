#!/usr/bin/env bash
# Writes the seed corpus of fuzz_web under fuzz/corpus/web/: the panel's
# request bodies, a JSON object with every kind of value and escape, and the
# headers, names and content type it reads.
set -euo pipefail
cd "$(dirname "$0")/corpus"
mkdir -p web
rm -f web/*
n=0
seed() { n=$((n + 1)); printf '%s' "$1" >"web/$(printf '%02d' "$n")"; }
seed '{"address":1,"pan":300,"tilt":-2147483648,"zoom":0}'
seed '{"zoom":-1,"tilt":0,"pan":0,"address":4}'
seed '{"address":4,"button":"OK"}'
seed '{"address":1,"code":102,"preset":64}'
seed '{"address":1}'
seed '{}'
seed '{"a":"x\"\u00e9\ud83d\ude00","b":true,"c":null,"d":1.5e3}'
seed '{"address":1,"pan":300,"pan":0,"tilt":0,"zoom":0}'
seed '127.0.0.1:8850'
seed '[::1]:8850'
seed '[::ffff:127.0.0.1]:8850'
seed 'camera-pc:8850'
seed '00112233445566778899aabbccddeeff'
seed 'application/json; charset=utf-8'
