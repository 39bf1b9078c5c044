# Sourced by the package checks: the packages made twice, each time in a
# folder of its own, so that the two can be compared byte for byte.
#   pack_twice CPACK-CONFIG SCRATCH FIRST SECOND
# Leaves the packages in SCRATCH/FIRST and SCRATCH/SECOND; exits on failure.
pack_twice() {
  local config=$1 scratch=$2 run
  for run in "$3" "$4"; do
    if ! cpack --config "$config" -B "$scratch/cpack-$run" -D CPACK_KVDLL_OUTPUT="$scratch/$run" \
         >"$scratch/cpack-$run.log" 2>&1; then
      cat "$scratch/cpack-$run.log" >&2
      echo "error: cpack failed" >&2
      exit 1
    fi
  done
}
